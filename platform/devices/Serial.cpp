// Time-outs follow Windows CE's COMMTIMEOUTS rules: a read ends when the buffer is
// full, when the gap between two bytes exceeds the interval time-out, or
// when the total time-out (multiplier × bytes + constant) has passed.
#include "Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

#include "Terminal.h"
#include "core/LastError.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

struct BaudEntry {
    DWORD dwBaud;
    speed_t speed;
};
// SetState accepts only these rates; any other BaudRate is refused with ERROR_INVALID_PARAMETER.
constexpr BaudEntry BAUDS[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},   {9600, B9600},
                               {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
                               {230400, B230400}, {460800, B460800}, {921600, B921600}};

// One open port: it owns the tty descriptor and a wake pipe that other threads write to so a
// blocked WaitEvent returns early. m_lock guards the DCB, the time-outs, the mask, its generation
// and the closing flag; Read and Write copy the time-outs under it and then do their I/O unlocked.
class CSerialPort final : public CKernelObject
{
public:
    // These defaults are what GetState reports until SetState succeeds; they are not written to
    // the tty, which OpenSerialPort has already put in raw mode.
    explicit CSerialPort(int fd) : m_fd(fd)
    {
        m_dcb.DCBlength = sizeof(DCB);
        m_dcb.BaudRate = 9600;
        m_dcb.fBinary = 1;
        m_dcb.ByteSize = 8;
        m_dcb.fDtrControl = 1;
        m_dcb.fRtsControl = 1;
        m_dcb.XonChar = 0x11;
        m_dcb.XoffChar = 0x13;
        int fdsWake[2];
        // Non-blocking, so Wake never stalls on a full pipe and the drain in WaitEvent stops when
        // it is empty. If pipe2 fails both ends stay -1: Wake does nothing and poll ignores the
        // negative descriptor, so WaitEvent sees a change only at its 200 ms poll.
        if (pipe2(fdsWake, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_fdWakeRead = fdsWake[0];
            m_fdWakeWrite = fdsWake[1];
        }
    }
    ~CSerialPort() override
    {
        Wake();
        close(m_fd);
        if (m_fdWakeRead >= 0) close(m_fdWakeRead);
        if (m_fdWakeWrite >= 0) close(m_fdWakeWrite);
    }

    void OnHandleClosed() override
    {
        {
            std::lock_guard lock(m_lock);
            // Set before the wake so the woken WaitEvent sees it and returns
            // ERROR_OPERATION_ABORTED.
            m_bClosing = true;
        }
        Wake();
    }

    BOOL Read(void* pBuffer, DWORD cbToRead, DWORD* pcbRead) override
    {
        COMMTIMEOUTS timeouts;
        {
            std::lock_guard lock(m_lock);
            timeouts = m_timeouts;
        }
        auto* p = static_cast<uint8_t*>(pBuffer);
        DWORD cbRead = 0;
        const bool bTotal = timeouts.ReadTotalTimeoutMultiplier || timeouts.ReadTotalTimeoutConstant;
        // ReadIntervalTimeout 0xFFFFFFFF with both total values 0 means: return at once with
        // whatever is queued, even nothing.
        const bool bReturnAtOnce = timeouts.ReadIntervalTimeout == 0xFFFFFFFF && !bTotal;
        // Computed in 64 bits: a multiplier of 10, a constant of 100 and 50 bytes put the deadline
        // 600 ms away.
        const auto deadline = Clock::now() + std::chrono::milliseconds(uint64_t(timeouts.ReadTotalTimeoutMultiplier) * cbToRead +
                                                                     timeouts.ReadTotalTimeoutConstant);
        while (cbRead < cbToRead) {
            // Without a total time-out the wait has no limit until data comes, unless the interval
            // rule below shortens it.
            int nWaitMs = -1;
            if (bReturnAtOnce) nWaitMs = 0;
            if (bTotal) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                nWaitMs = int(std::max<int64_t>(left, 0));
            }
            // The interval time-out starts only after the first byte and caps the wait: 400 ms
            // left of the total with an interval of 50 waits 50 ms.
            if (cbRead > 0 && timeouts.ReadIntervalTimeout && timeouts.ReadIntervalTimeout != 0xFFFFFFFF) {
                const int nInterval = int(std::min<DWORD>(timeouts.ReadIntervalTimeout, 0x7FFFFFFF));
                nWaitMs = nWaitMs < 0 ? nInterval : std::min(nWaitMs, nInterval);
            }
            pollfd pfd{m_fd, POLLIN, 0};
            const int nReady = poll(&pfd, 1, nWaitMs);
            if (nReady < 0 && errno == EINTR) continue;
            if (nReady <= 0) break;  // a time-out ends the read with what came
            // The descriptor was opened O_NONBLOCK, so this takes only what is queued, up to the
            // space left.
            const ssize_t n = ::read(m_fd, p + cbRead, cbToRead - cbRead);
            // The line is gone for good: the far end of a pseudo-terminal
            // closed (its terminal ended) or the tty hung up. What came
            // before is returned; a read that got nothing fails, so a
            // polling loop is told instead of spinning on empty reads.
            const bool bHungUp = (n < 0 && errno == EIO) || (n == 0 && (pfd.revents & (POLLHUP | POLLERR)));
            if (bHungUp) {
                *pcbRead = cbRead;
                if (cbRead > 0) return TRUE;
                SetLastError(ERROR_DEVICE_NOT_CONNECTED);
                return FALSE;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                SetLastError(Win32ErrorFromErrno(errno));
                *pcbRead = cbRead;
                return FALSE;
            }
            if (n == 0) {
                // The far end hung up (a device that went away, a card pulled
                // from its reader): the read fails as the driver's would,
                // once what came before is read.
                if ((pfd.revents & POLLHUP) && cbRead == 0) {
                    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
                    *pcbRead = cbRead;
                    return FALSE;
                }
                // Zero bytes without a hang-up flag end the read with what came so far.
                break;
            }
            cbRead += DWORD(n);
            if (bReturnAtOnce) break;
        }
        *pcbRead = cbRead;
        // A time-out is success: the caller learns of a short read only from *pcbRead.
        return TRUE;
    }

    BOOL Write(const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten) override
    {
        COMMTIMEOUTS timeouts;
        {
            std::lock_guard lock(m_lock);
            timeouts = m_timeouts;
        }
        // Unlike Read, a constant of 0xFFFFFFFF removes the limit, and a write that ends short
        // fails with ERROR_TIMEOUT while still reporting the bytes sent.
        const bool bTotal = timeouts.WriteTotalTimeoutMultiplier || timeouts.WriteTotalTimeoutConstant;
        const uint64_t nLimitMs = uint64_t(timeouts.WriteTotalTimeoutMultiplier) * cbToWrite + timeouts.WriteTotalTimeoutConstant;
        // The limit is capped at 0x7FFFFFFF ms: a multiplier of 10 for 1000 bytes plus a constant
        // of 500 gives 10500 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::min<uint64_t>(nLimitMs, 0x7FFFFFFF));
        const auto* p = static_cast<const uint8_t*>(pBuffer);
        DWORD cbWritten = 0;
        while (cbWritten < cbToWrite) {
            int nWaitMs = -1;
            if (bTotal && timeouts.WriteTotalTimeoutConstant != 0xFFFFFFFF) {
                nWaitMs = int(std::max<int64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0));
            }
            pollfd pfd{m_fd, POLLOUT, 0};
            const int nReady = poll(&pfd, 1, nWaitMs);
            if (nReady < 0 && errno == EINTR) continue;
            // A time-out or a poll error other than EINTR leaves the loop and is reported as
            // ERROR_TIMEOUT below.
            if (nReady <= 0) break;
            const ssize_t n = ::write(m_fd, p + cbWritten, cbToWrite - cbWritten);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                SetLastError(Win32ErrorFromErrno(errno));
                *pcbWritten = cbWritten;
                return FALSE;
            }
            cbWritten += DWORD(n);
        }
        *pcbWritten = cbWritten;
        if (cbWritten < cbToWrite) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        return TRUE;
    }

    // Gives back the last DCB SetState accepted, or the constructor's defaults; nothing is read
    // from the tty.
    BOOL GetState(DCB* pDcb)
    {
        std::lock_guard lock(m_lock);
        *pDcb = m_dcb;
        return TRUE;
    }

    BOOL SetState(const DCB& dcb)
    {
        termios tio{};
        if (tcgetattr(m_fd, &tio) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        speed_t speed = 0;
        for (const auto& entry : BAUDS)
            if (entry.dwBaud == dcb.BaudRate) speed = entry.speed;
        // All checks come before any change to the tty, so a refused DCB leaves the line as it
        // was; ByteSize 5 to 8 indexes SIZES below, 7 giving CS7.
        if (speed == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        // Every framing and flow bit is cleared first so a parity, stop-bit or CTS setting from an
        // earlier DCB does not survive.
        tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
        static constexpr tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
        tio.c_cflag |= SIZES[dcb.ByteSize - 5] | CREAD | CLOCAL;
        if (dcb.Parity == ODDPARITY) tio.c_cflag |= PARENB | PARODD;
        if (dcb.Parity == EVENPARITY) tio.c_cflag |= PARENB;
        // Mark and space parity use CMSPAR, with PARODD choosing mark.
        if (dcb.Parity == MARKPARITY) tio.c_cflag |= PARENB | PARODD | CMSPAR;
        if (dcb.Parity == SPACEPARITY) tio.c_cflag |= PARENB | CMSPAR;
        // Any StopBits other than ONESTOPBIT gives two stop bits.
        if (dcb.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
        // Only CTS output flow is applied; the DTR, RTS and XON/XOFF settings are kept in the DCB
        // but not given to the tty.
        if (dcb.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
        // VMIN and VTIME of 0 keep the tty from blocking; Read and Write do all waiting through
        // poll.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        // The DCB is stored only once the tty took the settings.
        std::lock_guard lock(m_lock);
        m_dcb = dcb;
        return TRUE;
    }

    void SetTimeouts(const COMMTIMEOUTS& timeouts)
    {
        std::lock_guard lock(m_lock);
        // Only stored: the next Read or Write copies it; one already running keeps its own copy.
        m_timeouts = timeouts;
    }
    COMMTIMEOUTS Timeouts()
    {
        std::lock_guard lock(m_lock);
        return m_timeouts;
    }

    BOOL Purge(DWORD dwFlags)
    {
        int nQueue = -1;
        // Clear and abort flags act alike: either flushes its queue. A flush does not end a Read
        // already waiting, and the result of tcflush is not checked.
        const bool bRx = dwFlags & (PURGE_RXCLEAR | PURGE_RXABORT);
        const bool bTx = dwFlags & (PURGE_TXCLEAR | PURGE_TXABORT);
        if (bRx && bTx) nQueue = TCIOFLUSH;
        else if (bRx) nQueue = TCIFLUSH;
        else if (bTx) nQueue = TCOFLUSH;
        if (nQueue >= 0) tcflush(m_fd, nQueue);
        return TRUE;
    }

    void SetMask(DWORD dwMask)
    {
        {
            std::lock_guard lock(m_lock);
            m_dwMask = dwMask;
            // The generation tells a waiting WaitEvent the mask changed even when the new mask
            // equals the old.
            ++m_nMaskGeneration;
        }
        Wake();  // a changed mask ends a pending wait
    }
    DWORD Mask()
    {
        std::lock_guard lock(m_lock);
        return m_dwMask;
    }

    // Waits for data only when EV_RXCHAR is in the mask; other bits are not watched, so without it
    // the wait ends only on a hang-up, a mask change, a close or a poll failure. It polls in 200
    // ms steps and rechecks the closing flag and the generation after each.
    BOOL WaitEvent(DWORD* pdwEvent)
    {
        unsigned nGeneration;
        DWORD dwMask;
        {
            std::lock_guard lock(m_lock);
            nGeneration = m_nMaskGeneration;
            dwMask = m_dwMask;
        }
        for (;;) {
            pollfd pfds[2] = {{m_fd, short((dwMask & EV_RXCHAR) ? POLLIN : 0), 0}, {m_fdWakeRead, POLLIN, 0}};
            const int nReady = poll(pfds, 2, 200);
            // A poll failure other than EINTR ends the wait as aborted.
            if (nReady < 0 && errno != EINTR) break;
            if (pfds[1].revents & POLLIN) {
                char sz[16];
                // All wake bytes are drained so they do not end the next wait at once.
                while (::read(m_fdWakeRead, sz, sizeof sz) > 0) {
                }
            }
            {
                std::lock_guard lock(m_lock);
                if (m_bClosing || m_nMaskGeneration != nGeneration) break;
            }
            // A line that hung up reads as ready for ever: once what came
            // before is taken, it has no more events, and waiting on would spin.
            if ((pfds[0].revents & (POLLHUP | POLLERR)) && InQueue() == 0) {
                if (pdwEvent) *pdwEvent = 0;
                SetLastError(ERROR_DEVICE_NOT_CONNECTED);
                return FALSE;
            }
            if (pfds[0].revents & POLLIN) {
                if (pdwEvent) *pdwEvent = EV_RXCHAR;
                return TRUE;
            }
        }
        if (pdwEvent) *pdwEvent = 0;
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }

    // Bytes the kernel holds for reading; if the ioctl fails, n stays 0.
    DWORD InQueue()
    {
        int n = 0;
        ioctl(m_fd, FIONREAD, &n);
        return DWORD(std::max(n, 0));
    }

    // Modem-line and break requests count as done when the line does not support them (ENOTTY or
    // EINVAL); SETXOFF and SETXON suspend and resume output through tcflow.
    BOOL Escape(DWORD dwFunction)
    {
        int nBits = 0;
        switch (dwFunction) {
        case SETRTS: nBits = TIOCM_RTS; return ioctl(m_fd, TIOCMBIS, &nBits) == 0 || errno == ENOTTY || errno == EINVAL;
        case CLRRTS: nBits = TIOCM_RTS; return ioctl(m_fd, TIOCMBIC, &nBits) == 0 || errno == ENOTTY || errno == EINVAL;
        case SETDTR: nBits = TIOCM_DTR; return ioctl(m_fd, TIOCMBIS, &nBits) == 0 || errno == ENOTTY || errno == EINVAL;
        case CLRDTR: nBits = TIOCM_DTR; return ioctl(m_fd, TIOCMBIC, &nBits) == 0 || errno == ENOTTY || errno == EINVAL;
        case SETBREAK: return ioctl(m_fd, TIOCSBRK) == 0 || errno == ENOTTY || errno == EINVAL;
        case CLRBREAK: return ioctl(m_fd, TIOCCBRK) == 0 || errno == ENOTTY || errno == EINVAL;
        case SETXOFF: return tcflow(m_fd, TCOOFF) == 0;
        case SETXON: return tcflow(m_fd, TCOON) == 0;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
        }
    }

    DWORD ModemStatus()
    {
        int nBits = 0;
        // A failed query reports every line off.
        if (ioctl(m_fd, TIOCMGET, &nBits) != 0) return 0;
        return ((nBits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((nBits & TIOCM_DSR) ? MS_DSR_ON : 0) |
               ((nBits & TIOCM_RNG) ? MS_RING_ON : 0) | ((nBits & TIOCM_CAR) ? MS_RLSD_ON : 0);
    }

    void Wake()
    {
        // One byte is enough: any pending byte keeps the read end ready, which is also why a write
        // refused by a full pipe can be ignored.
        if (m_fdWakeWrite >= 0) (void)!::write(m_fdWakeWrite, "w", 1);
    }

private:
    int m_fd;
    int m_fdWakeRead = -1;
    int m_fdWakeWrite = -1;
    std::mutex m_lock;
    DCB m_dcb{};
    COMMTIMEOUTS m_timeouts{};
    DWORD m_dwMask = 0;
    // Counts SetMask calls; it is only compared for change, so wrapping does not matter.
    unsigned m_nMaskGeneration = 0;
    bool m_bClosing = false;
};

std::shared_ptr<CSerialPort> PortOf(HANDLE hPort)
{
    auto port = LookupHandleAs<CSerialPort>(hPort);
    // A handle the lookup does not give as a port fails with ERROR_INVALID_HANDLE, which the
    // callers keep.
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

// The host tty a port name maps to: the root's setting, else the terminal's
// default pseudo-terminal for it.
std::string HostTtyFor(const std::string& port)
{
    // Each line is NAME=path; the first line whose name matches wins, and a missing file falls
    // through to asking the terminal.
    std::ifstream in(HostStateFolder() / "serial-ports");
    for (std::string line; std::getline(in, line);) {
        const size_t nEquals = line.find('=');
        if (nEquals != std::string::npos && line.substr(0, nEquals) == port) return line.substr(nEquals + 1);
    }
    // Trailing line ends are stripped, and an answer starting with "error:" means the terminal has
    // no tty for the port.
    std::string answer = TerminalCommand("serial " + port);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return answer.rfind("error:", 0) == 0 ? std::string() : answer;
}
}

std::shared_ptr<CKernelObject> OpenSerialPort(const std::string& name, DWORD, DWORD dwShareMode)
{
    std::string port = name;
    // Upper-cased without the colon: "com1:" becomes "COM1". The requested access is not used.
    if (!port.empty() && port.back() == ':') port.pop_back();
    for (auto& c : port) c = char(toupper(static_cast<unsigned char>(c)));
    const std::string tty = HostTtyFor(port);
    if (tty.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // O_NOCTTY keeps the tty from becoming the process's controlling terminal; O_NONBLOCK lets the
    // open return without carrier and keeps reads and writes from blocking, leaving all waits to
    // poll.
    const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno));
        return nullptr;
    }
    // Ports open without sharing: a second opener, in any process, is refused.
    if (dwShareMode == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    termios tio{};
    // Raw mode from the start so bytes pass unchanged before any SetCommState; a descriptor that
    // is not a tty skips this and still opens.
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CREAD | CLOCAL;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tio);
    }
    return std::make_shared<CSerialPort>(fd);
}

BOOL GetCommState(HANDLE hPort, DCB* pDcb)
{
    auto port = PortOf(hPort);
    // A missing DCB gives ERROR_INVALID_PARAMETER; a bad handle keeps the error PortOf set.
    if (!port || !pDcb) return port ? (SetLastError(ERROR_INVALID_PARAMETER), FALSE) : FALSE;
    return port->GetState(pDcb);
}

BOOL SetCommState(HANDLE hPort, const DCB* pDcb)
{
    auto port = PortOf(hPort);
    if (!port || !pDcb) return port ? (SetLastError(ERROR_INVALID_PARAMETER), FALSE) : FALSE;
    return port->SetState(*pDcb);
}

BOOL GetCommTimeouts(HANDLE hPort, COMMTIMEOUTS* pTimeouts)
{
    auto port = PortOf(hPort);
    if (!port || !pTimeouts) return port ? (SetLastError(ERROR_INVALID_PARAMETER), FALSE) : FALSE;
    *pTimeouts = port->Timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE hPort, const COMMTIMEOUTS* pTimeouts)
{
    auto port = PortOf(hPort);
    if (!port || !pTimeouts) return port ? (SetLastError(ERROR_INVALID_PARAMETER), FALSE) : FALSE;
    port->SetTimeouts(*pTimeouts);
    return TRUE;
}

BOOL SetupComm(HANDLE hPort, DWORD cbInQueue, DWORD cbOutQueue)
{
    auto port = PortOf(hPort);
    // Beyond a valid handle, only two nonzero sizes are needed; the sizes change nothing.
    if (!port) return FALSE;
    // The host's tty queues are the kernel's; sizes are accepted as the driver did.
    return cbInQueue > 0 && cbOutQueue > 0 ? TRUE : (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
}

BOOL PurgeComm(HANDLE hPort, DWORD dwFlags)
{
    auto port = PortOf(hPort);
    return port ? port->Purge(dwFlags) : FALSE;
}

BOOL SetCommMask(HANDLE hPort, DWORD dwMask)
{
    auto port = PortOf(hPort);
    if (!port) return FALSE;
    port->SetMask(dwMask);
    return TRUE;
}

BOOL GetCommMask(HANDLE hPort, DWORD* pdwMask)
{
    auto port = PortOf(hPort);
    if (!port || !pdwMask) return FALSE;
    *pdwMask = port->Mask();
    return TRUE;
}

// The OVERLAPPED argument is not used: the call waits in place until an event, a mask change or a
// close.
BOOL WaitCommEvent(HANDLE hPort, DWORD* pdwEvent, OVERLAPPED*)
{
    auto port = PortOf(hPort);
    return port ? port->WaitEvent(pdwEvent) : FALSE;
}

BOOL ClearCommError(HANDLE hPort, DWORD* pdwErrors, COMSTAT* pStat)
{
    auto port = PortOf(hPort);
    if (!port) return FALSE;
    if (pdwErrors) *pdwErrors = 0;
    // Line errors are never reported; COMSTAT gets the bytes waiting and a zero.
    if (pStat) *pStat = COMSTAT{port->InQueue(), 0};
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE hPort, DWORD dwFunction)
{
    auto port = PortOf(hPort);
    return port ? port->Escape(dwFunction) : FALSE;
}

BOOL GetCommModemStatus(HANDLE hPort, DWORD* pdwStatus)
{
    auto port = PortOf(hPort);
    if (!port || !pdwStatus) return FALSE;
    *pdwStatus = port->ModemStatus();
    return TRUE;
}
