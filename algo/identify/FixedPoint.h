// Fixed-point helpers of the extraction stages. Angles are in steps of a
// 504-step turn (a half turn is 252); unit vectors and sines are Q10.
#pragma once

#include <cstdint>
#include <span>

#include "core/WinTypes.h"

constexpr int MNT_TURN = 504;
constexpr int MNT_HALF_TURN = 252;
constexpr int MNT_QUARTER_TURN = 126;
constexpr int MNT_NO_DIRECTION = 255;

// x mod 504 brought into 0..503.
constexpr int Wrap504(int64_t n)
{
    int64_t r = n % MNT_TURN;
    return static_cast<int>(r < 0 ? r + MNT_TURN : r);
}

// Sine and cosine x 1024 for the 504 steps, from the stored quarter tables.
struct MntTrigTable {
    int16_t sine[MNT_TURN];
    int16_t cosine[MNT_TURN];
};
const MntTrigTable& MntTrig();
inline int MntSin(int nStep) { return MntTrig().sine[nStep]; }
inline int MntCos(int nStep) { return MntTrig().cosine[nStep]; }

// The stored hypotenuse (1025 entries) and arctangent (1024 entries) tables.
std::span<const int16_t> MntHypotTable();
std::span<const BYTE> MntAtanTable();

// About 4096 x sqrt(a^2 + b^2).
int64_t MntHypot(int64_t a, int64_t b);
// Direction 0..503 of the vector (x, y); (0, 0) gives 63.
int MntAtan504(int64_t x, int64_t y);
// The same for values of any size; note the argument order (y, x).
int MntAtan504Scaled(int64_t y, int64_t x);

struct MntEigen {
    int q = 0;   // 16 x larger / smaller eigenvalue, 16..1024
    int cx = 0;  // Q10 unit vector of the smaller eigenvalue
    int cy = 0;
};
// For the symmetric matrix [[a, c], [c, b]].
MntEigen MntEigenDirection(int a, int b, int c);

// n / d for 0 <= n < 65536 and 1 <= d <= 255 by a multiplication: the
// stretches divide by a window's range for every pixel. The reciprocals,
// ceil(2^32 / d), are exact for numerators below 2^16 since d < 2^8; the
// table is built by the compiler so that the division inlines to a load
// and a multiplication.
struct MntReciprocals {
    uint64_t values[256];
};
inline constexpr MntReciprocals MNT_SMALL_RECIPROCALS = [] {
    MntReciprocals table{};
    for (uint64_t n = 1; n < 256; ++n) table.values[n] = ((uint64_t(1) << 32) + n - 1) / n;
    return table;
}();
inline uint64_t SmallReciprocal(int d) { return MNT_SMALL_RECIPROCALS.values[d & 0xFF]; }
inline int DivideSmall(int n, int d)
{
    return static_cast<int>((uint64_t(uint32_t(n)) * SmallReciprocal(d)) >> 32);
}

// Circular difference of two half-turn directions (0..126).
constexpr int HalfTurnDifference(int p, int q)
{
    int n = p > q ? p - q : q - p;
    return n > MNT_QUARTER_TURN ? MNT_HALF_TURN - n : n;
}
// Circular difference of two full-turn directions (0..252).
constexpr int TurnDifference(int p, int q)
{
    int n = p > q ? p - q : q - p;
    return n > MNT_HALF_TURN ? MNT_TURN - n : n;
}

// The neighbour order of every 3 x 3 block neighbourhood; neighbour n carries
// the bit 1 << n.
constexpr int BLOCK_NEIGHBOUR_ROW[8] = { -1, -1, -1, 0, 0, 1, 1, 1 };
constexpr int BLOCK_NEIGHBOUR_COL[8] = { -1, 0, 1, -1, 1, -1, 0, 1 };

// State bytes of the region-growing fill: bit 7 foreground, low 7 bits 127
// needs a direction, 126 queued, 120 just filled, <= 120 has one.
constexpr int FILL_NEEDS = 127;
constexpr int FILL_QUEUED = 126;
constexpr int FILL_FILLED = 120;

// Grows directions into the blocks that need one, from neighbours that have
// one, while the smoothed moments stay coherent enough for threshold t.
// Without bUniform the neighbours weigh by their coherence and the fill
// writes directions into D and moments into X, Y.
int MntFillDirections(std::span<BYTE> D, std::span<BYTE> S, std::span<int32_t> Q, std::span<int32_t> X,
                      std::span<int32_t> Y, int nRows, int nCols, int t, bool bUniform);
