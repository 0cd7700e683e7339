// The multi-scale face scan and the merging of accepted windows into faces.
#include "FaceScan.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "FaceImage.h"
#include "core/Checked.h"

void FaceLevelSize(int nWidth, int nHeight, int nSize, int& nLevelWidth, int& nLevelHeight)
{
    // The scale shrinks a face of nSize pixels to the 20-pixel window. At size 40, 640 × 480 gives
    // 320 × 240, while size 500 gives 25 × 19; a level under 20 on either side becomes 0 × 0, and
    // the scan stops there.
    const float fScale = 20.0f / float(nSize);
    nLevelWidth = int(double(nWidth) * double(fScale));
    nLevelHeight = int(double(nHeight) * double(fScale));
    if (nLevelWidth < 20 || nLevelHeight < 20)
        nLevelWidth = nLevelHeight = 0;
}

void BuildFaceLevel(const BYTE* pImage, int nWidth, int nHeight, int nLevelWidth, int nLevelHeight, BYTE* pLevel)
{
    if (nLevelWidth == nWidth && nLevelHeight == nHeight) {
        std::copy(pImage, pImage + size_t(nWidth) * size_t(nHeight), pLevel);
        return;
    }
    // Q15 steps, rounded; sizes up to 65535 need 64-bit products.
    const int64_t nStepX = (int64_t(nWidth) * 32768 + nLevelWidth / 2) / nLevelWidth;
    const int64_t nStepY = (int64_t(nHeight) * 32768 + nLevelHeight / 2) / nLevelHeight;
    const size_t nStride = size_t(nWidth);
    for (int j = 0; j < nLevelHeight; ++j) {
        // Each level pixel is the rounded mean of a 2 × 2 block whose corner is the Q15 position,
        // truncated and clamped to width - 2 and height - 2 so the +1 neighbours stay inside.
        // Going from 640 to 320 gives a step of 65536, and level column 10 averages source columns
        // 20 and 21.
        const int64_t nRow = std::min<int64_t>((int64_t(j) * nStepY) / 32768, nHeight - 2);
        const BYTE* p = pImage + size_t(nRow) * nStride;
        BYTE* pOut = pLevel + size_t(j) * size_t(nLevelWidth);
        for (int i = 0; i < nLevelWidth; ++i) {
            const size_t nCol = size_t(std::min<int64_t>((int64_t(i) * nStepX) / 32768, nWidth - 2));
            const int nSum = p[nCol] + p[nCol + 1] + p[nStride + nCol] + p[nStride + nCol + 1];
            pOut[i] = BYTE((nSum + 2) / 4);
        }
    }
}

int NextFaceSize(int nSize)
{
    // Sizes grow by a quarter, truncated: 20, 25, 31, 38, 47. 0 is returned before the product
    // could overflow an int, and the scan loop stops on it.
    const double dNext = double(nSize) * 1.25;
    return dNext >= double(INT_MAX) ? 0 : int(dNext);
}

// Maps the 20 × 20 window at level position (x, y) into the scanned image, both corners rounded.
// With z = 40, r = 2048, so x = 10 gives x0 = 21 and x + 19 = 29 gives x1 = 59.
void FaceWindowBox(int nX, int nY, int r, int32_t& nX0, int32_t& nY0, int32_t& nX1, int32_t& nY1)
{
    // Arithmetic shifts by 10, the window scale r being in 1024ths; 64-bit so
    // that a large level cannot overflow.
    nX0 = int32_t((int64_t(nX) * r + r / 2) >> 10);
    nY0 = int32_t((int64_t(nY) * r + r / 2) >> 10);
    nX1 = int32_t((int64_t(nX + 19) * r + r / 2) >> 10);
    nY1 = int32_t((int64_t(nY + 19) * r + r / 2) >> 10);
}

int IntersectBoxes(const int32_t a[4], const int32_t b[4], int32_t out[4])
{
    // Only a strictly positive overlap counts; boxes sharing just an edge give 0 and a zeroed
    // result.
    if (a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]) {
        out[0] = std::max(a[0], b[0]);
        out[1] = std::max(a[1], b[1]);
        out[2] = std::min(a[2], b[2]);
        out[3] = std::min(a[3], b[3]);
        return 1;
    }
    out[0] = out[1] = out[2] = out[3] = 0;
    return 0;
}

std::vector<FaceCandidateGroup> ClusterLevelWindows(const std::vector<FaceCandidate>& raw)
{
    std::vector<FaceCandidateGroup> groups;
    if (raw.empty())
        return groups;
    int nMaxLevel = 0;
    for (const FaceCandidate& window : raw)
        nMaxLevel = std::max(nMaxLevel, window.nLevel);
    std::vector<std::vector<const FaceCandidate*>> clusters;
    // Windows are clustered level by level, from 1 to the highest seen. The groups therefore come
    // out in ascending level and, within a level, in order of each cluster's first window.
    for (int nLevel = 1; nLevel <= nMaxLevel; ++nLevel) {
        clusters.clear();
        for (const FaceCandidate& window : raw) {
            if (window.nLevel != nLevel)
                continue;
            bool bJoined = false;
            for (auto& cluster : clusters) {
                // A window joins the first cluster whose members all lie within 5 level pixels of
                // it in both x and y. Windows at x = 0, 4 and 8 make two clusters, since 8 is 8
                // from 0.
                const bool bAllNear = std::all_of(cluster.begin(), cluster.end(), [&](const FaceCandidate* pMember) {
                    return std::abs(pMember->nWindowX - window.nWindowX) <= 5 &&
                           std::abs(pMember->nWindowY - window.nWindowY) <= 5;
                });
                if (bAllNear) {
                    cluster.push_back(&window);
                    bJoined = true;
                    break;
                }
            }
            if (!bJoined)
                clusters.push_back({&window});
        }
        for (const auto& cluster : clusters) {
            FaceCandidateGroup group;
            group.nLevel = cluster.front()->nLevel;
            // A group takes the union of its members' boxes and their highest score. Its member
            // count serves as both its own count and its starting total.
            group.nX0 = cluster.front()->nX0;
            group.nY0 = cluster.front()->nY0;
            group.nX1 = cluster.front()->nX1;
            group.nY1 = cluster.front()->nY1;
            group.fScore = cluster.front()->fScore;
            for (const FaceCandidate* pMember : cluster) {
                group.nX0 = std::min(group.nX0, pMember->nX0);
                group.nY0 = std::min(group.nY0, pMember->nY0);
                group.nX1 = std::max(group.nX1, pMember->nX1);
                group.nY1 = std::max(group.nY1, pMember->nY1);
                group.fScore = std::max(group.fScore, pMember->fScore);
            }
            group.nOwnCount = group.nTotal = int32_t(cluster.size());
            groups.push_back(group);
        }
    }
    return groups;
}

namespace {

int64_t BoxArea(const FaceCandidateGroup& g) { return int64_t(g.nX1 - g.nX0) * int64_t(g.nY1 - g.nY0); }

int64_t OverlapLimit(int64_t nArea, int nPass)
{
    switch (nPass) {
    // Pass 1 asks for 80 percent of an area, and passes 2 and 3 for 60 percent: an area of 1600
    // gives 1280, 960 and 960.
    case 1: return (4 * nArea) / 5;
    case 2: return int64_t(0.2 * 3.0 * double(nArea));
    default: return int64_t(0.6 * double(nArea));
    }
}

bool GroupsMatch(const FaceCandidateGroup& k, const FaceCandidateGroup& g, int nPass)
{
    const int32_t anK[4] = {k.nX0, k.nY0, k.nX1, k.nY1};
    const int32_t anG[4] = {g.nX0, g.nY0, g.nX1, g.nY1};
    int32_t anCut[4];
    if (!IntersectBoxes(anK, anG, anCut))
        return false;
    if (nPass == 1 && std::abs(int64_t(k.nLevel) - g.nLevel) > 4)
        return false;
    const int64_t nCutWidth = int64_t(anCut[2]) - anCut[0];
    const int64_t nLimit = std::min(OverlapLimit(BoxArea(k), nPass), OverlapLimit(BoxArea(g), nPass));
    // The squared width of the intersection, not its area, is compared with the smaller of the two
    // limits. For two 40 × 40 boxes, a cut 36 wide gives 1296 and matches in pass 1 (limit 1280).
    // A cut 35 wide gives 1225 and matches only from pass 2 (limit 960).
    return nCutWidth * nCutWidth >= nLimit;
}

// Which of a kept group K and a newcomer G stands for the merged pair.
bool NewcomerWins(const FaceCandidateGroup& k, const FaceCandidateGroup& g, int nPass)
{
    // Passes 1 and 2 compare the members each group brought from clustering, and pass 3 the totals
    // gathered by merging. On equal counts the newcomer needs a strictly higher score in pass 1
    // but wins ties in passes 2 and 3.
    const int32_t nKeptSize = nPass == 3 ? k.nTotal : k.nOwnCount;
    const int32_t nNewSize = nPass == 3 ? g.nTotal : g.nOwnCount;
    if (nKeptSize != nNewSize)
        return nNewSize > nKeptSize;
    if (nPass == 1)
        return g.fScore > k.fScore;
    return !(k.fScore > g.fScore);
}

} // namespace

std::vector<FaceCandidateGroup> MergeGroupPass(const std::vector<FaceCandidateGroup>& groups, int nPass)
{
    std::vector<FaceCandidateGroup> kept;
    // One greedy sweep: each group merges into the first kept group it matches. The winner's box,
    // level and own count stand, while totals add up and the higher score is kept. A merged group
    // is not checked again against other kept groups in the same pass, so later, looser passes
    // catch such chains.
    for (const FaceCandidateGroup& g : groups) {
        bool bMerged = false;
        for (FaceCandidateGroup& k : kept) {
            if (!GroupsMatch(k, g, nPass))
                continue;
            FaceCandidateGroup winner = NewcomerWins(k, g, nPass) ? g : k;
            winner.nTotal = k.nTotal + g.nTotal;
            winner.fScore = std::max(k.fScore, g.fScore);
            k = winner;
            bMerged = true;
            break;
        }
        if (!bMerged)
            kept.push_back(g);
    }
    return kept;
}

std::vector<FaceCandidate> MergeFaceWindows(const std::vector<FaceCandidate>& raw, int nMinMerged)
{
    std::vector<FaceCandidateGroup> groups = ClusterLevelWindows(raw);
    for (int nPass = 1; nPass <= 3; ++nPass)
        groups = MergeGroupPass(groups, nPass);
    std::vector<FaceCandidate> faces;
    for (const FaceCandidateGroup& g : groups) {
        // Groups whose total of merged windows falls below nMinMerged are dropped, so a value of 1
        // or less keeps every group; at most FACE_MERGED_LIMIT faces are kept, in group order.
        if (g.nTotal < nMinMerged)
            continue;
        if (int(faces.size()) == FACE_MERGED_LIMIT)
            break;
        faces.push_back(FaceCandidate{0, g.nX0, g.nY0, g.nX1, g.nY1, 0, 0, g.fScore});
    }
    return faces;
}

// Scans the prepared image from the smallest to the largest face size, collects the windows the
// cascade accepts and merges them into faces. Every allocation failure returns 0 faces, the same
// as finding none.
int ScanFaces(const CFaceCascade& cascade, const BYTE* pImage, int nWidth, int nHeight, const FaceScanSettings& scan,
              std::span<FaceCandidate> faces)
{
    // A size under 20 would make levels larger than the image, and a step
    // under 1 would never advance the window: both are refused.
    if (scan.nMinFaceSize < 20 || scan.nWindowStep < 1 || nWidth < 20 || nHeight < 20)
        return 0;
    std::vector<FaceCandidate> raw;
    size_t cbLevel = 0, nCells = 0;
    // Buffers are sized for the full image, the largest a level can be; the integral tables have
    // one extra row and column.
    if (!CheckedMul(size_t(nWidth), size_t(nHeight), cbLevel) ||
        !CheckedMul(size_t(nWidth) + 1, size_t(nHeight) + 1, nCells))
        return 0;
    std::unique_ptr<BYTE[]> pLevel = AllocateBytes(cbLevel);
    std::unique_ptr<uint32_t[]> pIntegral(new (std::nothrow) uint32_t[nCells]);
    std::unique_ptr<uint32_t[]> pSquared(new (std::nothrow) uint32_t[nCells]);
    if (!pLevel || !pIntegral || !pSquared)
        return 0;
    try {
        raw.reserve(256);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int t = scan.nWindowStep;
    int nLevelNumber = 1;
    // The loop ends when sizes pass nMaxFaceSize, when NextFaceSize gives 0 or when the raw window
    // limit is reached; a maximum below the minimum scans nothing.
    for (int z = scan.nMinFaceSize; z != 0 && z <= scan.nMaxFaceSize && int(raw.size()) < FACE_RAW_WINDOW_LIMIT;
         z = NextFaceSize(z), ++nLevelNumber) {
        int nLw = 0, nLh = 0;
        FaceLevelSize(nWidth, nHeight, z, nLw, nLh);
        if (nLw == 0)
            break;   // every later level is smaller still
        BuildFaceLevel(pImage, nWidth, nHeight, nLw, nLh, pLevel.get());
        BuildIntegralImage(pLevel.get(), nLw, nLh, pIntegral.get());
        BuildSquaredIntegralImage(pLevel.get(), nLw, nLh, pSquared.get());
        // r is the level's scale back to the scanned image in 1024ths: z = 25 gives 1280, that is
        // 1.25.
        const int r = int((int64_t(z) * 1024) / 20);
        const size_t nStride = size_t(nLw) + 1;
        // Window origins advance by t while a whole 20 × 20 window fits: a level 45 wide with t =
        // 4 tries x = 0, 4, up to 24.
        for (int y = 0; y < nLh - 19; y += t) {
            for (int x = 0; x < nLw - 19; x += t) {
                // Four corner lookups give the pixel sum over the 20 × 20 window, once from the
                // plain table and once from the squared one.
                auto sum = [&](const uint32_t* p) {
                    const uint32_t* pTop = p + size_t(y) * nStride + size_t(x);
                    const uint32_t* pBottom = pTop + 20 * nStride;
                    return pBottom[20] - pBottom[0] - pTop[20] + pTop[0];
                };
                int32_t nInv = 0, nOffset = 0;
                if (!NormaliseFaceWindow(sum(pIntegral.get()), sum(pSquared.get()), cascade.Model().head[0], nInv,
                                         nOffset))
                    continue;
                float fScore = 0.0f;
                if (!cascade.EvaluateWindow(pIntegral.get(), int(nStride), nLh + 1, x, y, nInv, nOffset, &fScore))
                    continue;
                if (int(raw.size()) >= FACE_RAW_WINDOW_LIMIT)
                    continue;
                FaceCandidate window;
                window.nLevel = nLevelNumber;
                FaceWindowBox(x, y, r, window.nX0, window.nY0, window.nX1, window.nY1);
                window.nWindowX = x;
                window.nWindowY = y;
                window.fScore = fScore;
                try {
                    raw.push_back(window);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
            }
        }
    }
    if (raw.empty())
        return 0;
    std::vector<FaceCandidate> merged;
    try {
        merged = MergeFaceWindows(raw, scan.nMinMerged);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Only as many faces as the caller's span holds are copied, and the count returned is the
    // number copied.
    const size_t nOut = std::min(merged.size(), faces.size());
    std::copy(merged.begin(), merged.begin() + ptrdiff_t(nOut), faces.begin());
    return int(nOut);
}
