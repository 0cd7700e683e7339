// The simulated terminal's host files in the root's ".terminal" folder, as a
// tester or an earlier run left them: "terminal.state" (the terminal's
// values), "camera.state" (the camera scenes), "serial-ports" (port name to
// host tty) and "storage-card" (the card's capacity). The input is records
// (see CRecordReader): those four files in that order, then driver requests
// of one byte choosing the driver, a 32-bit big-endian code, one byte of
// output size and the input. Whatever the files hold, the terminal starts
// with exactly its known values, its drivers and phone module answer, and
// the card never reports or takes more than its capacity allows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/devices/CameraProtocol.h"
#include "FuzzSupport.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "server/Drivers.h"
#include "server/PhoneModule.h"
#include "server/SerialPorts.h"
#include "server/TerminalState.h"

namespace {

constexpr DWORD CARD_WRITE_BYTES = 3000;

void CheckState(const CTerminalState& state)
{
    const auto values = state.All();
    if (values.size() != CTerminalState::Defaults().size()) std::abort();
    for (const auto& [key, value] : values) {
        if (!CTerminalState::Defaults().contains(key)) std::abort();
        if (value.find('\n') != std::string::npos) std::abort();
    }
}

void CheckCard(std::span<const uint8_t> capacityFile)
{
    const std::filesystem::path root = fuzz::UseScratchRoot();
    fuzz::WriteFileBytes(root / ".terminal" / "storage-card", capacityFile);
    // One file already on the card, then a write that may not fit.
    CreateDirectory(L"\\Storage Card", nullptr);
    fuzz::WriteFileBytes(root / "Storage Card" / "old.bin", std::vector<uint8_t>(1000, 0x55));
    ULARGE_INTEGER free{}, total{}, totalFree{};
    if (!GetDiskFreeSpaceEx(L"\\Storage Card", &free, &total, &totalFree)) std::abort();
    if (free.QuadPart > total.QuadPart || totalFree.QuadPart > total.QuadPart) std::abort();

    HANDLE h = CreateFile(L"\\Storage Card\\new.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Only a full card refuses a new file.
        if (free.QuadPart != 0 || GetLastError() != ERROR_DISK_FULL) std::abort();
        return;
    }
    static const std::vector<uint8_t> s_bytes(CARD_WRITE_BYTES, 0xAA);
    DWORD cbWritten = 0;
    const BOOL bWritten = WriteFile(h, s_bytes.data(), CARD_WRITE_BYTES, &cbWritten, nullptr);
    CloseHandle(h);
    if (cbWritten > CARD_WRITE_BYTES || (bWritten && cbWritten != CARD_WRITE_BYTES)) std::abort();
    // A card with room for the write takes all of it; a full one, no more than its room.
    if (free.QuadPart >= CARD_WRITE_BYTES && !bWritten) std::abort();
    if (!bWritten && cbWritten > free.QuadPart) std::abort();
    DeleteFile(L"\\Storage Card\\new.bin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::filesystem::path folder = fuzz::UseScratchRoot() / ".terminal";
    std::filesystem::create_directories(folder);
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    const char* const FILES[] = {"terminal.state", "camera.state", "serial-ports", "storage-card"};
    std::vector<std::span<const uint8_t>> files;
    for (const char* pszName : FILES) {
        const std::span<const uint8_t> bytes = records.Next().value_or(std::span<const uint8_t>());
        fuzz::WriteFileBytes(folder / pszName, bytes);
        files.push_back(bytes);
    }

    CTerminalState state(folder / "terminal.state");
    CheckState(state);
    {
        auto drivers = MakeDrivers(state);
        std::vector<CDriver*> byIndex;
        // Not the dial-up driver: a dial opens the modem's line, whose
        // peripheral only a whole terminal's end (CSimulatedTerminal) stops
        // and lets go of this state; DeviceProtocolFuzz dials.
        for (auto& [name, pDriver] : drivers)
            if (name != "RAS1") byIndex.push_back(pDriver.get());
        for (int n = 0; n < 16; ++n) {
            auto request = records.Next();
            if (!request || request->size() < 6) break;
            CDriver& driver = *byIndex[(*request)[0] % byIndex.size()];
            const uint32_t dwCode = uint32_t((*request)[1]) << 24 | uint32_t((*request)[2]) << 16 |
                                    uint32_t((*request)[3]) << 8 | (*request)[4];
            if (dwCode == IOCTL_CAMERA_CAPTURE) continue;  // renders a whole frame: slow, and no file in it
            const std::vector<uint8_t> output((*request)[5], 0);
            (void)driver.IoControl(dwCode, request->subspan(6), output);
        }
    }
    // The phone module's answers that come from the terminal's values.
    for (const char* pszCommand : {"AT+CSQ", "AT+CPIN?", "AT+COPS?", "AT*CNTI=0", "AT!CUSTOM?", "AT!BAND?", "ATD*99#"}) {
        bool bOnline = false;
        (void)PhoneModuleAnswer(pszCommand, state, bOnline);
    }
    CheckState(state);

    // A port the file names maps to its tty; the lookup never falls back for
    // it (that would make a pseudo-terminal for every input).
    const std::string ports(files[2].begin(), files[2].end());
    if (ports.rfind("COM1=", 0) == 0) {
        static CTerminalState s_state(folder / "unused.state");
        const std::string tty = HostTtyOf("COM1", s_state);
        const size_t nEnd = ports.find('\n');
        if (tty != ports.substr(5, nEnd == std::string::npos ? std::string::npos : nEnd - 5)) std::abort();
    }
    CheckCard(files[3]);
    return 0;
}
