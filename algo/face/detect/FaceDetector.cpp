// The module-wide face detector: the shipped tables, prepared once per
// process, and the working arrays that exist between set-up and release.
#include "FaceCascade.h"
#include "FaceDetect.h"

namespace {

FaceCascadeModel s_model{};          // the tables as the detector uses them
bool s_bPrepared = false;            // process-wide: the tables are rescaled once
CFaceCascade s_detector;

} // namespace

int SetUpFaceDetectorTables()
{
    if (!s_bPrepared) {
        s_model = g_shippedFaceCascade;
        PrepareFaceCascade(s_model);
        if (!s_detector.Build(s_model))
            return 1;
        s_bPrepared = true;
        return 0;
    }
    return s_detector.Build(s_model) ? 0 : 1;
}

int ReleaseFaceDetectorTables()
{
    s_detector.Release();
    return 0;
}

const CFaceCascade* FaceDetectorCascade() { return s_detector.IsBuilt() ? &s_detector : nullptr; }

bool IsFaceCascadePrepared() { return s_bPrepared; }

int SetUpFaceDetector() { return SetUpFaceDetectorTables(); }

int ReleaseFaceDetector() { return ReleaseFaceDetectorTables(); }
