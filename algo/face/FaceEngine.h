// The face engine's module-wide state (set-up flags, extractor, matcher) and
// the steps shared by the exports and the extraction pipeline: colour to grey,
// the extraction step into a template record, and storing and encoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "FaceMatch.h"
#include "FaceMatcher.h"
#include "FaceTemplate.h"
#include "FeatureExtractor.h"
#include "core/WinTypes.h"

struct FaceEngineState {
    bool bDetectorReady = false;
    bool bExtractorAllocated = false;
    bool bExtractorReady = false;
    uint16_t nExtractorKind = 0;
    bool bMatcherAllocated = false;
    bool bMatcherReady = false;
    uint16_t nMatcherKind = 0;
    FeatureExtractor extractor;
    FaceMatcher matcher;
};

// The one engine of the process; the exports pass it down by reference.
FaceEngineState& Engine();

// Width and height from bytes 4-7 of a FaceImageHeader (big-endian).
int HeaderWidth(const BYTE* pHeader64);
int HeaderHeight(const BYTE* pHeader64);

// The grey copy of a blue-green-red image: (114 B + 587 G + 299 R) / 1000.
// Nothing when its size overflows or memory is short.
std::optional<std::vector<BYTE>> GreyFromColour(const BYTE* pImage, int nWidth, int nHeight);

// The extraction step: feature block 0 of the working record gets version
// 0x01030100, type 32, 1600 bytes and the 400 values of the face whose eyes
// the record gives; the block count becomes 1. false when the values cannot
// be made (the block's array is then freed and cleared).
bool RunExtractionStep(const FeatureExtractor& extractor, const BYTE* pGrey, int nWidth, int nHeight,
                       const EyeRecord& eyes, FaceTemplateRecord& work);

// Stores heap copies of the face record (when given) and the eye record in
// the working record, encodes it with the caller's header into the caller's
// buffer and frees the working record. 0 with *pnSize the template length;
// -8 "Alloc memory failed\n"; -6 with the encoder's message.
TemplateStatus StoreAndEncodeTemplate(FaceTemplateRecord& work, const EyeRecord& eyes, const FaceRecord* pFace,
                                      const BYTE* pHeader64, BYTE* pTemplate, int* pnSize);
