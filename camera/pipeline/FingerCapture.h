// The finger camera's state in the library and its transform filter.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "CalibrationFiles.h"
#include "CamHub.h"
#include "CaptureGraph.h"
#include "FingerStages.h"

struct FingerState {
    CaptureGraph graph;
    std::atomic<bool> bNoPreview{false};
    std::atomic<bool> bCalibration{false};
    std::atomic<bool> bHold{false};  // while set the filter leaves every buffer alone
    std::atomic<CAM_FINGER_DETECT_CALLBACK> pfnCallback{nullptr};
    std::atomic<int> nThreshold{FINGER_DETECT_THRESHOLD};
    PARA_CAL para;
    std::vector<BYTE> reference;  // CAL_REFERENCE_FRAME, read at start
    // The latest finger image and the calibration's frame copy are written
    // on the streaming thread and read on the caller's: this lock keeps a
    // copy from seeing half a frame.
    std::mutex imageLock;
    std::vector<BYTE> latest;
    std::vector<BYTE> calibrationCopy;
};

FingerState& Finger();

class CFingerFilter final : public CPipeFilter
{
public:
    explicit CFingerFilter(FingerState& state);

protected:
    int OutputWidth() const override;
    int OutputHeight() const override;
    void TransformFrame(std::span<const BYTE> frame, std::span<BYTE> preview) override;

private:
    FingerState& m_state;
    std::vector<BYTE> m_frameWork;  // the frame, then the mirrored image
    std::vector<BYTE> m_imageWork;  // the resampled image
};

// The normal start of the finger graph (calibration: bCalibration set, no files).
HRESULT StartFingerGraph(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview, bool bCalibration);
