// Text through FreeType: the terminal's sans face (a Tahoma-like face with
// the terminal's metrics, from Debian's fonts-wine) for every face name but
// the fixed-pitch and serif ones, which, like any face when the terminal's is
// missing, come from the DejaVu fonts that Debian ships. Fonts go by LOGFONT
// height (negative: character height, positive: cell height) and weight,
// glyphs are cached per size, drawn blended or in plain pixels. A bold face
// that is its regular face's letters on wider advances (fonts-wine's bold
// Tahoma-like face) has them emboldened, on its own advances.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>

#include "ui/internal/Gdi.h"

namespace {
struct CGlyph {
    int nLeft = 0;
    int nTop = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nAdvance = 0;
    std::vector<uint8_t> coverage;
};

struct CFace {
    FT_Face face = nullptr;
    // Horizontal scale: 1, or narrower for DejaVu Sans standing in for the
    // terminal's face, so that captions still take the room they take there.
    FT_Fixed nScaleX = 0x10000;
    bool bSlantsItalics = false;  // a face without italics: they are its upright letters slanted
    // A bold face whose outlines are its regular face's: the font units its
    // letters are widened by (what its advances add, 0 for a true bold face),
    // the regular face, and by pixel size whether the embedded bitmaps are
    // the regular face's as well (and so need widening too).
    FT_Pos nEmboldenUnits = 0;
    CFace* pRegular = nullptr;
    bool bBoldChecked = false;
    std::map<int, bool> regularStrikes;
    std::map<std::pair<int, uint32_t>, CGlyph> glyphs;  // ((pixel size * 2 + oblique) * 2 + mono, character)
};

struct CFontLibrary {
    FT_Library library = nullptr;
    std::map<std::string, CFace> faces;  // by file and horizontal scale
    bool bInitFailed = false;
};

CFontLibrary& Library()
{
    static CFontLibrary* s_pLibrary = new CFontLibrary;
    return *s_pLibrary;
}

// TERMINAL_FONT_DIR, when set, is the one folder every face is looked up in.
std::string DejaVuFolder()
{
    if (const char* psz = std::getenv("TERMINAL_FONT_DIR"); psz && *psz) return psz;
    return "/usr/share/fonts/truetype/dejavu";
}
std::string TerminalFaceFolder()
{
    if (const char* psz = std::getenv("TERMINAL_FONT_DIR"); psz && *psz) return psz;
    return "/usr/share/wine/fonts";
}

// DejaVu Sans runs about 15% wider than the terminal's face at one size
// (the letters of the alphabet: 359 against 309 pixels at 11 pixels).
constexpr FT_Fixed FALLBACK_SCALE_X = 0xDC29;  // 0.86

bool IsTerminalFace(const LOGFONTW& lf)
{
    std::wstring name(lf.lfFaceName);
    for (auto& c : name) c = wchar_t(std::towlower(c));
    if (name.find(L"mono") != std::wstring::npos || name.find(L"courier") != std::wstring::npos ||
        (lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        return false;
    if (name.find(L"serif") != std::wstring::npos && name.find(L"sans") == std::wstring::npos) return false;
    return name.find(L"times") == std::wstring::npos;
}

std::string DejaVuFile(const LOGFONTW& lf)
{
    std::wstring name(lf.lfFaceName);
    for (auto& c : name) c = wchar_t(std::towlower(c));
    std::string family = "DejaVuSans";
    if (name.find(L"mono") != std::wstring::npos || name.find(L"courier") != std::wstring::npos ||
        (lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        family = "DejaVuSansMono";
    else if (!IsTerminalFace(lf))
        family = "DejaVuSerif";
    const bool bBold = lf.lfWeight >= FW_SEMIBOLD;
    const bool bItalic = lf.lfItalic != 0;
    std::string style;
    if (bBold && bItalic) style = family == "DejaVuSerif" ? "-BoldItalic" : "-BoldOblique";
    else if (bBold) style = "-Bold";
    else if (bItalic) style = family == "DejaVuSerif" ? "-Italic" : "-Oblique";
    return DejaVuFolder() + "/" + family + style + ".ttf";
}

CFace* LoadFace(const std::string& file, FT_Fixed nScaleX, bool bSlantsItalics = false)
{
    CFontLibrary& lib = Library();
    const std::string key = file + "@" + std::to_string(nScaleX);
    auto it = lib.faces.find(key);
    if (it == lib.faces.end()) {
        CFace face;
        if (FT_New_Face(lib.library, file.c_str(), 0, &face.face) != 0) face.face = nullptr;
        face.nScaleX = nScaleX;
        face.bSlantsItalics = bSlantsItalics;
        it = lib.faces.emplace(key, std::move(face)).first;
    }
    return it->second.face ? &it->second : nullptr;
}

// What a bold face's advances add to its regular face's, in font units, when
// its letters are the regular face's outlines (0 when they are drawn bold):
// the median over the lower-case letters, so that one letter's wide spacing
// does not set the weight of all.
FT_Pos SyntheticBoldUnits(FT_Face bold, FT_Face regular)
{
    if (bold->units_per_EM != regular->units_per_EM || !FT_IS_SCALABLE(bold) || !FT_IS_SCALABLE(regular)) return 0;
    std::vector<FT_Pos> added;
    for (uint32_t ch = 'a'; ch <= 'z'; ++ch) {
        if (FT_Load_Char(regular, ch, FT_LOAD_NO_SCALE) != 0) return 0;
        const FT_Outline& r = regular->glyph->outline;
        const std::vector<FT_Vector> points(r.points, r.points + r.n_points);
        const FT_Pos nRegularAdvance = regular->glyph->advance.x;
        if (FT_Load_Char(bold, ch, FT_LOAD_NO_SCALE) != 0) return 0;
        const FT_Outline& b = bold->glyph->outline;
        if (b.n_points != r.n_points || b.n_contours != r.n_contours) return 0;
        for (size_t n = 0; n < points.size(); ++n)
            if (b.points[n].x != points[n].x || b.points[n].y != points[n].y) return 0;
        added.push_back(bold->glyph->advance.x - nRegularAdvance);
    }
    std::sort(added.begin(), added.end());
    return std::max<FT_Pos>(0, added[added.size() / 2]);
}

// Whether a bold face's embedded bitmaps at this size are its regular face's
// (a few letters drawn alike), so that they need widening as well.
bool IsRegularStrike(CFace& face, int nPixels)
{
    auto it = face.regularStrikes.find(nPixels);
    if (it != face.regularStrikes.end()) return it->second;
    auto bitmapOf = [nPixels](FT_Face f, uint32_t ch, std::vector<uint8_t>& out) {
        FT_Set_Pixel_Sizes(f, 0, FT_UInt(nPixels));
        if (FT_Load_Char(f, ch, FT_LOAD_DEFAULT) != 0 || f->glyph->format != FT_GLYPH_FORMAT_BITMAP) return false;
        const FT_Bitmap& bm = f->glyph->bitmap;
        const int nRowBytes = std::abs(bm.pitch);
        out.assign({uint8_t(bm.width), uint8_t(bm.rows), uint8_t(bm.pixel_mode)});
        for (unsigned y = 0; y < bm.rows; ++y) {
            const unsigned char* pRow = bm.buffer + ptrdiff_t(y) * bm.pitch;
            out.insert(out.end(), pRow, pRow + nRowBytes);
        }
        return true;
    };
    bool bRegular = face.pRegular != nullptr;
    for (uint32_t ch : {uint32_t('l'), uint32_t('m'), uint32_t('o'), uint32_t('S')}) {
        std::vector<uint8_t> bold, regular;
        if (!bRegular || !bitmapOf(face.face, ch, bold) || !bitmapOf(face.pRegular->face, ch, regular) || bold != regular) {
            bRegular = false;
            break;
        }
    }
    face.regularStrikes.emplace(nPixels, bRegular);
    return bRegular;
}

// The face for a font, or null when no font file can be read (text then
// measures by a rule of thumb and draws nothing).
CFace* FaceFor(const LOGFONTW& lf)
{
    CFontLibrary& lib = Library();
    if (!lib.library && !lib.bInitFailed) {
        if (FT_Init_FreeType(&lib.library) != 0) lib.bInitFailed = true;
    }
    if (!lib.library) return nullptr;
    const bool bBold = lf.lfWeight >= FW_SEMIBOLD;
    if (IsTerminalFace(lf)) {
        if (CFace* pFace = LoadFace(TerminalFaceFolder() + (bBold ? "/tahomabd.ttf" : "/tahoma.ttf"), 0x10000, true)) {
            if (bBold && !pFace->bBoldChecked) {
                pFace->bBoldChecked = true;
                if (CFace* pRegular = LoadFace(TerminalFaceFolder() + "/tahoma.ttf", 0x10000, true)) {
                    pFace->nEmboldenUnits = SyntheticBoldUnits(pFace->face, pRegular->face);
                    if (pFace->nEmboldenUnits > 0) pFace->pRegular = pRegular;
                }
            }
            return pFace;
        }
        if (CFace* pFace = LoadFace(DejaVuFile(lf), FALLBACK_SCALE_X)) return pFace;
        return LoadFace(DejaVuFolder() + "/DejaVuSans.ttf", FALLBACK_SCALE_X);
    }
    if (CFace* pFace = LoadFace(DejaVuFile(lf), 0x10000)) return pFace;
    // Fall back on the regular face before giving up.
    return LoadFace(DejaVuFolder() + "/DejaVuSans.ttf", 0x10000);
}

// The em size in pixels. A positive height is the cell height: ascent plus
// descent, as the face's own line metrics give them.
int PixelSize(const LOGFONTW& lf, FT_Face face)
{
    LONG nHeight = lf.lfHeight;
    if (nHeight == 0) nHeight = -12;
    if (nHeight < 0) return std::clamp(int(-int64_t(nHeight)), 1, 512);
    int64_t nCell = 0;
    if (face) {
        const auto* pOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        nCell = pOs2 && pOs2->usWinAscent + pOs2->usWinDescent > 0 ? int64_t(pOs2->usWinAscent) + pOs2->usWinDescent
                                                                    : int64_t(face->ascender) - face->descender;
    }
    if (nCell <= 0) return std::clamp(int(nHeight), 1, 512);
    const int64_t nEm = (int64_t(nHeight) * face->units_per_EM + nCell / 2) / nCell;
    return int(std::clamp<int64_t>(nEm, 1, 512));
}

bool IsMono(const LOGFONTW& lf) { return lf.lfQuality == NONANTIALIASED_QUALITY; }

const CGlyph* GlyphFor(CFace& face, int nPixels, bool bMono, bool bItalic, uint32_t ch)
{
    const bool bSlanted = bItalic && face.bSlantsItalics;
    const auto key = std::make_pair((nPixels * 2 + (bSlanted ? 1 : 0)) * 2 + (bMono ? 1 : 0), ch);
    auto it = face.glyphs.find(key);
    if (it != face.glyphs.end()) return &it->second;
    CGlyph glyph;
    const bool bEmbolden = face.nEmboldenUnits > 0;
    const bool bWidenBitmap = bEmbolden && IsRegularStrike(face, nPixels);
    FT_Set_Pixel_Sizes(face.face, 0, FT_UInt(nPixels));
    // Narrowed and slanted glyphs: their advance follows the transform.
    FT_Matrix matrix{face.nScaleX, bSlanted ? FT_Fixed(0x366A) : 0, 0, 0x10000};  // a slant of about 12 degrees
    FT_Set_Transform(face.face, &matrix, nullptr);
    const FT_Int32 flags = (bEmbolden ? FT_LOAD_DEFAULT : FT_LOAD_RENDER) | (bMono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    // The weight the bold face's advances add, in 26.6 pixels: outlines are
    // widened by it, bitmaps by as many whole pixels (one at least), only to
    // the right and never in height, so the line and the advances stay.
    const FT_Pos nBolder = bEmbolden ? FT_MulFix(FT_MulFix(face.nEmboldenUnits, face.face->size->metrics.x_scale), face.nScaleX) : 0;
    int nWidenPixels = 0;
    FT_Error error = FT_Load_Char(face.face, ch, flags);
    if (error == 0 && bEmbolden) {
        const FT_GlyphSlot slot = face.face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_EmboldenXY(&slot->outline, nBolder, 0);
            error = FT_Render_Glyph(slot, bMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        } else if (bWidenBitmap) {
            nWidenPixels = std::max(1, int((nBolder + 32) >> 6));
        }
    }
    if (error == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        glyph.nLeft = slot->bitmap_left;
        glyph.nTop = slot->bitmap_top;
        glyph.nWidth = int(bm.width);
        glyph.nHeight = int(bm.rows);
        glyph.nAdvance = int((slot->advance.x + 32) >> 6);
        glyph.coverage.resize(size_t(glyph.nWidth) * size_t(glyph.nHeight));
        for (int y = 0; y < glyph.nHeight; ++y) {
            const unsigned char* pRow = bm.buffer + ptrdiff_t(y) * bm.pitch;
            for (int x = 0; x < glyph.nWidth; ++x) {
                uint8_t a;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) a = (pRow[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else a = pRow[x];
                glyph.coverage[size_t(y) * size_t(glyph.nWidth) + size_t(x)] = a;
            }
        }
        if (nWidenPixels > 0 && glyph.nWidth > 0) {
            // Each row laid over itself moved right pixel by pixel, as a
            // bitmap face is made bold.
            const int nWidth = glyph.nWidth + nWidenPixels;
            std::vector<uint8_t> wide(size_t(nWidth) * size_t(glyph.nHeight), 0);
            for (int y = 0; y < glyph.nHeight; ++y)
                for (int x = 0; x < glyph.nWidth; ++x)
                    for (int d = 0; d <= nWidenPixels; ++d) {
                        uint8_t& dst = wide[size_t(y) * size_t(nWidth) + size_t(x + d)];
                        dst = std::max(dst, glyph.coverage[size_t(y) * size_t(glyph.nWidth) + size_t(x)]);
                    }
            glyph.nWidth = nWidth;
            glyph.coverage = std::move(wide);
        }
    }
    FT_Set_Transform(face.face, nullptr, nullptr);
    return &face.glyphs.emplace(key, std::move(glyph)).first->second;
}
}

LOGFONTW DefaultLogFont(int nStock)
{
    LOGFONTW lf{};
    lf.lfHeight = nStock == SYSTEM_FONT ? -12 : -11;
    lf.lfWeight = nStock == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
    wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    return lf;
}

CTextMetrics FontMetrics(const LOGFONTW& lf)
{
    std::lock_guard lock(GdiLock());
    CTextMetrics tm;
    CFace* pFace = FaceFor(lf);
    const int nPixels = PixelSize(lf, pFace ? pFace->face : nullptr);
    if (!pFace) {
        tm.nAscent = (nPixels * 4 + 4) / 5;
        tm.nDescent = nPixels - tm.nAscent + 1;
        tm.nHeight = tm.nAscent + tm.nDescent;
        tm.nAveWidth = std::max(1, nPixels / 2);
        tm.nMaxWidth = nPixels;
        return tm;
    }
    FT_Set_Pixel_Sizes(pFace->face, 0, FT_UInt(nPixels));
    const FT_Face face = pFace->face;
    // Ascent and descent as the terminal rounds them: the face's Windows
    // line metrics scaled to the em, each to the nearest pixel.
    const auto* pOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (pOs2 && pOs2->usWinAscent + pOs2->usWinDescent > 0 && face->units_per_EM > 0) {
        const int64_t nEm = face->units_per_EM;
        tm.nAscent = int((int64_t(pOs2->usWinAscent) * nPixels + nEm / 2) / nEm);
        tm.nDescent = int((int64_t(pOs2->usWinDescent) * nPixels + nEm / 2) / nEm);
    } else {
        const FT_Size_Metrics& m = face->size->metrics;
        tm.nAscent = int((m.ascender + 63) >> 6);
        tm.nDescent = int((-m.descender + 63) >> 6);
    }
    tm.nHeight = tm.nAscent + tm.nDescent;
    tm.nMaxWidth = int((FT_MulFix(face->size->metrics.max_advance, pFace->nScaleX) + 63) >> 6);
    tm.nAveWidth = GlyphFor(*pFace, nPixels, IsMono(lf), lf.lfItalic != 0, 'x')->nAdvance;
    return tm;
}

int TextWidth(const LOGFONTW& lf, const std::wstring& text)
{
    std::lock_guard lock(GdiLock());
    CFace* pFace = FaceFor(lf);
    const int nPixels = PixelSize(lf, pFace ? pFace->face : nullptr);
    if (!pFace) return int(text.size()) * std::max(1, nPixels / 2);
    int nWidth = 0;
    for (wchar_t c : text) nWidth += GlyphFor(*pFace, nPixels, IsMono(lf), lf.lfItalic != 0, uint32_t(c))->nAdvance;
    return nWidth;
}

void DrawTextRun(CSurface& surface, const CRegionData& clip, const LOGFONTW& lf, int x, int yBaseline,
                 const std::wstring& text, uint32_t px)
{
    std::lock_guard lock(GdiLock());
    CFace* pFace = FaceFor(lf);
    if (!pFace || clip.IsEmpty()) return;
    const int nPixels = PixelSize(lf, pFace->face);
    const bool bMono = IsMono(lf);
    const bool bSlanted = lf.lfItalic != 0;
    const int r = int(px >> 16) & 0xFF, g = int(px >> 8) & 0xFF, b = int(px) & 0xFF;
    const int xStart = x;
    for (wchar_t c : text) {
        const CGlyph* pGlyph = GlyphFor(*pFace, nPixels, bMono, bSlanted, uint32_t(c));
        for (int gy = 0; gy < pGlyph->nHeight; ++gy) {
            const int sy = yBaseline - pGlyph->nTop + gy;
            if (sy < 0 || sy >= surface.cy) continue;
            uint32_t* pRow = surface.Row(sy);
            for (int gx = 0; gx < pGlyph->nWidth; ++gx) {
                const int a = pGlyph->coverage[size_t(gy) * size_t(pGlyph->nWidth) + size_t(gx)];
                if (a == 0) continue;
                const int sx = x + pGlyph->nLeft + gx;
                if (sx < 0 || sx >= surface.cx || !clip.Contains(sx, sy)) continue;
                if (a == 255) {
                    pRow[sx] = px;
                    continue;
                }
                const uint32_t d = pRow[sx];
                const int dr = int(d >> 16) & 0xFF, dg = int(d >> 8) & 0xFF, db = int(d) & 0xFF;
                const int nr = dr + (r - dr) * a / 255, ng = dg + (g - dg) * a / 255, nb = db + (b - db) * a / 255;
                pRow[sx] = uint32_t(nr << 16 | ng << 8 | nb);
            }
        }
        x += pGlyph->nAdvance;
    }
    if (lf.lfUnderline) {
        const int y = yBaseline + std::max(1, nPixels / 10);
        if (y >= 0 && y < surface.cy)
            for (int sx = std::max(0, xStart); sx < std::min(x, surface.cx); ++sx)
                if (clip.Contains(sx, y)) surface.Row(y)[sx] = px;
    }
}
