// The angle scan shared by face detection and feature extraction: the work
// image (the image copied or turned by each angle, then prepared), the scan
// of it and the faces of the last scan.
#pragma once

#include <memory>
#include <vector>

#include "FaceDetect.h"
#include "FaceImage.h"
#include "FaceScan.h"

class CAngleScanner
{
public:
    // The work image (as large as the image turned by any of the angles) and
    // room for 100 faces; false when memory is short.
    bool Allocate(const BYTE* pGrey, int nWidth, int nHeight, const std::vector<int>& angles);
    // Another image of the same size (the grey copy of a colour one).
    void SetImage(const BYTE* pGrey) { m_pGrey = pGrey; }

    // Copies (angle 0) or turns the image into the work image, prepares and
    // scans it: the number of faces, or -1 when the preparation runs out of
    // memory. A null cascade finds nothing.
    int ScanAt(const CFaceCascade* pCascade, const FaceScanSettings& scan, int nAngle);

    // Index of the face with the highest score, the first of equals.
    int BestFace() const;
    const FaceCandidate& Face(int i) const { return m_pFaces[size_t(i)]; }

    // Words 0-7 (corners, mapped back into the image when asked), 10 (the
    // angle), 12 (score + 0.5, truncated) and byte 52 (255) of a FaceRecord;
    // the other words are left as they are.
    void WriteFaceRecord(int nFace, bool bMapBack, BYTE* pRecord) const;

    const BYTE* WorkImage() const { return m_pWork.get(); }
    int TurnedWidth() const { return m_nTurnedWidth; }
    int TurnedHeight() const { return m_nTurnedHeight; }
    int Angle() const { return m_nAngle; }

private:
    const BYTE* m_pGrey = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    std::unique_ptr<BYTE[]> m_pWork;
    std::unique_ptr<FaceCandidate[]> m_pFaces;
    int m_nFaces = 0;
    int m_nAngle = 0;
    int m_nTurnedWidth = 0, m_nTurnedHeight = 0;
};
