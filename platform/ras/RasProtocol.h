// The requests of the remote access stand-in on the terminal's connection
// driver "RAS1:", which dials, holds and hangs up the links for every
// process of the root. All integers little-endian; texts UTF-8 behind a
// 16-bit length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

enum RasDriverCode : uint32_t {
    // in: baud, set-up time-out (s), entry, port, phone number, dial
    // modifier, device type, device name; out: connection id
    RAS_CODE_DIAL = 1,
    // in: connection id
    RAS_CODE_HANGUP = 2,
    // out: count, then per connection its id and entry name
    RAS_CODE_ENUM = 3,
    // in: connection id, first event wanted; out: state, error, device
    // type, device name, IP address, event count, then the events from the
    // first wanted (state, error each)
    RAS_CODE_STATUS = 4,
};

// The connection states the notifications and the status carry.
constexpr uint32_t RAS_STATE_OPEN_PORT = 0;
constexpr uint32_t RAS_STATE_PORT_OPENED = 1;
constexpr uint32_t RAS_STATE_CONNECT_DEVICE = 2;
constexpr uint32_t RAS_STATE_DEVICE_CONNECTED = 3;
constexpr uint32_t RAS_STATE_ALL_DEVICES_CONNECTED = 4;
constexpr uint32_t RAS_STATE_AUTHENTICATE = 5;
constexpr uint32_t RAS_STATE_AUTHENTICATED = 14;
constexpr uint32_t RAS_STATE_CONNECTED = 0x2000;
constexpr uint32_t RAS_STATE_DISCONNECTED = 0x2001;

constexpr size_t RAS_TEXT_MAX = 1024;

inline void WriteRasText(CByteWriter& out, const std::string& text)
{
    const size_t cb = std::min(text.size(), RAS_TEXT_MAX);
    out.WriteU16LE(uint16_t(cb));
    out.WriteBytes(std::span(reinterpret_cast<const BYTE*>(text.data()), cb));
}

inline std::optional<std::string> ReadRasText(CByteReader& in)
{
    auto cb = in.ReadU16LE();
    if (!cb || *cb > RAS_TEXT_MAX) return std::nullopt;
    auto bytes = in.ReadBytes(*cb);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

struct RasDialRequest {
    uint32_t dwBaud = 19200;
    uint32_t dwSetupSeconds = 120;
    std::string entry, port, phone, modifier, deviceType, deviceName;
};

inline std::vector<BYTE> EncodeDialRequest(const RasDialRequest& request)
{
    CByteWriter out;
    out.WriteU32LE(request.dwBaud);
    out.WriteU32LE(request.dwSetupSeconds);
    for (const std::string* p : {&request.entry, &request.port, &request.phone, &request.modifier,
                                 &request.deviceType, &request.deviceName})
        WriteRasText(out, *p);
    return out.Release();
}

inline std::optional<RasDialRequest> DecodeDialRequest(std::span<const BYTE> bytes)
{
    CByteReader in(bytes);
    RasDialRequest request;
    auto baud = in.ReadU32LE();
    auto seconds = in.ReadU32LE();
    if (!baud || !seconds) return std::nullopt;
    request.dwBaud = *baud;
    request.dwSetupSeconds = *seconds;
    for (std::string* p : {&request.entry, &request.port, &request.phone, &request.modifier, &request.deviceType,
                           &request.deviceName}) {
        auto text = ReadRasText(in);
        if (!text) return std::nullopt;
        *p = std::move(*text);
    }
    return request;
}

struct RasEvent {
    uint32_t dwState = 0;
    uint32_t dwError = 0;
};

struct RasStatus {
    uint32_t dwState = 0;
    uint32_t dwError = 0;
    std::string deviceType, deviceName, ip;
    uint32_t nEvents = 0;          // events since the dial started
    std::vector<RasEvent> events;  // from the first one asked for
};

inline std::vector<BYTE> EncodeStatus(const RasStatus& status)
{
    CByteWriter out;
    out.WriteU32LE(status.dwState);
    out.WriteU32LE(status.dwError);
    WriteRasText(out, status.deviceType);
    WriteRasText(out, status.deviceName);
    WriteRasText(out, status.ip);
    out.WriteU32LE(status.nEvents);
    out.WriteU32LE(uint32_t(status.events.size()));
    for (const RasEvent& event : status.events) {
        out.WriteU32LE(event.dwState);
        out.WriteU32LE(event.dwError);
    }
    return out.Release();
}

inline std::optional<RasStatus> DecodeStatus(std::span<const BYTE> bytes)
{
    CByteReader in(bytes);
    RasStatus status;
    auto state = in.ReadU32LE();
    auto error = in.ReadU32LE();
    if (!state || !error) return std::nullopt;
    status.dwState = *state;
    status.dwError = *error;
    for (std::string* p : {&status.deviceType, &status.deviceName, &status.ip}) {
        auto text = ReadRasText(in);
        if (!text) return std::nullopt;
        *p = std::move(*text);
    }
    auto total = in.ReadU32LE();
    auto count = in.ReadU32LE();
    if (!total || !count || *count > in.Remaining() / 8) return std::nullopt;
    status.nEvents = *total;
    for (uint32_t i = 0; i < *count; ++i) {
        auto eventState = in.ReadU32LE();
        auto eventError = in.ReadU32LE();
        if (!eventState || !eventError) return std::nullopt;
        status.events.push_back({*eventState, *eventError});
    }
    return status;
}

struct RasConnectionName {
    uint32_t dwId = 0;
    std::string entry;
};

inline std::vector<BYTE> EncodeConnections(const std::vector<RasConnectionName>& connections)
{
    CByteWriter out;
    out.WriteU32LE(uint32_t(connections.size()));
    for (const auto& connection : connections) {
        out.WriteU32LE(connection.dwId);
        WriteRasText(out, connection.entry);
    }
    return out.Release();
}

inline std::optional<std::vector<RasConnectionName>> DecodeConnections(std::span<const BYTE> bytes)
{
    CByteReader in(bytes);
    auto count = in.ReadU32LE();
    if (!count || *count > in.Remaining() / 6) return std::nullopt;
    std::vector<RasConnectionName> connections;
    for (uint32_t i = 0; i < *count; ++i) {
        auto id = in.ReadU32LE();
        if (!id) return std::nullopt;
        auto entry = ReadRasText(in);
        if (!entry) return std::nullopt;
        connections.push_back({*id, std::move(*entry)});
    }
    return connections;
}

// The event the terminal sets whenever a connection's state changes; the
// dialling process waits on it to post its notifications.
inline std::wstring RasEventName(uint32_t dwId) { return L"RasConnectionEvent" + std::to_wstring(dwId); }
