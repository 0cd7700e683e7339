// Resource ids of the printer tests: the chooser, the built-in printer and
// Bluetooth printer dialogs, their controls and the test form picture.
#pragma once

#include "core/WinTypes.h"
#include "ui/WinGdi.h"

enum : UINT {
    IDD_PRINTER_MAIN = 162,
    IDD_PRINTER_COM = 163,
    IDD_PRINTER_BLUETOOTH = 164,
    IDB_PRINTER_TEST_FORM = 167,

    // The chooser.
    IDC_PRN_SENTRAVO3 = 1165,
    IDC_PRN_ULT113 = 1166,
    IDC_PRN_ZEBRA = 1167,

    // The two printer dialogs.
    IDC_PRN_PORT = 1146,
    IDC_PRN_RATE = 1166,
    IDC_PRN_OPEN = 1168,
    IDC_PRN_TEXT = 1169,
    IDC_PRN_BARCODE = 1075,
    IDC_PRN_GRAPHICS = 1076,
    IDC_PRN_TERMINATE = 1132,
    IDC_PRN_NOTE = 1170,
    IDC_PRN_DEVICES = 1143,
    IDC_PRN_STATUS = 1017,
    IDC_PRN_KIND = 1173,
    IDC_PRN_SCAN = 1171,
    IDC_PRN_CONNECT = 1052,
    IDC_PRN_OK = 1025,
    IDC_PRN_EXIT = 1032,
};

constexpr int PRINTER_TEST_FORM_CX = 560, PRINTER_TEST_FORM_CY = 1875;

// Adds the printer tests' templates and picture to the program (once).
void RegisterPrinterResources();
// The test form picture, owned by the caller; null when it cannot be made.
HBITMAP LoadPrinterTestForm();
