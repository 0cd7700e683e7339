// The feature extractor: settings, face mask, Gabor bank, landmark grid and
// projection model, and the extraction of the 400 feature values of a face
// from its two eye positions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FaceNormalize.h"
#include "core/WinTypes.h"

inline constexpr int EXTRACTOR_SETUP_FAILED = 768;
inline constexpr int EXTRACTION_FAILED = 769;
inline constexpr int FACE_WIDTH = 100;
inline constexpr int FACE_HEIGHT = 125;
inline constexpr int GABOR_SCALES = 3;
inline constexpr int GABOR_ORIENTATIONS = 6;
inline constexpr int GABOR_PLANES = GABOR_SCALES * GABOR_ORIENTATIONS;
inline constexpr int LANDMARK_COUNT = 104;
inline constexpr int PROJECTION_INPUT = LANDMARK_COUNT * GABOR_PLANES;  // 1872
inline constexpr int FEATURE_DIMENSION = 400;

struct ExtractorSettings {
    int nFaceWidth = 0;
    int nFaceHeight = 0;
    int nEyeDistance = 0;
    int nMaskCentreColumn = 0;
    int nMaskReferenceRow = 0;
    float fEyeRowFactor = 0.0f;
    int nPhotometricSwitch = 0;
    float fUpperCurvature = 0.0f;
    float fLowerCurvature = 0.0f;
    float fHeightAbove = 0.0f;
    float fDepthBelow = 0.0f;
    float fMaskWidth = 0.0f;
    std::vector<BYTE> faceMask;  // face width x height, 0 or 1
    int nScales = 0;
    int nOrientations = 0;
    int nFeatureDimension = 0;
    int nGridStep = 0;
    int nLandmarkCount = 0;
    std::vector<BYTE> landmarkGrid;  // face width x height, 0 or 1
    int nProjectionInput = 0;
};

struct GaborBank {
    int nScales = 0;
    int nOrientations = 0;
    float fBaseWavelength = 0.0f;
    float fStartOrientation = 0.0f;
    float fWavelengthRatio = 0.0f;
    float fSpreadFactor = 0.0f;
    float fSizeFactor = 0.0f;
    int nRows = 0;
    int nColumns = 0;
    std::array<float, GABOR_SCALES> spreads{};
    std::array<int, GABOR_SCALES> kernelSizes{};
    int nLargestKernel = 0;
    std::vector<float> real;  // per scale, per orientation, size x size
    std::vector<float> imag;
    // Offset of kernel (scale, orientation) in real and imag.
    size_t KernelOffset(int nScale, int nOrientation) const;
};

struct LandmarkPoint {
    int16_t nColumn;
    int16_t nRow;
};

// The landmark points in raster order, as they ship with the library.
const std::array<LandmarkPoint, LANDMARK_COUNT>& LandmarkPoints();

struct FeatureExtractor {
    std::string strModelFolder;
    ExtractorSettings settings;
    GaborBank bank;
    int nModelInput = 0;
    int nModelOutput = 0;
    std::vector<float> projection;  // output x input, row after row
};

// Settings, mask, bank and landmark grid without the model file (for the
// training tool, which makes the model). false when memory is short.
bool BuildExtractorTables(FeatureExtractor& extractor, int nFeatureDimension);
// The projection model from "TavrinData1.dat" in the folder; false when the
// file is missing or fails a check.
bool LoadProjectionModel(FeatureExtractor& extractor);

// 0, or 768 on any failure.
int InitFeatureExtractor(FeatureExtractor& extractor, const std::string& strFolder, int nFeatureDimension);
int ReleaseFeatureExtractor(FeatureExtractor& extractor);
int FeatureDimension(const FeatureExtractor& extractor);

// The 400 feature values of the face whose eyes are given (first eye x, y,
// second eye x, y, in the grey image): 0, or 769 when the face cannot be
// normalised (coinciding eyes included) or memory is short.
int ExtractFeatures(const FeatureExtractor& extractor, const BYTE* pImage, int nWidth, int nHeight,
                    const EyePositions& eyes, std::span<float> features);

// The 1872 landmark magnitudes of a normalised face, plane after plane.
std::vector<float> LandmarkMagnitudes(const FeatureExtractor& extractor, std::span<const BYTE> face);

// The feature values of a normalised face: 1, or 0 when memory is short.
int ProjectFeatures(const FeatureExtractor& extractor, std::span<const BYTE> face, std::span<float> features);

// Builds one kernel pair; false when the arguments cannot make one.
bool MakeGaborKernel(float fWavelength, float fOrientation, float fSpread, int nSize, float* pReal, float* pImag);
