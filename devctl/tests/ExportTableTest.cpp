/*
 * Checks that libDevCtl.so exports every function that programs bind by name and keeps its helpers
 * hidden, then that exports whose platform services are absent return their failure values, and
 * finally the Wi-Fi signal classes. Each test loads the library fresh on its own terminal root
 * through CDevCtlLibrary.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "../../platform/services/utilbase/UtilBaseTesting.h"
#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "core/testing/TerminalFixture.h"

using ExportTableTest = TerminalTest;

TEST_F(ExportTableTest, EveryExportIsBoundByName)
{
    // The full set of names programs look up with dlsym; each one must resolve.
    const char* const NAMES[] = {
    "BT_CloseVirtualComPort", "BT_CreateClientVirtualCOMPort", "BT_CreateSerialPortServer",
    "BT_CreateServerVirtualCOMPort", "BT_CreateServerVirtualCOMPortEx", "BT_DeregisterComService",
    "BT_EnableScanVisible", "BT_ExitService", "BT_InitService", "BT_RegisterComService", "BT_RevokePIN",
    "BT_ShowInfoDlg", "BT_StartScanDevice", "CARD_Close", "CARD_Open", "CARD_ParseSwapData", "CARD_Read",
    "CARD_ReadSwapString", "CARD_Write", "COM_Close", "COM_Open", "COM_Read", "COM_Write", "CRX_Close",
    "CRX_Open", "DEV_GetModel", "DEV_GetModulesInfo", "DEV_GetSoftwareVersion", "DISP_GetCurrScreenAngle",
    "DISP_GetNarrowScreenAngle", "DISP_GetWideScreenAngle", "DISP_RotateScreen", "GPRS_CreateDialEntry",
    "GPRS_Dial", "GPRS_EnableAdjustTime", "GPRS_GetConnMgtState", "GPRS_GetConnectionIP",
    "GPRS_GetConnectionsNum", "GPRS_GetEntryConnection", "GPRS_GetEntryDialParams", "GPRS_GetEntryProperties",
    "GPRS_HangupAllConnections", "GPRS_HangupConnection", "GPRS_HangupEntryConnection",
    "GPRS_IsConnMgtSvcStarted", "GPRS_IsConnected", "GPRS_IsEntryConnected", "GPRS_SetDialProperties",
    "GPRS_SetEntryDialParams", "GPRS_SetEntryProperties", "GPRS_ShowDetailInfoDlg", "GPRS_StartConnMgtSvc",
    "GPRS_StopConnMgtSvc", "GPS_Close", "GPS_GetAvailableSatellite", "GPS_GetDateTime", "GPS_GetHeight",
    "GPS_GetPosition", "GPS_GetSpeed", "GPS_GetVisibleSatelliteInfo", "GPS_Open", "GPS_Read", "GPS_ShowInfoDlg",
    "MTC_GetConnMgtState", "MTC_IsConnMgtSvcStarted", "MTC_IsConnected", "MTC_StartConnMgtSvc",
    "MTC_StopConnMgtSvc", "PHONE_GetPhoneInfo2", "PHONE_GetPhoneInfo", "PHONE_GetPhoneMsgCenter",
    "PHONE_GetPhoneNetProvider", "PHONE_GetPhoneNetType", "PHONE_GetPhonePinState",
    "PHONE_GetPhoneSignalDescription", "PHONE_GetPhoneSignals", "PHONE_GetPhoneTime", "PHONE_GetSignaleClass",
    "PHONE_GetSignaleClassValue", "PHONE_InitPhoneModule", "PHONE_LOCK_PHONE_COM", "PHONE_SetPhoneTimeFormat",
    "PHONE_UNLOCK_PHONE_COM", "PHONE_UnlockPhonePinCode", "PW_CanOpenModulePower", "PW_CanTurnModulePowerOn",
    "PW_GetModulePowerState", "PW_GetPowerPercent", "PW_GetPowerVoltage", "PW_GetWirelessPowerState",
    "PW_IsBackupBatteryOn", "PW_IsBatteryCharging", "PW_IsDoubleBattery", "PW_NeedCloseModulePower",
    "PW_OpenBackLight", "PW_OpenSymbolBarcode", "PW_OpenWirelessPower", "PW_ShowBatteryInfoDlg",
    "PW_ShowBatteryMsg", "PW_SwitchBattery", "PW_TurnOnWirelessModule", "SYB_BarcodeTriggerRead",
    "SYB_CloseBarcode", "SYB_OpenBarcode", "SYB_SetBarcodeBaudRate", "SYB_SetBarcodeTriggerMode",
    "USB_IsInActiveSyncMode", "USB_IsInLANMode", "VIBRA_Start", "VIBRA_Stop", "WIFI_AddToPreferredNetworkList",
    "WIFI_ExitService", "WIFI_GetAdapterIPInfo", "WIFI_GetAllNetworkInfo", "WIFI_GetCurrentActiveNetwork",
    "WIFI_GetFirstCardMACAddr", "WIFI_GetSignalClass", "WIFI_GetSignalDescript", "WIFI_GetWirelessCardName",
    "WIFI_InitService", "WIFI_IsFirstCardConnected", "WIFI_IsNetworkConnected", "WIFI_IsPreferredNetwork",
    "WIFI_RemovePreferredNetwork", "WIFI_SetNetworkPreferredOrder", "WIFI_SetNetworkToPreferred",
    "WIFI_ShowDetailInfoDlg",
    };
    CDevCtlLibrary devctl;
    for (const char* pszName : NAMES) EXPECT_TRUE(devctl.Exports(pszName)) << pszName;
    // Helpers of the library stay inside it.
    for (const char* pszName : {"DecodeSwapBinary", "ParseVisibleSatellites", "AtTokens", "SwitchSerialPort"})
        EXPECT_FALSE(devctl.Exports(pszName)) << pszName;
}

// Exports whose platform part is missing answer as on a terminal without it.
TEST_F(ExportTableTest, MissingServicesGiveTheirFailureResults)
{
    CDevCtlLibrary devctl;
    const WCHAR* pszNone = nullptr;
    // Creating or configuring a dial entry without the dialing service returns 610.
    EXPECT_EQ(devctl.Call<int>("GPRS_CreateDialEntry", L"GPRS", L"", L"*99#", pszNone, pszNone, pszNone, pszNone,
                               pszNone, pszNone, pszNone),
              610);
    EXPECT_EQ(devctl.Call<int>("GPRS_SetEntryProperties", pszNone, L"SW ATPPP Modem", pszNone, pszNone), 610);
    HRASCONN hConnection = reinterpret_cast<HRASCONN>(1);
    // An empty entry name returns 621.
    EXPECT_EQ(devctl.Call<int>("GPRS_Dial", static_cast<HWND>(nullptr), &hConnection, L"", pszNone, pszNone, pszNone,
                               pszNone, pszNone),
              621);
    // An entry the phone book does not hold.
    EXPECT_EQ(devctl.Call<int>("GPRS_Dial", static_cast<HWND>(nullptr), &hConnection, L"Office", pszNone, pszNone,
                               pszNone, pszNone, pszNone),
              623);
    // The handle starts at 1 so the test can see a failed dial reset it to null.
    EXPECT_EQ(hConnection, nullptr);
    // Without connections, these queries and the hang-up all return 0.
    EXPECT_EQ(devctl.Call<int>("GPRS_IsEntryConnected", L"GPRS"), 0);
    EXPECT_EQ(devctl.Call<int>("GPRS_HangupEntryConnection", L"GPRS"), 0);
    EXPECT_EQ(devctl.Call<int>("MTC_IsConnected"), 0);
    EXPECT_EQ(devctl.Call<int>("USB_IsInActiveSyncMode"), 0);

    // The buffers hold "kept" so the test can see that a failure, 55, leaves them unwritten.
    WCHAR szIp[16] = L"kept", szMask[16] = L"kept", szGateway[16] = L"kept";
    EXPECT_EQ(devctl.Call<int>("WIFI_GetAdapterIPInfo", L"card", szIp, szMask, szGateway), 55);
    EXPECT_STREQ(szIp, L"kept");
    EXPECT_EQ(devctl.Call<int>("WIFI_IsFirstCardConnected"), 0);

    // The Bluetooth stack is there but not bound yet.
    EXPECT_EQ(devctl.Call<int>("BT_ExitService"), 1);
    BT_ADDR address = 0x0012345678ABull;
    // Any nonzero value passes; the address only needs to be well formed.
    EXPECT_NE(devctl.Call<int>("BT_RevokePIN", &address), 0);  // nothing was revoked
    EXPECT_EQ(devctl.Call<int>("BT_DeregisterComService", ULONG(0)), 1);
    EXPECT_EQ(devctl.Call<int>("BT_StartScanDevice", static_cast<BT_SCAN_PARAM*>(nullptr)), 0);
    // 77 shows that the call writes 0 into the record number when it fails.
    ULONG nRecord = 77;
    EXPECT_EQ(devctl.Call<int>("BT_RegisterComService", static_cast<HANDLE>(nullptr), &nRecord), 0);
    EXPECT_EQ(nRecord, 0u);
}

TEST_F(ExportTableTest, WifiSignalClasses)
{
    CDevCtlLibrary devctl;
    // Only the listed values are pinned, for example -91 is class 0 while -90 is class 1, and -58
    // is class 4 while -57 is class 5.
    const struct { int nRssi, nClass; const WCHAR* pszText; } cases[] = {
        {-91, 0, L"NO SIGNAL"}, {-90, 1, L"VERY LOW"}, {-82, 1, L"VERY LOW"}, {-81, 2, L"LOW"}, {-71, 3, L"GOOD"},
        {-68, 3, L"GOOD"},      {-67, 4, L"VERY GOOD"}, {-58, 4, L"VERY GOOD"}, {-57, 5, L"EXCELLENT"}, {0, 5, L"EXCELLENT"}};
    for (const auto& c : cases) {
        EXPECT_EQ(devctl.Call<int>("WIFI_GetSignalClass", c.nRssi), c.nClass) << c.nRssi;
        WCHAR szText[16] = {};
        // The description is written into the caller's buffer, and that same pointer is returned.
        EXPECT_EQ(devctl.Call<WCHAR*>("WIFI_GetSignalDescript", c.nRssi, szText), szText);
        EXPECT_STREQ(szText, c.pszText);
    }
}
