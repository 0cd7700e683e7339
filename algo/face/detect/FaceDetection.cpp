// Face detection over the angle scan: each angle's turned and prepared copy of
// the image is scanned, and the faces found are mapped back into the image.
#include "FaceDetection.h"

#include <algorithm>
#include <cstring>

#include "FaceEngine.h"
#include "FaceMessages.h"

// Copies words 10 to 15 as they stand, with no range checks; pnParams must hold at least 16 words,
// and sizes or steps the scan cannot use are refused later by ScanFaces, which then finds nothing.
FaceScanSettings ScanSettingsFromParams(const int32_t* pnParams)
{
    FaceScanSettings scan;
    scan.nMinFaceSize = pnParams[10];
    scan.nMaxFaceSize = pnParams[11];
    scan.nWindowStep = pnParams[12];
    scan.nMinMerged = pnParams[13];
    scan.nAngleLimit = pnParams[14];
    scan.nAngleStep = pnParams[15];
    return scan;
}

// Sizes the work image by the largest turned copy among the given angles, so the angle list {0}
// needs only width × height bytes.
bool CAngleScanner::Allocate(const BYTE* pGrey, int nWidth, int nHeight, const std::vector<int>& angles)
{
    m_pGrey = pGrey;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    const size_t cbWork = WorkImageBytesFor(nWidth, nHeight, angles);
    // A zero size for a non-empty image means a product overflowed or a turned size was negative.
    // A zero size for an empty image is legitimate, and AllocateBytes still returns one byte.
    if (cbWork == 0 && nWidth > 0 && nHeight > 0)
        return false;
    m_pWork = AllocateBytes(cbWork);
    m_pFaces.reset(new (std::nothrow) FaceCandidate[MAX_DETECTED_FACES]);
    return m_pWork && m_pFaces;
}

int CAngleScanner::ScanAt(const CFaceCascade* pCascade, const FaceScanSettings& scan, int nAngle)
{
    m_nAngle = nAngle;
    // PrepareImage smooths in place, so angle 0 scans a copy; the grey image itself stays
    // untouched for the next angle of the list.
    if (nAngle == 0) {
        std::copy(m_pGrey, m_pGrey + size_t(m_nWidth) * size_t(m_nHeight), m_pWork.get());
        m_nTurnedWidth = m_nWidth;
        m_nTurnedHeight = m_nHeight;
    } else {
        TurnImage(m_pGrey, m_nWidth, m_nHeight, nAngle, m_pWork.get(), m_nTurnedWidth, m_nTurnedHeight);
    }
    // -1 only when PrepareImage could not allocate its bordered copy; the callers report that as
    // an allocation failure.
    if (!PrepareImage(m_pWork.get(), m_nTurnedWidth, m_nTurnedHeight))
        return -1;
    m_nFaces = pCascade ? ScanFaces(*pCascade, m_pWork.get(), m_nTurnedWidth, m_nTurnedHeight, scan,
                                    std::span(m_pFaces.get(), size_t(MAX_DETECTED_FACES)))
                        : 0;
    return m_nFaces;
}

int CAngleScanner::BestFace() const
{
    // The strict comparison keeps the earlier of equal scores. With no faces index 0 comes back,
    // so callers ask only after a scan that found some.
    int nBest = 0;
    for (int i = 1; i < m_nFaces; ++i)
        if (m_pFaces[size_t(i)].fScore > m_pFaces[size_t(nBest)].fScore)
            nBest = i;
    return nBest;
}

void CAngleScanner::WriteFaceRecord(int nFace, bool bMapBack, BYTE* pRecord) const
{
    const FaceCandidate& face = m_pFaces[size_t(nFace)];
    const int32_t anBox[4] = {face.nX0, face.nY0, face.nX1, face.nY1};
    int32_t anCorners[8];
    if (bMapBack) {
        MapBoxBack(MakeTurnGeometry(m_nWidth, m_nHeight, m_nAngle), m_nWidth, m_nHeight, anBox, anCorners);
    } else {
        const int32_t anPlain[8] = {face.nX0, face.nY0, face.nX1, face.nY0, face.nX1, face.nY1, face.nX0, face.nY1};
        std::memcpy(anCorners, anPlain, sizeof anCorners);
    }
    std::memcpy(pRecord, anCorners, sizeof anCorners);
    // Score plus 0.5, clamped to the 32-bit range so the conversion stays defined, then truncated
    // toward zero: 3.7 gives 4.2 and so 4, while -1.2 gives -0.7 and so 0.
    const double dConfidence = std::clamp(double(face.fScore) + 0.5, -2147483648.0, 2147483647.0);
    const int32_t nConfidence = int32_t(dConfidence);
    const int32_t nAngle = m_nAngle;
    std::memcpy(pRecord + 10 * 4, &nAngle, 4);
    std::memcpy(pRecord + 12 * 4, &nConfidence, 4);
    // Byte 52 is the first byte of word 13; words 8, 9 and 11 and the other bytes of word 13 are
    // not written here.
    pRecord[52] = 255;
}

int RunFaceDetection(const BYTE* pImage, const BYTE* pHeader, const FaceDetectRequest& request, BYTE* pFaceRecords,
                     int* pnCount, char* pszMessage)
{
    *pnCount = 0;
    const int nWidth = HeaderWidth(pHeader);
    const int nHeight = HeaderHeight(pHeader);
    const std::vector<int> angles = BuildAngleList(request.scan.nAngleLimit, request.scan.nAngleStep);
    CAngleScanner scanner;
    std::optional<std::vector<BYTE>> grey;
    // The scanner first points at the caller's bytes. For a colour image it is switched to the
    // grey copy, which lives in this function's scope for every scan below.
    bool bReady = scanner.Allocate(pImage, nWidth, nHeight, angles);
    if (bReady && request.bColour) {
        grey = GreyFromColour(pImage, nWidth, nHeight);
        bReady = grey.has_value();
        if (bReady)
            scanner.SetImage(grey->data());
    }
    if (!bReady) {
        CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
        return -3;
    }
    const CFaceCascade* pCascade = FaceDetectorCascade();
    int nWritten = 0;
    // Mode 0 appends each angle's faces in angle order, up to 100 records. A face seen at several
    // angles is reported once per angle, and angle-0 boxes are written without mapping back.
    if (request.nMode == 0) {
        for (int nAngle : angles) {
            const int nFaces = scanner.ScanAt(pCascade, request.scan, nAngle);
            if (nFaces < 0) {
                CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
                return -3;
            }
            for (int i = 0; i < nFaces && nWritten < MAX_DETECTED_FACES; ++i, ++nWritten)
                scanner.WriteFaceRecord(i, nAngle != 0, pFaceRecords + size_t(nWritten) * FACE_RECORD_BYTES);
            if (nWritten == MAX_DETECTED_FACES)
                break;
        }
    } else if (request.nMode == 1) {
        // Mode 1 stops at the first angle of the list that finds any face and reports the best
        // face of that angle only; any other mode leaves the count at 0 and ends in -4.
        for (int nAngle : angles) {
            const int nFaces = scanner.ScanAt(pCascade, request.scan, nAngle);
            if (nFaces < 0) {
                CopyFaceMessage(pszMessage, MSG_ALLOC_FAILED);
                return -3;
            }
            if (nFaces > 0) {
                // Mapped back even at angle 0, which only clamps the corners.
                scanner.WriteFaceRecord(scanner.BestFace(), true, pFaceRecords);
                nWritten = 1;
                break;
            }
        }
    }
    *pnCount = nWritten;
    if (nWritten == 0) {
        CopyFaceMessage(pszMessage, MSG_NO_FACE);
        return -4;
    }
    return 0;
}
