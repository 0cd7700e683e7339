// The launcher driven headless: taps on its icons on terminals of every
// model, the demonstrations it opens and the program it starts.
#include <gtest/gtest.h>

#include "DemosDlg.h"
#include "FakeDemosCalls.h"
#include "UtilBase.h"
#include "WirelessChild.h"
#include "../btfinger/BtFingerResources.h"
#include "../camera/CameraResources.h"
#include "../printer/SetPrinterResources.h"
#include "../smartcard/SmartCardResources.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

namespace {
const std::wstring NOT_SUPPORTED = L"Demos: Device not support";
const std::wstring LOW_VOLTAGE = L"Demos: Low voltage. Can\u2019t open application";

class DemosDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterDemosResources();
    }
    void TearDown() override
    {
        for (HWND hWnd : UiTopLevelWindows())
            if (hWnd != m_hDlg) PostMessageW(hWnd, WM_CLOSE, 0, 0);
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }

    void Open()
    {
        RunOnUiThread([this] {
            CDemosDlg dlg(m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(L"Demos");
        ASSERT_NE(m_hDlg, nullptr);
    }
    POINT Centre(UINT nId)
    {
        RECT rc{};
        GetWindowRect(GetDlgItem(m_hDlg, int(nId)), &rc);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void Tap(UINT nId)
    {
        const POINT pt = Centre(nId);
        UiTap(pt.x, pt.y);
        Idle();
    }
    // The demonstration in front of the launcher, closed again; empty when none opened.
    std::wstring CloseDemonstration()
    {
        const HWND hTop = GetForegroundWindow();
        if (hTop == nullptr || hTop == m_hDlg) return {};
        WCHAR szCaption[64] = {};
        GetWindowTextW(hTop, szCaption, 64);
        PostMessageW(hTop, WM_CLOSE, 0, 0);
        Idle();
        return szCaption;
    }

    CFakeDemosCalls m_calls;
    HWND m_hDlg = nullptr;
    int m_nResult = -1;
};
}

TEST_F(DemosDlgTest, EachIconChecksTheModelThenTheBattery)
{
    Open();
    const struct {
        int nModel;
        UINT nId;
        int nCanPower;
        std::vector<std::wstring> boxes;
        std::vector<int> powerChecks;
    } cases[] = {
        {20, IDC_ICON_BARCODE, 1, {NOT_SUPPORTED}, {}},
        {20, IDC_ICON_PASSPORT, 1, {}, {9}},   // the check only: nothing opens
        {7, IDC_ICON_PASSPORT, 1, {NOT_SUPPORTED}, {}},
        {7, IDC_ICON_BARCODE, 0, {LOW_VOLTAGE}, {10}},
        {1, IDC_ICON_USBNET, 1, {NOT_SUPPORTED}, {}},
        {15, IDC_ICON_MAGSWIPE, 1, {NOT_SUPPORTED}, {}},
        {30, IDC_ICON_SMARTCARD, 1, {NOT_SUPPORTED}, {}},
        {30, IDC_ICON_FINGER, 0, {LOW_VOLTAGE}, {5}},
        {0, IDC_ICON_CAMERA, 0, {LOW_VOLTAGE}, {6}},
        {3, IDC_ICON_PRINTER, 1, {NOT_SUPPORTED}, {}},
    };
    for (const auto& c : cases) {
        m_calls.m_nModel = c.nModel;
        m_calls.m_nCanPower = c.nCanPower;
        m_calls.m_powerChecks.clear();
        Tap(c.nId);
        EXPECT_EQ(BoxTexts(), c.boxes) << "model " << c.nModel << ", icon " << c.nId;
        EXPECT_EQ(m_calls.m_powerChecks, c.powerChecks) << "model " << c.nModel << ", icon " << c.nId;
        EXPECT_EQ(CloseDemonstration(), L"") << "model " << c.nModel << ", icon " << c.nId;
    }
    EXPECT_TRUE(IsWindow(m_hDlg));
}

TEST_F(DemosDlgTest, IconsOpenTheirDemonstrations)
{
    Open();
    const struct {
        int nModel;
        UINT nId;
        const wchar_t* pszCaption;
    } cases[] = {{1, IDC_ICON_MAGSWIPE, L"Card"}, {7, IDC_ICON_MAGSWIPE, L"Card"}, {5, IDC_ICON_USBNET, L"USB NET"}};
    for (const auto& c : cases) {
        m_calls.m_nModel = c.nModel;
        Tap(c.nId);
        EXPECT_EQ(CloseDemonstration(), c.pszCaption) << c.nModel;
        EXPECT_TRUE(BoxTexts().empty());
    }

    // The demonstrations kept in folders of their own, reached through the
    // launcher's checks; model 20 has the printer and the smart card reader
    // but no barcode engine. (Their own complaints about the missing devices
    // of the stand-in calls are theirs, not the launcher's.)
    const struct {
        int nModel;
        UINT nId;
        const wchar_t* pszCaption;
    } groups[] = {{20, IDC_ICON_PRINTER, L"Printer"},
                  {20, IDC_ICON_SMARTCARD, L"Smart Card (PCSC mode)"},
                  {20, IDC_ICON_FINGER, L"Finger"},
                  {20, IDC_ICON_CAMERA, L"Facial Camera"}};
    for (const auto& c : groups) {
        m_calls.m_nModel = c.nModel;
        Tap(c.nId);
        EXPECT_EQ(CloseDemonstration(), c.pszCaption) << c.nId;
        for (const std::wstring& box : BoxTexts()) EXPECT_NE(box, NOT_SUPPORTED) << c.nId;
    }
}

TEST_F(DemosDlgTest, TheReleasePointDecides)
{
    Open();
    const POINT printer = Centre(IDC_ICON_PRINTER);
    const POINT usbnet = Centre(IDC_ICON_USBNET);
    UiStylusDown(printer.x, printer.y);
    UiStylusMove(usbnet.x, usbnet.y);
    UiStylusUp(usbnet.x, usbnet.y);
    Idle();
    EXPECT_EQ(CloseDemonstration(), L"USB NET");

    // Released between the icons, or with no press in the launcher first.
    const POINT gap{(printer.x + Centre(IDC_ICON_BARCODE).x) / 2, printer.y};
    m_calls.m_nModel = 20;
    UiStylusDown(printer.x, printer.y);
    UiStylusUp(gap.x, gap.y);
    UiStylusUp(Centre(IDC_ICON_BARCODE).x, Centre(IDC_ICON_BARCODE).y);
    Idle();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(CloseDemonstration(), L"");
    EXPECT_TRUE(IsWindow(m_hDlg));
}

TEST_F(DemosDlgTest, ExitEndsTheLauncher)
{
    Open();
    // Exit sits in the bottom right corner of the client area.
    RECT rcExit{}, rcClient{};
    GetWindowRect(GetDlgItem(m_hDlg, IDC_ICON_EXIT), &rcExit);
    GetClientRect(m_hDlg, &rcClient);
    ClientToScreen(m_hDlg, reinterpret_cast<POINT*>(&rcClient.left));
    EXPECT_EQ(rcExit.right - rcClient.left, 239);
    EXPECT_EQ(rcExit.bottom - rcClient.top, 297);
    Tap(IDC_ICON_EXIT);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDOK);
    // The boxes' font went with the launcher: a later box is drawn without
    // it (the sanitizer build sees a font used after it was freed).
    UiInstallUtilBasePresenter();
    RunOnUiThread([] { AfxMessageBoxEx(L"After the launcher", L"Demos", MB_OK, 0); });
    ASSERT_TRUE(Finish());
}

TEST_F(DemosDlgTest, WirelessIconStartsTheWirelessProgram)
{
    Open();
    Tap(IDC_ICON_WIRELESS);
    EXPECT_TRUE(WirelessManagerRuns());
    EXPECT_TRUE(IsWindow(m_hDlg));   // not waited for
    EndOurWirelessManagers();
}

TEST_F(DemosDlgTest, CaptionsFitTheirControls)
{
    Open();
    Idle();
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{});
}

TEST_F(DemosDlgTest, EveryDialogTemplateLiesOnTheScreenWithItsCaptionsWhole)
{
    RegisterDemosResources();
    RegisterBtFingerResources();
    RegisterCameraResources();
    RegisterSetPrinterResources();
    RegisterSmartCardResources();
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
