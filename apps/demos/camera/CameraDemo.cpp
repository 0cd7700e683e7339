#include "CameraDemo.h"

#include "DemosCalls.h"

CCameraDemoCalls& CDemosCalls::Camera()
{
    static CCameraDemoCalls s_none;
    return s_none;
}

bool RunCameraDemo(UINT, CDemosCalls&, CWnd*) { return false; }
