// Text conversions: wide in memory, UTF-8 in files, UTF-16LE where Windows CE
// programs write wide text to a file or a wire (peers and stored files expect it).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/WinTypes.h"

std::wstring WideFromUtf8(std::string_view text);
// A whole surrogate pair in wide text (as text from UTF-16 holds it) is the
// one character it encodes; half a pair or a value past U+10FFFF becomes
// U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
// Whether wide text holds nothing that would become U+FFFD above. Names
// must: two different malformed names would otherwise name one file.
bool IsWellFormedWide(std::wstring_view text);
std::vector<BYTE> Utf16LeFromWide(std::wstring_view text);
std::wstring WideFromUtf16Le(std::span<const BYTE> bytes);

// Copies text into a fixed buffer of nCapacity units, cut to fit and always
// terminated (nothing written when nCapacity is 0). Returns units copied.
size_t CopyTerminated(std::wstring_view text, WCHAR* pszDest, size_t nCapacity);
size_t CopyTerminated(std::string_view text, char* pszDest, size_t nCapacity);

// Case-insensitive comparison as the Windows CE file system and registry do it.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring ToUpperWide(std::wstring_view text);
