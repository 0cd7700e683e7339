// The finger sensor's calibration files as a finger start reads them
// ("\Windows\para.cal", "\Windows\xqm.raw"; any content, any length, left by
// an interrupted calibration or copied from another terminal), then one
// sensor frame corrected by the reference that was read. The input is
// records (see CRecordReader): para.cal's bytes, a pattern for xqm.raw, one
// byte choosing its length (the pattern itself, or repeated to the frame
// size, or to the frame size and beyond), and a pattern for the frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CalibrationFiles.h"
#include "FingerStages.h"
#include "FuzzSupport.h"

namespace {

std::vector<uint8_t> Repeated(std::span<const uint8_t> pattern, size_t cbSize)
{
    std::vector<uint8_t> bytes(cbSize, 0);
    if (!pattern.empty())
        for (size_t i = 0; i < cbSize; ++i) bytes[i] = pattern[i % pattern.size()];
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::filesystem::path folder = fuzz::UseScratchRoot() / "Windows";
    std::filesystem::create_directories(folder);
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    const std::span<const uint8_t> para = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> pattern = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> length = records.Next().value_or(std::span<const uint8_t>());
    const std::span<const uint8_t> framePattern = records.Next().value_or(std::span<const uint8_t>());

    std::vector<uint8_t> reference(pattern.begin(), pattern.end());
    const uint8_t nLength = length.empty() ? 0 : length[0];
    if (nLength % 3 == 1) reference = Repeated(pattern, FINGER_FRAME_BYTES);
    if (nLength % 3 == 2) reference = Repeated(pattern, FINGER_FRAME_BYTES + nLength);
    fuzz::WriteFileBytes(folder / "para.cal", para);
    fuzz::WriteFileBytes(folder / "xqm.raw", reference);

    const std::optional<FingerCalibration> calibration = ReadFingerCalibration();
    // Read exactly when both files are whole, and then as they are.
    const bool bWhole = para.size() >= 12 && reference.size() >= FINGER_FRAME_BYTES;
    if (calibration.has_value() != bWhole) std::abort();
    if (!calibration) return 0;
    int32_t values[3];
    std::memcpy(values, para.data(), sizeof values);
    if (calibration->para.nUnused != values[0] || calibration->para.nGainStep != values[1] ||
        calibration->para.nExposure != values[2])
        std::abort();
    if (calibration->reference.size() != FINGER_FRAME_BYTES ||
        std::memcmp(calibration->reference.data(), reference.data(), FINGER_FRAME_BYTES) != 0)
        std::abort();

    const std::vector<uint8_t> frame = Repeated(framePattern, FINGER_FRAME_BYTES);
    std::vector<BYTE> frameWork(FINGER_WORK_BYTES), imageWork(FINGER_WORK_BYTES), preview(FINGER_PREVIEW_BYTES);
    RunFingerStages(frame, calibration->reference, frameWork, imageWork, preview);
    return 0;
}
