// Templates built in the tests: random minutiae, and the same finger moved.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "TemplateRecords.h"

struct TestMinutia {
    int row = 0;
    int col = 0;
    int dir = 0;  // 504 steps
    int quality = 0;
};

using TestRecord = std::array<BYTE, MNT_RECORD_SIZE>;

inline void PutLE16(TestRecord& r, size_t at, int v)
{
    r[at] = BYTE(v & 0xFF);
    r[at + 1] = BYTE((v >> 8) & 0xFF);
}

inline TestRecord MakeRecord(const std::vector<TestMinutia>& minutiae, int nCount = INT_MIN)
{
    TestRecord r{};
    PutLE16(r, 0, 256);
    PutLE16(r, 2, 256);
    PutLE16(r, 4, 126);
    PutLE16(r, 6, 4);
    for (size_t i = 0; i < minutiae.size() && i < 126; ++i) {
        PutLE16(r, 8 + 8 * i, minutiae[i].row);
        PutLE16(r, 10 + 8 * i, minutiae[i].col);
        PutLE16(r, 12 + 8 * i, minutiae[i].dir);
        r[14 + 8 * i] = BYTE(minutiae[i].quality);
    }
    PutLE16(r, 1020, nCount != INT_MIN ? nCount : int(std::min<size_t>(minutiae.size(), 126)));
    return r;
}

// Minutiae at least 12 pixels apart inside a 400 x 400 area.
inline std::vector<TestMinutia> RandomMinutiae(int n, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<int> pos(60, 460);
    std::uniform_int_distribution<int> dir(0, 503);
    std::vector<TestMinutia> out;
    while (int(out.size()) < n) {
        TestMinutia m{ pos(random), pos(random), dir(random), int(random() % 8) };
        bool bClose = false;
        for (const TestMinutia& o : out)
            bClose = bClose || (o.row - m.row) * (o.row - m.row) + (o.col - m.col) * (o.col - m.col) < 144;
        if (!bClose) out.push_back(m);
    }
    return out;
}

// The same minutiae turned by nSteps about (260, 260), shifted, with a
// little jitter, some lost and the rest in another order.
inline std::vector<TestMinutia> MovedMinutiae(const std::vector<TestMinutia>& in, int nSteps, int dRow, int dCol,
                                              uint32_t nSeed, int nJitter = 2, int nLost = 4)
{
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<int> jitter(-nJitter, nJitter);
    const double a = 2.0 * std::numbers::pi * nSteps / 504.0;
    std::vector<TestMinutia> out;
    for (size_t i = size_t(nLost); i < in.size(); ++i) {
        const double r = in[i].row - 260.0;
        const double c = in[i].col - 260.0;
        // rotating directions by +nSteps turns positions the same way in (col, row)
        const double c2 = c * std::cos(a) - r * std::sin(a);
        const double r2 = c * std::sin(a) + r * std::cos(a);
        out.push_back(TestMinutia{ int(std::lround(r2 + 260.0)) + dRow + jitter(random),
                                   int(std::lround(c2 + 260.0)) + dCol + jitter(random),
                                   (in[i].dir + nSteps + 504 + jitter(random)) % 504, in[i].quality });
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
}
