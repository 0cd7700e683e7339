// ChipReadPassportLab: the virtual passport on a virtual PC/SC reader, for the
// live tests. By default it makes a network namespace of its own (loopback
// only) and a private mount of /run/pcscd, starts a private pcscd whose
// virtual reader driver connects to the passport on 127.0.0.1, and serves the
// passport; nothing outside the namespace can reach either. With --connect
// PORT it serves instead a virtual reader that a running pcscd offers on
// 127.0.0.1:PORT. It prints "ready" once the reader has the card, or
// "error: why" and exits.
//
// With --serve it is the passport of the system's own pcscd and its virtual
// reader (port 0x8C7B unless --connect says otherwise), for the programs of
// the terminal: it lives on its own and lays the passport on the reader
// again whenever the reader goes away and comes back (pcscd restarted).
// Without --face the chip holds a small generated face; --mrz gives the
// data page (DG1, and the key Basic Access Control derives from line 2).
//
//   ChipReadPassportLab [--dir DIR] [--face FACE.JPG] [--mrz LINE1 LINE2]
//                       [--connect PORT] [--serve]
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "PassportData.h"
#include "VirtualPassport.h"
#include "VpcdCard.h"

namespace {

constexpr uint16_t LAB_PORT = 0x8C7B;
constexpr int CONNECT_TIMEOUT_MS = 15000;

[[noreturn]] void Fail(const std::string& strWhy)
{
    std::printf("error: %s\n", strWhy.c_str());
    std::fflush(stdout);
    std::exit(3);
}

std::string Errno(const char* pszWhat)
{
    return std::string(pszWhat) + ": " + std::strerror(errno);
}

void BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) Fail(Errno("socket"));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) < 0) Fail(Errno("loopback flags"));
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) < 0) Fail(Errno("loopback up"));
    close(fd);
}

sockaddr_in Loopback(uint16_t nPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A negative time-out waits for as long as it takes.
int ConnectWithin(uint16_t nPort, int nTimeoutMs)
{
    for (int nWaited = 0; nTimeoutMs < 0 || nWaited < nTimeoutMs;) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(nPort);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
        close(fd);
        usleep(100 * 1000);
        if (nTimeoutMs >= 0) nWaited += 100;
    }
    Fail("no virtual reader listens on 127.0.0.1:" + std::to_string(nPort));
}

std::string FindDriver()
{
    for (const char* pszPath : {"/usr/lib/pcsc/drivers/serial/libifdvpcd.so",
                                "/usr/lib/x86_64-linux-gnu/pcsc/drivers/serial/libifdvpcd.so",
                                "/usr/local/lib/pcsc/drivers/serial/libifdvpcd.so"})
        if (std::filesystem::exists(pszPath)) return pszPath;
    Fail("the virtual reader driver (vsmartcard-vpcd) is not installed");
}

std::string FindPcscd()
{
    for (const char* pszPath : {"/usr/sbin/pcscd", "/usr/local/sbin/pcscd", "/sbin/pcscd"})
        if (access(pszPath, X_OK) == 0) return pszPath;
    Fail("pcscd is not installed");
}

// The namespace, the private /run/pcscd and a pcscd of our own; returns the
// connection to the driver's first slot. (Its second slot stays empty. The
// driver's own mode of connecting out to a card is not used: it leaks a
// socket per failed attempt on the empty slot until pcscd aborts.)
int StartPrivateReader(const std::filesystem::path& dir)
{
    const std::string strDriver = FindDriver();
    const std::string strPcscd = FindPcscd();
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) Fail(Errno("private network and mount namespace"));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail(Errno("private mounts"));
    // pcscd keeps its socket and pid file in /run/pcscd; ours must not meet a
    // system pcscd's there.
    mkdir("/run/pcscd", 0755);
    const std::filesystem::path run = dir / "run";
    std::filesystem::create_directories(run);
    if (mount(run.c_str(), "/run/pcscd", nullptr, MS_BIND, nullptr) != 0) Fail(Errno("bind /run/pcscd"));
    BringLoopbackUp();

    const std::filesystem::path conf = dir / "reader.conf.d";
    std::filesystem::create_directories(conf);
    std::ofstream(conf / "vpcd") << "FRIENDLYNAME \"Virtual PCD\"\n"
                                 << "DEVICENAME   /dev/null:0x8C7B\n"
                                 << "LIBPATH      " << strDriver << "\n"
                                 << "CHANNELID    0x8C7B\n";

    const pid_t nPcscd = fork();
    if (nPcscd < 0) Fail(Errno("fork"));
    if (nPcscd == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fdLog = open((dir / "pcscd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdLog >= 0) {
            dup2(fdLog, STDOUT_FILENO);
            dup2(fdLog, STDERR_FILENO);
        }
        setenv("PCSCLITE_CSOCK_NAME", (run / "pcscd.comm").c_str(), 1);
        execl(strPcscd.c_str(), "pcscd", "--foreground", "--config", conf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return ConnectWithin(LAB_PORT, CONNECT_TIMEOUT_MS);
}

}  // namespace

// The key material of Basic Access Control in MRZ line 2: the document
// number, the date of birth and the date of expiry, each with its check digit.
std::string MrzInformation(const std::string& line2)
{
    return line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 7);
}

bool IsMrzLine(const std::string& line)
{
    if (line.size() != 44) return false;
    for (const char ch : line)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '<')) return false;
    return true;
}

int main(int argc, char** argv)
{
    std::filesystem::path dir, face;
    int nConnectPort = 0;
    bool bServe = false;
    std::string line1(SPECIMEN_LINE1), line2(SPECIMEN_LINE2);
    for (int i = 1; i < argc; ++i) {
        const std::string strOption = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (strOption == "--serve") {
            bServe = true;
        } else if (strOption == "--dir" && bHasValue) {
            dir = argv[++i];
        } else if (strOption == "--face" && bHasValue) {
            face = argv[++i];
        } else if (strOption == "--connect" && bHasValue) {
            nConnectPort = std::atoi(argv[++i]);
        } else if (strOption == "--mrz" && i + 2 < argc) {
            line1 = argv[++i];
            line2 = argv[++i];
        } else {
            Fail("usage: [--dir DIR] [--face FACE.JPG] [--mrz LINE1 LINE2] [--connect PORT] [--serve]");
        }
    }
    if (!IsMrzLine(line1) || !IsMrzLine(line2)) Fail("an MRZ line is 44 characters of 0-9, A-Z and <");
    if (nConnectPort < 0 || nConnectPort > 0xFFFF) Fail("no such port");
    if (dir.empty() && !(bServe || nConnectPort != 0)) Fail("a private reader needs --dir");
    if (!bServe) {
        // Never outlive the test that started us.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) return 0;
    }

    Bytes image;
    if (face.empty()) {
        image = MakeFaceJpeg();
    } else {
        std::ifstream faceFile(face, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(faceFile), std::istreambuf_iterator<char>());
    }
    if (image.empty()) Fail("no face image in " + face.string());
    PassportOptions options;
    options.mrzInformation = MrzInformation(line2);
    const std::map<uint16_t, Bytes> files = {{0x011E, BuildEfCom(FromHex("61 75"))},
                                             {0x0101, BuildDg1(line1, line2)},
                                             {0x0102, BuildDg2(BuildFaceRecord(image, 0))}};

    if (!bServe) {
        CVirtualPassport passport(options, files);
        const int fd = nConnectPort != 0 ? ConnectWithin(uint16_t(nConnectPort), CONNECT_TIMEOUT_MS) : StartPrivateReader(dir);
        std::printf("ready\n");
        std::fflush(stdout);
        ServeVirtualReader(fd, passport);
        return 0;
    }
    // Serving the system's reader: every connection finds a fresh chip, as a
    // passport laid on the reader again would be.
    const uint16_t nPort = uint16_t(nConnectPort != 0 ? nConnectPort : LAB_PORT);
    std::signal(SIGPIPE, SIG_IGN);
    bool bFirst = true;
    for (;;) {
        const int fd = ConnectWithin(nPort, bFirst ? CONNECT_TIMEOUT_MS : -1);
        std::printf(bFirst ? "ready\n" : "the passport is on the reader again\n");
        std::fflush(stdout);
        bFirst = false;
        CVirtualPassport passport(options, files);
        ServeVirtualReader(fd, passport);
        close(fd);
        std::printf("the reader went away; waiting for it\n");
        std::fflush(stdout);
    }
}
