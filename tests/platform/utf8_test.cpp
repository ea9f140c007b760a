// UTF-8 at the edge: ZR_FromUtf8 turns text from files and the command line
// into wide text. A byte sequence that is not a character (an overlong form,
// a surrogate, a code point past U+10FFFF, a cut sequence, a stray byte)
// never becomes one: each of its bytes becomes U+FFFD, so an overlong "/" or
// NUL cannot slip past a check made on the wide text.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8ToWide, CharactersAndReplacements) {
    constexpr char16_t R = u'\uFFFD';
    struct Case {
        const char* what;
        std::string in;
        std::u16string out;  // worked out by hand
    } cases[] = {
        {"ASCII with a NUL inside", std::string("a\0/", 3), std::u16string(u"a\0/", 3)},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"the last character", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"overlong NUL", "\xC0\x80", {R, R}},
        {"overlong '/' in two bytes", "\xC1\xAF", {R, R}},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"high surrogate", "\xED\xA0\x80", {R, R, R}},
        {"low surrogate", "\xED\xBF\xBF", {R, R, R}},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"stray continuation", "a\x80z", {u'a', R, u'z'}},
        {"cut at the end", "a\xE2\x82", {u'a', R, R}},
        {"cut by ASCII", "\xE2\x82/", {R, R, u'/'}},
        {"cut by a new character", "\xC3\xE2\x82\xAC", {R, u'\u20AC'}},
        {"0xFE and 0xFF", "\xFE\xFF", {R, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZR_FromUtf8(c.in), c.out);
    }
    EXPECT_EQ(ZR_FromUtf8(""), u"");
}

TEST(Utf8ToWide, WideTextRoundTripsThroughUtf8) {
    const std::u16string text = u"C:\\Zeichnungen\\Pl\u00E4ne \u20AC \U0001F600.plt";
    EXPECT_EQ(ZR_ToUtf8(text), "C:\\Zeichnungen\\Pl\xC3\xA4ne \xE2\x82\xAC \xF0\x9F\x98\x80.plt");
    EXPECT_EQ(ZR_FromUtf8(ZR_ToUtf8(text)), text);
}

}  // namespace
