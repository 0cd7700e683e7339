// The photo dialogs driven headless on the simulated terminal: the face
// camera's preview in the main dialog, captures saved on the storage card,
// the list dialog's preview and deletions, all checked from outside
// through the terminal root.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "LoadedCamHub.h"
#include "PhotoDlg.h"
#include "UtilBase.h"
#include "UtilBaseTesting.h"
#include "media/Presenter.h"
#include "ui/testing/UiFixture.h"
#include <cstdio>
#include <jpeglib.h>

// SetUp calls this, and the font test calls it again to put the usual presenter back after
// recording.
void UiInstallUtilBasePresenter();

namespace {
namespace fs = std::filesystem;

// A plain grey JPEG written by libjpeg, as another program would leave it.
bool WriteGreyJpeg(const fs::path& path, int nWidth, int nHeight, int nValue)
{
    // Opened in binary mode; if the file cannot be opened, false is returned before any libjpeg
    // state exists.
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // libjpeg's default error handling is installed before the compress object is created.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, pFile);
    cinfo.image_width = JDIMENSION(nWidth);
    cinfo.image_height = JDIMENSION(nHeight);
    // Three equal components per pixel make every pixel the same grey, nValue in red, green and
    // blue alike.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row serves every scanline: for 64 x 48 that is 192 samples, written 48 times.
    std::vector<JSAMPLE> row(size_t(nWidth) * 3, JSAMPLE(nValue));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Success also needs the close, which flushes the file, to report no error.
    return std::fclose(pFile) == 0;
}

int ItemCount(HWND hList) { return int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0)); }
std::wstring ItemText(HWND hList, int nItem)
{
    // The 64-character buffer would cut longer names; the names in these tests are far shorter.
    WCHAR sz[64] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = sz;
    item.cchTextMax = 64;
    SendMessageW(hList, LVM_GETITEMTEXTW, WPARAM(nItem), reinterpret_cast<LPARAM>(&item));
    return sz;
}

class PhotoDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        // Message boxes answer OK unless a test says otherwise.
        UiSetMessageBoxAnswer(IDOK);
        // Resources must be registered before any dialog is created from them.
        RegisterPhotoResources();
        // The photo folder is created up front, so captures have somewhere to go; one test removes
        // it on purpose.
        fs::create_directories(Folder());
        m_pPump = std::make_unique<CClockPump>();
    }
    void TearDown() override
    {
        // A dialog still open is asked to close, so that Finish can see the UI work end.
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        // The dialog holds a reference to *m_calls, so the library copies are released only after
        // Finish has let the dialog go.
        m_calls.reset();
        m_pPump.reset();
        UiTest::TearDown();
    }

    // Loads CamHub for the terminal model and opens the dialog.
    void Open(const char* pszModel = "QK3C")
    {
        // The model must be set before CamHub loads, as the library reads it only at load time.
        TerminalSet("model", pszModel);
        fs::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=\r\n";
        // Each test gets a fresh library copy, so each sees its own model.
        m_calls = std::make_unique<CLoadedCamHubCalls>();
        RunOnUiThread([this] {
            CPhotoDlg dlg(*m_calls);
            // DoModal blocks on the UI thread; the value it returns is kept for tests that check
            // how the dialog ended.
            m_nResult = int(dlg.DoModal());
        });
        // The window is found by the "Photo" caption of its template.
        m_hDlg = WaitForWindow(L"Photo");
        ASSERT_NE(m_hDlg, nullptr);
    }

    // The host side of the photo folder, the same folder PhotoFilesTest checks against
    // PHOTO_FOLDER.
    fs::path Folder() const { return Host("Storage Card/SentravoData/Photo"); }
    std::vector<std::string> FilesInFolder() const
    {
        // The names are sorted, and the list is empty when the folder does not exist, so tests can
        // compare lists directly.
        std::vector<std::string> names;
        if (fs::exists(Folder()))
            for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Bmps() const
    {
        std::vector<std::string> names = FilesInFolder();
        // Only names ending in lower-case ".bmp" are kept.
        std::erase_if(names, [](const std::string& s) { return !s.ends_with(".bmp"); });
        return names;
    }

    RECT ScreenRect(HWND hDlg, UINT nId)
    {
        RECT rc{};
        // Screen coordinates of a control of the given dialog.
        GetWindowRect(GetDlgItem(hDlg, int(nId)), &rc);
        return rc;
    }
    POINT Centre(UINT nId)
    {
        const RECT rc = ScreenRect(m_hDlg, nId);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void Tap(UINT nId)
    {
        const POINT pt = Centre(nId);
        UiTap(pt.x, pt.y);
        // Idle lets the UI work caused by the tap finish before the test goes on.
        Idle();
    }
    // The plate colour of a bar button, away from its caption.
    COLORREF Plate(UINT nId)
    {
        const RECT rc = ScreenRect(m_hDlg, nId);
        // Ten rows below the area's top falls inside the plate, which starts 4 rows down.
        return UiCaptureScreen().At((rc.left + rc.right) / 2, rc.top + 10);
    }
    bool PreviewRuns()
    {
        // A frame counts only when it is visible and newer than the serial noted last, so a frame
        // from before a pause cannot pass.
        return WaitUntil([this] {
            const auto frame = LastPresentedFrame(m_hDlg);
            return frame && frame->bVisible && frame->nSerial > m_nLastSerial;
        });
    }
    void NoteFrames()
    {
        // With nothing presented yet the baseline stays at its previous value, 0 at first.
        if (const auto frame = LastPresentedFrame(m_hDlg)) m_nLastSerial = frame->nSerial;
    }

    std::unique_ptr<CClockPump> m_pPump;
    std::unique_ptr<CLoadedCamHubCalls> m_calls;
    HWND m_hDlg = nullptr;
    int m_nResult = -1;
    long m_nLastSerial = 0;
};
}

TEST_F(PhotoDlgTest, PreviewRunsAndCaptureSavesTheFrozenPicture)
{
    Open();
    // A running preview is required before anything else is checked.
    ASSERT_TRUE(PreviewRuns());
    // No message box was shown while opening.
    EXPECT_TRUE(BoxTexts().empty());
    // Model 5 asks for a focused still on capture.
    ASSERT_EQ(m_calls->GetModel(), 5);
    EXPECT_EQ(m_calls->m_uOpenFlags, CAM_OPEN_FOCUS_STILL);
    // The face camera's 184 x 138 preview is not enlarged: it sits in the
    // middle of the frame, 3 pixels low, in the picture control's place.
    const auto frame = LastPresentedFrame(m_hDlg);
    RECT rcPicture = ScreenRect(m_hDlg, IDC_PICTURE);
    // rcPlace is compared in dialog client coordinates, so the control's screen rectangle, as two
    // POINTs, is mapped there.
    MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rcPicture), 2);
    EXPECT_EQ(frame->rcPlace.right - frame->rcPlace.left, 184);
    EXPECT_EQ(frame->rcPlace.bottom - frame->rcPlace.top, 138);
    EXPECT_EQ(frame->rcPlace.left, rcPicture.left);
    EXPECT_EQ(frame->rcPlace.top, rcPicture.top);
    RECT rcFrame = ScreenRect(m_hDlg, IDC_PREVIEW_FRAME);
    MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rcFrame), 2);
    // (An odd leftover pixel goes to the right and bottom.)
    EXPECT_NEAR(rcPicture.left - rcFrame.left, rcFrame.right - rcPicture.right, 1);
    EXPECT_NEAR((rcPicture.top - rcFrame.top) - (rcFrame.bottom - rcPicture.bottom), 6, 1);
    // The control only marks the place; the preview is drawn there while the control itself stays
    // hidden.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_PICTURE)));

    Tap(IDC_CAPTURE_AREA);
    // This waits first for the file, then for the picture control to be hidden again after the
    // capture.
    ASSERT_TRUE(WaitUntil([this] { return !Bmps().empty(); }));
    ASSERT_TRUE(WaitUntil([this] { return !IsWindowVisible(GetDlgItem(m_hDlg, IDC_PICTURE)); }));
    const std::vector<std::string> names = Bmps();
    ASSERT_EQ(names.size(), 1u);
    // Fourteen digits, from year to second, plus ".bmp" make 18 characters.
    EXPECT_EQ(names[0].size(), 14u + 4u) << names[0];   // date and time to the second
    // A whole BMP of the 1600 x 1200 picture.
    std::ifstream file(Folder() / names[0], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A 24-bit 1600 x 1200 image has 4800-byte rows, already a multiple of 4, so the file holds
    // 5,760,000 pixel bytes plus the 54 header bytes.
    ASSERT_EQ(bytes.size(), 1600u * 1200u * 3u + 54u);
    // Reads a little-endian 32-bit field at byte offset i, the byte order BMP headers use.
    auto u32 = [&](size_t i) { return uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24; };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // BMP header offsets: file size at 2, width at 18, height at 22 and bits per pixel at 28.
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(18), 1600u);
    EXPECT_EQ(u32(22), 1200u);
    EXPECT_EQ(bytes[28], 24);
    // The face scene is a picture, not an empty buffer.
    const auto [lo, hi] = std::minmax_element(bytes.begin() + 54, bytes.end());
    // A spread of more than 64 between the darkest and the brightest byte shows real content.
    EXPECT_GT(int(*hi) - int(*lo), 64);

    // Enter takes one as well; the live picture is back afterwards.
    NoteFrames();
    PostMessageW(m_hDlg, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitUntil([this] { return Bmps().size() == 2; }));
    EXPECT_TRUE(PreviewRuns());
}

TEST_F(PhotoDlgTest, ButtonsActOnlyWhenReleasedWhereTheyWerePressed)
{
    Open();
    ASSERT_TRUE(PreviewRuns());
    EXPECT_EQ(Plate(IDC_CAPTURE_AREA), BUTTON_FILL);
    const POINT capture = Centre(IDC_CAPTURE_AREA), exit = Centre(IDC_EXIT_AREA), list = Centre(IDC_LIST_AREA);
    // While the stylus stays down, the pressed plate follows it from area to area.
    UiStylusDown(capture.x, capture.y);
    Idle();
    EXPECT_EQ(Plate(IDC_CAPTURE_AREA), BUTTON_PRESSED_FILL);
    UiStylusMove(list.x, list.y);
    Idle();
    EXPECT_EQ(Plate(IDC_CAPTURE_AREA), BUTTON_FILL);
    EXPECT_EQ(Plate(IDC_LIST_AREA), BUTTON_PRESSED_FILL);
    UiStylusMove(exit.x, exit.y);
    // Releasing on an area other than the one pressed leaves every plate unpressed, and the later
    // checks show that nothing fires.
    UiStylusUp(exit.x, exit.y);
    Idle();
    EXPECT_EQ(Plate(IDC_EXIT_AREA), BUTTON_FILL);
    // A press beside the bar does not make a later release on a button count.
    UiStylusDown(120, 100);
    UiStylusMove(capture.x, capture.y);
    UiStylusUp(capture.x, capture.y);
    Idle();
    m_pPump.reset();
    Advance(1000);
    // With the clock moved on 1000 ms, the dialog must still be open and no BMP written: neither
    // release triggered exit or capture.
    EXPECT_TRUE(IsWindow(m_hDlg));
    EXPECT_TRUE(Bmps().empty());

    // A press and release on the exit area closes the dialog, and DoModal returns IDCANCEL.
    Tap(IDC_EXIT_AREA);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDCANCEL);
}

TEST_F(PhotoDlgTest, WithoutAFaceCameraTheDialogStaysWithoutAPicture)
{
    // A finger-only model, whose pipeline is not built either.
    Open("KT6K");
    // Both boxes appear while opening, in this order.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"CamHub: Init CameraMgr error", L"Photo: Camera error"}));
    // Without a camera, neither the capture area nor Enter writes anything.
    Tap(IDC_CAPTURE_AREA);
    PostMessageW(m_hDlg, WM_KEYDOWN, VK_RETURN, 0);
    Idle();
    Advance(500);
    EXPECT_TRUE(IsWindow(m_hDlg));
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(PhotoDlgTest, MissingFolderDropsThePhotoQuietly)
{
    // The folder is removed before opening, so the capture finds it missing.
    fs::remove_all(Folder());
    Open();
    ASSERT_TRUE(PreviewRuns());
    Tap(IDC_CAPTURE_AREA);
    ASSERT_TRUE(WaitUntil([this] { return !IsWindowVisible(GetDlgItem(m_hDlg, IDC_PICTURE)); }));
    Idle();
    // The capture neither recreates the folder nor shows a box.
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PhotoDlgTest, ListShowsJpegFilesPreviewsAndDeletes)
{
    // Distinct greys, 200, 90 and 150, let the preview colour tell which file was loaded.
    for (const auto& [name, value] : {std::pair{"a.jpg", 200}, {"b.jpg", 90}, {"c.jpg", 150}})
        ASSERT_TRUE(WriteGreyJpeg(Folder() / name, 64, 48, value));
    Open();
    ASSERT_TRUE(PreviewRuns());
    Tap(IDC_CAPTURE_AREA);   // a BMP of its own, never listed
    ASSERT_TRUE(WaitUntil([this] { return Bmps().size() == 1; }));
    ASSERT_TRUE(WaitUntil([this] { return !IsWindowVisible(GetDlgItem(m_hDlg, IDC_PICTURE)); }));

    // The open count before the list appears; Quit must add exactly one.
    const int nOpened = m_calls->m_nOpened;
    Tap(IDC_LIST_AREA);
    HWND hList = WaitForWindow(L"Photo List");
    ASSERT_NE(hList, nullptr);
    ASSERT_NE(hList, m_hDlg);
    // The main dialog's last frame is hidden while the list is on top.
    EXPECT_FALSE(LastPresentedFrame(m_hDlg)->bVisible);   // the camera rests under the list
    HWND hItems = GetDlgItem(hList, IDC_PHOTO_LIST);
    std::vector<std::wstring> items;
    for (int i = 0; i < ItemCount(hItems); ++i) items.push_back(ItemText(hItems, i));
    // Sorted, since the test does not rely on the list's order.
    std::sort(items.begin(), items.end());
    ASSERT_EQ(items, (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.jpg"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));

    // The first item: its picture fills the preview area.
    RECT rcItem{};
    // LVM_GETITEMRECT takes the part it should measure from left, so LVIR_BOUNDS goes there before
    // the call.
    rcItem.left = LVIR_BOUNDS;
    SendMessageW(hItems, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rcItem));
    // The item rectangle comes back in list client coordinates and is mapped to the screen for
    // UiTap.
    MapWindowPoints(hItems, nullptr, reinterpret_cast<POINT*>(&rcItem), 2);
    // The tap lands 40 pixels in from the item's left, past the 16-pixel icon, at the row's middle
    // height.
    UiTap(rcItem.left + 40, (rcItem.top + rcItem.bottom) / 2);
    Idle();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));
    const std::wstring first = ItemText(hItems, 0);
    // Item 0 is whichever file the list put first, so its grey value is looked up by name.
    const int nExpected = first == L"a.jpg" ? 200 : first == L"b.jpg" ? 90 : 150;
    const RECT rcPreview = ScreenRect(hList, IDC_PHOTO_PREVIEW);
    const COLORREF cr = UiCaptureScreen().At((rcPreview.left + rcPreview.right) / 2, (rcPreview.top + rcPreview.bottom) / 2);
    // A grey pixel's green channel equals its value; JPEG coding may move it by up to 3.
    EXPECT_NEAR(GetGValue(cr), nExpected, 3);
    // A tap beside the items disables Delete; the same item brings it back.
    RECT rcItems{};
    GetWindowRect(hItems, &rcItems);
    // Eight pixels above the list's bottom edge lies below the three rows, so the tap hits no
    // item.
    UiTap(rcItem.left + 40, rcItems.bottom - 8);
    Idle();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));
    // Tapping the same item again only re-enables Delete; OnClickList returns before reloading.
    UiTap(rcItem.left + 40, (rcItem.top + rcItem.bottom) / 2);
    Idle();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));

    // Delete: Cancel keeps it, OK removes file and item.
    UiSetMessageBoxAnswer(IDCANCEL);
    UiTapWindow(GetDlgItem(hList, IDC_DELETE));
    Idle();
    EXPECT_EQ(ItemCount(hItems), 3);
    UiSetMessageBoxAnswer(IDOK);
    UiTapWindow(GetDlgItem(hList, IDC_DELETE));
    Idle();
    // Each box is recorded as title, colon and message; the same confirmation came for both taps.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>(2, L"Photo: Delete the photo?")));
    EXPECT_EQ(ItemCount(hItems), 2);
    EXPECT_FALSE(fs::exists(Folder() / fs::path(first)));
    // A deletion clears the selection, so Delete is disabled again.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));

    // Delete all: the JPEG files go, the BMP stays.
    UiTapWindow(GetDlgItem(hList, IDC_DELETE_ALL));
    Idle();
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"Photo: Delete all photos?"}));
    EXPECT_EQ(ItemCount(hItems), 0);
    // Only the BMP captured earlier is left: Delete All removes listed files only.
    EXPECT_EQ(FilesInFolder(), Bmps());
    EXPECT_EQ(Bmps().size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE_ALL)));

    // Quit: the main dialog's camera runs again.
    NoteFrames();
    // Quit is the IDOK button; closing the list hands the screen back to the main dialog.
    UiTapWindow(GetDlgItem(hList, IDOK));
    Idle();
    EXPECT_FALSE(IsWindow(hList));
    // The camera was opened exactly once more on the way back from the list.
    EXPECT_EQ(m_calls->m_nOpened, nOpened + 1);
    EXPECT_TRUE(PreviewRuns());
}

TEST_F(PhotoDlgTest, BrokenJpegIsListedWithoutAPicture)
{
    // Half of a JPEG file, as a card pulled out while writing leaves it.
    ASSERT_TRUE(WriteGreyJpeg(Folder() / "whole.jpg", 64, 48, 200));
    const auto cbWhole = fs::file_size(Folder() / "whole.jpg");
    fs::copy_file(Folder() / "whole.jpg", Folder() / "cut.jpg");
    fs::resize_file(Folder() / "cut.jpg", cbWhole / 2);
    fs::remove(Folder() / "whole.jpg");
    Open();
    Tap(IDC_LIST_AREA);
    HWND hList = WaitForWindow(L"Photo List");
    ASSERT_NE(hList, nullptr);
    HWND hItems = GetDlgItem(hList, IDC_PHOTO_LIST);
    // The broken file is still listed.
    ASSERT_EQ(ItemCount(hItems), 1);
    RECT rcItem{};
    rcItem.left = LVIR_BOUNDS;
    SendMessageW(hItems, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rcItem));
    MapWindowPoints(hItems, nullptr, reinterpret_cast<POINT*>(&rcItem), 2);
    UiTap(rcItem.left + 40, (rcItem.top + rcItem.bottom) / 2);
    Idle();
    // Still deletable; the preview stays empty.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hList, IDC_DELETE)));
    const RECT rcPreview = ScreenRect(hList, IDC_PHOTO_PREVIEW);
    const COLORREF cr = UiCaptureScreen().At((rcPreview.left + rcPreview.right) / 2, (rcPreview.top + rcPreview.bottom) / 2);
    // The preview must not show the grey 200 of the picture the file was cut from.
    EXPECT_NE(GetGValue(cr), 200);
    UiTapWindow(GetDlgItem(hList, IDC_DELETE));
    Idle();
    // Deletion works on the broken item too, leaving the folder empty.
    EXPECT_TRUE(FilesInFolder().empty());
    UiTapWindow(GetDlgItem(hList, IDOK));
    Idle();
}

// Boxes shown while the list is open use its big font; once the list is
// gone (and its font with it) boxes must not be handed that font.
TEST_F(PhotoDlgTest, BoxesAfterTheListDoNotUseItsFont)
{
    // Static so the lambda below, which captures nothing and can therefore become a plain function
    // pointer, can still write it.
    static std::atomic<void*> s_pBoxFont{nullptr};
    // Only the first callback is set; it records the font handed over with each box and answers
    // OK.
    static const UtilBaseDialogPresenter s_recorder = {
        [](const WCHAR*, const WCHAR*, UINT, void* pFont) {
            s_pBoxFont = pFont;
            return IDOK;
        },
        nullptr, nullptr, nullptr};
    Open();
    Tap(IDC_LIST_AREA);
    HWND hList = WaitForWindow(L"Photo List");
    ASSERT_NE(hList, nullptr);
    // The recorder is installed only once the list is open, so the boxes of opening are not
    // recorded.
    UtilBaseSetDialogPresenter(&s_recorder);
    // Reset to null, so a non-null value after the box proves a font was passed.
    s_pBoxFont = nullptr;
    AfxMessageBoxEx(L"with the list", L"Photo", MB_OK, 0);
    EXPECT_NE(s_pBoxFont.load(), nullptr);
    // The usual presenter is put back before the list is closed.
    UiInstallUtilBasePresenter();

    UiTapWindow(GetDlgItem(hList, IDOK));
    Idle();
    ASSERT_FALSE(IsWindow(hList));
    UtilBaseSetDialogPresenter(&s_recorder);
    // A non-null marker, its own address, so null afterwards shows the box was handed no font
    // rather than never recorded.
    s_pBoxFont = &s_pBoxFont;
    AfxMessageBoxEx(L"after the list", L"Photo", MB_OK, 0);
    EXPECT_EQ(s_pBoxFont.load(), nullptr);
    UiInstallUtilBasePresenter();
}

TEST_F(PhotoDlgTest, CaptionsFitTheirControls)
{
    Open();
    UiWaitIdle();
    // An empty list means no caption of the main dialog overflows its control.
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{});
}

TEST_F(PhotoDlgTest, EveryDialogTemplateLiesOnTheScreenWithItsCaptionsWhole)
{
    // Registration happens only once, so calling again after SetUp changes nothing.
    RegisterPhotoResources();
    // Every registered template, the landscape placeholder included, must lie on the screen with
    // whole captions.
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
