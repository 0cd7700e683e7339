// BMP headers and rows. Every field is written and read through the byte
// writer and reader with its width and byte order, never as a struct.
#include "BmpImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "ImgKit.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Checked.h"

namespace {
// Read as a little-endian 16-bit value, so the bytes 'B' then 'M' at the start of a file compare
// equal to it.
constexpr WORD BMP_MAGIC = 0x4D42;  // "BM"
constexpr DWORD BI_RGB_CODE = 0;
// Only these two compression codes are accepted, and BI_BITFIELDS only for 32-bit pixels whose
// masks give the plain byte order.
constexpr DWORD BI_BITFIELDS_CODE = 3;
// Written as both resolutions of every image this library produces.
constexpr LONG PIXELS_PER_METRE = 2835;  // 72 dpi

// The header fields the reader needs: the height is made positive with its sign kept in bTopDown,
// nColours is the palette length after defaults, and cbStride is the padded byte count of one
// source row.
struct BmpLayout {
    DWORD cbFile = 0;
    DWORD cbOffBits = 0;
    DWORD cbInfo = 0;
    int nWidth = 0;
    int nHeight = 0;
    bool bTopDown = false;
    WORD nBits = 0;
    DWORD dwCompression = 0;
    DWORD nColours = 0;
    size_t cbStride = 0;
};

// Row bits are rounded up to whole 32-bit words. Width 3 at 24 bits is 72 bits, and (72 + 31) / 32
// = 3 words, so 12 bytes. Width 5 at 8 bits gives (40 + 31) / 32 = 2 words, so 8 bytes.
size_t StrideOf(int nWidth, int nBits) { return (size_t(nWidth) * size_t(nBits) + 31) / 32 * 4; }

// Consumes exactly the 14-byte file header and the 40-byte info header, in their order, which is
// why BmpExtent can work from 54 bytes alone. Any read that runs past the input fails the whole
// layout.
Result<BmpLayout> ReadLayout(CByteReader& in)
{
    BmpLayout layout;
    auto magic = in.ReadU16LE();
    auto cbFile = in.ReadU32LE();
    auto reserved = in.ReadU32LE();
    auto offBits = in.ReadU32LE();
    auto cbInfo = in.ReadU32LE();
    auto width = in.ReadI32LE();
    auto height = in.ReadI32LE();
    auto planes = in.ReadU16LE();
    auto bits = in.ReadU16LE();
    auto compression = in.ReadU32LE();
    if (!magic || !cbFile || !reserved || !offBits || !cbInfo || !width || !height || !planes || !bits ||
        !compression || *magic != BMP_MAGIC)
        return ErrorCode{IMG_ERR_FORMAT};
    if (!in.Skip(12)) return ErrorCode{IMG_ERR_FORMAT};  // image size and resolution: not needed to read
    auto colours = in.ReadU32LE();
    // The four skipped bytes are the count of important colours.
    if (!colours || !in.Skip(4)) return ErrorCode{IMG_ERR_FORMAT};
    // A negative height means rows top first. INT32_MIN is refused because its negation does not
    // fit in an int.
    if (*cbInfo < BMP_INFO_HEADER_BYTES || *width <= 0 || *height == 0 ||
        *height == std::numeric_limits<int32_t>::min() || *planes != 1)
        return ErrorCode{IMG_ERR_FORMAT};
    layout.cbFile = *cbFile;
    layout.cbOffBits = *offBits;
    layout.cbInfo = *cbInfo;
    layout.nWidth = *width;
    layout.bTopDown = *height < 0;
    layout.nHeight = layout.bTopDown ? -*height : *height;
    layout.nBits = *bits;
    layout.dwCompression = *compression;
    layout.nColours = *colours;
    // The sides are bounded here, so StrideOf and every later product work on small values.
    if (layout.nWidth > MAX_IMAGE_SIDE || layout.nHeight > MAX_IMAGE_SIDE) return ErrorCode{IMG_ERR_TOO_LARGE};
    const bool bKnown = (layout.nBits == 8 && layout.dwCompression == BI_RGB_CODE) ||
                        (layout.nBits == 24 && layout.dwCompression == BI_RGB_CODE) ||
                        (layout.nBits == 32 && (layout.dwCompression == BI_RGB_CODE ||
                                                layout.dwCompression == BI_BITFIELDS_CODE));
    if (!bKnown) return ErrorCode{IMG_ERR_FORMAT};
    // For 8-bit pixels a count of 0 means the full 256 colours, and larger counts are cut to 256.
    // This keeps the palette inside the 256-entry table DecodeBmp fills. Other depths keep the
    // count, but no palette is read for them.
    if (layout.nBits == 8 && (layout.nColours == 0 || layout.nColours > 256)) layout.nColours = 256;
    layout.cbStride = StrideOf(layout.nWidth, layout.nBits);
    return layout;
}

// Palette and rows must lie inside the bytes the header accounts for.
Result<size_t> ExtentOf(const BmpLayout& layout)
{
    // Rows end at cbOffBits + cbStride * nHeight, with each step checked for overflow. For
    // example, offset 54, stride 12 and height 2 give 78.
    size_t cbRows = 0, cbEnd = 0;
    if (!CheckedMul(layout.cbStride, size_t(layout.nHeight), cbRows) ||
        !CheckedAdd(size_t(layout.cbOffBits), cbRows, cbEnd) || cbEnd > MAX_IMAGE_FILE_BYTES)
        return ErrorCode{IMG_ERR_TOO_LARGE};
    const size_t cbPalette = layout.nBits == 8 ? size_t(layout.nColours) * 4 : 0;
    // A 40-byte info header is followed by the three 32-bit colour masks, while larger headers
    // hold them inside. Only in the first case do the masks take room of their own.
    const size_t cbMasks = layout.dwCompression == BI_BITFIELDS_CODE && layout.cbInfo == BMP_INFO_HEADER_BYTES ? 12 : 0;
    // The pixel offset must clear the headers, masks and palette. For 8 bits with 256 colours and
    // a 40-byte header that is at least 14 + 40 + 1024 = 1078.
    if (size_t(layout.cbOffBits) < BMP_FILE_HEADER_BYTES + layout.cbInfo + cbMasks + cbPalette)
        return ErrorCode{IMG_ERR_FORMAT};
    return cbEnd;
}
}

size_t BmpStride(int nWidth) { return StrideOf(nWidth, 24); }

Result<size_t> BmpImageBytes(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) return ErrorCode{IMG_ERR_ARGUMENT};
    if (nWidth > MAX_IMAGE_SIDE || nHeight > MAX_IMAGE_SIDE || size_t(nWidth) * size_t(nHeight) > MAX_IMAGE_PIXELS)
        return ErrorCode{IMG_ERR_TOO_LARGE};
    // For example, 3 x 2 gives 54 + 12 * 2 = 78 bytes.
    return BMP_HEADER_BYTES + BmpStride(nWidth) * size_t(nHeight);
}

void WriteBmpHeader(std::span<BYTE> dest, int nWidth, int nHeight)
{
    const size_t cbRows = BmpStride(nWidth) * size_t(nHeight);
    CByteWriter out;
    out.WriteU16LE(BMP_MAGIC);
    // The sizes are cut to 32 bits here, so they are expected to lie within the limits
    // BmpImageBytes enforces.
    out.WriteU32LE(DWORD(BMP_HEADER_BYTES + cbRows));
    out.WriteU32LE(0);  // two reserved words
    out.WriteU32LE(DWORD(BMP_HEADER_BYTES));
    out.WriteU32LE(DWORD(BMP_INFO_HEADER_BYTES));
    out.WriteU32LE(DWORD(nWidth));
    out.WriteU32LE(DWORD(nHeight));  // positive: bottom row first
    out.WriteU16LE(1);
    out.WriteU16LE(24);
    out.WriteU32LE(BI_RGB_CODE);
    out.WriteU32LE(DWORD(cbRows));
    out.WriteU32LE(DWORD(PIXELS_PER_METRE));
    out.WriteU32LE(DWORD(PIXELS_PER_METRE));
    out.WriteU32LE(0);  // no palette
    out.WriteU32LE(0);
    // Only the 54 header bytes are copied, so dest must already be at least that long.
    std::copy(out.Bytes().begin(), out.Bytes().end(), dest.begin());
}

void WriteBmpImage(std::span<BYTE> dest, const RgbImage& image)
{
    WriteBmpHeader(dest, image.nWidth, image.nHeight);
    const size_t cbStride = BmpStride(image.nWidth);
    for (int y = 0; y < image.nHeight; ++y) {
        // Picture row y goes to file row nHeight - 1 - y, because the positive height in the
        // header means bottom row first. With height 4, row 0 lands last.
        std::span<BYTE> row = dest.subspan(BMP_HEADER_BYTES + cbStride * size_t(image.nHeight - 1 - y), cbStride);
        std::copy_n(image.Row(y), image.Stride(), row.begin());
        // Bytes past the picture's own row, up to the padded stride, are zeroed so the padding
        // holds no stale data.
        std::fill(row.begin() + ptrdiff_t(image.Stride()), row.end(), BYTE(0));
    }
}

// Reads only the header. The result counts from the start of the file to the end of the last row.
Result<size_t> BmpExtent(std::span<const BYTE, BMP_HEADER_BYTES> header)
{
    CByteReader in(header);
    Result<BmpLayout> layout = ReadLayout(in);
    if (!layout) return ErrorCode{layout.Error()};
    Result<size_t> cbExtent = ExtentOf(*layout);
    // With no length beside the image, its own file size is the one check
    // left: a header whose fields reach past it is not believed.
    if (cbExtent && *cbExtent > layout->cbFile) return ErrorCode{IMG_ERR_FORMAT};
    return cbExtent;
}

Result<RgbImage> DecodeBmp(std::span<const BYTE> data)
{
    CByteReader in(data);
    Result<BmpLayout> parsed = ReadLayout(in);
    if (!parsed) return ErrorCode{parsed.Error()};
    const BmpLayout& layout = *parsed;
    Result<size_t> cbEnd = ExtentOf(layout);
    if (!cbEnd) return ErrorCode{cbEnd.Error()};
    // Once the extent fits inside data, every palette and row subspan below lies within the
    // buffer.
    if (*cbEnd > data.size()) return ErrorCode{IMG_ERR_FORMAT};

    // Colour masks: only the usual blue-green-red order is read.
    if (layout.dwCompression == BI_BITFIELDS_CODE) {
        // The masks directly follow the 40 info-header fields at offset 54, whether they form a
        // block of their own or sit inside a larger header.
        CByteReader masks(data.subspan(BMP_HEADER_BYTES));
        auto red = masks.ReadU32LE();
        auto green = masks.ReadU32LE();
        auto blue = masks.ReadU32LE();
        // Only masks with the same byte layout as plain 32-bit pixels are taken, so both kinds are
        // copied by one path below.
        if (!red || !green || !blue || *red != 0x00FF0000u || *green != 0x0000FF00u || *blue != 0x000000FFu)
            return ErrorCode{IMG_ERR_FORMAT};
    }
    // Zero-filled, so a pixel index past the file's colour count comes out black.
    BYTE palette[256][3] = {};
    if (layout.nBits == 8) {
        CByteReader colours(data.subspan(BMP_FILE_HEADER_BYTES + layout.cbInfo, size_t(layout.nColours) * 4));
        for (DWORD i = 0; i < layout.nColours; ++i) {
            auto quad = colours.ReadBytes(4);
            if (!quad) return ErrorCode{IMG_ERR_FORMAT};
            // Palette entries are blue, green, red, reserved. The first three are kept in that
            // order, which is the order the 24-bit rows are copied in unchanged.
            std::copy_n(quad->begin(), 3, palette[i]);
        }
    }
    Result<RgbImage> image = AllocateImage(layout.nWidth, layout.nHeight);
    if (!image) return image;
    for (int y = 0; y < layout.nHeight; ++y) {
        // Output rows are top first, so a bottom-up file's first stored row becomes the picture's
        // last row.
        const int nSourceRow = layout.bTopDown ? y : layout.nHeight - 1 - y;
        std::span<const BYTE> row = data.subspan(layout.cbOffBits + layout.cbStride * size_t(nSourceRow), layout.cbStride);
        BYTE* pOut = image->Row(y);
        for (int x = 0; x < layout.nWidth; ++x) {
            const BYTE* pIn;
            switch (layout.nBits) {
            // For 32 bits the fourth byte of each pixel is dropped.
            case 8: pIn = palette[row[size_t(x)]]; break;
            case 24: pIn = &row[size_t(x) * 3]; break;
            default: pIn = &row[size_t(x) * 4]; break;
            }
            std::copy_n(pIn, 3, pOut + size_t(x) * 3);
        }
    }
    return image;
}
