// The barcode engine and MRZ reader tests driven headless: a fake plays
// DevCtl's reader thread through the callbacks the dialogs installed.
#include "../ReaderDlgs.h"
#include "DeviceFixture.h"

namespace {
class ReaderDlgsTest : public DeviceTest
{
protected:
    // A block from the reader thread (this thread plays it), then the
    // dialog's thread shows it.
    void Receive(std::atomic<SYB_DATA_CALLBACK>& callback, const std::string& bytes)
    {
        SYB_DATA_CALLBACK pfn = callback;
        ASSERT_NE(pfn, nullptr);
        pfn(reinterpret_cast<const BYTE*>(bytes.c_str()), int(bytes.size()));
        Idle();
    }
    std::pair<int, int> Selection()
    {
        DWORD dwStart = 0, dwEnd = 0;
        SendMessageW(Item(IDC_LIST_TEXT), EM_GETSEL, WPARAM(&dwStart), LPARAM(&dwEnd));
        return {int(dwStart), int(dwEnd)};
    }
    std::string RetailLog() { return ReadHost(".terminal/RetailMsg.log"); }
};
using Boxes = std::vector<std::wstring>;
const std::string LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string LINE2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
}

TEST_F(ReaderDlgsTest, BarcodesAreNumberedAndEngineFramesOnlyLogged)
{
    OpenDevice<CSymbolBarcodeDlg>(L"SYMBarcode");
    EXPECT_EQ(m_device.Events(), std::vector<std::string>{"open 9600"});
    Receive(m_device.m_pfnBarcode, "0123456789012");
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"001: 0123456789012\r\n");
    // Third byte zero: the engine's own frame.
    Receive(m_device.m_pfnBarcode, std::string("\x06\x80\x00\x01\x02\xff", 6));
    Receive(m_device.m_pfnBarcode, std::string(300, 'B'));
    Receive(m_device.m_pfnBarcode, std::string("AB\0CD", 5));   // text up to its zero
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"001: 0123456789012\r\n002: Block Data 300 bytes\r\n003: AB\r\n");
    EXPECT_EQ(Selection(), std::make_pair(47, 54));
    EXPECT_NE(RetailLog().find("CSymbolBarcodeDlg::OnRecvData(len=6): 06 80 00 01 02 ff"), std::string::npos);

    // A long engine frame is logged whole.
    std::string frame(40, '\x11');
    frame[2] = 0;
    Receive(m_device.m_pfnBarcode, frame);
    std::string logged = "CSymbolBarcodeDlg::OnRecvData(len=40): 11 11 00";
    for (int i = 0; i < 37; ++i) logged += " 11";
    EXPECT_NE(RetailLog().find(logged), std::string::npos);

    Tap(IDC_LIST_CLEAR);
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"");
    Receive(m_device.m_pfnBarcode, "X");
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"004: X\r\n");   // the numbering goes on
}

TEST_F(ReaderDlgsTest, The999thBarcodeStandsAloneAndTheNextIsNumberedTwo)
{
    OpenDevice<CSymbolBarcodeDlg>(L"SYMBarcode");
    SYB_DATA_CALLBACK pfn = m_device.m_pfnBarcode;
    for (int i = 1; i <= 998; ++i) pfn(reinterpret_cast<const BYTE*>("C"), 1);
    // Each barcode lays the whole growing text out again: slow under the sanitizers.
    ASSERT_TRUE(UiWaitIdle(60000));
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT).size(), 998u * 8u);
    Receive(m_device.m_pfnBarcode, "LAST");
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"999: LAST\r\n");
    Receive(m_device.m_pfnBarcode, "NEXT");
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"999: LAST\r\n002: NEXT\r\n");
}

TEST_F(ReaderDlgsTest, TriggerKeyReadsWhileHeldAndModesAreSent)
{
    OpenDevice<CSymbolBarcodeDlg>(L"SYMBarcode");
    UiKeyDown(0x26);
    Advance(300);
    UiKeyUp(0x26);
    Idle();
    UiKey(27);   // Escape does not end the test
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    // Nor does any message that carries its code, the trigger's or Break's.
    for (WPARAM wCode : {27, 3, 32, 0x26}) PostMessageW(m_hDlg, WM_CLOSE, wCode, 0);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    Tap(IDC_BARCODE_SET_TRIGGER);
    Tap(IDC_BARCODE_CANCEL_TRIGGER);
    CloseAll();
    EXPECT_EQ(m_device.Events(),
              (std::vector<std::string>{"open 9600", "trigger 1", "trigger 0", "mode 1 0", "mode 0 0", "close"}));
}

TEST_F(ReaderDlgsTest, BarcodeOpenFailureIsTheOnlyErrorShown)
{
    m_device.m_nSybOpenResult = 5;
    OpenDevice<CSymbolBarcodeDlg>(L"SYMBarcode");
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: SYB_OpenBarcode Failed"});
    EXPECT_TRUE(IsWindow(m_hDlg));
}

TEST_F(ReaderDlgsTest, MrzBlocksShowTheirTwoLinesUnderEachOther)
{
    OpenDevice<CCrxMrzDlg>(nullptr);
    EXPECT_EQ(m_device.Events(), std::vector<std::string>{"crx open"});
    const std::wstring line1(LINE1.begin(), LINE1.end()), line2(LINE2.begin(), LINE2.end());
    Receive(m_device.m_pfnCrx, "\x02\x1c\r" + LINE1 + "\r" + LINE2 + "\r\x03");
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), line1 + L"\r\n" + line2 + L"\r\n\r\n");
    Receive(m_device.m_pfnCrx, "\r" + LINE2 + "\r" + LINE1 + "\r");
    const std::wstring both = line1 + L"\r\n" + line2 + L"\r\n\r\n" + line2 + L"\r\n" + line1 + L"\r\n\r\n";
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), both);
    EXPECT_EQ(Selection(), std::make_pair(94, 94 + 90));

    // Two carriage returns only: the block as it came, zero bytes as 0x14.
    Tap(IDC_LIST_CLEAR);
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"");
    Receive(m_device.m_pfnCrx, std::string("A\rB\0C\r", 6));
    EXPECT_EQ(LongTextOf(IDC_LIST_TEXT), L"A\rB\x14" L"C\r\r\n\r\n");
    CloseAll();
    EXPECT_EQ(m_device.Events(), (std::vector<std::string>{"crx open", "crx close"}));
}

TEST_F(ReaderDlgsTest, MrzReaderThatDoesNotOpenLeavesTheDialogUsable)
{
    m_device.m_nCrxOpenResult = 4;
    OpenDevice<CCrxMrzDlg>(nullptr);
    EXPECT_EQ(BoxTexts(), Boxes{L"HwProbe: CRX_Open Failed"});
    Tap(IDC_LIST_CLEAR);
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}

TEST(MrzBlockText, ZerosAfterTheThirdCarriageReturnAreNotShown)
{
    const std::string block("\r12\r34\r\0", 8);
    EXPECT_EQ(std::wstring(static_cast<LPCTSTR>(MrzBlockText({reinterpret_cast<const BYTE*>(block.data()), block.size()}))),
              L"12\r\n34");
    EXPECT_EQ(std::wstring(static_cast<LPCTSTR>(MrzBlockText({}))), L"");
}
