// What the camera demonstrations' tests share: the camera manager loaded
// afresh for one test, and a print to place on the finger sensor.
#pragma once

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "PipeTestSupport.h"
#include "camera/CameraDemo.h"
#include "ui/UiTesting.h"

// The camera manager loaded afresh for one test, so it reads this
// terminal's model; the rectangles and flags the dialogs open with.
class CLoadedCameraCalls final : public CCameraDemoCalls
{
public:
    CLoadedCameraCalls() : m_hub(L"CamHub") { EXPECT_TRUE(m_hub.IsLoaded()); }

    int CameraInit() override { return m_hub.Call<int>("CAM_CameraInit"); }
    int CameraExit() override
    {
        ++m_nExits;
        return m_hub.Call<int>("CAM_CameraExit");
    }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override { return m_hub.Call<int>("CAM_GetSizeInfo", nKind, pInfo); }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        m_rcOpened = *pRect;
        m_uFlags = uFlags;
        return m_hub.Call<int>("CAM_OpenCamera", nKind, hWnd, pRect, uFlags);
    }
    void CloseCamera() override
    {
        ++m_nCloses;
        m_hub.Call<void>("CAM_CloseCamera");
    }
    int CaptureImage(void* pBuffer, int nSize, unsigned int uCode) override
    {
        return m_hub.Call<int>("CAM_CaptureImage", pBuffer, nSize, uCode);
    }
    int DecodeToBmp(const void* pRaw, void* pDecoded) override
    {
        return m_hub.Call<int>("CAM_DecodeToBmp", pRaw, pDecoded);
    }
    int CalibrateFingerCamera(HWND hWnd, int x, int y, int cx, int cy) override
    {
        return m_hub.Call<int>("CAM_CalibrateFingerCamera", hWnd, x, y, cx, cy);
    }
    int CalibrateFingerCamera2(HWND hWnd, int x, int y, int cx, int cy, CAM_CALIB_PARAM* pParam) override
    {
        ++m_nMeasuredCalibrations;
        return m_hub.Call<int>("CAM_CalibrateFingerCamera2", hWnd, x, y, cx, cy, pParam);
    }

    RECT m_rcOpened{};
    unsigned int m_uFlags = 0xFFFF;
    int m_nCloses = 0, m_nExits = 0, m_nMeasuredCalibrations = 0;

private:
    CLoadedLibrary m_hub;
};

// Rings of ridges 9 pixels apart on a 300 x 300 print, and the sensor's
// 500 x 500 window with it in the middle on white.
inline std::vector<BYTE> RingPrint()
{
    std::vector<BYTE> print(300 * 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const double r = std::hypot(x - 150.0, y - 150.0);
            print[size_t(y) * 300 + size_t(x)] = BYTE(128 + 100 * std::sin(r * 2 * 3.14159265 / 9));
        }
    return print;
}
inline std::vector<BYTE> RingWindow()
{
    const std::vector<BYTE> print = RingPrint();
    std::vector<BYTE> window(250000, 255);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) window[size_t(y + 100) * 500 + size_t(x + 100)] = print[size_t(y) * 300 + size_t(x)];
    return window;
}
// The ring print as a PGM file a user could place on the sensor.
inline void WriteRingPgm(const std::filesystem::path& file)
{
    const std::vector<BYTE> print = RingPrint();
    std::ofstream pgm(file, std::ios::binary);
    pgm << "P5\n300 300\n255\n";
    pgm.write(reinterpret_cast<const char*>(print.data()), long(print.size()));
}

// How closely the picture a window shows follows the ring window (the
// middle half, red), looked at again for up to half a minute while it does
// not: on a loaded machine the picture's paint can come seconds after the tap.
inline double ShownRingCorrelation(HWND hPicture)
{
    const std::vector<BYTE> window = RingWindow();
    double dShown = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int nTry = 0; dShown <= 0.5 && (nTry == 0 || std::chrono::steady_clock::now() < deadline); ++nTry) {
        if (nTry > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const UiImage shown = UiCaptureWindow(hPicture);
        if (shown.cx <= 100 || shown.cy <= 100) continue;
        std::vector<BYTE> screen, expected;
        for (int y = shown.cy / 4; y < shown.cy * 3 / 4; ++y)
            for (int x = shown.cx / 4; x < shown.cx * 3 / 4; ++x) {
                screen.push_back(GetRValue(shown.At(x, y)));
                expected.push_back(window[size_t(y * 500 / shown.cy) * 500 + size_t(x * 500 / shown.cx)]);
            }
        dShown = Correlation(screen, expected);
    }
    return dShown;
}
