// Four-finger slaps composed from single prints of the shared data so that
// neighbouring fingers touch or press into each other: each print's paper is
// made white, the prints are laid side by side with a chosen gap between the
// ink of neighbours (negative: the ink overlaps, the darker pixel wins), the
// hand is turned, and the slap is sampled down to 250 dpi when asked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SourcePrint {
    std::string strName;        // "fvc2002_DB1_B/101_1"
    int nFinger = 0;            // the finger's number within its set
    int nWidth = 0;             // at 500 dpi, paper 255
    int nHeight = 0;
    std::vector<uint8_t> pixels;
};

// One print of an FVC set, taken to 500 dpi (DB2's 569 dpi sampled down), its
// paper made white. nullopt when the data set is absent.
std::optional<SourcePrint> LoadFvcPrint(const std::string& strSet, int nFinger, int nImpression);

// A rolled print of the NIST ten-print card (fp-1 .. fp-10), its central
// part about one fingertip wide, the paper made white.
std::optional<SourcePrint> LoadCardRolledPrint(int nFinger);

struct ComposedFinger {
    const SourcePrint* pSource = nullptr;
    double dCenterX = 0;        // of the print's ink, in the composed slap's pixels
    double dCenterY = 0;
};

struct ComposedSlap {
    int nDpi = 500;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
    std::vector<ComposedFinger> fingers;   // left to right before the turn
};

// The prints left to right with dGapInch between the ink of neighbours at
// their closest rows (0: they touch; below 0: they overlap), fingertips
// staggered as on a hand, the whole turned by dTurnDegrees (positive: the
// tops lean to the right) and sampled at nDpi (500 or 250).
ComposedSlap ComposeSlap(std::span<const SourcePrint* const> prints, double dGapInch, double dTurnDegrees, int nDpi);

// The finger whose centre lies nearest (x, y) when it lies within dMaxInch
// of it, else -1.
int FingerNear(const ComposedSlap& slap, int x, int y, double dMaxInch);

// The image as the fingerprint SDK takes it (500 dpi): a 250 dpi cut is
// doubled in both directions by linear interpolation.
std::vector<uint8_t> AtSdkResolution(const uint8_t* pImage, int nWidth, int nHeight, int nDpi, int& nOutWidth,
                                     int& nOutHeight);
