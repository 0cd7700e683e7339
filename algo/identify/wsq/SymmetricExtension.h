// Symmetric extension of a line of samples beyond its ends, as the wavelet
// filters of the codec see it.
#pragma once

#include <cassert>

// Whole-sample symmetry mirrors about the end sample (x[-k] = x[k]);
// half-sample symmetry about the point half a sample beyond it
// (x[-1-k] = x[k]). A line shorter than the filter span is mirrored again
// and again until the index falls on one of its samples.
inline int WsqReflect(int nIndex, int nLength, bool bWholeAtStart, bool bWholeAtEnd)
{
    assert(nLength >= 1);
    if (nLength == 1) return 0;
    for (;;) {
        if (nIndex < 0)
            nIndex = bWholeAtStart ? -nIndex : -1 - nIndex;
        else if (nIndex >= nLength)
            nIndex = bWholeAtEnd ? 2 * (nLength - 1) - nIndex : 2 * nLength - 1 - nIndex;
        else
            return nIndex;
    }
}
