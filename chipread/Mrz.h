// Splitting a passport's machine-readable zone into the fields of EP_MRZ_FIELDS.
#pragma once

#include <span>
#include <string_view>

#include "ChipRead.h"
#include "core/WinTypes.h"

constexpr size_t MRZ_LINE_CHARS = 44;

// The body of EP_DecodeMrz after its pointer checks: 0, 87 or -1.
int DecodeMrz(std::span<const char> mrz, EP_MRZ_FIELDS& fields);

// Line 1 and line 2 split into fields (each exactly 44 characters).
void FillMrzFields(std::string_view line1, std::string_view line2, EP_MRZ_FIELDS& fields);
