// Virtual serial ports of "btd.dll": each registered port is a
// pseudo-terminal whose far end a bridge thread joins to an RFCOMM link, and
// "COMn" is mapped to it in the root's serial-port settings, so the port is
// opened and driven like any serial port (time-outs, comm events, COM_ calls).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "BthInternal.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
// One per registered port, shared by the registry, by the opened-port list through weak pointers
// and by its bridge thread through a raw pointer; RegisterDevice fills the fields before starting
// the thread.
class CVirtualPort
{
public:
    DWORD nIndex = 0;
    bool bServer = false;
    BT_ADDR device = 0;
    int nChannel = 0;
    int fdMaster = -1;
    int fdSlaveHeld = -1;  // keeps the far end up while nobody has the port open
    int fdListen = -1;
    // Stop writes to the second descriptor so a bridge blocked in poll or BthAccept on the first
    // returns.
    int fdsWake[2] = {-1, -1};
    BthLink link;
    std::string previousMapping;  // the "COMn=" line the port replaced, if any
    bool bMapped = false;
    std::thread bridge;
    std::atomic<bool> bStop{false};

    void Run();
    void Stop();

private:
    bool Pump(int fdFrom, int fdTo, bool bFromLink);
};

// Guards s_pPorts and s_pOpened.
std::mutex s_lock;
// Never destroyed: bridge threads may outlive static destruction at exit.
auto* s_pPorts = new std::map<ULONG_PTR, std::shared_ptr<CVirtualPort>>();
// Handles are handed out in increasing order and not reused within a process.
ULONG_PTR s_nNextHandle = 0xB7D0;

// Weak pointers let a closed handle or a deregistered port expire without being kept alive here;
// expired entries are pruned on the next open of a registered port.
struct OpenedPort {
    std::weak_ptr<CKernelObject> object;
    std::weak_ptr<CVirtualPort> port;
};
auto* s_pOpened = new std::vector<OpenedPort>();
DeviceOpener s_previousOpener = nullptr;

std::shared_ptr<CVirtualPort> PortByIndex(DWORD nIndex)
{
    // Caller holds s_lock.
    for (auto& [h, port] : *s_pPorts)
        if (port->nIndex == nIndex) return port;
    return nullptr;
}

// Port number of a "COMn:" name, or -1.
int ComIndexOf(const WCHAR* pszName)
{
    // Only "COM" in any case, one digit and a colon: "com3:" gives 3, while "COM10:" or "COM3"
    // gives -1.
    if (pszName == nullptr || wcslen(pszName) != 5) return -1;
    if (!EqualsNoCase(std::wstring_view(pszName, 3), L"COM") || pszName[4] != L':') return -1;
    if (pszName[3] < L'0' || pszName[3] > L'9') return -1;
    return pszName[3] - L'0';
}

// Opening a registered port records which kernel object it became, so its
// control codes can be answered for the handle.
std::shared_ptr<CKernelObject> OpenWithPorts(const WCHAR* pszName, DWORD dwAccess, DWORD dwShareMode)
{
    // The previous opener still does the opening; for a registered port this only adds a record
    // for BthPortIoControl. With no previous opener nothing opens and ERROR_FILE_NOT_FOUND is set;
    // otherwise that opener's error stands.
    auto object = s_previousOpener ? s_previousOpener(pszName, dwAccess, dwShareMode) : nullptr;
    const int nIndex = ComIndexOf(pszName);
    if (object && nIndex >= 0) {
        std::lock_guard lock(s_lock);
        if (auto port = PortByIndex(DWORD(nIndex))) {
            std::erase_if(*s_pOpened, [](const OpenedPort& opened) { return opened.object.expired(); });
            s_pOpened->push_back({object, port});
        }
    }
    if (!object && s_previousOpener == nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
    return object;
}

void InstallOpener()
{
    static std::once_flag s_once;
    // Chains in front of the installed opener once per process, however many ports register.
    std::call_once(s_once, [] {
        s_previousOpener = GetDeviceOpener();
        SetDeviceOpener(&OpenWithPorts);
    });
}

// Points "COMn" at a tty in the root's serial-port settings; answers the
// line it replaced.
std::string MapPort(DWORD nIndex, const std::string& tty)
{
    // Every "COMn=" line is removed, the last being answered, along with blank lines; an empty tty
    // leaves the port unmapped. Writing "serial-ports.bt" and renaming it lets readers see whole
    // contents.
    const fs::path path = HostStateFolder() / "serial-ports";
    const std::string key = "COM" + std::to_string(nIndex) + "=";
    std::vector<std::string> lines;
    std::string previous;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(key, 0) == 0) previous = line;
            else if (!line.empty()) lines.push_back(line);
        }
    }
    if (!tty.empty()) lines.push_back(key + tty);
    const fs::path temp = path.string() + ".bt";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return previous;
}

void RestoreMapping(DWORD nIndex, const std::string& previous)
{
    // "COM3=/dev/pts/4" maps the port back to "/dev/pts/4"; an empty previous line removes the
    // mapping.
    MapPort(nIndex, previous.empty() ? std::string() : previous.substr(previous.find('=') + 1));
}

bool WriteAllFd(int fd, const BYTE* p, size_t cb)
{
    // Loops over partial writes; on EINTR or EAGAIN it waits up to 100 ms for the descriptor to
    // become writable and retries, answering false on other errors or a zero-byte write.
    while (cb > 0) {
        const ssize_t n = ::write(fd, p, cb);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        p += n;
        cb -= size_t(n);
    }
    return true;
}
}

// Moves what is waiting on one side to the other; false when the link ended.
bool CVirtualPort::Pump(int fdFrom, int fdTo, bool bFromLink)
{
    // At most 1024 bytes move per call, so a larger burst takes several passes of the bridge loop.
    BYTE buffer[1024];
    const ssize_t n = ::read(fdFrom, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return !bFromLink;  // the pseudo-terminal's side never ends the link
    // A link that takes nothing more has ended; a pseudo-terminal nobody reads drops the bytes.
    return WriteAllFd(fdTo, buffer, size_t(n)) || bFromLink;
}

void CVirtualPort::Run()
{
    // A server accepts links one after another on its listener; a client's link, made at
    // registration, is never replaced.
    while (!bStop) {
        if (link.fd < 0) {
            if (!bServer) {
                // A client's link is gone for good: wait to be deregistered.
                pollfd pfd{fdsWake[0], POLLIN, 0};
                poll(&pfd, 1, -1);
                return;
            }
            link = BthAccept(fdListen, fdsWake[0], BthPinCheck::Always);
            continue;
        }
        // Any event on the link, hang-up and error included, reaches Pump, whose read then reports
        // the end; the pseudo-terminal is pumped only on POLLIN.
        pollfd pfds[3] = {{link.fd, POLLIN, 0}, {fdMaster, POLLIN, 0}, {fdsWake[0], POLLIN, 0}};
        const int nReady = poll(pfds, 3, -1);
        if (nReady < 0 && errno == EINTR) continue;
        // An event on the wake pipe ends the thread even with data still waiting.
        if (nReady < 0 || pfds[2].revents) return;
        if (pfds[0].revents && !Pump(link.fd, fdMaster, true)) {
            BthCloseLink(link, BT_REASON_REMOTE_USER);
            continue;
        }
        if (pfds[1].revents & POLLIN) {
            if (!Pump(fdMaster, link.fd, false)) BthCloseLink(link, BT_REASON_LOCAL_HOST);
        }
    }
}

void CVirtualPort::Stop()
{
    // The flag and wake byte come before the join so a blocked bridge returns; a bridge calling
    // Stop on itself is detached, since a thread cannot join itself. Descriptors are reset to -1
    // and bMapped cleared, so a repeated call closes and restores nothing twice.
    bStop = true;
    if (fdsWake[1] >= 0) (void)!::write(fdsWake[1], "x", 1);
    if (bridge.joinable()) {
        if (bridge.get_id() == std::this_thread::get_id()) bridge.detach();
        else bridge.join();
    }
    BthCloseLink(link, BT_REASON_LOCAL_HOST);
    if (bServer) BthCloseListener(fdListen, nChannel);
    fdListen = -1;
    for (int* pfd : {&fdMaster, &fdSlaveHeld, &fdsWake[0], &fdsWake[1]}) {
        if (*pfd >= 0) close(*pfd);
        *pfd = -1;
    }
    if (bMapped) RestoreMapping(nIndex, previousMapping);
    bMapped = false;
}

HANDLE RegisterDevice(const WCHAR* pszPrefix, DWORD nIndex, const WCHAR* pszLibrary, ULONG_PTR nContext)
{
    // Only "COM" ports 0 to 9 served by "btd.dll" are accepted, with a nonzero nContext.
    if (pszPrefix == nullptr || pszLibrary == nullptr || nContext == 0 || nIndex > 9 ||
        !EqualsNoCase(pszPrefix, L"COM")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!EqualsNoCase(pszLibrary, L"btd.dll")) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    PORTEMUPortParams params;
    // nContext is taken as the address of the caller's PORTEMUPortParams and copied, so that
    // structure need not outlive this call.
    memcpy(&params, reinterpret_cast<const void*>(nContext), sizeof params);
    {
        std::lock_guard lock(s_lock);
        if (PortByIndex(nIndex)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return nullptr;
        }
    }

    auto port = std::make_shared<CVirtualPort>();
    port->nIndex = nIndex;
    port->bServer = params.flocal != 0;
    port->device = params.device;
    port->nChannel = params.channel;
    int nError = 0;
    if (port->bServer) {
        // BthListen gets nChannel by pointer and may change it; the stored value is what
        // BthPortIoControl reports.
        port->fdListen = BthListen(&port->nChannel, &nError);
        if (port->fdListen < 0) {
            SetLastError(ERROR_BUSY);
            return nullptr;
        }
    } else {
        if (params.device == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A client connects now, asking for authentication when the port flags request it.
        port->link = BthConnect(params.device, params.channel,
                                (params.uiportflags & RFCOMM_PORT_FLAGS_AUTHENTICATE) != 0, &nError);
        if (port->link.fd < 0) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return nullptr;
        }
    }

    port->fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char szTty[64] = {};
    if (port->fdMaster < 0 || grantpt(port->fdMaster) != 0 || unlockpt(port->fdMaster) != 0 ||
        ptsname_r(port->fdMaster, szTty, sizeof szTty) != 0 || pipe2(port->fdsWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Stop closes the link or listener already opened.
        port->Stop();
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    termios tio{};
    if (tcgetattr(port->fdMaster, &tio) == 0) {
        // Raw mode passes bytes unchanged, with no echo, line editing or newline translation.
        cfmakeraw(&tio);
        tcsetattr(port->fdMaster, TCSANOW, &tio);
    }
    port->fdSlaveHeld = open(szTty, O_RDWR | O_NOCTTY | O_CLOEXEC);
    InstallOpener();

    std::lock_guard lock(s_lock);
    port->previousMapping = MapPort(nIndex, szTty);
    port->bMapped = true;
    // The raw pointer stays in use only while the port lives, because DeregisterDevice holds the
    // port until Stop has joined this thread.
    port->bridge = std::thread([p = port.get()] { p->Run(); });
    const ULONG_PTR nHandle = s_nNextHandle++;
    (*s_pPorts)[nHandle] = port;
    return reinterpret_cast<HANDLE>(nHandle);
}

BOOL DeregisterDevice(HANDLE hDevice)
{
    std::shared_ptr<CVirtualPort> port;
    {
        // Stop runs after the lock is released, so joining the bridge does not hold up other
        // ports' registry use.
        std::lock_guard lock(s_lock);
        auto it = s_pPorts->find(reinterpret_cast<ULONG_PTR>(hDevice));
        if (it == s_pPorts->end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        port = std::move(it->second);
        s_pPorts->erase(it);
    }
    port->Stop();
    return TRUE;
}

BOOL BthPortIoControl(HANDLE hPort, DWORD dwCode, void* pOut, DWORD cbOut, DWORD* pcbReturned)
{
    // The handle's kernel object is matched against those OpenWithPorts recorded, so only a handle
    // opened by name for a still registered port is answered. The one supported code writes the
    // port's channel as a 4-byte DWORD.
    if (pcbReturned) *pcbReturned = 0;
    auto object = LookupHandle(hPort);
    if (!object) return FALSE;
    std::shared_ptr<CVirtualPort> port;
    {
        std::lock_guard lock(s_lock);
        for (const auto& opened : *s_pOpened) {
            if (opened.object.lock() == object) port = opened.port.lock();
        }
    }
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);  // not a Bluetooth port, or one already removed
        return FALSE;
    }
    if (dwCode != IOCTL_BLUETOOTH_GET_RFCOMM_CHANNEL || pOut == nullptr || cbOut < 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD dwChannel = DWORD(port->nChannel);
    memcpy(pOut, &dwChannel, 4);
    if (pcbReturned) *pcbReturned = 4;
    return TRUE;
}
