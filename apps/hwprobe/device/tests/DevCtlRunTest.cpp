// The card reader and MRZ reader tests on the real DevCtl, loaded for the
// test's terminal, with the test playing the device at the far end of its
// serial line.
#include "DeviceFixture.h"   // first: the serial peer reports through gtest

#include "../../../../devctl/tests/SerialPeer.h"
#include "../CardDlgs.h"
#include "../ReaderDlgs.h"
#include "PipeTestSupport.h"

namespace {
// The group's calls bound to a copy of libDevCtl.so.
class CLoadedDeviceCalls final : public CDeviceProbeCalls
{
public:
    CLoadedDeviceCalls() : m_devCtl(L"DevCtl") { EXPECT_TRUE(m_devCtl.IsLoaded()); }
    int GetModel() override { return m_devCtl.Call<int>("DEV_GetModel"); }
    int CardOpen(int nType) override { return m_devCtl.Call<int>("CARD_Open", nType); }
    int CardClose(int hPort) override { return m_devCtl.Call<int>("CARD_Close", hPort); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return m_devCtl.Call<int>("COM_Read", hPort, pBuffer, cbBuffer);
    }
    int SybOpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return m_devCtl.Call<int>("SYB_OpenBarcode", pfnCallback, nBaudRate);
    }
    int SybCloseBarcode() override { return m_devCtl.Call<int>("SYB_CloseBarcode"); }
    int SybSetBarcodeTriggerMode(int nMode, int nUnused) override
    {
        return m_devCtl.Call<int>("SYB_SetBarcodeTriggerMode", nMode, nUnused);
    }
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override { return m_devCtl.Call<int>("CRX_Open", pfnCallback); }
    int CrxClose() override { return m_devCtl.Call<int>("CRX_Close"); }

private:
    CLoadedLibrary m_devCtl;
};

class DevCtlRunTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        CloseAll();
        {
            CClockPump pump;   // closing a reader may wait on the clock
            m_loaded.reset();
        }
        DeviceTest::TearDown();
    }
    template <typename Dlg>
    void OpenLoaded(const wchar_t* pszCaption)
    {
        TerminalSet("model", "QK3C");
        m_loaded = std::make_unique<CLoadedDeviceCalls>();
        RunOnUiThread([this] {
            Dlg dlg(*m_loaded);
            m_nResult = int(dlg.DoModal());
        });
        {
            CClockPump pump;   // opening a reader may wait on the clock
            m_hDlg = WaitForWindow(pszCaption);
        }
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
    }
    bool ShowsWithin(UINT nId, const std::wstring& text, int nMs)
    {
        for (int i = 0; i < nMs / 10; ++i) {
            Idle();
            if (LongTextOf(nId) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::unique_ptr<CLoadedDeviceCalls> m_loaded;
};
}

TEST_F(DevCtlRunTest, ContactCardTestWritesAndReadsTheReadersLine)
{
    CSerialPeer reader("ICC1");
    OpenLoaded<CICCardDlg>(L"ICCard");
    EXPECT_EQ(TextOf(IDC_CARD_STATUS), L"Ready");
    Tap(IDC_CARD_WRITE);
    EXPECT_EQ(reader.ReadFor(300), "1234567890ABCDEFGHIJKL!@#$%^&*");
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: WriteLen=30"});

    reader.Write("CHIPDATA");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetWindowTextW(Item(IDC_CARD_READ_LENGTH), L"8");
    SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_CARD_READ_LENGTH, EN_KILLFOCUS), LPARAM(Item(IDC_CARD_READ_LENGTH)));
    Tap(IDC_CARD_READ);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: ReadLen=8"});
    EXPECT_EQ(TextOf(IDC_CARD_READ_TEXT), L"CHIPDATA");
}

TEST_F(DevCtlRunTest, MrzTestListsTheLinesTheReaderSends)
{
    CSerialPeer reader("COM1");
    OpenLoaded<CCrxMrzDlg>(nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    const std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    reader.Write("\x02\r" + line1 + "\r" + line2 + "\r\x03");
    EXPECT_TRUE(ShowsWithin(IDC_LIST_TEXT,
                            std::wstring(line1.begin(), line1.end()) + L"\r\n" + std::wstring(line2.begin(), line2.end()) +
                                L"\r\n\r\n",
                            3000));
}

TEST_F(DevCtlRunTest, BarcodeTestListsTheEnginesCodesAndSetsItsTriggerMode)
{
    CSerialPeer engine("COM1");
    std::string frame;
    std::mutex frameLock;
    std::vector<std::string> frames;
    engine.Serve(
        [&](const std::string& piece) {
            frame += piece;
            if (frame.size() < 9) return std::string();
            std::lock_guard lock(frameLock);
            frames.push_back(std::exchange(frame, {}));
            return std::string("\x04\xD0\x00\x00\xFF\x2C", 6);   // the engine's acknowledgement
        },
        false);
    OpenLoaded<CSymbolBarcodeDlg>(L"SYMBarcode");
    EXPECT_TRUE(BoxTexts().empty());
    engine.Write("0123456789012\r\n");
    EXPECT_TRUE(ShowsWithin(IDC_LIST_TEXT, L"001: 0123456789012\r\n\r\n", 3000));
    {
        CClockPump pump;   // the engine has 300 ms to acknowledge
        Tap(IDC_BARCODE_SET_TRIGGER);
    }
    std::lock_guard lock(frameLock);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::string("\x07\xC6\x04\x00\x18\x8A\x08\xFE\x85", 9));
}
