#include <gtest/gtest.h>

#include "core/Strings.h"

TEST(Strings, Utf8RoundTripAndMalformedInput)
{
    EXPECT_EQ(WideFromUtf8("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"), L"Gr\u00FC\u00DF \u20AC \U0001F600");
    EXPECT_EQ(Utf8FromWide(L"Gr\u00FC\u00DF \u20AC"), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    // A bad lead byte, a truncated sequence and an overlong form each become one U+FFFD.
    EXPECT_EQ(WideFromUtf8("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(WideFromUtf8("a\xE2\x82"), L"a\uFFFD\uFFFD");
    EXPECT_EQ(WideFromUtf8("\xC0\xAF"), L"\uFFFD");
}

TEST(Strings, Utf16LeWithSurrogates)
{
    const auto bytes = Utf16LeFromWide(L"A\U0001F600");
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x41, 0, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(WideFromUtf16Le(bytes), L"A\U0001F600");
}

// Wide text from UTF-16 may carry a whole pair: one character. Half a pair
// or a value past U+10FFFF is none, and text holding one is not well formed.
TEST(Strings, SurrogatesInWideText)
{
    const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(Utf8FromWide(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16LeFromWide(pair), (std::vector<BYTE>{0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_TRUE(IsWellFormedWide(L"a" + pair + L"\U0010FFFF"));
    const std::wstring malformed[] = {{wchar_t(0xD83D)}, {wchar_t(0xDE00), wchar_t(0xD83D)}, {L'a', wchar_t(0x110000)}};
    for (const std::wstring& text : malformed) {
        EXPECT_FALSE(IsWellFormedWide(text));
        EXPECT_NE(Utf8FromWide(text).find("\xEF\xBF\xBD"), std::string::npos);   // U+FFFD
    }
}

TEST(Strings, CopyTerminatedCutsToCapacityAndAlwaysTerminates)
{
    WCHAR wide[4];
    wmemset(wide, L'#', 4);
    EXPECT_EQ(CopyTerminated(std::wstring_view(L"abcdef"), wide, 4), 3u);
    EXPECT_STREQ(wide, L"abc");
    char narrow[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(CopyTerminated(std::string_view("ab\xC3\xBC"), narrow, 4), 2u);  // no half character at the cut
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(CopyTerminated(std::string_view("x"), narrow, 0), 0u);
    EXPECT_EQ(narrow[0], 'a');  // capacity 0: left alone
}

TEST(Strings, CaseInsensitiveEquality)
{
    EXPECT_TRUE(EqualsNoCase(L"MainMenu.INI", L"mainmenu.ini"));
    EXPECT_FALSE(EqualsNoCase(L"Main", L"Mains"));
}
