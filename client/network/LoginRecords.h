// Records and window messages of the login window, the login threads, the server dialogs and the relay
// listener.
#pragma once

#include "NetRecords.h"
#include "marketdata/DataCenter.h" // WM_DATACENTER_INIT
#include "marketdata/DataIO.h"     // WM_LOGIN_FAILED, WM_MARKET_LOADED
#include "platform/Messages.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t WM_LOGIN_DONE = plat::WM_USER + 1703;
inline constexpr uint32_t WM_LOGIN_VERSION = plat::WM_USER + 1706;
inline constexpr uint32_t WM_SPEEDTEST_RESULT = plat::WM_USER + 1708;
inline constexpr uint32_t WM_RELOGIN_DONE = plat::WM_USER + 1709;
inline constexpr uint32_t WM_LOGIN_CANCEL = plat::WM_USER + 1710;
inline constexpr uint32_t WM_LOGIN_ALL_FAILED = plat::WM_USER + 1711;

inline constexpr int kMaxServers = 32;

#pragma pack(push, 1)
// One quote server of .\Server.ini [RIGHT].
struct ServerEntry {
    uint16_t network;
    uint16_t port;
    char address[64];
    char company[32];
    char loginServer[64];
    uint16_t loginPort;
    char relayServer[64];
    uint16_t relayPort;
    int32_t speed;    // ms; 0 never measured, 2000 failed, -1 under test (never stored)
    int32_t attempts; // in the current pass of automatic changes; not stored
};
static_assert(sizeof(ServerEntry) == 240);
static_assert(offsetof(ServerEntry, loginServer) == 100 && offsetof(ServerEntry, speed) == 232);

// What the relay listener hands to the UI thread, which polls it.
struct RelayCapture {
    uint8_t ready;
    char line[127];
    int32_t port;
    int32_t error;
};
static_assert(sizeof(RelayCapture) == 136);
#pragma pack(pop)
