// What the dialog tests share: a fresh terminal with its settings file,
// the library loaded afresh on it, one export run on a UI thread of its own,
// and readings of the dialog's controls and message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../DialogResources.h"
#include "../../tests/DevCtlLibrary.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

class DevCtlDialogTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        WriteSettings("");
    }
    void TearDown() override
    {
        // The library goes once no dialog of it runs any more.
        for (HWND h : UiTopLevelWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
        if (Finish()) m_devctl.reset();
        UiTest::TearDown();
        m_devctl.reset();
    }

    // "/Windows/MainMenu.ini" with these lines under [BASE].
    void WriteSettings(const std::string& lines)
    {
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\n" << lines;
    }
    CDevCtlLibrary& Library()
    {
        if (!m_devctl) m_devctl = std::make_unique<CDevCtlLibrary>();
        return *m_devctl;
    }
    // Runs the export on the UI thread and waits for the dialog's window.
    template <typename... Args>
    HWND Show(const char* pszExport, const wchar_t* pszCaption, Args... args)
    {
        Library();
        RunOnUiThread([this, pszExport, args...] { m_devctl->Call<void>(pszExport, args...); });
        m_hDlg = WaitForWindow(pszCaption);
        EXPECT_NE(m_hDlg, nullptr) << pszExport;
        Idle();
        if (m_hDlg) {
            EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{}) << pszExport;
        }
        return m_hDlg;
    }

    HWND Item(UINT nId) const { return GetDlgItem(m_hDlg, int(nId)); }
    std::wstring Text(UINT nId) const
    {
        WCHAR sz[128] = {};
        GetWindowTextW(Item(nId), sz, 128);
        return sz;
    }
    bool Enabled(UINT nId) const { return IsWindowEnabled(Item(nId)) != FALSE; }
    bool Shown(UINT nId) const { return IsWindowVisible(Item(nId)) != FALSE; }
    void Tap(UINT nId)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId))) << nId;
        Idle();
    }
    // The boxes shown since the last call, as "caption: text".
    static std::vector<std::wstring> Boxes()
    {
        std::vector<std::wstring> boxes;
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) boxes.push_back(box.caption + L": " + box.text);
        return boxes;
    }
    // Whether some pixel of the control on the screen has this colour.
    bool ShowsColour(UINT nId, COLORREF cr) const
    {
        const UiImage image = UiCaptureWindow(Item(nId));
        for (COLORREF px : image.px)
            if (px == cr) return true;
        return false;
    }

    std::unique_ptr<CDevCtlLibrary> m_devctl;
    HWND m_hDlg = nullptr;
};
