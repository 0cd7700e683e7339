// Where a print job's bytes go: the writes of one open serial port (the
// built-in printer's line or a Bluetooth virtual port) and the pauses the
// printers need between them.
#pragma once

#include "core/WinTypes.h"

class CPrinterPort
{
public:
    virtual ~CPrinterPort() = default;
    // Writes the bytes as COM_Write does: the count written, 0 on failure.
    virtual int Write(const BYTE* pData, int cbData) = 0;
    // A pause on the terminal's clock.
    virtual void Wait(DWORD dwMilliseconds) = 0;
};
