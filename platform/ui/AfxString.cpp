// CString and the wide formatting of the platform ("%s" is a wide string).
#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "core/Strings.h"
#include "ui/AfxWin.h"

namespace {
// Rewrites a format of the platform's conventions into the C library's.
std::wstring ConvertFormat(const wchar_t* pszFormat)
{
    std::wstring out;
    for (const wchar_t* p = pszFormat; *p; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        // Copies the percent sign. A doubled percent sign is copied whole and ends the specifier.
        out += *p++;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        while (*p && std::wcschr(L"-+ #0", *p)) out += *p++;
        while (*p && (std::iswdigit(*p) || *p == L'*' || *p == L'.')) out += *p++;
        std::wstring length;
        // Length modifiers are gathered separately because s, c, S and C get new ones below. The
        // platform's I64 becomes ll, so %I64d turns into %lld.
        while (*p && std::wcschr(L"hlLqjztI", *p)) {
            if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
                length += L"ll";
                p += 3;
                continue;
            }
            length += *p++;
        }
        // A format that ends inside a specifier stops here, keeping the partial specifier as
        // copied.
        if (!*p) break;
        const wchar_t conv = *p;
        if (conv == L's' || conv == L'c') {
            // Unmarked text arguments are wide; "h" marks a narrow one.
            if (length == L"h") out += conv;
            else out += std::wstring(L"l") + conv;
        } else if (conv == L'S' || conv == L'C') {
            // Upper-case S and C name narrow text, so they become plain s and c, which the C
            // library's wide functions read as narrow; an l keeps them wide. %S becomes %s and %lS
            // becomes %ls.
            out += (length == L"l") ? std::wstring(L"l") + wchar_t(std::towlower(conv)) : std::wstring(1, wchar_t(std::towlower(conv)));
        } else {
            // Other conversions keep their length modifiers unchanged.
            out += length;
            out += conv;
        }
    }
    return out;
}
}

std::wstring FormatWideV(const wchar_t* pszFormat, va_list args)
{
    if (!pszFormat) return std::wstring();
    const std::wstring format = ConvertFormat(pszFormat);
    // vswprintf returns a negative value when the output does not fit, rather than the length it
    // needs. The buffer is therefore doubled and the call repeated: 256, 512, 1024 and so on.
    std::vector<wchar_t> buffer(256);
    while (true) {
        va_list copy;
        // Each attempt needs a fresh copy, because vswprintf consumes the list it is given and
        // args must stay intact for the next try.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format.c_str(), copy);
        va_end(copy);
        if (n >= 0 && size_t(n) < buffer.size()) return std::wstring(buffer.data(), size_t(n));
        if (buffer.size() >= (size_t(1) << 20)) return std::wstring();  // an encoding error, not a short buffer
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring FormatWide(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::wstring text = FormatWideV(pszFormat, args);
    va_end(args);
    return text;
}

// Narrow input is read as UTF-8 and widened; a null pointer gives an empty string.
CString::CString(const char* psz) : m_text(psz ? WideFromUtf8(psz) : std::wstring()) {}

int CString::Find(wchar_t ch, int nStart) const
{
    if (nStart < 0) nStart = 0;
    const size_t n = m_text.find(ch, size_t(nStart));
    return n == std::wstring::npos ? -1 : int(n);
}

int CString::Find(const wchar_t* psz, int nStart) const
{
    // A start past the end gives -1. A start equal to the length is allowed, so an empty psz is
    // then found at the end.
    if (!psz || nStart < 0 || size_t(nStart) > m_text.size()) return -1;
    const size_t n = m_text.find(psz, size_t(nStart));
    return n == std::wstring::npos ? -1 : int(n);
}

int CString::ReverseFind(wchar_t ch) const
{
    const size_t n = m_text.rfind(ch);
    return n == std::wstring::npos ? -1 : int(n);
}

int CString::Replace(wchar_t chOld, wchar_t chNew)
{
    int n = 0;
    for (auto& c : m_text)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

int CString::Replace(const wchar_t* pszOld, const wchar_t* pszNew)
{
    // An empty search text would match at every position without advancing, so it replaces nothing
    // and returns 0.
    if (!pszOld || !*pszOld) return 0;
    const std::wstring from(pszOld), to(pszNew ? pszNew : L"");
    int n = 0;
    size_t pos = 0;
    while ((pos = m_text.find(from, pos)) != std::wstring::npos) {
        m_text.replace(pos, from.size(), to);
        // pos moves past the inserted text, so a replacement that contains the search text is not
        // searched again: replacing "a" by "aa" in "aa" gives "aaaa" and returns 2.
        pos += to.size();
        ++n;
    }
    return n;
}

int CString::Remove(wchar_t ch)
{
    const size_t before = m_text.size();
    // Erase-remove moves the kept characters forward and cuts off the tail; the size difference is
    // the count removed.
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return int(before - m_text.size());
}

int CString::Insert(int nIndex, const wchar_t* psz)
{
    // An index outside the string is clamped, so Insert(99, L"x") appends. Returns the new length.
    nIndex = std::clamp(nIndex, 0, int(m_text.size()));
    if (psz) m_text.insert(size_t(nIndex), psz);
    return int(m_text.size());
}

int CString::Delete(int nIndex, int nCount)
{
    // std::wstring::erase caps the count at the end, so Delete(1, 99) on "abc" leaves "a".
    if (nIndex >= 0 && nCount > 0 && size_t(nIndex) < m_text.size()) m_text.erase(size_t(nIndex), size_t(nCount));
    return int(m_text.size());
}

CString& CString::MakeUpper()
{
    for (auto& c : m_text) c = wchar_t(std::towupper(c));
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_text) c = wchar_t(std::towlower(c));
    return *this;
}

CString& CString::TrimLeft()
{
    m_text.erase(m_text.begin(), std::find_if(m_text.begin(), m_text.end(), [](wchar_t c) { return !std::iswspace(c); }));
    return *this;
}

CString& CString::TrimRight()
{
    // find_if from the back finds the last non-space character, and .base() points just after it,
    // where the erase starts. A string of only spaces is erased entirely.
    m_text.erase(std::find_if(m_text.rbegin(), m_text.rend(), [](wchar_t c) { return !std::iswspace(c); }).base(), m_text.end());
    return *this;
}

CString& CString::Trim() { return TrimLeft().TrimRight(); }

CString& CString::TrimLeft(wchar_t ch)
{
    // When every character is ch, find_first_not_of gives npos and the whole string is erased.
    m_text.erase(0, m_text.find_first_not_of(ch) == std::wstring::npos ? m_text.size() : m_text.find_first_not_of(ch));
    return *this;
}

CString& CString::TrimRight(wchar_t ch)
{
    const size_t n = m_text.find_last_not_of(ch);
    // When every character is ch, npos leads to erase(0), which clears the string.
    m_text.erase(n == std::wstring::npos ? 0 : n + 1);
    return *this;
}

CString& CString::Trim(wchar_t ch) { return TrimLeft(ch).TrimRight(ch); }

int CString::CompareNoCase(const wchar_t* psz) const
{
    std::wstring a(m_text), b(psz ? psz : L"");
    // Both copies are lower-cased with towlower and compared ordinally, so the order follows
    // character codes, not locale collation.
    for (auto& c : a) c = wchar_t(std::towlower(c));
    for (auto& c : b) c = wchar_t(std::towlower(c));
    return a.compare(b);
}

void CString::FormatV(const wchar_t* pszFormat, va_list args) { m_text = FormatWideV(pszFormat, args); }

void CString::Format(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    m_text = FormatWideV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    m_text += FormatWideV(pszFormat, args);
    va_end(args);
}

BOOL CString::LoadString(UINT nId)
{
    wchar_t sz[1024];
    // At most 1023 characters fit, because LoadStringW keeps room for the null. A missing string
    // returns 0, which leaves this string empty and returns FALSE.
    const int n = ::LoadStringW(AfxGetResourceHandle(), nId, sz, 1024);
    m_text.assign(sz, size_t(std::max(0, n)));
    return n > 0;
}

wchar_t* CString::GetBuffer(int nMinLength)
{
    // The returned pointer is invalidated by any later change that reallocates the string.
    if (nMinLength > int(m_text.size())) m_text.resize(size_t(nMinLength));
    return m_text.data();
}

wchar_t* CString::GetBufferSetLength(int nLength)
{
    m_text.resize(size_t(std::max(0, nLength)));
    return m_text.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // With -1, the length becomes the position of the first null written into the buffer, capped
    // at the current size: a buffer of 10 holding "abc" and a null ends with length 3.
    if (nNewLength < 0) m_text.resize(wcsnlen(m_text.c_str(), m_text.size()));
    else m_text.resize(std::min(size_t(nNewLength), m_text.size()));
}
