// Splitting the command line: blanks, lowering, field lengths and counts.
#include <gtest/gtest.h>

#include <string>

#include "CommandLine.h"

TEST(WirelessCommandLine, SplitsLowersAndCountsFields)
{
    const std::wstring f31(31, L'X');
    const std::wstring f31Lower(31, L'x');
    const struct {
        std::wstring line;
        int nResult;
        const wchar_t* expected[4];
    } cases[] = {
        {L"gps on", 1, {L"gps", L"on", L"", L""}},
        {L"  GPRS   DIAL  User  PaSS  ", 1, {L"gprs", L"dial", L"user", L"pass"}},
        {L"gprs dial u p extra words", 1, {L"gprs", L"dial", L"u", L"p"}},
        {L"wifi", 0, {L"wifi", L"", L"", L""}},
        {L"   ", 0, {L"", L"", L"", L""}},
        {L"", 0, {L"", L"", L"", L""}},
        // Only A to Z are lowered; other characters pass as they are.
        {L"\u00C9T\u00C9 Z@[", 1, {L"\u00C9t\u00C9", L"z@[", L"", L""}},
        {L"gps " + f31, 1, {L"gps", f31Lower.c_str(), L"", L""}},
    };
    for (const auto& c : cases) {
        CommandFields fields;
        for (auto& field : fields)
            field[0] = L'?';  // every field must be written, also the unused ones
        EXPECT_EQ(WirelessCommandLine(c.line.c_str(), fields), c.nResult) << std::string(c.line.begin(), c.line.end());
        if (c.nResult == 1 || c.line.find_first_not_of(L' ') == std::wstring::npos) {
            for (int i = 0; i < COMMAND_FIELD_COUNT; ++i)
                EXPECT_STREQ(fields[i], c.expected[i]) << i;
        }
    }
}

TEST(WirelessCommandLine, AFieldOf32CharactersSpoilsTheLine)
{
    const std::wstring f32(32, L'a');
    const std::wstring lines[] = {
        L"gps " + f32,                 // ended by the terminating zero
        L"gps " + f32 + L" x",         // ended by a blank
        f32 + L" on",
        L"gprs dial user " + f32,      // the fourth field counts too
        L"gprs dial user " + f32 + std::wstring(100, L'b'),
    };
    for (const auto& line : lines) {
        CommandFields fields;
        EXPECT_EQ(WirelessCommandLine(line.c_str(), fields), 0) << line.size();
        for (const auto& field : fields)
            EXPECT_LT(std::wstring(field).size(), size_t(COMMAND_FIELD_CHARS));
    }
    // A fifth field is never read, so its length does not matter.
    CommandFields fields;
    EXPECT_EQ(WirelessCommandLine((L"gprs dial user pass " + f32).c_str(), fields), 1);
    EXPECT_STREQ(fields[3], L"pass");
}

TEST(WirelessCommandLine, NullLineIsInvalid)
{
    CommandFields fields;
    EXPECT_EQ(WirelessCommandLine(nullptr, fields), 0);
    EXPECT_STREQ(fields[0], L"");
}
