// The camera manager library loaded afresh for a test, on a terminal of a
// chosen model.
#pragma once

#include <fstream>
#include <memory>

#include "../../../platform/services/utilbase/UtilBaseTesting.h"
#include "CamHub.h"
#include "PipeTestSupport.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

class CamHubTest : public TerminalTest
{
protected:
    void TearDown() override
    {
        if (m_pHub) {
            CClockPump pump;  // closing a camera waits on the terminal's clock
            m_pHub.reset();
        }
        TerminalTest::TearDown();
    }

    // Loads the library on a terminal whose identity (and settings key) give the model.
    CLoadedLibrary& LoadHub(const char* pszIdentity = "QK3C", const char* pszCamerasKey = "")
    {
        m_pHub.reset();
        TerminalSet("model", pszIdentity);
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=" << pszCamerasKey << "\r\n";
        m_pHub = std::make_unique<CLoadedLibrary>(L"CamHub");
        EXPECT_TRUE(m_pHub->IsLoaded());
        UtilBaseRecordedBoxes();
        return *m_pHub;
    }
    CLoadedLibrary& Hub() { return *m_pHub; }

    // The texts of the boxes CamHub showed since the last look.
    std::vector<std::wstring> HubBoxes()
    {
        std::vector<std::wstring> texts;
        for (const auto& box : UtilBaseRecordedBoxes())
            if (box.caption == L"CamHub") texts.push_back(box.text);
        return texts;
    }

    int Init() { return Hub().Call<int>("CAM_CameraInit"); }
    int Open(int nKind, HWND hWnd, const RECT* pRect, unsigned uFlags = 0)
    {
        return Hub().Call<int>("CAM_OpenCamera", nKind, hWnd, pRect, uFlags);
    }
    void Close() { Hub().Call<void>("CAM_CloseCamera"); }
    int Capture(std::vector<BYTE>& buffer, int nSize = 250000)
    {
        buffer.assign(size_t(nSize), 0xA5);
        return Hub().Call<int>("CAM_Capture", static_cast<void*>(buffer.data()), nSize);
    }
    bool WaitForFrames(long n)
    {
        return WaitForNewFrames(n);
    }

private:
    std::unique_ptr<CLoadedLibrary> m_pHub;
};

inline const HWND PREVIEW_WINDOW = reinterpret_cast<HWND>(0x8001);
inline const RECT PREVIEW_RECT = {2, 2, 252, 252};
