// MrzScan's read: every frame through margin cropping, line finding and
// deskew, glyph cutting with gap repair, classification, then fusion of the
// frames' texts into the two lines.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/WinTypes.h"
#include "scan/EigenModel.h"
#include "scan/GlyphCutter.h"
#include "scan/LineFinder.h"
#include "scan/LineFusion.h"
#include "scan/Margin.h"

// Kept width below which a frame cropped at its right edge shows too little.
constexpr int MIN_KEPT_WIDTH = 260;

// The per-frame working set; the glyph buffers are the model's (or a tool's).
struct ScanWork {
    std::vector<BYTE> image;
    LineGlyphs lineA;  // MRZ line 2
    LineGlyphs lineB;  // MRZ line 1
    std::vector<MrzGlyphSlot> slots = std::vector<MrzGlyphSlot>(MAX_SLOTS);
};

struct FrameCut {
    MarginCrop margin;
    DeskewResult deskew;
    int nWidth = 0;  // of the deskewed image
    int nSlots = 0;
};

// The image stages of one frame; false when the frame adds nothing.
bool CutFrame(std::span<const BYTE> frame, int nWidth, int nHeight, ScanWork& work, FrameCut& cut);

// The frame column a pixel (x, y) of the deskewed image came from.
int FrameColumnOf(const FrameCut& cut, int x, int y, int nHeight);

struct MrzReadResult {
    std::string line2;  // at most 44 characters
    std::string line1;
    bool bComplete = false;
    MrzLinePair pair;  // as stitched, before the cut to 44 characters
};

// Closes the pair and cuts both lines to 44 characters: complete when the
// pair holds exactly 44 positions, none unread, and line 2's check digits
// hold.
void FinishRead(const MrzLinePair& pair, MrzReadResult& result);

// Reads the frames from the last to the first.
MrzReadResult ReadMrzFrames(MrzModel& model, std::span<const BYTE* const> frames, int nWidth, int nHeight);
