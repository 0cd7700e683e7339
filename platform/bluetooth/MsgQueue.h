// Point-to-point message queues and the Bluetooth stack's notifications on
// them. Kept apart from the stack's other records so that a reader of the
// event records may name the event ids its own way.
#pragma once

#include "core/WinTypes.h"

typedef struct _MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;  // 0: no limit; a full queue drops what comes
    DWORD cbMaxMessage;
    BOOL bReadAccess;
} MSGQUEUEOPTIONS;

#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002

// Event classes of a subscription.
#define BTE_CLASS_CONNECTIONS 1
#define BTE_CLASS_PAIRING 2
#define BTE_CLASS_DEVICE 4
#define BTE_CLASS_STACK 8
#define BTE_CLASS_AVDTP 16

// A queue of this process; its handle is waitable, signalled while messages wait.
HANDLE CreateMsgQueue(const WCHAR* pszName, const MSGQUEUEOPTIONS* pOptions);
// Waits up to dwTimeoutMs for one message; FALSE with ERROR_TIMEOUT when none came.
BOOL ReadMsgQueue(HANDLE hQueue, void* pBuffer, DWORD cbBuffer, DWORD* pcbRead, DWORD dwTimeoutMs, DWORD* pdwFlags);
BOOL CloseMsgQueue(HANDLE hQueue);
// Subscribes the queue to the 72-byte stack event records of the classes,
// posted by every process of the terminal root.
HANDLE RequestBluetoothNotifications(DWORD dwClasses, HANDLE hQueue);
BOOL StopBluetoothNotifications(HANDLE hNotifications);
