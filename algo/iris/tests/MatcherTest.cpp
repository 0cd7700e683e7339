// Template matcher arithmetic: weights, masks, shifts and lengths.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "IrisLib.h"
#include "Matcher.h"

namespace
{
using Template = std::array<BYTE, IRIS_TEMPLATE_LENGTH>;

Template Uniform(BYTE code, BYTE mask)
{
    Template t;
    std::fill(t.begin(), t.begin() + IRIS_CODE_LENGTH, code);
    std::fill(t.begin() + IRIS_CODE_LENGTH, t.end(), mask);
    return t;
}

Template Random(uint32_t nSeed, bool bRandomMask)
{
    Template t;
    for (BYTE& b : t) {
        nSeed = nSeed * 1664525u + 1013904223u;
        b = BYTE(nSeed >> 24);
    }
    if (!bRandomMask) std::fill(t.begin() + IRIS_CODE_LENGTH, t.end(), BYTE(0xFF));
    return t;
}

// Position j of the result is position (j + nShift) of t.
Template Shifted(const Template& t, int nShift)
{
    Template out;
    for (int j = 0; j < IRIS_MASK_LENGTH; ++j) {
        const int k = ((j + nShift) % IRIS_MASK_LENGTH + IRIS_MASK_LENGTH) % IRIS_MASK_LENGTH;
        for (int b = 0; b < 12; ++b) out[size_t(12 * j + b)] = t[size_t(12 * k + b)];
        out[size_t(IRIS_CODE_LENGTH + j)] = t[size_t(IRIS_CODE_LENGTH + k)];
    }
    return out;
}

struct Match {
    int nResult;
    float fScore;
};

Match MatchTemplates(const Template& t1, const Template& t2)
{
    Match m{0, 123.0f};
    m.nResult = IrisLibMatcherArm(t1.data(), IRIS_TEMPLATE_LENGTH, t2.data(), IRIS_TEMPLATE_LENGTH, &m.fScore);
    return m;
}
}  // namespace

TEST(IrisMatcher, SelfComplementAndRotation)
{
    const Template t = Random(3, true);
    EXPECT_EQ(MatchTemplates(t, t).nResult, 0);
    EXPECT_EQ(MatchTemplates(t, t).fScore, 1.0f);

    EXPECT_EQ(MatchTemplates(Uniform(0x00, 0xFF), Uniform(0xFF, 0xFF)).fScore, 0.0f);

    // Template 2's position j is template 1's position j + s: shift s finds it
    // for |s| <= 4, beyond that the codes look unrelated.
    const Template full = Random(9, false);
    for (int s : {-4, -1, 3, 4}) EXPECT_EQ(MatchTemplates(full, Shifted(full, s)).fScore, 1.0f) << s;
    for (int s : {5, -6}) {
        const Match m = MatchTemplates(full, Shifted(full, s));
        EXPECT_GT(m.fScore, 0.4f) << s;
        EXPECT_LT(m.fScore, 0.65f) << s;
    }
}

TEST(IrisMatcher, WeighsFilterBytesZonesAndValidSamplesExactly)
{
    // One differing bit against an all-zero template with full masks; every
    // shift sees the same single bit. The full-mask denominator is
    // 32*8*7 + 16*8*50 + 32*8*71 = 26368.
    const struct {
        int nPosition, nByte;
        BYTE mask2;
        uint32_t nDistance;
    } cases[] = {
        {0, 0, 0xFF, 4 * 32768 / 26368},     // zone weight 2, 0-degree byte weight 2
        {0, 5, 0xFF, 2 * 32768 / 26368},     // diagonal byte weight 1
        {10, 0, 0xFF, 2 * 32768 / 26368},    // middle zone weight 1
        {10, 11, 0xFF, 1 * 32768 / 26368},
        {127, 3, 0xFF, 4 * 32768 / 26368},
        {6, 0, 0xFF, 4 * 32768 / 26368},     // zone edges: 0..6 and 57..127 count twice
        {7, 0, 0xFF, 2 * 32768 / 26368},
        {56, 1, 0xFF, 2 * 32768 / 26368},
        {57, 1, 0xFF, 4 * 32768 / 26368},
        {0, 0, 0x7F, 0},                     // the bit's sample is masked in template 2
    };
    for (const auto& c : cases) {
        const Template t1 = Uniform(0x00, 0xFF);
        Template t2 = t1;
        t2[size_t(12 * c.nPosition + c.nByte)] = 0x80;
        t2[size_t(IRIS_CODE_LENGTH + c.nPosition)] = c.mask2;
        EXPECT_EQ(TemplateDistance(t1, t2, 0), c.nDistance) << c.nPosition << "/" << c.nByte;
        EXPECT_EQ(BestTemplateDistance(t1, t2), c.nDistance) << c.nPosition << "/" << c.nByte;
        EXPECT_EQ(MatchTemplates(t1, t2).fScore, 1.0f - float(c.nDistance) / 32768.0f);
    }

    // Half of every position's samples valid in template 1, all bits differ:
    // the distance is still the full 32768, only the denominator shrinks.
    EXPECT_EQ(TemplateDistance(Uniform(0x00, 0x0F), Uniform(0xFF, 0xFF), 2), 32768u);
}

TEST(IrisMatcher, MasksWithoutCommonSamplesGiveNoScore)
{
    // Template 1 keeps radial sample 0 only, template 2 sample 7 only: no
    // shift has a valid sample in common.
    const Template t1 = Uniform(0x5A, 0x80);
    const Template t2 = Uniform(0x5A, 0x01);
    EXPECT_EQ(TemplateDistance(t1, t2, 0), MATCH_NO_OVERLAP);
    EXPECT_EQ(BestTemplateDistance(t1, t2), MATCH_START);
    const Match m = MatchTemplates(t1, t2);
    EXPECT_EQ(m.nResult, -3);
    EXPECT_EQ(m.fScore, -1.0f);

    // A single common position at one shift is enough to score.
    Template t3 = t2;
    t3[IRIS_CODE_LENGTH + 40] = 0x80;
    EXPECT_EQ(MatchTemplates(t1, t3).nResult, 0);
    EXPECT_EQ(MatchTemplates(t1, t3).fScore, 1.0f);
}

TEST(IrisMatcher, RefusesWrongLengthsAndNullPointers)
{
    const Template t = Random(1, true);
    const struct { const BYTE* p1; int n1; const BYTE* p2; int n2; } cases[] = {
        {t.data(), 1663, t.data(), 1664}, {t.data(), 1664, t.data(), 1536}, {t.data(), 1664, t.data(), 1665},
        {nullptr, 1664, t.data(), 1664},  {t.data(), 1664, nullptr, 1664},  {t.data(), -1, t.data(), 1664},
    };
    for (const auto& c : cases) {
        float fScore = 0.5f;
        EXPECT_EQ(IrisLibMatcherArm(c.p1, c.n1, c.p2, c.n2, &fScore), -2) << c.n1 << " " << c.n2;
        EXPECT_EQ(fScore, -1.0f);
    }
    EXPECT_EQ(IrisLibMatcherArm(t.data(), 1664, t.data(), 1664, nullptr), -2);
}
