// CARD_: the three card readers on their serial lines, and the swipe text of
// the magnetic-stripe reader.
#include <algorithm>
#include <vector>

#include "DevCtl.h"
#include "MagStripe.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr int CARD_MAGNETIC = 1;
constexpr int CARD_CONTACT = 2;
constexpr int CARD_CONTACTLESS = 3;
constexpr int SWIPE_READ_BYTES = 4096;
// The contactless reader needs this long after its port opens before it answers.
constexpr DWORD CONTACTLESS_SETTLE_MS = 2000;

// Copies at most nCapacity characters and writes no terminator; the result is the count copied.
int CopySwipeText(const std::wstring& text, WCHAR* pszText, size_t nCapacity)
{
    const size_t nCount = std::min(text.size(), nCapacity);
    std::copy_n(text.begin(), nCount, pszText);
    return int(nCount);
}
}

// The type picks the port, and an unknown type gives -1 without opening anything; all three
// readers use the same 9600-baud setting.
extern "C" int CARD_Open(CARD_TYPE nType) noexcept
{
    const WCHAR* pszPort = nullptr;
    switch (nType) {
    case CARD_MAGNETIC: pszPort = L"SWC1:"; break;
    case CARD_CONTACT: pszPort = L"ICC1:"; break;
    case CARD_CONTACTLESS: pszPort = L"RFC1:"; break;
    default: return -1;
    }
    const int hPort = COM_Open(pszPort, 9600, 0, 8, 0, 50, 0);
    // The wait applies only to a port that actually opened.
    if (hPort != -1 && nType == CARD_CONTACTLESS) Sleep(CONTACTLESS_SETTLE_MS);
    return hPort;
}

extern "C" int CARD_Close(int hPort) noexcept { return COM_Close(hPort); }

extern "C" int CARD_Read(int hPort, BYTE* pBuffer, int cbBuffer) noexcept
{
    // CARD_Write below checks only the handle, not the buffer or the length.
    if (hPort == -1 || pBuffer == nullptr || cbBuffer < 1) return -1;
    return COM_Read(hPort, pBuffer, cbBuffer);
}

extern "C" int CARD_Write(int hPort, const BYTE* pData, int cbData) noexcept
{
    if (hPort == -1) return -1;
    return COM_Write(hPort, pData, cbData);
}

extern "C" int CARD_ReadSwapString(int hPort, WCHAR* pszText, int nCapacity) noexcept
{
    if (hPort == -1) return -1;
    // A missing or empty text buffer gives 0 rather than -1; -1 is kept for a bad handle.
    if (pszText == nullptr || nCapacity < 1) return 0;
    RetailMsg(L"ReadSwapCardString.....");
    std::vector<BYTE> record(SWIPE_READ_BYTES);
    // A single read, and whatever it returns is decoded as the whole record.
    const int cbRead = COM_Read(hPort, record.data(), SWIPE_READ_BYTES);
    if (cbRead <= 0) return 0;
    record.resize(size_t(cbRead));
    // The full capacity is used here: with a capacity of 10, up to 10 characters are copied.
    return CopySwipeText(SwipeTextOf(record), pszText, size_t(nCapacity));
}

extern "C" int CARD_ParseSwapData(const BYTE* pRecord, int cbRecord, WCHAR* pszText, int nCapacity) noexcept
{
    if (pRecord == nullptr || pszText == nullptr || cbRecord < 1 || nCapacity < 1) return 0;
    // Decoded into a copy: the caller's record is left as it was.
    const std::wstring text = SwipeTextOf(std::span(pRecord, size_t(cbRecord)));
    // One character of the capacity is held back: with a capacity of 10, at most 9 are copied.
    return CopySwipeText(text, pszText, size_t(nCapacity) - 1);
}
