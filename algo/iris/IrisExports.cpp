// The exported functions of IrisLib and IrisLibHd: argument checks and the
// order in which the stages run.
#include "IrisLib.h"

#include <climits>
#include <new>

#include "CoarsePupil.h"
#include "Eyelids.h"
#include "FineLocation.h"
#include "IrisBounds.h"
#include "IrisCode.h"
#include "Matcher.h"
#include "core/OutOfMemory.h"

namespace
{
// Pupil and iris circles of one eye, in full-resolution pixels.
struct EyeCircles {
    IrisCircle pupil;
    IrisCircle iris;
};

// Coarse, then fine location: 0, -1 (coarse failed) or -2 (fine failed).
int LocateEye(const BYTE* pImage, int nWidth, int nHeight, IrisMatrix& image, EyeCircles& circles)
{
    IrisCircle pupil;
    int64_t nMeasure = 0;
    // The lambda reports success only when the coarse search returns 0; nMeasure is not used
    // further here.
    if (!SucceedsUnlessOutOfMemory([&] {
            return LocateCoarsePupil(pImage, nWidth, nHeight, false, PupilBoundsForLocation(nHeight), pupil,
                                     nMeasure) == 0;
        }))
        return -1;
    IrisCircle iris;
    if (!SucceedsUnlessOutOfMemory([&] {
            // The caller's buffer is read as nHeight rows of nWidth bytes; LocateFine then refines
            // pupil in place and searches iris radii from 0 to IRIS_RADIUS_LIMIT.
            return IrisFillFromBytes(image, pImage, nHeight, nWidth) == IRIS_OK &&
                   LocateFine(image, pupil, {0, IRIS_RADIUS_LIMIT}, iris) == IRIS_OK;
        }))
        return -2;
    // circles is written only once both stages have succeeded.
    circles = {pupil, iris};
    return 0;
}
}  // namespace

extern "C" int IrisLibLocationArm(const unsigned char* pImage, int nWidth, int nHeight, int* pPupilX, int* pPupilY,
                                  int* pPupilR, int* pIrisX, int* pIrisY, int* pIrisR) noexcept
{
    try {
        // A null image gives -1 and any null output pointer -2; LocateEye's -1 and -2 pass
        // through, and the outputs are written only when it returns 0.
        if (pImage == nullptr) return -1;
        if (!pPupilX || !pPupilY || !pPupilR || !pIrisX || !pIrisY || !pIrisR) return -2;
        IrisMatrix image(IRIS_KIND_BYTE);
        EyeCircles circles;
        if (int n = LocateEye(pImage, nWidth, nHeight, image, circles); n != 0) return n;
        *pPupilX = circles.pupil.nX;
        *pPupilY = circles.pupil.nY;
        *pPupilR = circles.pupil.nR;
        *pIrisX = circles.iris.nX;
        *pIrisY = circles.iris.nY;
        *pIrisR = circles.iris.nR;
        return 0;
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

extern "C" int IrisLibEncoderArm(const unsigned char* pImage, int nWidth, int nHeight, int* pBlock,
                                 unsigned char* pTemplate) noexcept
{
    try {
        if (pImage == nullptr) return -1;
        if (pBlock == nullptr || pTemplate == nullptr) return -2;
        IrisMatrix image(IRIS_KIND_BYTE);
        EyeCircles circles;
        if (int n = LocateEye(pImage, nWidth, nHeight, image, circles); n != 0) return n;
        // Entries 1 to 6 receive the two circles; entry 0 is not written.
        pBlock[1] = circles.pupil.nX;
        pBlock[2] = circles.pupil.nY;
        pBlock[3] = circles.pupil.nR;
        pBlock[4] = circles.iris.nX;
        pBlock[5] = circles.iris.nY;
        pBlock[6] = circles.iris.nR;
        // Without eyelids the code is still usable: the lids then only go
        // unmasked.
        IrisLidRecord lids;
        // A failed detection resets the record to its defaults.
        if (DetectEyelids(image, circles.pupil, circles.iris, lids) != IRIS_OK) lids = {};
        if (int n = EncodeIris(image, circles.pupil, circles.iris, lids,
                               std::span<BYTE, IRIS_TEMPLATE_LENGTH>(pTemplate, IRIS_TEMPLATE_LENGTH));
            n != IRIS_OK)
            return n;
        // Success returns the template length rather than 0.
        return IRIS_TEMPLATE_LENGTH;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

extern "C" int IrisLibMatcherArm(const unsigned char* pTemplate1, int nLength1, const unsigned char* pTemplate2,
                                 int nLength2, float* pScore) noexcept
{
    // The score is preset to -1, so every later failure leaves -1 in it.
    if (pScore == nullptr) return -2;
    *pScore = -1.0f;
    if (pTemplate1 == nullptr || pTemplate2 == nullptr || nLength1 != IRIS_TEMPLATE_LENGTH ||
        nLength2 != IRIS_TEMPLATE_LENGTH)
        return -2;
    const uint32_t nDistance = BestTemplateDistance(std::span<const BYTE, IRIS_TEMPLATE_LENGTH>(pTemplate1, IRIS_TEMPLATE_LENGTH),
                                                    std::span<const BYTE, IRIS_TEMPLATE_LENGTH>(pTemplate2, IRIS_TEMPLATE_LENGTH));
    // Masks without a single common valid sample leave nothing to compare: a
    // score computed from the untouched minimum would read as a number.
    if (nDistance == MATCH_START) return -3;
    *pScore = 1.0f - float(nDistance) / 32768.0f;
    return 0;
}

extern "C" int IrisLibQulityCheck(const unsigned char* pImage, int nWidth, int nHeight, int* pBlock) noexcept
{
    try {
        IrisCircle pupil;
        int64_t nMeasure = 0;
        const int n = LocateCoarsePupil(pImage, nWidth, nHeight, false, PupilBoundsForQuality(nHeight), pupil, nMeasure);
        // Entries 1 to 3 receive the pupil circle.
        if (pBlock != nullptr) {
            pBlock[1] = pupil.nX;
            pBlock[2] = pupil.nY;
            pBlock[3] = pupil.nR;
        }
        // A failed location scores 0, the same as running out of memory.
        if (n != 0) return 0;
        // The measure is divided by 50 and capped at INT_MAX: 5000 gives 100.
        const int64_t nQuality = nMeasure / 50;
        return nQuality > INT_MAX ? INT_MAX : int(nQuality);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int initEncoderArm(void) noexcept
{
    // No setup is needed; it returns 0 on every call.
    return 0;
}
