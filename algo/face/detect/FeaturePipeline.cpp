// The road from an image to a face template: the best face of the first
// angle that shows one, its eyes (searched in the turned image and mapped
// back), the 400 feature values from the unturned image, and the encoding.
#include <cstring>

#include "EyeLocation.h"
#include "FaceDetect.h"
#include "FaceDetection.h"
#include "FaceEngine.h"
#include "FaceMessages.h"

// Turns an image and its header into a face template. A colour request is first made grey. Eye
// mode 1 takes the caller's eye record as given and skips the scan. Otherwise the scan angles are
// tried in order until one shows a face, the best face's eyes are found in the scanner's turned
// work image and mapped back to the unturned image, and its face record is written. The 400
// feature values are then extracted from the unturned grey image and encoded. Failures return -8
// (allocation), -1 (no face), -5 (extraction) or the encoder's code, each with its message.
int RunFeatureExtraction(const BYTE* pImage, const BYTE* pHeader, const FaceExtractRequest& request, BYTE* pTemplate,
                         int* pnSize, char* pszMessage)
{
    auto fail = [pszMessage](int nResult, const char* pszText) {
        CopyFaceMessage(pszMessage, pszText);
        return nResult;
    };
    const int nWidth = HeaderWidth(pHeader);
    const int nHeight = HeaderHeight(pHeader);
    std::optional<std::vector<BYTE>> grey;
    if (request.bColour) {
        grey = GreyFromColour(pImage, nWidth, nHeight);
        if (!grey)
            return fail(-8, MSG_ALLOC_FAILED);
    }
    // pGrey points into grey after a conversion, so grey has to stay alive until the extraction
    // step below has read it.
    const BYTE* pGrey = grey ? grey->data() : pImage;
    FaceTemplateRecord work{};
    EyeRecord eyes{};
    FaceRecord face{};

    // With eye mode 1 no scan runs, so face stays zeroed and is neither copied out nor handed to
    // the encoder.
    if (request.nEyeMode == 1) {
        std::memcpy(&eyes, request.pEyeRecord, sizeof eyes);
    } else {
        const std::vector<int> angles = BuildAngleList(request.scan.nAngleLimit, request.scan.nAngleStep);
        CAngleScanner scanner;
        if (!scanner.Allocate(pGrey, nWidth, nHeight, angles))
            return fail(-8, MSG_ALLOC_FAILED);
        bool bFound = false;
        // The loop stops at the first angle with at least one face, so BestFace, WorkImage and
        // Angle below all read the scanner's state for that angle.
        for (int nAngle : angles) {
            const int nFaces = scanner.ScanAt(FaceDetectorCascade(), request.scan, nAngle);
            if (nFaces < 0)
                return fail(-8, MSG_ALLOC_FAILED);
            if (nFaces > 0) {
                bFound = true;
                break;
            }
        }
        if (!bFound)
            return fail(-1, MSG_NO_FACE);
        const int nBest = scanner.BestFace();
        const FaceCandidate& best = scanner.Face(nBest);
        const int32_t anBox[4] = {best.nX0, best.nY0, best.nX1, best.nY1};
        BYTE turnedEyes[EYE_RECORD_BYTES];
        // The box is in the turned image, so the eyes are searched there. MapEyesBack then uses
        // the unturned size and the found angle to bring them into the image that extraction
        // reads.
        LocateEyes(scanner.WorkImage(), scanner.TurnedWidth(), scanner.TurnedHeight(), anBox, turnedEyes);
        BYTE mapped[EYE_RECORD_BYTES] = {};
        MapEyesBack(turnedEyes, MakeTurnGeometry(nWidth, nHeight, scanner.Angle()), nWidth, nHeight, mapped);
        std::memcpy(&eyes, mapped, sizeof eyes);
        scanner.WriteFaceRecord(nBest, true, reinterpret_cast<BYTE*>(&face));
    }

    const bool bExtracted = RunExtractionStep(Engine().extractor, pGrey, nWidth, nHeight, eyes, work);
    // The located eyes and the found face go out whatever the extraction did.
    if (request.pEyeRecord != nullptr && request.nEyeMode == 0)
        std::memcpy(request.pEyeRecord, &eyes, sizeof eyes);
    if (request.pFaceRecord != nullptr && request.nEyeMode == 0)
        std::memcpy(request.pFaceRecord, &face, sizeof face);
    if (!bExtracted)
        return fail(-5, MSG_EXTRACTION_ERROR);
    // The face record goes to the encoder only when this call found it.
    const TemplateStatus status = StoreAndEncodeTemplate(work, eyes, request.nEyeMode == 0 ? &face : nullptr, pHeader,
                                                         pTemplate, pnSize);
    if (!status.Ok())
        return fail(status.nResult, status.pszMessage);
    return 0;
}
