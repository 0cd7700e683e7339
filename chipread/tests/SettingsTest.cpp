/*
 * Checks the order in which ChipReaderNameSetting picks the reader: the TVR_CHIPREAD_READER
 * environment variable comes before the registry value ReaderName under the ChipRead key, and the
 * terminal fixture's reader name is used when neither is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Settings.h"
#include "core/Registry.h"
#include "core/testing/TerminalFixture.h"

using ChipReadSettingsTest = TerminalTest;

TEST_F(ChipReadSettingsTest, ReaderNameFromTheRegistryWithTheTerminalsReaderAsDefault)
{
    unsetenv("TVR_CHIPREAD_READER");
    EXPECT_EQ(ChipReaderNameSetting(), "SCR331DI [2]");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Tavrin\\ChipRead", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const std::wstring name = L"Virtual PCD 00 00";
    // The REG_SZ length is given in bytes and includes the terminating null.
    RegSetValueEx(hKey, L"ReaderName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                  DWORD((name.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
    EXPECT_EQ(ChipReaderNameSetting(), "Virtual PCD 00 00");
    setenv("TVR_CHIPREAD_READER", "Bench reader", 1);
    EXPECT_EQ(ChipReaderNameSetting(), "Bench reader");
    unsetenv("TVR_CHIPREAD_READER");
}
