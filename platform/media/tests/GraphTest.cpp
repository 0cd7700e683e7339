/*
 * Tests the filter graph end to end against the emulated camera. It covers COM initialisation,
 * finding the camera by device class, frames flowing from the capture source through a transform
 * into the video renderer, an error event when the camera fails, and frames of the wrong sensor
 * being held back. The fixture starts COM for each test and forgets earlier presented frames, so
 * frame queries see only this test's frames.
 */
#include <gtest/gtest.h>

#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"
#include "media/CaptureSource.h"
#include "media/DeviceSearch.h"
#include "media/FilterGraph.h"
#include "media/Presenter.h"
#include "MediaTestSupport.h"

namespace {
class MediaGraphTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ForgetPresentedFrames();
    }
    void TearDown() override
    {
        CoUninitialize();
        TerminalTest::TearDown();
    }
};

// PREVIEW is given as the owner and used to look up the frames presented for it.
const HWND PREVIEW = reinterpret_cast<HWND>(0x5150);
}

TEST(MediaCom, ObjectsNeedAnInitialisedThread)
{
    CComPtr<IGraphBuilder> pGraph;
    // Creating an object before CoInitializeEx fails with CO_E_NOTINITIALIZED.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // A second initialisation of the same kind answers S_FALSE but still counts, so it needs its
    // own CoUninitialize below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()), S_OK);
    CComPtr<IMediaControl> pControl;
    EXPECT_EQ(pGraph.QueryInterface(IID_IMediaControl, pControl), S_OK);
    const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    CComPtr<IUnknown> pNone;
    // An unregistered class ID is refused with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC, IID_IUnknown, pNone.AsOut()), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
}

TEST_F(MediaGraphTest, CameraIsFoundByItsDeviceClass)
{
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    HANDLE h = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(info.szLegacyName, L"CAM1:");
    // Exactly one camera is present, known as CAM1:.
    EXPECT_FALSE(FindNextDevice(h, &info));
    CloseHandle(h);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &other, &info), INVALID_HANDLE_VALUE);
    // Once the driver has vanished, a search of the camera class finds nothing.
    TerminalCommand("driver CAM1 vanish");
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info), INVALID_HANDLE_VALUE);
}

TEST_F(MediaGraphTest, FramesFlowFromTheSensorThroughATransformToTheWindow)
{
    // Select the finger sensor and light it, as a pipeline does.
    CComPtr<IBaseFilter> pSelect = LoadedCaptureSource();
    ASSERT_TRUE(pSelect);
    CComPtr<IAMCameraControl> pSelectControl;
    ASSERT_EQ(pSelect.QueryInterface(IID_IAMCameraControl, pSelectControl), S_OK);
    // Property 262 set to 1 chooses the finger sensor, and 259 sets the exposure to 440. The
    // unknown property 999 is refused with E_INVALIDARG.
    EXPECT_EQ(pSelectControl->Set(262, 1, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(pSelectControl->Set(259, 440, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(pSelectControl->Set(999, 1, CameraControl_Flags_Manual), E_INVALIDARG);
    // The selecting source is released before the graph is built; its settings stay with the
    // camera, as the log check at the end confirms.
    pSelectControl.Release();
    pSelect.Release();

    CComPtr<IGraphBuilder> pGraph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()), S_OK);
    CComPtr<IBaseFilter> pSource = LoadedCaptureSource();
    ASSERT_TRUE(pSource);
    auto pSample = CComPtr<IBaseFilter>::Adopt(new CSampleFilter());
    ASSERT_EQ(pGraph->AddFilter(pSource, L"Video capture source"), S_OK);
    ASSERT_EQ(pGraph->AddFilter(pSample, L"Transform"), S_OK);
    CComPtr<IPin> pOut = FindUnconnectedPin(pSource, PINDIR_OUTPUT), pIn, pXOut;
    ASSERT_EQ(pSample->FindPin(L"In", &pIn), S_OK);
    ASSERT_EQ(pSample->FindPin(L"Out", &pXOut), S_OK);
    // The transform's output has no type until its input is connected.
    EXPECT_EQ(pGraph->Render(pXOut), VFW_E_CANNOT_RENDER);
    ASSERT_EQ(pGraph->Connect(pOut, pIn), S_OK);
    // Rendering the transform's output adds the video renderer behind it.
    ASSERT_EQ(pGraph->Render(pXOut), S_OK);

    AM_MEDIA_TYPE type{};
    ASSERT_EQ(pIn->ConnectionMediaType(&type), S_OK);
    const auto* pInfo = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    // The source and transform agree on full 712 x 480 sensor frames, while the renderer below
    // sees 4 x 4 ones, so the transform changes the size.
    EXPECT_EQ(pInfo->bmiHeader.biWidth, 712);
    EXPECT_EQ(pInfo->bmiHeader.biHeight, 480);
    FreeMediaType(type);

    CComPtr<IVideoWindow> pWindow;
    CComPtr<IBasicVideo> pVideo;
    CComPtr<IMediaControl> pControl;
    ASSERT_EQ(pGraph.QueryInterface(IID_IVideoWindow, pWindow), S_OK);
    ASSERT_EQ(pGraph.QueryInterface(IID_IBasicVideo, pVideo), S_OK);
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, pControl), S_OK);
    LONG nWidth = 0, nHeight = 0;
    EXPECT_EQ(pVideo->GetVideoSize(&nWidth, &nHeight), S_OK);
    EXPECT_EQ(nWidth, 4);
    EXPECT_EQ(nHeight, 4);
    pWindow->put_Owner(reinterpret_cast<OAHWND>(PREVIEW));
    // Places the video at left 10 and top 20, 100 wide and 80 high, so the frame's rectangle ends
    // at bottom 100.
    pWindow->SetWindowPosition(10, 20, 100, 80);

    ASSERT_EQ(pControl->Run(), S_OK);
    // Waits until a frame has been presented for the preview owner before stopping.
    ASSERT_TRUE(AdvanceUntil([] { return LastPresentedFrame(PREVIEW).has_value(); }));
    ASSERT_EQ(pControl->Stop(), S_OK);

    const PresentedFrame frame = *LastPresentedFrame(PREVIEW);
    EXPECT_EQ(frame.nWidth, 4);
    EXPECT_EQ(frame.nHeight, 4);
    EXPECT_EQ(frame.rcPlace.left, 10);
    EXPECT_EQ(frame.rcPlace.bottom, 100);
    // Exposure 440 at gain step 0 lights the empty window to about 220
    // (a little less towards the edges); the picture is upright again.
    const int nCentre = frame.pixels[(size_t(2) * 4 + 2) * 3 + 2];
    EXPECT_NEAR(nCentre, 216, 8);
    // pixels[2] is the same byte of the top-left pixel, which must be darker than the centre.
    const int nCorner = frame.pixels[2];
    EXPECT_LT(nCorner, nCentre);

    bool bSelected = false;
    for (const auto& line : TerminalLog("CAM1"))
        if (line == "CAM1: set 262 1 flags 2") bSelected = true;
    EXPECT_TRUE(bSelected);
}

TEST_F(MediaGraphTest, ALostCameraEndsTheStreamWithAnEvent)
{
    CComPtr<IGraphBuilder> pGraph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()), S_OK);
    CComPtr<IBaseFilter> pSource = LoadedCaptureSource();
    ASSERT_TRUE(pSource);
    ASSERT_EQ(pGraph->AddFilter(pSource, L"Video capture source"), S_OK);
    // The source's output is rendered directly, with no transform added here.
    ASSERT_EQ(pGraph->Render(FindUnconnectedPin(pSource, PINDIR_OUTPUT)), S_OK);
    CComPtr<IMediaControl> pControl;
    CComPtr<IMediaEventEx> pEvents;
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, pControl), S_OK);
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaEventEx, pEvents), S_OK);
    ASSERT_EQ(pControl->Run(), S_OK);
    // Making the driver fail while the graph runs must end the stream with an event.
    TerminalCommand("driver CAM1 fail");
    OAEVENT hEvent = 0;
    pEvents->GetEventHandle(&hEvent);
    // The event handle is signalled once an event is queued.
    ASSERT_TRUE(AdvanceUntil([&] { return WaitForSingleObject(reinterpret_cast<HANDLE>(hEvent), 0) == WAIT_OBJECT_0; }));
    LONG nCode = 0;
    LONG_PTR n1 = 0, n2 = 0;
    EXPECT_EQ(pEvents->GetEvent(&nCode, &n1, &n2, 0), S_OK);
    EXPECT_EQ(nCode, EC_ERRORABORT);
    // EC_ERRORABORT is the only event; a second read with no wait finds the queue empty and
    // returns E_ABORT.
    EXPECT_EQ(pEvents->GetEvent(&nCode, &n1, &n2, 0), E_ABORT);
    pControl->Stop();
}

TEST_F(MediaGraphTest, FramesOfAnotherSensorAreNotDelivered)
{
    // The finger sensor streams into a graph that agreed on its 712 x 480 frames.
    CComPtr<IBaseFilter> pSelect = LoadedCaptureSource();
    ASSERT_TRUE(pSelect);
    CComPtr<IAMCameraControl> pSelectControl;
    ASSERT_EQ(pSelect.QueryInterface(IID_IAMCameraControl, pSelectControl), S_OK);
    ASSERT_EQ(pSelectControl->Set(262, 1, CameraControl_Flags_Manual), S_OK);

    CComPtr<IGraphBuilder> pGraph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, pGraph.AsOut()), S_OK);
    CComPtr<IBaseFilter> pSource = LoadedCaptureSource();
    ASSERT_TRUE(pSource);
    auto pSample = CComPtr<IBaseFilter>::Adopt(new CSampleFilter());
    ASSERT_EQ(pGraph->AddFilter(pSource, L"Video capture source"), S_OK);
    ASSERT_EQ(pGraph->AddFilter(pSample, L"Transform"), S_OK);
    CComPtr<IPin> pIn, pXOut;
    ASSERT_EQ(pSample->FindPin(L"In", &pIn), S_OK);
    ASSERT_EQ(pSample->FindPin(L"Out", &pXOut), S_OK);
    ASSERT_EQ(pGraph->Connect(FindUnconnectedPin(pSource, PINDIR_OUTPUT), pIn), S_OK);
    ASSERT_EQ(pGraph->Render(pXOut), S_OK);
    CComPtr<IVideoWindow> pWindow;
    CComPtr<IMediaControl> pControl;
    ASSERT_EQ(pGraph.QueryInterface(IID_IVideoWindow, pWindow), S_OK);
    ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, pControl), S_OK);
    pWindow->put_Owner(reinterpret_cast<OAHWND>(PREVIEW));
    ASSERT_EQ(pControl->Run(), S_OK);
    // Two presented frames show the finger stream is running before the switch.
    const long nStart = PresentedFrameCount();
    ASSERT_TRUE(AdvanceUntil([&] { return PresentedFrameCount() >= nStart + 2; }));

    // Another graph selects the face sensor: its 1600 x 1200 frames are not
    // cut down and passed on as finger frames. A finger frame taken before
    // the switch may still be on its way: two takes on, it has arrived.
    ASSERT_EQ(pSelectControl->Set(262, 0, CameraControl_Flags_Manual), S_OK);
    // The capture source's count of frames taken shows the camera is still being read while
    // nothing is presented.
    const auto* pCapture = dynamic_cast<const CVideoCaptureSource*>(pSource.Get());
    ASSERT_NE(pCapture, nullptr);
    const long nTakenAtSwitch = pCapture->FramesTaken();
    ASSERT_TRUE(AdvanceUntil([&] { return pCapture->FramesTaken() >= nTakenAtSwitch + 2; }));
    // The presented count is read only after that wait, so the late finger frame is not counted as
    // if it came from the face sensor.
    const long nSwitched = PresentedFrameCount();
    const long nTakenSwitched = pCapture->FramesTaken();
    // Eight more takes of face frames must add no presented frame.
    ASSERT_TRUE(AdvanceUntil([&] { return pCapture->FramesTaken() >= nTakenSwitched + 8; }));
    EXPECT_EQ(PresentedFrameCount(), nSwitched);

    // Back on the finger sensor the stream goes on.
    ASSERT_EQ(pSelectControl->Set(262, 1, CameraControl_Flags_Manual), S_OK);
    // Switching back must resume presenting without restarting the graph.
    EXPECT_TRUE(AdvanceUntil([&] { return PresentedFrameCount() >= nSwitched + 2; }));
    ASSERT_EQ(pControl->Stop(), S_OK);
}
