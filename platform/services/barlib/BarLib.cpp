// The barcode decoder: one grey picture in, the text of its barcode out,
// over Debian's zbar.
#include "BarLib.h"

#include <zbar.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/Checked.h"

// zbar.h puts its C API into namespace zbar when read as C++.
using namespace zbar;

namespace {

struct ScannerDeleter {
    void operator()(zbar_image_scanner_t* pScanner) const { zbar_image_scanner_destroy(pScanner); }
};
struct ImageDeleter {
    void operator()(zbar_image_t* pImage) const { zbar_image_destroy(pImage); }
};
using CScanner = std::unique_ptr<zbar_image_scanner_t, ScannerDeleter>;
using CImage = std::unique_ptr<zbar_image_t, ImageDeleter>;

// UPC-A stays off on purpose: its codes then read as EAN-13 with a leading
// 0, so a caller sees 13 digits for every code printed on a retail pack.
constexpr zbar_symbol_type_t ENABLED_SYMBOLOGIES[] = {
    ZBAR_EAN13,   ZBAR_EAN8, ZBAR_UPCE,    ZBAR_CODE128,     ZBAR_CODE93, ZBAR_CODE39,
    ZBAR_CODABAR, ZBAR_I25,  ZBAR_DATABAR, ZBAR_DATABAR_EXP, ZBAR_QRCODE,
};

CScanner MakeScanner()
{
    CScanner scanner(zbar_image_scanner_create());
    if (!scanner) return scanner;
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    for (zbar_symbol_type_t type : ENABLED_SYMBOLOGIES)
        zbar_image_scanner_set_config(scanner.get(), type, ZBAR_CFG_ENABLE, 1);
    // Scan every row and every column: codes printed lying down read too.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_X_DENSITY, 1);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_Y_DENSITY, 1);
    return scanner;
}

struct GreyPlane {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<unsigned char> pixels;
};

// Separable 1-4-6-4-1 smoothing, edges repeated.
GreyPlane Smoothed(const GreyPlane& in)
{
    static constexpr int TAPS[5] = {1, 4, 6, 4, 1};
    const int w = in.nWidth, h = in.nHeight;
    std::vector<int> rows(in.pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int nSum = 0;
            for (int k = -2; k <= 2; ++k)
                nSum += TAPS[k + 2] * in.pixels[size_t(y) * size_t(w) + size_t(std::clamp(x + k, 0, w - 1))];
            rows[size_t(y) * size_t(w) + size_t(x)] = nSum;
        }
    GreyPlane out{w, h, std::vector<unsigned char>(in.pixels.size())};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int nSum = 0;
            for (int k = -2; k <= 2; ++k)
                nSum += TAPS[k + 2] * rows[size_t(std::clamp(y + k, 0, h - 1)) * size_t(w) + size_t(x)];
            out.pixels[size_t(y) * size_t(w) + size_t(x)] = static_cast<unsigned char>((nSum + 128) >> 8);
        }
    return out;
}

// Every 2 x 2 square averaged into one pixel; an odd last row or column is dropped.
GreyPlane Halved(const GreyPlane& in)
{
    GreyPlane out{in.nWidth / 2, in.nHeight / 2, {}};
    out.pixels.resize(size_t(out.nWidth) * size_t(out.nHeight));
    const size_t w = size_t(in.nWidth);
    for (size_t y = 0; y < size_t(out.nHeight); ++y)
        for (size_t x = 0; x < size_t(out.nWidth); ++x) {
            const size_t i = 2 * y * w + 2 * x;
            const int nSum = in.pixels[i] + in.pixels[i + 1] + in.pixels[i + w] + in.pixels[i + w + 1];
            out.pixels[y * size_t(out.nWidth) + x] = static_cast<unsigned char>((nSum + 2) / 4);
        }
    return out;
}

// One decoder run over a plane: the code's length and text in pszText, 0
// when nothing was read, or a negative code.
int ScanPlane(GreyPlane& plane, char* pszText)
{
    CScanner scanner = MakeScanner();
    CImage image(zbar_image_create());
    if (!scanner || !image) return BAR_ERR_DECODER;
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(plane.nWidth), unsigned(plane.nHeight));
    zbar_image_set_data(image.get(), plane.pixels.data(), plane.pixels.size(), nullptr);

    const int nFound = zbar_scan_image(scanner.get(), image.get());
    if (nFound < 0) return BAR_ERR_DECODER;
    const zbar_symbol_t* pSymbol = zbar_image_first_symbol(image.get());
    if (nFound == 0 || pSymbol == nullptr) return BAR_NOT_FOUND;

    const char* pData = zbar_symbol_get_data(pSymbol);
    const unsigned cbData = zbar_symbol_get_data_length(pSymbol);
    if (pData == nullptr || cbData == 0) return BAR_NOT_FOUND;
    if (cbData >= BAR_TEXT_SIZE) return BAR_ERR_TEXT_TOO_LONG;
    std::memcpy(pszText, pData, cbData);
    pszText[cbData] = '\0';
    return int(cbData);
}

int DecodePicture(const unsigned char* pImage, int nWidth, int nHeight, char* pszText)
{
    size_t cbImage = 0;
    if (!CheckedMul(size_t(nWidth), size_t(nHeight), cbImage)) return BAR_ERR_ARGUMENT;
    // The decoder works on copies: it takes non-const buffers, and the
    // caller's picture must come back untouched whatever it does.
    GreyPlane plane{nWidth, nHeight, std::vector<unsigned char>(pImage, pImage + cbImage)};
    int nResult = ScanPlane(plane, pszText);
    if (nResult != BAR_NOT_FOUND) return nResult;

    // zbar finds edges in single scan lines, so the grain of a camera
    // picture splits its bars into false edges and a clean-looking code
    // reads as nothing. Read it again smoothed, then smoothed more, then at
    // half size for bars many pixels wide.
    plane = Smoothed(plane);
    if (nResult = ScanPlane(plane, pszText); nResult != BAR_NOT_FOUND) return nResult;
    plane = Smoothed(plane);
    if (nResult = ScanPlane(plane, pszText); nResult != BAR_NOT_FOUND) return nResult;
    if (nWidth < 2 || nHeight < 2) return BAR_NOT_FOUND;
    plane = Smoothed(Halved(plane));
    return ScanPlane(plane, pszText);
}

}  // namespace

extern "C" int BAR_decode_code(const unsigned char* pImage, int nWidth, int nHeight, char* pszText) noexcept
{
    if (pszText != nullptr) pszText[0] = '\0';
    if (pImage == nullptr || pszText == nullptr) return BAR_ERR_ARGUMENT;
    if (nWidth < 1 || nHeight < 1 || nWidth > BAR_MAX_SIDE || nHeight > BAR_MAX_SIDE) return BAR_ERR_ARGUMENT;
    try {
        return DecodePicture(pImage, nWidth, nHeight, pszText);
    } catch (const std::bad_alloc&) {
        return BAR_ERR_DECODER;
    }
}
