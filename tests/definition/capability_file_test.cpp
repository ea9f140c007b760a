// The capability file: the host's property-file reader, compound strings, the
// capability loader's rules, and the capability files the editions ship.
#include <zprop10.h>
#include <zproputil10.h>

#include <gtest/gtest.h>

#include "definition_fixtures.h"
#include "shared_tables.h"

namespace {

using namespace definition_test;

// Loads text; answers the raised exception's message ("" when it loaded).
std::u16string load_text(PM_Object& pm, const std::string& text) {
    try {
        pm.loadFromMemory(text.data(), text.size(), u"\\", u"test.DRC");
    } catch (ZT_Exception* e) {
        std::unique_ptr<ZT_Exception> hold(e);
        EXPECT_EQ(e->code(), 103);
        EXPECT_EQ(e->expression().str(), u"PM_Object::load");
        return e->message().str();
    }
    return u"";
}

std::u16string property(const PM_Object& pm, const WCHAR* path) {
    std::u16string v;
    return pm.getText(path, v) ? v : u"(none)";
}

TEST(PropertyFile, ReadsNodesPropertiesAndTexts) {
    PM_Object pm;
    const std::string text =
        "\xEF\xBB\xBF# leading byte-order mark and a comment\n"
        "top : 7 { bare = 12.5-x_+ ; quoted = \"a \\\"b\\\" \\\\ \\t\\n\" }\n"
        "\"quoted node\" { uni = \"\\u{1F600}\xC3\xA9\" empty = \"\" raw = \"\xF0\x9F\x98\x80\xE2\x82\xAC\" }\n"
        "nest { a { b { c = 1 } } }\n";
    ASSERT_EQ(load_text(pm, text), u"");
    EXPECT_EQ(property(pm, u"\\top\\bare"), u"12.5-x_+");
    EXPECT_EQ(property(pm, u"\\top\\quoted"), u"a \"b\" \\ \t\n");
    EXPECT_EQ(property(pm, u"\\quoted node\\uni"), u"\U0001F600\u00e9");
    EXPECT_EQ(property(pm, u"\\quoted node\\raw"), u"\U0001F600\u20AC");
    EXPECT_EQ(property(pm, u"nest\\a\\b\\c"), u"1");
    EXPECT_EQ(property(pm, u"\\top"), u"(none)") << "a node is not a property";
    EXPECT_EQ(property(pm, u"\\top\\missing"), u"(none)");

    // Sizes in bytes of UTF-16; reads bounded by the caller's size.
    EXPECT_EQ(pm.getPropertySize(u"\\quoted node\\uni", -1), 6);
    EXPECT_EQ(pm.getPropertySize(u"\\quoted node\\empty", -1), 0);
    EXPECT_EQ(pm.getPropertySize(u"\\nope", -1), -1);
    EXPECT_EQ(pm.getPropertySize(u"\\top\\bare", 0), -1) << "only the whole value is indexed";
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_FALSE(pm.GetProperty(u"\\top\\bare", buffer, 5, -1)) << "a short buffer gets a part";
    EXPECT_EQ(std::u16string(buffer, 4), u"12xx");
    EXPECT_TRUE(pm.GetProperty(u"nest\\a\\b\\c", buffer, 8, -1));
    EXPECT_EQ(buffer[0], u'1');

    // Iterators: child nodes with their types, and properties, in file order.
    ZT_Smart_Pointer<PM_Iterator> nodes(pm.newIterator(u"\\", PM_Iterator::NODES));
    std::vector<std::pair<std::u16string, int>> seen;
    int type = 0;
    while (const WCHAR* n = nodes->nextNode(&type)) seen.emplace_back(n, type);
    std::vector<std::pair<std::u16string, int>> expected = {{u"top", 7}, {u"quoted node", 1}, {u"nest", 1}};
    EXPECT_EQ(seen, expected);
    ZT_Smart_Pointer<PM_Iterator> props(pm.newIterator(u"\\top", PM_Iterator::PROPERTIES));
    EXPECT_EQ(std::u16string(props->nextProperty()), u"bare");
    EXPECT_EQ(std::u16string(props->nextProperty()), u"quoted");
    EXPECT_EQ(props->nextProperty(), nullptr);
    ZT_Smart_Pointer<PM_Iterator> none(pm.newIterator(u"\\no\\such", PM_Iterator::NODES));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->nextNode(&type), nullptr);
}

TEST(PropertyFile, DamagedTextsFailWithTheirLine) {
    struct Case {
        std::string text;
        const char16_t* expected;  // part of the message
    } cases[] = {
        {"a {", u"line 1: a node is not closed"},
        {"a = 1\n}", u"line 2: a closing brace without its node"},
        {"a = \"open\n\"", u"line 1: a quoted text runs into the next line"},
        {"a = \"open", u"a quoted text is not closed"},
        {"a = \"\\q\"", u"unknown escape"},
        {"a = \"\\u{D800}\"", u"\\u names no character"},
        {"a = \"\\u{110000}\"", u"\\u names no character"},
        {"a = \"\\u{}\"", u"\\u needs {hex digits}"},
        {"a = \"\xC3\"", u"not UTF-8"},
        {"a = \"\xC0\x80\"", u"not UTF-8"},
        {"a = \"\xED\xA0\x80\"", u"not UTF-8"},
        {"a = \"\xE0\x80\xAF\"", u"not UTF-8"},
        {"a = \"\xF0\x8F\xBF\xBF\"", u"not UTF-8"},
        {"a = \"\xF4\x90\x80\x80\"", u"not UTF-8"},
        {"a = \"\xE2\x82\"", u"not UTF-8"},
        {"a = \"\xE2\x82", u"not UTF-8"},
        {"a = \"\x80\"", u"not UTF-8"},
        {std::string("a = \"x\0y\"", 9), u"NUL"},
        {"a = 1 a = 2", u"a name is used twice"},
        {"a = 1 a { }", u"a name is used twice"},
        {"a : 70000 { }", u"node type"},
        {"a : x { }", u"node type"},
        {"a :", u"node type"},
        {"a = ", u"a value was expected"},
        {"a b", u"'=' or '{' was expected"},
        {"= 1", u"a name was expected"},
        {"\"\" = 1", u"an empty name"},
        {"\"a\\\\b\" = 1", u"path separator"},
        {"\xC3\xA9 = 1", u"ASCII"},
        {"\n\n@", u"line 3: unexpected character"},
        {std::string(17, '{'), u"a name was expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PM_Object pm;
        std::u16string message = load_text(pm, c.text);
        EXPECT_NE(message.find(c.expected), std::u16string::npos) << ZR_ToUtf8(message);
        EXPECT_EQ(message.rfind(u"test.DRC: ", 0), 0u) << "the message names the file";
        EXPECT_EQ(pm.getPropertySize(u"\\a", -1), -1) << "a failed load keeps nothing";
    }
    // Nesting and size limits.
    std::string deep;
    for (int i = 0; i < 17; ++i) deep += "n {";
    PM_Object pm;
    EXPECT_NE(load_text(pm, deep).find(u"nested too deeply"), std::u16string::npos);
    std::string large(PM_Object::MAX_FILE_BYTES + 1, ' ');
    EXPECT_NE(load_text(pm, large).find(u"too large"), std::u16string::npos);
    std::string long_text = "a = \"" + std::string(PM_Object::MAX_TEXT_CHARS + 2, 'x') + "\"";
    EXPECT_NE(load_text(pm, long_text).find(u"too long"), std::u16string::npos);
}

TEST(PropertyFile, LoadByPath) {
    ScratchFolder dir{"zr_definition_"};
    PM_Object pm;
    auto path = ZR_FromUtf8((dir.path() / "x.DRC").string());
    struct Case {
        int type;
        const WCHAR* separator;
        bool write;
        const char16_t* expected;
    } cases[] = {
        {5, u"\\", false, u"x.DRC: the file cannot be opened"},
        {4, u"\\", true, u"x.DRC: this file type is not known"},
        {5, u"\\/", true, u"x.DRC: the path separator must be one character"},
        {5, u"\\", true, nullptr},
    };
    for (const auto& c : cases) {
        if (c.write) write_text(dir.path() / "x.DRC", "a { b = 1 }");
        try {
            pm.load(path.c_str(), c.type, c.separator);
            EXPECT_EQ(c.expected, nullptr);
        } catch (ZT_Exception* e) {
            std::unique_ptr<ZT_Exception> hold(e);
            ASSERT_NE(c.expected, nullptr);
            EXPECT_EQ(e->message().str(), c.expected);
        }
    }
    EXPECT_EQ(property(pm, u"\\a\\b"), u"1");
}

TEST(CompoundString, SplitsAtTheFirstSeparator) {
    struct Case {
        const WCHAR* text;
        bool ok;
        const char16_t *first, *second;
    } cases[] = {
        {u"Family|Model", true, u"Family", u"Model"},
        {u"a|b|c", true, u"a", u"b|c"},
        {u"|", true, u"", u""},
        {u"only", false, u"keep", u"keep"},
        {u"", false, u"keep", u"keep"},
        {nullptr, false, u"keep", u"keep"},
    };
    for (const auto& c : cases) {
        ZT_String first(u"keep"), second(u"keep");
        EXPECT_EQ(extract_compound_str_ex(c.text, first, second), c.ok);
        EXPECT_EQ(first.str(), c.first);
        EXPECT_EQ(second.str(), c.second);
    }
}

// The base capability loader on small files.
class BaseLoader : public ::testing::Test {
protected:
    void SetUp() override {
        definition = new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>());
        ZT_Std_Plotter_Capabilities caps;
        ZT_Std_Plotter_Configuration config;
        definition->set_plotter_capabilities(caps.clone());
        definition->set_plotter_configuration(config.clone());
        handler = new ZT_Error_Handler;
    }
    bool load(const std::string& text, ZT_Caps_Loader::Load_Policy policy = ZT_Caps_Loader::LOAD_ALL) {
        PM_Object pm;
        EXPECT_EQ(load_text(pm, text), u"");
        PM_DRC_Caps_Loader loader(handler);
        bool ok = loader.LoadFrom(pm, definition, policy);
        error = ZR_ToUtf8(loader.last_error().str());
        return ok;
    }
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    std::string error;
};

const char kSmall[] =
    "media { default_size = \"B\" default_source = P1\n"
    "  sources { P0 { name = \"Roll\" } P1 { name = \"Sheet\" } }\n"
    "  sizes { a { name = \"A\" width = 100 height = 200 printable = \"3 97 3 197\" }\n"
    "          b { name = \"B\" width = 50.5 height = 60 printable = \"1 49.5 2 58\" units = mm user_defined = 1 } } }\n"
    "res_color_mem { default_entry = 1 default_resolution = 1\n"
    "  entries { c { name = \"Color\" color_type = 256 color_system = 0 resolutions = \"300x300\" }\n"
    "            m { name = \"Mono\" color_type = -2 color_system = 2 resolutions = \"300x300, 600x600\" } } }\n"
    "custom { Device_ID { default = 1 values = \"0 1 2\" } VrixID { default = -5 } }\n";

TEST_F(BaseLoader, FillsCapabilitiesAndDefaults) {
    ASSERT_TRUE(load(kSmall)) << error;
    auto caps = definition->get_plotter_capabilities();
    auto media = caps->get_media_capabilities();
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size_count(), 2);
    const ZT_Media_Size* b = media->get_size(u"B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->is_user_defined());
    EXPECT_EQ(b->get_printable_area().x2, 49.5f);
    const ZT_Media_Description* d = media->get_description(b->get_description_name().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_units(), 1);
    EXPECT_EQ(d->get_width(), 50.5f);
    EXPECT_EQ(media->source_count(), 2);
    EXPECT_EQ(media->source_display_name_at(1).str(), u"Sheet");
    auto rcm = caps->get_res_color_mem_capabilities();
    ASSERT_EQ(rcm->count(), 2);
    EXPECT_EQ(rcm->entry_at(1)->get_color_type(), -2);
    EXPECT_EQ(rcm->entry_at(1)->get_color_system(), 2);
    ZT_Resolution r;
    ASSERT_TRUE(rcm->entry_at(1)->get_resolution(1, r));
    EXPECT_EQ(r.x, 600.0f);
    auto custom = caps->get_custom_capabilities();
    ASSERT_EQ(custom->count(), 2);
    EXPECT_EQ(custom->get_capability(u"Device_ID")->get_values(), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(custom->get_capability(u"VrixID")->get_default(), -5);

    auto config = definition->get_plotter_configuration();
    EXPECT_EQ(config->get_media_configuration()->get_size_name().str(), u"B");
    EXPECT_EQ(config->get_media_configuration()->get_source_name().str(), u"P1");
    EXPECT_EQ(config->get_media_configuration()->get_printable_area().y2, 58.0f);
    EXPECT_EQ(config->get_res_color_mem_configuration()->get_selected_entry(), 1);
    EXPECT_EQ(config->get_res_color_mem_configuration()->get_selected_resolution(), 1);
    EXPECT_EQ(config->get_res_color_mem_configuration()->get_current_setting().color_count, -2);
    EXPECT_EQ(config->get_custom_configuration()->get_item(u"VrixID")->get_data()->get_long(), -5);
    EXPECT_EQ(config->get_custom_configuration()->get_item(u"Device_ID")->get_data()->get_long(), 1);
}

TEST_F(BaseLoader, PolicyChoosesWhatIsFilled) {
    ASSERT_TRUE(load(kSmall, ZT_Caps_Loader::LOAD_CAPABILITIES));
    EXPECT_TRUE(definition->get_plotter_capabilities()->get_custom_capabilities());
    EXPECT_FALSE(definition->get_plotter_configuration()->get_custom_configuration());
    SetUp();
    ASSERT_TRUE(load(kSmall, ZT_Caps_Loader::LOAD_DEFAULTS));
    EXPECT_FALSE(definition->get_plotter_capabilities()->get_custom_capabilities());
    EXPECT_TRUE(definition->get_plotter_configuration()->get_custom_configuration());
    EXPECT_FALSE(load(kSmall, static_cast<ZT_Caps_Loader::Load_Policy>(3)));
    EXPECT_EQ(error, "unknown load policy");
}

// Each file breaks one rule: the loader answers false, names the place, and
// changes nothing.
TEST_F(BaseLoader, BrokenRulesChangeNothing) {
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"media { sizes { a { width = 1 height = 1 printable = \"0 1 0 1\" } } }", "\\media\\sizes\\a\\name: missing"},
        {"media { sizes { a { name = A width = x height = 1 printable = \"0 1 0 1\" } } }", "width: not a number"},
        {"media { sizes { a { name = A width = nan height = 1 printable = \"0 1 0 1\" } } }", "width: not a number"},
        {"media { sizes { a { name = A width = 1e300 height = 1 printable = \"0 1 0 1\" } } }", "width: not a number"},
        {"media { sizes { a { name = A width = 10 height = 10 printable = \"0 11 0 10\" } } }", "does not lie inside"},
        {"media { sizes { a { name = A width = 10 height = 10 printable = \"5 5 0 10\" } } }", "does not lie inside"},
        {"media { sizes { a { name = A width = 10 height = 10 printable = \"0 10 0\" } } }", "four numbers"},
        {"media { sizes { a { name = A width = 10 height = 10 } } }", "printable: missing"},
        {"media { sizes { a { name = A width = 10 height = 10 printable = \"0 1 0 1\" units = feet } } }",
         "not mm or dots"},
        {"media { sizes { a { name = A width = 10 height = 10 printable = \"0 1 0 1\" } "
         "b { name = A width = 10 height = 10 printable = \"0 1 0 1\" } } }",
         "exists already"},
        {"media { default_size = Z }", "default_size: names no size"},
        {"media { sources { P7 { } } }", "not a source P0 to P3"},
        {"media { sources { P0 { } } default_source = P2 }", "names no source"},
        {"res_color_mem { entries { e { color_type = 256 color_system = 3 resolutions = \"300x300\" } } }",
         "color_system: not a whole number"},
        {"res_color_mem { entries { e { color_type = 256 color_system = 0 } } }", "resolutions: missing"},
        {"res_color_mem { entries { e { color_type = 256 color_system = 0 resolutions = \"300\" } } }", "XxY"},
        {"res_color_mem { entries { e { color_type = 1.5 color_system = 0 resolutions = \"300x300\" } } }",
         "color_type: not a whole number"},
        {"res_color_mem { default_entry = 2 entries { e { color_type = 2 color_system = 0 resolutions = \"1x1\" } } }",
         "default_entry: names no entry"},
        {"res_color_mem { default_resolution = 1 entries { e { color_type = 2 color_system = 0 resolutions = \"1x1\" } } }",
         "names no resolution"},
        {"custom { X { default = 3 values = \"0 1\" } }", "is not one of the values"},
        {"custom { X { default = 99999999999999999999 } }", "not a whole number"},
        {"custom { X { default = 0 values = \"0 one\" } }", "not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        EXPECT_FALSE(load(c.text));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_FALSE(definition->get_plotter_capabilities()->get_media_capabilities());
        EXPECT_FALSE(definition->get_plotter_capabilities()->get_custom_capabilities());
        EXPECT_FALSE(definition->get_plotter_configuration()->get_custom_configuration());
        EXPECT_EQ(handler->reported_count(), 1);
    }
}

// The driver and its dialogs keep custom items in 32-bit ints: a wider value
// is refused where the file is read, with the file's name and line. Faults of
// an entry name the entry's line; a missing entry, the line of its node.
TEST_F(BaseLoader, FaultsNameTheLineAndCustomValuesFitIn32Bits) {
    const std::string head = "# custom items\ncustom {\n";
    struct Case {
        std::string items;
        const char* expected;  // null: loads
    } cases[] = {
        {"  X { default = 2147483647\n values = \"-2147483648 0 2147483647\" }\n", nullptr},
        {"  X { default = -2147483648 }\n", nullptr},
        {"  X { default = 2147483648 }\n",
         "test.DRC: line 3: \\custom\\X\\default: not a whole number from -2147483648 to 2147483647"},
        {"  X {\n    default = -2147483649\n  }\n",
         "test.DRC: line 4: \\custom\\X\\default: not a whole number from -2147483648 to 2147483647"},
        {"  X { default = 0\n\n values = \"0 4294967296\" }\n",
         "test.DRC: line 5: \\custom\\X\\values: not a whole number from -2147483648 to 2147483647"},
        {"  X { default = 0 }\n  Y {\n default = 1 values = \"0 2\" }\n",
         "test.DRC: line 5: \\custom\\Y\\default: is not one of the values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        SetUp();
        EXPECT_EQ(load(head + c.items + "}\n"), c.expected == nullptr);
        EXPECT_EQ(error, c.expected ? c.expected : "");
    }
    SetUp();
    EXPECT_FALSE(load("media {\n sizes {\n\n  a { width = 1 height = 1 printable = \"0 1 0 1\" }\n } }\n"));
    EXPECT_EQ(error, "test.DRC: line 4: \\media\\sizes\\a\\name: missing");
    SetUp();
    ASSERT_TRUE(load(head + "  X { default = -2147483648 values = \"-2147483648 2147483647\" }\n}\n"));
    auto cap = definition->get_plotter_capabilities()->get_custom_capabilities()->get_capability(u"X");
    EXPECT_EQ(cap->get_default(), -2147483648L);
    EXPECT_EQ(cap->get_values(), (std::vector<long>{-2147483648L, 2147483647L}));
}

// Reading costs time in proportion to the file's size, however its nodes are
// arranged: here a 1 MB file whose entries follow some 75,000 other nodes and
// share their node with 2,000 sizes or 500 items. (The time limit is set
// where the test program is registered.)
TEST_F(BaseLoader, MegabyteFileWithManySiblingsLoadsWhole) {
    std::string text;
    for (int i = 0; text.size() < 830000; ++i) text.append("j").append(std::to_string(i)).append(" { }\n");
    text += "media { sizes {\n";
    for (int i = 0; i < 2000; ++i)
        text += " s" + std::to_string(i) + " { name = \"S" + std::to_string(i) +
                "\" width = 100 height = 200 printable = \"1 99 1 " + std::to_string(100 + i % 100) + "\" }\n";
    text += "} }\ncustom {\n";
    for (int i = 0; i < 500; ++i)
        text += " C" + std::to_string(i) + " { default = " + std::to_string(i) + " values = \"0 " + std::to_string(i) +
                " 999\" }\n";
    text += "}\n";
    ASSERT_GT(text.size(), 1000000u);
    ASSERT_TRUE(load(text)) << error;
    auto media = definition->get_plotter_capabilities()->get_media_capabilities();
    ASSERT_EQ(media->size_count(), 2000);
    EXPECT_EQ(media->size_at(1999)->get_name().str(), u"S1999");
    EXPECT_EQ(media->size_at(1999)->get_printable_area().y2, 199.0f);
    auto custom = definition->get_plotter_capabilities()->get_custom_capabilities();
    ASSERT_EQ(custom->count(), 500);
    EXPECT_EQ(custom->capability_at(499)->get_default(), 499);
    EXPECT_EQ(custom->capability_at(499)->get_values(), (std::vector<long>{0, 499, 999}));
}

// The capability files that ship beside the plug-ins of the seven editions.
TEST(ShippedCapabilityFiles, DeclareWhatTheHostOffers) {
    // Media size names of the printer's paper table (beginnings, English).
    const char16_t* sheets[] = {u"ISO_A0", u"ISO_A2+", u"ISO_A3+", u"JIS_B4", u"ANSI_E", u"ANSI_B_Super",
                                u"ARCH_E1", u"DIN_C4", u"20''x24''", u"8''x10''"};
    struct Edition {
        char letter;
        const char16_t* letter_size;
        const char16_t* poster;
    } editions[] = {{'e', u"ANSI_Letter", u"Poster_20"},  {'g', u"ANSI_Letter", u"Poster_20"},
                    {'i', u"ANSI_Lettera", u"Poster_20"}, {'s', u"ANSI_Carta", u"P\u00f3ster_20"},
                    {'f', u"ANSI_Lettre", u"Poster_20"},  {'k', u"ANSI_Letter", u"\ud3ec\uc2a4\ud130_20"},
                    {'c', u"ANSI_Letter", u"\u6d77\u62a5_20"}};
    for (const auto& e : editions) {
        SCOPED_TRACE(e.letter);
        std::string text = read_text(bin_dir() / (std::string("tvpd") + e.letter + "10_10.DRC"));
        ASSERT_FALSE(text.empty());
        PM_Object pm;
        ASSERT_EQ(load_text(pm, text), u"");
        ZT_Smart_Pointer<ZT_Plotter_Definition> d(new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()));
        d->set_plotter_capabilities(ZT_Std_Plotter_Capabilities().clone());
        d->set_plotter_configuration(ZT_Std_Plotter_Configuration().clone());
        PM_DRC_Caps_Loader loader;
        ASSERT_TRUE(loader.LoadFrom(pm, d, ZT_Caps_Loader::LOAD_ALL)) << ZR_ToUtf8(loader.last_error().str());

        auto media = d->get_plotter_capabilities()->get_media_capabilities();
        auto begins = [&](const char16_t* prefix) {
            for (int i = 0; i < media->size_count(); ++i)
                if (media->size_at(i)->get_name().str().rfind(prefix, 0) == 0) return true;
            return false;
        };
        for (const char16_t* s : sheets) EXPECT_TRUE(begins(s)) << ZR_ToUtf8(s);
        EXPECT_TRUE(begins(e.letter_size));
        EXPECT_TRUE(begins(e.poster));
        EXPECT_TRUE(begins(u"UserDefined"));
        for (int i = 0; i < media->size_count(); ++i) {
            const ZT_Media_Size* s = media->size_at(i);
            const ZT_Media_Description* desc = media->get_description(s->get_description_name().c_str());
            ASSERT_NE(desc, nullptr);
            EXPECT_EQ(desc->get_units(), 1) << "millimetres";
            EXPECT_LE(desc->get_width(), 1117.6f) << "the widest roll";
        }
        EXPECT_EQ(media->source_count(), 4);

        // 300 and 600 dpi in colour, grey and black-and-white entries.
        auto rcm = d->get_plotter_capabilities()->get_res_color_mem_capabilities();
        std::vector<int> types;
        for (int i = 0; i < rcm->count(); ++i) {
            types.push_back(rcm->entry_at(i)->get_color_type());
            ZT_Resolution low, high;
            ASSERT_TRUE(rcm->entry_at(i)->get_resolution(0, low) && rcm->entry_at(i)->get_resolution(1, high));
            EXPECT_EQ(low.x, 300.0f);
            EXPECT_EQ(high.x, 600.0f);
        }
        EXPECT_EQ(types, (std::vector<int>{256, 256, -256, -2}));

        // Every custom item of the key table, in its order, with a default
        // among its values; defaults the device and the dialogs agree on.
        auto custom = d->get_plotter_capabilities()->get_custom_capabilities();
        ASSERT_EQ(custom->count(), CUSTOM_ITEM_COUNT);
        for (int i = 0; i < CUSTOM_ITEM_COUNT; ++i)
            EXPECT_EQ(custom->capability_at(i)->get_name().str(), g_CustomItemKeys[i]);
        auto item = [&](int key) { return custom->get_capability(g_CustomItemKeys[key])->get_default(); };
        EXPECT_EQ(item(ITEM_VRIX_OPT_MODE), 2);
        EXPECT_EQ(item(ITEM_PRINT_QUALITY), 1);
        EXPECT_EQ(item(ITEM_VRIX_PRINT_METHOD), 2);
        EXPECT_EQ(item(ITEM_VRIX_RES), 2);
        EXPECT_EQ(item(ITEM_SELECTED_COLOR), 1);
        EXPECT_EQ(item(ITEM_SELECTED_MONO), 1);
        EXPECT_EQ(item(ITEM_BRIGHT_MONO), 2);
        EXPECT_EQ(custom->get_capability(u"DryPage")->get_values().size(), 9u);
        EXPECT_EQ(custom->get_capability(u"VrixRes")->get_values(), (std::vector<long>{0, 1, 2, 4, 8}));
    }
}

}  // namespace
