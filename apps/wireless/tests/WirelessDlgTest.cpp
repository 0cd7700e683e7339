// The main dialog driven headless: taps on its pictures, the switches read
// back from the simulated terminal's power driver, timers on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "LanguageIni.h"
#include "LoadedDevCtl.h"
#include "RadioFlags.h"
#include "UtilBase.h"
#include "UtilBaseTesting.h"
#include "WirelessDlg.h"
#include "core/Sync.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

void UiInstallUtilBasePresenter();

namespace {
class WirelessDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        TerminalSet("battery.voltage", 3900);
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        RegisterWirelessResources();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        LetWorkersFinish();
        m_calls.reset();
        // A language file a test loaded goes once no dialog can use it.
        delete g_pLangIni;
        g_pLangIni = nullptr;
        UiTest::TearDown();
    }

    // Loads DevCtl for the terminal model and opens the dialog.
    void Open(const char* pszModel = "QK2D")
    {
        TerminalSet("model", pszModel);
        m_calls = std::make_unique<CLoadedDevCtlCalls>();
        RunOnUiThread([this] {
            m_calls->m_dwUiThread = GetCurrentThreadId();
            CWirelessDlg dlg(*m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(L"Wireless");
        ASSERT_NE(m_hDlg, nullptr);
        Idle();   // painted, with the modules' states read
        UiRecordedMessageBoxes();  // the Wi-Fi service's complaint at start-up
    }

    RECT ScreenRect(UINT nId)
    {
        RECT rc{};
        GetWindowRect(GetDlgItem(m_hDlg, int(nId)), &rc);
        return rc;
    }
    POINT Centre(UINT nId)
    {
        const RECT rc = ScreenRect(nId);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void Tap(UINT nId)
    {
        const POINT pt = Centre(nId);
        UiTap(pt.x, pt.y);
        Idle();
    }
    // A tap that starts a worker, once the worker has made its first call
    // and waits in it (the dialog may wait for the power lock it holds).
    void TapStartingWorker(UINT nId)
    {
        const int nWorkerCalls = m_calls->m_nWorkerCalls;
        const POINT pt = Centre(nId);
        UiTap(pt.x, pt.y);
        ASSERT_TRUE(AdvanceWhen(0, [&] { return m_calls->m_nWorkerCalls > nWorkerCalls && AreBlocked(); }));
    }
    // Whether the dialog and the workers can only go on when the clock
    // moves or one of them lets go: each is idle or blocked in a wait. The
    // workers are asked twice, since the dialog may free one in between.
    bool AreBlocked()
    {
        const DWORD dwUiThread = m_calls->m_dwUiThread;
        return m_calls->AreCallsBlocked() && (UiWaitIdle(0) || IsThreadBlockedInWait(dwUiThread)) &&
               m_calls->AreCallsBlocked();
    }
    // Moves the clock on while the dialog's workers keep its pace.
    void AdvanceBlocked(unsigned nMilliseconds)
    {
        ASSERT_TRUE(AdvanceWhen(nMilliseconds, [this] { return AreBlocked(); }));
    }
    // The colour of a picture's plate, above its caption.
    COLORREF PlateColour(UINT nId)
    {
        const RECT rc = ScreenRect(nId);
        return UiCaptureScreen().At(rc.left + 20, rc.top + 5);
    }
    bool ShowsOn(UINT nId) { return PlateColour(nId) == SWITCH_ON_FILL; }
    // What the screen shows of a control's rectangle.
    std::vector<COLORREF> Pixels(UINT nId)
    {
        const RECT rc = ScreenRect(nId);
        const UiImage screen = UiCaptureScreen();
        std::vector<COLORREF> pixels;
        for (int y = std::max<LONG>(0, rc.top); y < std::min<LONG>(screen.cy, rc.bottom); ++y)
            for (int x = std::max<LONG>(0, rc.left); x < std::min<LONG>(screen.cx, rc.right); ++x)
                pixels.push_back(screen.At(x, y));
        return pixels;
    }
    static long Flags() { return TerminalGetLong("power.flags"); }
    // A worker may still sleep in DevCtl on the virtual clock: move time on
    // until no call is in progress, before the library is unloaded.
    void LetWorkersFinish()
    {
        if (m_calls) AdvanceUntilQuiet(m_calls->m_nInProgress);
    }

    std::unique_ptr<CLoadedDevCtlCalls> m_calls;
    HWND m_hDlg = nullptr;
    int m_nResult = -1;
};
}

TEST_F(WirelessDlgTest, QuickSwitchesShowTheNewStateAfter200ms)
{
    Open();
    for (UINT nId : {IDC_SWITCH_GPS, IDC_SWITCH_BLUETOOTH, IDC_SWITCH_GPRS, IDC_SWITCH_WIFI})
        EXPECT_FALSE(ShowsOn(nId)) << nId;

    const struct {
        UINT nId;
        long nFlags;
    } steps[] = {{IDC_SWITCH_GPS, FLAG_GPS}, {IDC_SWITCH_GPRS, FLAG_GPS | FLAG_GPRS}, {IDC_SWITCH_GPS, FLAG_GPRS},
                 {IDC_SWITCH_GPRS, FLAG_GPRS}};
    for (size_t i = 0; i < std::size(steps) - 1; ++i) {
        const bool bWasOn = ShowsOn(steps[i].nId);
        Tap(steps[i].nId);
        EXPECT_EQ(Flags(), steps[i].nFlags) << i;
        // The picture follows the module when the timer reads it back.
        Advance(199);
        EXPECT_EQ(ShowsOn(steps[i].nId), bWasOn) << i;
        Advance(1);
        Idle();
        EXPECT_EQ(ShowsOn(steps[i].nId), !bWasOn) << i;
        EXPECT_TRUE(IsWindowEnabled(m_hDlg));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(WirelessDlgTest, SlowSwitchesWaitUnderAProgressWindow)
{
    Open();
    const struct {
        UINT nId;
        long nFlagsAfterRequest;
        unsigned nWaitMs;
    } cases[] = {{IDC_SWITCH_BLUETOOTH, FLAG_BT, 4000}, {IDC_SWITCH_WIFI, FLAG_BT | FLAG_WIFI, 8000}};
    for (const auto& c : cases) {
        const size_t nWindows = UiTopLevelWindows().size();
        TapStartingWorker(c.nId);
        EXPECT_FALSE(IsWindowEnabled(m_hDlg));
        EXPECT_EQ(UiTopLevelWindows().size(), nWindows + 1) << "progress window";
        ASSERT_EQ(Flags(), c.nFlagsAfterRequest);   // the worker's first request
        AdvanceBlocked(c.nWaitMs - 1);
        EXPECT_FALSE(IsWindowEnabled(m_hDlg)) << c.nId;
        AdvanceBlocked(1);
        EXPECT_TRUE(IsWindowEnabled(m_hDlg)) << c.nId;
        EXPECT_EQ(UiTopLevelWindows().size(), nWindows);
        EXPECT_TRUE(ShowsOn(c.nId)) << c.nId;
        LetWorkersFinish();
    }
    // Wi-Fi off is slow as well (the worker holds the power lock for the
    // whole 4 s, so only the end is checked).
    TapStartingWorker(IDC_SWITCH_WIFI);
    EXPECT_FALSE(IsWindowEnabled(m_hDlg));
    AdvanceBlocked(4100);
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
    EXPECT_FALSE(ShowsOn(IDC_SWITCH_WIFI));
    EXPECT_EQ(Flags(), FLAG_BT);
}

TEST_F(WirelessDlgTest, SlowSwitchWithoutAProgressWindowStillGivesTheDialogBack)
{
    Open();
    // A screen that cannot make the progress window.
    static const UtilBaseDialogPresenter NO_PROGRESS = {
        [](const WCHAR*, const WCHAR*, UINT, void*) { return int(IDOK); },
        [](HWND, int, int, COLORREF, COLORREF) -> void* { return nullptr; },
        [](void*, int) {},
        [](void*) {},
    };
    UtilBaseSetDialogPresenter(&NO_PROGRESS);
    TapStartingWorker(IDC_SWITCH_BLUETOOTH);
    EXPECT_FALSE(IsWindowEnabled(m_hDlg));
    ASSERT_EQ(Flags(), FLAG_BT);
    AdvanceBlocked(4000);
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
    EXPECT_TRUE(ShowsOn(IDC_SWITCH_BLUETOOTH));
    UiInstallUtilBasePresenter();
}

TEST_F(WirelessDlgTest, GprsOffWithAConnectionHangsUpUnderA15sWait)
{
    Open();
    TerminalSet("power.flags", FLAG_GPRS);
    m_calls->m_hEntryConnection = reinterpret_cast<HRASCONN>(0x51);
    TapStartingWorker(IDC_SWITCH_GPRS);
    // Link keeping is stopped, without its own hang-up or power-off.
    EXPECT_EQ(TerminalGetLong("gprs.hangup"), 0);
    EXPECT_EQ(TerminalGetLong("gprs.poweroff"), 0);
    EXPECT_FALSE(IsWindowEnabled(m_hDlg));
    AdvanceBlocked(14999);
    EXPECT_FALSE(IsWindowEnabled(m_hDlg));
    AdvanceBlocked(1);
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
    EXPECT_EQ(Flags(), 0);   // the worker powered the modem off after the hang-up
    EXPECT_FALSE(ShowsOn(IDC_SWITCH_GPRS));
}

TEST_F(WirelessDlgTest, LowBatteryRefusesEverySwitchOn)
{
    Open();
    TerminalSet("battery.voltage", 3000);
    for (UINT nId : {IDC_SWITCH_GPS, IDC_SWITCH_BLUETOOTH, IDC_SWITCH_GPRS, IDC_SWITCH_WIFI})
        Tap(nId);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{
                              L"Wireless: Low voltage,cannot open", L"Wireless: Low voltage,cannot open",
                              L"Wireless: Low voltage, cannot open", L"Wireless: Low voltage,cannot open"}));
    EXPECT_EQ(Flags(), 0);
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
}

TEST_F(WirelessDlgTest, InformationAreasNeedThePowerOn)
{
    Open();
    for (UINT nId : {IDC_INFO_BLUETOOTH, IDC_INFO_GPRS, IDC_INFO_WIFI, IDC_INFO_GPS})
        Tap(nId);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>(3, L"Wireless: Please open power first"));
    EXPECT_EQ(m_calls->m_nGpsInfo, 1);   // GPS shows its dialog powered or not

    TerminalSet("power.flags", FLAG_BT | FLAG_GPRS | FLAG_WIFI);
    for (UINT nId : {IDC_INFO_BLUETOOTH, IDC_INFO_GPRS, IDC_INFO_WIFI})
        Tap(nId);
    EXPECT_EQ(m_calls->m_nBluetoothInfo, 1);
    EXPECT_EQ(m_calls->m_nGprsInfo, 1);
    // The powered card is found through the wireless service: its dialog shows.
    EXPECT_EQ(m_calls->m_nWifiInfo, 1);
    for (const std::wstring& text : BoxTexts()) EXPECT_EQ(text.find(L"WIFI:"), std::wstring::npos) << text;
}

TEST_F(WirelessDlgTest, MessagesAreTranslatedThePicturesCaptionsAreNot)
{
    TerminalSet("power.flags", FLAG_GPS);
    Open();
    const UINT pictures[] = {IDC_SWITCH_GPS, IDC_SWITCH_BLUETOOTH, IDC_EXIT_PICTURE};
    std::vector<std::vector<COLORREF>> written;
    for (UINT nId : pictures) written.push_back(Pixels(nId));
    Tap(IDC_EXIT_AREA);
    ASSERT_TRUE(Finish());

    // The dialog's section is named after the module its template comes from.
    const std::string module = std::filesystem::read_symlink("/proc/self/exe").stem().string();
    std::filesystem::create_directories(Host("Windows"));
    std::ofstream(Host("Windows/Deutsch.ini"))
        << "[" << module << "_MainDlg]\r\nON=EIN\r\nOFF=AUS\r\nExit=Ende\r\n"
        << "Please open power first=Bitte einschalten\r\nNot ready.Wait and retry=Nicht bereit\r\n";
    g_pLangIni = new CIniFile(L"/Windows/Deutsch.ini");
    ASSERT_TRUE(g_pLangIni->IsLoaded());
    Open();
    for (size_t i = 0; i < std::size(pictures); ++i)
        EXPECT_TRUE(Pixels(pictures[i]) == written[i]) << "picture " << pictures[i] << " drawn with a translated caption";

    Tap(IDC_INFO_BLUETOOTH);
    TerminalSet("power.flags", FLAG_GPS | FLAG_WIFI);
    m_calls->m_bNoWifiCard = true;
    Tap(IDC_INFO_WIFI);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"Wireless: Bitte einschalten", L"WIFI: Nicht bereit"}));
    Tap(IDC_EXIT_AREA);
    ASSERT_TRUE(Finish());
}

TEST_F(WirelessDlgTest, ModelWithoutModemRefusesGprs)
{
    Open("RWVV");
    ASSERT_EQ(m_calls->GetModel(), 20);
    Tap(IDC_SWITCH_GPRS);
    TerminalSet("power.flags", FLAG_GPRS);
    Tap(IDC_INFO_GPRS);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>(2, L"Wireless: Device does't support"));
    EXPECT_EQ(m_calls->m_nGprsInfo, 0);
    EXPECT_EQ(Flags(), FLAG_GPRS);
}

TEST_F(WirelessDlgTest, UnreadableModulesShowOn)
{
    TerminalCommand("driver PWI1 fail");
    Open();
    for (UINT nId : {IDC_SWITCH_GPS, IDC_SWITCH_BLUETOOTH, IDC_SWITCH_GPRS, IDC_SWITCH_WIFI})
        EXPECT_TRUE(ShowsOn(nId)) << nId;
}

TEST_F(WirelessDlgTest, ExitNeedsPressAndReleaseOnIt)
{
    Open();
    EXPECT_EQ(PlateColour(IDC_EXIT_PICTURE), EXIT_FILL);
    const POINT exit = Centre(IDC_EXIT_AREA);
    const POINT gps = Centre(IDC_SWITCH_GPS);
    const POINT row = Centre(IDC_ROW_GPS);
    const POINT blank{row.x + 100, row.y + 25};   // on the row picture, right of the switch

    UiStylusDown(exit.x, exit.y);
    Idle();
    EXPECT_EQ(PlateColour(IDC_EXIT_PICTURE), EXIT_PRESSED_FILL);
    UiStylusMove(gps.x, gps.y);
    Idle();
    EXPECT_EQ(PlateColour(IDC_EXIT_PICTURE), EXIT_FILL);
    UiStylusMove(exit.x, exit.y);
    UiStylusMove(blank.x, blank.y);
    UiStylusUp(blank.x, blank.y);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));

    // Pressed elsewhere, released on a switch: the switch acts.
    UiStylusDown(blank.x, blank.y);
    UiStylusMove(gps.x, gps.y);
    UiStylusUp(gps.x, gps.y);
    Idle();
    EXPECT_EQ(Flags(), FLAG_GPS);
    // Pressed elsewhere, released on Exit: still open.
    UiStylusDown(gps.x, gps.y);
    UiStylusMove(exit.x, exit.y);
    UiStylusUp(exit.x, exit.y);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));

    Tap(IDC_EXIT_AREA);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDOK);
}

TEST_F(WirelessDlgTest, CaptionsFitTheirControls)
{
    Open();
    UiWaitIdle();
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{});
}

TEST_F(WirelessDlgTest, EveryDialogTemplateLiesOnTheScreenWithItsCaptionsWhole)
{
    RegisterWirelessResources();
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
