#include "SerialPorts.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "../DeviceProtocol.h"
#include "SerialPeripheral.h"
#include "core/TerminalRoot.h"

namespace {
// A thread serving one pseudo-terminal, and whether it has returned.
struct SerialLineThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pDone;
};

std::mutex s_lock;
std::map<std::string, std::string> s_ports;  // port name -> slave path
// Every line's thread is joined, never detached: the peripherals and this
// file's tables are destroyed when the terminal ends, and a thread still
// serving then would use them after they are gone.
std::list<SerialLineThread> s_lines;  // under s_lock
std::atomic<bool> s_bStopping{false};

// Joins the lines that have finished (a peripheral that hung up), so a long
// run that reopens a line many times does not keep their threads.
void JoinFinishedLinesLocked()
{
    for (auto it = s_lines.begin(); it != s_lines.end();) {
        if (!it->pDone->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = s_lines.erase(it);
    }
}

void StartLineLocked(std::function<void()> body)
{
    JoinFinishedLinesLocked();
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), pDone] {
        body();
        *pDone = true;
    });
    s_lines.push_back({std::move(thread), std::move(pDone)});
}

// Takes what a program writes to a port nobody plays, and drops it.
void DrainLine(int fdMaster)
{
    char buffer[256];
    while (!s_bStopping) {
        pollfd pfd{fdMaster, POLLIN, 0};
        const int nReady = poll(&pfd, 1, 20);
        if (nReady < 0 && errno != EINTR) break;
        if (nReady <= 0) continue;
        const ssize_t n = (pfd.revents & POLLIN) ? read(fdMaster, buffer, sizeof buffer) : 0;
        if (n < 0 && errno != EIO && errno != EINTR && errno != EAGAIN) break;
        // No program holds the port: a hang-up is reported at once, so wait
        // here rather than spin.
        if (n <= 0) usleep(20000);
    }
    close(fdMaster);
}
}

std::string DefaultSerialTty(const std::string& port, CTerminalState& state)
{
    // Only a serial port has a far end: any other name (a phone book may
    // name a device "XYZ:") would cost a pseudo-terminal and a thread for
    // the terminal's life.
    if (!IsSerialDeviceName(port)) return {};
    std::lock_guard lock(s_lock);
    if (s_bStopping) return {};
    auto it = s_ports.find(port);
    if (it != s_ports.end()) return it->second;
    CSerialPeripheral* pPeripheral = SerialPeripheralOf(port, state);
    if (pPeripheral && !pPeripheral->CanOpen()) return {};
    int fdMaster = -1, fdSlave = -1;
    char szName[128] = {};
    if (openpty(&fdMaster, &fdSlave, szName, nullptr, nullptr) != 0) return {};
    close(fdSlave);
    fcntl(fdMaster, F_SETFD, FD_CLOEXEC);
    s_ports.emplace(port, szName);
    try {
        if (pPeripheral) {
            StartLineLocked([fdMaster, pPeripheral, port] {
                CSerialLine line(fdMaster, s_bStopping);
                pPeripheral->Serve(line);
                // A peripheral that hung up gets a new line at the next open;
                // the old one closes only once no program can be given it.
                std::lock_guard lock(s_lock);
                s_ports.erase(port);
            });
        } else {
            StartLineLocked([fdMaster] { DrainLine(fdMaster); });
        }
    } catch (const std::system_error&) {
        // No thread to serve the line (a process limit): no line either.
        s_ports.erase(port);
        close(fdMaster);
        return {};
    }
    return szName;
}

void StopSerialLines()
{
    std::list<SerialLineThread> lines;
    {
        std::lock_guard lock(s_lock);
        s_bStopping = true;
        lines.swap(s_lines);
    }
    // Outside the lock: a line's thread takes it as it ends.
    for (SerialLineThread& line : lines) line.thread.join();
    // Nothing serves the peripherals now, and they hold the terminal's
    // state: they go before it does. A terminal made later in this process
    // (a test's next one) starts with lines and peripherals of its own.
    ForgetSerialPeripherals();
    std::lock_guard lock(s_lock);
    s_ports.clear();
    s_bStopping = false;
}

std::string HostTtyOf(const std::string& port, CTerminalState& state)
{
    std::ifstream in(HostStateFolder() / "serial-ports");
    for (std::string line; std::getline(in, line);) {
        const size_t nEquals = line.find('=');
        if (nEquals != std::string::npos && line.substr(0, nEquals) == port) return line.substr(nEquals + 1);
    }
    return DefaultSerialTty(port, state);
}
