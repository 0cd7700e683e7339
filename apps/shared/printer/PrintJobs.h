// The test pages of the printer test and the printer demonstration: the
// ESC/POS receipt and barcode page, the bit-image page, the CPCL label
// scripts of the Bluetooth label printers, and the print state that lets
// one job at a time run on a worker thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "PrinterCommands.h"

// The job kinds of the print buttons.
enum : int { PRINT_JOB_TEXT = 1, PRINT_JOB_BARCODE = 2, PRINT_JOB_IMAGE = 3 };

// The process's print state: a worker's job starts only from idle.
constexpr BYTE PRINT_STATE_BUSY = 1;
constexpr BYTE PRINT_STATE_IDLE = 3;
std::atomic<BYTE>& PrintState();

// The ULT113 test receipt of the test tool carries this date, not the clock's.
inline constexpr const WCHAR* FIXED_DATE_LINE = L"DATE: 2009-01-01 0:0:0";
// "DATE: yyyy-mm-dd hh:mm:ss" of the terminal's local time now.
std::wstring LocalDateLine();

// Nine writes: rule, CR, date, the three sample lines, CR, rule, CR, with
// 20 ms after each but the last. A null date line takes the local time.
void PrintTestReceipt(CPrinterPort& port, const WCHAR* pszDateLine = nullptr);
// Code 39 and Code 128 with their text below, sent without pauses.
void PrintBarcodePage(CPrinterPort& port);
// Each script is one write of CR LF-ended lines.
std::vector<std::string> CpclTextScripts();
std::vector<std::string> CpclBarcodeScripts();
std::string CpclImageScript();
// Three text scripts 500 ms apart; two barcode scripts 2000 ms apart; the
// image script.
void PrintCpclText(CPrinterPort& port);
void PrintCpclBarcode(CPrinterPort& port);
void PrintCpclImage(CPrinterPort& port);

// The receipt printers' picture page: on the built-in printer a wake-up and
// CR first and two CRs after; on a Bluetooth receipt printer a CR first and
// a CR and a pause after.
void PrintBuiltInImage(CPrinterPort& port, WORD wPosition, HBITMAP hBitmap, const PrinterBitmapStyle& style);
void PrintBluetoothImage(CPrinterPort& port, HBITMAP hBitmap, const PrinterBitmapStyle& style);
