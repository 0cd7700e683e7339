// Loads libDevCtl.so afresh for one test, on the test's own terminal root,
// and binds its exports by name as the programs do.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

class CDevCtlLibrary
{
public:
    CDevCtlLibrary()
    {
        m_pHandle = dlopen((std::string(TVR_BIN_DIR) + "/libDevCtl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_pHandle, nullptr) << dlerror();
    }
    ~CDevCtlLibrary()
    {
        if (m_pHandle) dlclose(m_pHandle);
    }
    template <typename R, typename... Args>
    R Call(const char* pszName, Args... args)
    {
        auto* pfn = reinterpret_cast<R (*)(Args...)>(dlsym(m_pHandle, pszName));
        if (!pfn) {
            ADD_FAILURE() << "no export " << pszName;
            return R();
        }
        return pfn(args...);
    }
    bool Exports(const char* pszName) { return dlsym(m_pHandle, pszName) != nullptr; }

private:
    void* m_pHandle = nullptr;
};
