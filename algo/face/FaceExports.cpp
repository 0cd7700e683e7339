// The twelve exports of the face engine: argument checks in their documented
// order, then the engine beneath, then the documented result and message.
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "FaceEngine.h"
#include "FaceMatch.h"
#include "FaceMessages.h"
#include "core/OutOfMemory.h"
#include "core/WinTypes.h"

#ifdef FACEMATCH_HAS_DETECT
#include "detect/FaceDetect.h"
#endif

namespace {

constexpr int EXTRACTOR_KIND = 1;
constexpr int MATCHER_KIND = 1;

// Copies the message text and then returns the result, so each failure path is a single return
// statement.
int Fail(char* pszMessage, int nResult, const char* pszText)
{
    CopyFaceMessage(pszMessage, pszText);
    return nResult;
}

void ReleaseDetector(FaceEngineState& engine)
{
    // The flag guards the release. It is cleared even in builds without a detector, where nothing
    // is released.
    if (!engine.bDetectorReady) return;
#ifdef FACEMATCH_HAS_DETECT
    ReleaseFaceDetector();
#endif
    engine.bDetectorReady = false;
}

// Unlike the destroy export, this leaves nExtractorKind as it is.
void ReleaseExtractorData(FaceEngineState& engine)
{
    if (engine.bExtractorAllocated) {
        ReleaseFeatureExtractor(engine.extractor);
        engine.bExtractorAllocated = false;
    }
    engine.bExtractorReady = false;
}

bool SetUpDetector()
{
#ifdef FACEMATCH_HAS_DETECT
    return SetUpFaceDetector() == 0;
#else
    return false;  // this build carries no detector
#endif
}

// Words 0, 10 and 20 of pParams each request one engine when set to 1: detector, extractor and
// matcher, set up in that order. An engine that is already ready is skipped, so repeating the call
// leaves it alone.
int InitEngines(const char* pszFolder, const int32_t* pParams, char* pszMessage)
{
    FaceEngineState& engine = Engine();
    if (pParams[0] == 1 && !engine.bDetectorReady) {
        if (!SucceedsUnlessOutOfMemory(SetUpDetector)) return Fail(pszMessage, -1, MSG_DETECT_INIT_FAILED);
        engine.bDetectorReady = true;
    }
    if (pParams[10] == 1 && !engine.bExtractorReady) {
        // The kind is cleared first so it stays 0 if set-up fails.
        engine.nExtractorKind = 0;
        if (!SucceedsUnlessOutOfMemory([&] {
                // A null folder counts as a failed set-up. The detector needs no folder.
                return pszFolder != nullptr && InitFeatureExtractor(engine.extractor, pszFolder, FEATURE_DIMENSION) == 0;
            })) {
            ReleaseFeatureExtractor(engine.extractor);  // nothing half-built stays
            // A failed extractor also releases the detector, whether it was set up by this call or
            // an earlier one.
            ReleaseDetector(engine);
            return Fail(pszMessage, -3, MSG_EXTRACT_INIT_FAILED);
        }
        engine.bExtractorAllocated = true;
        engine.nExtractorKind = EXTRACTOR_KIND;
        engine.bExtractorReady = true;
    }
    if (pParams[20] == 1 && !engine.bMatcherReady) {
        engine.nMatcherKind = 0;
        if (!SucceedsUnlessOutOfMemory([&] {
                return pszFolder != nullptr && SetUpMatcher(engine.matcher, pszFolder, FEATURE_DIMENSION) == 0;
            })) {
            ReleaseMatcher(engine.matcher);
            // A failed matcher releases both earlier engines, including ones that were ready
            // before this call.
            ReleaseDetector(engine);
            ReleaseExtractorData(engine);
            return Fail(pszMessage, -4, MSG_MATCH_INIT_FAILED);
        }
        engine.bMatcherAllocated = true;
        engine.nMatcherKind = MATCHER_KIND;
        engine.bMatcherReady = true;
    }
    return 0;
}

// Eye mode 1: the eyes come from the caller; nothing is detected, and the
// caller's face record is left untouched because no face was found.
int ExtractWithGivenEyes(const BYTE* pImage, const BYTE* pHeader, BYTE* pTemplate, int* pnSize, const int32_t* pParams,
                         EyeRecord* pCallerEyes, char* pszMessage)
{
    const int nWidth = HeaderWidth(pHeader);
    const int nHeight = HeaderHeight(pHeader);
    std::optional<std::vector<BYTE>> grey;
    // Parameter word 0 equal to 3 marks a three-byte blue-green-red image, which is converted to
    // grey first. Otherwise the image is used as grey as it stands.
    if (pParams[0] == 3) {
        grey = GreyFromColour(pImage, nWidth, nHeight);
        if (!grey) return Fail(pszMessage, -8, MSG_ALLOC_FAILED);
    }
    // grey lives to the end of the function, so pGrey stays valid through extraction and encoding.
    const BYTE* pGrey = grey ? grey->data() : pImage;
    FaceTemplateRecord work{};
    EyeRecord eyes = *pCallerEyes;
    const bool bExtracted = RunExtractionStep(Engine().extractor, pGrey, nWidth, nHeight, eyes, work);
    *pCallerEyes = eyes;
    if (!bExtracted) return Fail(pszMessage, -5, MSG_EXTRACTION_ERROR);
    // No face record is stored in this mode.
    const TemplateStatus status = StoreAndEncodeTemplate(work, eyes, nullptr, pHeader, pTemplate, pnSize);
    if (!status.Ok()) return Fail(pszMessage, status.nResult, status.pszMessage);
    return 0;
}

}  // namespace

extern "C" {

int TvrFace_GetVersion_Ex(void) noexcept { return int(TVRFACE_VERSION); }

int TvrFace_Init_Ex(const char* pszModelFolder, void* /*pReserved*/, int32_t* pParams, char* pszMessage) noexcept
{
    // The message is left untouched and the engine state unchanged.
    if (pParams == nullptr) return 0;  // no word asks for an engine
    return InitEngines(pszModelFolder, pParams, pszMessage);
}

int TvrFace_Destroy_Ex(char* /*pszMessage*/) noexcept
{
    // Each engine is released only when its flag is set, and every flag and kind is cleared, so a
    // second call releases nothing again.
    FaceEngineState& engine = Engine();
    ReleaseDetector(engine);
    if (engine.bExtractorAllocated) {
        ReleaseFeatureExtractor(engine.extractor);
        engine.bExtractorAllocated = false;
    }
    engine.bExtractorReady = false;
    engine.nExtractorKind = 0;
    if (engine.bMatcherAllocated) {
        ReleaseMatcher(engine.matcher);
        engine.bMatcherAllocated = false;
    }
    engine.bMatcherReady = false;
    engine.nMatcherKind = 0;
    return 0;
}

int TvrFace_GetMaxFeatureSize_Ex(int32_t* /*pParams*/, char* pszMessage) noexcept
{
    const FaceEngineState& engine = Engine();
    if (!engine.bExtractorReady) return Fail(pszMessage, -1, MSG_EXTRACT_NOT_INIT_MAX);
    // The result is a template size in bytes: 125 plus four per value. With 400 values this is
    // 1725.
    return 125 + 4 * FeatureDimension(engine.extractor);
}

int TvrFace_FaceDetect_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, FaceRecord* pFaces,
                          int* pnFaceCount, int32_t* pParams, char* pszMessage) noexcept
{
    if (pImage == nullptr || pHeader == nullptr || pFaces == nullptr || pnFaceCount == nullptr || pParams == nullptr ||
        pszMessage == nullptr)
        return Fail(pszMessage, -5, MSG_BUFFER_NULL);
    *pnFaceCount = 0;
    // The count is zeroed after the null checks and before the engine check, so a call on an idle
    // detector reports no faces.
    if (!Engine().bDetectorReady) return Fail(pszMessage, -1, MSG_DETECT_NOT_INIT);
#ifdef FACEMATCH_HAS_DETECT
    // A memory shortage during detection zeroes the count again, since detection may already have
    // written it.
    try {
        FaceDetectRequest request;
        request.bColour = pParams[0] == 3;
        request.nMode = pParams[1];
        request.scan = ScanSettingsFromParams(pParams);
        return RunFaceDetection(pImage, pHeader->bytes, request, reinterpret_cast<BYTE*>(pFaces), pnFaceCount,
                                pszMessage);
    } catch (const std::bad_alloc&) {
        *pnFaceCount = 0;
        return Fail(pszMessage, -3, MSG_ALLOC_FAILED);
    }
#else
    // Without a detector, every call reports that no face was found.
    return Fail(pszMessage, -4, MSG_NO_FACE);
#endif
}

int TvrFace_EyeLocate_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, const FaceRecord* pFace,
                         EyeRecord* pEyes, int32_t* pParams, char* pszMessage) noexcept
{
    if (pImage == nullptr || pHeader == nullptr || pFace == nullptr || pEyes == nullptr || pParams == nullptr ||
        pszMessage == nullptr)
        return Fail(pszMessage, -5, MSG_BUFFER_NULL);
    // Word 10 of the face record must lie in -180..180 before any location is tried.
    if (pFace->words[10] < -180 || pFace->words[10] > 180) return Fail(pszMessage, -2, MSG_PARAMETERS);
#ifdef FACEMATCH_HAS_DETECT
    try {
        return RunEyeLocation(pImage, pHeader->bytes, pParams[0] == 3, reinterpret_cast<const BYTE*>(pFace),
                              reinterpret_cast<BYTE*>(pEyes), pszMessage);
    } catch (const std::bad_alloc&) {
        return Fail(pszMessage, -3, MSG_ALLOC_FAILED);
    }
#else
    return Fail(pszMessage, -3, MSG_ALLOC_FAILED);  // this build carries no eye locator
#endif
}

int TvrFace_FeatureExtract_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, uint8_t* pTemplate,
                              int* pcbTemplate, int32_t* pParams, char* pszMessage) noexcept
{
    if (pImage == nullptr || pHeader == nullptr || pTemplate == nullptr || pcbTemplate == nullptr ||
        pParams == nullptr || pszMessage == nullptr)
        return Fail(pszMessage, -7, MSG_BUFFER_NULL);
    const FaceEngineState& engine = Engine();
    // Checks run in a fixed order. The extractor must be ready, mode 0 needs a ready detector, and
    // mode 1 needs an eye record; only then is an unknown mode rejected.
    if (!engine.bExtractorReady) return Fail(pszMessage, -5, MSG_EXTRACT_NOT_INIT);
    const int nEyeMode = pParams[FACE_PARAM_EYE_MODE];
    auto* pEyes = static_cast<EyeRecord*>(TvrFace_GetParamAddress(pParams, FACE_PARAM_EYE_RECORD));
    // Mode 0 with no detector gives -3 even when no eye record was supplied.
    if (nEyeMode == 0 && !engine.bDetectorReady) return Fail(pszMessage, -3, MSG_DETECTING_NOT_INIT);
    if (nEyeMode == 1 && pEyes == nullptr) return Fail(pszMessage, -5, MSG_NO_EYE);
    if (nEyeMode != 0 && nEyeMode != 1) return Fail(pszMessage, -5, MSG_EYE_MODE);
    try {
        if (nEyeMode == 1)
            return ExtractWithGivenEyes(pImage, pHeader->bytes, pTemplate, pcbTemplate, pParams, pEyes, pszMessage);
#ifdef FACEMATCH_HAS_DETECT
        FaceExtractRequest request;
        request.bColour = pParams[0] == 3;
        request.scan = ScanSettingsFromParams(pParams);
        request.nEyeMode = 0;
        request.pEyeRecord = reinterpret_cast<BYTE*>(pEyes);
        // The face record is copied back only when the copy-face word is 1.
        request.pFaceRecord = pParams[FACE_PARAM_COPY_FACE] == 1
                                  ? static_cast<BYTE*>(TvrFace_GetParamAddress(pParams, FACE_PARAM_FACE_RECORD))
                                  : nullptr;
        return RunFeatureExtraction(pImage, pHeader->bytes, request, pTemplate, pcbTemplate, pszMessage);
#else
        return Fail(pszMessage, -3, MSG_DETECTING_NOT_INIT);
#endif
    } catch (const std::bad_alloc&) {
        // Any allocation failure, in either mode, maps to -8.
        return Fail(pszMessage, -8, MSG_ALLOC_FAILED);
    }
}

int TvrFace_FeatureEncode_Ex(const FaceTemplateRecord* pRecord, const FaceImageHeader* pHeader, uint8_t* pTemplate,
                             int* pcbTemplate, int32_t* pParams, char* pszMessage) noexcept
{
    if (pRecord == nullptr || pHeader == nullptr || pTemplate == nullptr || pcbTemplate == nullptr ||
        pParams == nullptr || pszMessage == nullptr)
        return Fail(pszMessage, -1, MSG_BUFFER_NULL);
    // A negative capacity becomes 0, so the encoder sees an empty buffer. *pcbTemplate changes
    // only on success.
    const size_t cbCapacity = *pcbTemplate > 0 ? size_t(*pcbTemplate) : 0;
    int cbLength = 0;
    const TemplateStatus status =
        EncodeTemplate(*pRecord, pHeader->bytes, std::span<BYTE>(pTemplate, cbCapacity), cbLength);
    if (!status.Ok()) return Fail(pszMessage, status.nResult, status.pszMessage);
    *pcbTemplate = cbLength;
    return 0;
}

int TvrFace_FeatureDecode_Ex(const uint8_t* pTemplate, int cbTemplate, FaceTemplateRecord* pRecord,
                             int32_t* pParams, char* pszMessage) noexcept
{
    if (pTemplate == nullptr || pRecord == nullptr || pParams == nullptr || pszMessage == nullptr)
        return Fail(pszMessage, -1, MSG_BUFFER_NULL);
    // A negative size is refused before it is turned into a span length.
    if (cbTemplate < 0) return Fail(pszMessage, -2, MSG_SIZE_MISMATCH);
    const TemplateStatus status = DecodeTemplate(std::span<const BYTE>(pTemplate, size_t(cbTemplate)), *pRecord);
    if (!status.Ok()) return Fail(pszMessage, status.nResult, status.pszMessage);
    return 0;
}

int TvrFace_Free_FMF(FaceTemplateRecord* pRecord, char* /*pszMessage*/) noexcept
{
    // A null record is accepted and nothing is freed. The result is always 0.
    if (pRecord != nullptr) FreeTemplateRecord(*pRecord);
    return 0;
}

int TvrFace_Verify_Ex(const uint8_t* pProbe, int cbProbe, const uint8_t* pGallery, int cbGallery, int* pnScore,
                      int32_t* pParams, char* pszMessage) noexcept
{
    // The score is zeroed before any check, so every failure leaves 0 behind.
    if (pnScore != nullptr) *pnScore = 0;
    const FaceEngineState& engine = Engine();
    // Readiness is tested before the null checks, so null arguments to an idle matcher give -2.
    if (!engine.bMatcherReady) return Fail(pszMessage, -2, MSG_MATCH_NOT_INIT);
    if (pProbe == nullptr || pGallery == nullptr || pnScore == nullptr || pParams == nullptr || pszMessage == nullptr)
        return Fail(pszMessage, -1, MSG_BUFFER_NULL);

    FaceTemplateRecord probe{}, gallery{};
    if (cbProbe < 0 || !DecodeTemplate(std::span<const BYTE>(pProbe, size_t(cbProbe)), probe).Ok())
        return Fail(pszMessage, -3, MSG_DECODE_PROBE);
    if (cbGallery < 0 || !DecodeTemplate(std::span<const BYTE>(pGallery, size_t(cbGallery)), gallery).Ok()) {
        // The probe decoded just before is freed before the gallery failure is reported.
        FreeTemplateRecord(probe);
        return Fail(pszMessage, -3, MSG_DECODE_GALLERY);
    }
    int nScore = 0;
    const int nPair = ScorePair(engine.matcher, probe, gallery, nScore);
    // Both records are freed before the pair result is examined. nScore already holds the score.
    FreeTemplateRecord(probe);
    FreeTemplateRecord(gallery);
    // ScorePair's -2 (no feature block) maps to -1, and its -1 (no compatible block) maps to -4.
    if (nPair == -2) return Fail(pszMessage, -1, MSG_BUFFER_NULL);
    if (nPair == -1) return Fail(pszMessage, -4, MSG_VERSION);
    *pnScore = nScore;
    return 0;
}

int TvrFace_Search_Ex(const FaceTemplateRecord* pProbe, const FaceTemplateRecord* pGallery, int nCount,
                      int* pnScores, void* /*pReserved*/, char* pszMessage) noexcept
{
    // Every score is zeroed first. An nCount of zero or less zeroes none.
    if (pnScores != nullptr)
        for (int i = 0; i < nCount; ++i) pnScores[i] = 0;
    const FaceEngineState& engine = Engine();
    if (!engine.bMatcherReady) return Fail(pszMessage, -2, MSG_MATCH_NOT_INIT);
    if (pProbe == nullptr || pGallery == nullptr || pnScores == nullptr) return Fail(pszMessage, -1, MSG_BUFFER_NULL);
    // Scoring stops at the first failing pair: earlier entries keep their scores and later ones
    // stay 0. A version mismatch gives -3 here, not the -4 that the verify export returns.
    for (int i = 0; i < nCount; ++i) {
        const int nPair = ScorePair(engine.matcher, *pProbe, pGallery[i], pnScores[i]);
        if (nPair == -1) return Fail(pszMessage, -3, MSG_VERSION);
        if (nPair == -2) return Fail(pszMessage, -1, MSG_BUFFER_NULL);
    }
    return 0;
}

}  // extern "C"
