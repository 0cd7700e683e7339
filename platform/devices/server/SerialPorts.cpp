#include "SerialPorts.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "SerialPeripheral.h"
#include "core/TerminalRoot.h"

namespace {
// Never destroyed: a line's detached thread may still end while the
// process ends.
std::mutex& s_lock = *new std::mutex();
std::map<std::string, std::string>& s_ports = *new std::map<std::string, std::string>();  // port name -> slave path
}

std::string DefaultSerialTty(const std::string& port, CTerminalState& state)
{
    std::lock_guard lock(s_lock);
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
    if (pPeripheral) {
        std::thread([fdMaster, pPeripheral, port] {
            CSerialLine line(fdMaster);
            pPeripheral->Serve(line);
            // A peripheral that hung up gets a new line at the next open;
            // the old one closes only once no program can be given it.
            std::lock_guard lock(s_lock);
            s_ports.erase(port);
        }).detach();
    } else {
        // No peripheral answers on this port: what is written is taken and dropped.
        std::thread([fdMaster] {
            char buffer[256];
            for (;;) {
                const ssize_t n = read(fdMaster, buffer, sizeof buffer);
                if (n < 0 && errno != EIO && errno != EINTR) break;
                if (n <= 0) usleep(20000);
            }
        }).detach();
    }
    return szName;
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
