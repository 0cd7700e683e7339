// The exchange between a process and the simulated terminal over the root's
// socket: one datagram per request and per answer (SOCK_SEQPACKET keeps the
// boundaries), all integers little-endian.
//
// Request: op, handle, code, arg1, arg2 (each 32-bit), then the payload.
// Answer:  ok (0/1), Win32 error, then the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "core/ByteWriter.h"

enum DeviceOp : uint32_t {
    DEVOP_OPEN = 1,     // payload: name (UTF-8); arg1 access, arg2 share mode; answer: handle
    DEVOP_CLOSE = 2,    // handle
    DEVOP_IOCTL = 3,    // handle, code, arg1 output capacity, payload input; answer: output
    DEVOP_READ = 4,     // handle, arg1 byte count; answer: bytes
    DEVOP_WRITE = 5,    // handle, payload bytes; answer: count written (32-bit)
    DEVOP_CONTROL = 6,  // payload: a control command line; answer: text
};

constexpr size_t DEVICE_MESSAGE_MAX = 64 * 1024;
constexpr size_t DEVICE_HEADER_BYTES = 20;

struct DeviceRequest {
    uint32_t op = 0;
    uint32_t handle = 0;
    uint32_t code = 0;
    uint32_t arg1 = 0;
    uint32_t arg2 = 0;
    std::vector<uint8_t> payload;
};

struct DeviceAnswer {
    uint32_t ok = 0;
    uint32_t error = 0;
    std::vector<uint8_t> payload;
};

inline std::vector<uint8_t> EncodeRequest(const DeviceRequest& request)
{
    CByteWriter out;
    for (uint32_t n : {request.op, request.handle, request.code, request.arg1, request.arg2}) out.WriteU32LE(n);
    out.WriteBytes(request.payload);
    return out.Release();
}

inline std::optional<DeviceRequest> DecodeRequest(std::span<const uint8_t> bytes)
{
    CByteReader in(bytes);
    DeviceRequest request;
    for (uint32_t* p : {&request.op, &request.handle, &request.code, &request.arg1, &request.arg2}) {
        auto n = in.ReadU32LE();
        if (!n) return std::nullopt;
        *p = *n;
    }
    auto rest = in.Rest();
    request.payload.assign(rest.begin(), rest.end());
    return request;
}

inline std::vector<uint8_t> EncodeAnswer(const DeviceAnswer& answer)
{
    CByteWriter out;
    out.WriteU32LE(answer.ok);
    out.WriteU32LE(answer.error);
    out.WriteBytes(answer.payload);
    return out.Release();
}

inline std::optional<DeviceAnswer> DecodeAnswer(std::span<const uint8_t> bytes)
{
    CByteReader in(bytes);
    auto ok = in.ReadU32LE();
    auto error = in.ReadU32LE();
    if (!ok || !error) return std::nullopt;
    auto rest = in.Rest();
    return DeviceAnswer{*ok, *error, std::vector<uint8_t>(rest.begin(), rest.end())};
}

// Names that are serial ports rather than drivers of the terminal: "COMn"
// (a device name's index is one digit on Windows CE: "COM12" names no port)
// and the peripherals on their own serial lines (GPS receiver, phone module,
// the three card readers). Upper case, without the colon.
inline bool IsSerialDeviceName(std::string_view name)
{
    if (name.size() == 4 && name.substr(0, 3) == "COM" && name[3] >= '0' && name[3] <= '9') return true;
    for (std::string_view serial : {"GPS1", "SWI8", "SWC1", "ICC1", "RFC1"})
        if (name == serial) return true;
    return false;
}

inline std::string TextOf(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }
inline std::vector<uint8_t> BytesOf(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }
