// The edition data and the plug-in's own resources of every edition: names
// that come back as the edition's texts through its code page, messages with
// the substitutions the driver formats, dialog templates with the English
// layout, icons, the version block and the manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "edition_support.h"

namespace {

class EditionDataTest : public ::testing::TestWithParam<EditionCase> {
protected:
    EditionDataTest()
        : probe_(probe_module_path(GetParam().letter)),
          english_(probe_module_path('e')),
          texts_(edition_texts(GetParam().letter)) {}

    void SetUp() override {
        ASSERT_NE(probe_.handle(), nullptr);
        ASSERT_NE(english_.handle(), nullptr);
        edition_ = static_cast<const ZR_Edition*>(probe_.symbol("zr_edition"));
        ASSERT_NE(edition_, nullptr) << "zr_edition is not exported";
        ASSERT_NE(probe_.symbol(ZR_RESOURCE_SYMBOL), nullptr) << "the resource table is not exported";
    }

    // The narrow text converted with the edition's code page, as the dialogs
    // show it; fails on bytes the code page does not define.
    std::string shown(const char* narrow) {
        UINT cp = GetParam().code_page;
        int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, narrow, -1, nullptr, 0);
        EXPECT_GT(n, 0) << "not valid in code page " << cp;
        if (n <= 0) return "(invalid)";
        std::u16string wide(size_t(n), u'\0');
        MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, narrow, -1, wide.data(), n);
        // Back to the code page: the same bytes, no default character.
        BOOL used_default = FALSE;
        int m = WideCharToMultiByte(cp, 0, wide.c_str(), -1, nullptr, 0, nullptr, &used_default);
        std::string back(size_t(std::max(m, 1)), '\0');
        WideCharToMultiByte(cp, 0, wide.c_str(), -1, back.data(), m, nullptr, &used_default);
        EXPECT_FALSE(used_default);
        EXPECT_STREQ(back.c_str(), narrow);
        return utf8(wide.c_str());
    }

    LoadedModule probe_;
    LoadedModule english_;
    std::map<std::string, std::string> texts_;
    const ZR_Edition* edition_ = nullptr;
};

TEST_P(EditionDataTest, IdentityOfTheEdition) {
    const EditionCase& c = GetParam();
    std::string letter(1, c.letter);
    EXPECT_EQ(edition_->letter, c.letter);
    EXPECT_EQ(utf8(edition_->module_name), "tvpd" + letter + "10_10");
    EXPECT_EQ(edition_->ansi_code_page, c.code_page);
    EXPECT_STREQ(edition_->language_code, c.language_code);
    EXPECT_EQ(utf8(edition_->dll_not_found), "DLL not found: tvpd" + letter + "10Res.dll");
    EXPECT_EQ(utf8(edition_->help_file), "drv_tv4" + letter + ".chm");
}

TEST_P(EditionDataTest, NarrowNamesComeBackAsTheEditionsTexts) {
    const ZR_Edition& e = *edition_;
    struct Table { const char* key; const char* const* names; int rows; size_t max_bytes; };
    const Table tables[] = {
        {"line_quality", e.line_quality_names, 3, 79}, {"image_quality", e.image_quality_names, 3, 79},
        {"priority", e.priority_names, 2, 63},         {"color_mode", e.color_mode_names, 4, 63},
        {"color_match", e.color_match_names, 4, 63},   {"brightness", e.brightness_names, 5, 63},
        {"dry_page", e.dry_page_names, 9, 63},         {"dry_scan", e.dry_scan_names, 7, 63},
        {"safty_lead", e.safty_lead_names, 3, 63},     {"cut_speed", e.cut_speed_names, 4, 63},
    };
    for (const Table& t : tables) {
        for (int i = 0; i < t.rows; ++i) {
            std::string key = std::string("names.") + t.key + "." + std::to_string(i);
            SCOPED_TRACE(key);
            ASSERT_NE(t.names[i], nullptr);
            EXPECT_GT(std::strlen(t.names[i]), 0u);
            EXPECT_LE(std::strlen(t.names[i]), t.max_bytes);  // fits the table's field with its terminator
            ASSERT_TRUE(texts_.count(key));
            EXPECT_EQ(shown(t.names[i]), texts_.at(key));
        }
        // The JSON holds no row beyond the table.
        EXPECT_FALSE(texts_.count(std::string("names.") + t.key + "." + std::to_string(t.rows))) << t.key;
    }
}

TEST_P(EditionDataTest, MediaNameTableHasDistinctIdentifiers) {
    std::set<long> ids;
    for (int i = 0; i < 95; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(edition_->media_ids[i], 0);
        EXPECT_LE(edition_->media_ids[i], 0xFFFF);
        EXPECT_TRUE(ids.insert(edition_->media_ids[i]).second) << "identifier repeated";
        const char* name = edition_->media_names[i];
        std::string key = "media." + std::to_string(i) + ".name";
        if (texts_.count(key)) {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(shown(name), texts_.at(key));
        } else {
            EXPECT_TRUE(name == nullptr || *name == 0) << "a name the edition does not give";
        }
    }
}

TEST_P(EditionDataTest, MessagesCarryTheSubstitutionsTheDriverFormats) {
    const ZR_Edition& e = *edition_;
    struct Message { const char* key; const char16_t* text; size_t substitutions; };
    const Message messages[] = {
        {"install", e.msg_install, 1},       {"printer_error", e.msg_printer_error, 1},
        {"media", e.msg_media, 0},           {"print_mode", e.msg_print_mode, 0},
        {"caption_failed", e.caption_failed, 0}, {"caption_illegal", e.caption_illegal, 0},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.key);
        std::string text = utf8(m.text);
        EXPECT_EQ(text, texts_.at(std::string("messages.") + m.key));
        size_t found = 0;
        for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++found;
        EXPECT_EQ(found, m.substitutions);
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '%')), m.substitutions);
    }
    EXPECT_EQ(utf8(e.status_title), texts_.at("status.title"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(utf8(e.status_labels[i]), texts_.at("status.labels." + std::to_string(i)));
}

TEST_P(EditionDataTest, PluginStringsOneAndTwo) {
    int length = 0;
    EXPECT_EQ(load_string(probe_.handle(), 1, &length), texts_.at("plugin_strings.1"));
    EXPECT_GT(length, 0);
    std::string by = load_string(probe_.handle(), 2, &length);
    EXPECT_EQ(by, texts_.at("plugin_strings.2"));
    EXPECT_NE(by.find("%s"), std::string::npos);
    EXPECT_EQ(std::count(by.begin(), by.end(), '%'), 1);
    EXPECT_EQ(load_string(probe_.handle(), 3, &length), "");
    EXPECT_EQ(length, 0);
}

// The mnemonic letter of a control text ('&' before it; "&&" is a plain '&'),
// 0 when none; counts the mnemonics.
char16_t mnemonic_of(const char16_t* text, int* count) {
    char16_t found = 0;
    *count = 0;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        ++*count;
        char16_t c = text[i + 1];
        found = c < 0x80 ? char16_t(std::tolower(int(c))) : c;
    }
    return found;
}

TEST_P(EditionDataTest, DialogsKeepTheEnglishLayoutWithTranslatedTexts) {
    for (WORD id : {101, 152, 112}) {
        SCOPED_TRACE(id);
        const ZR_DIALOG_TEMPLATE* dialog = find_dialog(probe_.handle(), id);
        const ZR_DIALOG_TEMPLATE* english = find_dialog(english_.handle(), id);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(english, nullptr);
        EXPECT_NE(utf8(dialog->caption), "");
        EXPECT_EQ(dialog->style, english->style);
        EXPECT_EQ(dialog->cx, english->cx);
        EXPECT_EQ(dialog->cy, english->cy);
        EXPECT_EQ(utf8(dialog->font), utf8(english->font));
        EXPECT_EQ(dialog->point_size, english->point_size);
        ASSERT_EQ(dialog->item_count, english->item_count);
        std::set<char16_t> mnemonics;
        for (int i = 0; i < dialog->item_count; ++i) {
            const ZR_DIALOG_ITEM& item = dialog->items[i];
            const ZR_DIALOG_ITEM& en = english->items[i];
            SCOPED_TRACE(item.id);
            EXPECT_EQ(item.id, en.id);
            EXPECT_EQ(utf8(item.class_name), utf8(en.class_name));
            EXPECT_EQ(item.style, en.style);
            EXPECT_EQ(item.ex_style, en.ex_style);
            EXPECT_EQ(item.x, en.x);
            EXPECT_EQ(item.y, en.y);
            EXPECT_EQ(item.cx, en.cx);
            EXPECT_EQ(item.cy, en.cy);
            std::string text = utf8(item.text), en_text = utf8(en.text);
            if (en_text.empty() || en_text[0] == '#') {
                EXPECT_EQ(text, en_text);  // no text, or the same icon
                continue;
            }
            EXPECT_NE(text, "");
            // At most one mnemonic per control, none shared within the dialog.
            int count = 0;
            char16_t letter = mnemonic_of(item.text, &count);
            EXPECT_LE(count, 1) << text;
            if (letter) { EXPECT_TRUE(mnemonics.insert(letter).second) << "mnemonic repeated: " << text; }
        }
    }
    // The plug-in's own copy of the status template carries the edition's texts.
    const ZR_DIALOG_TEMPLATE* status = find_dialog(probe_.handle(), 112);
    EXPECT_EQ(utf8(status->caption), utf8(edition_->status_title));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(utf8(status->items[i].text), utf8(edition_->status_labels[i]));
}

// Mean brightness (0..255) of the visible pixels of an icon image, and the
// share of its pixels that are visible.
void measure(const ZR_ICON_IMAGE& image, double* brightness, double* coverage) {
    double weight = 0, sum = 0;
    for (int i = 0; i < image.width * image.height; ++i) {
        uint32_t p = image.argb[i];
        double a = double(p >> 24) / 255.0;
        double luma = 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
        weight += a;
        sum += a * luma;
    }
    *brightness = weight > 0 ? sum / weight : 0;
    *coverage = weight / (image.width * image.height);
}

TEST_P(EditionDataTest, IconsArePictures) {
    struct Group { WORD id; std::vector<WORD> sizes; };
    const Group groups[] = {{131, {32, 16}}, {132, {32}}, {133, {32}}, {134, {32}}, {135, {32}}};
    double brightness[136] = {};
    for (const Group& g : groups) {
        SCOPED_TRACE(g.id);
        DWORD size = 0;
        auto group = static_cast<const ZR_ICON_GROUP*>(ZR_FindResource(probe_.handle(), ZR_RT_GROUP_ICON, g.id, &size));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(size, sizeof(ZR_ICON_GROUP));
        ASSERT_EQ(group->count, g.sizes.size());
        for (size_t i = 0; i < g.sizes.size(); ++i) {
            const ZR_ICON_IMAGE& image = group->images[i];
            EXPECT_EQ(image.width, g.sizes[i]);
            EXPECT_EQ(image.height, g.sizes[i]);
            ASSERT_NE(image.argb, nullptr);
            double coverage = 0;
            measure(image, &brightness[g.id], &coverage);
            // A shape on a transparent ground, neither empty nor a filled square
            // (the slider's marker is a small one in a corner).
            EXPECT_GT(coverage, g.id == 131 ? 0.003 : 0.05);
            EXPECT_LT(coverage, 0.9);
        }
    }
    // The slider's light end shows a brighter picture than its dark end.
    EXPECT_GT(brightness[132], brightness[134] + 60);
}

TEST_P(EditionDataTest, VersionBlockAndManifest) {
    std::u16string path = ZR_FromUtf8(probe_module_path(GetParam().letter));
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), handle, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    auto fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (10u << 16) | 1u);   // 10.1
    EXPECT_EQ(fixed->dwFileVersionLS, (44u << 16) | 100u); // .44.100
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, sizeof(DWORD));
    DWORD translation = *static_cast<const DWORD*>(value);
    EXPECT_EQ(LOWORD(translation), 0x0409);
    EXPECT_EQ(HIWORD(translation), 0x04B0);

    DWORD manifest_size = 0;
    auto manifest = static_cast<const char*>(ZR_FindResource(probe_.handle(), ZR_RT_MANIFEST, 2, &manifest_size));
    ASSERT_NE(manifest, nullptr);
    std::string text(manifest, manifest_size);
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    for (const char* library : {"zarnel10", "zcfg10", "Zimaging", "mfc"})
        EXPECT_NE(text.find(std::string("name=\"") + library + "\""), std::string::npos) << library;
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionDataTest, ::testing::ValuesIn(kEditions), edition_name);

}  // namespace
