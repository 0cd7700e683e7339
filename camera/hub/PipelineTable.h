// The pipeline library's entry points, bound by name into a table.
#pragma once

#include "CamPipe3.h"
#include "core/Library.h"

// Declares a member named p followed by the entry name, starting null. Its type is a pointer to
// the global function of that name, so PIPE_ENTRY(DecodeFace) yields pDecodeFace, typed like
// &::DecodeFace.
#define PIPE_ENTRY(name) decltype(&::name) p##name = nullptr

// Every slot starts null, so assigning a fresh PipelineTable{} unbinds all entries at once.
struct PipelineTable {
    // set-up
    PIPE_ENTRY(InitDirectShow);
    PIPE_ENTRY(ExitDirectShow);
    // face
    PIPE_ENTRY(GetFaceSize);
    PIPE_ENTRY(StartCapture_face);
    PIPE_ENTRY(StopCapture_face);
    PIPE_ENTRY(StartCheck_face);
    PIPE_ENTRY(StopCheck_face);
    PIPE_ENTRY(GetDestSize_face);
    PIPE_ENTRY(DecodeFace);
    PIPE_ENTRY(GetFacePreviewSize);
    PIPE_ENTRY(GetFocusImage_face);
    PIPE_ENTRY(SetFacialEnvironment);
    PIPE_ENTRY(CalFocus);
    PIPE_ENTRY(GetGrayImageSize);
    void* pYUVtoGrayImage = nullptr;  // bound when present; nothing calls it
    PIPE_ENTRY(GetFocusImage_face2);
    // finger
    PIPE_ENTRY(GetFingerSize);
    PIPE_ENTRY(StartCapture_finger);
    PIPE_ENTRY(StopCapture_finger);
    PIPE_ENTRY(StartCheck_finger);
    PIPE_ENTRY(StopCheck_finger);
    PIPE_ENTRY(GetDestSize_finger);
    PIPE_ENTRY(DecodeFinger);
    PIPE_ENTRY(CalibrateSensor);
    PIPE_ENTRY(GetFingerPreviewSize);
    PIPE_ENTRY(StartCapture_finger2);
    PIPE_ENTRY(SetGain_finger);
    PIPE_ENTRY(SetExposure_finger);
    PIPE_ENTRY(SetDetect_finger);
    PIPE_ENTRY(CalibrateSensor2);
    // MRZ
    PIPE_ENTRY(GetmrzSize);
    PIPE_ENTRY(StartCapture_mrz2);
    PIPE_ENTRY(StopCapture_mrz);
    PIPE_ENTRY(StartCheck_mrz);
    PIPE_ENTRY(StopCheck_mrz);
    PIPE_ENTRY(GetDestSize_mrz);
    PIPE_ENTRY(Decodemrz);
    PIPE_ENTRY(SetKac9619Reg_mrz);
    // iris
    PIPE_ENTRY(GetIrisSize);
    PIPE_ENTRY(StartCapture_iris);
    PIPE_ENTRY(StopCapture_iris);
    PIPE_ENTRY(StartCheck_iris);
    PIPE_ENTRY(GetFocusImage_iris);
    PIPE_ENTRY(StopCheck_iris);
    PIPE_ENTRY(GetDestSize_iris);
    PIPE_ENTRY(DecodeIris);
    PIPE_ENTRY(OpenLed_iris);
    PIPE_ENTRY(CloseLed_iris);
    PIPE_ENTRY(Motor_iris);
    PIPE_ENTRY(ResetMotor_iris);
    PIPE_ENTRY(Stop_Motor_iris);
};

#undef PIPE_ENTRY

// Binds one entry point; true when it was found.
template <typename F>
bool BindPipe(F& slot, HMODULE hModule, const char* pszName)
{
    // The slot is overwritten even when the lookup fails, so a failed bind leaves it null rather
    // than keeping an earlier address.
    slot = reinterpret_cast<F>(GetProcAddress(hModule, pszName));
    return slot != nullptr;
}
// The entry's name is stringized, so the library's export must be spelled exactly like the member
// suffix. BIND_PIPE(t, h, DecodeFace) looks up "DecodeFace" and stores it in t.pDecodeFace.
#define BIND_PIPE(table, module, name) BindPipe((table).p##name, (module), #name)
