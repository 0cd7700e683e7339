// The write routines and the bit-image encoder of the receipt printers.
#include "PrinterCommands.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "UtilBase.h"
#include "core/Checked.h"
#include "ui/WinUser.h"

namespace {
// ESC opens each printer command written here, and CR ends each text line and each raster band.
constexpr BYTE ESC = 0x1B;
constexpr BYTE CR = 0x0D;
constexpr int WAKE_UP_BYTES = 9;
constexpr DWORD RESET_SETTLE_MS = 100;
// With the position and width bytes, a 560-dot band is 560 + 10 = 570 bytes.
constexpr size_t BAND_OVERHEAD = 10;   // ESC $ pL pH, ESC * 1 wL wH, CR

void WriteBytes(CPrinterPort& port, std::span<const BYTE> bytes)
{
    // The size is narrowed to the int that CPrinterPort::Write takes, and the count written is not
    // looked at here.
    port.Write(bytes.data(), int(bytes.size()));
}

// Columns past PRINTER_MAX_DOTS are neither copied nor encoded, so a 600-dot picture prints its
// first 576.
int PrintedWidth(int nWidth) { return std::min(nWidth, PRINTER_MAX_DOTS); }
}

void PrinterWakeUp(CPrinterPort& port)
{
    const BYTE zeros[WAKE_UP_BYTES] = {};
    WriteBytes(port, zeros);
}

void PrinterSendCR(CPrinterPort& port)
{
    const BYTE cr[] = {CR};
    WriteBytes(port, cr);
}

void PrinterSetLineSpacing(CPrinterPort& port, BYTE n)
{
    const BYTE command[] = {ESC, '3', n};
    WriteBytes(port, command);
}

void PrinterSendLine(CPrinterPort& port, const WCHAR* pszText)
{
    // A null text writes nothing, not even the CR, while an empty text still writes a lone CR.
    if (pszText == nullptr) return;
    const size_t nLength = std::wcslen(pszText);
    // Two bytes a character is room for any double-byte code page.
    size_t cbBuffer = 0;
    // The size 2n + 1 must not wrap and must fit the int that the conversion and the port take.
    // L"AB" gives 5 bytes, and a text too long for that writes nothing.
    if (!CheckedMul(nLength, size_t(2), cbBuffer) || !CheckedAdd(cbBuffer, size_t(1), cbBuffer) ||
        cbBuffer > size_t(0x7FFFFFFF))
        return;
    // The buffer starts all zero, so whatever the conversion leaves unwritten reads as the end of
    // the text.
    std::string bytes(cbBuffer, '\0');
    WStrToMStr(pszText, -1, bytes.data(), int(cbBuffer));
    // Cutting at the first zero byte drops the terminator and the unused room, so only the
    // converted text and the CR go out.
    bytes.resize(std::strlen(bytes.c_str()));
    bytes.push_back(char(CR));
    port.Write(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
}

namespace {
// Appends band nBand to the buffer; false, with nothing appended, when the
// picture does not hold that band or its pixels do not cover its size.
bool AppendRasterBand(const RasterImage& image, int nBand, WORD wPosition, std::vector<BYTE>& band)
{
    // Band indices run from 0 to (nHeight - 1) / 8, so a 17-row picture has bands 0, 1 and 2.
    if (image.nWidth <= 0 || image.nHeight <= 0 || nBand < 0 || nBand > (image.nHeight - 1) / 8) return false;
    size_t cbRow = 0, cbNeeded = 0;
    // The pixels must reach the last row's colour bytes, but not its padding. For 3 x 8 pixels
    // with a 12-byte stride that is 12 * 7 + 9 = 93 bytes.
    if (!CheckedMul(size_t(image.nWidth), size_t(3), cbRow) || image.cbStride < cbRow ||
        !CheckedMul(image.cbStride, size_t(image.nHeight - 1), cbNeeded) || !CheckedAdd(cbNeeded, cbRow, cbNeeded) ||
        image.pixels.size() < cbNeeded)
        return false;

    const int nPrinted = PrintedWidth(image.nWidth);
    // Both 16-bit values go low byte first, so position 0x0180 becomes 0x80 0x01.
    band.insert(band.end(), {ESC, '$', BYTE(wPosition & 0xFF), BYTE(wPosition >> 8)});
    band.insert(band.end(), {ESC, '*', 1, BYTE(nPrinted & 0xFF), BYTE(nPrinted >> 8)});
    const int nFirstRow = nBand * 8;
    // The last band may have fewer than 8 rows, and its missing rows stay zero bits.
    const int nRows = std::min(8, image.nHeight - nFirstRow);
    for (int x = 0; x < nPrinted; ++x) {
        BYTE column = 0;
        for (int r = 0; r < nRows; ++r) {
            const BYTE* pPixel = &image.pixels[image.cbStride * size_t(nFirstRow + r) + size_t(x) * 3];
            // Anything short of pure white leaves a dot.
            if (pPixel[0] < 255 || pPixel[1] < 255 || pPixel[2] < 255) column |= BYTE(0x80 >> r);
        }
        band.push_back(column);
    }
    band.push_back(CR);
    return true;
}
}

std::vector<BYTE> EncodeRasterBand(const RasterImage& image, int nBand, WORD wPosition)
{
    std::vector<BYTE> band;
    // On failure nothing was appended, so the vector comes back empty.
    AppendRasterBand(image, nBand, wPosition, band);
    return band;
}

bool ReserveBandBuffer(std::vector<BYTE>& buffer, size_t cbBuffer)
{
    // reserve throws std::length_error past the vector's max_size and std::bad_alloc when
    // allocation fails. Both become false so the caller can tell the user.
    try {
        buffer.reserve(cbBuffer);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void PrinterPrintRaster(CPrinterPort& port, WORD wPosition, const RasterImage& image, const PrinterBitmapStyle& style)
{
    // There is one band per 8 rows or part of them, so 17 rows give 3. A height of zero or less
    // gives none, so only ESC 2 is written.
    const int nBands = image.nHeight > 0 ? (image.nHeight + 7) / 8 : 0;
    const size_t cbBand = size_t(PrintedWidth(std::max(image.nWidth, 0))) + BAND_OVERHEAD;
    // The bands are built in place in the block, which is flushed before a
    // further band would overflow it: after this one allocation nothing
    // can run short of memory halfway through a picture.
    std::vector<BYTE> block;
    // At least one band is reserved even when cbBlock is smaller than a band, so every band fits
    // without the vector reallocating.
    if (!style.pfnReserve(block, std::max(style.cbBlock, cbBand))) {
        ::MessageBoxW(style.hOwner, L"Memory out!", style.pszCaption, MB_OK);
        return;
    }
    for (int b = 0; b < nBands; ++b) {
        // The checks look only at the band's index, which this loop keeps in range, so a refusal
        // can only come on the first band, with nothing gathered yet.
        if (!AppendRasterBand(image, b, wPosition, block)) break;
        // Slow printers take a few large writes better than many small ones.
        const bool bFull = block.size() + cbBand > style.cbBlock;
        if (bFull || b == nBands - 1) {
            const int cbWritten = port.Write(block.data(), int(block.size()));
            block.clear();
            // A write returning 0 ends the picture only when the style asks for it.
            if (cbWritten == 0 && style.bStopOnFailedWrite) break;
        }
    }
    // ESC 2 is sent however the loop ended, undoing the spacing 0 that PrinterPrintBitmap set.
    const BYTE defaultSpacing[] = {ESC, '2'};
    WriteBytes(port, defaultSpacing);
}

void PrinterPrintBitmap(CPrinterPort& port, WORD wPosition, HBITMAP hBitmap, const PrinterBitmapStyle& style)
{
    // The reset, the spacing 0 and the settle pause go out before the bitmap is checked, so a
    // failed picture still leaves them on the port.
    const BYTE reset[] = {ESC, '@'};
    WriteBytes(port, reset);
    PrinterSetLineSpacing(port, 0);
    port.Wait(RESET_SETTLE_MS);

    BITMAP info{};
    if (hBitmap == nullptr || GetObjectW(hBitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        ::MessageBoxW(style.hOwner, L"image.Create failed", style.pszCaption, MB_OK);
        return;
    }
    const int nWidth = int(info.bmWidth), nHeight = int(info.bmHeight);

    // A top-down 24-bit copy, so the bands read plain rows.
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = nWidth;
    // A negative height makes the DIB top-down, so row 0 comes first in memory, as RasterImage
    // expects.
    header.bmiHeader.biHeight = -nHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hImage = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hImage == nullptr || pBits == nullptr) {
        if (hImage) DeleteObject(hImage);
        ::MessageBoxW(style.hOwner, L"image.Create failed", style.pszCaption, MB_OK);
        return;
    }
    HDC hdcSource = CreateCompatibleDC(nullptr);
    // The second DC is tried only when the first exists, so the failure path deletes at most the
    // one that was made.
    HDC hdcImage = hdcSource ? CreateCompatibleDC(nullptr) : nullptr;
    if (hdcSource == nullptr || hdcImage == nullptr) {
        if (hdcSource) DeleteDC(hdcSource);
        DeleteObject(hImage);
        ::MessageBoxW(style.hOwner, L"CreateCompatibleDC failed", style.pszCaption, MB_OK);
        return;
    }
    // The old selections are put back before the DCs are deleted, so neither bitmap is left
    // selected.
    HGDIOBJ hOldSource = SelectObject(hdcSource, hBitmap);
    HGDIOBJ hOldImage = SelectObject(hdcImage, hImage);
    const int nPrinted = PrintedWidth(nWidth);
    // Only the printed columns are copied, and those past 576 are never read by the bands.
    const BOOL bCopied = BitBlt(hdcImage, 0, 0, nPrinted, nHeight, hdcSource, 0, 0, SRCCOPY);
    SelectObject(hdcImage, hOldImage);
    SelectObject(hdcSource, hOldSource);
    DeleteDC(hdcImage);
    DeleteDC(hdcSource);
    if (!bCopied) {
        DeleteObject(hImage);
        ::MessageBoxW(style.hOwner, L"image.BitBlt failed", style.pszCaption, MB_OK);
        return;
    }

    RasterImage image;
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    // DIB rows are padded to a multiple of four bytes: 16 pixels take 48 bytes, and 3 pixels take
    // 9 bytes rounded up to 12.
    image.cbStride = ((size_t(nWidth) * 24 + 31) / 32) * 4;
    // The span views the DIB's own memory, which is why hImage is deleted only after the bands
    // have been sent.
    image.pixels = std::span<const BYTE>(static_cast<const BYTE*>(pBits), image.cbStride * size_t(nHeight));
    PrinterPrintRaster(port, wPosition, image, style);
    DeleteObject(hImage);
}
