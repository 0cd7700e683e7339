// A Bluetooth printer played by a process of the root: a remote device with
// a serial-port service that takes the terminal's print jobs (ESC/POS
// receipts and images, CPCL label scripts), writes every byte it received
// to a file, and beside it a readable rendering of the pages' text lines.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bluetooth/Bluetooth.h"

// The text a printer would put on paper, line by line: printable bytes as
// they come, a line ended by CR or LF (CR LF is one end), ESC/POS commands
// taken out with their arguments, a bit image shown as one line
// "[image W x H dots]" and a barcode as "[barcode TYPE DATA]". CPCL scripts
// are text already and come out as their lines. Commands split across reads
// are kept until they are whole.
class CPrintRendering
{
public:
    void Feed(std::span<const BYTE> bytes);
    // The lines completed since the last call, each ended by "\n".
    std::string TakeLines();
    // The end of a job: a line left open and an image still being drawn are ended.
    void Finish();

private:
    // One command or byte of text at the front of p: the bytes it takes, or
    // 0 when it is not whole yet.
    size_t Step(std::string_view p);
    void EndLine();
    void EndImage();

    std::string m_pending;
    std::string m_line;
    std::string m_done;
    bool m_bLastWasCr = false;
    int m_nImageWidth = 0;  // dots of the image being drawn band by band, 0 for none
    int m_nImageBands = 0;
};

struct BthPrinterOptions {
    BT_ADDR address = 0;
    std::wstring name = L"ULT113";
    std::string pin;                // empty: the printer asks for none
    int nChannel = 1;               // RFCOMM channel of its serial-port service
    std::filesystem::path out;      // the bytes received; the rendering goes to out + ".txt"
};

// The printer in the root's scenery, taking connections on its own thread
// until it is stopped or destroyed. Each connection is one or more jobs: the
// bytes are appended to the file as they arrive.
class CBthPrinterPeer
{
public:
    explicit CBthPrinterPeer(BthPrinterOptions options);
    ~CBthPrinterPeer();
    CBthPrinterPeer(const CBthPrinterPeer&) = delete;
    CBthPrinterPeer& operator=(const CBthPrinterPeer&) = delete;

    // Adds the device to the scenery and listens; false with the reason.
    bool Start(std::string* pError);
    void Stop();

    const BthPrinterOptions& Options() const { return m_options; }
    std::filesystem::path RenderingFile() const { return m_options.out.string() + ".txt"; }

private:
    struct Worker;
    BthPrinterOptions m_options;
    std::unique_ptr<Worker> m_pWorker;
};
