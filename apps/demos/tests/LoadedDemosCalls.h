// The demonstrations' serial and card calls bound to a copy of libDevCtl.so
// loaded for one test, on the test's terminal; the rest stay the fakes'.
#pragma once

#include <dlfcn.h>

#include <string>

#include "FakeDemosCalls.h"

class CLoadedDemosCalls : public CFakeDemosCalls
{
public:
    // Loads libDevCtl.so from the test build's binary folder: RTLD_NOW resolves every symbol at
    // load, and RTLD_LOCAL keeps them out of the global namespace. A load that fails records a
    // test failure and leaves m_pLibrary null, but the object is still built.
    CLoadedDemosCalls() : m_pLibrary(dlopen((std::string(TVR_BIN_DIR) + "/libDevCtl.so").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_pLibrary, nullptr) << dlerror();
    }
    ~CLoadedDemosCalls() override
    {
        if (m_pLibrary) dlclose(m_pLibrary);
    }
    int ComOpen(const WCHAR* pszPort, int nBaudRate) override
    {
        // The demonstrations pass only the port and baud rate; the five remaining arguments of
        // COM_Open are fixed here for every open.
        return Bind<int (*)(const WCHAR*, int, int, int, int, int, int)>("COM_Open")(pszPort, nBaudRate, 0, 8, 0, 50, 0);
    }
    int ComClose(int hPort) override { return Bind<int (*)(int)>("COM_Close")(hPort); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return Bind<int (*)(int, const BYTE*, int)>("COM_Write")(hPort, pData, cbData);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return Bind<int (*)(int, BYTE*, int)>("COM_Read")(hPort, pBuffer, cbBuffer);
    }
    int CardOpen(int nType) override { return Bind<int (*)(int)>("CARD_Open")(nType); }
    int CardClose(int hPort) override { return Bind<int (*)(int)>("CARD_Close")(hPort); }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        return Bind<int (*)(int, WCHAR*, int)>("CARD_ReadSwapString")(hPort, pszText, nCapacity);
    }

protected:
    // Looks the name up in the loaded library on each call. F must match the exported signature,
    // because reinterpret_cast does not check it.
    template <typename F>
    F Bind(const char* pszName)
    {
        return reinterpret_cast<F>(dlsym(m_pLibrary, pszName));
    }

private:
    // Owned by this object and closed by the destructor; null when the load failed.
    void* m_pLibrary;
};
