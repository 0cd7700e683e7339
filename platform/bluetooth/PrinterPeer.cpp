/*
 * Plays a remote printer for tests: Start puts a device with a printer class of device and a
 * serial port service (0x1101) on the chosen channel into the scenery, listens on that channel's
 * socket and runs a worker thread that serves one link at a time. Each link's raw bytes are
 * appended to the output file, and a text rendering of them to the same path plus ".txt".
 * CPrintRendering parses the stream incrementally: Feed keeps unfinished commands pending, Step
 * consumes one command or character, EndLine and EndImage flush into the finished text, TakeLines
 * hands it over and Finish flushes what is left when the link ends.
 */
#include "bluetooth/PrinterPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "core/Strings.h"

namespace {
constexpr char ESC = 0x1B, GS = 0x1D, CR = 0x0D, LF = 0x0A;
constexpr DWORD PRINTER_CLASS = 0x040680;  // imaging, printer; rendering service

// Two codes name each symbology: 0 to 6 for the NUL-terminated form and 65 to 73 for the
// length-prefixed form (2 and 67 are both EAN13); Step picks the form by nType <= 6.
const char* BarcodeName(int nType)
{
    switch (nType) {
    case 0: case 65: return "UPC-A";
    case 1: case 66: return "UPC-E";
    case 2: case 67: return "EAN13";
    case 3: case 68: return "EAN8";
    case 4: case 69: return "CODE39";
    case 5: case 70: return "ITF";
    case 6: case 71: return "CODABAR";
    case 72: return "CODE93";
    case 73: return "CODE128";
    default: return "UNKNOWN";
    }
}

// Reopens in append mode on each call, so the file keeps growing across links; empty text returns
// before opening anything.
void Append(const std::filesystem::path& path, std::string_view bytes)
{
    if (bytes.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
}

// Steps through the pending bytes until one Step returns 0, then drops only what was consumed.
// Example: "AB" then a lone ESC consumes A and B; ESC needs its command byte, so it stays pending
// for the next Feed.
void CPrintRendering::Feed(std::span<const BYTE> bytes)
{
    m_pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t nAt = 0;
    while (nAt < m_pending.size()) {
        const size_t cb = Step(std::string_view(m_pending).substr(nAt));
        if (cb == 0) break;  // the rest waits for its missing bytes
        nAt += cb;
    }
    m_pending.erase(0, nAt);
}

// Feed only calls this with p non-empty. Returns the bytes consumed, or 0 when the command at p is
// not complete yet.
size_t CPrintRendering::Step(std::string_view p)
{
    const auto byteAt = [&](size_t i) { return BYTE(p[i]); };
    const char ch = p[0];
    if (ch == ESC || ch == GS) {
        if (p.size() < 2) return 0;
        const char command = p[1];
        if (ch == ESC && command == '*') {
            // ESC * m nL nH: a band of n columns, one byte each (8-dot modes)
            // or three (24-dot modes).
            if (p.size() < 5) return 0;
            const int nColumns = byteAt(3) | (byteAt(4) << 8);
            // Example: m 33, nL 0x80, nH 0x01 give 384 columns of three bytes, 1152 data bytes, so
            // 1157 are consumed.
            const size_t cbData = size_t(nColumns) * (byteAt(2) >= 32 ? 3 : 1);
            if (p.size() < 5 + cbData) return 0;
            if (!m_line.empty()) EndLine();
            // A band of another width starts a new image.
            if (m_nImageWidth != 0 && m_nImageWidth != nColumns) EndImage();
            m_nImageWidth = nColumns;
            // A 24-dot band counts as three 8-dot bands; EndImage multiplies by 8, so two 24-dot
            // bands give 48 dots.
            m_nImageBands += byteAt(2) >= 32 ? 3 : 1;
            m_bLastWasCr = true;  // the CR ending a band is no line of text
            return 5 + cbData;
        }
        if (ch == GS && command == 'k') {
            if (p.size() < 3) return 0;
            const int nType = byteAt(2);
            std::string data;
            size_t cb = 0;
            // Types 0 to 6 run to a NUL; the others carry a length byte, so GS k 73 5 "12345"
            // consumes 9 bytes.
            if (nType <= 6) {
                const size_t nEnd = p.find('\0', 3);
                if (nEnd == std::string_view::npos) return 0;
                data = std::string(p.substr(3, nEnd - 3));
                cb = nEnd + 1;
            } else {
                if (p.size() < 4) return 0;
                const size_t n = byteAt(3);
                if (p.size() < 4 + n) return 0;
                data = std::string(p.substr(4, n));
                cb = 4 + n;
            }
            EndImage();
            if (!m_line.empty()) EndLine();
            // The line feed that closes the block ends the barcode's line.
            m_line = std::string("[barcode ") + BarcodeName(nType) + " " + data + "]";
            m_bLastWasCr = false;
            return cb;
        }
        // Commands with a fixed count of argument bytes.
        size_t cbArgs = 0;
        // Fixed counts: ESC $ takes two argument bytes, the listed ESC commands one, every other
        // ESC none, and every GS command one.
        if (ch == ESC) {
            switch (command) {
            case '$': cbArgs = 2; break;
            case '3': case 'J': case 'a': case 'E': case '!': case 'd': case '-': case 'M': case 'G': cbArgs = 1; break;
            default: cbArgs = 0; break;  // ESC @, ESC 2 and the unknown
            }
        } else {
            cbArgs = 1;  // GS H n, GS f n, GS h n, GS w n and the unknown
        }
        if (p.size() < 2 + cbArgs) return 0;
        if (ch == ESC && command == '2') EndImage();  // back to the text's line spacing
        return 2 + cbArgs;
    }
    // Printable text or a control other than CR, LF and NUL closes an open image; other escape
    // commands do not, except ESC 2 and GS k.
    if (m_nImageWidth != 0 && ch != CR && ch != LF && ch != '\0') EndImage();
    if (ch == CR || ch == LF) {
        // CR LF ends one line, not two, while a lone LF or CR ends one each: "A\r\n" gives the
        // line "A", "\n\n" two empty lines. While an image is open, line ends add no text lines.
        const bool bPairedLf = ch == LF && m_bLastWasCr;
        if (!bPairedLf && m_nImageWidth == 0) EndLine();
        m_bLastWasCr = ch == CR;
        return 1;
    }
    m_bLastWasCr = false;
    // Bytes from 0x80 up are kept as they are.
    if (BYTE(ch) >= 0x20) m_line += ch;  // wake-up zeros and other controls leave nothing
    return 1;
}

void CPrintRendering::EndLine()
{
    m_done += m_line + "\n";
    m_line.clear();
}

// Example: width 384 with three bands gives "[image 384 x 24 dots]"; with no image open nothing is
// written.
void CPrintRendering::EndImage()
{
    if (m_nImageWidth == 0) return;
    m_done += "[image " + std::to_string(m_nImageWidth) + " x " + std::to_string(m_nImageBands * 8) + " dots]\n";
    m_nImageWidth = 0;
    m_nImageBands = 0;
}

// The swap leaves m_done empty, so each finished line is handed over once.
std::string CPrintRendering::TakeLines()
{
    std::string lines;
    lines.swap(m_done);
    return lines;
}

// An unfinished command still pending is discarded.
void CPrintRendering::Finish()
{
    EndImage();
    if (!m_line.empty()) EndLine();
    m_pending.clear();
    m_bLastWasCr = false;
}

// ---- the peer ------------------------------------------------------------

struct CBthPrinterPeer::Worker {
    int fdListen = -1;
    int fdStop = -1;
    std::thread thread;

    // The eventfd write wakes every WaitFor so the thread can be joined before its descriptors are
    // closed.
    ~Worker()
    {
        if (fdStop >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(fdStop, &one, sizeof one);
        }
        if (thread.joinable()) thread.join();
        if (fdListen >= 0) close(fdListen);
        if (fdStop >= 0) close(fdStop);
    }

    // Waits for fd to be readable; false once stopped.
    bool WaitFor(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {fdStop, POLLIN, 0}};
        for (;;) {
            const int n = poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return false;
            if (fds[0].revents) return true;
        }
    }

    // A second caller waits in the listen backlog until the current link closes. Raw bytes are
    // written before they are rendered, so the raw file holds even an unfinished command.
    void Run(const BthPrinterOptions& options)
    {
        const std::filesystem::path text = options.out.string() + ".txt";
        while (WaitFor(fdListen)) {
            const int fd = BthPeerAccept(fdListen);
            if (fd < 0) continue;
            CPrintRendering rendering;
            BYTE buffer[4096];
            for (;;) {
                if (!WaitFor(fd)) break;
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                Append(options.out, std::string_view(reinterpret_cast<const char*>(buffer), size_t(n)));
                rendering.Feed(std::span<const BYTE>(buffer, size_t(n)));
                Append(text, rendering.TakeLines());
            }
            rendering.Finish();
            Append(text, rendering.TakeLines());
            close(fd);
        }
    }
};

CBthPrinterPeer::CBthPrinterPeer(BthPrinterOptions options) : m_options(std::move(options)) {}

CBthPrinterPeer::~CBthPrinterPeer() { Stop(); }

// Returns true at once when already running. On any failure the worker is reset, and its
// destructor closes whichever descriptors were opened.
bool CBthPrinterPeer::Start(std::string* pError)
{
    auto fail = [&](const std::string& why) {
        if (pError) *pError = why;
        m_pWorker.reset();
        return false;
    };
    if (m_pWorker) return true;
    if (m_options.nChannel < 1 || m_options.nChannel > RFCOMM_MAX_CHANNEL) return fail("channel out of range");
    if (m_options.pin.size() > 16) return fail("PIN longer than 16 characters");
    if (m_options.out.empty()) return fail("no output file");
    {
        // Opening in append mode creates the file when missing and leaves earlier output in place.
        std::ofstream probe(m_options.out, std::ios::binary | std::ios::app);
        if (!probe) return fail("cannot write " + m_options.out.string());
    }
    BthDevice device;
    device.address = m_options.address;
    device.cod = PRINTER_CLASS;
    device.pin = m_options.pin;
    device.name = m_options.name;
    device.services.push_back({SdpBaseUuid(0x1101), BYTE(m_options.nChannel)});
    if (!BthAddDevice(device)) return fail("cannot add the device to the scenery");
    m_pWorker = std::make_unique<Worker>();
    m_pWorker->fdStop = eventfd(0, EFD_CLOEXEC);
    m_pWorker->fdListen = BthPeerListen(m_options.address, m_options.nChannel);
    if (m_pWorker->fdStop < 0) return fail("no event");
    if (m_pWorker->fdListen < 0) return fail("the channel is taken or cannot listen");
    // A caller that went away before its hello must not hold the accept: the
    // listener answers "none" instead of blocking, and the loop waits again.
    fcntl(m_pWorker->fdListen, F_SETFL, fcntl(m_pWorker->fdListen, F_GETFL) | O_NONBLOCK);
    // The raw pointer stays valid because the worker is only freed through m_pWorker.reset(),
    // whose destructor joins this thread first; the options are copied into the lambda.
    Worker* pWorker = m_pWorker.get();
    pWorker->thread = std::thread([pWorker, options = m_options] { pWorker->Run(options); });
    return true;
}

// Resetting the worker stops the thread and closes the listener; the channel's socket file is
// removed afterwards. The device stays in the scenery.
void CBthPrinterPeer::Stop()
{
    if (!m_pWorker) return;
    m_pWorker.reset();
    // The channel's socket file goes with the listener.
    std::error_code ec;
    std::filesystem::remove(BthChannelPath(m_options.address, m_options.nChannel), ec);
}
