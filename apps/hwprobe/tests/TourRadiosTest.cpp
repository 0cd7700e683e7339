// The tour goes on through the radios, the printer, the cards and the
// system entries: each test opened from the menu of a fresh terminal reaches
// what the simulated devices report (a phone btctl put in range, networks
// in range, the phone module's network, a printer btctl plays, a card put
// in, a passport on the virtual reader) and shows it.
#include "TourFixture.h"   // first: the fixtures report through gtest

#include <signal.h>

#include <cstdio>
#include <set>

#include "../device/tests/PassportOnReader.h"
#include "WifiRadio.h"
#include "bluetooth/BluetoothResources.h"
#include "device/DeviceResources.h"
#include "printer/PrinterResources.h"
#include "wifi/TcpClientPanel.h"
#include "wifi/WifiResources.h"
#include "platform/services/netsock/tests/LocalTcpServer.h"
#include "ui/CommCtrl.h"

namespace {
constexpr long FLAG_BLUETOOTH = 0x01;
constexpr long FLAG_WIFI = 0x04;
const std::wstring BT_TEST_TEXT = L"QWERTYUIOP{}!@#$%^&*()1234567890ASDFGHJKLZXCVBNM<>";

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HwProbeRadiosTour : public HwProbeTour
{
protected:
    // Runs btctl on the test's terminal root, as a user at the host's shell
    // would; its standard output.
    std::string Btctl(const std::string& arguments)
    {
        const std::string command =
            "TERMINAL_ROOT='" + Root().string() + "' " + std::string(TVR_BIN_DIR) + "/btctl " + arguments;
        std::string output;
        if (FILE* pOutput = popen(command.c_str(), "r")) {
            char chunk[256];
            while (size_t n = fread(chunk, 1, sizeof chunk, pOutput)) output.append(chunk, n);
            EXPECT_EQ(pclose(pOutput), 0) << command;
        } else {
            ADD_FAILURE() << command;
        }
        return output;
    }
    // Opens a test whose window comes with the on-screen keyboard's: the
    // test is found by its caption.
    HWND OpenTest(HWND hFrom, UINT nButton, const wchar_t* pszCaption)
    {
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hFrom, int(nButton)))) << nButton;
        HWND hTest = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            hTest = UiFindTopLevel(pszCaption);
            return hTest != nullptr && hTest != hFrom && IsWindowVisible(hTest);
        })) << "button " << nButton << " opened no " << ::testing::PrintToString(std::wstring(pszCaption));
        return hTest;
    }
    // The rows of a report list, their columns joined by "|".
    static std::vector<std::wstring> Rows(HWND hList, int nColumns)
    {
        std::vector<std::wstring> rows(size_t(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0)));
        for (size_t nRow = 0; nRow < rows.size(); ++nRow)
            for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
                WCHAR sz[260] = {};
                LVITEMW item{};
                item.iSubItem = nColumn;
                item.pszText = sz;
                item.cchTextMax = int(std::size(sz));
                SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(nRow), LPARAM(&item));
                rows[nRow] += (nColumn ? L"|" : L"") + std::wstring(sz);
            }
        return rows;
    }
    // A tap on the middle of a list row, as the stylus picks it.
    static void TapRow(HWND hList, int nRow)
    {
        ASSERT_TRUE(UiTapListRow(hList, nRow));
        UiWaitIdle(LOADED_HOST_MS);
    }
    static bool Enabled(HWND hDlg, UINT nId) { return IsWindowEnabled(GetDlgItem(hDlg, int(nId))) != FALSE; }
    // Waits for a message box with the text to have been shown.
    static bool BoxShown(const std::wstring& text)
    {
        std::vector<std::wstring> seen;
        return WaitUntil([&] {
            for (std::wstring& box : BoxTexts()) seen.push_back(std::move(box));
            return std::find(seen.begin(), seen.end(), L"HwProbe: " + text) != seen.end();
        });
    }
    // The TCP panel of the Wi-Fi and GPRS tests connected to a server on
    // this machine; the server's text shows in the received box.
    void ProveLinkWithPanel(HWND hTest, CLocalTcpServer& server)
    {
        SetWindowTextW(GetDlgItem(hTest, IDC_TCP_SERVER_IP), L"127.0.0.1");
        SetWindowTextW(GetDlgItem(hTest, IDC_TCP_SERVER_PORT), std::to_wstring(server.Port()).c_str());
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_TCP_CONNECT)));
        EXPECT_TRUE(BoxShown(L"connected!"));
        ASSERT_TRUE(server.WaitForClient());
        ASSERT_TRUE(server.Send("pong"));
        EXPECT_TRUE(Shows(hTest, IDC_TCP_RECEIVED, L"pong")) << LongTextOf(IDC_TCP_RECEIVED, hTest);
    }
};
}

TEST_F(HwProbeRadiosTour, BluetoothFindsThePhoneBtctlAddedAndTalksToItOverASerialPort)
{
    CClockPump pump;
    const BT_ADDR phone = 0x001A7DDA7113ull;
    Btctl("add 00:1A:7D:DA:71:13 name=Phone service=1101:1");
    const int fdListen = BthPeerListen(phone, 1);   // the phone waits on its serial-port channel
    ASSERT_GE(fdListen, 0);
    OpenMenu("QK3C");

    // The scan dialog powers the radio, then lists the phone and each of its
    // services.
    const HWND hScan = OpenFrom(m_hMenu, IDC_BTN_BLUETOOTH);
    EXPECT_EQ(TerminalGetLong("power.flags") & FLAG_BLUETOOTH, FLAG_BLUETOOTH);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(hScan, IDC_BT_SCAN); }));
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hScan, IDC_BT_SCAN)));
    EXPECT_TRUE(Shows(hScan, IDC_BT_STATUS, L"Scan complete!")) << LongTextOf(IDC_BT_STATUS, hScan);
    const HWND hList = GetDlgItem(hScan, IDC_BT_LIST);
    EXPECT_EQ(Rows(hList, 3), (std::vector<std::wstring>{L"Phone(001a7dda7113)||", L"Phone(001a7dda7113)|PRINTER|1",
                                                          L"Phone(001a7dda7113)|ASYNC|1"}));

    // The serial-port test on the phone's service: the test text goes out,
    // the phone's answer shows.
    TapRow(hList, 1);
    const HWND hCom = OpenFrom(hScan, IDC_BT_COM_TEST);
    EXPECT_EQ(LongTextOf(IDC_BT_DESCRIPTION, hCom), L"PRINTER-1-Client");
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hCom, IDC_BT_CREATE_PORT)));
    EXPECT_TRUE(BoxShown(L"Virual client COM port created OK"));
    const int fdPhone = BthPeerAccept(fdListen);
    ASSERT_GE(fdPhone, 0);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hCom, IDC_BT_SEND)));
    EXPECT_EQ(ReceiveAtLeast(fdPhone, BT_TEST_TEXT.size()), std::string(BT_TEST_TEXT.begin(), BT_TEST_TEXT.end()));
    SendText(fdPhone, "hello terminal");
    EXPECT_TRUE(Shows(hCom, IDC_BT_RECEIVED, L"hello terminal")) << LongTextOf(IDC_BT_RECEIVED, hCom);
    CloseBackTo(hCom, hScan);
    EXPECT_EQ(ReceiveFor(fdPhone, 5000), "") << "the link went down with the port";
    close(fdPhone);
    close(fdListen);
    CloseBackTo(hScan, m_hMenu);
    Quit();
}

TEST_F(HwProbeRadiosTour, WifiJoinsANetworkInRangeAndCarriesTheTestLink)
{
    CClockPump pump;
    WifiScenery scenery;
    scenery.networks.resize(2);
    scenery.networks[0].ssid = "Office";
    scenery.networks[0].rssi = -50;
    scenery.networks[0].mac = {0x00, 0x50, 0x56, 0x00, 0x00, 0x11};
    scenery.networks[1].ssid = "Lab";
    scenery.networks[1].rssi = -75;
    scenery.networks[1].mac = {0x00, 0x50, 0x56, 0x00, 0x00, 0x22};
    ASSERT_TRUE(SaveWifiScenery(scenery));
    OpenMenu("QK3C");

    // WIFI switches the card on; its list shows the networks in range, and
    // the one chosen is joined.
    HWND hTest = OpenTest(m_hMenu, IDC_BTN_WIFI, L"WIFI");
    EXPECT_EQ(TerminalGetLong("power.flags") & FLAG_WIFI, FLAG_WIFI);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_WIFI_NETWORKS)));
    HWND hNetworks = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (hNetworks = UiFindTopLevel(L"WIFINetwork")) != nullptr; }))
        << ::testing::PrintToString(BoxTexts());
    if (hNetworks) {
        const HWND hList = GetDlgItem(hNetworks, IDC_WIFI_LIST);
        EXPECT_TRUE(WaitUntil([&] {
            return Rows(hList, 3) == std::vector<std::wstring>{L"Office|EXCELLENT|Visible", L"Lab|LOW|Visible"};
        })) << ::testing::PrintToString(Rows(hList, 3));
        TapRow(hList, 1);
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hNetworks, IDC_WIFI_CONNECT)));
        EXPECT_TRUE(WaitUntil([&] { return Rows(hList, 3)[1] == L"Lab|LOW|Connected"; }))
            << ::testing::PrintToString(Rows(hList, 3));
        // Back on the test, under its keyboard's window.
        PostMessageW(hNetworks, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hNetworks) && IsWindowEnabled(hTest); }));
    }
    {
        CLocalTcpServer server;
        ProveLinkWithPanel(hTest, server);
    }
    CloseBackTo(hTest, m_hMenu);
    Quit();
}

TEST_F(HwProbeRadiosTour, GprsShowsThePhoneModulesNetworkAndDialsALink)
{
    CClockPump pump;
    TerminalSet("modem.operator", "TourTel");
    OpenMenu("QK3C");

    // The module is switched on, then shows its network; a dial connects,
    // and the panel proves the link.
    const HWND hTest = OpenTest(m_hMenu, IDC_BTN_GPRS, L"GPRS");
    EXPECT_EQ(LongTextOf(IDC_GPRS_STATE, hTest), L"Open power,wait..");
    EXPECT_TRUE(Shows(hTest, IDC_GPRS_SIGNAL, L"20,EXCELLENT,GPRS,TourTel")) << LongTextOf(IDC_GPRS_SIGNAL, hTest);
    EXPECT_TRUE(Shows(hTest, IDC_GPRS_STATE, L"Disconnected")) << LongTextOf(IDC_GPRS_STATE, hTest);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(hTest, IDC_GPRS_DIAL); }));
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_GPRS_DIAL)));
    EXPECT_TRUE(Shows(hTest, IDC_GPRS_STATE, L"Connected")) << LongTextOf(IDC_GPRS_STATE, hTest);
    EXPECT_TRUE(Enabled(hTest, IDC_GPRS_HANGUP));
    {
        CLocalTcpServer server;
        ProveLinkWithPanel(hTest, server);
    }
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_GPRS_HANGUP)));
    EXPECT_TRUE(Shows(hTest, IDC_GPRS_STATE, L"Disconnected")) << LongTextOf(IDC_GPRS_STATE, hTest);

    // The SIM taken out: the next poll says so.
    TerminalSet("modem.sim", "failure");
    EXPECT_TRUE(Shows(hTest, IDC_GPRS_STATE, L"No SIM card")) << LongTextOf(IDC_GPRS_STATE, hTest);
    EXPECT_EQ(LongTextOf(IDC_GPRS_SIGNAL, hTest), L"Nothing available");
    CloseBackTo(hTest, m_hMenu);
    Quit();
}

TEST_F(HwProbeRadiosTour, PrinterPrintsAReceiptOnThePrinterBtctlPlays)
{
    CClockPump pump;
    const std::filesystem::path out = Root() / "receipt.prn";
    const std::string pid = Btctl("printer ULT113 00:1B:2C:3D:4E:5F --out '" + out.string() + "' --background");
    const pid_t nPrinter = pid_t(atoi(pid.c_str()));
    ASSERT_GT(nPrinter, 0) << pid;
    // The printer plays until it is told to stop, whatever the tour's end.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> stopPrinter(&nPrinter, [](const pid_t* pPid) {
        kill(*pPid, SIGTERM);
    });
    OpenMenu("QK3C");

    const HWND hChooser = OpenFrom(m_hMenu, IDC_BTN_PRINTER);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hChooser, IDC_PRN_ULT113)));
    const HWND hTest = OpenFrom(hChooser, IDOK);
    EXPECT_EQ(LongTextOf(IDC_PRN_KIND, hTest), L"ULT113");
    // The radio comes up first.
    EXPECT_TRUE(Shows(hTest, IDC_PRN_STATUS, L"Ready for scan ...")) << LongTextOf(IDC_PRN_STATUS, hTest);
    EXPECT_EQ(TerminalGetLong("power.flags") & FLAG_BLUETOOTH, FLAG_BLUETOOTH);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(hTest, IDC_PRN_SCAN); }));
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_PRN_SCAN)));
    EXPECT_TRUE(Shows(hTest, IDC_PRN_STATUS, L"Scan complete!")) << LongTextOf(IDC_PRN_STATUS, hTest);
    const HWND hList = GetDlgItem(hTest, IDC_PRN_DEVICES);
    EXPECT_EQ(Rows(hList, 1), std::vector<std::wstring>{L"ULT113(001b2c3d4e5f)"});
    TapRow(hList, 0);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_PRN_CONNECT)));
    EXPECT_TRUE(Shows(hTest, IDC_PRN_STATUS, L"Conneted on COM4:")) << LongTextOf(IDC_PRN_STATUS, hTest);

    // The receipt, with the page's fixed date, lands in the printer's file.
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_PRN_TEXT)));
    const std::string rule(48, '-');
    const std::string receipt = rule + "\r\rDATE: 2009-01-01 0:0:0\r1234567890 ABCDEFGHIJKLMN#$%^&*()\r     1234567890\r"
                                       "     ABCDEFGHIJKLMN#$%^&*\r\r" + rule + "\r";
    // The page pauses on the terminal's clock between its lines, and each
    // line passes the serial layer, the link and the printer's process: with
    // whole suites beside it on a loaded host it once took over a minute.
    EXPECT_TRUE(WaitUntil([&] { return FileText(out) == receipt; }, std::chrono::minutes(3))) << FileText(out);
    const std::string lines = rule + "\n\nDATE: 2009-01-01 0:0:0\n1234567890 ABCDEFGHIJKLMN#$%^&*()\n     1234567890\n"
                                     "     ABCDEFGHIJKLMN#$%^&*\n\n" + rule + "\n\n";
    EXPECT_TRUE(WaitUntil([&] { return FileText(out.string() + ".txt") == lines; })) << FileText(out.string() + ".txt");
    EXPECT_TRUE(BoxTexts().empty());
    CloseBackTo(hTest, hChooser);
    CloseBackTo(hChooser, m_hMenu);
    Quit();
}

TEST_F(HwProbeRadiosTour, SystemStorageCardAndCardReadersShowWhatTheTerminalHolds)
{
    CClockPump pump;
    TerminalSet("bootloader.version", 212);
    TerminalSet("card.contact-data", "ATR3B8F8001");
    OpenMenu("QK3C");

    // System: the boot loader's version from the hardware layer; its Device
    // ID shows the address record of the Bluetooth chip's store and makes a
    // new identity from it.
    const HWND hSystem = OpenFrom(m_hMenu, IDC_BTN_SYSTEM);
    EXPECT_EQ(LongTextOf(IDC_SYS_BOOT, hSystem), L"212");
    EXPECT_EQ(LongTextOf(IDC_SYS_APP_VERSION, hSystem), L"023-20121009");
    const HWND hDeviceId = OpenFrom(hSystem, IDC_SYS_DEVICE_ID);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(LongTextOf(IDC_DEVID_ADDRESS, hDeviceId), L"00 a0 c6 00 00 01");
    EXPECT_EQ(LongTextOf(IDC_DEVID_NUMBER, hDeviceId), L"1");
    SendMessageW(GetDlgItem(hDeviceId, IDC_DEVID_MODEL), CB_SETCURSEL, 1, 0);   // "Sentravo3"
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hDeviceId, IDC_DEVID_CALCULATE)));
    EXPECT_TRUE(Shows(hDeviceId, IDC_DEVID_NAME, L"QK3C-00001")) << LongTextOf(IDC_DEVID_NAME, hDeviceId);
    EXPECT_EQ(LongTextOf(IDC_DEVID_ADDRESS, hDeviceId), L"00 a0 c6 40 00 01");
    CloseBackTo(hDeviceId, hSystem);
    CloseBackTo(hSystem, m_hMenu);

    // SDCard: a megabyte written to the fresh card and timed, then deleted.
    const std::filesystem::path testFile = Host("Storage Card/SentravoData/Check/sdtest.dat");
    const HWND hCard = OpenFrom(m_hMenu, IDC_BTN_SDCARD);
    SendMessageW(GetDlgItem(hCard, IDC_SD_SIZE), CB_SETCURSEL, 0, 0);   // "1M"
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hCard, IDC_SD_WRITE)));
    EXPECT_TRUE(WaitUntil([&] {
        return IsWindowEnabled(hCard) && LongTextOf(IDC_SD_RESULT, hCard).rfind(L"Finished: 1M, ", 0) == 0;
    })) << LongTextOf(IDC_SD_RESULT, hCard);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(testFile, ec), 0x100000u);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hCard, IDC_SD_DELETE)));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(testFile); }));
    EXPECT_TRUE(WaitUntil([&] {
        const std::wstring result = LongTextOf(IDC_SD_RESULT, hCard);
        return result.rfind(L"Finished: ", 0) == 0 && result.ends_with(L" ms");
    })) << LongTextOf(IDC_SD_RESULT, hCard);
    CloseBackTo(hCard, m_hMenu);

    // Magcard: "Freq UP" raises the readers' frequency while the menu holds
    // the driver.
    const HWND hMagcard = OpenFrom(m_hMenu, IDC_BTN_MAGCARD);
    TerminalClearLog();
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hMagcard, IDC_CARD_FREQ_UP)));
    const auto logged = [](const char* pszWhat) {
        for (const std::string& line : TerminalLog("FRE1"))
            if (line.find(pszWhat) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil([&] { return logged("FRE1: frequency up"); }));
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hMagcard, IDC_CARD_FREQ_DOWN)));
    EXPECT_TRUE(WaitUntil([&] { return logged("FRE1: frequency down"); }));

    // The contact card test sees the card go in, reads what it answers to
    // a write, and sees it taken out.
    HWND hTest = OpenFrom(hMagcard, IDC_CARD_IC);
    EXPECT_EQ(LongTextOf(IDC_CARD_STATUS, hTest), L"NO IC Card");
    TerminalSet("card.contact", 1);
    EXPECT_TRUE(Shows(hTest, IDC_CARD_STATUS, L"Ready")) << LongTextOf(IDC_CARD_STATUS, hTest);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CARD_AUTO_READ)));
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CARD_WRITE)));
    EXPECT_TRUE(BoxShown(L"WriteLen=30"));
    // The card's watch reads one byte to see it is there: when its tick
    // comes before the read, it has taken the answer's first byte.
    EXPECT_TRUE(WaitUntil([&] {
        const std::wstring text = LongTextOf(IDC_CARD_READ_TEXT, hTest);
        return text == L"ATR3B8F8001\r\n" || text == L"TR3B8F8001\r\n";
    })) << LongTextOf(IDC_CARD_READ_TEXT, hTest);
    TerminalSet("card.contact", 0);
    EXPECT_TRUE(Shows(hTest, IDC_CARD_STATUS, L"NO IC Card")) << LongTextOf(IDC_CARD_STATUS, hTest);
    CloseBackTo(hTest, hMagcard);

    // The contactless test reads the card that comes into the field and its
    // answer to a write; taken out, the card answers no more.
    hTest = OpenFrom(hMagcard, IDC_CARD_CONTACTLESS);
    EXPECT_TRUE(BoxTexts().empty()) << "the power state is granted";
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CARD_AUTO_READ)));
    TerminalSet("card.contactless-data", "UID04A1B2C3");
    TerminalSet("card.contactless", 1);
    EXPECT_TRUE(Shows(hTest, IDC_CARD_READ_TEXT, L"UID04A1B2C3\r\n")) << LongTextOf(IDC_CARD_READ_TEXT, hTest);
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CARD_WRITE)));
    EXPECT_TRUE(BoxShown(L"WriteLen=30"));
    EXPECT_TRUE(Shows(hTest, IDC_CARD_READ_TEXT, L"UID04A1B2C3\r\nUID04A1B2C3\r\n"))
        << LongTextOf(IDC_CARD_READ_TEXT, hTest);
    TerminalSet("card.contactless", 0);
    TerminalClearLog();
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CARD_WRITE)));
    EXPECT_TRUE(BoxShown(L"WriteLen=30"));
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::string> log = TerminalLog("RFC1");
        return std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.find("to the empty reader") != std::string::npos; });
    }));
    EXPECT_EQ(LongTextOf(IDC_CARD_READ_TEXT, hTest), L"UID04A1B2C3\r\nUID04A1B2C3\r\n");
    CloseBackTo(hTest, hMagcard);
    CloseBackTo(hMagcard, m_hMenu);

    // "Barcode" opens nothing.
    if (const HWND hBarcode = GetDlgItem(m_hMenu, IDC_BTN_BARCODE); hBarcode && IsWindowVisible(hBarcode)) {
        EXPECT_TRUE(UiTapWindow(hBarcode));
        EXPECT_TRUE(UiWaitIdle(LOADED_HOST_MS));
        EXPECT_EQ(UiFindTopLevel(nullptr), m_hMenu);
        EXPECT_TRUE(BoxTexts().empty());
    }
    Quit();
}

TEST_F(HwProbeRadiosTour, ChipReadShowsThePassportsMrzAndFace)
{
    CPassportOnReader passport("");
    if (!passport.Problem().empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << passport.Problem();
    CClockPump pump;
    OpenMenu("QK3C");
    const HWND hChip = OpenFrom(m_hMenu, IDC_BTN_CHIPREAD);
    EXPECT_TRUE(BoxTexts().empty());
    // The reader that holds the passport, wherever the list has it.
    const std::wstring reader(passport.Reader().begin(), passport.Reader().end());
    const HWND hReaders = GetDlgItem(hChip, IDC_CHIP_READERS);
    SendMessageW(hReaders, CB_SELECTSTRING, WPARAM(-1), LPARAM(reader.c_str()));
    SendMessageW(hChip, WM_COMMAND, MAKEWPARAM(IDC_CHIP_READERS, CBN_SELCHANGE), LPARAM(hReaders));
    EXPECT_EQ(LongTextOf(IDC_CHIP_READERS, hChip), reader);

    // The data page through the MRZ reader (again until the test takes it:
    // it starts listening once its worker runs).
    const auto taken = [&] { return LongTextOf(IDC_CHIP_SURNAME, hChip) == L"ERIKSSON"; };
    for (int i = 0; i < 30 && !taken(); ++i) {
        TerminalCommand("mrz " + SPECIMEN_LINE1 + " " + SPECIMEN_LINE2);
        WaitUntil(taken, std::chrono::seconds(1));
    }
    EXPECT_TRUE(taken()) << LongTextOf(IDC_CHIP_MRZ, hChip);
    EXPECT_EQ(LongTextOf(IDC_CHIP_NUMBER, hChip), L"L898902C<");
    EXPECT_EQ(LongTextOf(IDC_CHIP_NATIONALITY, hChip), L"UTO");
    EXPECT_EQ(LongTextOf(IDC_CHIP_BIRTH, hChip), L"690806");
    EXPECT_EQ(LongTextOf(IDC_CHIP_SEX, hChip), L"F");

    // The face read from the chip, drawn where the status line was.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string face = FileText(Host("Temp/chipread.jpg"));
        return face.size() > 1000 && face.rfind("\xFF\xD8", 0) == 0 && face.ends_with("\xFF\xD9");
    }));
    const auto facePainted = [&] {
        const UiImage picture = UiCaptureWindow(GetDlgItem(hChip, IDC_CHIP_STATUS));
        std::set<COLORREF> colours;
        for (int y = 0; y < picture.cy; y += 2)
            for (int x = 0; x < picture.cx; x += 2) colours.insert(picture.At(x, y));
        return colours.size() > 50;
    };
    EXPECT_TRUE(WaitUntil(facePainted));
    CloseBackTo(hChip, m_hMenu);
    Quit();
}
