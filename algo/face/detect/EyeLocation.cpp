// Eye location in one face: candidate windows of the two eye banks, eye
// points, verified eye pairs (the best three averaged) and, when no pair is
// verified, the fallback locator on the upper face. Also the eye-location
// export's steps for faces found at any angle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "EyeCandidates.h"
#include "EyeLocation.h"
#include "EyePairs.h"
#include "FaceDetect.h"
#include "FaceEngine.h"
#include "FaceImage.h"
#include "FaceMessages.h"
#include "FallbackEyes.h"

void EyeResult::WriteTo(BYTE* pEyeRecord) const
{
    EyeRecord record{};
    record.nFirstX = nFirstX;
    record.nFirstY = nFirstY;
    record.nSecondX = nSecondX;
    record.nSecondY = nSecondY;
    record.nScore = nScore;
    record.markers[0] = record.markers[1] = 255;
    // The record is copied byte for byte, so pEyeRecord must have room for a whole EyeRecord.
    std::memcpy(pEyeRecord, &record, sizeof record);
}

void EyePairList::Add(const EyePair& pair)
{
    if (nCount < int(pairs.size())) {
        pairs[size_t(nCount++)] = pair;
        return;
    }
    // Full: the pair with the lowest score (the last of equals, so earlier
    // pairs keep their place) makes room for a better one.
    size_t nWeakest = 0;
    for (size_t i = 1; i < pairs.size(); ++i)
        if (pairs[i].fScore <= pairs[nWeakest].fScore)
            nWeakest = i;
    // With an empty span the loop above does not run and nWeakest stays 0. The empty check keeps
    // pairs[0] from being read.
    if (!pairs.empty() && pair.fScore > pairs[nWeakest].fScore)
        pairs[nWeakest] = pair;
}

EyeResult ChooseEyePairs(std::span<EyePair> pairs)
{
    // The span must hold at least one pair, because pairs[0] is read below. The driver calls this
    // only with a non-zero count.
    const int nCount = int(pairs.size());
    const int k = std::min(nCount, 3);
    // A partial selection sort: only the first k places get the highest remaining scores, and the
    // rest are left in whatever order the swaps produce.
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < nCount; ++j)
            if (pairs[size_t(j)].fScore > pairs[size_t(i)].fScore)
                std::swap(pairs[size_t(i)], pairs[size_t(j)]);
    EyeResult result;
    const EyePair& best = pairs[0];
    result.nScore = int(best.fScore);
    if (k == 3) {
        // Sums are taken in 64 bits and divided by 3 with truncation. The image-left eye goes to
        // the second slot and the image-right one to the first. Example: left x of 100, 101 and
        // 103 gives 101.
        int64_t anSum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            anSum[0] += pairs[size_t(i)].nLeftX;
            anSum[1] += pairs[size_t(i)].nLeftY;
            anSum[2] += pairs[size_t(i)].nRightX;
            anSum[3] += pairs[size_t(i)].nRightY;
        }
        result.nSecondX = int32_t(anSum[0] / 3);
        result.nSecondY = int32_t(anSum[1] / 3);
        result.nFirstX = int32_t(anSum[2] / 3);
        result.nFirstY = int32_t(anSum[3] / 3);
    } else {
        result.nSecondX = best.nLeftX;
        result.nSecondY = best.nLeftY;
        result.nFirstX = best.nRightX;
        result.nFirstY = best.nRightY;
    }
    return result;
}

namespace {

// Where the trained detector puts the eyes in its face box, for the rare case
// in which not even the fallback's region can be had.
EyeResult EyesByProportion(int nLeft, int nTop, int nRight, int nBottom)
{
    // The box is inclusive, so a box from 0 to 99 is 100 wide and high. That gives eyes at x 74
    // and 26, both at y 19.
    const int w = nRight + 1 - nLeft, h = nBottom + 1 - nTop;
    EyeResult result;
    result.nFirstX = nLeft + (w * 37) / 50;
    result.nSecondX = nLeft + (w * 13) / 50;
    result.nFirstY = result.nSecondY = nTop + (h * 19) / 100;
    result.nScore = 0;
    return result;
}

EyeResult FallbackEyes(const BYTE* pImage, int nWidth, int nLeft, int nTop, int nRight, int nBottom)
{
    const int h = nBottom + 1 - nTop;
    // The region reaches a tenth of the face height above the box, stopped at the image top.
    // Example: top 50 and bottom 149 give h = 100 and a region starting at row 40.
    const int nTop2 = std::max(0, nTop - h / 10);
    const int nRegionWidth = nRight + 1 - nLeft;
    const int nRegionHeight = nBottom + 1 - nTop2;
    std::vector<BYTE> region(size_t(nRegionWidth) * size_t(nRegionHeight));
    for (int r = 0; r < nRegionHeight; ++r)
        std::memcpy(region.data() + size_t(r) * size_t(nRegionWidth),
                    pImage + size_t(nTop2 + r) * size_t(nWidth) + size_t(nLeft), size_t(nRegionWidth));
    // The region is passed as height, then width. Its results come back region-relative: [0] and
    // [1] go to the second eye and [2] and [3] to the first, each moved by the box left and nTop2.
    const std::array<int, 4> eyes = LocateEyesByRegions(region.data(), nRegionHeight, nRegionWidth);
    EyeResult result;
    result.nFirstX = eyes[2] + nLeft;
    result.nFirstY = eyes[3] + nTop2;
    result.nSecondX = eyes[0] + nLeft;
    result.nSecondY = eyes[1] + nTop2;
    result.nScore = 50;
    return result;
}

} // namespace

EyeResult LocateEyesWith(const EyeBankTables& banks, const EyePairTables& detectors, const BYTE* pImage, int nWidth,
                         int nHeight, const int32_t anBox[4], EyeLocationTrace* pTrace)
{
    // A box reaching outside the image is clamped to it first, and a box
    // given inside out is turned round, so nothing outside the image is read.
    int nLeft = std::clamp(anBox[0], 0, nWidth - 1), nRight = std::clamp(anBox[2], 0, nWidth - 1);
    int nTop = std::clamp(anBox[1], 0, nHeight - 1), nBottom = std::clamp(anBox[3], 0, nHeight - 1);
    if (nRight < nLeft)
        std::swap(nLeft, nRight);
    if (nBottom < nTop)
        std::swap(nTop, nBottom);
    try {
        // The crop grows by a twelfth of the box width on each side, shrunk so it never leaves the
        // image. Example: a box from 100 to 219 gets m = 10, but with nLeft = 4 only 4.
        int m = (nRight + 1 - nLeft) / 12;
        m = std::min({m, nLeft, nTop, nWidth - (nRight + 1), nHeight - (nBottom + 1)});
        const int32_t anCrop[4] = {nLeft - m, nTop - m, nRight + 1 + m, nBottom + 1 + m};
        const int cw = anCrop[2] - anCrop[0], ch = anCrop[3] - anCrop[1];
        std::vector<BYTE> crop(size_t(cw) * size_t(ch));
        for (int r = 0; r < ch; ++r)
            std::memcpy(crop.data() + size_t(r) * size_t(cw),
                        pImage + size_t(anCrop[1] + r) * size_t(nWidth) + size_t(anCrop[0]), size_t(cw));

        std::vector<EyeCandidate> leftCandidates(EYE_CANDIDATE_CAPACITY), rightCandidates(EYE_CANDIDATE_CAPACITY);
        // The counts start at 0 here because FindEyeCandidates leaves them untouched for a crop of
        // 20 pixels or less. In that case no points or pairs follow and the fallback runs.
        int nLeftCount = 0, nRightCount = 0;
        FindEyeCandidates(banks, crop.data(), anCrop, EyeCandidateList{leftCandidates, &nLeftCount},
                          EyeCandidateList{rightCandidates, &nRightCount});
        std::vector<EyePoint> leftPoints(EYE_POINT_CAPACITY), rightPoints(EYE_POINT_CAPACITY);
        int nLeftPoints = 0, nRightPoints = 0;
        ClusterEyeCandidates(anCrop, std::span(leftCandidates).first(size_t(nLeftCount)),
                             std::span(rightCandidates).first(size_t(nRightCount)), leftPoints, rightPoints,
                             &nLeftPoints, &nRightPoints);
        if (pTrace) {
            pTrace->leftPoints.assign(leftPoints.begin(), leftPoints.begin() + nLeftPoints);
            pTrace->rightPoints.assign(rightPoints.begin(), rightPoints.begin() + nRightPoints);
            pTrace->cropWidth = cw;
        }
        if (nLeftPoints > 0) {
            std::vector<EyePair> pairStore(EYE_PAIR_CAPACITY);
            EyePairList pairs{pairStore, 0};
            EyePairPatch patch;
            // Eye points must be more than a fifth of the crop width apart: with cw = 120, points
            // 24 pixels apart or closer are skipped.
            const float fLimit = float(cw) * 0.2f;
            for (int i = 0; i < nLeftPoints; ++i)
                for (int j = 0; j < nRightPoints; ++j) {
                    const EyePoint& L = leftPoints[size_t(i)];
                    const EyePoint& R = rightPoints[size_t(j)];
                    // Only pairs whose left-bank point lies strictly left of the right-bank point
                    // are tried.
                    if (!(L.nX < R.nX))
                        continue;
                    const int64_t nDx = int64_t(L.nX) - R.nX, nDy = int64_t(L.nY) - R.nY;
                    const float fDistance = float(std::sqrt(double(float(nDx * nDx + nDy * nDy))));
                    if (fDistance <= fLimit)
                        continue;
                    // The patch is sampled from the whole image, not the crop, so pairs near the
                    // crop border still get their full surroundings.
                    if (!SampleEyePairPatch(pImage, nWidth, nHeight, L.nX, L.nY, R.nX, R.nY, patch))
                        continue;
                    float fScore = 0.0f;
                    if (!ScoreEyePair(detectors, patch, &fScore))
                        continue;
                    pairs.Add(EyePair{L.nX, L.nY, R.nX, R.nY, fScore});
                }
            if (pTrace)
                pTrace->nPairs = pairs.nCount;
            // With no pair scored, or no left point at all, the fallback locator decides.
            if (pairs.nCount > 0) {
                EyeResult result = ChooseEyePairs(std::span(pairStore).first(size_t(pairs.nCount)));
                result.bFromPairs = true;
                return result;
            }
        }
        return FallbackEyes(pImage, nWidth, nLeft, nTop, nRight, nBottom);
    } catch (const std::bad_alloc&) {
        // The driver has no failure result: without memory the eyes go where
        // the detector's faces have them.
        return EyesByProportion(nLeft, nTop, nRight, nBottom);
    }
}

int LocateEyes(const BYTE* pImage, int nWidth, int nHeight, const int32_t anBox[4], BYTE* pEyeRecord)
{
    EyeResult result;
    // A non-positive image size skips location and writes the default result of zeros and the two
    // markers. The return is 0 in every case.
    if (nWidth > 0 && nHeight > 0)
        result = LocateEyesWith(ShippedEyeBanks(), ShippedEyePairDetectors(), pImage, nWidth, nHeight, anBox, nullptr);
    result.WriteTo(pEyeRecord);
    return 0;
}

int RunEyeLocation(const BYTE* pImage, const BYTE* pHeader, bool bColour, const BYTE* pFaceRecord, BYTE* pEyeRecord,
                   char* pszMessage)
{
    const int nWidth = HeaderWidth(pHeader);
    const int nHeight = HeaderHeight(pHeader);
    FaceRecord face;
    std::memcpy(&face, pFaceRecord, sizeof face);
    // Word 10 of the face record serves as the angle, and words 0, 1, 4 and 5 give the box
    // corners.
    const int nAngle = face.words[10];
    const size_t cbWork = WorkImageBytesFor(nWidth, nHeight, {nAngle});
    // A size of 0 for a non-empty image is treated as an allocation failure and reported as -3.
    std::unique_ptr<BYTE[]> pWork = cbWork == 0 && nWidth > 0 && nHeight > 0 ? nullptr : AllocateBytes(cbWork);
    if (!pWork) {
        CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
        return -3;
    }
    std::optional<std::vector<BYTE>> grey;
    if (bColour) {
        grey = GreyFromColour(pImage, nWidth, nHeight);
        if (!grey) {
            CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
            return -3;
        }
    }
    // Colour input is converted to a grey copy first; grey input is used as given.
    const BYTE* pGrey = grey ? grey->data() : pImage;
    if (nAngle == 0) {
        const int32_t anBox[4] = {face.words[0], face.words[1], face.words[4], face.words[5]};
        // PrepareImage works on the work buffer, so the grey image is copied there and the
        // caller's image is left as it is.
        std::copy(pGrey, pGrey + size_t(nWidth) * size_t(nHeight), pWork.get());
        if (!PrepareImage(pWork.get(), nWidth, nHeight)) {
            CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
            return -3;
        }
        LocateEyes(pWork.get(), nWidth, nHeight, anBox, pEyeRecord);
        return 0;
    }
    int nTurnedWidth = 0, nTurnedHeight = 0;
    // For other angles the image is turned into pWork and the two box corners are mapped into the
    // turned frame. Mapped corners may come out swapped, which LocateEyesWith turns round.
    TurnImage(pGrey, nWidth, nHeight, nAngle, pWork.get(), nTurnedWidth, nTurnedHeight);
    int32_t anBox[4];
    MapPointInto(nWidth, nHeight, nAngle, face.words[0], face.words[1], anBox[0], anBox[1]);
    MapPointInto(nWidth, nHeight, nAngle, face.words[4], face.words[5], anBox[2], anBox[3]);
    if (!PrepareImage(pWork.get(), nTurnedWidth, nTurnedHeight)) {
        CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
        return -3;
    }
    // The eyes are found into a local record in turned coordinates, then mapped back into
    // pEyeRecord.
    BYTE working[EYE_RECORD_BYTES];
    LocateEyes(pWork.get(), nTurnedWidth, nTurnedHeight, anBox, working);
    MapEyesBack(working, MakeTurnGeometry(nWidth, nHeight, nAngle), nWidth, nHeight, pEyeRecord);
    return 0;
}

void MapEyesBack(const BYTE* pTurnedEyes, const TurnGeometry& geometry, int nWidth, int nHeight, BYTE* pEyeRecord)
{
    EyeRecord turned;
    std::memcpy(&turned, pTurnedEyes, sizeof turned);
    int32_t anPoints[4];
    // The first eye is mapped into bytes 0 to 7 and the second into bytes 8 to 15, keeping the
    // record's order. The 6 bytes from byte 16 follow unchanged.
    MapPointBack(geometry, nWidth, nHeight, turned.nFirstX, turned.nFirstY, anPoints[0], anPoints[1]);
    MapPointBack(geometry, nWidth, nHeight, turned.nSecondX, turned.nSecondY, anPoints[2], anPoints[3]);
    std::memcpy(pEyeRecord, anPoints, sizeof anPoints);
    std::memcpy(pEyeRecord + 16, pTurnedEyes + 16, 6);   // score and markers as the driver left them
}
