// ChipReadPassportLab: the virtual passport on a virtual PC/SC reader, for the
// live tests. By default it makes a network namespace of its own (loopback
// only) and a private mount of /run/pcscd, starts a private pcscd whose
// virtual reader driver connects to the passport on 127.0.0.1, and serves the
// passport; nothing outside the namespace can reach either. With --connect
// PORT it serves instead a virtual reader that a running pcscd offers on
// 127.0.0.1:PORT. It prints "ready" once the reader has the card, or
// "error: why" and exits.
//
//   ChipReadPassportLab --dir DIR --face FACE.JPG [--connect PORT]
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

int ConnectWithin(uint16_t nPort, int nTimeoutMs)
{
    for (int nWaited = 0; nWaited < nTimeoutMs; nWaited += 100) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(nPort);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
        close(fd);
        usleep(100 * 1000);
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

int main(int argc, char** argv)
{
    std::filesystem::path dir, face;
    int nConnectPort = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string strOption = argv[i];
        if (strOption == "--dir") dir = argv[i + 1];
        if (strOption == "--face") face = argv[i + 1];
        if (strOption == "--connect") nConnectPort = std::atoi(argv[i + 1]);
    }
    if (dir.empty() || face.empty()) Fail("usage: --dir DIR --face FACE.JPG [--connect PORT]");
    // Never outlive the test that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) return 0;

    std::ifstream faceFile(face, std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(faceFile)), std::istreambuf_iterator<char>());
    if (image.empty()) Fail("no face image in " + face.string());
    CVirtualPassport passport({}, {{0x011E, BuildEfCom(FromHex("61 75"))},
                                   {0x0101, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)},
                                   {0x0102, BuildDg2(BuildFaceRecord(image, 0))}});

    const int fd = nConnectPort != 0 ? ConnectWithin(uint16_t(nConnectPort), CONNECT_TIMEOUT_MS) : StartPrivateReader(dir);
    std::printf("ready\n");
    std::fflush(stdout);
    ServeVirtualReader(fd, passport);
    return 0;
}
