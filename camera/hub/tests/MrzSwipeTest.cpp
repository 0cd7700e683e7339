// A passport page slides past the terminal's document camera; a program
// takes the frames through CamHub's MRZ frame callback and reads the zone
// with MrzScan, as an application that reads passports does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "HubTestSupport.h"
#include "MrzRender.h"
#include "MrzScan.h"

namespace {

constexpr int MRZ_WIDTH = 520;
constexpr int MRZ_HEIGHT = 280;
constexpr int MRZ_FRAME_BYTES = MRZ_WIDTH * MRZ_HEIGHT;

// What the reading program keeps from the callback: the frames of the swipe
// in view and the swipes that have ended. Both edges of the view dark means
// no page lies in the slot: a swipe ends there, and one that was already
// under way when the camera opened is not taken.
struct SwipeCollector {
    std::mutex lock;
    bool bSlotWasEmpty = false;
    std::vector<std::vector<BYTE>> current;
    std::vector<std::vector<std::vector<BYTE>>> swipes;
    int nWrongCalls = 0;
};
SwipeCollector g_collector;

void OnMrzFrame(unsigned char* pFrame, int nSize, int nExtra)
{
    std::lock_guard lock(g_collector.lock);
    if (pFrame == nullptr || nSize != MRZ_FRAME_BYTES || nExtra != 145408) {
        ++g_collector.nWrongCalls;
        return;
    }
    const bool bEmptySlot = TavrinEstimateMRZImageType(pFrame, MRZ_WIDTH, MRZ_HEIGHT) == 3;
    if (bEmptySlot) {
        if (g_collector.bSlotWasEmpty && !g_collector.current.empty())
            g_collector.swipes.push_back(std::move(g_collector.current));
        g_collector.current.clear();
        g_collector.bSlotWasEmpty = true;
    } else if (g_collector.bSlotWasEmpty) {
        g_collector.current.emplace_back(pFrame, pFrame + nSize);
    }
}

struct Reading {
    int nResult = 0;
    std::string line2, line1;
};

Reading ReadZone(std::vector<std::vector<BYTE>>& frames)
{
    std::vector<unsigned char*> pointers;
    for (auto& frame : frames) pointers.push_back(frame.data());
    char szLine2[MRZ_LINE_LENGTH + 1] = {}, szLine1[MRZ_LINE_LENGTH + 1] = {};
    Reading reading;
    reading.nResult = TavrinReadMRZFunction(pointers.data(), int(pointers.size()), MRZ_WIDTH, MRZ_HEIGHT, szLine2, szLine1);
    reading.line2 = szLine2;
    reading.line1 = szLine1;
    return reading;
}

}  // namespace

TEST_F(CamHubTest, DocumentCameraSwipeIsReadThroughTheFrameCallback)
{
    if (!MrzFontAvailable()) GTEST_SKIP() << "the OCR-B font is missing";
    if (!std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / "EIGEN.DAT")) GTEST_SKIP() << "no MRZ model";
    std::mt19937 rng(4109);
    const MrzText text = RandomTd3Text(rng);
    ASSERT_EQ(TerminalCommand("camera mrz " + text.line1 + " " + text.line2),
              "mrz.line1=" + text.line1 + "\nmrz.line2=" + text.line2 + "\n");

    CClockPump pump;
    LoadHub();
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(TavrinMrzInit(), 0);
    CAM_SIZE_INFO info{};
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", CAM_KIND_MRZ, &info), MRZ_FRAME_BYTES * 3);
    ASSERT_EQ(info.rawSize, MRZ_FRAME_BYTES);
    Hub().Call<void>("CAM_SetMrzFrameCallback", &OnMrzFrame);
    ASSERT_EQ(Open(CAM_KIND_MRZ, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    const bool bSwiped = WaitUntil([] {
        std::lock_guard lock(g_collector.lock);
        return !g_collector.swipes.empty();
    });
    Close();
    ASSERT_TRUE(bSwiped);

    std::vector<std::vector<BYTE>> frames;
    {
        std::lock_guard lock(g_collector.lock);
        EXPECT_EQ(g_collector.nWrongCalls, 0);
        frames = g_collector.swipes.front();
    }
    ASSERT_GE(frames.size(), 3u);
    const Reading reading = ReadZone(frames);
    EXPECT_EQ(reading.nResult, 0);
    EXPECT_EQ(reading.line2, text.line2);
    EXPECT_EQ(reading.line1, text.line1);

    // The same frames turned top to bottom are not the zone: the camera's
    // row order is what made the reading right.
    for (auto& frame : frames)
        for (int y = 0; y < MRZ_HEIGHT / 2; ++y)
            std::swap_ranges(frame.begin() + y * MRZ_WIDTH, frame.begin() + (y + 1) * MRZ_WIDTH,
                             frame.begin() + (MRZ_HEIGHT - 1 - y) * MRZ_WIDTH);
    const Reading turned = ReadZone(frames);
    EXPECT_FALSE(turned.nResult == 0 && turned.line2 == text.line2 && turned.line1 == text.line1);
    TavrinMrzExit();
}
