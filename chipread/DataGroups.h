// The passport's logical data structure: EF.COM's data-group list, the check of
// DG1 and the walk through DG2 to its biometric data block.
#pragma once

#include <optional>
#include <span>

#include "core/WinTypes.h"

constexpr WORD DG_MASK_DG1 = 1u << 0;
constexpr WORD DG_MASK_DG2 = 1u << 1;

// The data-group bit of a file tag, or nothing for EF.COM, EF.SOD and unknown tags.
std::optional<int> DataGroupBitOfTag(BYTE nTag);

// EF.COM: 0 and the mask of the data groups its tag list names, or a
// negative TLV code.
int ParseEfCom(std::span<const BYTE> file, WORD& wMask);

// DG1: its outer element and every child must parse. 0 or a negative TLV code.
int CheckDg1(std::span<const BYTE> file);

// DG2 to DG4: the value of the first biometric data block (0x5F2E or 0x7F2E)
// of the first biometric information template. 0 or a negative TLV code.
int FindBiometricBlock(std::span<const BYTE> file, int nDataGroup, std::span<const BYTE>& block);
