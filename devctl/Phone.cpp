// PHONE_: the phone module's AT commands on "SWI8:", the cross-process lock
// of its port, and the signal classes. Every AT export takes the lock, opens
// the port, runs its commands, closes the port and gives the lock back.
#include "Phone.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "AtCommand.h"
#include "DevCtl.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace {
constexpr DWORD PORT_LOCK_WAIT_MS = 5000;
constexpr DWORD PAUSE_AFTER_CLOSE_MS = 30;
constexpr DWORD PAUSE_BEFORE_WRITE_MS = 30;
constexpr DWORD PAUSE_BEFORE_READ_MS = 50;
constexpr int REPLY_BYTES = 128;
constexpr int TEXT_CHARS = 32;  // 31 characters and the terminator
constexpr int PIN_BYTES = 128;

// Set by PHONE_InitPhoneModule: modules that answer no AT commands and whose
// signal values are dBm levels.
BOOL s_bAtDisabled = FALSE;
BOOL s_bUtc = FALSE;

std::mutex s_mutexLock;
HANDLE s_hPortMutex = nullptr;

HANDLE PortMutex()
{
    std::lock_guard lock(s_mutexLock);
    if (s_hPortMutex == nullptr) s_hPortMutex = CreateMutex(nullptr, FALSE, L"PHONE_COM_MUTEX");
    return s_hPortMutex;
}

// The port, locked and opened for one export; closed and unlocked at the end.
class CPhonePort
{
public:
    CPhonePort()
    {
        if (!PHONE_LOCK_PHONE_COM(int(PORT_LOCK_WAIT_MS))) return;
        m_bLocked = true;
        m_hPort = COM_Open(L"SWI8:", 9600, 0, 8, 0, 50, 0);
        if (m_hPort != -1) RetailMsg(L"OpenPhoneCOM..............OK");
    }
    ~CPhonePort()
    {
        if (m_hPort != -1) {
            COM_Close(m_hPort);
            Sleep(PAUSE_AFTER_CLOSE_MS);
            RetailMsg(L"ClosePhoneCOM..............OK");
        }
        if (m_bLocked) PHONE_UNLOCK_PHONE_COM();
    }
    CPhonePort(const CPhonePort&) = delete;
    CPhonePort& operator=(const CPhonePort&) = delete;

    bool IsOpen() const { return m_hPort != -1; }
    // One command (8-bit text ending in a carriage return) and one read of
    // its reply within the port's time-outs.
    std::string Exchange(std::string_view command)
    {
        Sleep(PAUSE_BEFORE_WRITE_MS);
        COM_Write(m_hPort, reinterpret_cast<const BYTE*>(command.data()), int(command.size()));
        Sleep(PAUSE_BEFORE_READ_MS);
        BYTE reply[REPLY_BYTES + 1] = {};
        const int cbRead = COM_Read(m_hPort, reply, REPLY_BYTES);
        if (cbRead <= 0) return {};
        return std::string(reinterpret_cast<const char*>(reply), size_t(cbRead));
    }
    bool ExchangeOk(std::string_view command) { return AtReplyHas(Exchange(command), "OK"); }
    bool Handshake() { return ExchangeOk("AT\r") && ExchangeOk("ATE0\r"); }

private:
    bool m_bLocked = false;
    int m_hPort = -1;
};

void WideText(std::string_view text, WCHAR* pszOut)
{
    const std::string terminated(text);
    AStrToWStr(terminated.c_str(), pszOut, TEXT_CHARS);
}

// One text query: "OK" and token n of the reply cut at the delimiters.
bool QueryText(CPhonePort& port, std::string_view command, std::string_view delimiters, size_t nToken,
               WCHAR* pszOut)
{
    const std::string reply = port.Exchange(command);
    if (!AtReplyHas(reply, "OK")) return false;
    const auto tokens = AtTokens(reply, delimiters);
    if (tokens.size() <= nToken) return false;
    WideText(tokens[nToken], pszOut);
    return true;
}

bool QueryOperator(CPhonePort& port, WCHAR* pszOut) { return QueryText(port, "AT+COPS?\r", "\"", 1, pszOut); }
bool QueryNetType(CPhonePort& port, WCHAR* pszOut) { return QueryText(port, "AT*CNTI=0\r", ",\r", 1, pszOut); }
bool QueryMsgCenter(CPhonePort& port, WCHAR* pszOut) { return QueryText(port, "AT+CSCA?\r", " \"+", 2, pszOut); }

// Handshake and one text query, the text copied only when it was read.
int ReadOneText(bool (*query)(CPhonePort&, WCHAR*), WCHAR* pszOut)
{
    if (pszOut == nullptr || s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen() || !port.Handshake()) return 0;
    WCHAR szText[TEXT_CHARS] = {};
    if (!query(port, szText)) return 0;
    std::wcscpy(pszOut, szText);
    return 1;
}

std::string PinText(const WCHAR* pszPin)
{
    char szPin[PIN_BYTES] = {};
    WStrToAStr(pszPin, szPin, PIN_BYTES);
    return szPin;
}

// The PIN goes between quotes into a command line: a quote or a control
// character in it would end the string or the command early and hand the
// module a command of the typist's making.
bool IsSendablePin(std::string_view pin)
{
    for (const char c : pin)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

const WCHAR* const SIGNAL_TEXTS[] = {L"NOSIGNAL", L"VERYLOW", L"LOW", L"FAIR", L"GOOD", L"EXCELLENT"};
constexpr int DBM_VALUES[] = {-107, -98, -92, -88, -84, -83};
constexpr int CSQ_VALUES[] = {3, 7, 10, 12, 14, 15};
}

void ClosePhonePort()
{
    std::lock_guard lock(s_mutexLock);
    if (s_hPortMutex) CloseHandle(s_hPortMutex);
    s_hPortMutex = nullptr;
}

extern "C" int PHONE_InitPhoneModule(void) noexcept
{
    CIniFile ini(L"/Windows/MainMenu.ini");
    if (!ini.IsLoaded()) return 0;
    s_bUtc = ini.GetBool(L"BASE", L"UTCTime", false) ? TRUE : FALSE;
    const std::wstring module = ini.GetString(L"BASE", L"PhoneModule", L"");
    if (module.empty()) return 0;
    s_bAtDisabled = module.find(L"MC5727") != std::wstring::npos || module.find(L"MC5725") != std::wstring::npos ||
                    module.find(L"EM5725") != std::wstring::npos;
    return 1;
}

extern "C" int PHONE_LOCK_PHONE_COM(int nWaitMs) noexcept
{
    HANDLE hMutex = PortMutex();
    // A holder that ended without unlocking leaves the lock to this waiter:
    // it is held now, and taking it as a time-out would leave it held for ever.
    const DWORD dwWait = hMutex ? WaitForSingleObject(hMutex, DWORD(nWaitMs)) : WAIT_FAILED;
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) {
        RetailMsg(L"LOCK_PHONE_COM..............OK");
        return 1;
    }
    RetailMsg(L"LOCK_PHONE_COM..............timerout");
    return 0;
}

extern "C" void PHONE_UNLOCK_PHONE_COM(void) noexcept
{
    if (ReleaseMutex(PortMutex())) RetailMsg(L"UNLOCK_PHONE_COM..............OK");
    else RetailMsg(L"UNLOCK_PHONE_COM.............failed%d", int(GetLastError()));
}

extern "C" int PHONE_GetPhoneSignals(int* pnSignal) noexcept
{
    if (pnSignal == nullptr || s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen() || !port.Handshake()) return 0;
    const int nSignal = AtSignalOf(port.Exchange("AT+CSQ\r"));
    if (nSignal < 0) return 0;
    *pnSignal = nSignal;
    return 1;
}

extern "C" int PHONE_GetPhoneNetProvider(WCHAR* pszProvider) noexcept { return ReadOneText(&QueryOperator, pszProvider); }
extern "C" int PHONE_GetPhoneNetType(WCHAR* pszNetType) noexcept { return ReadOneText(&QueryNetType, pszNetType); }
extern "C" int PHONE_GetPhoneMsgCenter(WCHAR* pszMsgCenter) noexcept { return ReadOneText(&QueryMsgCenter, pszMsgCenter); }

extern "C" int PHONE_GetPhoneInfo2(int* pnSignal, WCHAR* pszProvider, WCHAR* pszNetType, WCHAR* pszMsgCenter) noexcept
{
    if (s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen() || !port.Handshake()) return 0;
    // Once the module answered, what was read is handed out even when a
    // later query fails; texts of queries not run stay empty.
    WCHAR szProvider[TEXT_CHARS] = {}, szNetType[TEXT_CHARS] = {}, szMsgCenter[TEXT_CHARS] = {};
    const int nSignal = AtSignalOf(port.Exchange("AT+CSQ\r"));
    const bool bAll = nSignal >= 0 && QueryOperator(port, szProvider) && QueryNetType(port, szNetType) &&
                      QueryMsgCenter(port, szMsgCenter);
    if (pnSignal) *pnSignal = nSignal;
    if (pszProvider) std::wcscpy(pszProvider, szProvider);
    if (pszNetType) std::wcscpy(pszNetType, szNetType);
    if (pszMsgCenter) std::wcscpy(pszMsgCenter, szMsgCenter);
    return bAll ? 1 : 0;
}

extern "C" int PHONE_GetPhoneInfo(PHONE_INFO* pInfo) noexcept
{
    if (pInfo == nullptr) {
        // Without a record the call still waits its turn at the port lock,
        // as every query does, but the port is never opened.
        if (s_bAtDisabled) return 0;
        if (PHONE_LOCK_PHONE_COM(int(PORT_LOCK_WAIT_MS))) PHONE_UNLOCK_PHONE_COM();
        return 0;
    }
    return PHONE_GetPhoneInfo2(&pInfo->signal, pInfo->szOperator, pInfo->szNetType, pInfo->szMsgCenter);
}

extern "C" int PHONE_SetPhoneTimeFormat(void) noexcept
{
    if (s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen()) return 0;
    return port.ExchangeOk("AT!TIME=2008,01,01,12,01,01\r") ? 1 : 0;
}

extern "C" int PHONE_GetPhoneTime(SYSTEMTIME* pTime, int* pbUtc) noexcept
{
    if (pbUtc) *pbUtc = s_bUtc;
    if (pTime == nullptr || s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen()) return 0;
    const auto clock = AtClockOf(port.Exchange("AT!TIME?\r"));
    if (!clock) return 0;
    // An implausible clock is handed out too; only the answer tells.
    pTime->wYear = WORD(clock->nYear);
    pTime->wMonth = WORD(clock->nMonth);
    pTime->wDay = WORD(clock->nDay);
    pTime->wHour = WORD(clock->nHour);
    pTime->wMinute = WORD(clock->nMinute);
    pTime->wSecond = WORD(clock->nSecond);
    return clock->IsPlausible() ? 1 : 0;
}

extern "C" PHONE_PIN_STATE PHONE_GetPhonePinState(void) noexcept
{
    if (s_bAtDisabled) return 0;
    CPhonePort port;
    if (!port.IsOpen()) return 0;
    return AtPinStateOf(port.Exchange("AT+CPIN?\r"));
}

extern "C" int PHONE_UnlockPhonePinCode(const WCHAR* pszPin) noexcept
{
    if (pszPin == nullptr || s_bAtDisabled) return 0;
    const std::string pin = PinText(pszPin);
    if (!IsSendablePin(pin)) return 0;
    CPhonePort port;
    if (!port.IsOpen()) return 0;
    if (!port.ExchangeOk("AT+CPIN=\"" + pin + "\"\r")) return 0;
    if (!port.ExchangeOk("AT+CLCK=\"SC\",0,\"" + pin + "\"\r")) return 0;
    return AtPinStateOf(port.Exchange("AT+CPIN?\r")) == 2 ? 1 : 0;
}

extern "C" PHONE_SIGNAL_CLASS PHONE_GetSignaleClass(int nValue) noexcept
{
    if (s_bAtDisabled) {
        if (nValue < -106) return 0;
        if (nValue < -97) return 1;
        if (nValue < -91) return 2;
        if (nValue < -87) return 3;
        if (nValue <= -84) return 4;
        return 5;
    }
    if (nValue <= 3 || nValue == 99) return 0;
    if (nValue < 8) return 1;
    if (nValue <= 10) return 2;
    if (nValue < 13) return 3;
    if (nValue <= 14) return 4;
    return 5;
}

extern "C" int PHONE_GetSignaleClassValue(PHONE_SIGNAL_CLASS nClass) noexcept
{
    if (nClass < 0 || nClass > 5) return 0;
    return s_bAtDisabled ? DBM_VALUES[nClass] : CSQ_VALUES[nClass];
}

extern "C" WCHAR* PHONE_GetPhoneSignalDescription(int nValue, WCHAR* pszText) noexcept
{
    if (pszText == nullptr) return nullptr;
    std::wcscpy(pszText, SIGNAL_TEXTS[PHONE_GetSignaleClass(nValue)]);
    return pszText;
}
