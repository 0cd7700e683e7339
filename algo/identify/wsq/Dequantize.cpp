// Dequantisation: (i - C)Q + Z/2 for positive and (i + C)Q - Z/2 for negative
// indices, in Q7.
#include "Dequantize.h"

#include <cassert>

#include "WsqTables.h"

void WsqDequantize(std::span<const int32_t> indices, const WsqFrame& frame, WsqLayout& layout,
                   std::span<int32_t> coefficients)
{
    const int64_t nCentre = frame.nCentre7;
    size_t nNext = 0;
    for (int k = 0; k < WSQ_CODED_SUBBANDS; ++k) {
        const int nSlot = WsqBandSlot[size_t(k)];
        const size_t nStart = layout.slotStart[size_t(nSlot)];
        const size_t nSize = layout.slots[size_t(nSlot)].Size();
        int32_t* pOut = coefficients.data() + nStart;
        const int64_t nWidth = frame.q7[size_t(k)];
        if (nWidth == 0) {
            for (size_t i = 0; i < nSize; ++i) pOut[i] = 0;
            continue;
        }
        const int64_t nHalf = frame.z7[size_t(k)] / 2;
        assert(nNext + nSize <= indices.size());
        const int32_t* pIn = indices.data() + nNext;
        nNext += nSize;
        for (size_t i = 0; i < nSize; ++i) {
            const int64_t n = pIn[i];
            int64_t c = 0;
            // 64-bit products: a hostile stream's index and bin width can
            // outgrow 32 bits; the stored value then wraps, which is harmless.
            if (n > 0)
                c = (((128 * n - nCentre) * nWidth) >> 7) + nHalf;
            else if (n < 0)
                c = (((128 * n + nCentre) * nWidth) >> 7) - nHalf;
            pOut[i] = int32_t(c);
        }
    }

    // Every quarter below the first level holds data; the level-1 quarters Q1
    // and Q2 only when their subband was coded, and Q3 never.
    std::array<int, WSQ_SUBBANDS> subbandOfSlot{};
    for (int k = 0; k < WSQ_SUBBANDS; ++k) subbandOfSlot[WsqBandSlot[size_t(k)]] = k;
    for (int nNode = 3; nNode < WSQ_NODES; ++nNode) layout.nodes[size_t(nNode)].quarterPresent = {true, true, true, true};
    auto coded = [&](int nSlot) { return frame.q7[size_t(subbandOfSlot[size_t(nSlot)])] != 0; };
    for (int q = 0; q < 4; ++q) {
        layout.nodes[2].quarterPresent[size_t(q)] = coded(52 + q);
        layout.nodes[1].quarterPresent[size_t(q)] = coded(56 + q);
    }
    auto any = [&](int nNode) {
        for (bool b : layout.nodes[size_t(nNode)].quarterPresent)
            if (b) return true;
        return false;
    };
    layout.nodes[0].quarterPresent = {any(3), any(2), any(1), false};
}
