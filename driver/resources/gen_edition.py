#!/usr/bin/env python3
"""Generates the C++ sources of one language edition of the driver.

From editions/<letter>.json (the edition's texts) and dialogs.json (the dialog
layouts shared by every edition) it writes into the output folder:

  edition_<letter>_plugin.cpp  the edition data `zr_edition` and the plug-in's
                               own resource table (dialogs 101, 152 and 112,
                               strings 1 and 2, icon groups 131 to 135, the
                               version block and the manifest)
  edition_<letter>_res.cpp     the resource table of the edition's resource
                               module (strings 2, 100, 107, 108, 109, 115, 116
                               and dialog 112)
  edition_<letter>_texts.tsv   every text of the edition by its JSON path, in
                               UTF-8, for the tests to compare against

Narrow names are encoded in the edition's ANSI code page; a text the code page
cannot hold stops the build. The C++ sources are plain ASCII: narrow names are
written as escaped bytes, wide texts as UTF-16 literals with escapes.
"""
import argparse
import json
import math
import os
import sys

# Narrow name tables of the edition: JSON key, field of ZR_Edition, rows,
# the most bytes a name may take before its terminator.
NAME_TABLES = [
    ("line_quality", "line_quality_names", 3, 79),
    ("image_quality", "image_quality_names", 3, 79),
    ("priority", "priority_names", 2, 63),
    ("color_mode", "color_mode_names", 4, 63),
    ("color_match", "color_match_names", 4, 63),
    ("brightness", "brightness_names", 5, 63),
    ("dry_page", "dry_page_names", 9, 63),
    ("dry_scan", "dry_scan_names", 7, 63),
    ("safty_lead", "safty_lead_names", 3, 63),
    ("cut_speed", "cut_speed_names", 4, 63),
]
MEDIA_ROWS = 95
MEDIA_NAME_BYTES = 63

# Messages and captions: JSON key under "messages", field, number of "%s".
MESSAGES = [
    ("install", "msg_install", 1),
    ("printer_error", "msg_printer_error", 1),
    ("media", "msg_media", 0),
    ("print_mode", "msg_print_mode", 0),
    ("caption_failed", "caption_failed", 0),
    ("caption_illegal", "caption_illegal", 0),
]

PLUGIN_STRINGS = [1, 2]
MODULE_STRINGS = [2, 100, 107, 108, 109, 115, 116]
PLUGIN_DIALOGS = ["101", "152", "112"]
MODULE_DIALOGS = ["112"]

LETTERS = {"e": ("EN", 1252), "g": ("DE", 1252), "i": ("IT", 1252), "s": ("ES", 1252),
           "f": ("FR", 1252), "k": ("KO", 949), "c": ("SC", 936)}

VERSION = (10, 1, 44, 100)
TRANSLATION = 0x04B00409  # language 0x0409 in the low word, code page 0x04B0 in the high word

# Libraries the plug-in needs at run time, named in its manifest.
RUNTIME_DEPENDENCIES = ["zarnel10", "zcfg10", "zprop10", "zproputil10", "zreg10", "Zimaging",
                        "mfc", "win32"]


class EditionError(Exception):
    pass


def fail(message):
    raise EditionError(message)


# ---------------------------------------------------------------------------
# C++ literals

def narrow_literal(data):
    """A C++ narrow literal of the bytes: printable ASCII as is, the rest as
    three-digit octal escapes (which, unlike hex escapes, never swallow the
    character after them)."""
    out = ['"']
    for b in data:
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif b == 0x0A:
            out.append("\\n")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    out.append('"')
    return "".join(out)


def wide_literal(text):
    """A C++ UTF-16 literal of the text, ASCII only."""
    out = ['u"']
    for ch in text:
        c = ord(ch)
        if 0xD800 <= c <= 0xDFFF:
            fail("lone surrogate in %r" % text)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        elif c < 0x20 or c == 0x7F:
            out.append("\\%03o" % c)
        elif c <= 0xFFFF:
            out.append("\\u%04X" % c)
        else:
            out.append("\\U%08X" % c)
    out.append('"')
    return "".join(out)


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


# ---------------------------------------------------------------------------
# Edition texts

def lookup(edition, path):
    """The text at a dotted path of the edition JSON ("status.labels.0")."""
    node = edition
    for part in path.split("."):
        if isinstance(node, list):
            if not part.isdigit() or int(part) >= len(node):
                fail("no text at %s" % path)
            node = node[int(part)]
        elif isinstance(node, dict) and part in node:
            node = node[part]
        else:
            fail("no text at %s" % path)
    if not isinstance(node, str):
        fail("%s is not a text" % path)
    return node


def encode_narrow(text, code_page, where, limit):
    try:
        data = text.encode("cp%d" % code_page, errors="strict")
    except UnicodeEncodeError as e:
        fail("%s: %r cannot be written in code page %d (%r)"
             % (where, text, code_page, text[e.start:e.end]))
    if b"\0" in data:
        fail("%s: contains a NUL" % where)
    if len(data) > limit:
        fail("%s: %d bytes in code page %d, at most %d fit" % (where, len(data), code_page, limit))
    return data


def check_format(text, where, count):
    if text.count("%s") != count or text.count("%") != count:
        fail('%s: needs exactly %d "%%s" and no other "%%"' % (where, count))


def check_edition(edition, letter):
    if edition.get("letter") != letter:
        fail("the file of edition %s says letter %r" % (letter, edition.get("letter")))
    code, code_page = LETTERS[letter]
    expected = {
        "module_name": "tvpd%s10_10" % letter,
        "ansi_code_page": code_page,
        "language_code": code,
        "dll_not_found": "DLL not found: tvpd%s10Res.dll" % letter,
        "help_file": "drv_tv4%s.chm" % letter,
    }
    for key, value in expected.items():
        if edition.get(key) != value:
            fail("%s: %r, expected %r" % (key, edition.get(key), value))


def collect_texts(edition, dialogs):
    """Every text of the edition by JSON path (for the tests)."""
    rows = []

    def walk(node, path):
        if isinstance(node, str):
            rows.append((path, node))
        elif isinstance(node, list):
            for i, v in enumerate(node):
                walk(v, "%s.%d" % (path, i))
        elif isinstance(node, dict):
            for k, v in node.items():
                walk(v, "%s.%s" % (path, k) if path else k)

    walk(edition, "")
    return rows


def tsv_escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


# ---------------------------------------------------------------------------
# Icons: small pictures drawn here, four by four samples a pixel.

def disc(px, py, cx, cy, r):
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def sun_rays(px, py, inner, outer, half_width, count=8):
    dx, dy = px - 0.5, py - 0.5
    for k in range(count):
        a = 2 * math.pi * k / count
        ux, uy = math.cos(a), math.sin(a)
        along = dx * ux + dy * uy
        across = abs(-dx * uy + dy * ux)
        if inner <= along <= outer and across <= half_width:
            return True
    return False


def sun(disc_color, rim_color, ray_color, ray_outer):
    def shape(x, y):
        if disc(x, y, 0.5, 0.5, 0.22):
            return disc_color if disc(x, y, 0.5, 0.5, 0.18) else rim_color
        if sun_rays(x, y, 0.29, ray_outer, 0.04):
            return ray_color
        return None
    return shape


def half_sun(x, y):
    # Standard brightness: a sun lit on its left half.
    bright = sun((255, 214, 40), (222, 140, 0), (240, 170, 0), 0.46)(x, y)
    dark = sun((96, 96, 108), (48, 48, 58), (110, 110, 120), 0.46)(x, y)
    return bright if x < 0.5 else dark


def crescent(x, y):
    if disc(x, y, 0.5, 0.5, 0.34) and not disc(x, y, 0.64, 0.40, 0.28):
        return (58, 72, 150)
    return None


def down_marker(x, y):
    # A small triangle pointing down in the icon's top left corner: the
    # template puts the icon's left edge at the slider's middle, so the tip
    # (2.5, 4 in 32ths of the icon) lands on the middle tick, above the
    # slider's channel and clear of its thumb.
    u, v = x * 32, y * 32
    if v < 0.5 or v > 4:
        return None
    half = 2.5 * (4 - v) / 3.5
    return (40, 40, 40) if abs(u - 2.5) <= half else None


ICONS = [
    (131, down_marker, [32, 16]),
    (132, sun((255, 214, 40), (222, 140, 0), (240, 170, 0), 0.47), [32]),
    (133, half_sun, [32]),
    (134, sun((80, 80, 92), (36, 36, 44), (96, 96, 108), 0.40), [32]),
    (135, crescent, [32]),
]


def render(shape, size, samples=4):
    pixels = []
    n = samples * samples
    for py in range(size):
        for px in range(size):
            a = r = g = b = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = shape((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        a += 1
                        r += c[0]
                        g += c[1]
                        b += c[2]
            if a == 0:
                pixels.append(0)
            else:
                alpha = round(255 * a / n)
                pixels.append((alpha << 24) | ((r // a) << 16) | ((g // a) << 8) | (b // a))
    return pixels


# ---------------------------------------------------------------------------
# C++ writers

HEADER = """\
// Generated by gen_edition.py from editions/{letter}.json and dialogs.json: do not edit.
"""


def hexword(v):
    return "0x%08Xu" % (v & 0xFFFFFFFF)


def dialog_source(name, layout, edition, prefix):
    """Source of one dialog template: its items array and the template."""
    lines = []
    items = layout["items"]
    lines.append("const ZR_DIALOG_ITEM %s_items[] = {" % prefix)
    for item in items:
        if "text" in item and "icon" in item:
            fail("dialog %s item %s: both a text and an icon" % (name, item["id"]))
        if "text" in item:
            text = lookup(edition, item["text"])
        elif "icon" in item:
            text = "#%d" % item["icon"]
        else:
            text = ""
        control_id = item["id"] & 0xFFFF  # -1 (no identifier) is 0xFFFF
        x, y, cx, cy = item["rect"]
        lines.append("    {%s, %s, %s, %s, %s, %d, %d, %d, %d},"
                     % (wide_literal(item["class"]),
                        "0xFFFF" if control_id == 0xFFFF else str(control_id), wide_literal(text),
                        hexword(int(item["style"], 16)), hexword(int(item.get("ex_style", "0"), 16)),
                        x, y, cx, cy))
    lines.append("};")
    x, y, cx, cy = layout["rect"]
    lines.append("const ZR_DIALOG_TEMPLATE %s = {%s, %s, %s, %d, %d, %d, %d, %s, %d, %d, %s_items};"
                 % (prefix, wide_literal(lookup(edition, layout["caption"])),
                    hexword(int(layout["style"], 16)), hexword(int(layout.get("ex_style", "0"), 16)),
                    x, y, cx, cy, wide_literal(layout["font"]), layout["point_size"], len(items), prefix))
    return lines


def string_source(prefix, number, text):
    return "const char16_t %s_%d[] = %s;" % (prefix, number, wide_literal(text))


def string_entry(prefix, number):
    return ("    {ZR_RT_STRING, %d, %s_%d, DWORD(sizeof %s_%d - sizeof(char16_t))},"
            % (number, prefix, number, prefix, number))


def res_source(letter, edition, dialogs):
    out = [HEADER.format(letter=letter)]
    out.append("// The resource module of the edition: its numbered message strings and the")
    out.append("// print-status window's template.")
    out.append("#include <windows.h>")
    out.append("")
    out.append("namespace {")
    out.append("")
    for number in MODULE_STRINGS:
        out.append(string_source("module_string", number, edition["module_strings"][str(number)]))
    out.append("")
    for name in MODULE_DIALOGS:
        out.extend(dialog_source(name, dialogs[name], edition, "dialog_%s" % name))
        out.append("")
    out.append("const ZR_RESOURCE resources[] = {")
    for number in MODULE_STRINGS:
        out.append(string_entry("module_string", number))
    for name in MODULE_DIALOGS:
        out.append("    {ZR_RT_DIALOG, %s, &dialog_%s, DWORD(sizeof dialog_%s)}," % (name, name, name))
    return finish_resource_table(out)


def finish_resource_table(out):
    """Closes the resources[] list and exports it as the module's resource table."""
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append('extern "C" {')
    out.append('__attribute__((visibility("default"))) extern const ZR_RESOURCE_TABLE zr_resource_table;')
    out.append("}")
    out.append("const ZR_RESOURCE_TABLE zr_resource_table = {DWORD(sizeof resources / sizeof resources[0]), resources};")
    return "\n".join(out) + "\n"


def manifest_text(edition):
    v = ".".join(str(p) for p in VERSION)
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
             '<assembly manifestVersion="1.0">',
             '  <assemblyIdentity type="win32" name="%s" version="%s"/>' % (edition["module_name"], v)]
    for dep in RUNTIME_DEPENDENCIES:
        lines.append('  <dependency><dependentAssembly><assemblyIdentity type="win32" name="%s"/>'
                     '</dependentAssembly></dependency>' % dep)
    lines.append('  <trustInfo><security><requestedPrivileges>'
                 '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
                 '</requestedPrivileges></security></trustInfo>')
    lines.append("</assembly>")
    return "\n".join(lines) + "\n"


def edition_fields(letter, edition):
    """The initialisers of ZR_Edition, in declaration order."""
    cp = edition["ansi_code_page"]
    f = []
    f.append((".letter", "'%s'" % letter))
    f.append((".module_name", wide_literal(edition["module_name"])))
    f.append((".ansi_code_page", "%d" % cp))
    f.append((".language_code", narrow_literal(edition["language_code"].encode("ascii"))))
    f.append((".dll_not_found", wide_literal(edition["dll_not_found"])))
    f.append((".help_file", wide_literal(edition["help_file"])))
    names = edition["names"]
    for key, field, rows, limit in NAME_TABLES:
        values = names.get(key)
        if not isinstance(values, list) or len(values) != rows:
            fail("names.%s: needs %d names" % (key, rows))
        literals = []
        for i, text in enumerate(values):
            if not text:
                fail("names.%s.%d is empty" % (key, i))
            literals.append(narrow_literal(encode_narrow(text, cp, "names.%s.%d" % (key, i), limit)))
        f.append(("." + field, "{" + ", ".join(literals) + "}"))

    media = edition.get("media", [])
    if len(media) > MEDIA_ROWS:
        fail("media: at most %d rows" % MEDIA_ROWS)
    ids = []
    media_literals = []
    for i, row in enumerate(media):
        name, ident = row["name"], row["id"]
        if not 0 <= ident <= 0xFFFF:
            fail("media.%d: identifier %r is not a 16-bit value" % (i, ident))
        ids.append(ident)
        media_literals.append(narrow_literal(encode_narrow(name, cp, "media.%d.name" % i, MEDIA_NAME_BYTES)))
    # Unused rows: no name, and identifiers distinct from every used one.
    used = set(ids)
    spare = (v for v in range(0x10000) if v not in used)
    while len(ids) < MEDIA_ROWS:
        ids.append(next(spare))
        media_literals.append('""')
    if len(set(ids)) != len(ids):
        fail("media: identifiers are not distinct")
    rows = [", ".join(media_literals[i:i + 8]) for i in range(0, len(media_literals), 8)]
    f.append((".media_names", "{\n        " + ",\n        ".join(rows) + "}"))
    f.append((".media_ids", "{" + ", ".join(str(v) for v in ids) + "}"))

    messages = edition["messages"]
    for key, field, count in MESSAGES:
        text = messages[key]
        if not text:
            fail("messages.%s is empty" % key)
        check_format(text, "messages." + key, count)
        f.append(("." + field, wide_literal(text)))
    status = edition["status"]
    if len(status["labels"]) != 3:
        fail("status.labels: needs 3 labels")
    f.append((".status_title", wide_literal(status["title"])))
    f.append((".status_labels", "{" + ", ".join(wide_literal(t) for t in status["labels"]) + "}"))
    return f


def plugin_source(letter, edition, dialogs):
    out = [HEADER.format(letter=letter)]
    out.append("// The edition data and the plug-in's own resources.")
    out.append('#include "edition.h"')
    out.append("")
    out.append("const ZR_Edition zr_edition = {")
    for name, value in edition_fields(letter, edition):
        out.append("    %s = %s," % (name, value))
    out.append("};")
    out.append("")
    out.append("namespace {")
    out.append("")
    strings = edition["plugin_strings"]
    for number in PLUGIN_STRINGS:
        out.append(string_source("plugin_string", number, strings[str(number)]))
    out.append("")
    for name in PLUGIN_DIALOGS:
        out.extend(dialog_source(name, dialogs[name], edition, "dialog_%s" % name))
        out.append("")
    for number, shape, sizes in ICONS:
        for size in sizes:
            pixels = render(shape, size)
            out.append("const uint32_t icon_%d_%d[] = {" % (number, size))
            for i in range(0, len(pixels), 8):
                out.append("    " + ", ".join("0x%08X" % p for p in pixels[i:i + 8]) + ",")
            out.append("};")
        out.append("const ZR_ICON_IMAGE icon_%d_images[] = {%s};"
                   % (number, ", ".join("{%d, %d, icon_%d_%d}" % (s, s, number, s) for s in sizes)))
        out.append("const ZR_ICON_GROUP icon_%d = {%d, icon_%d_images};" % (number, len(sizes), number))
        out.append("")
    ms = (VERSION[0] << 16) | VERSION[1]
    ls = (VERSION[2] << 16) | VERSION[3]
    out.append("const ZR_VERSION_BLOCK version_block = {")
    out.append("    ZR_VERSION_MAGIC,")
    out.append("    {0xFEEF04BDu, 0x00010000u, %s, %s, %s, %s, 0x3Fu, 0u, 0x00040004u, 2u, 0u, 0u, 0u},"
               % (hexword(ms), hexword(ls), hexword(ms), hexword(ls)))
    out.append("    1,")
    out.append("    {%s},"% hexword(TRANSLATION))
    out.append("};")
    out.append("")
    manifest = manifest_text(edition).encode("utf-8")
    out.append("const char manifest[] =")
    for line in manifest.split(b"\n"):
        if line:
            out.append("    %s" % narrow_literal(line + b"\n"))
    out.append("    ;")
    out.append("")
    out.append("const ZR_RESOURCE resources[] = {")
    for number in PLUGIN_STRINGS:
        out.append(string_entry("plugin_string", number))
    for name in PLUGIN_DIALOGS:
        out.append("    {ZR_RT_DIALOG, %s, &dialog_%s, DWORD(sizeof dialog_%s)}," % (name, name, name))
    for number, _, _ in ICONS:
        out.append("    {ZR_RT_GROUP_ICON, %d, &icon_%d, DWORD(sizeof icon_%d)}," % (number, number, number))
    out.append("    {ZR_RT_VERSION, 1, &version_block, DWORD(sizeof version_block)},")
    out.append("    {ZR_RT_MANIFEST, 2, manifest, DWORD(sizeof manifest - 1)},")
    return finish_resource_table(out)


def check_texts(edition, dialogs):
    for number in PLUGIN_STRINGS:
        if not edition["plugin_strings"].get(str(number)):
            fail("plugin_strings.%d is missing" % number)
    check_format(edition["plugin_strings"]["2"], "plugin_strings.2", 1)
    for number in MODULE_STRINGS:
        if not edition["module_strings"].get(str(number)):
            fail("module_strings.%d is missing" % number)
    check_format(edition["module_strings"]["2"], "module_strings.2", 1)
    for name in PLUGIN_DIALOGS:
        layout = dialogs[name]
        lookup(edition, layout["caption"])
        for item in layout["items"]:
            if "text" in item and not lookup(edition, item["text"]):
                fail("dialog %s item %d: empty text %s" % (name, item["id"], item["text"]))


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--edition", required=True, help="editions/<letter>.json")
    parser.add_argument("--dialogs", required=True, help="dialogs.json")
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    letter = os.path.splitext(os.path.basename(args.edition))[0]
    try:
        if letter not in LETTERS:
            fail("unknown edition letter %r" % letter)
        with open(args.edition, encoding="utf-8") as f:
            edition = json.load(f)
        with open(args.dialogs, encoding="utf-8") as f:
            dialogs = json.load(f)
        check_edition(edition, letter)
        check_texts(edition, dialogs)
        plugin = plugin_source(letter, edition, dialogs)
        res = res_source(letter, edition, dialogs)
        texts = "".join("%s\t%s\n" % (path, tsv_escape(text))
                        for path, text in collect_texts(edition, dialogs))
    except (EditionError, KeyError, TypeError, ValueError) as e:
        print("gen_edition.py: edition %s: %s%s" % (letter, type(e).__name__ + ": " if not isinstance(e, EditionError) else "", e),
              file=sys.stderr)
        return 1
    for text in (plugin, res):
        text.encode("ascii")  # the sources stay plain ASCII
    os.makedirs(args.out_dir, exist_ok=True)
    write(os.path.join(args.out_dir, "edition_%s_plugin.cpp" % letter), plugin)
    write(os.path.join(args.out_dir, "edition_%s_res.cpp" % letter), res)
    write(os.path.join(args.out_dir, "edition_%s_texts.tsv" % letter), texts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
