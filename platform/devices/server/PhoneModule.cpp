/*
 * Plays a phone module on the master side of a pseudo-terminal. RunPhoneModule polls the line,
 * splits input into carriage-return-ended command lines and passes each to PhoneModuleAnswer,
 * which builds the reply from the terminal's `modem.*` values and writes some back. A successful
 * ATD switches to data mode, where input is discarded except for a watch for "+++". The loop's
 * `bOnline` flag and the shared `modem.online` value are checked against each other on every pass,
 * so clearing `modem.online` from elsewhere drops the call.
 */
#include "PhoneModule.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Clock.h"

namespace {
// Commands are matched against upper-case forms; the raw line is kept where a quoted argument such
// as a PIN must compare exactly.
std::string Upper(std::string text)
{
    for (auto& c : text) c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The text between the first pair of double quotes, or empty.
std::string Quoted(const std::string& line, size_t nFrom = 0)
{
    const size_t nOpen = line.find('"', nFrom);
    // An unmatched quote yields empty, as does an empty pair.
    if (nOpen == std::string::npos) return {};
    const size_t nClose = line.find('"', nOpen + 1);
    if (nClose == std::string::npos) return {};
    return line.substr(nOpen + 1, nClose - nOpen - 1);
}

bool HasSignal(CTerminalState& state)
{
    const long nSignal = state.GetLong("modem.signal");
    // 99 is the +CSQ value for an unknown signal, so it counts as no signal, as do zero and
    // negative values.
    return nSignal > 0 && nSignal != 99;
}

const std::string OK = "\r\nOK\r\n";
const std::string ERROR_REPLY = "\r\nERROR\r\n";

void WriteAll(int fd, const std::string& bytes)
{
    size_t cbDone = 0;
    // At most 200 attempts, with 5 ms after each failed one, so a full buffer stalls the caller
    // about a second before the rest is given up.
    for (int nTries = 0; cbDone < bytes.size() && nTries < 200; ++nTries) {
        const ssize_t n = write(fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (n > 0) cbDone += size_t(n);
        else usleep(5000);
    }
}
}

std::string PhoneModuleAnswer(const std::string& line, CTerminalState& state, bool& bOnline)
{
    const std::string command = Upper(line);
    const std::string sim = state.Get("modem.sim");
    const std::string pin = state.Get("modem.pin");
    char szReply[160];
    // Accepted with a plain OK and no change to the state; the two prefix checks accept any
    // arguments.
    if (command == "AT" || command == "ATE0" || command == "ATE1" || command == "ATV1" || command == "ATZ" ||
        command == "AT&F" || command == "ATH" || command == "ATH0" || command.rfind("AT+CGDCONT", 0) == 0 ||
        command == "AT!RESET" || command.rfind("AT!TIME=", 0) == 0)
        return OK;
    if (command.rfind("AT!ENTERCND=", 0) == 0)
        return command == "AT!ENTERCND=\"" + Upper(state.Get("modem.password")) + "\"" ? OK : ERROR_REPLY;
    if (command == "AT+CSQ") {
        // The second field is always 99, an unknown bit error rate.
        std::snprintf(szReply, sizeof szReply, "\r\n+CSQ: %ld,99\r\n%s", state.GetLong("modem.signal"), OK.c_str());
        return szReply;
    }
    if (command == "AT+CPIN?") {
        if (sim == "failure") return "\r\n+CME ERROR: SIM failure\r\n";
        return sim == "pin" ? "\r\n+CPIN: SIM PIN\r\n" + OK : "\r\n+CPIN: READY\r\n" + OK;
    }
    if (command.rfind("AT+CPIN=", 0) == 0) {
        if (sim == "failure") return "\r\n+CME ERROR: SIM failure\r\n";
        // Compared with the raw line, so the PIN is case-sensitive; only a correct PIN makes
        // `modem.sim` ready, which +CREG and ATD require.
        if (Quoted(line) != pin) return "\r\n+CME ERROR: incorrect password\r\n";
        state.Set("modem.sim", "ready");
        return OK;
    }
    if (command.rfind("AT+CLCK=\"SC\"", 0) == 0) {
        // The last quoted text is the PIN.
        const size_t nLast = line.rfind('"', line.size() - 2);
        return nLast != std::string::npos && Quoted(line, nLast) == pin ? OK : "\r\n+CME ERROR: incorrect password\r\n";
    }
    if (command == "AT+CREG?") {
        const bool bRegistered = sim == "ready" && HasSignal(state);
        return std::string("\r\n+CREG: 0,") + (bRegistered ? "1" : "0") + "\r\n" + OK;
    }
    if (command == "AT+COPS?") return "\r\n+COPS: 0,0,\"" + state.Get("modem.operator") + "\"\r\n" + OK;
    if (command == "AT*CNTI=0") return "\r\n*CNTI: 0," + state.Get("modem.network") + "\r\n" + OK;
    if (command == "AT+CSCA?") return "\r\n+CSCA: \"+15550100\",145\r\n" + OK;
    if (command == "AT!TIME?") {
        SYSTEMTIME time{};
        GetSystemTime(&time);
        std::snprintf(szReply, sizeof szReply, "\r\n!TIME: \r\n%04u/%02u/%02u\r\n%02u:%02u:%02u\r\n%s", time.wYear,
                      time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, OK.c_str());
        return szReply;
    }
    if (command == "AT!CUSTOM?") {
        std::snprintf(szReply, sizeof szReply, "\r\nPRLREGION: 0x%02lX\r\n%s", state.GetLong("modem.region") & 0xFF,
                      OK.c_str());
        return szReply;
    }
    if (command.rfind("AT!CUSTOM=\"PRLREGION\",", 0) == 0) {
        // 22 is the length of AT!CUSTOM="PRLREGION", so the value starts there; it is read as
        // decimal though AT!CUSTOM? prints it in hex.
        state.SetLong("modem.region", std::strtol(line.c_str() + 22, nullptr, 10));
        return OK;
    }
    if (command == "AT!BAND?") {
        std::snprintf(szReply, sizeof szReply, "\r\n%02lX, Current band\r\n%s", state.GetLong("modem.band") & 0xFF,
                      OK.c_str());
        return szReply;
    }
    if (command.rfind("AT!BAND=", 0) == 0) {
        // 8 skips AT!BAND=; the value is read as hex, as AT!BAND? prints it.
        state.SetLong("modem.band", std::strtol(line.c_str() + 8, nullptr, 16));
        return OK;
    }
    if (command.rfind("ATD", 0) == 0) {
        const std::string dial = state.Get("modem.dial");
        state.Log("SWI8: dial " + line.substr(3));
        // "silent" writes no reply at all.
        if (dial == "silent") return {};
        if (dial == "refuse" || sim != "ready" || !HasSignal(state)) return "\r\nNO CARRIER\r\n";
        // Both flags are set: the loop later watches `modem.online` to notice a dropped call.
        bOnline = true;
        state.SetLong("modem.online", 1);
        return "\r\nCONNECT 236800\r\n";
    }
    return ERROR_REPLY;
}

void RunPhoneModule(CSerialLine& tty, CTerminalState& state)
{
    const int fdMaster = tty.Fd();
    std::string pending;
    bool bOnline = false;
    state.SetLong("modem.online", 0);  // a terminal that starts holds no call
    while (!tty.IsStopping()) {
        pollfd pfd{fdMaster, POLLIN, 0};
        // The 50 ms limit lets the loop see a stop request or a dropped call while no input
        // arrives.
        const int nReady = poll(&pfd, 1, 50);
        if (nReady < 0 && errno != EINTR) break;
        if (bOnline && (state.GetLong("modem.online") == 0 || !HasSignal(state))) {
            // The network dropped the call.
            bOnline = false;
            state.SetLong("modem.online", 0);
            state.Log("SWI8: link dropped");
            WriteAll(fdMaster, "\r\nNO CARRIER\r\n");
        }
        if (nReady <= 0 || !(pfd.revents & POLLIN)) {
            // No program holds the port (a hang-up without a reader): do not spin.
            if (nReady > 0) usleep(20000);
            continue;
        }
        char buffer[256];
        const ssize_t n = read(fdMaster, buffer, sizeof buffer);
        // A master reads EIO while no program holds the slave, so that error is waited out like
        // EAGAIN rather than ending the loop.
        if (n < 0 && errno != EIO && errno != EINTR && errno != EAGAIN) break;
        if (n <= 0) {
            usleep(20000);
            continue;
        }
        pending.append(buffer, size_t(n));
        if (bOnline) {
            // Data goes to the network; the escape returns to commands with
            // the call still up.
            if (pending.find("+++") != std::string::npos) {
                bOnline = false;
                WriteAll(fdMaster, OK);
            }
            pending.clear();
            continue;
        }
        // A line feed or spaces left at the front, as from a CR LF pair, are stripped before the
        // command is matched.
        for (size_t nEnd; (nEnd = pending.find('\r')) != std::string::npos;) {
            std::string line = pending.substr(0, nEnd);
            pending.erase(0, nEnd + 1);
            line.erase(0, line.find_first_not_of("\n "));
            if (line.empty()) continue;
            const std::string command = Upper(line);
            // After "+++" bOnline is already false, so clearing `modem.online` here ends the call
            // without the loop writing NO CARRIER.
            if (command == "ATH" || command == "ATH0") state.SetLong("modem.online", 0);
            const std::string answer = PhoneModuleAnswer(line, state, bOnline);
            if (!answer.empty()) WriteAll(fdMaster, answer);
            // After CONNECT the rest of the buffer is data, not commands, so it is discarded.
            if (bOnline) {
                pending.clear();
                break;
            }
        }
        // Caps text that never meets a carriage return.
        if (pending.size() > 4096) pending.clear();
    }
}
