// The feature extractor's set-up (mask, Gabor bank, landmark grid, projection
// model) and the extraction of a face's feature values.
#include "FeatureExtractor.h"

#include <cmath>
#include <new>

#include "ModelFile.h"
#include "core/ByteReader.h"

namespace {

// Builds the fixed tables a face needs and turns a normalised face into feature values.
// BuildExtractorTables fills the settings, the face mask, the Gabor bank and the landmark grid.
// LoadProjectionModel then reads a projection matrix whose input count must equal the grid's
// nProjectionInput, so the tables must be built first. ExtractFeatures normalises the face from
// the eye positions, takes the Gabor magnitude at every landmark for each scale and orientation,
// and multiplies those magnitudes by the matrix.
constexpr double TWO_PI = 6.283185307179586;
constexpr double INVERSE_TWO_PI = 0.15915494309137826;
// Single-precision π and √2, so the bank's spread and wavelength factors are held as floats.
constexpr float PI_SINGLE = 3.14159274f;
constexpr float SQRT2_SINGLE = 1.41421354f;

// The region test shared by the face mask and the landmark grid: below a
// bent upper edge, above a bent lower edge, between two columns.
bool InsideFaceShape(const ExtractorSettings& settings, int nColumn, int nRow, int nCentreColumn)
{
    // With the settings from BuildExtractorTables (S = 25, reference row 50), the upper edge is
    // 0.02·dx² + 27.5, the lower edge is −0.04·dx² + 95, and the half width is 22.5. At the centre
    // column this admits rows 28..94 and columns 28..72.
    const float fS = float(settings.nEyeDistance);
    const float fX0 = float(nCentreColumn);
    const float fY0 = float(settings.nMaskReferenceRow);
    const float fX = float(nColumn);
    const float fY = float(nRow);
    const float fDx = fX - fX0;
    const float fUpper = (settings.fUpperCurvature / fS) * (fDx * fDx) + (fY0 - settings.fHeightAbove * fS);
    const float fLower = -(settings.fLowerCurvature / fS) * (fDx * fDx) + (fY0 + settings.fDepthBelow * fS);
    const float fHalfWidth = settings.fMaskWidth * 0.5f * fS;
    return fY > fUpper && fY < fLower && fX > fX0 - fHalfWidth && fX < fX0 + fHalfWidth;
}

bool BuildFaceMask(ExtractorSettings& settings)
{
    settings.fUpperCurvature = 0.5f;
    settings.fLowerCurvature = 1.0f;
    settings.fHeightAbove = 0.9f;
    settings.fDepthBelow = 1.8f;
    settings.fMaskWidth = 1.8f;
    try {
        settings.faceMask.assign(size_t(settings.nFaceWidth) * size_t(settings.nFaceHeight), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < settings.nFaceHeight; ++y)
        for (int x = 0; x < settings.nFaceWidth; ++x)
            settings.faceMask[size_t(y * settings.nFaceWidth + x)] =
                InsideFaceShape(settings, x, y, settings.nMaskCentreColumn + 1) ? 1 : 0;
    return true;
}

bool BuildLandmarkGrid(ExtractorSettings& settings)
{
    settings.nGridStep = 5;
    try {
        settings.landmarkGrid.assign(size_t(settings.nFaceWidth) * size_t(settings.nFaceHeight), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With a step of 5, nHalfStep is 2, so (v + 2) % 5 == 0 keeps only rows and columns 3, 8, …,
    // 28, 33: the 5k + 3 points of the static table.
    const int nHalfStep = settings.nGridStep / 2;
    int nCount = 0;
    for (int y = 0; y < settings.nFaceHeight; ++y)
        for (int x = 0; x < settings.nFaceWidth; ++x) {
            const bool bPoint = InsideFaceShape(settings, x, y, settings.nMaskCentreColumn) &&
                                (y + nHalfStep) % settings.nGridStep == 0 && (x + nHalfStep) % settings.nGridStep == 0;
            settings.landmarkGrid[size_t(y * settings.nFaceWidth + x)] = bPoint ? 1 : 0;
            nCount += bPoint ? 1 : 0;
        }
    settings.nLandmarkCount = nCount;
    // For 104 points this is 104 × 6 × 3 = 1872, the input count the model file must match.
    // nScales and nOrientations must therefore be set before this runs.
    settings.nProjectionInput = nCount * settings.nOrientations * settings.nScales;
    return true;
}

bool BuildGaborBank(GaborBank& bank)
{
    bank.nScales = GABOR_SCALES;
    bank.nOrientations = GABOR_ORIENTATIONS;
    bank.fBaseWavelength = 4.0f;
    bank.fStartOrientation = 0.0f;
    bank.fWavelengthRatio = SQRT2_SINGLE;
    bank.fSpreadFactor = PI_SINGLE;
    bank.fSizeFactor = 6.0f;
    bank.nRows = FACE_HEIGHT;
    bank.nColumns = FACE_WIDTH;
    if (!(bank.fBaseWavelength > 0.0f && bank.fWavelengthRatio > 0.0f && bank.fSpreadFactor > 0.0f &&
          bank.fSizeFactor > 0.0f && bank.nScales > 0 && bank.nOrientations > 0))
        return false;

    float fWavelength = bank.fBaseWavelength;
    std::array<float, GABOR_SCALES> wavelengths{};
    for (int s = 0; s < bank.nScales; ++s) {
        wavelengths[size_t(s)] = fWavelength;
        // The spread is the wavelength times π over 2π, so about half the wavelength. Wavelengths
        // 4, 5.66 and 8 give spreads of about 2, 2.83 and 4.
        bank.spreads[size_t(s)] = float(double(fWavelength * bank.fSpreadFactor) * INVERSE_TWO_PI);
        fWavelength *= bank.fWavelengthRatio;
    }
    size_t nValues = 0;
    bank.nLargestKernel = 0;
    for (int s = 0; s < bank.nScales; ++s) {
        // The kernel size is the spread times 6, rounded and forced odd. Spread 2 gives 12, bumped
        // to 13; 2.83 gives 17; spread 4 gives 24, bumped to 25. Each kernel therefore has a
        // centre pixel.
        int n = int(double(bank.spreads[size_t(s)] * bank.fSizeFactor) + 0.5);
        if (n % 2 == 0) ++n;
        bank.kernelSizes[size_t(s)] = n;
        bank.nLargestKernel = std::max(bank.nLargestKernel, n);
        // Total floats per buffer: (169 + 289 + 625) × 6 = 6498.
        nValues += size_t(n) * size_t(n) * size_t(bank.nOrientations);
    }
    try {
        bank.real.assign(nValues, 0.0f);
        bank.imag.assign(nValues, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Six orientations step by π/6, covering 0 to 150 degrees; kernels are stored scale-major,
    // then by orientation.
    const float fStep = float(3.14159265358979323846 / double(bank.nOrientations));
    size_t nOffset = 0;
    for (int s = 0; s < bank.nScales; ++s) {
        const int n = bank.kernelSizes[size_t(s)];
        float fTheta = bank.fStartOrientation;
        for (int o = 0; o < bank.nOrientations; ++o) {
            if (!MakeGaborKernel(wavelengths[size_t(s)], fTheta, bank.spreads[size_t(s)], n, &bank.real[nOffset],
                                 &bank.imag[nOffset]))
                return false;
            nOffset += size_t(n) * size_t(n);
            fTheta += fStep;
        }
    }
    return true;
}

// Filter responses at one landmark: a true convolution, kernel rows outer and
// columns inner, summed in single precision.
void KernelPairResponse(const float* pFace, int nFaceColumns, const float* pReal, const float* pImag, int nSize,
                        int nX, int nY, float& fRe, float& fIm)
{
    // Reads reach nHalf pixels on every side of the landmark. The largest kernel (25, half 12)
    // around landmarks in columns 28..68 and rows 28..93 stays inside the 100 × 125 face, so no
    // bounds test is made.
    const int nHalf = (nSize - 1) / 2;
    fRe = 0.0f;
    fIm = 0.0f;
    for (int i = 0; i < nSize; ++i) {
        // The face row and column are walked backwards against the kernel, which makes this a
        // convolution rather than a correlation.
        const float* pRow = pFace + size_t(nY + nHalf - i) * size_t(nFaceColumns);
        for (int j = 0; j < nSize; ++j) {
            const float fPixel = pRow[nX + nHalf - j];
            fRe += pReal[i * nSize + j] * fPixel;
            fIm += pImag[i * nSize + j] * fPixel;
        }
    }
}

}  // namespace

size_t GaborBank::KernelOffset(int nScale, int nOrientation) const
{
    size_t nOffset = 0;
    for (int s = 0; s < nScale; ++s)
        nOffset += size_t(kernelSizes[size_t(s)]) * size_t(kernelSizes[size_t(s)]) * size_t(nOrientations);
    // All blocks of the earlier scales come first, then whole kernels of this scale. For example,
    // scale 1 and orientation 2 give 169·6 + 2·289 = 1592.
    return nOffset + size_t(nOrientation) * size_t(kernelSizes[size_t(nScale)]) * size_t(kernelSizes[size_t(nScale)]);
}

const std::array<LandmarkPoint, LANDMARK_COUNT>& LandmarkPoints()
{
    // The grid points of the 100 x 125 face (rows and columns of the form
    // 5k + 3 inside the face shape centred on column 50), raster order.
    static const std::array<LandmarkPoint, LANDMARK_COUNT> s_points = {{
        {48, 28}, {53, 28},
        {38, 33}, {43, 33}, {48, 33}, {53, 33}, {58, 33}, {63, 33},
        {28, 38}, {33, 38}, {38, 38}, {43, 38}, {48, 38}, {53, 38}, {58, 38}, {63, 38}, {68, 38},
        {28, 43}, {33, 43}, {38, 43}, {43, 43}, {48, 43}, {53, 43}, {58, 43}, {63, 43}, {68, 43},
        {28, 48}, {33, 48}, {38, 48}, {43, 48}, {48, 48}, {53, 48}, {58, 48}, {63, 48}, {68, 48},
        {28, 53}, {33, 53}, {38, 53}, {43, 53}, {48, 53}, {53, 53}, {58, 53}, {63, 53}, {68, 53},
        {28, 58}, {33, 58}, {38, 58}, {43, 58}, {48, 58}, {53, 58}, {58, 58}, {63, 58}, {68, 58},
        {28, 63}, {33, 63}, {38, 63}, {43, 63}, {48, 63}, {53, 63}, {58, 63}, {63, 63}, {68, 63},
        {28, 68}, {33, 68}, {38, 68}, {43, 68}, {48, 68}, {53, 68}, {58, 68}, {63, 68}, {68, 68},
        {28, 73}, {33, 73}, {38, 73}, {43, 73}, {48, 73}, {53, 73}, {58, 73}, {63, 73}, {68, 73},
        {33, 78}, {38, 78}, {43, 78}, {48, 78}, {53, 78}, {58, 78}, {63, 78}, {68, 78},
        {33, 83}, {38, 83}, {43, 83}, {48, 83}, {53, 83}, {58, 83}, {63, 83},
        {38, 88}, {43, 88}, {48, 88}, {53, 88}, {58, 88}, {63, 88},
        {43, 93}, {48, 93}, {53, 93},
    }};
    return s_points;
}

bool MakeGaborKernel(float fWavelength, float fOrientation, float fSpread, int nSize, float* pReal, float* pImag)
{
    if (!(fWavelength > 0.0f) || !(fSpread > 0.0f) || nSize <= 0 || pReal == nullptr || pImag == nullptr) return false;
    // K is the wave number 2π/λ. The Gaussian factor exp(−(Kσ)²/2) is subtracted from the cosine
    // so the real part responds little to flat brightness.
    const float fK = float(TWO_PI / double(fWavelength));
    const double fKSigma = double(fK * fSpread);
    const float fDc = float(std::exp(-0.5 * fKSigma * fKSigma));
    const float fG = float(1.0 / double(fSpread * fSpread));
    const float fCos = std::cos(fOrientation);
    const float fSin = std::sin(fOrientation);
    const int nOrigin = (nSize + 1) / 2;
    for (int i = 0; i < nSize; ++i) {
        const float fY = float(i - nOrigin);
        for (int j = 0; j < nSize; ++j) {
            const float fX = float(j - nOrigin);
            // The phase runs along the rotated x axis, so the stripes lie across the orientation
            // angle. The envelope is a round Gaussian with strength 1/σ².
            const float fXr = fX * fCos - fY * fSin;
            const float fYr = fX * fSin + fY * fCos;
            const float fEnvelope = float(double(fG) * std::exp(-0.5 * double(fXr * fXr + fYr * fYr) * double(fG)));
            const double fPhase = double(fK * fXr);
            pReal[i * nSize + j] = float((std::cos(fPhase) - double(fDc)) * double(fEnvelope));
            pImag[i * nSize + j] = float(std::sin(fPhase) * double(fEnvelope));
        }
    }
    return true;
}

bool BuildExtractorTables(FeatureExtractor& extractor, int nFeatureDimension)
{
    ExtractorSettings& settings = extractor.settings;
    // The settings are reset first, so a second call starts from defaults rather than from
    // leftovers.
    settings = ExtractorSettings{};
    settings.nFaceWidth = FACE_WIDTH;
    settings.nFaceHeight = FACE_HEIGHT;
    settings.nEyeDistance = 25;
    settings.nMaskCentreColumn = 50;
    settings.nMaskReferenceRow = 50;
    settings.fEyeRowFactor = 2.0f;
    settings.nPhotometricSwitch = 48;
    if (!BuildFaceMask(settings)) return false;
    settings.nScales = GABOR_SCALES;
    settings.nOrientations = GABOR_ORIENTATIONS;
    settings.nFeatureDimension = nFeatureDimension;
    extractor.bank = GaborBank{};
    if (!BuildGaborBank(extractor.bank)) return false;
    // The grid must produce exactly 104 points, because extraction uses the static LandmarkPoints
    // table rather than this grid.
    return BuildLandmarkGrid(settings) && settings.nLandmarkCount == LANDMARK_COUNT;
}

bool LoadProjectionModel(FeatureExtractor& extractor)
{
    const std::optional<std::string> strPath = ModelFilePath(extractor.strModelFolder, "TavrinData1.dat");
    if (!strPath) return false;
    const std::optional<std::vector<BYTE>> file = ReadModelFile(*strPath);
    if (!file || file->size() < MODEL_HEADER_BYTES) return false;

    CByteReader in(*file);
    // The header holds the file length, the input and output counts and a version, all big-endian.
    const DWORD dwLength = *in.ReadU32BE();
    const WORD nInput = *in.ReadU16BE();
    const WORD nOutput = *in.ReadU16BE();
    const DWORD dwVersion = *in.ReadU32BE();
    // The stored length must equal the real file size. This rejects truncated or padded files
    // before the counts are trusted.
    if (dwLength != file->size()) return false;
    if (dwVersion != 0x01030100u) return false;
    if (int(nInput) != extractor.settings.nProjectionInput) return false;
    if (int(nOutput) < extractor.settings.nFeatureDimension) return false;
    if (ModelCheckByte(*file) != (*file)[MODEL_CHECK_BYTE_OFFSET]) return false;
    const size_t nValues = size_t(nInput) * size_t(nOutput);
    // The matrix is nInput × nOutput big-endian floats after the header. For 1872 inputs and 400
    // outputs that is 2,995,200 bytes.
    if (MODEL_HEADER_BYTES + nValues * 4 > file->size()) return false;

    (void)in.Seek(MODEL_HEADER_BYTES);
    try {
        extractor.projection.assign(nValues, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Values fill the matrix row after row, one output row of nInput weights each, matching how
    // ProjectFeatures indexes it.
    for (float& f : extractor.projection) f = *in.ReadF32BE();
    extractor.nModelInput = nInput;
    extractor.nModelOutput = nOutput;
    return true;
}

int InitFeatureExtractor(FeatureExtractor& extractor, const std::string& strFolder, int nFeatureDimension)
{
    extractor.strModelFolder = strFolder;
    // The tables built before a model failure are not cleared here; ReleaseFeatureExtractor
    // empties them.
    if (!BuildExtractorTables(extractor, nFeatureDimension) || !LoadProjectionModel(extractor))
        return EXTRACTOR_SETUP_FAILED;
    return 0;
}

int ReleaseFeatureExtractor(FeatureExtractor& extractor)
{
    // Assigning empty objects drops the buffers; the scalar settings are left as they are.
    extractor.settings.faceMask = {};
    extractor.settings.landmarkGrid = {};
    extractor.bank = GaborBank{};
    extractor.projection = {};
    extractor.nModelInput = 0;
    extractor.nModelOutput = 0;
    return 0;
}

int FeatureDimension(const FeatureExtractor& extractor) { return extractor.settings.nFeatureDimension; }

std::vector<float> LandmarkMagnitudes(const FeatureExtractor& extractor, std::span<const BYTE> face)
{
    const GaborBank& bank = extractor.bank;
    const int nColumns = extractor.settings.nFaceWidth;
    std::vector<float> values(face.size());
    // The face is converted to floats once, so every kernel reuses the same copy. It must be the
    // normalised 100 × 125 image, since landmark reads are not bounds-checked.
    for (size_t i = 0; i < face.size(); ++i) values[i] = float(face[i]);

    const auto& points = LandmarkPoints();
    std::vector<float> magnitudes(size_t(GABOR_PLANES) * LANDMARK_COUNT);
    for (int s = 0; s < bank.nScales; ++s) {
        const int n = bank.kernelSizes[size_t(s)];
        for (int o = 0; o < bank.nOrientations; ++o) {
            const size_t nOffset = bank.KernelOffset(s, o);
            const size_t nPlane = size_t(s * bank.nOrientations + o);
            for (size_t m = 0; m < points.size(); ++m) {
                float fRe = 0.0f, fIm = 0.0f;
                KernelPairResponse(values.data(), nColumns, &bank.real[nOffset], &bank.imag[nOffset], n,
                                   points[m].nColumn, points[m].nRow, fRe, fIm);
                // Layout is plane-major, where plane = scale·6 + orientation. For example, scale
                // 2, orientation 1, landmark 5 lands at 13·104 + 5 = 1357.
                magnitudes[nPlane * LANDMARK_COUNT + m] = float(std::sqrt(double(fRe * fRe + fIm * fIm)));
            }
        }
    }
    return magnitudes;
}

int ProjectFeatures(const FeatureExtractor& extractor, std::span<const BYTE> face, std::span<float> features)
{
    std::vector<float> magnitudes;
    try {
        magnitudes = LandmarkMagnitudes(extractor, face);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int nInput = extractor.nModelInput;
    // Each projection row holds nModelInput weights. More magnitudes than that would read past the
    // row, so the call gives up.
    if (int(magnitudes.size()) > nInput) return 0;
    const int nOutputs = std::min<int>(extractor.settings.nFeatureDimension, int(features.size()));
    // The whole span is zeroed, so entries beyond the feature dimension stay 0 when the caller's
    // span is longer.
    std::fill(features.begin(), features.end(), 0.0f);
    for (int j = 0; j < nOutputs; ++j) {
        // Row j exists because loading required at least nFeatureDimension output rows.
        const float* pRow = &extractor.projection[size_t(j) * size_t(nInput)];
        float fSum = 0.0f;
        for (size_t i = 0; i < magnitudes.size(); ++i) fSum += pRow[i] * magnitudes[i];
        features[size_t(j)] = fSum;
    }
    return 1;
}

int ExtractFeatures(const FeatureExtractor& extractor, const BYTE* pImage, int nWidth, int nHeight,
                    const EyePositions& eyes, std::span<float> features)
{
    if (pImage == nullptr || nWidth <= 0 || nHeight <= 0) return EXTRACTION_FAILED;
    const std::optional<std::vector<BYTE>> face = NormalizeFace(pImage, nWidth, nHeight, eyes, extractor.settings);
    if (!face) return EXTRACTION_FAILED;
    // ProjectFeatures' 1 for success is mapped to this function's 0, and its 0 to 769.
    return ProjectFeatures(extractor, *face, features) == 1 ? 0 : EXTRACTION_FAILED;
}
