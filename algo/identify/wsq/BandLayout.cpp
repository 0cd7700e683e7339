// The split tree of the WSQ decomposition and where each band lives.
#include "BandLayout.h"

// The low halves round up, so the four quarters tile the band exactly: a 5 x 7 band at (0, 0)
// gives (0, 0, 3, 4), (0, 4, 3, 3), (3, 0, 2, 4) and (3, 4, 2, 3), whose sizes 12 + 9 + 8 + 6 add
// up to 35.
std::array<WsqBand, 4> WsqQuarterGeometry(const WsqBand& band)
{
    const int nLowHeight = (band.nHeight + 1) / 2;
    const int nLowWidth = (band.nWidth + 1) / 2;
    const int nHighHeight = band.nHeight / 2;
    const int nHighWidth = band.nWidth / 2;
    return {{
        {band.nRow, band.nCol, nLowHeight, nLowWidth},
        {band.nRow, band.nCol + nLowWidth, nLowHeight, nHighWidth},
        {band.nRow + nLowHeight, band.nCol, nHighHeight, nLowWidth},
        {band.nRow + nLowHeight, band.nCol + nLowWidth, nHighHeight, nHighWidth},
    }};
}

WsqLayout WsqBuildLayout(int nHeight, int nWidth)
{
    WsqLayout layout;
    auto& nodes = layout.nodes;
    auto& slots = layout.slots;

    // Quarters of a band occupy its area one after the other, in quarter order.
    auto quarterOffsets = [](const WsqNode& parent) {
        const auto quarters = WsqQuarterGeometry(parent.band);
        std::array<size_t, 4> offsets{};
        // For that 5 x 7 band at offset 0 the quarters start at 0, 12, 21 and 29.
        size_t nOffset = parent.nOffset;
        for (int q = 0; q < 4; ++q) {
            offsets[size_t(q)] = nOffset;
            nOffset += quarters[size_t(q)].Size();
        }
        return offsets;
    };
    // child reads only its parent's band, offset and depth, so each parent must be assigned before
    // its quarters, as the statements below are.
    auto child = [&](const WsqNode& parent, int nQuarter) {
        WsqNode node;
        node.band = WsqQuarterGeometry(parent.band)[size_t(nQuarter)];
        node.nOffset = quarterOffsets(parent)[size_t(nQuarter)];
        node.nDepth = parent.nDepth + 1;
        return node;
    };

    nodes[0].band = {0, 0, nHeight, nWidth};
    nodes[0].nOffset = 0;
    nodes[0].nDepth = 1;
    nodes[3] = child(nodes[0], 0);  // Q0
    nodes[2] = child(nodes[0], 1);  // Q1
    nodes[1] = child(nodes[0], 2);  // Q2
    nodes[6] = child(nodes[3], 0);  // Q0.0
    nodes[5] = child(nodes[3], 1);  // Q0.1
    nodes[4] = child(nodes[3], 2);  // Q0.2
    for (int q = 0; q < 4; ++q) {
        // Quarter q of Q0.0 goes to node 18 - q, so the group 15-18 runs in reverse quarter order;
        // the groups under Q0.1 and Q0.2 follow the same rule.
        nodes[size_t(18 - q)] = child(nodes[6], q);
        nodes[size_t(14 - q)] = child(nodes[5], q);
        nodes[size_t(10 - q)] = child(nodes[4], q);
    }
    nodes[19] = child(nodes[18], 0);  // Q0.0.0.0

    // Leaves in storage order, which is the depth-first quarter order.
    auto put = [&](int nFirstSlot, const WsqNode& parent) {
        const auto quarters = WsqQuarterGeometry(parent.band);
        for (int q = 0; q < 4; ++q) slots[size_t(nFirstSlot + q)] = quarters[size_t(q)];
    };
    put(0, nodes[19]);
    // Quarter 0 of node 18 is node 19, which is split further, so only quarters 1 to 3 take slots
    // here, as slots 4 to 6.
    for (int q = 1; q < 4; ++q) slots[size_t(3 + q)] = WsqQuarterGeometry(nodes[18].band)[size_t(q)];
    for (int q = 1; q < 4; ++q) put(3 + 4 * q, nodes[size_t(18 - q)]);
    for (int q = 0; q < 4; ++q) put(19 + 4 * q, nodes[size_t(14 - q)]);
    for (int q = 0; q < 4; ++q) put(35 + 4 * q, nodes[size_t(10 - q)]);
    // Q0.3 is never split and takes a single slot.
    slots[51] = WsqQuarterGeometry(nodes[3].band)[3];
    put(52, nodes[2]);
    put(56, nodes[1]);
    // Q3 of the image has no node of its own; a temporary node supplies its band, the only field
    // put reads, to fill slots 60 to 63.
    put(60, WsqNode{WsqQuarterGeometry(nodes[0].band)[3], 0, 2, {}});

    layout.slotStart[0] = 0;
    // Since the quarters tile each band, slotStart[64] comes to nHeight x nWidth.
    for (size_t s = 0; s < slots.size(); ++s) layout.slotStart[s + 1] = layout.slotStart[s] + slots[s].Size();
    return layout;
}
