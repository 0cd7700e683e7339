// What the dialog tests share: a fresh terminal of a chosen model, the
// libraries loaded for it, a dialog run modally on a UI thread of its own,
// taps on its controls and the message boxes it showed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "LoadedCalls.h"
#include "Resources.h"
#include "UtilBase.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

void UiInstallUtilBasePresenter();

class ProbeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        TerminalSet("battery.voltage", 3900);
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        RegisterHwProbeResources();
    }
    void TearDown() override
    {
        CloseAll();
        LetWorkersFinish();
        UnloadLibraries();
        UiTest::TearDown();
    }
    // The old copies go before new ones load, so the next copy reads the
    // terminal's model afresh.
    void UnloadLibraries()
    {
        CClockPump pump;   // closing a camera waits on the terminal's clock
        m_calls.reset();
    }

    // Loads the libraries on a terminal whose identity (and settings key)
    // give the model.
    CLoadedCalls& Load(const char* pszIdentity = "QK3C", const char* pszCamerasKey = "")
    {
        TerminalSet("model", pszIdentity);
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=" << pszCamerasKey << "\r\n";
        UnloadLibraries();
        m_calls = std::make_unique<CLoadedCalls>();
        return *m_calls;
    }

    // Runs a dialog modally on the UI thread and waits for its window.
    template <typename Dlg>
    HWND Open(const wchar_t* pszCaption)
    {
        RunOnUiThread([this] {
            Dlg dlg(*m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(pszCaption);
        EXPECT_NE(m_hDlg, nullptr);
        return m_hDlg;
    }
    // Closes every window; the clock moves on meanwhile, since a handler
    // may be waiting on it inside a library.
    void CloseAll()
    {
        for (int i = 0; i < 3000; ++i) {
            if (Finish(0)) return;
            if (HWND hTop = UiFindTopLevel(nullptr); hTop && i % 20 == 0) PostMessageW(hTop, WM_CLOSE, 0, 0);
            TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(Finish());
    }

    HWND Item(UINT nId, HWND hDlg = nullptr) { return GetDlgItem(hDlg ? hDlg : m_hDlg, int(nId)); }
    void Tap(UINT nId, HWND hDlg = nullptr)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId, hDlg))) << nId;
        UiWaitIdle(LOADED_HOST_MS);
    }
    std::wstring TextOf(UINT nId, HWND hDlg = nullptr)
    {
        WCHAR sz[128] = {};
        GetWindowTextW(Item(nId, hDlg), sz, 128);
        return sz;
    }
    // The whole text of a control however long.
    std::wstring LongTextOf(UINT nId, HWND hDlg = nullptr)
    {
        const HWND hItem = Item(nId, hDlg);
        std::wstring text(size_t(GetWindowTextLengthW(hItem)) + 1, L'\0');
        GetWindowTextW(hItem, text.data(), int(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
    bool IsChecked(UINT nId) { return IsDlgButtonChecked(m_hDlg, int(nId)) == BST_CHECKED; }
    // A worker may still sleep in DevCtl on the virtual clock: move time on
    // until no call is in progress, before the libraries are unloaded.
    void LetWorkersFinish()
    {
        if (m_calls) AdvanceUntilQuiet(m_calls->m_nInProgress);
    }

    std::unique_ptr<CLoadedCalls> m_calls;
    HWND m_hDlg = nullptr;
    int m_nResult = -1;
};
