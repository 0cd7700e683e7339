// The iris code encoder: noise image, polar unwrapping, Gabor filtering and
// the template layout (1536 code bytes, then 128 mask bytes).
#pragma once

#include <span>

#include "Eyelids.h"
#include "IrisLib.h"
#include "IrisMatrix.h"

constexpr int POLAR_ROWS = 80;         // radius, row 0 at the pupil boundary
constexpr int POLAR_COLS = 512;        // angle, counter-clockwise from +x
constexpr int IRIS_POSITIONS = 128;    // angular positions of the template
constexpr int IRIS_GROUP_BYTES = 12;   // code bytes per angular position
constexpr int RADIAL_SAMPLES = 8;      // bits per code byte

// Noise image (0 iris, 255 noise) over the box iris centre +- (r + 2):
// outside the image, the pupil, outside the iris and beyond a strong eyelid.
// box receives the box in image coordinates.
int BuildNoiseImage(IrisMatrix& noise, IrisRect& box, int nWidth, int nHeight, const IrisCircle& pupil,
                    const IrisCircle& iris, IrisLidRecord lids);

// 80 x 512 polar images of the iris and of the noise between the two circles.
int UnwrapIris(IrisMatrix& polar, IrisMatrix& noisePolar, const IrisMatrix& image, const IrisMatrix& noise,
               const IrisRect& box, const IrisCircle& pupil, const IrisCircle& iris);

void BuildIrisMask(const IrisMatrix& noisePolar, std::span<BYTE, IRIS_MASK_LENGTH> mask);
int BuildIrisCode(const IrisMatrix& polar, std::span<BYTE, IRIS_CODE_LENGTH> code);

// The whole encoding; the template is written only on 0. -3 for circles that
// cannot be unwrapped, -1 for no memory.
int EncodeIris(const IrisMatrix& image, const IrisCircle& pupil, const IrisCircle& iris, const IrisLidRecord& lids,
               std::span<BYTE, IRIS_TEMPLATE_LENGTH> templ);
