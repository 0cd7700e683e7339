// Basic Access Control: the access keys from the MRZ, the mutual
// authentication with the chip and the session keys it yields.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "Channel.h"
#include "SecureMessaging.h"

using DesKey16 = std::array<BYTE, 16>;

// Fills the span with unpredictable bytes; false when none could be had.
using RandomFill = std::function<bool(std::span<BYTE>)>;

// The operating system's cryptographic random source.
bool FillSystemRandom(std::span<BYTE> bytes);

// Document number, date of birth and date of expiry, each with its check
// digit, from the second MRZ line; nothing when the line is too short.
std::optional<std::array<char, 24>> MrzInformation(std::string_view mrzLine2);

// Kseed: the first 16 bytes of SHA-1 over the MRZ information.
DesKey16 ComputeKseed(std::span<const char, 24> mrzInformation);

// A DES key pair from a seed and a counter (1 encryption, 2 MAC), with parity.
DesKey16 DeriveKey(std::span<const BYTE> seed, DWORD dwCounter);

// Runs the mutual authentication over the channel; on success the session
// holds new keys and counter. 0, -1, or the transport's negative result.
int BacAuthenticate(CCommandChannel& channel, std::string_view mrzLine2, SecureSession& session,
                    const RandomFill& fillRandom);
