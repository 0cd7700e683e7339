// The tour goes on through the demonstrations of the cameras, the Bluetooth
// links, the printer and the chip readers: each reached through its icon on
// a fresh terminal, with the terminal's devices and peers played by the
// simulation and by the test, and what they report checked on the screen.
#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "DemosTour.h"
#include "bluetooth/Bluetooth.h"
#include "btfinger/BtFingerResources.h"
#include "camera/CameraResources.h"
#include "printer/SetPrinterResources.h"
#include "smartcard/SmartCardResources.h"
#include "ui/CommCtrl.h"

namespace {
namespace fs = std::filesystem;
using Bytes = CBtPeer::Bytes;

Bytes FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
std::string FileText(const fs::path& file)
{
    const Bytes bytes = FileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
}

// The folder holds one file, whole.
bool HoldsOneFileOf(const fs::path& folder, uintmax_t cbSize)
{
    const std::vector<fs::path> files = FilesIn(folder);
    std::error_code ec;
    return files.size() == 1 && fs::file_size(files[0], ec) == cbSize;
}

// A printer in range played by `btctl printer` in the background, ended
// when the test is through.
class CBtctlPrinter
{
public:
    CBtctlPrinter(const fs::path& root, const std::string& name, const std::string& address, const fs::path& out)
    {
        const std::string command = "TERMINAL_ROOT='" + root.string() + "' " + TVR_BIN_DIR + "/btctl printer " + name +
                                    " " + address + " --out '" + out.string() + "' --background";
        FILE* pOutput = popen(command.c_str(), "r");
        if (pOutput == nullptr) return;
        if (fscanf(pOutput, "%d", &m_nPid) != 1) m_nPid = 0;
        if (pclose(pOutput) != 0) m_nPid = 0;
    }
    ~CBtctlPrinter()
    {
        if (m_nPid > 0) kill(m_nPid, SIGTERM);
    }
    bool Started() const { return m_nPid > 0; }

private:
    int m_nPid = 0;
};
}

TEST_F(DemosTour, FingerMenuCalibratesCapturesAndSendsTheRecordOverBluetooth)
{
    StartLauncher();
    const HWND hMenu = OpenDemonstration(IDC_ICON_FINGER, L"Finger");
    ASSERT_NE(hMenu, nullptr);

    // A fresh terminal's sensor has no calibration yet: the user runs one
    // on the bare sensor, which leaves the sensor's settings and reference.
    EXPECT_FALSE(fs::exists(Host("Windows/para.cal")));
    HWND hDlg = OpenFrom(hMenu, IDC_MENU_CALIBRATE, L"Calibrate Scanner");
    ASSERT_NE(hDlg, nullptr);
    Tap(hDlg, IDC_CAM_CALIBRATE);
    EXPECT_TRUE(Within([&] { return NewBoxes(), !m_boxes.empty(); }, 60));
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"Demos: Calibration complete"});
    EXPECT_TRUE(Within([&] { return Text(hDlg, IDC_CAM_STATUS).find(L"(success)\r\nVar=") != std::wstring::npos; }))
        << Text(hDlg, IDC_CAM_STATUS);
    EXPECT_TRUE(Within([&] { return IsWindowEnabled(GetDlgItem(hDlg, IDCANCEL)) != FALSE; }));
    EXPECT_TRUE(fs::exists(Host("Windows/para.cal")));
    EXPECT_EQ(fs::file_size(Host("Windows/xqm.raw")), uintmax_t(712 * 480));
    CloseWith(hDlg, IDCANCEL);

    // A print on the calibrated sensor: frozen on the screen, then saved raw
    // on the card.
    WriteRingPgm(Host("ring.pgm"));
    ASSERT_EQ(TerminalCommand("finger place " + Host("ring.pgm").string()).rfind("finger placed", 0), 0u);
    hDlg = OpenFrom(hMenu, IDC_MENU_CAPTURE, L"Capture Fingerprint");
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(FramesFlow());
    Tap(hDlg, IDC_CAM_CAPTURE);
    EXPECT_TRUE(Shows(hDlg, IDC_CAM_CAPTURE, L"New"));
    EXPECT_GT(ShownRingCorrelation(GetDlgItem(hDlg, IDC_CAM_PICTURE)), 0.5);
    const fs::path check = Host("Storage Card/SentravoData/Check");
    Tap(hDlg, IDC_CAM_SAVE);
    EXPECT_TRUE(Within([&] { return HoldsOneFileOf(check, 250000); }));
    const std::vector<fs::path> saved = FilesIn(check);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("finger")) << saved[0];
    EXPECT_GT(Correlation(FileBytes(saved[0]), RingWindow()), 0.9);
    CloseWith(hDlg, IDCANCEL);

    // The transfer (its menu button is never shown; a key gives it): the
    // radio of a fresh terminal is off, switched on and waited for.
    ASSERT_TRUE(AddFingerReader());
    PostMessageW(hMenu, WM_COMMAND, MAKEWPARAM(IDC_MENU_BLUETOOTH, BN_CLICKED),
                 LPARAM(GetDlgItem(hMenu, IDC_MENU_BLUETOOTH)));
    hDlg = WaitForDialog(L"Bluetooth Send", hMenu);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(Shows(hDlg, IDC_BT_STATUS, L" Bluetooth Ready.."));
    EXPECT_EQ(TerminalGetLong("power.flags") & 1, 1);
    Tap(hDlg, IDC_BT_SEND);
    EXPECT_TRUE(Shows(hDlg, IDC_BT_STATUS, L"SUCCESS  Create SPP"));
    // The reader connects to the service on COM4's channel 4.
    CBtPeer peer(BthPeerConnect(FINGER_READER, 4));
    peer.m_nWaitMs = 30000;
    Tap(hDlg, IDC_BT_VIRTUAL_COM);
    EXPECT_TRUE(Shows(hDlg, IDC_BT_STATUS, L"Open port OK"));

    // The record a user copied onto the card, when the shared data has one.
    const fs::path wsq = fs::path(TVR_DATA_DIR) / "fingerprints/nist_a025_tenprint_wsq/fp-2.wsq";
    const bool bRecord = !std::string(TVR_DATA_DIR).empty() && fs::exists(wsq);
    if (bRecord) fs::copy_file(wsq, Host("Storage Card/0009.WSQ"));
    std::vector<std::pair<BYTE, Bytes>> received;
    std::thread remote([&] {
        for (int i = 0; i < (bRecord ? 2 : 1); ++i)
            if (auto message = peer.ReadMessage()) received.push_back(*message);
    });
    Tap(hDlg, IDC_BT_MISSING_FINGER);
    EXPECT_TRUE(Shows(hDlg, IDC_BT_STATUS, L"Send MISSING Success"));
    if (bRecord) {
        Tap(hDlg, IDC_BT_SEND_FINGER);
        EXPECT_TRUE(Shows(hDlg, IDC_BT_STATUS, L"Send FINGER Success", 60));
    }
    remote.join();
    ASSERT_EQ(received.size(), bRecord ? 2u : 1u);
    EXPECT_EQ(received[0], std::make_pair(BYTE(8), Bytes{}));
    if (bRecord) {
        EXPECT_EQ(received[1].first, 0);
        EXPECT_EQ(received[1].second, FileBytes(wsq));
    }
    CloseWith(hDlg, IDCANCEL);
    CloseWith(hMenu, IDOK);
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}

TEST_F(DemosTour, FaceCameraShowsItsFramesAndSavesOneOnTheCard)
{
    StartLauncher();
    const HWND hDlg = OpenDemonstration(IDC_ICON_CAMERA, L"Facial Camera");
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(FramesFlow());
    // The live picture over the dialog is the camera's scene, not a blank.
    const std::optional<PresentedFrame> live = LastPresentedFrame(hDlg);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->bVisible);
    ASSERT_FALSE(live->pixels.empty());
    const auto [itDark, itLight] = std::minmax_element(live->pixels.begin(), live->pixels.end());
    EXPECT_GT(*itLight - *itDark, 64);

    Tap(hDlg, IDC_CAM_CAPTURE);
    EXPECT_TRUE(Shows(hDlg, IDC_CAM_CAPTURE, L"New"));
    // The frozen frame shows, with light and shade in it.
    EXPECT_TRUE(Within([&] {
        const UiImage shown = UiCaptureWindow(GetDlgItem(hDlg, IDC_CAM_PICTURE));
        int nDark = 255, nLight = 0;
        for (int y = 0; y < shown.cy; y += 4)
            for (int x = 0; x < shown.cx; x += 4) {
                nDark = std::min(nDark, int(GetGValue(shown.At(x, y))));
                nLight = std::max(nLight, int(GetGValue(shown.At(x, y))));
            }
        return shown.cx > 50 && nLight - nDark > 64;
    }));

    // Saved raw into the card's folder, the whole frame.
    CAM_SIZE_INFO info{};
    m_calls->Camera().GetSizeInfo(CAM_KIND_FACE, &info);
    ASSERT_GT(info.rawSize, 0);
    const fs::path check = Host("Storage Card/SentravoData/Check");
    Tap(hDlg, IDC_CAM_SAVE);
    EXPECT_TRUE(Within([&] { return HoldsOneFileOf(check, uintmax_t(info.rawSize)); }));
    const std::vector<fs::path> saved = FilesIn(check);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("facial")) << saved[0];
    const Bytes raw = FileBytes(saved[0]);
    EXPECT_NE(std::count(raw.begin(), raw.end(), raw[0]), long(raw.size()));
    CloseWith(hDlg, IDCANCEL);
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}

TEST_F(DemosTour, PrinterPrintsItsPageOnTheBluetoothPrinterInRange)
{
    const fs::path jobs = Host("jobs.prn");
    CBtctlPrinter printer(Root(), "ULT113", "00:1B:2C:3D:4E:5F", jobs);
    ASSERT_TRUE(printer.Started());
    StartLauncher();
    const HWND hDlg = OpenDemonstration(IDC_ICON_PRINTER, L"Printer");
    ASSERT_NE(hDlg, nullptr);
    // The radio of a fresh terminal is off: switched on and waited for.
    EXPECT_TRUE(Shows(hDlg, IDC_SP_STATUS, L" Bluetooth Ready.."));

    Tap(hDlg, IDC_SP_SCAN);
    EXPECT_TRUE(Shows(hDlg, IDC_SP_STATUS, L"Scan complete!", 60));
    const HWND hList = GetDlgItem(hDlg, IDC_SP_DEVICES);
    ASSERT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 1);
    WCHAR szDevice[256] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = szDevice;
    item.cchTextMax = 256;
    SendMessageW(hList, LVM_GETITEMTEXTW, 0, LPARAM(&item));
    EXPECT_EQ(std::wstring(szDevice), L"ULT113(001b2c3d4e5f)");
    // The user taps the printer's row, then Connect.
    ASSERT_TRUE(UiTapListRow(hList, 0));
    EXPECT_TRUE(Within([&] { return SendMessageW(hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED) == 0; }));
    Tap(hDlg, IDC_SP_CONNECT);
    EXPECT_TRUE(Shows(hDlg, IDC_SP_STATUS, L"Connected to ULT113(001b2c3d4e5f) "));

    // The receipt printer's page: the rule, the terminal's date, the sample lines.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char szDate[32];
    snprintf(szDate, sizeof szDate, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    Tap(hDlg, IDC_SP_TEXT);
    const std::string rule = std::string(48, '-') + "\r";
    const std::string body =
        "\r1234567890 ABCDEFGHIJKLMN#$%^&*()\r     1234567890\r     ABCDEFGHIJKLMN#$%^&*\r\r" + rule + "\r";
    EXPECT_TRUE(Within([&] { return FileText(jobs).ends_with(body); })) << FileText(jobs);
    const std::string job = FileText(jobs);
    const std::string head = rule + "\rDATE: " + szDate + " ";
    EXPECT_TRUE(job.starts_with(head)) << job;
    EXPECT_EQ(job.size(), head.size() + 8 + body.size()) << job;   // hh:mm:ss
    // What the page carries, as the printer renders it.
    EXPECT_TRUE(Within([&] {
        return FileText(jobs.string() + ".txt").find("1234567890 ABCDEFGHIJKLMN#$%^&*()\n") != std::string::npos;
    }))
        << FileText(jobs.string() + ".txt");
    EXPECT_TRUE(Within([&] { return IsWindowEnabled(GetDlgItem(hDlg, IDOK)) != FALSE; }));
    CloseWith(hDlg, IDOK);
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}

TEST_F(DemosTour, PassportChecksAndTheSmartCardShowsTheChipOnTheVirtualReader)
{
    StartLauncher();
    // The Passport icon checks the model and the module's power and opens
    // nothing.
    TapIcon(IDC_ICON_PASSPORT);
    Idle();
    EXPECT_EQ(UiTopLevelWindows(), std::vector<HWND>{m_hLauncher});
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});

    const std::string& strProblem = CardLab().Start();
    if (!strProblem.empty()) GTEST_SKIP() << "no PC/SC stack with a virtual card: " << strProblem;
    const HWND hDlg = OpenDemonstration(IDC_ICON_SMARTCARD, L"Smart Card (PCSC mode)");
    ASSERT_NE(hDlg, nullptr);
    // The reader's power is the barcode engine's: on while the demonstration is open.
    EXPECT_TRUE(Within([] { return TerminalGetLong("barcode.power") == 1; }));
    const HWND hReaders = GetDlgItem(hDlg, IDC_SC_READERS);
    const CString reader(CardLab().Reader().c_str());
    const LRESULT nIndex = SendMessageW(hReaders, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(static_cast<LPCTSTR>(reader)));
    ASSERT_GE(nIndex, 0);
    if (SendMessageW(hReaders, CB_GETCURSEL, 0, 0) != nIndex) SendMessageW(hReaders, CB_SETCURSEL, WPARAM(nIndex), 0);
    // The chip's contactless answer to reset, over T=1.
    EXPECT_TRUE(Shows(hDlg, IDC_SC_ATR, L"3B80800101"));
    EXPECT_EQ(Text(hDlg, IDC_SC_PROTOCOL), L"T1");
    CloseWith(hDlg, IDOK);
    EXPECT_TRUE(Within([] { return TerminalGetLong("barcode.power") == 0; }));
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}
