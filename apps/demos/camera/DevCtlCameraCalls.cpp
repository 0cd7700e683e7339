#include "CameraDemo.h"

#include "DemosCalls.h"

CCameraDemoCalls& CDevCtlDemosCalls::Camera()
{
    static CCameraDemoCalls s_calls;
    return s_calls;
}
