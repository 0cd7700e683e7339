// The detection half of the face engine as the exports see it: the face
// detector's set-up and release, face detection over an angle scan, eye
// location inside a found face and the road from an image to a template.
//
// The exports check their arguments (null addresses, set-up state, eye mode,
// face angle) and then call one of these. Each call returns the export's own
// result code and, on failure, has already copied the export's message into
// the caller's 256-byte message buffer.
//
// Records are taken as the caller's bytes in the public layout (FaceRecord:
// 14 signed 32-bit words, 56 bytes; EyeRecord: 24 bytes; FaceImageHeader: 64
// bytes), so this header does not depend on how the public header spells
// them. Words are in the machine's byte order, as the caller's structures are.
#pragma once

#include <cstdint>

#include "core/WinTypes.h"

// ---- Detector set-up and release ----------------------------------------

// Builds the detector's working tables from the built-in cascade; the built-in
// thresholds and weights are rescaled once per process, on the first set-up.
// 0 = done, 1 = a working array could not be allocated (the detector then
// stays not set up).
int SetUpFaceDetector();

// Frees the working tables (each only when present); 0. A later set-up
// rebuilds them from the already rescaled tables.
int ReleaseFaceDetector();

// ---- Settings the exports read from FaceParams ---------------------------

// Words 10 to 15. A smallest size below 20 or a step below 1 is refused by the
// scan (it finds nothing), because the pyramid would then outgrow the scanned
// image or the window loop would not advance.
struct FaceScanSettings {
    int nMinFaceSize = 0;   // word 10: smallest face size in pixels
    int nMaxFaceSize = 0;   // word 11: largest face size in pixels
    int nWindowStep = 0;    // word 12: window step in pixels of a pyramid level
    int nMinMerged = 0;     // word 13: least total of merged windows for a face
    int nAngleLimit = 0;    // word 14: angle limit, or the one angle when the step is 0 or less
    int nAngleStep = 0;     // word 15: angle step in degrees
};

// Reads words 10 to 15 of a FaceParams block.
FaceScanSettings ScanSettingsFromParams(const int32_t* pnParams);

// ---- Face detection (TvrFace_FaceDetect_Ex after its first two checks) ----

struct FaceDetectRequest {
    bool bColour = false;       // word 0 == 3: three bytes a pixel (blue, green, red)
    int nMode = 0;              // word 1: 0 every face (up to 100), 1 the best face; others find nothing
    FaceScanSettings scan;
};

inline constexpr int FACE_RECORD_BYTES = 56;
inline constexpr int EYE_RECORD_BYTES = 24;
inline constexpr int FACE_IMAGE_HEADER_BYTES = 64;
inline constexpr int MAX_DETECTED_FACES = 100;

// pImage: the caller's image; pHeader: its FaceImageHeader (width and height
// big-endian in bytes 4-7); pFaceRecords: room for 100 FaceRecords, of which
// only words 0-7, 10, 12 and the lowest byte of word 13 are written;
// pnCount: set to the number of records written.
// Results: 0 = at least one face; -3 "Alloc memory failed\n"; -4 "No face is
// detected\n" (also for a mode other than 0 and 1, an image under 20 pixels
// and refused scan settings).
int RunFaceDetection(const BYTE* pImage, const BYTE* pHeader, const FaceDetectRequest& request,
                     BYTE* pFaceRecords, int* pnCount, char* pszMessage);

// ---- Eye location (TvrFace_EyeLocate_Ex after its null and angle checks) ----

// pFaceRecord: the face as detection reported it (corners 1 and 3 give the
// box, word 10 the angle, -180..180); pEyeRecord: filled with the two eyes in
// the caller's image, the larger x first, the pair's score and the markers.
// Results: 0 (eyes are always placed); -3 "Alloc memory failed\n".
int RunEyeLocation(const BYTE* pImage, const BYTE* pHeader, bool bColour, const BYTE* pFaceRecord,
                   BYTE* pEyeRecord, char* pszMessage);

// The eye-location driver on a prepared grey image: anBox = left, top, right,
// bottom, inclusive, in that image's pixels (a box reaching outside the image
// is clamped to it first). Clears and fills the 24-byte EyeRecord; always 0.
int LocateEyes(const BYTE* pImage, int nWidth, int nHeight, const int32_t anBox[4], BYTE* pEyeRecord);

// ---- Feature extraction (TvrFace_FeatureExtract_Ex after checks 1 to 3) ----

struct FaceExtractRequest {
    bool bColour = false;        // word 0 == 3
    FaceScanSettings scan;       // words 10-15 (eye mode 0)
    int nEyeMode = 0;            // word 20: 0 detect and locate, 1 eyes given (the export has refused others)
    BYTE* pEyeRecord = nullptr;  // word 21: the eyes in eye mode 1 (required); receives them in eye mode 0 when not null
    BYTE* pFaceRecord = nullptr; // word 23 when word 22 is 1, else null: receives the found face (eye mode 0)
};

// pTemplate, pnSize: the caller's buffer and its capacity (the template's
// length after a success). Results: 0; -1 "No face is detected\n"; -5
// "Feature extraction error\n"; -6 the encoder's message (too small a buffer:
// "Not enough memory for QFD buffer\n"); -8 "Alloc memory failed\n".
// In eye mode 1 nothing is copied out through pFaceRecord.
int RunFeatureExtraction(const BYTE* pImage, const BYTE* pHeader, const FaceExtractRequest& request,
                         BYTE* pTemplate, int* pnSize, char* pszMessage);
