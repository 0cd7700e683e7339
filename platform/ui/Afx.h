// The whole dialog framework: windows, dialogs, controls, GDI and strings.
#pragma once

#include "ui/AfxCtrl.h"
#include "ui/AfxGdi.h"
#include "ui/AfxShaped.h"
#include "ui/AfxStr.h"
#include "ui/AfxTypes.h"
#include "ui/AfxWin.h"
#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"
