// Test support: each test runs on a fresh terminal root in a temporary folder
// with the virtual clock, so it advances time instead of sleeping.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

class TerminalTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Root() const { return m_root; }
    // Host path of a terminal path, for checks from outside the system.
    std::filesystem::path Host(const char* pszRelative) const { return m_root / pszRelative; }

    // Whether the test uses the virtual clock (the default).
    virtual bool UsesVirtualClock() const { return true; }

private:
    std::filesystem::path m_root;
};

// A fresh root folder under the host's temporary folder.
std::filesystem::path MakeTemporaryRoot();
