/*
 * Renders TD3 machine-readable zones in OCR-B into synthetic grey pictures for training and
 * testing the readers. RandomTd3Text builds two 44-character lines with correct check digits.
 * PrintZone draws them through FreeType into a float coverage canvas and records each character's
 * centre. DevelopInk then applies ink spread and blur, and Photograph turns coverage into grey
 * levels with uneven light, an outside area and noise. RenderMrzPage photographs one whole page;
 * RenderSwipe prints the zone on a long strip and takes overlapping frames moving leftwards,
 * carrying the visible character centres along. Both flip rows to bottom-up order last. The font
 * face is one process-wide object whose size and transform are set under its mutex.
 */
#include "MrzRender.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* DEFAULT_FONT = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

class COcrbFont
{
public:
    COcrbFont()
    {
        // An environment variable can override the default font path.
        const char* pszPath = std::getenv("TVR_OCRB_FONT");
        // If FreeType cannot start, the face stays null, so IsLoaded reports false and rendering
        // returns empty pictures.
        if (FT_Init_FreeType(&m_library) != 0) return;
        if (FT_New_Face(m_library, pszPath != nullptr ? pszPath : DEFAULT_FONT, 0, &m_face) != 0) m_face = nullptr;
    }
    ~COcrbFont()
    {
        if (m_face != nullptr) FT_Done_Face(m_face);
        if (m_library != nullptr) FT_Done_FreeType(m_library);
    }
    bool IsLoaded() const { return m_face != nullptr; }
    FT_Face Face() const { return m_face; }
    std::mutex& Lock() { return m_lock; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    std::mutex m_lock;
};

COcrbFont& Font()
{
    // Function-local static: the font is opened once, on first use, and released when the program
    // exits.
    static COcrbFont s_font;
    return s_font;
}

struct Canvas {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<float> values;
    // Row-major with no bounds check; callers clamp or test coordinates first.
    float& At(int x, int y) { return values[size_t(y) * size_t(nWidth) + size_t(x)]; }
    float At(int x, int y) const { return values[size_t(y) * size_t(nWidth) + size_t(x)]; }
};

Canvas MakeCanvas(int nWidth, int nHeight, float fValue = 0.0f)
{
    Canvas canvas;
    canvas.nWidth = nWidth;
    canvas.nHeight = nHeight;
    canvas.values.assign(size_t(nWidth) * size_t(nHeight), fValue);
    return canvas;
}

double Uniform(std::mt19937& rng, double a, double b) { return a + (b - a) * (double(rng()) / 4294967296.0); }

double Gaussian(std::mt19937& rng)
{
    // Box-Muller method: the lower bound of 1e-12 keeps log away from zero, and the result is a
    // standard normal value.
    double u1 = Uniform(rng, 1e-12, 1.0);
    double u2 = Uniform(rng, 0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

void BlurCanvas(Canvas& canvas, double dSigma)
{
    // Very small sigmas are treated as no blur at all.
    if (dSigma < 0.05) return;
    // The radius covers three sigmas: for example, sigma 1.9 gives radius 6 and 13 taps.
    const int nRadius = std::max(1, int(std::ceil(dSigma * 3.0)));
    std::vector<float> kernel(size_t(2 * nRadius + 1));
    float fSum = 0.0f;
    for (int i = -nRadius; i <= nRadius; ++i) {
        kernel[size_t(i + nRadius)] = float(std::exp(-0.5 * i * i / (dSigma * dSigma)));
        fSum += kernel[size_t(i + nRadius)];
    }
    // Normalising the taps keeps flat regions at their value, so blur moves ink around without
    // changing its total.
    for (float& f : kernel) f /= fSum;
    Canvas temp = canvas;
    for (int y = 0; y < canvas.nHeight; ++y)
        for (int x = 0; x < canvas.nWidth; ++x) {
            float f = 0.0f;
            // Horizontal pass into the copy, repeating edge pixels; the vertical pass below reads
            // that copy and writes back, which makes a separable two-dimensional Gaussian.
            for (int i = -nRadius; i <= nRadius; ++i) f += kernel[size_t(i + nRadius)] * canvas.At(std::clamp(x + i, 0, canvas.nWidth - 1), y);
            temp.At(x, y) = f;
        }
    for (int y = 0; y < canvas.nHeight; ++y)
        for (int x = 0; x < canvas.nWidth; ++x) {
            float f = 0.0f;
            for (int i = -nRadius; i <= nRadius; ++i) f += kernel[size_t(i + nRadius)] * temp.At(x, std::clamp(y + i, 0, canvas.nHeight - 1));
            canvas.At(x, y) = f;
        }
}

// Prints both lines into the coverage canvas with the first character's pen
// at (dX0, dBaseline1) before rotation about (dPivotX, dPivotY); records the
// centres of the characters (top-first rows).
void PrintZone(Canvas& canvas, const MrzText& text, const PrintStyle& style, double dX0, double dBaseline1,
               std::vector<CharPlacement>& placements)
{
    COcrbFont& font = Font();
    // The lock is held for the whole zone because character size and transform are state of the
    // shared face.
    std::lock_guard<std::mutex> lock(font.Lock());
    FT_Face face = font.Face();
    // At 72 dpi one point is one pixel, so the em is dEm pixels, given in 26.6 fixed point.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(style.dEm * 64.0)), 72, 72);
    const double c = std::cos(style.dRotation);
    const double s = std::sin(style.dRotation);
    // The zone rotates about its middle: 22 pitches along, which is half of 44 characters, and
    // halfway between the two baselines.
    const double dPivotX = dX0 + style.dPitch * 22.0;
    const double dPivotY = dBaseline1 + style.dLineSpacing / 2.0;
    // Outline transform in FreeType's y-up space: the picture's rotation and
    // the italic shear.
    FT_Matrix matrix;
    matrix.xx = FT_Fixed(std::lround((c) * 65536.0));
    // The shear adds dItalic times y to x before the rotation; the sine terms carry opposite signs
    // from a y-down rotation because FreeType's y axis points up.
    matrix.xy = FT_Fixed(std::lround((c * style.dItalic + s) * 65536.0));
    matrix.yx = FT_Fixed(std::lround((-s) * 65536.0));
    matrix.yy = FT_Fixed(std::lround((-s * style.dItalic + c) * 65536.0));
    for (int nLine = 1; nLine <= 2; ++nLine) {
        const std::string& line = nLine == 1 ? text.line1 : text.line2;
        const double dBaseline = dBaseline1 + (nLine == 2 ? style.dLineSpacing : 0.0);
        for (size_t i = 0; i < line.size(); ++i) {
            // The pen position is taken relative to the pivot and then rotated; both lines share
            // the pivot, so they rotate as one block.
            const double ux = dX0 + style.dPitch * double(i) - dPivotX;
            const double uy = dBaseline - dPivotY;
            const double px = dPivotX + c * ux - s * uy;
            const double py = dPivotY + s * ux + c * uy;
            const double fx = std::floor(px);
            const double fy = std::floor(py);
            FT_Vector delta;
            // Only the sub-pixel part of the pen goes to FreeType in 1/64 pixel units, with y
            // negated for its y-up axis, while the whole-pixel part positions the bitmap below.
            delta.x = FT_Pos(std::lround((px - fx) * 64.0));
            delta.y = FT_Pos(std::lround(-(py - fy) * 64.0));
            FT_Set_Transform(face, &matrix, &delta);
            // A character FreeType cannot load is skipped entirely, leaving no ink and no
            // placement for it.
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(line[i])),
                             FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            const int nLeft = int(fx) + glyph->bitmap_left;
            // bitmap_top counts upward from the pen, so it is subtracted to get a y-down row.
            const int nTop = int(fy) - glyph->bitmap_top;
            for (unsigned r = 0; r < glyph->bitmap.rows; ++r) {
                for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
                    const float fCover = glyph->bitmap.buffer[size_t(r) * size_t(std::abs(glyph->bitmap.pitch)) + col] / 255.0f;
                    const int x = nLeft + int(col);
                    const int y = nTop + int(r);
                    if (fCover <= 0.0f || x < 0 || y < 0 || x >= canvas.nWidth || y >= canvas.nHeight) continue;
                    // Coverage adds up but is capped at 1, so overlapping glyphs never exceed full
                    // ink.
                    canvas.At(x, y) = std::min(1.0f, canvas.At(x, y) + fCover);
                }
            }
            // The centre of the character cell: halfway along the advance,
            // halfway up the capitals (0.36 em above the baseline).
            const double cx = ux + style.dPitch * 0.5;
            // At 50 pixels an em, the centre is 18 pixels above the baseline before rotation.
            const double cy = uy - style.dEm * 0.36;
            CharPlacement placement;
            placement.nLine = nLine;
            placement.nIndex = int(i);
            placement.dCentreX = dPivotX + c * cx - s * cy;
            placement.dCentreY = dPivotY + s * cx + c * cy;
            placements.push_back(placement);
        }
    }
    // The transform is reset so that later loads from the shared face start untransformed.
    FT_Set_Transform(face, nullptr, nullptr);
}

// Ink spread of the print, then the camera's blur.
void DevelopInk(Canvas& coverage, const PrintStyle& style)
{
    // A light fixed blur first, so that the exponent below can thicken or thin strokes at their
    // soft edges.
    BlurCanvas(coverage, 0.6);
    // Positive spread lowers the exponent and darkens partial coverage: with spread 0.2 the
    // exponent is 0.6 and coverage 0.5 becomes about 0.66; with spread -0.1 the exponent is 1.2
    // and 0.5 becomes about 0.44.
    const double dExponent = std::clamp(1.0 - 2.0 * style.dInkSpread, 0.3, 3.0);
    for (float& f : coverage.values) f = float(std::pow(std::clamp(double(f), 0.0, 1.0), dExponent));
    BlurCanvas(coverage, style.dBlur);
}

// Grey levels of a view: paper under uneven light, ink, the outside, noise.
std::vector<uint8_t> Photograph(const Canvas& coverage, const Canvas& page, int x0, int y0, int nWidth, int nHeight,
                                const PrintStyle& style, std::mt19937& rng)
{
    std::vector<uint8_t> pixels(size_t(nWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            // View pixels beyond the canvas repeat its edge values.
            const int sx = std::clamp(x0 + x, 0, coverage.nWidth - 1);
            const int sy = std::clamp(y0 + y, 0, coverage.nHeight - 1);
            // Light varies linearly across the view, from 1 - dLightX/2 at the left edge to nearly
            // 1 + dLightX/2 at the right, and likewise down the view.
            const double dLight = 1.0 + style.dLightX * (double(x) / nWidth - 0.5) + style.dLightY * (double(y) / nHeight - 0.5);
            const double dPaper = style.nPaper * dLight;
            const double dInk = style.nInk * dLight;
            const double dCover = coverage.At(sx, sy);
            const double dOnPage = page.At(sx, sy);
            // Coverage blends paper toward ink: for example, paper 200, ink 40 and coverage 0.5
            // give 120 before the page mask and noise.
            double v = dPaper - dCover * (dPaper - dInk);
            // Where the page mask is below 1, the value fades toward the dark outside level,
            // giving the soft page edge.
            v = dOnPage * v + (1.0 - dOnPage) * style.nOutside;
            v += style.dNoise * Gaussian(rng);
            pixels[size_t(y) * nWidth + x] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return pixels;
}

// Top-first picture rows to the readers' bottom-up memory rows.
void FlipRows(GreyPicture& picture)
{
    // Row y swaps with row height - 1 - y; with an odd height the middle row stays where it is.
    for (int y = 0; y < picture.nHeight / 2; ++y)
        std::swap_ranges(picture.pixels.begin() + long(size_t(y) * picture.nWidth),
                         picture.pixels.begin() + long(size_t(y + 1) * picture.nWidth),
                         picture.pixels.begin() + long(size_t(picture.nHeight - 1 - y) * picture.nWidth));
    // Character centres get the same mirroring, so they stay valid for the flipped pixels.
    for (CharPlacement& placement : picture.chars) placement.dCentreY = picture.nHeight - 1 - placement.dCentreY;
}

std::string RandomName(std::mt19937& rng)
{
    static const char* SYLLABLES[] = {"AN", "BE", "CO", "DA", "EL", "FI", "GU", "HA", "IN", "JO", "KE", "LU", "MA",
                                      "NO", "OR", "PE", "QU", "RI", "SA", "TO", "UL", "VA", "WE", "XI", "YO", "ZE",
                                      "SCH", "MI", "ST", "KR", "VZ", "OX", "JQ", "WY"};
    std::string name;
    // Names have 1 to 4 syllables, drawn with replacement from the table.
    const int nSyllables = 1 + int(rng() % 4);
    for (int i = 0; i < nSyllables; ++i) name += SYLLABLES[rng() % (sizeof(SYLLABLES) / sizeof(SYLLABLES[0]))];
    return name;
}

std::string RandomLetters(std::mt19937& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += char('A' + rng() % 26);
    return s;
}


std::string RandomDate(std::mt19937& rng)
{
    // Six digits plus the terminator fit the 8-byte buffer. Days run only from 1 to 28, so every
    // month gives a real date; years are two digits from 00 to 99.
    char sz[8];
    std::snprintf(sz, sizeof(sz), "%02u%02u%02u", unsigned(rng() % 100), unsigned(1 + rng() % 12), unsigned(1 + rng() % 28));
    return sz;
}

// Letters of document and personal numbers: both readers take O there as
// the digit 0 (and MrzCore Z as 2), as issuers avoid those letters in numbers.
char NumberLetter(std::mt19937& rng)
{
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNPQRSTUVWXY";
    // Subtracting 1 from the size leaves out the terminating null, so only the 24 letters can be
    // drawn.
    return LETTERS[rng() % (sizeof(LETTERS) - 1)];
}

std::string PadFillers(std::string s, size_t nLength)
{
    // Truncates over-long text, then pads with fillers to exactly nLength characters.
    if (s.size() > nLength) s.resize(nLength);
    s.append(nLength - s.size(), '<');
    return s;
}

}  // namespace

char Td3CheckDigit(const std::string& field)
{
    static constexpr int WEIGHTS[3] = {7, 3, 1};
    int nSum = 0;
    for (size_t i = 0; i < field.size(); ++i) {
        const char ch = field[i];
        // Fillers count 0, letters A to Z count 10 to 35 and digits their own value; other
        // characters fall through to the digit formula.
        const int nValue = ch == '<' ? 0 : (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 10 : ch - '0';
        // Weights cycle 7, 3, 1: for example, "520727" sums 35+6+0+49+6+7 = 103, giving check
        // digit '3'.
        nSum += nValue * WEIGHTS[i % 3];
    }
    return char('0' + nSum % 10);
}

MrzText RandomTd3Text(std::mt19937& rng)
{
    MrzText text;
    static const char* CODES[] = {"P<", "PA", "PD", "PS", "PO"};
    // A second given name is added in about one case out of three.
    std::string names = RandomName(rng) + (rng() % 3 == 0 ? "<" + RandomName(rng) : std::string());
    names += "<<" + RandomName(rng);
    if (rng() % 2 == 0) names += "<" + RandomName(rng);
    text.line1 = PadFillers(std::string(CODES[rng() % 5]) + RandomLetters(rng, 3) + names, 44);

    std::string number;
    const int nNumberLength = 6 + int(rng() % 4);
    for (int i = 0; i < nNumberLength; ++i) number += rng() % 3 == 0 ? NumberLetter(rng) : char('0' + rng() % 10);
    // The document number is 6 to 9 characters padded with fillers to 9, so its check digit lands
    // at position 9.
    number = PadFillers(number, 9);
    const std::string birth = RandomDate(rng);
    const std::string expiry = RandomDate(rng);
    static const char SEXES[] = {'M', 'F', 'M', 'F', '<', 'X'};
    std::string personal;
    if (rng() % 2 == 0) {
        const int nLength = 4 + int(rng() % 11);
        for (int i = 0; i < nLength; ++i) personal += rng() % 4 == 0 ? NumberLetter(rng) : char('0' + rng() % 10);
    }
    personal = PadFillers(personal, 14);
    const std::string nationality = RandomLetters(rng, 3);
    std::string line2 = number + Td3CheckDigit(number) + nationality + birth + Td3CheckDigit(birth) +
                        SEXES[rng() % 6] + expiry + Td3CheckDigit(expiry) + personal;
    const bool bEmptyPersonal = personal.find_first_not_of('<') == std::string::npos;
    // When the personal number is all fillers, half the time its check is written as a filler
    // instead of a digit.
    line2 += bEmptyPersonal && rng() % 2 == 0 ? '<' : Td3CheckDigit(personal);
    // The composite covers positions 0-9, 13-19 and 21-42, leaving out nationality and sex; its
    // check digit ends the line at position 43.
    const std::string composite = line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 22);
    line2 += Td3CheckDigit(composite);
    text.line2 = line2;
    return text;
}

bool MrzFontAvailable() { return Font().IsLoaded(); }

GreyPicture RenderMrzPage(const MrzText& text, const PrintStyle& style, int nMarginX, int nMarginY, uint32_t nSeed)
{
    GreyPicture picture;
    if (!MrzFontAvailable()) return picture;
    std::mt19937 rng(nSeed);
    // The picture is the zone's 44 pitches plus a margin on each side, and two line spacings'
    // worth of height plus margins.
    picture.nWidth = int(std::lround(style.dPitch * 44.0)) + 2 * nMarginX;
    picture.nHeight = int(std::lround(style.dLineSpacing + style.dEm)) + 2 * nMarginY;
    Canvas coverage = MakeCanvas(picture.nWidth, picture.nHeight);
    // The first baseline sits 0.8 em below the top margin, so the capitals start near the margin.
    const double dBaseline1 = nMarginY + style.dEm * 0.8;
    PrintZone(coverage, text, style, nMarginX, dBaseline1, picture.chars);
    DevelopInk(coverage, style);
    // The mask is all page, so the outside level never shows in a single-page picture.
    const Canvas page = MakeCanvas(picture.nWidth, picture.nHeight, 1.0f);
    picture.pixels = Photograph(coverage, page, 0, 0, picture.nWidth, picture.nHeight, style, rng);
    FlipRows(picture);
    return picture;
}

std::vector<GreyPicture> RenderSwipe(const MrzText& text, const PrintStyle& style, const SwipeStyle& swipe,
                                     uint32_t nSeed)
{
    std::vector<GreyPicture> frames;
    if (!MrzFontAvailable()) return frames;
    std::mt19937 rng(nSeed);
    // The strip: outside, page (margin, zone, margin), outside.
    const int nOutside = swipe.nWidth;
    const int nZoneWidth = int(std::lround(style.dPitch * 44.0));
    const int nPageLeft = nOutside;
    const int nPageRight = nPageLeft + 2 * swipe.nPageMargin + nZoneWidth;
    const int nStripWidth = nPageRight + nOutside;
    // Extra rows above and below let each frame shift up or down by the jitter without leaving the
    // strip.
    const int nStripHeight = swipe.nHeight + 2 * swipe.nJitterRows;
    Canvas coverage = MakeCanvas(nStripWidth, nStripHeight);
    std::vector<CharPlacement> placements;
    const double dLinesMiddle = swipe.dLine1CentreY + swipe.nJitterRows + style.dLineSpacing / 2.0;
    const double dBaseline1 = dLinesMiddle - style.dLineSpacing / 2.0 + style.dEm * 0.36;
    PrintZone(coverage, text, style, nPageLeft + swipe.nPageMargin, dBaseline1, placements);
    DevelopInk(coverage, style);
    Canvas page = MakeCanvas(nStripWidth, nStripHeight, 0.0f);
    for (int y = 0; y < nStripHeight; ++y)
        for (int x = nPageLeft; x < nPageRight; ++x) page.At(x, y) = 1.0f;
    // Blurring the mask softens the page edge over a few pixels.
    BlurCanvas(page, 1.5);

    // Frame 0 shows the zone's right end with the outside beyond it; the
    // views then move left until the page's left edge has passed.
    const double dFirst = nPageRight - 200.0;
    const double dLast = nPageLeft - 200.0;
    // Frames step left while dX is at least dLast - step + 1, so the last frame sits up to one
    // step beyond dLast. For example, with page right 2000, page left 640 and step 100, x0 runs
    // from 1800 down to 400: 15 frames.
    for (double dX = dFirst; dX >= dLast - swipe.dStep + 1.0; dX -= swipe.dStep) {
        const int x0 = int(std::lround(dX));
        // Vertical jitter is uniform in -nJitterRows to +nJitterRows; with 2 rows, that is one of
        // 5 offsets.
        const int nJitter = swipe.nJitterRows == 0 ? 0 : int(rng() % unsigned(2 * swipe.nJitterRows + 1)) - swipe.nJitterRows;
        const int y0 = swipe.nJitterRows + nJitter;
        GreyPicture frame;
        frame.nWidth = swipe.nWidth;
        frame.nHeight = swipe.nHeight;
        frame.pixels = Photograph(coverage, page, x0, y0, swipe.nWidth, swipe.nHeight, style, rng);
        for (const CharPlacement& placement : placements) {
            CharPlacement moved = placement;
            moved.dCentreX -= x0;
            moved.dCentreY -= y0;
            // Only centres within the frame's columns are kept; rows are not filtered.
            if (moved.dCentreX >= 0 && moved.dCentreX < swipe.nWidth) frame.chars.push_back(moved);
        }
        FlipRows(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}
