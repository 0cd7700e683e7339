// The chip-reading test driven headless: a fake MRZ reader, PC/SC service
// and chip reader; the worker polls on the terminal's clock.
#include "../ChipReadDlg.h"
#include "DeviceFixture.h"

namespace {
const std::string LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string LINE2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

class ChipReadDlgTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_device.m_readers = {"Contact 0", "Contactless 1"};
        m_device.m_dwProtocol = 2;
        auto put = [](char* p, const char* psz) { std::copy(psz, psz + strlen(psz), p); };
        EP_MRZ_FIELDS& f = m_device.m_fields;
        put(f.documentCode, "P");
        put(f.surname, "ERIKSSON");
        put(f.givenNames, "ANNA MARIA");
        put(f.documentNumber, "L898902C3");
        put(f.nationality, "UTO");
        put(f.birthDate, "7408122");
        put(f.sex, "F");
        put(f.expiryDate, "1204159");
    }
    void OpenChipRead()
    {
        RunOnUiThread([this] {
            CChipReadDlg dlg(m_device);
            m_nResult = int(dlg.DoModal());
        });
        // The test waits a second for the readers before it lists them.
        ASSERT_TRUE(DialogWaits());
        ASSERT_EQ(m_device.m_nWaiting, 1);
        TerminalClock::Advance(1000);
        m_hDlg = WaitForWindow(L"ChipRead");
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
        // MRZ blocks count only once the worker runs: it installs its
        // callbacks, then takes blocks, then waits for its first poll.
        if (m_device.m_readers.empty() || m_device.m_nListResult != 0) return;
        ASSERT_TRUE(WaitFor([this] { return m_device.m_pfnImageRead.load() != nullptr; }));
        ASSERT_TRUE(WaitFor([this] { return IsThreadBlockedInWait(m_device.m_dwTransportThread); }));
    }
    void SwipeMrz(const std::string& block)
    {
        SYB_DATA_CALLBACK pfn = m_device.m_pfnCrx;
        ASSERT_NE(pfn, nullptr);
        pfn(reinterpret_cast<const BYTE*>(block.data()), int(block.size()));
        Idle();
    }
    // One poll of the worker (and the 10 ms it lets a new image file
    // settle), and the dialog showing what it posted. The clock moves on
    // only while the worker is blocked, waiting for its next poll or for the
    // file, and the dialog is idle: each of its waits ends on time however
    // late the host runs it, and it is back waiting for the next poll once
    // the half second is over.
    void Poll()
    {
        const DWORD dwWorker = m_device.m_dwTransportThread;
        ASSERT_TRUE(AdvanceWhen(520, [dwWorker] { return UiWaitIdle(0) && IsThreadBlockedInWait(dwWorker); }));
        Idle();
    }
    std::vector<std::string> Reads()
    {
        std::vector<std::string> reads;
        for (const std::string& e : m_device.Events())
            if (e.rfind("read ", 0) == 0) reads.push_back(e);
        return reads;
    }
};
using Boxes = std::vector<std::wstring>;
using Strings = std::vector<std::string>;
}

TEST_F(ChipReadDlgTest, SwipedMrzThenChipReadWithoutAccessControlAfterAWrongMrz)
{
    OpenChipRead();
    EXPECT_EQ(TextOf(IDC_CHIP_READERS), L"Contactless 1");
    SwipeMrz("\x02\r" + LINE1 + "\r" + LINE2 + "\r\x03");
    EXPECT_EQ(LongTextOf(IDC_CHIP_MRZ), std::wstring(LINE1.begin(), LINE1.end()) + L"\r\n" +
                                            std::wstring(LINE2.begin(), LINE2.end()));
    const std::vector<std::wstring> fields = {TextOf(IDC_CHIP_TYPE),        TextOf(IDC_CHIP_NUMBER),
                                              TextOf(IDC_CHIP_SURNAME),     TextOf(IDC_CHIP_GIVEN_NAMES),
                                              TextOf(IDC_CHIP_NATIONALITY), TextOf(IDC_CHIP_BIRTH),
                                              TextOf(IDC_CHIP_EXPIRY),      TextOf(IDC_CHIP_SEX)};
    EXPECT_EQ(fields, (std::vector<std::wstring>{L"P", L"L898902C3", L"ERIKSSON", L"ANNA MARIA", L"UTO", L"740812",
                                                  L"120415", L"F"}));
    EXPECT_EQ(TextOf(IDC_CHIP_STATUS), L"Ready ...");

    m_device.m_imageResults = {EP_ERR_BAC};
    Poll();
    EXPECT_EQ(Reads(), (Strings{"read 1 " + LINE2, "read 0 " + LINE2}));
    EXPECT_EQ(m_device.m_connects, Strings{"Contactless 1 2 3"});
    EXPECT_EQ(m_device.m_nDisconnects, 1);
    EXPECT_EQ(ReadHost("Temp/chipread.jpg"), "JPEG-BYTES");
    EXPECT_TRUE(IsWindowEnabled(m_hDlg));
    // The chip was spoken to through the card handle and its protocol.
    EXPECT_EQ(m_device.m_transmits.front(), std::to_string(0xCA) + " 2 4");
    EXPECT_NE(ReadHost(".terminal/RetailMsg.log").find("SCardTransmit() OK..."), std::string::npos);

    // One read per swiped MRZ, until "Read Again".
    Poll();
    EXPECT_EQ(Reads().size(), 2u);
    Tap(IDC_CHIP_READ_AGAIN);
    Poll();
    EXPECT_EQ(Reads().size(), 3u);
    CloseAll();
    EXPECT_EQ(m_device.Events().back(), "crx close");
    EXPECT_EQ(m_device.m_nReleases, 1);
}

TEST_F(ChipReadDlgTest, AFailedReadIsTriedAgainEveryHalfSecond)
{
    OpenChipRead();
    SwipeMrz("\r" + LINE1 + "\r" + LINE2 + "\r");
    m_device.m_imageResults = {EP_ERR_READ_DG2, EP_ERR_READ_DG2};
    Poll();
    Poll();
    Poll();
    EXPECT_EQ(Reads(), (Strings{"read 1 " + LINE2, "read 1 " + LINE2, "read 1 " + LINE2}));
    EXPECT_NE(ReadHost(".terminal/RetailMsg.log").find("EP_ReadImage nAttr="), std::string::npos);
    Poll();
    EXPECT_EQ(Reads().size(), 3u);
}

TEST_F(ChipReadDlgTest, WithoutACardNothingIsRead)
{
    OpenChipRead();
    SwipeMrz("\r" + LINE1 + "\r" + LINE2 + "\r");
    m_device.m_nConnectResult = int32_t(0x8010000Cu);
    Poll();
    Poll();
    EXPECT_TRUE(Reads().empty());
    EXPECT_EQ(m_device.m_connects.size(), 2u);
    EXPECT_NE(ReadHost(".terminal/RetailMsg.log").find("No card detected ..."), std::string::npos);
    EXPECT_EQ(TextOf(IDC_CHIP_STATUS), L"Ready ...");
}

TEST_F(ChipReadDlgTest, MrzInTwoPiecesIsInvalid)
{
    OpenChipRead();
    SwipeMrz("\r" + LINE1 + "\r" + LINE2.substr(0, 20));
    EXPECT_EQ(LongTextOf(IDC_CHIP_MRZ), L"Invalid MRZ");
    SwipeMrz(LINE2.substr(20) + "\r");
    EXPECT_EQ(LongTextOf(IDC_CHIP_MRZ), L"Invalid MRZ");
    Poll();
    EXPECT_TRUE(m_device.m_connects.empty());

    // A whole MRZ the split refuses clears the fields it had shown.
    SwipeMrz("\r" + LINE1 + "\r" + LINE2 + "\r");
    EXPECT_EQ(TextOf(IDC_CHIP_SURNAME), L"ERIKSSON");
    m_device.m_nDecodeResult = -1;
    SwipeMrz("\r" + LINE1 + "\r" + LINE2 + "\r");
    EXPECT_EQ(TextOf(IDC_CHIP_SURNAME), L"");
    EXPECT_EQ(TextOf(IDC_CHIP_TYPE), L"P");   // the type and number stay
}

TEST_F(ChipReadDlgTest, OnlyTheFirstTwoReadersAreListed)
{
    const struct {
        std::vector<std::string> readers;
        const wchar_t* pszSelected;
        LRESULT nCount;
    } cases[] = {{{"Only 0"}, L"Only 0", 1}, {{"A 0", "B 1", "C 2"}, L"B 1", 2}};
    for (const auto& c : cases) {
        m_device.m_readers = c.readers;
        OpenChipRead();
        EXPECT_EQ(SendMessageW(Item(IDC_CHIP_READERS), CB_GETCOUNT, 0, 0), c.nCount);
        EXPECT_EQ(TextOf(IDC_CHIP_READERS), c.pszSelected);
        CloseAll();
    }
}

TEST_F(ChipReadDlgTest, WithoutReadersNoWorkerStarts)
{
    m_device.m_nListResult = CDeviceProbeCalls::SC_E_NO_READERS_AVAILABLE;
    m_device.m_nCrxOpenResult = 4;
    OpenChipRead();
    EXPECT_EQ(BoxTexts(), (Boxes{L"HwProbe: CRX_Open Failed", L"HwProbe: No available reader",
                                 L"HwProbe: Cannot find valid reader!"}));
    EXPECT_EQ(m_device.m_pfnTransport.load(), nullptr);
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}

#if __has_include("GreyImage.h")
#include "GreyImage.h"

// The face is drawn after the last status text and the dialog is enabled
// again after the read: neither may paint over it.
TEST_F(ChipReadDlgTest, TheFaceReadStaysShownAfterTheRead)
{
    constexpr int SIDE = 32;
    std::vector<uint8_t> blue;
    for (int i = 0; i < SIDE * SIDE; ++i) blue.insert(blue.end(), {0, 0, 255});
    const std::vector<uint8_t> jpeg = EncodeJpeg(blue.data(), SIDE, SIDE, 3, 90);
    ASSERT_FALSE(jpeg.empty());
    m_device.m_image.assign(jpeg.begin(), jpeg.end());
    OpenChipRead();
    SwipeMrz("\r" + LINE1 + "\r" + LINE2 + "\r");
    Poll();
    ASSERT_EQ(Reads().size(), 1u);
    const UiImage picture = UiCaptureWindow(Item(IDC_CHIP_STATUS));
    ASSERT_GT(picture.cx * picture.cy, 0);
    int nBlue = 0;
    for (int y = 0; y < picture.cy; ++y)
        for (int x = 0; x < picture.cx; ++x) {
            const COLORREF colour = picture.At(x, y);
            nBlue += GetBValue(colour) > 180 && GetRValue(colour) < 80;
        }
    EXPECT_GT(nBlue, picture.cx * picture.cy / 2);
}
#endif
