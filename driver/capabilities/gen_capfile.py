#!/usr/bin/env python3
"""Writes the capability file (.DRC) of one language edition of the driver.

The file tells the host who the driver is ("NODX_directory": family and model
descriptors and info) and what it may offer: the media sources and sizes of
the three printers (roll widths, the standard sheets whose names the printer's
paper table knows, user-defined sizes) with their printable areas in
millimetres, the resolution and colour entries, and the driver's custom
configuration items with their values and defaults.

Usage: gen_capfile.py --edition e --out tvpde10_10.DRC
"""
import argparse
import os
import sys

# Printable area: the printers keep this margin on every side (millimetres).
MARGIN = 3.0

# Roll widths of the three printers: LX2210 takes 24-inch rolls, LX2310
# 36-inch rolls and LX2410 44-inch rolls. A roll size has twice its width as
# its length; its name is not in the paper table, so the printer prints it on
# the loaded roll.
ROLLS = [
    ("Roll_24in", 609.6),
    ("Roll_36in", 914.4),
    ("Roll_44in", 1117.6),
]

# Standard sheets: (key, name prefix the paper table knows, width, height in mm).
SHEETS = [
    ("iso_a0", "ISO_A0", 841.0, 1189.0),
    ("iso_a1", "ISO_A1", 594.0, 841.0),
    ("iso_a2_plus", "ISO_A2+", 431.8, 609.6),
    ("iso_a2", "ISO_A2", 420.0, 594.0),
    ("iso_a3_plus", "ISO_A3+", 329.0, 483.0),
    ("iso_a3", "ISO_A3", 297.0, 420.0),
    ("iso_a4", "ISO_A4", 210.0, 297.0),
    ("iso_b0", "ISO_B0", 1000.0, 1414.0),
    ("iso_b1", "ISO_B1", 707.0, 1000.0),
    ("iso_b2", "ISO_B2", 500.0, 707.0),
    ("iso_b3", "ISO_B3", 353.0, 500.0),
    ("iso_b4", "ISO_B4", 250.0, 353.0),
    ("jis_b0", "JIS_B0", 1030.0, 1456.0),
    ("jis_b1", "JIS_B1", 728.0, 1030.0),
    ("jis_b2", "JIS_B2", 515.0, 728.0),
    ("jis_b3", "JIS_B3", 364.0, 515.0),
    ("jis_b4", "JIS_B4", 257.0, 364.0),
    ("ansi_e", "ANSI_E", 863.6, 1117.6),
    ("ansi_f", "ANSI_F", 711.2, 1016.0),
    ("ansi_d", "ANSI_D", 558.8, 863.6),
    ("ansi_c", "ANSI_C", 431.8, 558.8),
    ("ansi_b_super", "ANSI_B_Super", 330.2, 482.6),
    ("ansi_b", "ANSI_B", 279.4, 431.8),
    ("ansi_letter", "ANSI_Letter", 215.9, 279.4),
    ("ansi_legal", "ANSI_Legal", 215.9, 355.6),
    ("arch_e1", "ARCH_E1", 762.0, 1066.8),
    ("arch_e2", "ARCH_E2", 660.4, 965.2),
    ("arch_e3", "ARCH_E3", 685.8, 990.6),
    ("arch_e", "ARCH_E", 914.4, 1219.2),
    ("arch_d", "ARCH_D", 609.6, 914.4),
    ("arch_c", "ARCH_C", 457.2, 609.6),
    ("arch_b", "ARCH_B", 304.8, 457.2),
    ("arch_a", "ARCH_A", 228.6, 304.8),
    ("din_c0", "DIN_C0", 917.0, 1297.0),
    ("din_c1", "DIN_C1", 648.0, 917.0),
    ("din_c2", "DIN_C2", 458.0, 648.0),
    ("din_c3", "DIN_C3", 324.0, 458.0),
    ("din_c4", "DIN_C4", 229.0, 324.0),
    ("inch_20x24", "20''x24''", 508.0, 609.6),
    ("inch_18x22", "18''x22''", 457.2, 558.8),
    ("inch_14x17", "14''x17''", 355.6, 431.8),
    ("inch_10x12", "10''x12''", 254.0, 304.8),
    ("inch_10x15", "10''x15''", 254.0, 381.0),
    ("inch_8x10", "8''x10''", 203.2, 254.0),
    ("poster_300x900", "Poster_300x900", 300.0, 900.0),
    ("poster_20", "Poster_20", 508.0, 762.0),
    ("poster_30", "Poster_30", 762.0, 1016.0),
    ("poster_42", "Poster_42", 1066.8, 1524.0),
    ("poster_44", "Poster_44", 1117.6, 1574.8),
    ("us_photo", "US_Photo", 406.4, 508.0),
    ("inch_13x22", "13''x22''", 330.2, 558.8),
    ("inch_12x16", "12''x16''", 304.8, 406.4),
]

# The host's media size names are localised in some editions.
LOCAL_NAMES = {
    "f": {"ANSI_Letter": "ANSI_Lettre"},
    "i": {"ANSI_Letter": "ANSI_Lettera", "US_Photo": "Foto_US"},
    "s": {"ANSI_Letter": "ANSI_Carta", "Poster_300x900": "P\u00f3ster_300x900", "Poster_20": "P\u00f3ster_20",
          "Poster_30": "P\u00f3ster_30", "Poster_42": "P\u00f3ster_42", "Poster_44": "P\u00f3ster_44",
          "US_Photo": "Foto_US"},
    "k": {"Poster_300x900": "\ud3ec\uc2a4\ud130_300x900", "Poster_20": "\ud3ec\uc2a4\ud130_20",
          "Poster_30": "\ud3ec\uc2a4\ud130_30", "Poster_42": "\ud3ec\uc2a4\ud130_42",
          "Poster_44": "\ud3ec\uc2a4\ud130_44", "US_Photo": "US_\ud3ec\ud1a0"},
    "c": {"Poster_300x900": "\u6d77\u62a5_300x900", "Poster_20": "\u6d77\u62a5_20", "Poster_30": "\u6d77\u62a5_30",
          "Poster_42": "\u6d77\u62a5_42", "Poster_44": "\u6d77\u62a5_44", "US_Photo": "\u7f8e\u56fd\u7167\u7247\u7eb8"},
}

# User-defined sizes: the printer takes them as custom paper.
USER_SIZES = [
    ("user_banner_24in", "UserDefined_Banner_24in", 609.6, 3000.0),
    ("user_banner_44in", "UserDefined_Banner_44in", 1117.6, 3000.0),
]

SOURCES = [("P0", "Roll 1"), ("P1", "Roll 2"), ("P2", "Manual sheet"), ("P3", "Manual sheet (rear)")]

# Resolution/colour/memory entries: colour type, colour system (0 indexed,
# 1 RGB, 2 bitonal), grey value (negative: the page prints grey rows); every
# entry offers 300 and 600 dots per inch.
ENTRIES = [
    ("color256", "Color, 256 colors", 256, 0, 0),
    ("truecolor", "Color, true color", 256, 1, 0),
    ("gray256", "Grayscale, 256 levels", -256, 0, -1),
    ("monochrome", "Monochrome", -2, 2, 0),
]

# The custom configuration items in the order of the driver's key table:
# name, default, allowed values (None: any whole number).
CUSTOM = [
    ("RASTER_IE_File_Type", 0, None),
    ("RASTER_IE_Compression_Type", 0, None),
    ("RASTER_IE_Module_Name", 0, None),
    ("RASTER_RGB_Back_Color", 0xFFFFFF, None),   # white paper
    ("Device_ID", 0, [0, 1, 2]),
    ("Paper_Kind", 0, None),
    ("VrixID", 0, None),
    ("CartrigeOpt", 0, None),
    ("PaperHeadEdge", 0, [0, 1]),
    ("DryScan", 0, list(range(7))),
    ("DryPage", 0, list(range(9))),
    ("SaftyLead", 0, list(range(3))),
    ("HeadAdjust", 0, [0, 1]),
    ("CutSpeed", 0, list(range(4))),
    ("HeadHeight", 0, None),
    ("VacumePrint", 0, None),
    ("ColorMatch", 1, list(range(4))),
    ("BrightColor", 2, list(range(5))),
    ("BrightCAD", 2, list(range(5))),
    ("BrightMono", 2, list(range(5))),
    ("BrightBkink", 2, list(range(5))),
    ("StrongColor", 0, [0, 1]),
    ("StrongCAD", 0, [0, 1]),
    ("PriorityPicture", 0, [0, 1]),
    ("PrintQuality", 1, list(range(3))),
    ("ColorMode", 0, list(range(4))),
    ("VrixOptMode", 2, [2, 4]),
    # 0: no print quality at the configured resolution (the Custom
    # Properties dialog then stores 0 for both).
    ("VrixPrintMethod", 2, [0, 1, 2, 4]),
    ("VrixRes", 2, [0, 1, 2, 4, 8]),
    ("SelectedColor", 1, [0, 1]),
    ("SelectedMono", 1, [0, 1]),
    ("PrintQuaDefault", 0, list(range(3))),
]

DEFAULT_SIZE = "iso_a1"


def quote(text):
    out = []
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def mm(v):
    return "%.2f" % v


def size_name(prefix, w, h):
    return "%s_(%s_x_%s_MM)" % (prefix, mm(w), mm(h))


def size_node(key, name, w, h, user):
    lines = ["    %s {" % key,
             "      name = %s" % quote(name),
             "      width = %s  height = %s  units = mm" % (mm(w), mm(h)),
             "      printable = \"%s %s %s %s\"" % (mm(MARGIN), mm(w - MARGIN), mm(MARGIN), mm(h - MARGIN))]
    if user:
        lines.append("      user_defined = 1")
    lines.append("    }")
    return lines


def generate(letter):
    local = LOCAL_NAMES.get(letter, {})
    sizes = []
    for key, prefix, w in [(k, p, w) for (p, w) in ROLLS for k in [p.lower()]]:
        sizes.append((key, size_name(prefix, w, 2 * w), w, 2 * w, False))
    for key, prefix, w, h in SHEETS:
        sizes.append((key, size_name(local.get(prefix, prefix), w, h), w, h, False))
    for key, prefix, w, h in USER_SIZES:
        sizes.append((key, size_name(prefix, w, h), w, h, True))
    default = next(name for key, name, *_ in sizes if key == DEFAULT_SIZE)

    out = ["# Capability file of the Tavrin LX raster plot driver, edition '%s'." % letter,
           "# Generated by gen_capfile.py; UTF-8. Lengths in millimetres.",
           "",
           "NODX_directory {",
           "  Tavrin_LX_Series : 1 {",
           "    descriptor = %s" % quote("Tavrin LX Series|Tavrin LX2210 / LX2310 / LX2410"),
           "    info = %s" % quote("Tavrin Inc. large-format inkjet printers"
                                   "|Raster plot driver for 24-, 36- and 44-inch roll printers"),
           "  }",
           "}",
           "",
           "media {",
           "  default_size = %s" % quote(default),
           "  default_source = P0",
           "  sources {"]
    for key, name in SOURCES:
        out.append("    %s { name = %s }" % (key, quote(name)))
    out += ["  }", "  sizes {"]
    for key, name, w, h, user in sizes:
        out += size_node(key, name, w, h, user)
    out += ["  }", "}", "",
            "res_color_mem {",
            "  default_entry = 0",
            "  default_resolution = 0",
            "  entries {"]
    for key, name, ctype, csys, grey in ENTRIES:
        out.append("    %s { name = %s  color_type = %d  color_system = %d  grey_value = %d"
                   "  resolutions = \"300x300 600x600\" }"
                   % (key, quote(name), ctype, csys, grey))
    out += ["  }", "}", "", "custom {"]
    for name, default_value, values in CUSTOM:
        line = "  %s { default = %d" % (name, default_value)
        if values is not None:
            line += "  values = \"%s\"" % " ".join(str(v) for v in values)
        out.append(line + " }")
    out += ["}", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--edition", required=True, choices=list("egisfkc"))
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    text = generate(args.edition)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
