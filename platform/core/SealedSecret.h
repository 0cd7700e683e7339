// Secrets a program must read back later (a dial-up password, a network key)
// are never stored as written: they are sealed with AES-256-GCM under a key
// of the terminal root, kept in its host folder where only the root's owner
// can read it. A sealed secret opens only on the root that sealed it, and any
// change to it is detected.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The sealed form of plain (a few dozen bytes larger); nothing when the
// root's key cannot be made or read.
std::optional<std::vector<uint8_t>> SealSecret(std::span<const uint8_t> plain);

// The plain bytes back; nothing when sealed is not a secret sealed on this
// root, or was changed.
std::optional<std::vector<uint8_t>> UnsealSecret(std::span<const uint8_t> sealed);
