// The small write routines every print job is made of, and the raster image
// encoder of the receipt printers (ESC/POS bit images in bands of 8 dots).
#pragma once

#include <span>
#include <vector>

#include "PrinterPort.h"
#include "ui/WinGdi.h"

// The widest raster line the receipt printers take.
constexpr int PRINTER_MAX_DOTS = 576;

void PrinterWakeUp(CPrinterPort& port);
void PrinterSendCR(CPrinterPort& port);
void PrinterSetLineSpacing(CPrinterPort& port, BYTE n);
// The text in the ANSI code page, up to its first zero byte, then CR.
void PrinterSendLine(CPrinterPort& port, const WCHAR* pszText);

// A picture as the bands read it: rows top-down, three colour bytes a
// pixel, each row cbStride bytes.
struct RasterImage {
    int nWidth = 0;
    int nHeight = 0;
    size_t cbStride = 0;
    std::span<const BYTE> pixels;
};

// Band b of the picture (rows 8b to 8b + 7) as printed at dot position
// wPosition: ESC $ with the position, ESC * 1 with the printed width
// (at most PRINTER_MAX_DOTS), one byte a column (0x80 the band's top row; a
// pixel prints unless it is pure white), then CR. Empty when the picture
// does not hold that band or its pixels do not cover its size.
std::vector<BYTE> EncodeRasterBand(const RasterImage& image, int nBand, WORD wPosition);

// Makes room for cbBuffer bytes in the buffer the bands are gathered in;
// false when memory is short.
using BandBufferReserver = bool (*)(std::vector<BYTE>& buffer, size_t cbBuffer);
// The heap's.
bool ReserveBandBuffer(std::vector<BYTE>& buffer, size_t cbBuffer);

// How a program sends its pictures: the size of the block the bands are
// gathered in, whether a failed write ends the bands, where set-up
// failures are told, and where the block comes from.
struct PrinterBitmapStyle {
    size_t cbBlock = 30000;
    bool bStopOnFailedWrite = true;
    HWND hOwner = nullptr;
    const WCHAR* pszCaption = L"";
    BandBufferReserver pfnReserve = ReserveBandBuffer;
};

// The bands of a picture already in memory, gathered into blocks, then
// ESC 2 (the default line spacing). Without memory for the block, "Memory
// out!" is told and nothing is written.
void PrinterPrintRaster(CPrinterPort& port, WORD wPosition, const RasterImage& image, const PrinterBitmapStyle& style);

// The whole bit-image print: reset, line spacing 0, the picture copied into
// a 24-bit image and sent as bands.
void PrinterPrintBitmap(CPrinterPort& port, WORD wPosition, HBITMAP hBitmap, const PrinterBitmapStyle& style);
