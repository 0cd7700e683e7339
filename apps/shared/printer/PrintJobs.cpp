// The test pages, byte for byte as the printers expect them.
#include "PrintJobs.h"

#include "core/Clock.h"
#include <cwchar>

namespace {
// The receipt's pause between writes; the two CPCL pauses come between whole scripts instead.
constexpr DWORD LINE_PAUSE_MS = 20;
constexpr DWORD CPCL_TEXT_PAUSE_MS = 500;
constexpr DWORD CPCL_BARCODE_PAUSE_MS = 2000;
// The Bluetooth printer's bitmap position is fixed here, while the built-in printer's comes from
// the caller.
constexpr WORD BLUETOOTH_IMAGE_POSITION = 128;

const WCHAR RULE_LINE[] = L"------------------------------------------------";
// 48 dashes plus the terminating null make 49 elements; the assert catches a line of the wrong
// width.
static_assert(sizeof RULE_LINE / sizeof RULE_LINE[0] == 49);

void WriteText(CPrinterPort& port, const std::string& bytes)
{
    // Sends exactly the string's bytes, with no terminator added.
    port.Write(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
}

// Every line, the last included, gets CR LF: {"A", "B"} becomes "A\r\nB\r\n", 6 bytes.
std::string Script(std::initializer_list<const char*> lines)
{
    std::string script;
    for (const char* pszLine : lines) {
        script += pszLine;
        script += "\r\n";
    }
    return script;
}
}

std::atomic<BYTE>& PrintState()
{
    // A function-local static is built once on first use, starts idle, and is the one state every
    // caller shares.
    static std::atomic<BYTE> s_state{PRINT_STATE_IDLE};
    return s_state;
}

std::wstring LocalDateLine()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR szLine[64];
    // The year is unpadded and the other fields two digits; swprintf stops at the 64-character
    // buffer.
    swprintf(szLine, 64, L"DATE: %d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond);
    return szLine;
}

void PrintTestReceipt(CPrinterPort& port, const WCHAR* pszDateLine)
{
    // The copy keeps the text alive for the whole job; a null pointer takes the local time
    // instead.
    const std::wstring dateLine = pszDateLine ? std::wstring(pszDateLine) : LocalDateLine();
    PrinterSendLine(port, RULE_LINE);
    // Each write but the final CR is followed by a 20 ms pause, so the receipt makes eight pauses.
    port.Wait(LINE_PAUSE_MS);
    PrinterSendCR(port);
    port.Wait(LINE_PAUSE_MS);
    PrinterSendLine(port, dateLine.c_str());
    port.Wait(LINE_PAUSE_MS);
    PrinterSendLine(port, L"1234567890 ABCDEFGHIJKLMN#$%^&*()");
    port.Wait(LINE_PAUSE_MS);
    PrinterSendLine(port, L"     1234567890");
    port.Wait(LINE_PAUSE_MS);
    PrinterSendLine(port, L"     ABCDEFGHIJKLMN#$%^&*");
    port.Wait(LINE_PAUSE_MS);
    PrinterSendCR(port);
    port.Wait(LINE_PAUSE_MS);
    PrinterSendLine(port, RULE_LINE);
    port.Wait(LINE_PAUSE_MS);
    PrinterSendCR(port);
}

void PrintBarcodePage(CPrinterPort& port)
{
    PrinterWakeUp(port);
    // Text below the code, font A, then the symbology with its data ended
    // by a zero byte: Code 39 (4), then Code 128 (8) in code set B.
    static const char CODE39[] = "\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x04*TAVRIN2009*\x00\r\n";
    static const char CODE128[] = "\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x08{BCode 128`\x00\r\n";
    // The sizes count the embedded zero that ends each barcode's data but not the array's own
    // terminator; building the string with an explicit length is what keeps that zero and the CR
    // LF after it, since a plain char* copy would stop there.
    static_assert(sizeof CODE39 - 1 == 24 && sizeof CODE128 - 1 == 23);
    WriteText(port, std::string(CODE39, sizeof CODE39 - 1));
    PrinterSendCR(port);
    WriteText(port, std::string(CODE128, sizeof CODE128 - 1));
    // Each code ends with a CR, and two more follow the last.
    PrinterSendCR(port);
    PrinterSendCR(port);
    PrinterSendCR(port);
}

std::vector<std::string> CpclTextScripts()
{
    return {
        Script({"! 100 200 200 210 1", "TEXT 4 0 200 100 TEXT", "TEXT90 4 0 200 100 T90", "TEXT180 4 0 200 100 T180",
                "TEXT270 4 0 200 100 T270", "PRINT"}),
        Script({"! 50 200 200 210 1", "CONCAT 75 75", "4 2 5 $", "4 3 0 12", "4 2 5 34", "ENDCONCAT", "PRINT"}),
        Script({"! 100 200 200 250 1", "; Specify fonts 0-0, 7-0, 5-0, 4-0 as members", "; of font group 3.",
                "FG 3 0 0 7 0 5 0 4 0", "VT FG 3 10 250 Ketchup", "VT FG 3 70 250 Fancy Ketchup",
                "VT FG 3 120 250 Extra Fancy Ketchup", "VT FG 3 180 250 Large Size Extra Fancy Ketchup", "PRINT"}),
    };
}

std::vector<std::string> CpclBarcodeScripts()
{
    return {
        Script({"! 0 200 200 210 3", "; Print 3 labels", "CENTER", "TEXT 4 0 0 50 TESTING 001", "COUNT 1",
                "TEXT 7 0 0 100 Barcode Value is 123456789", "COUNT -10", "BARCODE 128 1 1 50 0 130 123456789",
                "COUNT -10", "PRINT"}),
        Script({"! 100 200 200 500 1", "B QR 10 100 M 2 U 10", "MA,QR code ABC123", "ENDQR",
                "T 4 0 10 400 QR code ABC123", "PRINT"}),
    };
}

std::string CpclImageScript()
{
    return Script({"! 200 200 200 210 1", "LINE 0 0 200 0 1", "LINE 0 0 200 200 2", "LINE 0 0 0 200 3", "PRINT"});
}

void PrintCpclText(CPrinterPort& port)
{
    // The pause comes before every script but the first, so three scripts give two 500 ms waits
    // and nothing after the last.
    const std::vector<std::string> scripts = CpclTextScripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (i > 0) port.Wait(CPCL_TEXT_PAUSE_MS);
        WriteText(port, scripts[i]);
    }
}

void PrintCpclBarcode(CPrinterPort& port)
{
    const std::vector<std::string> scripts = CpclBarcodeScripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
        // Two scripts give one 2000 ms wait between them.
        if (i > 0) port.Wait(CPCL_BARCODE_PAUSE_MS);
        WriteText(port, scripts[i]);
    }
}

// One write and no pause.
void PrintCpclImage(CPrinterPort& port) { WriteText(port, CpclImageScript()); }

void PrintBuiltInImage(CPrinterPort& port, WORD wPosition, HBITMAP hBitmap, const PrinterBitmapStyle& style)
{
    // Only the built-in printer gets a wake-up before the picture.
    PrinterWakeUp(port);
    PrinterSendCR(port);
    port.Wait(LINE_PAUSE_MS);
    PrinterPrintBitmap(port, wPosition, hBitmap, style);
    port.Wait(LINE_PAUSE_MS);
    PrinterSendCR(port);
    PrinterSendCR(port);
}

void PrintBluetoothImage(CPrinterPort& port, HBITMAP hBitmap, const PrinterBitmapStyle& style)
{
    // No wake-up here, and unlike the built-in page the last CR is followed by a pause.
    PrinterSendCR(port);
    port.Wait(LINE_PAUSE_MS);
    PrinterPrintBitmap(port, BLUETOOTH_IMAGE_POSITION, hBitmap, style);
    port.Wait(LINE_PAUSE_MS);
    PrinterSendCR(port);
    port.Wait(LINE_PAUSE_MS);
}
