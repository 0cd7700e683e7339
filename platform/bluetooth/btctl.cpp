// btctl: edits the Bluetooth scenery of a terminal root ($TERMINAL_ROOT):
// the remote devices in range, the local adapter, the PIN store, and posts
// stack events; and plays a Bluetooth printer.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "BthInternal.h"
#include "bluetooth/PrinterPeer.h"
#include "core/Strings.h"

namespace {
// Exit status 2 marks a usage error, distinct from 1 for a command that failed.
int Usage()
{
    fputs("usage: btctl list\n"
          "       btctl add ADDRESS [name=TEXT] [class=HEX] [pin=DIGITS] [service=UUID:CHANNEL]...\n"
          "       btctl remove ADDRESS\n"
          "       btctl local [address=ADDRESS] [name=TEXT]\n"
          "       btctl pin ADDRESS PIN | btctl revoke ADDRESS\n"
          "       btctl records\n"
          "       btctl stack up|down\n"
          "       btctl event ID [ADDRESS] [REASON]\n"
          "       btctl printer NAME ADDRESS [--out FILE] [--pin PIN] [--channel N] [--background]\n",
          stderr);
    return 2;
}

void PrintDevice(const BthDevice& device)
{
    // Prints one line per device: the class as six hex digits, "-" when there is no PIN, then each
    // service as UUID:channel.
    printf("%s class=%06x pin=%s name=%s", BthAddressText(device.address).c_str(), unsigned(device.cod),
           device.pin.empty() ? "-" : device.pin.c_str(), Utf8FromWide(device.name).c_str());
    for (const auto& service : device.services) printf(" service=%s:%d", BthUuidText(service.uuid).c_str(), service.channel);
    printf("\n");
}
}

namespace {
// Blocks until one of the signals that RunPrinter blocked arrives, then stops the printer. The
// signal's number is not used, and the result is always 0.
int RunUntilStopped(CBthPrinterPeer& printer, const sigset_t& stops)
{
    int nSignal = 0;
    sigwait(&stops, &nSignal);
    printer.Stop();
    return 0;
}

// btctl printer NAME ADDRESS [--out FILE] [--pin PIN] [--channel N] [--background]:
// the printer in range, taking the terminal's jobs into FILE (default
// NAME.prn) and its text lines into FILE.txt, until interrupted; in the
// background it says its process id and goes on alone.
int RunPrinter(int argc, char** argv)
{
    if (argc < 4) return Usage();
    BthPrinterOptions options;
    options.name = WideFromUtf8(argv[2]);
    auto address = BthParseAddress(argv[3]);
    if (!address) return Usage();
    options.address = *address;
    // The default job file is NAME.prn in the current directory. The text file's name comes from
    // printer.RenderingFile, as the banner shows.
    options.out = std::string(argv[2]) + ".prn";
    bool bBackground = false;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--background") {
            bBackground = true;
        } else if (i + 1 < argc && arg == "--out") {
            options.out = argv[++i];
        } else if (i + 1 < argc && arg == "--pin") {
            options.pin = argv[++i];
        } else if (i + 1 < argc && arg == "--channel") {
            // atoi yields 0 for text that is not a number.
            options.nChannel = atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    std::error_code ec;
    // Made absolute here, so the banner names the full path of the job file.
    options.out = std::filesystem::absolute(options.out, ec);
    // Interrupts are taken by sigwait below, on every thread.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    // Blocked before the printer starts its threads, which inherit this mask. No thread then takes
    // these signals and sigwait receives them all; blocking them later would let a signal
    // delivered to an unblocked thread end the process.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // In the background the parent stays until the printer listens, so a
    // script may connect as soon as btctl returns.
    int readyFds[2] = {-1, -1};
    if (bBackground) {
        // Flushed before fork so that buffered output is not written by both processes.
        fflush(stdout);
        if (pipe(readyFds) != 0) {
            perror("btctl: pipe");
            return 1;
        }
        const pid_t nChild = fork();
        if (nChild < 0) {
            perror("btctl: fork");
            return 1;
        }
        if (nChild > 0) {
            // The parent closes its write end first; otherwise its read would never see end of
            // file if the child died.
            close(readyFds[1]);
            char ready = 0;
            // One byte means the printer listens. End of file means the child exited before that
            // point, after writing the reason to stderr.
            const bool bReady = read(readyFds[0], &ready, 1) == 1;
            close(readyFds[0]);
            if (!bReady) return 1;  // the child told why
            // The child's process id is the parent's only output; scripts and the test read it to
            // signal the child later.
            printf("%d\n", int(nChild));
            return 0;
        }
        close(readyFds[0]);
        // Out of the caller's job control, but in its session: a session of
        // its own would be a scheduling group of its own, which a loaded
        // host can leave waiting for the processor for seconds at a time.
        setpgid(0, 0);
    }
    // On failure the child returns 1, and its write end closing without a byte is what tells the
    // parent.
    CBthPrinterPeer printer(options);
    std::string why;
    if (!printer.Start(&why)) {
        fprintf(stderr, "btctl: printer: %s\n", why.c_str());
        return 1;
    }
    if (bBackground) {
        const char ready = 1;
        // The byte is written only after Start succeeds, so btctl returns only once connections
        // can be made.
        [[maybe_unused]] const ssize_t n = write(readyFds[1], &ready, 1);
        close(readyFds[1]);
        // Alone from here: hold none of the caller's terminals or pipes.
        if (FILE* pNull = freopen("/dev/null", "r", stdin)) (void)pNull;
        if (FILE* pNull = freopen("/dev/null", "w", stdout)) (void)pNull;
        if (FILE* pNull = freopen("/dev/null", "w", stderr)) (void)pNull;
        return RunUntilStopped(printer, stops);
    }
    printf("printer %s %s on channel %d: jobs to %s, text to %s\n", BthAddressText(options.address).c_str(), argv[2],
           options.nChannel, options.out.c_str(), printer.RenderingFile().c_str());
    // Flushed because stdout may be a pipe, where the banner would otherwise sit in the buffer
    // while sigwait blocks.
    fflush(stdout);
    return RunUntilStopped(printer, stops);
}
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "list") {
        // Devices come first, then one line for the local radio with its scan mask, authentication
        // flag and stack state.
        for (const auto& device : BthLoadDevices()) PrintDevice(device);
        const BthLocalRadio radio = BthLoadLocalRadio();
        printf("local %s name=%s scan=%d auth=%d stack=%s\n", BthAddressText(radio.address).c_str(),
               Utf8FromWide(radio.name).c_str(), radio.scanMask, radio.authEnable, radio.bStackUp ? "up" : "down");
        return 0;
    }
    if (command == "add" && argc >= 3) {
        BthDevice device;
        auto address = BthParseAddress(argv[2]);
        if (!address) return Usage();
        device.address = *address;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const size_t nEquals = arg.find('=');
            if (nEquals == std::string::npos) return Usage();
            const std::string key = arg.substr(0, nEquals), value = arg.substr(nEquals + 1);
            if (key == "name") {
                device.name = WideFromUtf8(value);
            } else if (key == "class") {
                // Read as hex; text that is not a number gives class 0.
                device.cod = DWORD(strtoul(value.c_str(), nullptr, 16));
            } else if (key == "pin" && value.size() <= 16) {
                device.pin = value;
            } else if (key == "service") {
                // Split at the last colon: "1101:1" gives UUID 1101 on channel 1. With no colon,
                // the UUID is parsed from an empty string and the channel is -1, which is refused.
                const size_t nColon = value.rfind(':');
                auto uuid = BthParseUuid(value.substr(0, nColon == std::string::npos ? 0 : nColon));
                const int nChannel = nColon == std::string::npos ? -1 : atoi(value.c_str() + nColon + 1);
                if (!uuid || nChannel < 0 || nChannel > RFCOMM_MAX_CHANNEL) return Usage();
                device.services.push_back({*uuid, BYTE(nChannel)});
            } else {
                return Usage();
            }
        }
        // Exits 1 when the store refuses the device.
        return BthAddDevice(device) ? 0 : 1;
    }
    if (command == "remove" && argc == 3) {
        auto address = BthParseAddress(argv[2]);
        return address && BthRemoveDevice(*address) ? 0 : 1;
    }
    if (command == "local") {
        // Starts from the saved radio, so any field not given keeps its value.
        BthLocalRadio radio = BthLoadLocalRadio();
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            // rfind at position 0 tests a prefix; 8 and 5 are the lengths of "address=" and
            // "name=".
            if (arg.rfind("address=", 0) == 0) {
                auto address = BthParseAddress(arg.substr(8));
                if (!address) return Usage();
                radio.address = *address;
            } else if (arg.rfind("name=", 0) == 0) {
                radio.name = WideFromUtf8(arg.substr(5));
            } else {
                return Usage();
            }
        }
        return BthSaveLocalRadio(radio) ? 0 : 1;
    }
    if (command == "pin" && argc == 4) {
        auto address = BthParseAddress(argv[2]);
        const size_t cbPin = strlen(argv[3]);
        // The PIN must be 1 to 16 bytes and is stored as raw bytes without a terminator.
        if (!address || cbPin == 0 || cbPin > 16) return Usage();
        return BthStorePin(*address, std::span(reinterpret_cast<const BYTE*>(argv[3]), cbPin)) ? 0 : 1;
    }
    if (command == "revoke" && argc == 3) {
        auto address = BthParseAddress(argv[2]);
        return address && BthForgetPin(*address) ? 0 : 1;
    }
    if (command == "records") {
        for (const auto& [nHandle, bytes] : BthLocalRecords()) {
            // Prints each record's handle as eight hex digits, then its bytes.
            printf("%08lx", static_cast<unsigned long>(nHandle));
            for (BYTE b : bytes) printf(" %02x", b);
            printf("\n");
        }
        return 0;
    }
    if (command == "stack" && argc == 3 && (std::string(argv[2]) == "up" || std::string(argv[2]) == "down")) {
        BthLocalRadio radio = BthLoadLocalRadio();
        radio.bStackUp = std::string(argv[2]) == "up";
        // No event is posted when the radio cannot be saved.
        if (!BthSaveLocalRadio(radio)) return 1;
        BthPostEvent(radio.bStackUp ? BTE_STACK_UP : BTE_STACK_DOWN, {});
        return 0;
    }
    if (command == "printer") return RunPrinter(argc, argv);
    if (command == "event" && argc >= 3) {
        // The id is decimal, and a missing or unreadable address becomes 0.
        const DWORD dwId = DWORD(strtoul(argv[2], nullptr, 10));
        const BT_ADDR address = argc >= 4 ? BthParseAddress(argv[3]).value_or(0) : 0;
        if (dwId == BTE_DISCONNECTION) {
            // A disconnection takes no address, only a reason. The reason defaults to
            // BT_REASON_REMOTE_USER and is cut to a byte.
            BthPostDisconnection(0, BYTE(argc >= 5 ? atoi(argv[4]) : BT_REASON_REMOTE_USER));
        } else if (dwId == BTE_CONNECTION || dwId == BTE_CONNECTION_AUTH_FAILURE) {
            BthPostConnection(dwId, address, 0);
        } else {
            // Any other id is posted with no payload, and the event command always exits 0.
            BthPostEvent(dwId, {});
        }
        return 0;
    }
    return Usage();
}
