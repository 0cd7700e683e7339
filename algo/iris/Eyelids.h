// Upper and lower eyelid detection: the two parabolas whose points cross the
// strongest vertical brightness changes above and below the pupil.
#pragma once

#include "IrisMatrix.h"

// An eyelid is y = apex y + (x - apex x)^2 / divisor (positive divisor for
// the upper lid, negative for the lower), in image coordinates.
struct IrisLidRecord {
    int upperApexX = 0;
    int upperApexY = 0;
    int upperDivisor = 0;
    int upperStrength = 0;
    int lowerApexX = 0;
    int lowerApexY = 0;
    int lowerDivisor = 0;
    int lowerStrength = 0;
};

// A lid counts only when its strength exceeds this.
constexpr int LID_MIN_STRENGTH = 3500;

// The circles an iris can be unwrapped from: pupil radius above 9, iris at
// least 1.1 times larger, pupil centre inside the image and less than a
// pupil radius from the iris centre on each axis.
bool IsUnwrappableGeometry(const IrisCircle& pupil, const IrisCircle& iris, int nWidth, int nHeight);

// Keeps the lower lid's search off the upper lid: masks, in the lid box's
// mask, a band of a pupil radius of rows ending just below the upper lid's
// apex (and curving down away from the pupil), in the columns below the
// box's row count. Pupil and apex in box coordinates.
void MaskUpperLidBand(IrisMatrix& mask, const IrisCircle& pupil, int nUpperApexY);

// Fills lids (strengths 0 for no lid). 0, or -1/-3 with lids all 0: the
// encoding then goes on without eyelid masking.
int DetectEyelids(const IrisMatrix& image, const IrisCircle& pupil, const IrisCircle& iris, IrisLidRecord& lids);
