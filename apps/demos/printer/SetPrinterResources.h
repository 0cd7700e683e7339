// Resource ids of the printer demonstration: its template, controls and
// test drawing.
#pragma once

#include "core/WinTypes.h"
#include "ui/WinGdi.h"

enum : UINT {
    IDD_SET_PRINTER = 129,
    IDB_PRINTER_DRAWING = 136,

    IDC_SP_LOCAL = 1008,
    IDC_SP_ULT113 = 1009,
    IDC_SP_ZEBRA = 1010,
    IDC_SP_RATE = 1013,
    IDC_SP_STATUS = 1014,
    IDC_SP_PORT = 1015,
    IDC_SP_SCAN = 1017,
    IDC_SP_CONNECT = 1018,
    IDC_SP_DEVICES = 1019,
    IDC_SP_PORT_LABEL = 1020,
    IDC_SP_TEXT = 1021,
    IDC_SP_IMAGE = 1022,
    IDC_SP_BARCODE = 1023,
    IDC_SP_BLUETOOTH = 1041,
    IDC_SP_TITLE = 1024,
    IDC_SP_RATE_LABEL = 1026,
};

constexpr int PRINTER_DRAWING_CX = 240, PRINTER_DRAWING_CY = 240;

// Adds the demonstration's template and drawing to the program (once).
void RegisterSetPrinterResources();
// The test drawing, owned by the caller; null when it cannot be made.
HBITMAP LoadPrinterDrawing();
