// Narrow text is UTF-8 on this terminal; conversions never write past the
// capacity and always terminate.
#include <cwchar>
#include <string_view>

#include "UtilBase.h"
#include "core/Strings.h"

// Returns what CopyTerminated reports: the characters written before the terminator. "GPRS link"
// into 4 gives "GPR" and 3. A null source is converted as empty, and a null destination or zero
// capacity writes nothing and returns 0.
extern "C" int AStrToWStr(const char* pszSource, WCHAR* pszDest, int nCapacity)
{
    if (pszDest == nullptr || nCapacity <= 0) return 0;
    return int(CopyTerminated(WideFromUtf8(pszSource ? pszSource : ""), pszDest, size_t(nCapacity)));
}

// A character whose UTF-8 bytes do not all fit is dropped whole: three two-byte characters into 6
// bytes give 4 bytes plus the terminator.
extern "C" int WStrToAStr(const WCHAR* pszSource, char* pszDest, int cbCapacity)
{
    if (pszDest == nullptr || cbCapacity <= 0) return 0;
    return int(CopyTerminated(Utf8FromWide(pszSource ? pszSource : L""), pszDest, size_t(cbCapacity)));
}

extern "C" int WStrToMStr(const WCHAR* pszSource, int nSourceLength, char* pszDest, int cbCapacity)
{
    if (pszDest == nullptr || cbCapacity <= 0) return 0;
    std::wstring_view source;
    if (pszSource != nullptr) {
        // A negative length reads to the terminator. Otherwise at most that many characters are
        // taken, stopping early at a terminator: ("abcdef", 3) gives "abc".
        source = nSourceLength < 0 ? std::wstring_view(pszSource)
                                   : std::wstring_view(pszSource, wcsnlen(pszSource, size_t(nSourceLength)));
    }
    return int(CopyTerminated(Utf8FromWide(source), pszDest, size_t(cbCapacity)));
}
