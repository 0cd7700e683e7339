// What the pipeline's tests share: the library loaded by name as CamHub
// loads it, a clock that moves on by itself while a call sleeps, the
// finger sensor's calibration files, fingerprints to place.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Library.h"
#include "core/testing/WaitUntil.h"
#include "devices/CameraProtocol.h"
#include "devices/Terminal.h"
#include "media/CameraDevice.h"
#include "media/CaptureSource.h"
#if __has_include("GreyImage.h")
#include "GreyImage.h"
#define PIPE_TESTS_HAVE_IMAGE_IO 1
#endif

// A library loaded by file name, its entry points bound by name.
class CLoadedLibrary
{
public:
    explicit CLoadedLibrary(const wchar_t* pszName) : m_hModule(LoadLibrary(pszName)) {}
    ~CLoadedLibrary()
    {
        if (m_hModule) FreeLibrary(m_hModule);
    }
    CLoadedLibrary(const CLoadedLibrary&) = delete;
    CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;
    bool IsLoaded() const { return m_hModule != nullptr; }

    template <typename R, typename... A>
    R Call(const char* pszName, A... args)
    {
        auto pfn = reinterpret_cast<R (*)(A...)>(GetProcAddress(m_hModule, pszName));
        EXPECT_NE(pfn, nullptr) << pszName;
        if (pfn == nullptr) return R();
        return pfn(args...);
    }

private:
    HMODULE m_hModule;
};

// Moves the virtual clock on by a few milliseconds every real millisecond,
// so the library's sleeps and the camera's frame pacing run on their own.
// While a camera setting waits for the frame that shows it, the clock holds
// (a minute of real time at most): a busy host is slow to bring the
// frame, and a program that gives the sensor a fixed time to follow a
// setting would otherwise measure the frame before it.
class CClockPump
{
public:
    explicit CClockPump(uint64_t nMsPerTick = 2)
        : m_thread([this, nMsPerTick] {
              auto heldSince = std::chrono::steady_clock::now();
              while (m_bRun) {
                  const auto now = std::chrono::steady_clock::now();
                  const bool bAwaiting = CaptureSettingsAwaitingFrame() != 0;
                  if (!bAwaiting) heldSince = now;
                  if (!bAwaiting || now - heldSince >= std::chrono::seconds(60)) TerminalClock::Advance(nMsPerTick);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~CClockPump()
    {
        m_bRun = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bRun{true};
    std::thread m_thread;
};

// Writes "\Windows\para.cal" and, from one frame of the empty finger sensor
// at those settings, "\Windows\xqm.raw", as a calibration leaves them (call
// it with no finger on the sensor).
inline void WriteFingerCalibration(const std::filesystem::path& root, int nGainStep = 0, int nExposure = 440)
{
    CCameraDevice device;
    ASSERT_TRUE(device.Open(L"CAM1:"));
    device.SetProperty(CAMERA_PROPERTY_SENSOR, CAMERA_SENSOR_FINGER, 2);
    device.SetProperty(CAMERA_PROPERTY_GAIN, nGainStep, 2);
    device.SetProperty(CAMERA_PROPERTY_EXPOSURE, nExposure, 2);
    std::vector<BYTE> frame(712 * 480);
    ASSERT_EQ(device.TakeFrame(frame), std::optional<size_t>(frame.size()));
    std::filesystem::create_directories(root / "Windows");
    std::ofstream(root / "Windows/xqm.raw", std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), long(frame.size()));
    const int32_t para[3] = {0, nGainStep, nExposure};
    std::ofstream(root / "Windows/para.cal", std::ios::binary).write(reinterpret_cast<const char*>(para), sizeof para);
}

inline std::filesystem::path FingerprintFile(const char* pszName = "101_1.tif")
{
    if (std::string(TVR_DATA_DIR).empty()) return {};
    const auto file = std::filesystem::path(TVR_DATA_DIR) / "fingerprints/fvc2002_DB1_B" / pszName;
    return std::filesystem::exists(file) ? file : std::filesystem::path();
}

#ifdef PIPE_TESTS_HAVE_IMAGE_IO
// The fingerprint as the sensor's 500 x 500 window holds it: in the middle,
// on white.
inline std::vector<BYTE> FingerprintWindow(const std::filesystem::path& file)
{
    std::vector<BYTE> canvas(250000, 255);
    auto image = LoadGreyImage(file);
    if (!image) return {};
    const int nOffsetX = (500 - image->nWidth) / 2, nOffsetY = (500 - image->nHeight) / 2;
    for (int y = 0; y < image->nHeight; ++y)
        for (int x = 0; x < image->nWidth; ++x) {
            const int cx = x + nOffsetX, cy = y + nOffsetY;
            if (cx >= 0 && cx < 500 && cy >= 0 && cy < 500) canvas[size_t(cy) * 500 + size_t(cx)] = image->At(x, y);
        }
    return canvas;
}
#endif

// Pearson correlation of two images of the same size.
inline double Correlation(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
        sab += double(a[i]) * b[i];
    }
    const double n = double(a.size());
    const double cov = sab / n - sa / n * sb / n;
    const double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
    return va <= 0 || vb <= 0 ? 0 : cov / std::sqrt(va * vb);
}

inline std::vector<BYTE> MirroredLeftRight(const std::vector<BYTE>& image, int nWidth)
{
    std::vector<BYTE> out(image.size());
    const int nHeight = int(image.size() / size_t(nWidth));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) out[size_t(y) * size_t(nWidth) + size_t(x)] = image[size_t(y) * size_t(nWidth) + size_t(nWidth - 1 - x)];
    return out;
}
