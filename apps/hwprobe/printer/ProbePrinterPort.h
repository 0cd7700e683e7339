// A print job's port in the test tool: writes through COM_Write on an open
// handle, pauses on the terminal's clock.
#pragma once

#include <memory>

#include "PrinterPort.h"
#include "PrinterTests.h"
#include "core/Clock.h"
#include "ui/WinGdi.h"

class CProbePrinterPort final : public CPrinterPort
{
public:
    CProbePrinterPort(CPrinterProbeCalls& calls, int hPort) : m_calls(calls), m_hPort(hPort) {}
    int Write(const BYTE* pData, int cbData) override
    {
        if (m_hPort == -1) return 0;
        return m_calls.ComWrite(m_hPort, pData, cbData);
    }
    void Wait(DWORD dwMilliseconds) override { Sleep(dwMilliseconds); }

private:
    CPrinterProbeCalls& m_calls;
    int m_hPort;
};

// A picture that goes with the job that prints it.
struct CBitmapDeleter {
    void operator()(HBITMAP__* hBitmap) const { DeleteObject(hBitmap); }
};
using CBitmapHolder = std::shared_ptr<HBITMAP__>;
inline CBitmapHolder HoldBitmap(HBITMAP hBitmap)
{
    return hBitmap ? CBitmapHolder(hBitmap, CBitmapDeleter()) : CBitmapHolder();
}
