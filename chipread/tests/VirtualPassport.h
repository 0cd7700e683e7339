// A passport chip of the tests' own (ICAO Doc 9303 logical data structure with
// Basic Access Control): answers APDUs from its files, refuses file access
// before BAC when it demands it, answers a wrong MRZ with 63 00 as chips do,
// and protects every answer once BAC has run. Its crypto is OpenSSL's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "OpenSslOracle.h"

struct PassportOptions {
    std::string mrzInformation = "L898902C<369080619406236";
    bool bRequireBac = true;   // file access only under secure messaging
    bool bSupportsBac = true;  // false: GET CHALLENGE is not known (6D00)
    size_t cbMaxRead = 256;    // most data one READ BINARY returns
};

class CVirtualPassport
{
public:
    CVirtualPassport(PassportOptions options, std::map<uint16_t, Bytes> files);

    // One command in, one answer (data, SW1 SW2) out.
    Bytes Respond(std::span<const uint8_t> apdu);

    // Sees every answer before it leaves: tests play a hostile chip with it.
    std::function<void(const Bytes& command, Bytes& answer)> tamper;

    struct SeenCommand {
        Bytes plain;  // unwrapped when it came protected
        bool bProtected = false;
    };
    const std::vector<SeenCommand>& Seen() const { return m_seen; }
    void ClearSeen() { m_seen.clear(); }
    bool HasSession() const { return m_session.has_value(); }
    std::map<uint16_t, Bytes>& Files() { return m_files; }

private:
    struct Session {
        std::array<uint8_t, 16> ksEnc{};
        std::array<uint8_t, 16> ksMac{};
        uint64_t nSsc = 0;
    };
    struct Answer {
        Bytes data;
        uint16_t wStatus = 0x9000;
    };

    Answer Dispatch(std::span<const uint8_t> command, bool bProtected);
    Answer GetChallenge(std::span<const uint8_t> command);
    Answer ExternalAuthenticate(std::span<const uint8_t> command);
    Answer ReadBinary(std::span<const uint8_t> command);
    std::optional<Bytes> Unwrap(std::span<const uint8_t> apdu);
    Bytes Wrap(const Answer& answer);

    PassportOptions m_options;
    std::map<uint16_t, Bytes> m_files;
    std::array<uint8_t, 16> m_kEnc{};
    std::array<uint8_t, 16> m_kMac{};
    std::optional<std::array<uint8_t, 8>> m_rndIcc;
    std::optional<Session> m_session;
    std::optional<uint16_t> m_selected;
    std::vector<SeenCommand> m_seen;
};
