// SHA-1 (FIPS 180): the hash of the access key derivation.
#pragma once

#include <array>
#include <span>

#include "core/WinTypes.h"

using Sha1Digest = std::array<BYTE, 20>;

Sha1Digest Sha1(std::span<const BYTE> data);
