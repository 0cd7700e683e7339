// Start and stop of the service's monitors, in the order the service runs
// them. An init that fails leaves its monitor not running; its stop and
// wait-exit are then nothing.
#pragma once

void rtcInit();
void rtcStop();
void rtcWaitExit();

void batteryInit();
void batteryStop();
void batteryWaitExit();

void usbDiskInit();
void udiskStop();
void udiskWaitExit();
// 1 while the PC cable is plugged in (kept even when the USB dialog is off).
bool IsUsbCablePlugged();

void gprsInit();
void gprsStop();
void gprsWaitExit();

void timeInit();
void timeStop();
void timeWaitExit();

void bluetoothInit();
void bluetoothStop();
void bluetoothWaitExit();

void shutdownInit();
void shutdownStop();
void shutdownWaitExit();
