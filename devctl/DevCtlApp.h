// The library's application object: set up when the library is loaded into
// a process, torn down when it is unloaded. It owns the model cache and the
// library-wide handles of the families.
#pragma once

#include "core/WinTypes.h"

class CDevCtlApp
{
public:
    CDevCtlApp();
    ~CDevCtlApp();
    BOOL InitInstance();
    int ExitInstance();

    // Model identity cache: 0 until a known model was found.
    BYTE m_nModelCode = 0;
    WCHAR m_szHardwareVersion[16] = {};
};

CDevCtlApp& TheApp();
