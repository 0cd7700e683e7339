#include <gtest/gtest.h>

#include <string>

#include "scan/ScanEngine.h"

namespace {

// ICAO 9303's specimen passport.
const std::string LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string LINE2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

MrzLinePair PairOf(const std::string& line2, const std::string& line1)
{
    MrzLinePair pair;
    for (size_t i = 0; i < line2.size(); ++i) {
        pair.line2[i] = line2[i];
        pair.line1[i] = line1[i];
    }
    pair.nCount = int(line2.size());
    return pair;
}

MrzReadResult Finish(const MrzLinePair& pair)
{
    MrzReadResult result;
    FinishRead(pair, result);
    return result;
}

}  // namespace

TEST(ReadFinish, CompleteOnlyWithFortyFourCheckedPositions)
{
    const MrzReadResult good = Finish(PairOf(LINE2, LINE1));
    EXPECT_TRUE(good.bComplete);
    EXPECT_EQ(good.line2, LINE2);
    EXPECT_EQ(good.line1, LINE1);

    const MrzReadResult shorter = Finish(PairOf(LINE2.substr(0, 43), LINE1.substr(0, 43)));
    EXPECT_FALSE(shorter.bComplete);
    EXPECT_EQ(shorter.line2, LINE2.substr(0, 43));  // what was stitched is still handed out

    const MrzReadResult longer = Finish(PairOf(LINE2 + "<", LINE1 + "<"));  // no filler junction
    EXPECT_FALSE(longer.bComplete);
    EXPECT_EQ(longer.line2, LINE2);  // cut to the caller's 44 characters
}

TEST(ReadFinish, UnreadOrMisreadCharactersFail)
{
    const struct {
        size_t nLine, nPosition;
        char ch;
    } cases[] = {
        {2, 3, '?'}, {1, 40, '?'}, {1, 5, '\0'},
        {2, 1, '9'},   // document number: its check digit no longer holds
        {2, 15, '1'},  // birth date
        {2, 30, '9'},  // personal number
        {2, 43, '1'},  // composite
    };
    for (const auto& c : cases) {
        std::string line2 = LINE2, line1 = LINE1;
        (c.nLine == 2 ? line2 : line1)[c.nPosition] = c.ch;
        EXPECT_FALSE(Finish(PairOf(line2, line1)).bComplete) << c.nLine << ":" << c.nPosition;
    }
    // Line 1 has no check digits: a misread name still reads.
    std::string line1 = LINE1;
    line1[6] = 'F';
    EXPECT_TRUE(Finish(PairOf(LINE2, line1)).bComplete);
}

TEST(ReadFinish, NationalityZeroBecomesLetterO)
{
    std::string line2 = LINE2;
    line2[12] = '0';  // "UT0"
    const MrzReadResult result = Finish(PairOf(line2, LINE1));
    EXPECT_EQ(result.line2.substr(10, 3), "UTO");
    EXPECT_TRUE(result.bComplete);
    std::string digit = LINE2;
    digit[13] = '0';  // birth date: stays a digit
    EXPECT_EQ(Finish(PairOf(digit, LINE1)).line2[13], '0');
}

TEST(ReadFinish, FillerJunctionKeepsTheLastPositions)
{
    // 47 positions with the junction at 30: positions 33..46 move to 30..43.
    MrzLinePair pair = PairOf(LINE2.substr(0, 30) + "<<<" + LINE2.substr(30), LINE1.substr(0, 30) + "<<<" + LINE1.substr(30));
    pair.bFillerJunction = true;
    pair.nJunction = 30;
    const MrzReadResult result = Finish(pair);
    EXPECT_EQ(result.line2, LINE2);
    EXPECT_TRUE(result.bComplete);
}
