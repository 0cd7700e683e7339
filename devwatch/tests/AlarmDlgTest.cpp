// The battery alarm dialogs on the headless screen.
#include <gtest/gtest.h>

#include <string>

#include "AlarmDlg.h"
#include "KeyLockResources.h"
#include "Resources.h"
#include "ui/testing/UiFixture.h"

namespace {
// Each test opens one alarm dialog through this fixture and then reads or drives it from the test
// thread, while the dialog's modal loop runs on the thread that RunOnUiThread uses.
class AlarmDlgTest : public UiTest
{
protected:
    // DoModal blocks the thread it runs on, so the window is looked up by its caption. Idle then
    // lets pending messages run before any check reads the controls.
    HWND Open(CBatteryAlarmDlg& dialog, const wchar_t* pszCaption)
    {
        RunOnUiThread([&dialog] { dialog.DoModal(); });
        HWND hDlg = WaitForWindow(pszCaption);
        EXPECT_NE(hDlg, nullptr);
        Idle();
        return hDlg;
    }
    static std::wstring Text(HWND hDlg)
    {
        // The 96-character buffer holds every alarm text used here. GetDlgItemText cuts off longer
        // text, and an equality check on such text would then fail.
        WCHAR sz[96] = {};
        GetDlgItemText(hDlg, IDC_MSG_TEXT, sz, 96);
        return sz;
    }
    static bool Shown(HWND hDlg, UINT nId) { return IsWindowVisible(GetDlgItem(hDlg, int(nId))) != FALSE; }
    // Pixels of the charge's colour in a picture: the battery is drawn.
    static int ChargePixels(HWND hDlg, UINT nId, COLORREF crCharge)
    {
        // The check counts exact colour matches. The thresholds follow the picture sizes: the
        // small level picture needs more than 20 orange pixels, the large one more than 500.
        const UiImage picture = UiCaptureWindow(GetDlgItem(hDlg, int(nId)));
        int nPixels = 0;
        for (int y = 0; y < picture.cy; ++y)
            for (int x = 0; x < picture.cx; ++x) nPixels += picture.At(x, y) == crCharge;
        return nPixels;
    }
};
}

TEST_F(AlarmDlgTest, SmallWarningShowsItsLevelAndFollowsChangesWhileOpen)
{
    CPowerAlarmDlg dialog;
    dialog.SetAlarmInfo(1, L"Low battery. Please charge or replace battery soon!");
    HWND hDlg = Open(dialog, L"Battery");
    EXPECT_EQ(Text(hDlg), L"Low battery. Please charge or replace battery soon!");
    EXPECT_TRUE(Shown(hDlg, IDC_ALARM_LEVEL1));
    EXPECT_FALSE(Shown(hDlg, IDC_ALARM_LEVEL2));
    EXPECT_GT(ChargePixels(hDlg, IDC_ALARM_LEVEL1, RGB(0xFF, 0x80, 0x00)), 20);  // two tenths, orange

    // Idle gives the dialog's thread time to apply the new level before the pictures and the text
    // are checked.
    dialog.SetAlarmInfo(2, L"Low battery. Please turn off all wireless modules!");  // from another thread
    Idle();
    EXPECT_FALSE(Shown(hDlg, IDC_ALARM_LEVEL1));
    EXPECT_TRUE(Shown(hDlg, IDC_ALARM_LEVEL2));
    EXPECT_EQ(Text(hDlg), L"Low battery. Please turn off all wireless modules!");

    UiKey(VK_RETURN);
    Idle();
    EXPECT_TRUE(IsWindow(hDlg)) << "keys never close it";
    // Only the OK tap ends the modal loop. Finish then reports that the dialog's thread has
    // returned from DoModal.
    ASSERT_TRUE(UiTapWindow(GetDlgItem(hDlg, IDOK)));
    EXPECT_TRUE(Finish());
    EXPECT_EQ(dialog.Level(), 2) << "kept for the next alarm";
}

TEST_F(AlarmDlgTest, LargePictureShowsOneLevelAndClosesOnlyWhenTold)
{
    CDisableUseDlg dialog;
    dialog.SetAlarmInfo(3, L"Charging...");
    HWND hDlg = Open(dialog, L"Battery Low");
    // The table lists all four pictures, so a stray picture left visible fails the test as surely
    // as a missing one.
    const struct { UINT nId; bool bShown; } pictures[] = {
        {IDC_DISABLE_LEVEL1, false}, {IDC_DISABLE_LEVEL2, false}, {IDC_DISABLE_LEVEL3, true}, {IDC_DISABLE_LEVEL4, false}};
    for (const auto& p : pictures) EXPECT_EQ(Shown(hDlg, p.nId), p.bShown) << p.nId;
    EXPECT_GT(ChargePixels(hDlg, IDC_DISABLE_LEVEL3, RGB(0xFF, 0x80, 0x00)), 500);
    EXPECT_EQ(Text(hDlg), L"Charging...");

    UiKey(VK_ESCAPE);
    Idle();
    EXPECT_TRUE(IsWindow(hDlg));
    // WM_CLOSE is posted rather than sent, so the modal loop handles it on its own thread.
    PostMessage(hDlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Finish());
}

TEST_F(AlarmDlgTest, EveryDevWatchDialogLiesOnTheScreenWithItsCaptionsWhole)
{
    // Both resource sets are registered first, so the loop below checks the key lock dialogs along
    // with the devwatch ones.
    RegisterDevWatchResources();
    RegisterKeyLockResources();
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
