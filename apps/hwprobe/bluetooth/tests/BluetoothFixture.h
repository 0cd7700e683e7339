// What the Bluetooth tests share: the BT_ and COM_ calls bound to the copy of
// DevCtl the test loaded, a keyboard that records what it is asked, the
// devices in range, and a remote device's side of a link.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bluetooth/Bluetooth.h"
#include "bluetooth/BluetoothResources.h"
#include "bluetooth/BluetoothTests.h"
#include "tests/ProbeFixture.h"
#include "ui/CommCtrl.h"
#include "devices/Terminal.h"

// The address of the device the tests play. Its twelve hex digits are what the dialogs show in
// brackets after the name, as in Phone(001a7dda7113).
constexpr BT_ADDR PHONE = 0x001A7DDA7113ull;

// Resolves each BT_ and COM_ call by name in the loaded DevCtl library on every call. The keyboard
// calls overridden here reach no library: each appends one line of text to m_keyboard and reports
// success, so a test can compare the exact order of requests.
class CLoadedBluetoothCalls final : public CBluetoothProbeCalls
{
public:
    // The library is opened when this object is built, so LoadBluetooth creates it only after Load
    // has run.
    CLoadedBluetoothCalls() : m_devCtl(L"DevCtl") {}
    int InitService() override { return m_devCtl.Call<int>("BT_InitService"); }
    int ExitService() override { return m_devCtl.Call<int>("BT_ExitService"); }
    int StartScanDevice(BT_SCAN_PARAM* pParam) override { return m_devCtl.Call<int>("BT_StartScanDevice", pParam); }
    HANDLE CreateServerVirtualCOMPort(int nPort, int nChannel) override
    {
        return m_devCtl.Call<HANDLE>("BT_CreateServerVirtualCOMPort", nPort, nChannel);
    }
    HANDLE CreateClientVirtualCOMPort(int nPort, BT_ADDR address, int nChannel) override
    {
        return m_devCtl.Call<HANDLE>("BT_CreateClientVirtualCOMPort", nPort, address, nChannel);
    }
    int RegisterComService(HANDLE hPort, ULONG* pnRecord) override
    {
        return m_devCtl.Call<int>("BT_RegisterComService", hPort, pnRecord);
    }
    int DeregisterComService(ULONG nRecord) override { return m_devCtl.Call<int>("BT_DeregisterComService", nRecord); }
    int CloseVirtualComPort(HANDLE hDevice) override { return m_devCtl.Call<int>("BT_CloseVirtualComPort", hDevice); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return m_devCtl.Call<int>("COM_Read", hPort, pBuffer, cbBuffer);
    }
    int ComClose(int hPort) override { return m_devCtl.Call<int>("COM_Close", hPort); }

    // Only the keyboard kind is recorded; the parent, rectangle and popup flag are ignored. For
    // example, kind 1 is recorded as "create 1".
    BOOL KeyCreateKeyboard(int nKind, CWnd*, const RECT*, BOOL) override
    {
        m_keyboard.push_back("create " + std::to_string(nKind));
        return TRUE;
    }
    BOOL KeyAddCharsFilter(const char* pszChars, unsigned char nCount, BOOL bAllow) override
    {
        // The filter text is taken as exactly nCount characters, not up to a terminator. For
        // example, ("0123456789", 10, TRUE) is recorded as "allow 0123456789".
        m_keyboard.push_back(std::string(bAllow ? "allow " : "deny ") + std::string(pszChars, nCount));
        return TRUE;
    }
    void KeySetKeyboardMode(int nMode) override { m_keyboard.push_back("mode " + std::to_string(nMode)); }
    void KeyShowKeyboard(BOOL bShow) override { m_keyboard.push_back(bShow ? "show" : "hide"); }
    void KeyCloseKeyboard() override { m_keyboard.push_back("close"); }

    // Public, so tests read it directly; entries appear in call order.
    std::vector<std::string> m_keyboard;

private:
    CLoadedLibrary m_devCtl;
};

class BluetoothProbeTest : public ProbeTest
{
protected:
    // Each test starts with the radio powered, the resources registered and one saved device at
    // PHONE. That device has two services, each a UUID on the SDP base with its channel: 0x1101 on
    // channel 1 and 0x1105 on channel 12.
    void SetUp() override
    {
        ProbeTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        RegisterBluetoothResources();
        BthDevice phone;
        phone.address = PHONE;
        phone.name = L"Phone";
        phone.services = {{SdpBaseUuid(0x1101), 1}, {SdpBaseUuid(0x1105), 12}};
        ASSERT_TRUE(BthSaveDevices({phone}));
    }
    void TearDown() override
    {
        // The calls object is released only after the base teardown has run.
        ProbeTest::TearDown();
        m_bt.reset();
    }
    void LoadBluetooth()
    {
        Load();
        m_bt = std::make_unique<CLoadedBluetoothCalls>();
    }
    // Taps a control whose handler waits on the terminal's clock, moving the clock on.
    void TapAdvancing(UINT nId, unsigned nMilliseconds, HWND hDlg = nullptr)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId, hDlg))) << nId;
        AdvanceInSteps(nMilliseconds);
    }
    // Waits in real time until the control shows the text.
    bool WaitForText(UINT nId, const std::wstring& text, HWND hDlg = nullptr)
    {
        // Each poll first gives the UI up to 1000 ms to go idle, then compares the control's whole
        // text.
        return WaitFor([&] {
            UiWaitIdle(1000);
            return TextOf(nId, hDlg) == text;
        });
    }
    // Polls for a top-level window with this caption for up to LOADED_HOST_MS of real time.
    // Between polls it moves the terminal clock on by 20 ms and sleeps 2 ms, so a dialog that
    // waits on the terminal clock before it opens still appears. On success it waits for the UI to
    // go idle; on timeout it returns nullptr.
    HWND WaitForDialog(const wchar_t* pszCaption)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            if (HWND h = UiFindTopLevel(pszCaption)) {
                UiWaitIdle(LOADED_HOST_MS);
                return h;
            }
            TerminalClock::Advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }

    std::unique_ptr<CLoadedBluetoothCalls> m_bt;
};

// Waits up to nMs for the first piece, then only 100 ms for each further one. It returns what has
// arrived once the line goes quiet, closes or fails. For example, with nMs 2000 and a silent peer
// it returns "" after 2 s, the same result as for a closed link.
inline std::string ReceiveFor(int fd, int nMs)
{
    std::string received;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, nMs) <= 0) return received;
        char buffer[256];
        const ssize_t n = ::recv(fd, static_cast<void*>(buffer), sizeof buffer, 0);
        if (n <= 0) return received;
        received.append(buffer, size_t(n));
        nMs = 100;
    }
}

// What a peer receives until cbCount bytes came, the sender closed, or a
// generous real-time bound ran out (pieces may come far apart on a loaded host).
inline std::string ReceiveAtLeast(int fd, size_t cbCount)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < cbCount && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        // A quiet poll just loops until the deadline. A recv result of 0 or less means the peer
        // closed or an error occurred, and ends the wait early.
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::recv(fd, static_cast<void*>(buffer), sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, size_t(n));
    }
    return received;
}

inline void SendText(int fd, const std::string& text)
{
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. The assertion
    // requires the whole text to go out in one send.
    ASSERT_EQ(::send(fd, static_cast<const void*>(text.data()), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}
