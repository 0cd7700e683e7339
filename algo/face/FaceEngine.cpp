// Engine state and the extraction steps shared by the exports and the
// detection pipeline.
#include "FaceEngine.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "FaceMessages.h"
#include "core/Checked.h"

FaceEngineState& Engine()
{
    // This is a function-local static: it is built on the first call and shared by every later
    // caller.
    static FaceEngineState s_engine;
    return s_engine;
}

// The bytes are read big-endian: 0x01 then 0x40 give width 320.
int HeaderWidth(const BYTE* pHeader64) { return (int(pHeader64[4]) << 8) | pHeader64[5]; }
int HeaderHeight(const BYTE* pHeader64) { return (int(pHeader64[6]) << 8) | pHeader64[7]; }

std::optional<std::vector<BYTE>> GreyFromColour(const BYTE* pImage, int nWidth, int nHeight)
{
    size_t nPixels = 0;
    // Negative sizes and a width × height product that overflows size_t are rejected. pImage must
    // hold three bytes per pixel.
    if (nWidth < 0 || nHeight < 0 || !CheckedMul(size_t(nWidth), size_t(nHeight), nPixels)) return std::nullopt;
    std::vector<BYTE> grey;
    try {
        grey.resize(nPixels);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (size_t i = 0; i < nPixels; ++i) {
        const BYTE* pPixel = pImage + 3 * i;
        // The weights sum to 1000, so white (255, 255, 255) stays 255. Pure red gives 299 × 255 /
        // 1000 = 76 after truncation.
        grey[i] = BYTE((114 * int(pPixel[0]) + 587 * int(pPixel[1]) + 299 * int(pPixel[2])) / 1000);
    }
    return grey;
}

bool RunExtractionStep(const FeatureExtractor& extractor, const BYTE* pGrey, int nWidth, int nHeight,
                       const EyeRecord& eyes, FaceTemplateRecord& work)
{
    const int nDimension = FeatureDimension(extractor);
    float* pValues = static_cast<float*>(std::calloc(size_t(nDimension), sizeof(float)));
    if (pValues == nullptr) return false;
    // The block's fields are filled before extraction, so on failure they stay set while its array
    // is freed and nulled. nBlocks stays as the caller left it.
    work.versions[0] = TVRFACE_VERSION;
    work.types[0] = FACE_FEATURE_TYPE;
    work.cbValues[0] = nDimension * int32_t(sizeof(float));
    work.pValues[0] = pValues;
    const EyePositions positions{eyes.nFirstX, eyes.nFirstY, eyes.nSecondX, eyes.nSecondY};
    if (ExtractFeatures(extractor, pGrey, nWidth, nHeight, positions, std::span<float>(pValues, size_t(nDimension))) != 0) {
        std::free(pValues);
        work.pValues[0] = nullptr;
        return false;
    }
    work.nBlocks = 1;
    return true;
}

TemplateStatus StoreAndEncodeTemplate(FaceTemplateRecord& work, const EyeRecord& eyes, const FaceRecord* pFace,
                                      const BYTE* pHeader64, BYTE* pTemplate, int* pnSize)
{
    if (pFace != nullptr) {
        work.pFace = static_cast<FaceRecord*>(std::malloc(sizeof(FaceRecord)));
        if (work.pFace == nullptr) {
            FreeTemplateRecord(work);
            return TemplateStatus{-8, MSG_ALLOC_FAILED};
        }
        std::memcpy(work.pFace, pFace, sizeof(FaceRecord));
    }
    work.pEyes = static_cast<EyeRecord*>(std::malloc(sizeof(EyeRecord)));
    if (work.pEyes == nullptr) {
        FreeTemplateRecord(work);
        return TemplateStatus{-8, MSG_ALLOC_FAILED};
    }
    std::memcpy(work.pEyes, &eyes, sizeof(EyeRecord));
    // A negative *pnSize is treated as no room at all.
    const size_t cbCapacity = *pnSize > 0 ? size_t(*pnSize) : 0;
    int cbLength = 0;
    TemplateStatus status = EncodeTemplate(work, pHeader64, std::span<BYTE>(pTemplate, cbCapacity), cbLength);
    // The working record is freed on every path out, including both allocation failures, so the
    // caller must not use its blocks afterwards.
    FreeTemplateRecord(work);
    // The encoder's own result code is replaced by -6. *pnSize changes only on success.
    if (!status.Ok()) return TemplateStatus{-6, status.pszMessage};
    *pnSize = cbLength;
    return {};
}
