// The multi-scale face scan: a pyramid of resampled images in which a face of
// the current size becomes 20 x 20, the window classifier slid over each
// level, and the accepted windows merged into faces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "FaceCascade.h"
#include "FaceDetect.h"
#include "core/WinTypes.h"

inline constexpr int FACE_RAW_WINDOW_LIMIT = 10000;
inline constexpr int FACE_MERGED_LIMIT = 1000;

struct FaceCandidate {
    int32_t nLevel = 0;     // pyramid level (1 = smallest size); 0 in merged faces
    int32_t nX0 = 0, nY0 = 0, nX1 = 0, nY1 = 0;   // box in the scanned image
    int32_t nWindowX = 0, nWindowY = 0;           // window in the level; 0 in merged faces
    float fScore = 0.0f;
};

struct FaceCandidateGroup {
    int32_t nLevel = 0;
    int32_t nX0 = 0, nY0 = 0, nX1 = 0, nY1 = 0;
    float fScore = 0.0f;
    int32_t nOwnCount = 0;    // windows of the group's own level cluster
    int32_t nTotal = 0;       // windows merged into the group
};

// Scans a prepared image and writes at most pFaces.size() (100) merged faces;
// returns their number. 0 when the settings are refused (smallest size below
// 20, step below 1) or a buffer cannot be had.
int ScanFaces(const CFaceCascade& cascade, const BYTE* pImage, int nWidth, int nHeight, const FaceScanSettings& scan,
              std::span<FaceCandidate> faces);

// One pyramid level for face size nSize: its width and height (0 when the
// level is skipped, either side under 20) and, when pLevel is given, its
// pixels (the image itself at size 20, else 2 x 2 block means).
void FaceLevelSize(int nWidth, int nHeight, int nSize, int& nLevelWidth, int& nLevelHeight);
void BuildFaceLevel(const BYTE* pImage, int nWidth, int nHeight, int nLevelWidth, int nLevelHeight, BYTE* pLevel);

// The next face size of the pyramid: trunc(size x 1.25); 0 past the int range.
int NextFaceSize(int nSize);

// Box of a window of a level in the scanned image, for scale factor
// r = size x 1024 / 20.
void FaceWindowBox(int nX, int nY, int nScale1024, int32_t& nX0, int32_t& nY0, int32_t& nX1, int32_t& nY1);

// Merging of the raw windows into faces: level clusters, three passes, the
// least total nMinMerged; at most 1000 faces in merged order.
std::vector<FaceCandidate> MergeFaceWindows(const std::vector<FaceCandidate>& raw, int nMinMerged);

// Overlap of two boxes (x0, y0, x1, y1): 1 with the intersection, 0 with a
// cleared box when they do not overlap.
int IntersectBoxes(const int32_t anA[4], const int32_t anB[4], int32_t anOut[4]);

// The three merging passes over a group list (pass 1, 2 or 3), for tests.
std::vector<FaceCandidateGroup> MergeGroupPass(const std::vector<FaceCandidateGroup>& groups, int nPass);
std::vector<FaceCandidateGroup> ClusterLevelWindows(const std::vector<FaceCandidate>& raw);
