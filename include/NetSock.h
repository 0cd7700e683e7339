/* NetSock: the maker's small TCP socket library. A client socket connects
 * and reads on a thread of its own and tells a window about it with the
 * message WM_ESOCK_NOTIFY: wParam the event code, lParam a pointer to the
 * SOCKET the event is about (readable for the life of the process). Bytes
 * received wait in the socket's buffer until ESOCK_GetData takes them. */
#ifndef NETSOCK_H
#define NETSOCK_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WM_ESOCK_NOTIFY (0x0400 + 50)
#define ESOCK_EVT_CONNECTED 101
#define ESOCK_EVT_CLOSED 103
#define ESOCK_EVT_DATA 120

#ifndef INVALID_SOCKET
typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (~(SOCKET)0)
#endif

/* Starts connecting to a dotted IPv4 address and port; the window gets
 * ESOCK_EVT_CONNECTED, or ESOCK_EVT_CLOSED when the connection fails.
 * INVALID_SOCKET when the address is not dotted IPv4 or no socket is left. */
SOCKET ESOCK_Connect(HWND hNotify, const char* pszAddress, WORD nPort) TVR_NOTHROW;
/* Sends all bytes; the count sent, -1 on failure. */
int ESOCK_Send(SOCKET s, const void* pData, int cbData) TVR_NOTHROW;
/* The number of received bytes waiting; 0 for an unknown socket. */
int ESOCK_GetDataLength(SOCKET s) TVR_NOTHROW;
/* Copies at most cbRoom and at most cbLength waiting bytes and takes them
 * from the buffer; the number copied. */
int ESOCK_GetData(SOCKET s, void* pBuffer, int cbRoom, int cbLength) TVR_NOTHROW;
/* Closes the connection and forgets the socket; nothing for an unknown one. */
void ESOCK_CloseSocket(SOCKET s) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif
#endif
