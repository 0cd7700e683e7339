// What the stand-in's parts share among themselves.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "bluetooth/Bluetooth.h"

// ".terminal/bluetooth" of the current root, created on first use.
std::filesystem::path BthStateFolder();

bool BthStorePin(BT_ADDR address, std::span<const BYTE> pin);
bool BthForgetPin(BT_ADDR address);
bool BthStoreLinkKey(BT_ADDR address, std::span<const BYTE> key);
bool BthForgetLinkKey(BT_ADDR address);
ULONG BthPublishRecord(std::span<const BYTE> record);
bool BthRemoveRecord(ULONG nHandle);

// An RFCOMM link of the terminal, as a host stream socket.
struct BthLink {
    int fd = -1;
    BT_ADDR peer = 0;
    unsigned short hConnection = 0;
};

// Connects the terminal to a remote device's channel: the device must be in
// range (in the scenery); with bAuthenticate and a device that asks for a
// PIN, the link key or the stored PIN must match it (a failed pairing posts
// the authentication failure and a disconnection with reason 5). Posts the
// connection event. fd -1 with a Winsock error on failure.
BthLink BthConnect(BT_ADDR device, int nChannel, bool bAuthenticate, int* pnError);
// Listens on a channel of the local adapter (0, 254 or BT_PORT_ANY: the
// first free one, written back). -1 with a Winsock error on failure.
int BthListen(int* pnChannel, int* pnError);
// When an incoming link must pair: always (server ports), or only while the
// adapter's link authentication is on (server sockets).
enum class BthPinCheck { Always, WhileAuthenticating };
// Accepts one link on a listening socket, reading the peer's hello; when the
// link must pair, a PIN stored for the local adapter must match the one the
// peer entered (or a link key exist for the peer). fdWake readable ends the
// wait (fd -1).
BthLink BthAccept(int fdListen, int fdWake, BthPinCheck check);
// Closes a link and posts its disconnection.
void BthCloseLink(BthLink& link, BYTE reason);
// Removes the socket file of a listening socket and closes it.
void BthCloseListener(int fd, int nChannel);

int BthWsaError();
void BthSetWsaError(int nError);
