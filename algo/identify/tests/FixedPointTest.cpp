// Fixed-point trigonometry, lengths, eigen-directions and the direction fill.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "FixedPoint.h"

namespace {

double StepsOf(double x, double y)
{
    double a = std::atan2(y, x) * 504.0 / (2.0 * std::numbers::pi);
    return a < 0 ? a + 504.0 : a;
}

double StepDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 504.0 - d);
}

}  // namespace

TEST(FixedPoint, TrigTableHoldsTheStoredQuarterValues)
{
    const struct { int nStep, nSine, nCosine; } cases[] = {
        { 0, 0, 1024 }, { 42, 512, 886 }, { 84, 886, 512 }, { 126, 1023, 0 },
        { 252, 0, -1024 }, { 378, -1023, 0 }, { 462, -512, 886 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MntSin(c.nStep), c.nSine) << c.nStep;
        EXPECT_EQ(MntCos(c.nStep), c.nCosine) << c.nStep;
    }
    // Every entry is the truncated value of its angle, up to the stored 1023.
    for (int k = 0; k < 504; ++k) {
        const double a = 2.0 * std::numbers::pi * k / 504.0;
        EXPECT_NEAR(MntSin(k), 1024.0 * std::sin(a), 1.0) << k;
        EXPECT_NEAR(MntCos(k), 1024.0 * std::cos(a), 1.0) << k;
    }
}

TEST(FixedPoint, HypotenuseAndArctangentTablesSpanTheirRanges)
{
    EXPECT_EQ(MntHypotTable()[0], 4096);
    EXPECT_EQ(MntHypotTable()[768], 5120);
    EXPECT_EQ(MntHypotTable()[1024], 5793);
    EXPECT_EQ(MntAtanTable()[0], 0);
    EXPECT_EQ(MntAtanTable()[1023], 63);
}

TEST(FixedPoint, HypotAgreesWithTheSquareRoot)
{
    EXPECT_EQ(MntHypot(3, 4), 20480);
    EXPECT_EQ(MntHypot(0, 0), 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-100000, 100000);
    for (int n = 0; n < 2000; ++n) {
        const int a = value(random);
        const int b = value(random);
        const double exact = 4096.0 * std::hypot(a, b);
        EXPECT_NEAR(double(MntHypot(a, b)), exact, exact * 0.002 + 4096.0) << a << ", " << b;
    }
}

TEST(FixedPoint, ArctangentGivesTheStepsOfTheVector)
{
    EXPECT_EQ(MntAtan504(0, 0), 63);
    EXPECT_EQ(MntAtan504(1000, -1), 0);
    EXPECT_EQ(MntAtan504(0, 5), 126);
    EXPECT_EQ(MntAtan504(-5, 0), 252);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> small(-2000, 2000);
    std::uniform_int_distribution<int64_t> large(-(int64_t(1) << 40), int64_t(1) << 40);
    for (int n = 0; n < 5000; ++n) {
        const int x = small(random);
        const int y = small(random);
        if (x == 0 && y == 0) continue;
        EXPECT_LE(StepDistance(MntAtan504(x, y), StepsOf(x, y)), 1.0) << x << ", " << y;
        // The scaled form takes (y, x) and values of any size.
        const int64_t ly = large(random);
        const int64_t lx = large(random);
        EXPECT_LE(StepDistance(MntAtan504Scaled(ly, lx), StepsOf(double(lx), double(ly))), 1.0) << lx << ", " << ly;
        EXPECT_LE(StepDistance(MntAtan504Scaled(y, x), StepsOf(x, y)), 1.0) << x << ", " << y;
    }
    EXPECT_EQ(MntAtan504Scaled(0, 7), 0);    // along the rows
    EXPECT_EQ(MntAtan504Scaled(7, 0), 126);  // along the columns
}

TEST(FixedPoint, EigenDirectionFindsTheAxisOfTheSmallerEigenvalue)
{
    const MntEigen flat = MntEigenDirection(0, 1023, 0);
    EXPECT_EQ(flat.cx, -1024);
    EXPECT_EQ(flat.cy, 0);
    EXPECT_EQ(flat.q, 1024);
    const MntEigen none = MntEigenDirection(-1, 5, 5);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 1023);
    EXPECT_EQ(none.q, 0);

    // Moments of a unit vector at angle t: the smaller eigenvalue's axis is
    // the vector itself (a ridge of gradient moments sin^2, -sin cos).
    for (int nStep = 0; nStep < 252; nStep += 7) {
        const double t = 2.0 * std::numbers::pi * nStep / 504.0;
        const int a = static_cast<int>(1023 * std::sin(t) * std::sin(t));
        const int c = static_cast<int>(-1023 * std::sin(t) * std::cos(t));
        const MntEigen e = MntEigenDirection(a, 1023 - a, c);
        int nFound = MntAtan504(e.cx, e.cy);
        if (nFound >= 252) nFound -= 252;
        EXPECT_LE(HalfTurnDifference(nFound, nStep), 2) << nStep;
        EXPECT_EQ(e.q, 1024) << nStep;  // a single direction is fully coherent
    }
    EXPECT_EQ(MntEigenDirection(511, 512, 0).q, 0);  // no preferred direction
}

TEST(FixedPoint, SmallDivisionIsExactOverItsWholeRange)
{
    for (int d = 1; d <= 255; ++d)
        for (int n = 0; n < 65536; ++n) ASSERT_EQ(DivideSmall(n, d), n / d) << n << " / " << d;
}

TEST(FixedPoint, FillGrowsDirectionsFromThreeAgreeingNeighbours)
{
    // 3 x 3 blocks: the top row has a strong direction, the rest need one.
    const int nRows = 3;
    const int nCols = 3;
    const int nStep = 40;
    const double t = 2.0 * std::numbers::pi * nStep / 504.0;
    const int x = static_cast<int>(1023 * std::sin(t) * std::sin(t));
    const int y = static_cast<int>(-1023 * std::sin(t) * std::cos(t));
    std::vector<BYTE> D(9, MNT_NO_DIRECTION);
    std::vector<BYTE> S(9, 128 | FILL_NEEDS);
    // Smoothed moments agree everywhere; only the top row is coherent enough
    // to count as having a direction.
    std::vector<int32_t> Q(9, 50), X(9, x), Y(9, y);
    for (int j = 0; j < 3; ++j) {
        D[size_t(j)] = BYTE(nStep);
        S[size_t(j)] = 128;
        Q[size_t(j)] = 1024;
    }
    ASSERT_EQ(MntFillDirections(D, S, Q, X, Y, nRows, nCols, 200, false), 0);
    // The middle row sees three filled blocks above it and fills; the bottom
    // row then fills from the middle row.
    for (size_t i = 3; i < 9; ++i) {
        EXPECT_EQ(S[i] & 0x7F, FILL_FILLED) << i;
        EXPECT_LE(HalfTurnDifference(D[i], nStep), 2) << i;
    }

    // A block with too little coherence of its own is never filled.
    std::vector<BYTE> S2(9, 128 | FILL_NEEDS);
    std::vector<BYTE> D2(9, MNT_NO_DIRECTION);
    std::vector<int32_t> Q2(9, 20);
    for (int j = 0; j < 3; ++j) {
        S2[size_t(j)] = 128;
        D2[size_t(j)] = BYTE(nStep);
    }
    ASSERT_EQ(MntFillDirections(D2, S2, Q2, X, Y, nRows, nCols, 200, false), 0);
    for (size_t i = 3; i < 9; ++i) EXPECT_EQ(S2[i] & 0x7F, i < 6 ? FILL_QUEUED : FILL_NEEDS) << i;
}
