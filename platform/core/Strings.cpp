// UTF-8 and UTF-16 are decoded strictly: a malformed sequence becomes U+FFFD
// rather than being skipped, so a bad byte never swallows the text after it.
#include "core/Strings.h"

#include <algorithm>
#include <cwctype>

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

// Encodes one scalar in 1 to 4 bytes chosen by its range; U+00E9 is below 0x800 and becomes 0xC3
// 0xA9. Its only caller passes valid scalars or U+FFFD.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The character at text[i] and the units it takes. Wide text that came from
// UTF-16 may hold a whole surrogate pair: that is the one character it
// encodes. Half a pair, or a value past U+10FFFF, is no character.
struct WideScalar {
    char32_t c;
    size_t nUnits;
    bool bValid;
};
WideScalar ScalarAt(std::wstring_view text, size_t i)
{
    const auto c = static_cast<char32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(text[i + 1]);
        // A high surrogate followed by a low one is one character: 0xD83D 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, two units.
        if (low >= 0xDC00 && low <= 0xDFFF) return {0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), 2, true};
    }
    // A lone surrogate or a value past U+10FFFF takes one unit and is marked invalid, which is
    // what IsWellFormedWide refuses.
    return IsValidScalar(c) ? WideScalar{c, 1, true} : WideScalar{REPLACEMENT, 1, false};
}
}

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int nMore = 0;
        char32_t c = 0;
        // The lead byte gives the number of continuation bytes and its own payload bits; a lead
        // from 0x80 to 0xBF or 0xF8 to 0xFF becomes one U+FFFD for that byte alone.
        if (lead < 0x80) { c = lead; }
        else if ((lead & 0xE0) == 0xC0) { c = lead & 0x1F; nMore = 1; }
        else if ((lead & 0xF0) == 0xE0) { c = lead & 0x0F; nMore = 2; }
        else if ((lead & 0xF8) == 0xF0) { c = lead & 0x07; nMore = 3; }
        else { out += wchar_t(REPLACEMENT); ++i; continue; }
        size_t j = i + 1;
        bool bOk = true;
        for (int k = 0; k < nMore; ++k, ++j) {
            // A missing or non-continuation byte stops the sequence without taking that byte.
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) { bOk = false; break; }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        static constexpr char32_t MINIMUM[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms fail the minimum for their length: 0xC0 0x80 decodes to 0, below 0x80, so
        // it becomes U+FFFD; surrogates written in three bytes and values past U+10FFFF fail
        // IsValidScalar.
        if (!bOk || c < MINIMUM[nMore] || !IsValidScalar(c)) {
            out += wchar_t(REPLACEMENT);
            // A complete but invalid sequence is passed over whole for one U+FFFD; a broken one
            // skips only its lead, so the byte that broke it is read again as a new lead.
            i = bOk ? j : i + 1;
            continue;
        }
        out += wchar_t(c);
        i = j;
    }
    return out;
}

std::string Utf8FromWide(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const WideScalar scalar = ScalarAt(text, i);
        AppendUtf8(out, scalar.c);
        i += scalar.nUnits;
    }
    return out;
}

bool IsWellFormedWide(std::wstring_view text)
{
    for (size_t i = 0; i < text.size();) {
        const WideScalar scalar = ScalarAt(text, i);
        if (!scalar.bValid) return false;
        i += scalar.nUnits;
    }
    return true;
}

std::vector<BYTE> Utf16LeFromWide(std::wstring_view text)
{
    std::vector<BYTE> out;
    out.reserve(text.size() * 2);
    // Each 16-bit unit is written low byte first.
    auto put = [&](char16_t u) { out.push_back(BYTE(u)); out.push_back(BYTE(u >> 8)); };
    for (size_t i = 0; i < text.size();) {
        const WideScalar scalar = ScalarAt(text, i);
        i += scalar.nUnits;
        char32_t c = scalar.c;
        // Scalars past U+FFFF go back into a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives
        // 0xD83D and 0xDE00. Malformed input already arrives as U+FFFD.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(char16_t(0xD800 | (c >> 10)));
            put(char16_t(0xDC00 | (c & 0x3FF)));
        } else {
            put(char16_t(c));
        }
    }
    return out;
}

std::wstring WideFromUtf16Le(std::span<const BYTE> bytes)
{
    std::wstring out;
    // A trailing odd byte is ignored.
    const size_t nUnits = bytes.size() / 2;
    for (size_t i = 0; i < nUnits; ++i) {
        const char16_t u = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // i + 1 < nUnits keeps the read of the low half inside the bytes; a high surrogate in the
        // last unit falls through to U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < nUnits) {
            const char16_t low = char16_t(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += wchar_t(0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Any surrogate left without its partner, high or low, becomes U+FFFD.
        out += (u >= 0xD800 && u <= 0xDFFF) ? wchar_t(REPLACEMENT) : wchar_t(u);
    }
    return out;
}

size_t CopyTerminated(std::wstring_view text, WCHAR* pszDest, size_t nCapacity)
{
    if (pszDest == nullptr || nCapacity == 0) return 0;
    // One unit is kept for the terminator: 10 units into a capacity of 4 copies 3.
    const size_t n = std::min(text.size(), nCapacity - 1);
    text.copy(pszDest, n);
    pszDest[n] = L'\0';
    return n;
}

size_t CopyTerminated(std::string_view text, char* pszDest, size_t nCapacity)
{
    if (pszDest == nullptr || nCapacity == 0) return 0;
    // When the text is cut, n steps back over continuation bytes to the lead of the partial
    // sequence: "a" followed by 0xC3 0xA9 into a capacity of 3 first cuts at 2, finds 0xA9 there,
    // and copies only "a".
    size_t n = std::min(text.size(), nCapacity - 1);
    // Never leave half a UTF-8 sequence at the cut.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.copy(pszDest, n);
    pszDest[n] = '\0';
    return n;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    // Units are compared one by one through towupper, so a case mapping that would change the
    // length is not applied.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

std::wstring ToUpperWide(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out) c = wchar_t(std::towupper(c));
    return out;
}
