// The device control calls of the launcher and its demonstrations, behind
// one interface: the program binds them to DevCtl, tests to a copy of DevCtl
// loaded for one test or to a terminal of any model.
#pragma once

#include "DevCtl.h"
#include "btfinger/BtFingerDemo.h"
#include "camera/CameraDemo.h"
#include "printer/PrinterDemo.h"
#include "smartcard/SmartCardDemo.h"

class CDemosCalls
{
public:
    virtual ~CDemosCalls() = default;
    virtual int GetModel() = 0;
    virtual int CanTurnModulePowerOn(int nModuleId) = 0;
    // The magnetic-stripe reader.
    virtual int CardOpen(int nType) = 0;
    virtual int CardClose(int hPort) = 0;
    virtual int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) = 0;
    // Serial ports (the barcode engine's data port).
    virtual int ComOpen(const WCHAR* pszPort, int nBaudRate) = 0;
    virtual int ComClose(int hPort) = 0;
    virtual int ComWrite(int hPort, const BYTE* pData, int cbData) = 0;
    virtual int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) = 0;
    // The calls of the demonstrations kept in folders of their own; by
    // default those of a terminal without their devices.
    virtual CPrinterDemoCalls& Printer();
    virtual CSmartCardDemoCalls& SmartCard();
    virtual CCameraDemoCalls& Camera();
    virtual CBtFingerDemoCalls& BtFinger();
};

// The real ones.
class CDevCtlDemosCalls final : public CDemosCalls
{
public:
    int GetModel() override;
    int CanTurnModulePowerOn(int nModuleId) override;
    int CardOpen(int nType) override;
    int CardClose(int hPort) override;
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override;
    int ComOpen(const WCHAR* pszPort, int nBaudRate) override;
    int ComClose(int hPort) override;
    int ComWrite(int hPort, const BYTE* pData, int cbData) override;
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override;
    CPrinterDemoCalls& Printer() override;
    CSmartCardDemoCalls& SmartCard() override;
    CCameraDemoCalls& Camera() override;
    CBtFingerDemoCalls& BtFinger() override;
};
