// CString: the framework's wide text string, over std::wstring. Format takes
// the platform's wide conventions: "%s" is a wide string, "%S" a narrow one.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "ui/WinUser.h"

class CString
{
public:
    CString() = default;
    // A pointer that IS_INTRESOURCE takes for a resource id yields an empty string, as a null one
    // does, instead of being read as text.
    CString(const wchar_t* psz) : m_text(psz && !IS_INTRESOURCE(psz) ? psz : L"") {}
    // A negative length gives an empty string. Otherwise psz must hold at least nLength
    // characters, since they are copied without looking for a null.
    CString(const wchar_t* psz, int nLength) : m_text(psz ? std::wstring(psz, size_t(std::max(0, nLength))) : L"") {}
    CString(const char* psz);
    // Repeats ch; an nRepeat of 0 or below gives an empty string.
    CString(wchar_t ch, int nRepeat = 1) : m_text(size_t(std::max(0, nRepeat)), ch) {}
    CString(const std::wstring& text) : m_text(text) {}
    CString(std::wstring&& text) : m_text(std::move(text)) {}

    // Points into the string's own storage, so it is valid only until the next change to this
    // CString or its destruction.
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    const std::wstring& Str() const { return m_text; }
    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    // An index out of range, including a negative one, reads as 0 instead of failing, and SetAt
    // ignores such an index.
    wchar_t GetAt(int n) const { return n >= 0 && size_t(n) < m_text.size() ? m_text[size_t(n)] : 0; }
    void SetAt(int n, wchar_t ch)
    {
        if (n >= 0 && size_t(n) < m_text.size()) m_text[size_t(n)] = ch;
    }
    wchar_t operator[](int n) const { return GetAt(n); }

    // Counts past the end are clamped, so Left(10) of "abc" is "abc", and a negative count gives
    // an empty string.
    CString Left(int n) const { return m_text.substr(0, size_t(std::max(0, n))); }
    CString Right(int n) const
    {
        // k is the count clamped to the length, so Right(5) of "abc" starts at 0 and returns
        // "abc".
        const size_t k = std::min(m_text.size(), size_t(std::max(0, n)));
        return m_text.substr(m_text.size() - k);
    }
    CString Mid(int nFirst) const { return nFirst < 0 || size_t(nFirst) >= m_text.size() ? CString() : CString(m_text.substr(size_t(nFirst))); }
    // A negative start counts from 0, and a count past the end stops at the end, so Mid(1, 10) of
    // "abc" is "bc".
    CString Mid(int nFirst, int nCount) const
    {
        if (nFirst < 0) nFirst = 0;
        if (size_t(nFirst) >= m_text.size() || nCount <= 0) return CString();
        return m_text.substr(size_t(nFirst), size_t(nCount));
    }
    int Find(wchar_t ch, int nStart = 0) const;
    int Find(const wchar_t* psz, int nStart = 0) const;
    int ReverseFind(wchar_t ch) const;
    int Replace(wchar_t chOld, wchar_t chNew);
    int Replace(const wchar_t* pszOld, const wchar_t* pszNew);
    int Remove(wchar_t ch);
    int Insert(int nIndex, const wchar_t* psz);
    int Delete(int nIndex, int nCount = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(wchar_t ch);
    CString& TrimLeft(wchar_t ch);
    CString& TrimRight(wchar_t ch);
    // A null psz compares as an empty string. Only the sign of the result is meaningful.
    int Compare(const wchar_t* psz) const { return m_text.compare(psz ? psz : L""); }
    int CompareNoCase(const wchar_t* psz) const;
    void Format(const wchar_t* pszFormat, ...);
    void FormatV(const wchar_t* pszFormat, va_list args);
    void AppendFormat(const wchar_t* pszFormat, ...);
    BOOL LoadString(UINT nId);

    // GetBuffer only ever grows the string, never shrinks it. After writing through the pointer,
    // call ReleaseBuffer to set the real length.
    wchar_t* GetBuffer(int nMinLength = 0);
    wchar_t* GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);

    CString& operator=(const wchar_t* psz)
    {
        m_text = psz ? psz : L"";
        return *this;
    }
    CString& operator=(wchar_t ch)
    {
        m_text.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_text += s.m_text;
        return *this;
    }
    CString& operator+=(const wchar_t* psz)
    {
        if (psz) m_text += psz;
        return *this;
    }
    CString& operator+=(wchar_t ch)
    {
        m_text += ch;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.m_text + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.m_text); }
    friend CString operator+(const CString& a, wchar_t ch) { return CString(a.m_text + ch); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    // Ordinal, case-sensitive ordering by character code, which makes CString usable as a std::map
    // key.
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    std::wstring m_text;
};

// Formats with the platform's wide conventions ("%s" wide, "%S" narrow).
std::wstring FormatWideV(const wchar_t* pszFormat, va_list args);
std::wstring FormatWide(const wchar_t* pszFormat, ...);
