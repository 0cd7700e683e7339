// Synthetic eye renderer.
#include "SyntheticEye.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Renders a grey eye image one pixel at a time from a spec, painting layers in a fixed order: iris
// texture blended into sclera, then the pupil, then the eyelids, then the highlights, then sensor
// noise. The iris texture is a sum of 24 sine waves whose shape depends only on nTextureSeed,
// while the noise uses its own generator seeded from nNoiseSeed. Two captures of one eye can
// therefore differ in noise and rotation but share one pattern. Every edge uses Outside's
// one-pixel ramp, so borders are blended rather than stepped.
struct Wave {
    int nAngular;      // periods around the iris
    double dRadial;    // periods from pupil to limbus
    double dPhase;
    double dAmplitude;
};

uint32_t NextRandom(uint32_t& state)
{
    // Linear congruential step modulo 2^32; the shift drops the low 8 bits, which repeat with
    // short periods in such a generator.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

double Uniform(uint32_t& state)
{
    // Keeps 16 of the 24 returned bits, giving a value in [0, 1) in steps of 1/65536.
    return double(NextRandom(state) & 0xFFFF) / 65536.0;
}

// 0 inside, 1 outside, a linear ramp over about one pixel at the border.
double Outside(double dDistance, double dRadius)
{
    // The ramp spans radius - 0.5 to radius + 0.5: with radius 110, distance 109.5 gives 0, 110
    // gives 0.5 and 110.5 gives 1.
    return std::clamp(dDistance - dRadius + 0.5, 0.0, 1.0);
}
}  // namespace

GreyImage RenderSyntheticEye(const SyntheticEyeSpec& spec)
{
    // The texture state depends on nTextureSeed alone, so the same seed always yields the same 24
    // waves.
    uint32_t textureState = spec.nTextureSeed * 2654435761u + 12345u;
    std::vector<Wave> waves;
    for (int k = 0; k < 24; ++k) {
        Wave w;
        // Uniform stays below 1, so the angular count runs 4 to 43; an integer count keeps the
        // pattern continuous where atan2 wraps at plus and minus pi.
        w.nAngular = 4 + int(Uniform(textureState) * 40);
        w.dRadial = 0.5 + Uniform(textureState) * 4;
        w.dPhase = Uniform(textureState) * 2 * std::numbers::pi;
        w.dAmplitude = 0.4 + Uniform(textureState);
        waves.push_back(w);
    }
    double dTotal = 0;
    // The amplitude sum bounds the magnitude of dTexture, so dTexture / dTotal stays within -1 to
    // 1.
    for (const Wave& w : waves) dTotal += w.dAmplitude;

    // One noise value is drawn per pixel in row-major order, so the noise depends on the image
    // width and height as well as the seed.
    uint32_t noiseState = spec.nNoiseSeed * 2246822519u + 3266489917u;
    const double dRotation = spec.dRotationDegrees * std::numbers::pi / 180;
    GreyImage image;
    image.nWidth = spec.nWidth;
    image.nHeight = spec.nHeight;
    image.pixels.resize(size_t(spec.nWidth) * size_t(spec.nHeight));
    for (int y = 0; y < spec.nHeight; ++y)
        for (int x = 0; x < spec.nWidth; ++x) {
            const double dx = x - spec.dIrisX, dy = y - spec.dIrisY;
            const double dIrisDistance = std::hypot(dx, dy);
            const double dPupilDistance = std::hypot(x - spec.dPupilX, y - spec.dPupilY);

            // Iris pattern in polar coordinates about the iris centre, angle
            // counter-clockwise with y up, so turning the eye shifts it.
            const double dAngle = std::atan2(-dy, dx) - dRotation;
            // 0 at the pupil radius and 1 at the iris radius, measured from the iris centre.
            const double dRho = (dIrisDistance - spec.dPupilR) / (spec.dIrisR - spec.dPupilR);
            double dTexture = 0;
            for (const Wave& w : waves) {
                // Leaves dTexture at 0 beyond one pixel past the iris, where Outside already makes
                // the sclera weight 1.
                if (dIrisDistance > spec.dIrisR + 1) break;  // no iris here: skip the costly pattern
                dTexture += w.dAmplitude * std::sin(w.nAngular * dAngle + w.dRadial * 2 * std::numbers::pi * dRho + w.dPhase);
            }
            // The normalised texture is scaled by 2.5 times the amplitude: with the defaults the
            // iris grey stays within 95 plus or minus 70.
            const double dIris = spec.nIrisGrey + spec.nTextureAmplitude * dTexture / dTotal * 2.5;

            const double dOutsideIris = Outside(dIrisDistance, spec.dIrisR);
            const double dOutsidePupil = Outside(dPupilDistance, spec.dPupilR);
            double v = spec.nScleraGrey * dOutsideIris + dIris * (1 - dOutsideIris);
            // The pupil is blended after the iris and sclera, so it covers both.
            v = v * dOutsidePupil + spec.nPupilGrey * (1 - dOutsidePupil);

            const double dLidX = x - spec.dIrisX;
            const double dUpperEdge = spec.dUpperLidApexY + dLidX * dLidX / spec.dUpperLidDivisor;
            const double dLowerEdge = spec.dLowerLidApexY + dLidX * dLidX / spec.dLowerLidDivisor;
            // 1 below the upper lid edge, 0 above it, with a one-pixel ramp; the lower lid factor
            // mirrors this.
            const double dUnderUpper = std::clamp(y - dUpperEdge + 0.5, 0.0, 1.0);
            const double dAboveLower = std::clamp(dLowerEdge - y + 0.5, 0.0, 1.0);
            // The product is 1 only between both lids; anywhere else the skin grey shows.
            const double dOpen = dUnderUpper * dAboveLower;
            v = v * dOpen + spec.nSkinGrey * (1 - dOpen);

            for (const SyntheticHighlight& h : spec.highlights) {
                const double dOut = Outside(std::hypot(x - h.dX, y - h.dY), h.dRadius);
                // Highlights are painted last at a fixed grey of 250, over lids and skin too.
                v = v * dOut + 250 * (1 - dOut);
            }
            // Uniform integer noise in [-A, A]: the modulus 2A + 1 gives 0 to 2A before A is
            // subtracted.
            v += (int(NextRandom(noiseState) % uint32_t(2 * spec.nNoiseAmplitude + 1)) - spec.nNoiseAmplitude);
            // Rounds to the nearest integer and clamps to 0..255 before narrowing to a byte.
            image.pixels[size_t(y) * size_t(spec.nWidth) + size_t(x)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    return image;
}
