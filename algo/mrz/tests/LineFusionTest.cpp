#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/LineFusion.h"

namespace {

// A frame's texts with one confidence for every character.
struct Frame {
    std::string line2, line1;
    std::vector<float> confidences2, confidences1;
    Frame(std::string l2, std::string l1, float fConfidence = 0.5f)
        : line2(std::move(l2)), line1(std::move(l1)), confidences2(line2.size(), fConfidence),
          confidences1(line1.size(), fConfidence)
    {
    }
    FrameTexts Texts() const { return {line2, confidences2, line1, confidences1}; }
};

std::string Line2(const MrzLinePair& pair) { return std::string(pair.line2.data(), size_t(pair.nCount)); }
std::string Line1(const MrzLinePair& pair) { return std::string(pair.line1.data(), size_t(pair.nCount)); }

}  // namespace

TEST(LineFusion, FirstFrameFillsTheEmptyPairAndShortFramesChangeNothing)
{
    MrzLinePair pair;
    MergeFrame(pair, Frame("ABC", "DEF").Texts());
    EXPECT_EQ(pair.nCount, 0);
    const std::string thirty = "L898902C36UTO7408122F120415900";
    MergeFrame(pair, Frame(thirty, std::string(30, 'P')).Texts());
    EXPECT_EQ(pair.nCount, 30);
    EXPECT_EQ(Line2(pair), thirty);
}

TEST(LineFusion, OverlapAppendsAndFrameBeforeThePairShiftsIt)
{
    MrzLinePair pair;
    MergeFrame(pair, Frame("0123456789", "ABCDEFGHIJ").Texts());
    MergeFrame(pair, Frame("789XYZ", "HIJKLM").Texts());  // match at k = 0, s = 7
    EXPECT_EQ(pair.nCount, 13);
    EXPECT_EQ(Line2(pair), "0123456789XYZ");
    EXPECT_EQ(Line1(pair), "ABCDEFGHIJKLM");
    MergeFrame(pair, Frame("QR0123", "STABCD").Texts());  // match at k = 2, s = 0
    EXPECT_EQ(pair.nCount, 15);
    EXPECT_EQ(Line2(pair), "QR0123456789XYZ");
    EXPECT_EQ(Line1(pair), "STABCDEFGHIJKLM");
}

TEST(LineFusion, MoreConfidentCharacterWinsAndUnreadAlwaysGivesWay)
{
    const struct {
        float fPair, fFrame;
        char chExpected;
    } cases[] = {{0.80f, 0.85f, 'Q'}, {0.85f, 0.85f, 'P'}, {0.90f, 0.10f, 'P'}};
    for (const auto& c : cases) {
        MrzLinePair pair;
        MergeFrame(pair, Frame("ABCDP", "FGHIJ", c.fPair).Texts());
        MergeFrame(pair, Frame("ABCDQ", "FGHIJ", c.fFrame).Texts());
        EXPECT_EQ(pair.line2[4], c.chExpected) << c.fPair << " vs " << c.fFrame;
    }
    MrzLinePair pair;
    Frame unread("ABCD?", "FGHIJ", 0.9f);
    unread.confidences2[4] = -1.0f;
    MergeFrame(pair, unread.Texts());
    MergeFrame(pair, Frame("ABCDQ", "FGHIJ", -2.0f).Texts());
    EXPECT_EQ(pair.line2[4], 'Q');
}

TEST(LineFusion, UnreadCharactersNeverAnchorAMatch)
{
    MrzLinePair pair;
    MergeFrame(pair, Frame("AB?DEFG", "HIJKLMN").Texts());
    MergeFrame(pair, Frame("B?DXYZ", "IJKOPQ").Texts());  // the only window that matches holds '?'
    EXPECT_EQ(pair.nCount, 7);
    EXPECT_EQ(Line2(pair), "AB?DEFG");
}

TEST(LineFusion, RepeatedWindowDoesNotMisplaceAFrame)
{
    // "912" under fillers occurs twice in the pair; the frame continues the
    // second one, and the rest of its overlap says so.
    MrzLinePair pair;
    MergeFrame(pair, Frame("A912345912678", "B<<<<<<<<<<<<").Texts());
    MergeFrame(pair, Frame("912678XY", "<<<<<<<<").Texts());
    EXPECT_EQ(pair.nCount, 15);
    EXPECT_EQ(Line2(pair), "A912345912678XY");
    // Nothing else agrees with the frame: it is not merged.
    MrzLinePair other;
    MergeFrame(other, Frame("A912345", "B<<<<<<").Texts());
    MergeFrame(other, Frame("9120000000", "<<<<<<<<<<").Texts());
    EXPECT_EQ(other.nCount, 7);
}

TEST(LineFusion, FillerJunctionAppendsAndCloseKeepsTheLastPositions)
{
    MrzLinePair pair;
    MergeFrame(pair, Frame(std::string(27, 'A') + "<<<", std::string(27, 'B') + "<<<").Texts());
    ASSERT_EQ(pair.nCount, 30);
    // Every window of the frame is fillers: append after the first one.
    MergeFrame(pair, Frame(std::string(20, '<'), std::string(20, '<')).Texts());
    EXPECT_TRUE(pair.bFillerJunction);
    EXPECT_EQ(pair.nJunction, 30);
    EXPECT_EQ(pair.nCount, 47);
    for (int q = 30; q < 47; ++q) pair.line2[size_t(q)] = char('a' + (q - 30));
    CloseLinePair(pair);
    EXPECT_EQ(pair.nCount, 44);
    EXPECT_EQ(pair.line2[30], 'a' + 3);   // position 33 moved to 30
    EXPECT_EQ(pair.line2[43], 'a' + 16);  // position 46 moved to 43
}

TEST(LineFusion, ResynchronisesOnADocumentNumberWithARightCheckDigit)
{
    MrzLinePair pair;
    MergeFrame(pair, Frame("L898902C36UTO", "PAUTOERIKSSON").Texts());
    ASSERT_EQ(pair.nCount, 13);
    // No window of both lines matches, but line 2's "C36" does.
    MergeFrame(pair, Frame("2C36UTO7408", "XXXXXXXXXXX").Texts());
    EXPECT_EQ(pair.nCount, 11 + 10 - 1);
    EXPECT_EQ(std::string(pair.line2.data() + 10, 7), "UTO7408");
}

TEST(LineFusion, NeverWritesPastThePair)
{
    MrzLinePair pair;
    const std::string line(200, 'A');
    std::string other(200, 'B');
    MergeFrame(pair, Frame(line, other).Texts());
    // A frame that starts long before the pair pushes it past 400 positions.
    std::string before2 = std::string(250, 'C') + "AAAA";  // the last window is never tried
    std::string before1 = std::string(250, 'D') + "BBBB";
    MergeFrame(pair, Frame(before2, before1).Texts());
    EXPECT_EQ(pair.nCount, PAIR_CAPACITY);
    EXPECT_EQ(pair.line2[0], 'C');
    // Appending at the end stops at the last position.
    MergeFrame(pair, Frame(std::string(50, 'A') + "ZZZZ", std::string(50, 'B') + "YYYY").Texts());
    EXPECT_EQ(pair.nCount, PAIR_CAPACITY);
    MrzLinePair full = pair;
    full.bFillerJunction = true;
    full.nJunction = 10;
    CloseLinePair(full);
    EXPECT_EQ(full.nCount, 44);
}
