#include "TerminalState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>

#include "SerialPeripheral.h"
#include "core/Clock.h"

namespace fs = std::filesystem;

const std::map<std::string, std::string>& CTerminalState::Defaults()
{
    // A fresh terminal: the model with the fingerprint, face and MRZ cameras,
    // a healthy battery, no mains, no second battery, portrait screen.
    static const std::map<std::string, std::string> DEFAULTS = {
        {"model", "QK3C"},            // identity id answered by SNX1: ("none" for no id)
        {"hwversion", "V1.0"},        // four characters after the id
        {"bootloader.version", "106"},  // the boot loader's version, 0-65535, as the hardware layer reports it
        {"memory.total", "67108864"},     // bytes of physical memory (64 MB)
        {"memory.available", "33554432"}, // bytes of it free for programs (32 MB)
        {"battery.voltage", "3900"},  // mV
        {"battery.percent", "80"},
        {"battery.charging", "0"},
        {"battery.backup-voltage", "0"},  // above 2000 mV means a second battery
        {"battery.backup-percent", "0"},
        {"battery.backup-in-use", "0"},   // set by the battery selection request
        {"ac", "0"},                      // 0 offline, 1 online
        {"power.flags", "0"},             // PWI1: module flag byte
        {"backlight", "1"},
        {"backlight.level", "20"},       // BKL1: the backlight's level (the test tool's slider runs 1-31)
        {"usb.cable", "0"},
        {"usb.net", "0"},                // PIC1: the USB port's function: 0 USB, 1 network (NET)
        {"display.orientation", "0"},
        {"led.1", "0"},
        {"ssw.owner", "0"},
        {"bt.stack", "0"},
        {"sdh2.power", "4"},
        {"barcode.power", "0"},          // SYB1: 1 while a program holds it (barcode engine and CRX reader powered)
        {"barcode.trigger", "0"},        // SYB1: 1 while the trigger is pressed
        {"gprs.keeping", "0"},           // DMS1: link keeping on
        {"gprs.keep-state", "0"},        // DMS1: keeping state 0-11
        {"gprs.hangup", "1"},            // DMS1: stop bytes of the last code 2
        {"gprs.poweroff", "1"},
        {"gprs.time-paused", "0"},       // DMS1: setting the clock from the network paused
        {"poweroff", "0"},
        {"rtc.record", "0"},             // RTC1: the chip's 8 bytes as one number, byte 0 (seconds) lowest
        {"modem.sim", "ready"},          // SWI8: the SIM: ready, pin (a PIN is asked for) or failure
        {"modem.pin", "1234"},           // SWI8: the PIN that unlocks it
        {"modem.password", "K385"},      // SWI8: the password of its protected commands (AT!ENTERCND)
        {"modem.signal", "20"},          // SWI8: AT+CSQ value; 0 or 99 refuses calls and drops a held one
        {"modem.dial", "answer"},        // SWI8: a dial is answered (CONNECT), refused (NO CARRIER) or silent
        {"modem.online", "0"},           // SWI8: 1 while a data call is up; set to 0 to drop it
        {"modem.operator", "SimNet"},    // SWI8: AT+COPS? operator name
        {"modem.network", "GPRS"},       // SWI8: AT*CNTI=0 technology
        {"modem.region", "1"},           // SWI8: AT!CUSTOM? region
        {"modem.band", "0"},             // SWI8: AT!BAND? band
        {"ras.ip", "10.64.64.64"},       // RAS1: the address a link receives
    };
    // The serial peripherals' values join them (each with its own check).
    static const std::map<std::string, std::string> ALL = [] {
        std::map<std::string, std::string> all = DEFAULTS;
        for (const SerialPeripheralKey& key : SerialPeripheralKeys()) all.emplace(key.pszKey, key.pszDefault);
        return all;
    }();
    return ALL;
}

CTerminalState::CTerminalState(fs::path file) : m_file(std::move(file)), m_values(Defaults())
{
    // A state written by an older terminal may be readable by others.
    chmod(m_file.c_str(), 0600);
    std::ifstream in(m_file);
    for (std::string line; std::getline(in, line);) {
        const size_t nEquals = line.find('=');
        if (nEquals == std::string::npos) continue;
        const std::string key = line.substr(0, nEquals);
        if (m_values.contains(key)) m_values[key] = line.substr(nEquals + 1);
    }
}

std::string CTerminalState::Get(const std::string& key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

long CTerminalState::GetLong(const std::string& key) const { return std::strtol(Get(key).c_str(), nullptr, 0); }

bool CTerminalState::Set(const std::string& key, const std::string& value)
{
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    std::lock_guard lock(m_lock);
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    static const char* const TEXT_KEYS[] = {"model",          "hwversion",     "modem.sim", "modem.pin", "modem.dial",
                                             "modem.password", "modem.operator", "modem.network", "ras.ip"};
    const auto& peripheralKeys = SerialPeripheralKeys();
    auto itPeripheral = std::find_if(peripheralKeys.begin(), peripheralKeys.end(),
                                     [&](const SerialPeripheralKey& peripheralKey) { return key == peripheralKey.pszKey; });
    if (itPeripheral != peripheralKeys.end()) {
        if (itPeripheral->pfnValid && !itPeripheral->pfnValid(value)) return false;
    } else if (std::any_of(std::begin(TEXT_KEYS), std::end(TEXT_KEYS), [&](const char* psz) { return key == psz; })) {
        // A name, a code or an address: none of them is empty.
        if (value.empty()) return false;
    } else {
        char* pEnd = nullptr;
        std::strtol(value.c_str(), &pEnd, 0);
        if (value.empty() || *pEnd != '\0') return false;
    }
    it->second = value;
    Save();
    return true;
}

std::map<std::string, std::string> CTerminalState::All() const
{
    std::lock_guard lock(m_lock);
    return m_values;
}

void CTerminalState::Log(const std::string& line)
{
    std::lock_guard lock(m_lock);
    m_log.push_back(std::to_string(TerminalClock::NowMs()) + " " + line);
    if (m_log.size() > 10000) m_log.erase(m_log.begin(), m_log.begin() + 5000);
}

std::vector<std::string> CTerminalState::LogLines(const std::string& prefix) const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> lines;
    for (const auto& line : m_log) {
        const size_t nSpace = line.find(' ');
        if (prefix.empty() || line.compare(nSpace + 1, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

void CTerminalState::ClearLog()
{
    std::lock_guard lock(m_lock);
    m_log.clear();
}

void CTerminalState::Save() const
{
    // Called with the lock held; written whole and renamed into place. The
    // state holds the SIM's PIN and password: the owner's alone.
    const fs::path temp = m_file.string() + ".new";
    std::string text;
    for (const auto& [key, value] : m_values) text += key + '=' + value + '\n';
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const bool bWritten = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!bWritten) {
        unlink(temp.c_str());
        return;
    }
    std::error_code ec;
    fs::rename(temp, m_file, ec);
}
