// Bitmaps, device-independent bits, BMP files and the block transfers
// between device contexts (ternary raster operations, stretching, a colour
// left out).
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/Checked.h"
#include "core/LastError.h"
#include "ui/internal/Draw.h"

namespace {
// Size limits for decoded and created bitmaps: each side at most 16384 pixels, and at most 8192 ×
// 8192 pixels in all.
constexpr int MAX_BITMAP_SIDE = 16384;
constexpr size_t MAX_BITMAP_PIXELS = size_t(8192) * 8192;

// Applies a ternary raster operation bitwise to 24-bit pixels. Bit i of nRop gives the result
// where the pattern, source and destination bits are bits 2, 1 and 0 of i, and the loop ORs
// together the terms for the set bits. The switch shortcuts codes whose result the loop would also
// give: 0xCC sets bits 2, 3, 6 and 7, exactly those whose source bit is 1, so the result is s.
uint32_t Rop3(uint8_t nRop, uint32_t p, uint32_t s, uint32_t d)
{
    switch (nRop) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x33: return ~s & 0xFFFFFF;
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(nRop & (1 << i))) continue;
        const uint32_t pp = (i & 4) ? p : ~p, ss = (i & 2) ? s : ~s, dd = (i & 1) ? d : ~d;
        r |= pp & ss & dd;
    }
    return r & 0xFFFFFF;
}

// Compares nRop's bits for source 1 (indices 2, 3, 6 and 7, shifted down) with those for source 0
// (indices 0, 1, 4 and 5); if they differ, the source matters. For 0xF0 both give 0x30, so the
// source is not read.
bool RopUsesSource(uint8_t nRop) { return ((nRop >> 2) & 0x33) != (nRop & 0x33); }
// The same test for the pattern: the high nibble is the result with pattern 1 and the low nibble
// with pattern 0. 0xCC has equal nibbles.
bool RopUsesPattern(uint8_t nRop) { return ((nRop >> 4) & 0x0F) != (nRop & 0x0F); }

// A null or BS_NULL brush gives black. A pattern brush tiles its surface from the brush origin,
// and any other brush gives its solid colour.
uint32_t PatternPixel(const CDcObject& dc, int x, int y)
{
    const auto& brush = dc.st.brush;
    if (!brush || brush->nStyle == BS_NULL) return 0;
    if (brush->nStyle == BS_PATTERN && brush->pattern && brush->pattern->cx > 0 && brush->pattern->cy > 0) {
        const CSurface& pat = *brush->pattern;
        const int xOrg = dc.ptOrigin.x + dc.st.ptBrushOrg.x, yOrg = dc.ptOrigin.y + dc.st.ptBrushOrg.y;
        // The double modulo keeps offsets left of or above the origin positive. With a pattern 8
        // wide, x - xOrg = -1 gives (-1 % 8 + 8) % 8 = 7.
        return pat.Row(((y - yOrg) % pat.cy + pat.cy) % pat.cy)[((x - xOrg) % pat.cx + pat.cx) % pat.cx];
    }
    return PixelFromColor(brush->cr);
}

// The pixels a source context shows in a rectangle (surface coordinates of
// the source), copied out so a blit onto the same surface cannot smear.
struct CSourceCopy {
    // Source pixels row by row, cx to a row.
    std::vector<uint32_t> px;
    // 1 where the pixel lay inside the source surface. Entries of 0 are skipped when drawing,
    // leaving the destination pixel.
    std::vector<uint8_t> valid;
    int cx = 0;
    int cy = 0;
};

// Returns false for an unknown context, one with no surface, or an empty size.
bool CopySource(HDC hdcSrc, int xSrc, int ySrc, int cx, int cy, CSourceCopy& out)
{
    auto dc = DcLookup(hdcSrc);
    if (!dc) return false;
    // A DIB section selected into a memory context may have been written through its bits pointer,
    // so those bits are decoded into the surface before reading.
    if (dc->kind == CDcObject::Kind::Memory && dc->bitmap) dc->bitmap->ImportDib();
    const CSurface* pSurface = dc->Target();
    if (!pSurface || cx <= 0 || cy <= 0) return false;
    out.cx = cx;
    out.cy = cy;
    out.px.assign(size_t(cx) * size_t(cy), 0);
    out.valid.assign(size_t(cx) * size_t(cy), 0);
    // Maps the logical source corner to surface coordinates; pixels falling outside the surface
    // stay marked invalid.
    const int sx0 = dc->SurfaceX(xSrc), sy0 = dc->SurfaceY(ySrc);
    for (int y = 0; y < cy; ++y) {
        const int sy = sy0 + y;
        if (sy < 0 || sy >= pSurface->cy) continue;
        for (int x = 0; x < cx; ++x) {
            const int sx = sx0 + x;
            if (sx < 0 || sx >= pSurface->cx) continue;
            out.px[size_t(y) * size_t(cx) + size_t(x)] = pSurface->Row(sy)[sx];
            out.valid[size_t(y) * size_t(cx) + size_t(x)] = 1;
        }
    }
    return true;
}

// Decodes device-independent bits into a surface (top row first).
bool DecodeDib(const BITMAPINFO* pInfo, const void* pBits, size_t cbBits, CSurface& out, std::string* pError = nullptr)
{
    (void)pError;
    if (!pInfo || !pBits) return false;
    const BITMAPINFOHEADER& h = pInfo->bmiHeader;
    // Rejects non-positive widths, zero heights and LONG's minimum height, whose negation would
    // overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > MAX_BITMAP_SIDE || h.biHeight == 0 ||
        h.biHeight == std::numeric_limits<LONG>::min())
        return false;
    const int nWidth = h.biWidth;
    const int nHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (nHeight > MAX_BITMAP_SIDE || size_t(nWidth) * size_t(nHeight) > MAX_BITMAP_PIXELS) return false;
    const int nBpp = h.biBitCount;
    if (nBpp != 1 && nBpp != 4 && nBpp != 8 && nBpp != 16 && nBpp != 24 && nBpp != 32) return false;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (nBpp == 16 || nBpp == 32))) return false;
    // Rows are padded to four bytes. Width 3 at 24 bits is 72 bits, rounded up to 96, so 12 bytes.
    const size_t cbStride = ((size_t(nWidth) * size_t(nBpp) + 31) / 32) * 4;
    size_t cbNeeded = 0;
    // The bits must hold every padded row, and the multiplication must not overflow.
    if (!CheckedMul(cbStride, size_t(nHeight), cbNeeded) || cbNeeded > cbBits) return false;
    const BYTE* pHeaderEnd = reinterpret_cast<const BYTE*>(pInfo) + h.biSize;
    // Defaults for BI_RGB: 5-5-5 for 16 bits and 8 bits per channel for 32.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (nBpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow a 40-byte header; later headers hold them inside.
        const BYTE* pMasks = h.biSize >= 52 ? reinterpret_cast<const BYTE*>(pInfo) + 40 : pHeaderEnd;
        std::memcpy(masks, pMasks, sizeof masks);
    }
    std::vector<RGBQUAD> palette;
    if (nBpp <= 8) {
        // The palette is sized for every possible index, so any index read from the bits is in
        // range. biClrUsed entries, capped at that size, are copied and the rest stay black; a
        // biClrUsed of 0 means a full table.
        const size_t nColors = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << nBpp) : size_t(1) << nBpp;
        palette.resize(size_t(1) << nBpp, RGBQUAD{0, 0, 0, 0});
        std::memcpy(palette.data(), pHeaderEnd, nColors * sizeof(RGBQUAD));
    }
    // Scales a masked channel to 0..255 with rounding. With mask 0x7C00 the shift is 10 and the
    // mask becomes 31, so a field of 31 gives (31 × 255 + 15) / 31 = 255.
    auto channel = [](DWORD v, DWORD mask) -> uint32_t {
        if (!mask) return 0;
        int nShift = 0;
        while (!(mask & 1)) {
            mask >>= 1;
            ++nShift;
        }
        v = (v >> nShift) & mask;
        if (mask == 0) return 0;
        return uint32_t((uint64_t(v) * 255 + mask / 2) / mask);
    };
    out = CSurface(nWidth, nHeight);
    const BYTE* pSrc = static_cast<const BYTE*>(pBits);
    for (int y = 0; y < nHeight; ++y) {
        // A positive height stores the bottom row first, so output row y reads stored row nHeight
        // - 1 - y.
        const BYTE* pRow = pSrc + cbStride * size_t(h.biHeight < 0 ? y : nHeight - 1 - y);
        uint32_t* pDst = out.Row(y);
        for (int x = 0; x < nWidth; ++x) {
            uint32_t px = 0;
            switch (nBpp) {
            case 1:
            case 4:
            case 8: {
                const size_t nBit = size_t(x) * size_t(nBpp);
                // Pixels are packed from the most significant bit. At 4 bits, x = 1 gives bit 4
                // and a shift of 8 - 4 - 4 = 0, the low nibble.
                const unsigned nIndex = (pRow[nBit / 8] >> (8 - nBpp - (nBit % 8))) & ((1u << nBpp) - 1);
                const RGBQUAD& q = palette[nIndex];
                px = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
                break;
            }
            case 16: {
                const DWORD v = DWORD(pRow[x * 2]) | DWORD(pRow[x * 2 + 1]) << 8;
                px = channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
                break;
            }
            case 24:
                // Stored order is blue, green, red, and output pixels are 0xRRGGBB.
                px = uint32_t(pRow[x * 3 + 2]) << 16 | uint32_t(pRow[x * 3 + 1]) << 8 | pRow[x * 3];
                break;
            default: {
                const DWORD v = DWORD(pRow[x * 4]) | DWORD(pRow[x * 4 + 1]) << 8 | DWORD(pRow[x * 4 + 2]) << 16 |
                                DWORD(pRow[x * 4 + 3]) << 24;
                px = channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
                break;
            }
            }
            pDst[x] = px;
        }
    }
    return true;
}

// Writes a surface row into device-independent bits of the given form.
void EncodeRow(const uint32_t* pPx, int nWidth, int nBpp, const std::vector<RGBQUAD>& palette, const DWORD* masks,
               BYTE* pRow)
{
    // Reverses DecodeDib's per-pixel decoding for one row; pRow must hold the whole padded row.
    for (int x = 0; x < nWidth; ++x) {
        const uint32_t px = pPx[x];
        const int r = int(px >> 16) & 0xFF, g = int(px >> 8) & 0xFF, b = int(px) & 0xFF;
        switch (nBpp) {
        case 24:
            pRow[x * 3] = BYTE(b);
            pRow[x * 3 + 1] = BYTE(g);
            pRow[x * 3 + 2] = BYTE(r);
            break;
        case 32:
            pRow[x * 4] = BYTE(b);
            pRow[x * 4 + 1] = BYTE(g);
            pRow[x * 4 + 2] = BYTE(r);
            pRow[x * 4 + 3] = 0;
            break;
        case 16: {
            // A green mask of 0x07E0 selects 5-6-5, and every other mask set gets 5-5-5.
            const bool b565 = masks[1] == 0x07E0;
            const DWORD v = b565 ? DWORD((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                 : DWORD((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            pRow[x * 2] = BYTE(v);
            pRow[x * 2 + 1] = BYTE(v >> 8);
            break;
        }
        default: {
            // Picks the palette entry nearest by squared RGB distance, taking the first on ties;
            // an empty palette leaves index 0.
            size_t nBest = 0;
            int nBestDist = std::numeric_limits<int>::max();
            for (size_t i = 0; i < palette.size(); ++i) {
                const int dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g, db = palette[i].rgbBlue - b;
                const int nDist = dr * dr + dg * dg + db * db;
                if (nDist < nBestDist) {
                    nBestDist = nDist;
                    nBest = i;
                }
            }
            const size_t nBit = size_t(x) * size_t(nBpp);
            const int nShift = 8 - nBpp - int(nBit % 8);
            // Clears only this pixel's bits before setting them, so neighbours sharing the byte
            // keep theirs.
            pRow[nBit / 8] = BYTE((pRow[nBit / 8] & ~(((1 << nBpp) - 1) << nShift)) | (int(nBest) << nShift));
            break;
        }
        }
    }
}

// Wraps the surface in a bitmap object, registers it and returns its handle.
HBITMAP AddBitmap(std::shared_ptr<CSurface> surface, int nBitsPixel)
{
    auto bitmap = std::make_shared<CBitmapObject>();
    bitmap->surface = std::move(surface);
    bitmap->nBitsPixel = nBitsPixel;
    return static_cast<HBITMAP>(GdiAddObject(bitmap));
}

bool ValidSize(int cx, int cy)
{
    return cx > 0 && cy > 0 && cx <= MAX_BITMAP_SIDE && cy <= MAX_BITMAP_SIDE &&
           size_t(cx) * size_t(cy) <= MAX_BITMAP_PIXELS;
}

// Nearest-neighbour stretch of a source copy onto the destination through a
// per-pixel combine.
template <class F>
void StretchInto(CDrawScope& scope, int xDest, int yDest, int cxDest, int cyDest, const CSourceCopy* pSrc, int cxSrc,
                 int cySrc, F&& combine)
{
    CDcObject& dc = scope.Dc();
    CSurface& s = scope.Surface();
    // A sign difference between destination and source extents mirrors that axis. A negative
    // destination extent moves the origin so the rectangle is drawn from its left or top edge.
    const bool bMirrorX = (cxDest < 0) != (cxSrc < 0), bMirrorY = (cyDest < 0) != (cySrc < 0);
    const int nW = std::abs(cxDest), nH = std::abs(cyDest);
    const int nSw = std::abs(cxSrc), nSh = std::abs(cySrc);
    if (cxDest < 0) xDest += cxDest;
    if (cyDest < 0) yDest += cyDest;
    const int sx0 = dc.SurfaceX(xDest), sy0 = dc.SurfaceY(yDest);
    // Only pixels inside the destination rectangle, the clip region and the surface are visited.
    CRegionData area = CRegionData::Combine(CRegionData(RECT{sx0, sy0, sx0 + nW, sy0 + nH}), scope.Clip(), RGN_AND);
    area.Intersect(RECT{0, 0, s.cx, s.cy});
    area.ForEachSpan([&](int y, int x0, int x1) {
        // Nearest-neighbour mapping scales each destination offset down to the source. Drawing 2
        // source pixels over 4 maps offsets 0, 1, 2 and 3 to 0, 0, 1 and 1. The 64-bit product
        // avoids overflow on large sizes.
        int ty = int(int64_t(y - sy0) * nSh / std::max(1, nH));
        if (bMirrorY) ty = nSh - 1 - ty;
        for (int x = x0; x < x1; ++x) {
            int tx = int(int64_t(x - sx0) * nSw / std::max(1, nW));
            if (bMirrorX) tx = nSw - 1 - tx;
            uint32_t src = 0;
            if (pSrc) {
                const size_t nIndex = size_t(ty) * size_t(pSrc->cx) + size_t(tx);
                // A source pixel from outside the source surface leaves the destination unchanged.
                if (!pSrc->valid[nIndex]) continue;
                src = pSrc->px[nIndex];
            }
            uint32_t& d = s.Row(y)[x];
            d = combine(d, src, x, y);
        }
    });
    // Tells the scope the destination changed, once all spans are drawn.
    scope.Modified();
}
}

// Rebuilds a header from the stored DIB form and decodes the client-visible bits into the surface.
// Writes through the pointer from CreateDIBSection then show in drawing, so readers call this
// before using the surface.
void CBitmapObject::ImportDib()
{
    if (!bDib || !pDibBits) return;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = surface->cx;
    h.biHeight = bTopDown ? -surface->cy : surface->cy;
    h.biPlanes = 1;
    h.biBitCount = WORD(nDibBpp);
    h.biCompression = (nDibBpp == 16 || nDibBpp == 32) && masks[0] ? BI_BITFIELDS : BI_RGB;
    // Leaves room after the header for a full 256-entry table or the masks.
    std::vector<BYTE> info(sizeof h + 256 * sizeof(RGBQUAD));
    std::memcpy(info.data(), &h, sizeof h);
    if (h.biCompression == BI_BITFIELDS) std::memcpy(info.data() + sizeof h, masks, sizeof masks);
    else if (!palette.empty()) std::memcpy(info.data() + sizeof h, palette.data(), palette.size() * sizeof(RGBQUAD));
    CSurface decoded;
    // If decoding fails, the surface keeps its old pixels.
    if (DecodeDib(reinterpret_cast<const BITMAPINFO*>(info.data()), pDibBits.get(), cbDibBits, decoded))
        surface->px = std::move(decoded.px);
}

// Reverse of ImportDib: encodes every surface row back into the DIB bits after the surface has
// been drawn on.
void CBitmapObject::ExportDib()
{
    if (!bDib || !pDibBits) return;
    for (int y = 0; y < surface->cy; ++y) {
        BYTE* pRow = pDibBits.get() + cbStride * size_t(bTopDown ? y : surface->cy - 1 - y);
        EncodeRow(surface->Row(y), surface->cx, nDibBpp, palette, masks, pRow);
    }
}

// Parses a whole BMP file in memory. The bits offset is read at byte 10, and the info header at
// byte 14, after the 14-byte file header.
std::shared_ptr<CSurface> SurfaceFromBmp(const BYTE* pFile, size_t cbFile)
{
    if (!pFile || cbFile < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return nullptr;
    if (pFile[0] != 'B' || pFile[1] != 'M') return nullptr;
    DWORD dwOffBits = 0;
    std::memcpy(&dwOffBits, pFile + 10, 4);
    BITMAPINFOHEADER h{};
    std::memcpy(&h, pFile + 14, sizeof h);
    if (h.biSize < sizeof h || h.biSize > cbFile - 14) return nullptr;
    // The colour table or masks must lie inside the file before the bits.
    const size_t cbTable = h.biBitCount <= 8 ? (h.biClrUsed ? std::min<size_t>(h.biClrUsed, 256) : size_t(1) << std::min<int>(h.biBitCount, 8)) * 4
                           : h.biCompression == BI_BITFIELDS ? 12 : 0;
    // For example, 8-bit bits with biClrUsed 0 need a table of 256 × 4 = 1024 bytes, and
    // BI_BITFIELDS above 8 bits needs 12 bytes of masks. The bits must start after the header and
    // within the file.
    if (14 + size_t(h.biSize) + cbTable > cbFile || dwOffBits > cbFile || dwOffBits < 14 + h.biSize) return nullptr;
    // Copy the header and table into an aligned block for the decoder.
    std::vector<BYTE> info(size_t(h.biSize) + 256 * 4 + 12, 0);
    // The block is zero-filled and sized for the largest table plus masks, so a decoder reading a
    // full palette or the masks after the header stays inside it.
    std::memcpy(info.data(), pFile + 14, size_t(h.biSize) + cbTable);
    auto surface = std::make_shared<CSurface>();
    // The bits run from the offset to the end of the file, which bounds what DecodeDib may read.
    if (!DecodeDib(reinterpret_cast<const BITMAPINFO*>(info.data()), pFile + dwOffBits, cbFile - dwOffBits, *surface))
        return nullptr;
    return surface;
}

HBITMAP UiCreateBitmapFromBmp(const BYTE* pFile, size_t cbFile)
{
    auto surface = SurfaceFromBmp(pFile, cbFile);
    if (!surface) {
        // Any parse failure is reported as ERROR_INVALID_DATA.
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The bitmap reports 24 bits per pixel whatever the file's depth.
    return AddBitmap(surface, 24);
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    if (!ValidSize(cx, cy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // New compatible bitmaps start black and report 24 bits per pixel; the context argument is not
    // used.
    return AddBitmap(std::make_shared<CSurface>(cx, cy, 0), 24);
}

HBITMAP CreateBitmap(int cx, int cy, UINT nPlanes, UINT nBitCount, const void* pBits)
{
    // Only single-plane bitmaps within the size limits are accepted.
    if (!ValidSize(cx, cy) || nPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto surface = std::make_shared<CSurface>(cx, cy, 0);
    if (pBits) {
        // Device-dependent rows are word aligned, top row first.
        const size_t cbStride = ((size_t(cx) * nBitCount + 15) / 16) * 2;
        const BYTE* pSrc = static_cast<const BYTE*>(pBits);
        for (int y = 0; y < cy; ++y) {
            const BYTE* pRow = pSrc + cbStride * size_t(y);
            for (int x = 0; x < cx; ++x) {
                uint32_t px = 0;
                // At 1 bit a set bit is white and a clear one black, with the leftmost pixel in
                // the high bit.
                if (nBitCount == 1) px = (pRow[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
                else if (nBitCount == 24) px = uint32_t(pRow[x * 3 + 2]) << 16 | uint32_t(pRow[x * 3 + 1]) << 8 | pRow[x * 3];
                else if (nBitCount == 32) px = uint32_t(pRow[x * 4 + 2]) << 16 | uint32_t(pRow[x * 4 + 1]) << 8 | pRow[x * 4];
                else if (nBitCount == 16) {
                    // 16-bit input is read as 5-6-5 and each field is scaled to 0..255, so a green
                    // field of 63 becomes 255.
                    const unsigned v = unsigned(pRow[x * 2]) | unsigned(pRow[x * 2 + 1]) << 8;
                    px = uint32_t(((v >> 11) & 31) * 255 / 31) << 16 | uint32_t(((v >> 5) & 63) * 255 / 63) << 8 |
                         uint32_t((v & 31) * 255 / 31);
                }
                surface->Row(y)[x] = px;
            }
        }
    }
    return AddBitmap(surface, int(nBitCount));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pInfo, UINT, void** ppBits, HANDLE, DWORD)
{
    // The out pointer is cleared first, so every failure leaves it null.
    if (ppBits) *ppBits = nullptr;
    if (!pInfo) return nullptr;
    const BITMAPINFOHEADER& h = pInfo->bmiHeader;
    const int nBpp = h.biBitCount;
    // LONG's minimum height is refused because it cannot be negated.
    if (h.biSize < sizeof h || h.biHeight == std::numeric_limits<LONG>::min() ||
        !ValidSize(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight) ||
        (nBpp != 1 && nBpp != 4 && nBpp != 8 && nBpp != 16 && nBpp != 24 && nBpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<CBitmapObject>();
    const int cy = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bitmap->surface = std::make_shared<CSurface>(h.biWidth, cy, 0);
    bitmap->bDib = true;
    bitmap->nDibBpp = nBpp;
    bitmap->nBitsPixel = nBpp;
    // A negative height means rows are stored top row first; ImportDib and ExportDib use this to
    // order rows.
    bitmap->bTopDown = h.biHeight < 0;
    // Each row is 4-byte aligned, and the bits are zero-filled to match the black surface.
    bitmap->cbStride = ((size_t(h.biWidth) * size_t(nBpp) + 31) / 32) * 4;
    bitmap->cbDibBits = bitmap->cbStride * size_t(cy);
    bitmap->pDibBits = std::make_unique<BYTE[]>(bitmap->cbDibBits);
    std::memset(bitmap->pDibBits.get(), 0, bitmap->cbDibBits);
    const BYTE* pHeaderEnd = reinterpret_cast<const BYTE*>(pInfo) + h.biSize;
    if (nBpp <= 8) {
        // As in DecodeDib, the palette holds every index and takes up to biClrUsed entries from
        // after the header.
        const size_t nColors = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << nBpp) : size_t(1) << nBpp;
        bitmap->palette.assign(size_t(1) << nBpp, RGBQUAD{0, 0, 0, 0});
        std::memcpy(bitmap->palette.data(), pHeaderEnd, nColors * sizeof(RGBQUAD));
    } else if (h.biCompression == BI_BITFIELDS) {
        // The masks sit at byte 40 for headers of 52 bytes or more, and right after the header
        // otherwise.
        std::memcpy(bitmap->masks, h.biSize >= 52 ? reinterpret_cast<const BYTE*>(pInfo) + 40 : pHeaderEnd,
                    sizeof bitmap->masks);
    } else if (nBpp == 16) {
        // 16-bit BI_RGB gets 5-5-5 masks.
        bitmap->masks[0] = 0x7C00;
        bitmap->masks[1] = 0x03E0;
        bitmap->masks[2] = 0x001F;
    }
    // The caller writes pixels through this pointer, and ImportDib picks them up before the next
    // read.
    if (ppBits) *ppBits = bitmap->pDibBits.get();
    return static_cast<HBITMAP>(GdiAddObject(bitmap));
}

int SetDIBits(HDC, HBITMAP hbm, UINT uStart, UINT cLines, const void* pBits, const BITMAPINFO* pInfo, UINT)
{
    auto bitmap = GdiLookupAs<CBitmapObject>(hbm);
    if (!bitmap || !pInfo || !pBits) return 0;
    // Held across the import, copy and export, so these run as one step for other code taking
    // GdiLock.
    std::lock_guard lock(GdiLock());
    BITMAPINFO header = *pInfo;
    const int nHeight = std::abs(pInfo->bmiHeader.biHeight);
    // A start scan past the source height copies nothing.
    if (uStart >= UINT(nHeight)) return 0;
    (void)header;
    CSurface decoded;
    if (!DecodeDib(pInfo, pBits, std::numeric_limits<size_t>::max(), decoded)) return 0;
    // The current DIB bits are read in first, so rows outside the copied range keep their values
    // when ExportDib writes back.
    bitmap->ImportDib();
    // Copies at most cLines rows, and no more than remain from uStart in the source or exist in
    // the bitmap. Columns are limited to the narrower width.
    const int nRows = std::min({int(cLines), nHeight - int(uStart), bitmap->surface->cy});
    const int nCols = std::min(decoded.cx, bitmap->surface->cx);
    // Scan lines count from the bottom for a bottom-up source.
    for (int i = 0; i < nRows; ++i) {
        const int nScan = int(uStart) + i;
        // For example, with height 10, scan 0 is decoded row 9, and the same row of the bitmap
        // receives it.
        const int ySrc = pInfo->bmiHeader.biHeight < 0 ? nScan : nHeight - 1 - nScan;
        const int yDst = ySrc;
        if (yDst < 0 || yDst >= bitmap->surface->cy) continue;
        std::copy_n(decoded.Row(ySrc), nCols, bitmap->surface->Row(yDst));
    }
    // Pushes the changed surface back into the DIB bits, if the bitmap has them.
    bitmap->ExportDib();
    return nRows;
}

int GetDIBits(HDC, HBITMAP hbm, UINT uStart, UINT cLines, void* pBits, BITMAPINFO* pInfo, UINT)
{
    auto bitmap = GdiLookupAs<CBitmapObject>(hbm);
    if (!bitmap || !pInfo) return 0;
    std::lock_guard lock(GdiLock());
    bitmap->ImportDib();
    BITMAPINFOHEADER& h = pInfo->bmiHeader;
    // A zero bit count asks only for the bitmap's size. The header is filled for 24-bit BI_RGB,
    // with biSizeImage counting padded rows, and 1 is returned.
    if (h.biBitCount == 0) {
        h.biWidth = bitmap->surface->cx;
        h.biHeight = bitmap->surface->cy;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(((size_t(h.biWidth) * 24 + 31) / 32) * 4 * size_t(h.biHeight));
        return 1;
    }
    if (!pBits) return 0;
    const int nBpp = h.biBitCount;
    // Pixel data is written only at 16, 24 or 32 bits.
    if (nBpp != 16 && nBpp != 24 && nBpp != 32) return 0;
    const int nWidth = bitmap->surface->cx, nHeight = bitmap->surface->cy;
    const size_t cbStride = ((size_t(nWidth) * size_t(nBpp) + 31) / 32) * 4;
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    // With BI_BITFIELDS the masks are read right after the caller's header. EncodeRow uses them
    // only to choose between 5-6-5 and 5-5-5 at 16 bits.
    if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, reinterpret_cast<BYTE*>(pInfo) + h.biSize, sizeof masks);
    const bool bTopDown = h.biHeight < 0;
    // A uStart past the height gives no rows.
    const int nRows = std::min(int(cLines), nHeight - int(std::min<UINT>(uStart, UINT(nHeight))));
    for (int i = 0; i < nRows; ++i) {
        const int nScan = int(uStart) + i;
        // Output row i holds scan uStart + i, and for a bottom-up request scan 0 is the bitmap's
        // last row. For example, with height 10 and uStart 0, output row 0 comes from surface row
        // 9.
        const int y = bTopDown ? nScan : nHeight - 1 - nScan;
        EncodeRow(bitmap->surface->Row(y), nWidth, nBpp, {}, masks, static_cast<BYTE*>(pBits) + cbStride * size_t(i));
    }
    return nRows;
}

BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, DWORD dwRop)
{
    // A plain copy is a stretch with equal source and destination sizes.
    return StretchBlt(hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, cx, cy, dwRop);
}

BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD dwRop)
{
    // The operation index sits in bits 16..23, so a dwRop of 0x00CC0020 gives 0xCC.
    const uint8_t nRop = uint8_t(dwRop >> 16);
    CDrawScope scope(hdcDest);
    if (!scope) return FALSE;
    CSourceCopy src;
    const bool bSource = RopUsesSource(nRop);
    // The source is copied out before any drawing, so a blit within one surface reads the original
    // pixels. A negative source extent moves the copy's origin to its other edge.
    if (bSource) {
        const int sx = cxSrc < 0 ? xSrc + cxSrc : xSrc, sy = cySrc < 0 ? ySrc + cySrc : ySrc;
        // Any failure in CopySource, including a zero source size, fails the whole call.
        if (!CopySource(hdcSrc, sx, sy, std::abs(cxSrc), std::abs(cySrc), src)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    const bool bPattern = RopUsesPattern(nRop);
    CDcObject& dc = scope.Dc();
    // Without a source, the destination size is passed as the source size, so the mapping is the
    // identity and nothing is mirrored.
    StretchInto(scope, x, y, cx, cy, bSource ? &src : nullptr, bSource ? cxSrc : cx, bSource ? cySrc : cy,
                [&](uint32_t d, uint32_t s, int px, int py) {
                    // The pattern is fetched only when the operation uses it.
                    return Rop3(nRop, bPattern ? PatternPixel(dc, px, py) : 0, s, d);
                });
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD dwRop)
{
    const uint8_t nRop = uint8_t(dwRop >> 16);
    // Operations that read a source are refused here.
    if (RopUsesSource(nRop)) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    CDcObject& dc = scope.Dc();
    StretchInto(scope, x, y, cx, cy, nullptr, cx, cy,
                [&](uint32_t d, uint32_t, int px, int py) { return Rop3(nRop, PatternPixel(dc, px, py), 0, d); });
    return TRUE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc,
                  const void* pBits, const BITMAPINFO* pInfo, UINT, DWORD dwRop)
{
    CSurface decoded;
    // The input is decoded in full before any source rectangle is taken.
    if (!DecodeDib(pInfo, pBits, std::numeric_limits<size_t>::max(), decoded)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Source coordinates of a bottom-up image count from its bottom row.
    const bool bBottomUp = pInfo->bmiHeader.biHeight > 0;
    // For example, with image height 100, ySrc 0 and cySrc 10, nTop is 90, so the bottom 10 rows
    // are used.
    const int nTop = bBottomUp ? decoded.cy - (ySrc + std::abs(cySrc)) : ySrc;
    CSourceCopy src;
    src.cx = std::abs(cxSrc);
    src.cy = std::abs(cySrc);
    // A zero source extent draws nothing and returns 0.
    if (src.cx == 0 || src.cy == 0) return 0;
    src.px.assign(size_t(src.cx) * size_t(src.cy), 0);
    src.valid.assign(size_t(src.cx) * size_t(src.cy), 0);
    const int sx0 = cxSrc < 0 ? xSrc + cxSrc : xSrc;
    for (int yy = 0; yy < src.cy; ++yy) {
        // Rows and columns outside the image stay invalid and leave the destination unchanged.
        const int sy = nTop + yy;
        if (sy < 0 || sy >= decoded.cy) continue;
        for (int xx = 0; xx < src.cx; ++xx) {
            const int sx = sx0 + xx;
            if (sx < 0 || sx >= decoded.cx) continue;
            src.px[size_t(yy) * size_t(src.cx) + size_t(xx)] = decoded.Row(sy)[sx];
            src.valid[size_t(yy) * size_t(src.cx) + size_t(xx)] = 1;
        }
    }
    CDrawScope scope(hdc);
    if (!scope) return 0;
    const uint8_t nRop = uint8_t(dwRop >> 16);
    CDcObject& dc = scope.Dc();
    StretchInto(scope, xDest, yDest, cxDest, cyDest, &src, cxSrc, cySrc, [&](uint32_t d, uint32_t s, int px, int py) {
        // Here the pattern is fetched for every pixel, whatever the operation.
        return Rop3(nRop, PatternPixel(dc, px, py), s, d);
    });
    // Returns the number of source rows, without sign.
    return std::abs(cySrc);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD cx, DWORD cy, int xSrc, int ySrc, UINT uStartScan,
                      UINT cScanLines, const void* pBits, const BITMAPINFO* pInfo, UINT uUsage)
{
    (void)uStartScan;
    (void)cScanLines;
    // Draws cx by cy unscaled with SRCCOPY; the scan-range arguments are not used.
    return StretchDIBits(hdc, xDest, yDest, int(cx), int(cy), xSrc, ySrc, int(cx), int(cy), pBits, pInfo, uUsage,
                         SRCCOPY);
}

BOOL TransparentBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                    UINT crTransparent)
{
    CDrawScope scope(hdcDest);
    if (!scope) return FALSE;
    CSourceCopy src;
    // The source is copied before drawing, so overlapping blits on one surface read the original
    // pixels.
    if (!CopySource(hdcSrc, xSrc, ySrc, cxSrc, cySrc, src)) return FALSE;
    // The key colour is converted to surface pixel form so it can be compared with source pixels
    // directly.
    const uint32_t key = PixelFromColor(crTransparent);
    // Source pixels equal to the key leave the destination as it was, and all others replace it.
    StretchInto(scope, x, y, cx, cy, &src, cxSrc, cySrc,
                [&](uint32_t d, uint32_t s, int, int) { return s == key ? d : s; });
    return TRUE;
}
