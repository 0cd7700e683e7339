/*
 * Builds a graph from the camera capture source through CSampleFilter to whatever renderer Render
 * adds, gives the graph's video window to a popup owner, and runs it while virtual time is
 * stepped. It then checks that the picture lands inside a child window of the owner, and that this
 * child is destroyed once the owner is taken back. COM is set up per test by the fixture, after
 * the UI fixture and torn down before it.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "media/FilterGraph.h"
#include "media/Presenter.h"
#include "ui/WinUser.h"
#include "ui/testing/UiFixture.h"

namespace {
LRESULT PlainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class VideoWindowTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The graph, filters and enumerators are created with CoCreateInstance, which needs COM on
        // this thread; TearDown undoes it in reverse order of SetUp.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override
    {
        CoUninitialize();
        UiTest::TearDown();
    }
};
}

TEST_F(VideoWindowTest, PicturesAreDrawnInAChildOfTheOwner)
{
    WNDCLASSW cls{};
    cls.lpfnWndProc = &PlainWindowProc;
    cls.lpszClassName = L"PreviewOwner";
    RegisterClassW(&cls);
    HWND hOwner = CreateWindowExW(0, L"PreviewOwner", L"Preview", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(hOwner, nullptr);

    // The camera settings are made through a source instance of its own, which is released before
    // the graph's source is loaded on the same driver.
    CComPtr<IBaseFilter> pSelect = LoadedCaptureSource();
    CComPtr<IAMCameraControl> pControl;
    ASSERT_EQ(pSelect.QueryInterface(IID_IAMCameraControl, pControl), S_OK);
    pControl->Set(262, 1, CameraControl_Flags_Manual);
    pControl->Set(259, 440, CameraControl_Flags_Manual);
    pControl.Release();
    pSelect.Release();

    CComPtr<IGraphBuilder> pGraph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()), S_OK);
    CComPtr<IBaseFilter> pSource = LoadedCaptureSource();
    auto pSample = CComPtr<IBaseFilter>::Adopt(new CSampleFilter());
    pGraph->AddFilter(pSource, L"Video capture source");
    pGraph->AddFilter(pSample, L"Transform");
    CComPtr<IPin> pIn, pOut;
    pSample->FindPin(L"In", &pIn);
    pSample->FindPin(L"Out", &pOut);
    // Only the sample filter's input is connected by hand; Render then adds and connects whatever
    // the graph picks downstream of the RGB565 output.
    ASSERT_EQ(pGraph->Connect(FindUnconnectedPin(pSource, PINDIR_OUTPUT), pIn), S_OK);
    ASSERT_EQ(pGraph->Render(pOut), S_OK);
    CComPtr<IVideoWindow> pWindow;
    CComPtr<IMediaControl> pMedia;
    pGraph.QueryInterface(IID_IVideoWindow, pWindow);
    pGraph.QueryInterface(IID_IMediaControl, pMedia);
    pWindow->put_Owner(reinterpret_cast<OAHWND>(hOwner));
    pWindow->SetWindowPosition(10, 20, 100, 80);
    // The video window exists as the owner's first child only after put_Owner, so it is looked up
    // here and not before.
    HWND hVideo = GetWindow(hOwner, GW_CHILD);
    ASSERT_NE(hVideo, nullptr);

    // The count is read before Run, so frames presented by earlier tests do not satisfy the wait.
    const long nBefore = PresentedFrameCount();
    ASSERT_EQ(pMedia->Run(), S_OK);
    // A frame is counted before it is drawn: the second one begins only once
    // the first is in the window.
    ASSERT_TRUE(AdvanceUntil([&] { return PresentedFrameCount() >= nBefore + 2; }));
    // Paint messages queued for the owner and its child are dispatched before the capture, or the
    // window could still show its old contents.
    PumpMessages();
    const UiImage shown = UiCaptureWindow(hOwner);
    // The middle of the picture is the lit centre of the empty finger window.
    const COLORREF cr = shown.At(60, 60);
    EXPECT_NEAR(GetRValue(cr), 216, 12);
    EXPECT_NEAR(GetGValue(cr), 216, 12);
    EXPECT_NE(shown.At(5, 5), cr);  // outside the video window

    pMedia->Stop();
    // Hiding the window and clearing the owner is what should destroy the child, which the
    // IsWindow check then confirms.
    pWindow->put_Visible(OAFALSE);
    pWindow->put_Owner(0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(hVideo));
    DestroyWindow(hOwner);
}
