// "COM1:": the barcode engine and the CRX MRZ reader share the line and are
// both powered while a program holds "SYB1:". The program's baud rate tells
// which one it talks to: the engine answers at its own rate (`barcode.baud`,
// 9600 until a baud-rate parameter changes it), the MRZ reader at 19200.
//
// The engine acknowledges each SSI frame it is sent (a frame with a bad
// checksum is refused with a NAK asking to resend), takes the baud-rate
// parameter, and sends the code in front of it (`barcode.code`, raw decoded
// text) each time the trigger is pulled ("SYB1:" or `termctl scan`), or when
// asked to decode. The MRZ
// reader sends the lines of a document when `termctl mrz` passes one through
// it: a carriage return before each line and after the last.
#include "ScanEngines.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "SerialPeripheral.h"
#include "core/ByteReader.h"

namespace {
constexpr unsigned MRZ_READER_BAUD = 19200;
constexpr unsigned char SSI_PARAM_SEND = 0xC6;
constexpr unsigned char SSI_START_DECODE = 0xE4;
constexpr unsigned char SSI_PARAM_BAUD = 0x9C;
constexpr size_t MRZ_LINE_MAX = 44;

std::atomic<unsigned> s_nTriggerPulls{0};

// The engine's rates by their SSI codes.
unsigned BaudOfCode(unsigned char nCode)
{
    switch (nCode) {
    case 6: return 9600;
    case 7: return 19200;
    case 8: return 38400;
    case 10: return 57600;
    case 11: return 115200;
    default: return 0;
    }
}

bool IsEngineBaud(const std::string& value)
{
    for (unsigned nBaud : {9600u, 19200u, 38400u, 57600u, 115200u})
        if (value == std::to_string(nBaud)) return true;
    return false;
}

// A frame from the engine with its checksum: the 16-bit sum of its bytes,
// negated, high byte first.
std::string SsiFrame(std::string body)
{
    body.insert(body.begin(), char(body.size() + 1));
    unsigned nSum = 0;
    for (char c : body) nSum += static_cast<unsigned char>(c);
    const unsigned nCheck = (0x10000u - (nSum & 0xFFFFu)) & 0xFFFFu;
    return body + char(nCheck >> 8) + char(nCheck & 0xFF);
}
const std::string ACK = SsiFrame(std::string("\xD0\x00\x00", 3));
const std::string NAK_RESEND = SsiFrame(std::string("\xD1\x00\x00\x01", 4));

bool IsMrzLine(const std::string& line)
{
    return !line.empty() && line.size() <= MRZ_LINE_MAX &&
           line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<") == std::string::npos;
}

class CScanEngines final : public CSerialPeripheral
{
public:
    explicit CScanEngines(CTerminalState& state) : CSerialPeripheral("COM1", state) {}

    std::string Command(const std::string& command, const std::string& arguments) override
    {
        if (command == "scan") {
            // A pull of the trigger from outside, as the terminal's scan key gives.
            {
                std::lock_guard lock(m_lock);
                if (Line() == nullptr || !IsEngine(*Line()))
                    return "error: the barcode engine is off (a program opens SYB1: and COM1: at its rate)\n";
            }
            BarcodeTriggerPulled();
            return "trigger pulled\n";
        }
        if (command != "mrz") return {};
        std::istringstream words(arguments);
        std::vector<std::string> lines;
        for (std::string line; words >> line;) lines.push_back(line);
        if (lines.size() < 2 || lines.size() > 3) return "error: mrz LINE1 LINE2 [LINE3]\n";
        for (const auto& line : lines)
            if (!IsMrzLine(line)) return "error: an MRZ line holds A-Z, 0-9 and <, at most 44 of them\n";
        {
            std::lock_guard lock(m_lock);
            if (Line() == nullptr || !IsMrzReader(*Line()))
                return "error: the MRZ reader is off (a program opens SYB1: and COM1: at 19200 baud)\n";
        }
        std::string block = "\r";
        for (const auto& line : lines) block += line + "\r";
        if (std::string error = SendFromCommand(block); !error.empty()) return error;
        m_state.Log("COM1: MRZ of " + std::to_string(lines.size()) + " lines read");
        return "mrz sent\n";
    }

private:
    bool Powered() const { return m_state.GetLong("barcode.power") != 0; }
    bool IsEngine(const CSerialLine& line) const
    {
        return Powered() && line.BaudRate() == unsigned(m_state.GetLong("barcode.baud"));
    }
    bool IsMrzReader(const CSerialLine& line) const
    {
        return Powered() && line.BaudRate() == MRZ_READER_BAUD && !IsEngine(line);
    }

    void Scan(CSerialLine& line)
    {
        const std::string code = m_state.Get("barcode.code");
        m_state.Log("COM1: scan " + (code.empty() ? std::string("(no code in view)") : code));
        if (!code.empty()) line.Write(code);
    }

    void OnInput(CSerialLine& line, const std::string& bytes) override
    {
        if (!IsEngine(line)) {
            m_input.clear();
            return;
        }
        m_input.insert(m_input.end(), bytes.begin(), bytes.end());
        // Frames: a length byte (4 at least: length, opcode, source, status),
        // the rest of the message, then the 16-bit checksum.
        while (!m_input.empty()) {
            CByteReader in(m_input);
            const BYTE nLength = *in.ReadU8();
            if (nLength < 4) {
                m_input.erase(m_input.begin());  // not the start of a frame
                continue;
            }
            if (m_input.size() < size_t(nLength) + 2) break;
            const std::vector<BYTE> frame(m_input.begin(), m_input.begin() + nLength + 2);
            m_input.erase(m_input.begin(), m_input.begin() + nLength + 2);
            HandleFrame(line, frame);
        }
        if (m_input.size() > 1024) m_input.clear();
    }

    void HandleFrame(CSerialLine& line, std::span<const BYTE> frame)
    {
        CByteReader in(frame);
        unsigned nSum = 0;
        for (size_t i = 0; i + 2 < frame.size(); ++i) nSum += *in.ReadU8();
        if (((nSum + *in.ReadU16BE()) & 0xFFFFu) != 0) {
            m_state.Log("COM1: SSI frame with a bad checksum refused");
            line.Write(NAK_RESEND);
            return;
        }
        CByteReader message(frame.first(frame.size() - 2));
        message.ReadU8();  // the length
        const BYTE nOpcode = *message.ReadU8();
        message.ReadU8();  // the source
        message.ReadU8();  // the status
        char szLog[64];
        std::snprintf(szLog, sizeof szLog, "COM1: SSI opcode 0x%02X", nOpcode);
        std::string log = szLog;
        unsigned nNewBaud = 0;
        if (nOpcode == SSI_PARAM_SEND && message.ReadU8()) {
            // Parameter number and value pairs follow the fixed byte.
            for (auto nParam = message.ReadU8(), nValue = message.ReadU8(); nParam && nValue;
                 nParam = message.ReadU8(), nValue = message.ReadU8()) {
                std::snprintf(szLog, sizeof szLog, " 0x%02X=0x%02X", *nParam, *nValue);
                log += szLog;
                if (*nParam == SSI_PARAM_BAUD) nNewBaud = BaudOfCode(*nValue);
            }
        }
        m_state.Log(log);
        line.Write(ACK);
        // The acknowledgement goes at the old rate; the engine then talks at the new one.
        if (nNewBaud != 0) m_state.SetLong("barcode.baud", long(nNewBaud));
        if (nOpcode == SSI_START_DECODE) Scan(line);
    }

    bool OnTick(CSerialLine& line) override
    {
        const unsigned nPulls = s_nTriggerPulls;
        if (nPulls != m_nPulls && IsEngine(line)) Scan(line);
        m_nPulls = nPulls;
        return true;
    }

    std::vector<BYTE> m_input;
    unsigned m_nPulls = 0;
};
}

void BarcodeTriggerPulled() { ++s_nTriggerPulls; }

std::unique_ptr<CSerialPeripheral> MakeScanEngines(CTerminalState& state) { return std::make_unique<CScanEngines>(state); }

const std::vector<SerialPeripheralKey>& ScanEngineKeys()
{
    static const std::vector<SerialPeripheralKey> KEYS = {
        {"barcode.code", "5901234123457", nullptr},  // what the engine reads at the next trigger; empty: no code in view
        {"barcode.baud", "9600", IsEngineBaud},      // the engine's own rate
    };
    return KEYS;
}
