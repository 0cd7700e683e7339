/*
 * Reads the two calibration files in a fixed order, the 12-byte parameter file before the
 * reference frame, each through one helper that opens, reads once and closes. A missing file or a
 * short read at either step ends the load with no result, so a caller never gets a half-filled
 * calibration.
 */
#include "CalibrationFiles.h"

#include <span>

#include "FingerStages.h"
#include "core/ByteReader.h"
#include "core/Files.h"
#include "core/Handles.h"

namespace {
constexpr size_t PARA_CAL_BYTES = 12;

// One read of the first bytes of a file; false when it is missing or short.
bool ReadFileStart(const WCHAR* pszName, std::span<BYTE> into)
{
    HANDLE h = CreateFile(pszName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD cbRead = 0;
    const BOOL bRead = ReadFile(h, into.data(), DWORD(into.size()), &cbRead, nullptr);
    CloseHandle(h);
    // The handle is closed before the outcome is judged, so neither the failed read nor the short
    // read leaks it.
    return bRead && cbRead == into.size();
}
}

std::optional<FingerCalibration> ReadFingerCalibration()
{
    BYTE para[PARA_CAL_BYTES];
    if (!ReadFileStart(L"\\Windows\\para.cal", para)) return std::nullopt;
    FingerCalibration calibration;
    CByteReader in(para);
    calibration.para.nUnused = in.ReadI32LE().value_or(0);
    calibration.para.nGainStep = in.ReadI32LE().value_or(0);
    calibration.para.nExposure = in.ReadI32LE().value_or(0);
    calibration.reference.resize(FINGER_FRAME_BYTES);
    if (!ReadFileStart(L"\\Windows\\xqm.raw", calibration.reference)) return std::nullopt;
    return calibration;
}
