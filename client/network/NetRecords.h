// Records of the quote network: frame header, login body, login reply and login record, the request
// record, the queued socket notification; and the message numbers the network code posts.
#pragma once

#include "platform/Messages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Message of every socket notification to the socket window.
inline constexpr uint32_t WM_SOCKET_NOTIFY = 883;
inline constexpr uint32_t WM_LINK_STATE = plat::WM_USER + 1503;
inline constexpr uint32_t WM_LOGIN_CONNECTING = plat::WM_USER + 1704;
inline constexpr uint32_t WM_LOGIN_LINKING = plat::WM_USER + 1705;
// Progress of the login downloads (lParam: the step).
inline constexpr uint32_t WM_LOGIN_STEP = plat::WM_USER + 1707;

inline constexpr int kMaxFrameBody = 8192;
inline constexpr int kFrameHeadSize = 10;
inline constexpr int kRecvBufferSize = kMaxFrameBody + kFrameHeadSize; // 8202
inline constexpr int kSendBufferSize = 2048;
inline constexpr int kDecompressCapacity = 16384;

inline constexpr uint8_t kFrameMarker = '&';
inline constexpr uint8_t kSlowNetMarker = '#';
inline constexpr uint8_t kFlagCompressed = 0x80;

#pragma pack(push, 1)

struct PKGHEAD {
    uint8_t marker;
    uint8_t type;
    uint8_t packetCount;
    uint8_t packetIndex;
    uint16_t bodyLength;
    uint16_t sequence;
    uint8_t flags;
    uint8_t reserved;
};
static_assert(sizeof(PKGHEAD) == 10);
static_assert(offsetof(PKGHEAD, bodyLength) == 4 && offsetof(PKGHEAD, sequence) == 6);
static_assert(offsetof(PKGHEAD, flags) == 8);

// One entry of the socket event queue, laid out as the 32-bit window message record.
struct SOCKMSG {
    uint32_t wnd;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    uint32_t time;
    int32_t ptX;
    int32_t ptY;
};
static_assert(sizeof(SOCKMSG) == 28);

struct LOGINBODY {
    char userName[16];
    char password[12];
    uint16_t one;
    uint32_t version;
    char clientName[12];
};
static_assert(sizeof(LOGINBODY) == 46);
static_assert(offsetof(LOGINBODY, one) == 28 && offsetof(LOGINBODY, version) == 30);

// Fixed part of the login reply (type 3); the counted blocks follow at offset 31.
struct LOGINREPLYHEAD {
    uint8_t redirect;
    uint8_t redirectAddr[4];
    uint32_t accountA;
    uint32_t sessionId;
    uint16_t accountB;
    uint32_t expiry;
    uint8_t blockBits;
    uint8_t unused[11];
};
static_assert(sizeof(LOGINREPLYHEAD) == 31);
static_assert(offsetof(LOGINREPLYHEAD, sessionId) == 9 && offsetof(LOGINREPLYHEAD, blockBits) == 19);

// Bits of the login reply's counted blocks.
enum : uint8_t {
    LOGIN_BLOCK_CLASS_RIGHTS = 0x01,
    LOGIN_BLOCK_NEWS_RIGHTS = 0x02,
    LOGIN_BLOCK_ACCOUNT_C = 0x04,
    LOGIN_BLOCK_ACCOUNT_D = 0x08,
    LOGIN_BLOCK_USER_RIGHTS = 0x10,
};

// Class rights of one market: which security classes the account may see.
struct MARKETRIGHT {
    uint16_t marketCode;
    uint32_t classMask;
};
static_assert(sizeof(MARKETRIGHT) == 6);

inline constexpr int kMaxMarketRights = 96;

// The login record, also written to ..\cfg\dsinfo.dat.
struct LOGINRECORD {
    uint32_t accountA;
    MARKETRIGHT classRights[kMaxMarketRights];
    uint8_t newsRights[16];
    uint32_t accountC[50];
    uint16_t accountD[50];
    uint8_t userRights[100];
    uint8_t serverAddr[4]; // network order: the bytes as printed
    uint32_t sessionId;
    uint16_t accountB;
    uint32_t expiry;
};
static_assert(sizeof(LOGINRECORD) == 1010);
static_assert(offsetof(LOGINRECORD, newsRights) == 580 && offsetof(LOGINRECORD, userRights) == 896);
static_assert(offsetof(LOGINRECORD, serverAddr) == 996 && offsetof(LOGINRECORD, expiry) == 1006);

// One server message of .\SYSMSG.TMP and .\RTMSG.TMP. A real-time message that is a news flash carries
// its headline in the message data: news type << 1 with bit 0 for an important item, the time
// (...mmdd | hhmm << 20, UTC) and the title; other messages leave these zero.
struct WEBMSG_ITEM {
    uint32_t id; // grows with time
    int32_t newsType;
    uint32_t newsTime;
    char title[80]; // GBK, NUL-terminated
    uint8_t reserved[14];
    char page[128]; // the message page under the web-news address, NUL-terminated
};
static_assert(sizeof(WEBMSG_ITEM) == 234);
static_assert(offsetof(WEBMSG_ITEM, title) == 12 && offsetof(WEBMSG_ITEM, page) == 106);

#pragma pack(pop)

// Request kinds of the info link.
enum : uint8_t {
    REQ_MKINFO = 3,
    REQ_MARKET_STATUS = 4,
    REQ_NAME_TABLE = 5,
    REQ_HISTORY_BARS = 8,
    REQ_TREND = 9,
    REQ_DETAIL = 10,
    REQ_WEIGHT = 12,
    REQ_TICKS = 13,
    REQ_LOGIN = 15,
    REQ_VERSION_CHECK = 18,
    REQ_CLIENT_VERSION = 19,
    REQ_WEB_MSG = 20,
    REQ_DATA = 22,
    REQ_CHANGE_PASSWORD = 25,
    REQ_CFG_FILE = 26,
    REQ_BLOCK_TYPES = 27,
    REQ_BLOCK_INDEX = 28,
    REQ_BLOCK_MEMBERS = 29,
    REQ_HISTORY_TREND = 30,
    REQ_TRADE_CODES = 31,
    REQ_FINANCE = 32,
    REQ_SPEED_TEST = 33,
    REQ_BONDS_INFO = 34,
    REQ_BOND_VALUE = 35,
};

// Wire types of frames on the info link that are not request kinds.
enum : uint8_t {
    INFO_TYPE_HEARTBEAT = 1,
    INFO_TYPE_ERROR = 2,
    INFO_TYPE_LOGIN = 3,
};

// The request record of the info client (kept in memory only). The caller's cookie and the lists a
// request owns are held by value or id here, never as pointers inside the fixed part.
struct INFOREQ {
    uint8_t kind;
    uint8_t pad0[3];
    int32_t a;
    int16_t b;
    uint16_t market;
    char code[24];
    int32_t c;
    int32_t d;
    int32_t e;
    uint8_t f[4];
    uint16_t g;
    uint16_t h;
    uint16_t i;
    uint16_t j;
    uint32_t requestNo;
    char fileName[80];
    uint32_t cookie;
    uint32_t tick;
};
static_assert(sizeof(INFOREQ) == 152);
static_assert(offsetof(INFOREQ, code) == 12 && offsetof(INFOREQ, c) == 36 && offsetof(INFOREQ, g) == 52);
static_assert(offsetof(INFOREQ, fileName) == 64 && offsetof(INFOREQ, cookie) == 144);

// Little-endian fields of reply bodies, read without alignment assumptions.
inline uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline double GetF64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
