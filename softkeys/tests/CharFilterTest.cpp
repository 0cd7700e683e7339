// The character filter alone: lists, ranges, their order and the slots.
#include <gtest/gtest.h>

#include <string>

#include "softkeys/CharFilter.h"

namespace {
// The filters are global state, so each test clears them both before and after it runs.
class KeyCharFilter : public ::testing::Test
{
protected:
    void SetUp() override { ClearCharFilters(); }
    void TearDown() override { ClearCharFilters(); }

    // The characters of pszProbe that pass, in order.
    static std::string Passing(const char* pszProbe)
    {
        std::string passing;
        for (const char* p = pszProbe; *p; ++p)
            if (IsCharAllowed(BYTE(*p))) passing += *p;
        return passing;
    }
};
}

TEST_F(KeyCharFilter, WithoutAFilterEveryCharacterPasses)
{
    for (int c = 0; c < 256; ++c) EXPECT_TRUE(IsCharAllowed(BYTE(c))) << c;
}

TEST_F(KeyCharFilter, AllowListPassesOnlyItsCharacters)
{
    // A count of 11 covers the whole list, so the dot passes along with the digits.
    ASSERT_TRUE(SetCharListFilter("0123456789.", 11, TRUE));
    EXPECT_EQ(Passing("0123456789.a,s "), "0123456789.");
}

TEST_F(KeyCharFilter, DenyListRefusesOnlyItsCharacters)
{
    ASSERT_TRUE(SetCharListFilter(",", 1, FALSE));
    EXPECT_EQ(Passing("a,1. ,"), "a1. ");
}

// Only the first count characters form the list: 3 allows "012". A count of 0 gives an empty allow
// list, which refuses everything.
TEST_F(KeyCharFilter, CountLimitsTheListAndAnEmptyAllowListRefusesAll)
{
    ASSERT_TRUE(SetCharListFilter("0123456789", 3, TRUE));
    EXPECT_EQ(Passing("0123"), "012");
    ASSERT_TRUE(SetCharListFilter("0123456789", 0, TRUE));
    EXPECT_EQ(Passing("0aZ."), "");
}

TEST_F(KeyCharFilter, NullListIsRefusedAndLeavesTheFilterAlone)
{
    ASSERT_TRUE(SetCharListFilter("a", 1, FALSE));
    EXPECT_FALSE(SetCharListFilter(nullptr, 1, TRUE));
    EXPECT_EQ(Passing("ab"), "b");
}

// While a list is set, the ranges are not consulted: 'a' fails even inside an allowed range.
TEST_F(KeyCharFilter, ListOverrulesTheRangesUntilEverythingIsCleared)
{
    ASSERT_TRUE(AddRangeFilter('a', 'z', TRUE));
    ASSERT_TRUE(SetCharListFilter("1", 1, TRUE));
    EXPECT_EQ(Passing("a1"), "1");
    ClearCharFilters();
    EXPECT_EQ(Passing("a1"), "a1");
}

// The order of adding decides. With '0'..'9' added first, '5' passes; with the '5' deny added
// first, it is refused.
TEST_F(KeyCharFilter, FirstMatchingRangeDecides)
{
    ASSERT_TRUE(AddRangeFilter('0', '9', TRUE));
    ASSERT_TRUE(AddRangeFilter('5', '5', FALSE));
    EXPECT_EQ(Passing("459a"), "459");
    ClearCharFilters();
    ASSERT_TRUE(AddRangeFilter('5', '5', FALSE));
    ASSERT_TRUE(AddRangeFilter('0', '9', TRUE));
    EXPECT_EQ(Passing("459a"), "49");
}

// A deny range refuses its own characters and also, like any range, every character outside all
// ranges, so 'A' and '1' fail as well.
TEST_F(KeyCharFilter, AnyRangeRefusesWhatNoRangeHolds)
{
    ASSERT_TRUE(AddRangeFilter('a', 'z', FALSE));
    EXPECT_EQ(Passing("aA1"), "");
    // A reversed range holds nothing.
    ClearCharFilters();
    ASSERT_TRUE(AddRangeFilter('z', 'a', TRUE));
    EXPECT_EQ(Passing("amz"), "");
}

// Removal must match both the bounds and the kind exactly; only then is the slot free for another
// range.
TEST_F(KeyCharFilter, FiveSlotsAndAFreedSlotIsTakenAgain)
{
    for (BYTE c = 'a'; c < 'a' + 5; ++c) ASSERT_TRUE(AddRangeFilter(c, c, TRUE));
    EXPECT_FALSE(AddRangeFilter('x', 'x', TRUE));
    // The other kind, or another range, frees nothing.
    RemoveRangeFilter('c', 'c', FALSE);
    RemoveRangeFilter('c', 'd', TRUE);
    EXPECT_FALSE(AddRangeFilter('x', 'x', TRUE));
    RemoveRangeFilter('c', 'c', TRUE);
    EXPECT_EQ(Passing("abcde"), "abde");
    EXPECT_TRUE(AddRangeFilter('x', 'x', TRUE));
    EXPECT_EQ(Passing("abcdex"), "abdex");
}
