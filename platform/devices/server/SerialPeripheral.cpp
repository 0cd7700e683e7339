/*
 * Wraps a pseudo-terminal's master side for the peripherals and runs their default serving loop.
 * CSerialLine polls the master to see whether a program holds the port, reads the baud rate from
 * its termios settings, reads with a time limit and writes under a lock with retries.
 * CSerialPeripheral::Serve records the line under m_lock while it runs, so SendFromCommand, called
 * from a control command's thread, can write on it. The loop passes input to OnInput and ends when
 * Read or OnTick returns false.
 */
#include "SerialPeripheral.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {
struct SpeedEntry {
    speed_t speed;
    unsigned nBaud;
};
// Maps termios speed constants to baud numbers; a speed not listed gives 0 from BaudRate.
constexpr SpeedEntry SPEEDS[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},   {B9600, 9600},
                                 {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
                                 {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
}

CSerialLine::~CSerialLine() { close(m_fd); }

bool CSerialLine::IsHeld() const
{
    // The master side reports a hang-up while no program has the port open.
    pollfd pfd{m_fd, POLLOUT, 0};
    // The zero timeout means this never waits; a failed poll counts as not held.
    return poll(&pfd, 1, 0) >= 0 && !(pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

unsigned CSerialLine::BaudRate() const
{
    // The master reads the settings the program gave its side of the line.
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) return 0;
    const speed_t speed = cfgetospeed(&tio);
    for (const auto& entry : SPEEDS)
        if (entry.speed == speed) return entry.nBaud;
    return 0;
}

bool CSerialLine::Read(std::string& bytes, int nWaitMs)
{
    bytes.clear();
    if (IsStopping()) return false;
    pollfd pfd{m_fd, POLLIN, 0};
    const int nReady = poll(&pfd, 1, nWaitMs);
    // An interrupted poll reports success with nothing read, so the caller's loop goes round
    // again.
    if (nReady < 0) return errno == EINTR;
    if (nReady == 0) return true;
    if (!(pfd.revents & POLLIN)) {
        // No program holds the port: a hang-up is reported at once, so wait
        // here rather than spin.
        if (pfd.revents & POLLNVAL) return false;
        usleep(useconds_t(nWaitMs) * 1000);
        return true;
    }
    char buffer[512];
    const ssize_t n = read(m_fd, buffer, sizeof buffer);
    // EIO, EINTR and EAGAIN count as nothing read and fall through to the sleep; any other read
    // error ends the line.
    if (n > 0) bytes.assign(buffer, size_t(n));
    else if (n < 0 && errno != EIO && errno != EINTR && errno != EAGAIN) return false;
    else usleep(useconds_t(nWaitMs) * 1000);
    return true;
}

bool CSerialLine::Write(const std::string& bytes)
{
    std::lock_guard lock(m_writeLock);
    if (!IsHeld()) return false;
    size_t cbDone = 0;
    // At most 200 attempts, with a 5 ms sleep after each one that sends nothing, so about a second
    // of stalls before giving up; a partial send then returns false.
    for (int nTries = 0; cbDone < bytes.size() && nTries < 200; ++nTries) {
        const ssize_t n = write(m_fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (n > 0) cbDone += size_t(n);
        else usleep(5000);
    }
    return cbDone == bytes.size();
}

void CSerialPeripheral::Serve(CSerialLine& line)
{
    {
        std::lock_guard lock(m_lock);
        m_pLine = &line;
    }
    for (;;) {
        std::string input;
        if (!line.Read(input, 20)) break;
        if (!input.empty()) OnInput(line, input);
        if (!OnTick(line)) break;
    }
    std::lock_guard lock(m_lock);
    // Clears the pointer only if no later Serve has replaced it with its own line.
    if (m_pLine == &line) m_pLine = nullptr;
}

std::string CSerialPeripheral::Command(const std::string&, const std::string&) { return {}; }
void CSerialPeripheral::OnInput(CSerialLine&, const std::string&) {}
bool CSerialPeripheral::OnTick(CSerialLine&) { return true; }

std::string CSerialPeripheral::SendFromCommand(const std::string& bytes)
{
    std::lock_guard lock(m_lock);
    // m_lock is held across Write, so Serve cannot clear m_pLine mid-send; for port "COM1" the
    // answer reads "error: no program has COM1: open".
    if (m_pLine == nullptr || !m_pLine->Write(bytes)) return "error: no program has " + m_port + ": open\n";
    return {};
}

bool IsDecimalValue(const std::string& value)
{
    if (value.empty()) return false;
    char* pEnd = nullptr;
    const double d = std::strtod(value.c_str(), &pEnd);
    // The whole string must parse: "1.5" passes, "1.5x" leaves pEnd on 'x' and fails, and "inf" or
    // "nan" parse but fail isfinite.
    return *pEnd == '\0' && std::isfinite(d);
}

bool IsSwitchValue(const std::string& value) { return value == "0" || value == "1"; }
