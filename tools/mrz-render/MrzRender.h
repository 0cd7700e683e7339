// Synthetic MRZ pictures for the model tools, the accuracy runs and the
// tests: TD3 texts with valid check digits, printed in OCR-B (rendered with
// FreeType from Debian's fonts-ocr-b) and photographed the way the MRZ
// camera sees a page: scale, slant, rotation, blur, ink spread, uneven light,
// noise, and the dark space beyond the page's edges.
//
// Every picture is returned in the readers' memory layout: bottom-up, so
// MRZ line 2 is nearer row 0, columns in reading order.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct MrzText {
    std::string line1;  // document code, issuing state, names
    std::string line2;  // document number, nationality, dates, sex, personal number
};

// A random TD3 zone with correct check digits.
MrzText RandomTd3Text(std::mt19937& rng);
char Td3CheckDigit(const std::string& field);

// How a zone is printed and photographed. Lengths in pixels of the picture.
struct PrintStyle {
    double dEm = 49.0;            // font size (one em)
    double dPitch = 35.0;         // advance from one character to the next
    double dLineSpacing = 66.0;   // line 1 baseline to line 2 baseline
    double dRotation = 0.0;       // radians, whole zone
    double dItalic = 0.0;         // glyph shear, x per y
    double dBlur = 0.8;           // Gaussian sigma
    double dInkSpread = 0.0;      // -0.3 thin .. +0.3 bold
    int nPaper = 200;             // paper grey level
    int nInk = 40;                // ink grey level
    double dLightX = 0.0;         // relative change of light across the picture
    double dLightY = 0.0;
    double dNoise = 3.0;          // sigma of the grey noise
    int nOutside = 8;             // grey level beyond the page's edges
};

// Where one character of the zone lies in a returned picture.
struct CharPlacement {
    int nLine = 0;   // 1 or 2
    int nIndex = 0;  // 0..43
    double dCentreX = 0.0;
    double dCentreY = 0.0;  // memory rows (bottom-up)
};

struct GreyPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
    std::vector<CharPlacement> chars;
};

// Whether the OCR-B font could be loaded (the path can be overridden by
// TVR_OCRB_FONT).
bool MrzFontAvailable();

// One picture of the whole zone on paper: nMarginX columns and nMarginY rows
// of paper around the text (MrzCore's input).
GreyPicture RenderMrzPage(const MrzText& text, const PrintStyle& style, int nMarginX, int nMarginY, uint32_t nSeed);

// A swipe: the page moves across the camera's nWidth x nHeight view, so
// that frame 0 shows the zone's right end and the last frame its left end.
// Successive views move by dStep columns; nJitter rows of vertical shake.
struct SwipeStyle {
    int nWidth = 520;
    int nHeight = 280;
    double dStep = 100.0;
    int nJitterRows = 2;
    double dLine1CentreY = 110.0;  // top-first picture rows of the line centres' middle
    int nPageMargin = 60;          // paper before the first and after the last character
};
std::vector<GreyPicture> RenderSwipe(const MrzText& text, const PrintStyle& style, const SwipeStyle& swipe,
                                     uint32_t nSeed);
