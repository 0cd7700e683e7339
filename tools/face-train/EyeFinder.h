// Finds the two eyes of a roughly frontal, roughly centred face (the ORL and
// Yale sets carry no eye positions) by matching a mean face learnt from the
// faces whose eyes are known, over scales, small turns and positions, first
// coarse and then fine.
#pragma once

#include <vector>

#include "FaceSets.h"
#include "GreyImage.h"

struct EyePair {
    float fFirstX = 0, fFirstY = 0, fSecondX = 0, fSecondY = 0;  // first: the larger x
    float fScore = 0;                                            // normalised correlation
};

class CEyeFinder
{
public:
    // Mean faces at two resolutions from samples with known eyes.
    void Learn(const std::vector<FaceSample>& samples);
    // The best placement of the mean face in the image.
    EyePair Find(const GreyImage& image) const;

    struct MeanFace {
        int nWidth = 0, nHeight = 0;
        float fEyeDistance = 0, fEyeRow = 0, fCentreX = 0;
        std::vector<float> values;  // zero mean, unit norm
    };

private:
    MeanFace m_coarse;
    MeanFace m_fine;
};

// Samples a canonical patch whose eyes lie at (centre +- distance / 2, eye
// row), from an image whose eyes are given; coordinates outside are clamped.
std::vector<float> SampleCanonical(const GreyImage& image, const EyePair& eyes, int nWidth, int nHeight,
                                   float fCentreX, float fEyeRow, float fEyeDistance);

// Mirror image and the eyes that go with it.
GreyImage MirrorImage(const GreyImage& image);
