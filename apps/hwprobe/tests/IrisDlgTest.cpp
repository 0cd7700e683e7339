// The iris cameras' test against stand-in camera calls whose two eyes
// report different sizes (the simulated terminal has no iris camera).
#include <cstring>

#include "IrisDlg.h"
#include "ProbeFixture.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

namespace {
class CIrisCalls final : public CProbeCalls
{
public:
    int m_nModel = 15;
    int m_nOpenKind = 0;
    unsigned m_uOpenFlags = 0;
    int m_nOpens = 0, m_nCloses = 0, m_nCaptures = 0;
    bool m_bOpenFails = false;

    static CAM_SIZE_INFO Sizes(int nKind)
    {
        // The right eye's frames are larger than the left's.
        const int w = nKind == CAM_KIND_IRIS_LEFT ? 64 : 96, h = 48;
        return CAM_SIZE_INFO{w * h, w, h, w * h * 3, w, h};
    }

    int GetModel() override { return m_nModel; }
    int OpenWirelessPower(int, int) override { return 0; }
    int GetWirelessPowerState(int) override { return 0; }
    int GetModulePowerState(MODULE_POWER_STATE*) override { return 0; }
    int CanOpenModulePower(int) override { return 1; }
    int SwitchBattery(int) override { return 0; }
    DWORD GetPowerStatus(SYSTEM_POWER_STATUS_EX2*, DWORD) override { return 0; }
    HRASCONN GetEntryConnection(const WCHAR*) override { return nullptr; }
    int HangupEntryConnection(const WCHAR*) override { return 0; }
    int StopConnMgtSvc(int, int) override { return 0; }
    int VibraStart() override { return 0; }
    int VibraStop() override { return 0; }
    int CameraInit() override { return 1; }
    int CameraExit() override { return 1; }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override
    {
        *pInfo = Sizes(nKind);
        return pInfo->decodedSize;
    }
    int OpenCamera(int nKind, HWND, const RECT*, unsigned int uFlags) override
    {
        ++m_nOpens;
        if (m_bOpenFails) return 0;
        m_nOpenKind = nKind;
        m_uOpenFlags = uFlags;
        return 1;
    }
    void CloseCamera() override { ++m_nCloses; }
    // Fills the whole frame of the open eye, as the camera would.
    int Capture(void* pBuffer, int nSize) override
    {
        ++m_nCaptures;
        const CAM_SIZE_INFO info = Sizes(m_nOpenKind);
        EXPECT_EQ(nSize, info.rawSize);
        std::memset(pBuffer, 0x80, size_t(info.rawSize));
        return 1;
    }
    int CaptureImage(void*, int, unsigned int) override { return 0; }
    int DecodeToBmp(const void*, void* pDecoded) override
    {
        std::memset(pDecoded, 0x80, size_t(Sizes(m_nOpenKind).decodedSize));
        return 1;
    }
    void ResetIdleTimer() override {}
    size_t GetAvailablePhysicalMemory() override { return 0; }
    DWORD GetWaveVolume() override { return 0; }
    void SetWaveVolume(DWORD) override {}
    void PlaySystemSound(const WCHAR*) override {}
    void PlayWave(const std::vector<BYTE>&) override {}
    void Wait(DWORD) override {}
};

class IrisDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        RegisterHwProbeResources();
    }
    void Open()
    {
        RunOnUiThread([this] {
            CIrisDlg dlg(m_calls);
            dlg.DoModal();
        });
        m_hDlg = WaitForWindow(L"IrisCamera");
        ASSERT_NE(m_hDlg, nullptr);
    }
    void Tap(UINT nId)
    {
        ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, int(nId))));
        Idle();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }

    CIrisCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(IrisDlgTest, EyesSwitchAndEachStillFitsItsBuffers)
{
    Open();
    EXPECT_EQ(m_calls.m_nOpenKind, CAM_KIND_IRIS_LEFT);
    EXPECT_EQ(m_calls.m_uOpenFlags, 1u);
    EXPECT_EQ(IsDlgButtonChecked(m_hDlg, IDC_IRIS_LEFT), UINT(BST_CHECKED));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_IRIS_RIGHT)));
    Tap(IDC_CAPTURE);

    // The eye already shown: the camera is not touched.
    Tap(IDC_IRIS_LEFT);
    EXPECT_EQ(m_calls.m_nOpens, 1);
    EXPECT_EQ(m_calls.m_nCloses, 0);

    // The right eye's larger frames get larger buffers (a sanitizer run
    // catches a write past them).
    Tap(IDC_IRIS_RIGHT);
    EXPECT_EQ(m_calls.m_nCloses, 1);
    EXPECT_EQ(m_calls.m_nOpenKind, CAM_KIND_IRIS_RIGHT);
    Tap(IDC_CAPTURE);
    EXPECT_EQ(m_calls.m_nCaptures, 2);
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
}

TEST_F(IrisDlgTest, FailuresShowIrisCameraErrorAndKeepTheEye)
{
    m_calls.m_nModel = 10;
    Open();
    // One eye only on this model: the choice stays disabled.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_IRIS_RIGHT)));
    m_calls.m_bOpenFails = true;
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_IRIS_RIGHT, BN_CLICKED), 0);
    Idle();
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Iris Camera error");
    m_calls.m_bOpenFails = false;
    // Still on the left eye: choosing it again does nothing.
    const int nOpens = m_calls.m_nOpens;
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_IRIS_LEFT, BN_CLICKED), 0);
    Idle();
    EXPECT_EQ(m_calls.m_nOpens, nOpens);
}

namespace {
// The same dialog over the loaded camera library on the model-15 terminal,
// whose iris camera sees the generated eye.
class IrisDlgOnTerminalTest : public ProbeTest
{
protected:
    void TearDown() override
    {
        CClockPump pump;
        CloseAll();
        ProbeTest::TearDown();
    }
};
}

TEST_F(IrisDlgOnTerminalTest, TheCapturedEyeIsShownInTheStill)
{
    CClockPump pump;
    Load("P52A");
    Open<CIrisDlg>(L"IrisCamera");
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_TRUE(WaitForNewFrames());
    Tap(IDC_CAPTURE);
    // A dark pupil in the middle of the still, the bright white of the eye
    // on either side of the iris (the 4:3 picture fits the control's height).
    const UiImage still = UiCaptureWindow(Item(IDC_IRIS_STILL));
    ASSERT_GT(still.cy, 20);
    ASSERT_GE(still.cx, still.cy * 4 / 3);
    const int nAside = still.cy * 4 / 3 * 3 / 10;
    EXPECT_LT(GetRValue(still.At(still.cx / 2, still.cy / 2)), 60);
    EXPECT_GT(GetRValue(still.At(still.cx / 2 - nAside, still.cy / 2)), 150);
    EXPECT_GT(GetRValue(still.At(still.cx / 2 + nAside, still.cy / 2)), 150);
}
