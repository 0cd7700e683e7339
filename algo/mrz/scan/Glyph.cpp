/*
 * Resamples cut-outs to the 36 x 48 glyph size. CutGlyph copies a box of the binarised window into
 * a white frame, and ScaleToGlyph scales the result bilinearly.
 */
#include "scan/Glyph.h"

#include <algorithm>
#include <vector>

bool ScaleToGlyph(GlyphImage& glyph, std::span<const BYTE> source, int nSourceWidth, int nSourceHeight)
{
    glyph.fill(255);
    // Scale factors are in 1/128 units. A source wider than 4608 or taller than 6144 pixels makes
    // a factor 0, and scaling fails.
    const int sx = nSourceWidth < 1 ? 0 : GLYPH_WIDTH * 128 / nSourceWidth;
    const int sy = nSourceHeight < 1 ? 0 : GLYPH_HEIGHT * 128 / nSourceHeight;
    if (sx < 1 || sy < 1 || source.size() < size_t(nSourceWidth) * size_t(nSourceHeight)) return false;
    int columns[GLYPH_WIDTH], seconds[GLYPH_WIDTH], fractions[GLYPH_WIDTH];
    for (int j = 0; j < GLYPH_WIDTH; ++j) {
        // The source column is in 1/128 pixels. For an 18-wide source, sx is 256, so output column
        // 1 maps to 64, halfway between source columns 0 and 1.
        const int g = j * 16384 / sx;
        columns[j] = std::min(g >> 7, nSourceWidth - 1);
        fractions[j] = g & 127;
        seconds[j] = columns[j] + 1 < nSourceWidth ? columns[j] + 1 : columns[j];
    }
    for (int i = 0; i < GLYPH_HEIGHT; ++i) {
        const int f = i * 16384 / sy;
        const int r = std::min(f >> 7, nSourceHeight - 1);
        const int fy = f & 127;
        const int r2 = r + 1 < nSourceHeight ? r + 1 : r;
        const BYTE* pRow1 = source.data() + size_t(r) * nSourceWidth;
        const BYTE* pRow2 = source.data() + size_t(r2) * nSourceWidth;
        for (int j = 0; j < GLYPH_WIDTH; ++j) {
            const int c = columns[j];
            const int fx = fractions[j];
            const int c2 = seconds[j];
            // The four weights sum to 128 x 128, so the shift by 14 gives a value from 0 to 255;
            // the last column and row use themselves as their neighbour.
            const int nValue = ((pRow2[c] * (128 - fx) + pRow2[c2] * fx) * fy +
                                (pRow1[c] * (128 - fx) + pRow1[c2] * fx) * (128 - fy)) >> 14;
            glyph[size_t(i) * GLYPH_WIDTH + j] = BYTE(nValue);
        }
    }
    return true;
}

void CutGlyph(GlyphImage& glyph, std::span<const BYTE> window, int nWindowWidth, int nLeft, int nTop, int nRight,
              int nBottom)
{
    const int nCutWidth = nRight - nLeft + 4;
    const int nCutHeight = nBottom - nTop + 4;
    std::vector<BYTE> cut(size_t(nCutWidth) * size_t(nCutHeight), 255);
    for (int y = 2; y <= nBottom - nTop + 1; ++y)
        for (int x = 2; x <= nRight - nLeft + 1; ++x)
            cut[size_t(y) * nCutWidth + x] = window[size_t(nTop - 1 + y) * nWindowWidth + size_t(nLeft - 1 + x)];
    ScaleToGlyph(glyph, cut, nCutWidth, nCutHeight);
}
