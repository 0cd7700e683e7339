// The face entries of the SDK: each fills the parameter block and image
// header the face engine expects, calls it, and hands back its result. The
// engine's message text stays inside.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FaceMatch.h"
#include "Identify.h"
#include "core/TerminalRoot.h"

namespace {

constexpr int FACE_LIST_SIZE = 100;
constexpr int MESSAGE_SIZE = 256;
// The header carries each side in 16 bits.
constexpr int FACE_MAX_SIDE = 0xFFFF;

// A parameter block, cleared for every call.
struct FaceParams {
    std::array<int32_t, FACE_PARAM_COUNT> words{};
    int32_t* Data() { return words.data(); }
};

// The engine's message buffer: filled on failure, never shown to the caller.
struct FaceMessage {
    char szText[MESSAGE_SIZE] = {};
};

FaceImageHeader HeaderFor(int nWidth, int nHeight)
{
    FaceImageHeader header{};
    header.bytes[4] = static_cast<uint8_t>((unsigned(nWidth) >> 8) & 0xFF);
    header.bytes[5] = static_cast<uint8_t>(unsigned(nWidth) & 0xFF);
    header.bytes[6] = static_cast<uint8_t>((unsigned(nHeight) >> 8) & 0xFF);
    header.bytes[7] = static_cast<uint8_t>(unsigned(nHeight) & 0xFF);
    return header;
}

// The engine reads the whole image the header describes at the pixel size
// of word 0: a side the header cannot carry, or less than a byte a pixel,
// would have it read past the caller's image.
bool IsImageShapeUsable(int nWidth, int nHeight, int nBitsPerPixel)
{
    return nWidth >= 1 && nHeight >= 1 && nWidth <= FACE_MAX_SIDE && nHeight <= FACE_MAX_SIDE && nBitsPerPixel >= 8;
}

// Words 0 and 10 to 15 as detection and extraction both set them.
void SetScanWords(FaceParams& params, int nWidth, int nHeight, int nBitsPerPixel, int nSetting)
{
    params.words[FACE_PARAM_PIXEL_BYTES] = nBitsPerPixel / 8;
    params.words[FACE_PARAM_MIN_FACE] = nSetting;
    params.words[FACE_PARAM_MAX_FACE] = std::min(nWidth, nHeight);
    params.words[FACE_PARAM_STEP] = 2;
    params.words[FACE_PARAM_MIN_MERGED] = 2;
    params.words[FACE_PARAM_ANGLE] = 0;
    params.words[FACE_PARAM_ANGLE_STEP] = 0;
}

}  // namespace

extern "C" int FACE_InitFaceSdk(const char* folder) noexcept
{
    FaceParams params;
    params.words[0] = 1;   // detector
    params.words[5] = 1;
    params.words[10] = 1;  // extractor
    params.words[20] = 1;  // matcher
    char reserved[MESSAGE_SIZE] = {};
    FaceMessage message;
    if (TvrFace_Init_Ex(folder, reserved, params.Data(), message.szText) != 0) {
        // Nothing half set up stays behind a failed start.
        TvrFace_Destroy_Ex(message.szText);
        return -1;
    }
    return 0;
}

extern "C" int FACE_Init(void) noexcept
{
    // The terminal keeps the face models in its Windows folder.
    try {
        Result<std::filesystem::path> folder = ResolveTerminalPath(L"/windows/");
        if (!folder) return -1;
        const std::string strFolder = folder.Value().string() + "/";
        return FACE_InitFaceSdk(strFolder.c_str());
    } catch (...) {
        return -1;
    }
}

extern "C" int FACE_GetMaxFeatureSize(void) noexcept
{
    FaceParams params;
    FaceMessage message;
    return TvrFace_GetMaxFeatureSize_Ex(params.Data(), message.szText);
}

extern "C" int FACE_DetectFace(const unsigned char* image, int width, int height, int bitsPerPixel,
                               int setting) noexcept
{
    if (!IsImageShapeUsable(width, height, bitsPerPixel)) return -1;
    std::vector<FaceRecord> faces;
    try {
        faces.resize(FACE_LIST_SIZE);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    FaceParams params;
    SetScanWords(params, width, height, bitsPerPixel, setting);
    params.words[FACE_PARAM_DETECT_MODE] = 1;
    const FaceImageHeader header = HeaderFor(width, height);
    int nCount = 0;
    FaceMessage message;
    return TvrFace_FaceDetect_Ex(image, &header, faces.data(), &nCount, params.Data(), message.szText);
}

extern "C" int FACE_ExtractFeature(const unsigned char* image, int width, int height, int bitsPerPixel,
                                   unsigned char* feature, int* size, int setting) noexcept
{
    FaceMessage message;
    FaceParams sizeParams;
    const int nMaxSize = TvrFace_GetMaxFeatureSize_Ex(sizeParams.Data(), message.szText);
    if (feature == nullptr || size == nullptr || *size < nMaxSize) return -1;
    if (!IsImageShapeUsable(width, height, bitsPerPixel)) return -1;

    EyeRecord eyes{};
    FaceRecord face{};
    FaceParams params;
    SetScanWords(params, width, height, bitsPerPixel, setting);
    params.words[FACE_PARAM_EYE_MODE] = 0;  // locate the eyes
    TvrFace_SetParamAddress(params.Data(), FACE_PARAM_EYE_RECORD, &eyes);
    params.words[FACE_PARAM_COPY_FACE] = 1;
    TvrFace_SetParamAddress(params.Data(), FACE_PARAM_FACE_RECORD, &face);
    const FaceImageHeader header = HeaderFor(width, height);
    int nLength = nMaxSize;
    const int nResult = TvrFace_FeatureExtract_Ex(image, &header, feature, &nLength, params.Data(), message.szText);
    *size = nLength;
    return nResult;
}

extern "C" int FACE_Verify(const unsigned char* probe, int probeLength, const unsigned char* gallery,
                           int galleryLength, int* score) noexcept
{
    FaceParams params;
    FaceMessage message;
    return TvrFace_Verify_Ex(probe, probeLength, gallery, galleryLength, score, params.Data(), message.szText);
}

extern "C" int FACE_DestroyFaceSdk(void) noexcept
{
    FaceMessage message;
    return TvrFace_Destroy_Ex(message.szText) != 0 ? -1 : 0;
}

extern "C" int FACE_Exit(void) noexcept
{
    return FACE_DestroyFaceSdk();
}
