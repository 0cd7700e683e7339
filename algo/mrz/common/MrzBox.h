// The character box both MRZ readers pass between their stages.
#pragma once

#include <cstdint>

struct MrzBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // inclusive
    int32_t bottom = 0;  // inclusive
    int32_t width = 0;   // right - left for line boxes, cut-out width for glyph boxes; below 1: empty
    int32_t height = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
};

// A box of a component's bounding rectangle, centres by integer halving.
inline MrzBox MakeMrzBox(int nLeft, int nTop, int nRight, int nBottom)
{
    MrzBox box;
    box.left = nLeft;
    box.top = nTop;
    box.right = nRight;
    box.bottom = nBottom;
    box.width = nRight - nLeft;
    box.height = nBottom - nTop;
    box.centreX = nLeft + box.width / 2;
    box.centreY = nTop + box.height / 2;
    return box;
}
