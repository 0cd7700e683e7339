// The terminal's user-notification database, as far as programs use it:
// programs registered to be started at system events. The registrations are
// the terminal's (kept in its registry), so every process of a root sees the
// same ones. Nothing starts the programs: no system event is simulated.
#pragma once

#include "core/WinTypes.h"

#define NOTIFICATION_EVENT_NONE 0
#define NOTIFICATION_EVENT_TIME_CHANGE 1
#define NOTIFICATION_EVENT_SYNC_END 2
#define NOTIFICATION_EVENT_DEVICE_CHANGE 7
#define NOTIFICATION_EVENT_RS232_DETECTED 9
#define NOTIFICATION_EVENT_RESTORE_END 10
#define NOTIFICATION_EVENT_WAKEUP 11
#define NOTIFICATION_EVENT_TZ_CHANGE 12

// Registers the program to be started at the event; NOTIFICATION_EVENT_NONE
// clears every registration of that program. A registration already held is
// not made twice. Fails (ERROR_INVALID_PARAMETER) without a program name or
// with an event out of range.
BOOL CeRunAppAtEvent(const WCHAR* pwszAppName, LONG lWhichEvent);

// The number of registered notifications in *pcHandlesNeeded; with a buffer
// of at least that many, also their handles (numbers that stay valid until
// the registrations change). A buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER and still gives the number.
BOOL CeGetUserNotificationHandles(HANDLE* rghNotifications, DWORD cHandles, DWORD* pcHandlesNeeded);
