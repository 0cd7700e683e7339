// Resource ids of the smart card demonstration.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_SMARTCARD = 156,
    IDC_SC_TITLE = 1082,
    IDC_SC_VENDOR = 1083,
    IDC_SC_TYPE = 1084,
    IDC_SC_PROTOCOL = 1085,
    IDC_SC_ATR = 1086,
    IDC_SC_READERS = 1089,
};

// Adds the demonstration's template to the program (once).
void RegisterSmartCardResources();
