// Secure messaging after Basic Access Control: commands wrapped into DO87,
// DO97 and DO8E, responses checked and unwrapped from DO87, DO99 and DO8E.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Channel.h"
#include "Des.h"
#include "core/Result.h"
#include "core/WinTypes.h"

constexpr size_t SM_RESPONSE_CAPACITY = 32768;

enum : int {
    SM_ERR_FORMAT = -1,     // command layout, TLV, missing objects, MAC, short buffer
    SM_ERR_PADDING = -2,    // a padding indicator other than 0x01 in DO87
    SM_ERR_MEMORY = -3,
    SM_ERR_TRANSPORT = -4,
};

// The keys and counter one authentication leaves; replaced by the next.
struct SecureSession {
    std::array<BYTE, 16> ksEnc{};
    std::array<BYTE, 16> ksMac{};
    uint64_t nSsc = 0;  // the send sequence counter
};

DesBlock SscBlock(const SecureSession& session);

// The protected form of a plain command (short or extended); advances SSC.
Result<std::vector<BYTE>> ProtectCommand(SecureSession& session, std::span<const BYTE> command);

// Checks and unwraps a protected response into out (data, then SW1 SW2);
// cbOut receives its length. 0 or an SM_ERR_ code.
int UnprotectResponse(SecureSession& session, std::span<const BYTE> response, std::span<BYTE> out, size_t& cbOut);

// Protects, sends and unwraps one command.
int ProtectedExchange(CCommandChannel& channel, SecureSession& session, std::span<const BYTE> command,
                      std::span<BYTE> out, size_t& cbOut);
