// The face camera and its strips.
// FIXME: the face graph, its filter and the face entry points follow; until
// then the face camera does not start.
#include "CamPipe3.h"
#include "media/Com.h"

namespace {
constexpr int FACE_WIDTH = 1600;
constexpr int FACE_HEIGHT = 1200;
}

extern "C" {

void GetFaceSize(int* pnSize, int* pnWidth, int* pnHeight, int nType) noexcept
{
    static constexpr int ROWS[3] = {FACE_HEIGHT, 400, 300};
    if (nType < 0 || nType > 2) return;
    if (pnSize) *pnSize = FACE_WIDTH * ROWS[nType];
    if (pnWidth) *pnWidth = FACE_WIDTH;
    if (pnHeight) *pnHeight = ROWS[nType];
}

void GetFacePreviewSize(int* pnWidth, int* pnHeight, int nType) noexcept
{
    static constexpr int SIZES[3][2] = {{184, 138}, {240, 200}, {400, 200}};
    if (nType < 0 || nType > 2) return;
    if (pnWidth) *pnWidth = SIZES[nType][0];
    if (pnHeight) *pnHeight = SIZES[nType][1];
}

void GetDestSize_face(int* pnSize) noexcept
{
    if (pnSize) *pnSize = FACE_WIDTH * FACE_HEIGHT * 3;
}

void GetGrayImageSize(int* pnSize, int* pnWidth, int* pnHeight) noexcept
{
    if (pnSize) *pnSize = FACE_WIDTH * FACE_HEIGHT;
    if (pnWidth) *pnWidth = FACE_WIDTH;
    if (pnHeight) *pnHeight = FACE_HEIGHT;
}

HRESULT StartCapture_face(HWND, int, int, int, int, int, BOOL) noexcept { return E_NOTIMPL; }
void StopCapture_face(int) noexcept {}
int StartCheck_face(void*, int) noexcept { return 0; }
int GetFocusImage_face(void*, int) noexcept { return 0; }
int GetFocusImage_face2(void*, int, unsigned int) noexcept { return 50; }
int StopCheck_face(void) noexcept { return 1; }
int DecodeFace(const void*, void*) noexcept { return 0; }
int SetFacialEnvironment(int nCode) noexcept { return nCode; }
int CalFocus(int nLensPosition) noexcept { return nLensPosition; }
int SetGain_face(unsigned int) noexcept { return 0; }
int SetExposure_face(int) noexcept { return 0; }
int LedSwitch_face(int) noexcept { return 0; }
}
