// Records of the push link: frame types, the login and subscription bodies, the record heads and
// bodies of a record stream, change flags, the quote-ring slot, the take-over notice and the
// latency-log unit; and the WM_DATA_NOTIFY codes the push client sends to the main frame.
#pragma once

#include "marketdata/MarketData.h"
#include "network/NetRecords.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t WM_DATA_NOTIFY = plat::WM_USER + 1002;

// WM_DATA_NOTIFY wParam: kind | class << 16.
inline constexpr uint32_t DATA_OPEN_VIEW = 0;
inline constexpr uint32_t DATA_SERVER_TIME = 2;
inline constexpr uint32_t DATA_MARKET_STATE = 3;
inline constexpr uint32_t DATA_QUOTE = 0x10005;
inline constexpr uint32_t DATA_STATIC = 0x10006;
inline constexpr uint32_t DATA_NOTICE = 0x20000;
inline constexpr uint16_t NOTICE_FORCED_RESTART = 12230;

// WM_LINK_STATE wParam of a session taken over by a same-name login.
inline constexpr uint32_t LINK_STATE_TAKEOVER = 2;

inline constexpr uint16_t kDefaultPushPort = 13793;
inline constexpr int kMaxSubscription = 256;
inline constexpr int kQuoteRingSize = 1024;

enum : uint8_t {
    PUSH_FRAME_HEARTBEAT = 1,
    PUSH_FRAME_QUOTES = 8,
    PUSH_FRAME_TAKEOVER = 52,
    PUSH_FRAME_SUBSCRIBE = 100,
    PUSH_FRAME_LOGIN = 103,
};

enum : uint8_t {
    PUSHREC_QUOTE1 = 1,
    PUSHREC_QUOTE5 = 2,
    PUSHREC_QUOTE10 = 3,
    PUSHREC_QUOTE3 = 4,
    PUSHREC_QUOTE1S = 5,
    PUSHREC_QUOTE5S = 6,
    PUSHREC_TRADE = 10,
    PUSHREC_STATIC = 11,
    PUSHREC_EXTENDED = 12,
    PUSHREC_WEBMSG = 30,
    PUSHREC_SERVERTIME = 31,
    PUSHREC_MARKETSTATE = 32,
    PUSHREC_NOTICE = 40,
};

enum : uint32_t {
    QUOTE_CHG_LAST = 0x1,
    QUOTE_CHG_CURVOL = 0x2,
    QUOTE_CHG_BID1 = 0x8,
    QUOTE_CHG_ASK1 = 0x10,
    QUOTE_CHG_BIDVOL1 = 0x20,
    QUOTE_CHG_ASKVOL1 = 0x40,
    QUOTE_CHG_VOLUME = 0x80,
    QUOTE_CHG_TRADE = 0x100,
    QUOTE_CHG_BUY = 0x200,
    QUOTE_CHG_SELL = 0x400,
    QUOTE_CHG_STATIC = 0x800,
    QUOTE_CHG_BIDN = 0x1000,
    QUOTE_CHG_ASKN = 0x2000,
    QUOTE_CHG_BIDVOLN = 0x4000,
    QUOTE_CHG_ASKVOLN = 0x8000,
    QUOTE_CHG_OPTIONS = 0x10000,
    // The record filled a quote that held nothing yet (after the start or a market's reset): its fields
    // are new, not changed, and no list lights them up.
    QUOTE_FIRST_VALUE = 0x20000,
    QUOTE_CHG_BOOK_MASK = 0x78 | 0xF000, // not computed for index-like classes
};

// Field ids of extended (option) records.
enum : uint16_t {
    OPTFIELD_HIST_VOLATILITY = 6,
    OPTFIELD_EXERCISE_STYLE = 3003,
    OPTFIELD_EXPIRY = 3005,
    OPTFIELD_IMPLIED_VOLATILITY = 3008,
    OPTFIELD_DELTA = 3009,
    OPTFIELD_GAMMA = 3010,
    OPTFIELD_RHO = 3011,
    OPTFIELD_THETA = 3012,
    OPTFIELD_VEGA = 3013,
};

// Record head: type in the low 6 bits, body length in the high 10.
inline constexpr uint8_t PushRecType(uint16_t head) {
    return static_cast<uint8_t>(head & 0x3F);
}
inline constexpr int PushRecLength(uint16_t head) {
    return head >> 6;
}
inline constexpr uint16_t MakePushRecHead(uint8_t type, int length) {
    return static_cast<uint16_t>((type & 0x3F) | (static_cast<uint32_t>(length) << 6));
}

#pragma pack(push, 1)

struct PUSHLOGIN {
    uint16_t version; // 1
    uint32_t sessionId;
    char account[16];
    uint8_t zero[64];
};
static_assert(sizeof(PUSHLOGIN) == 86);
static_assert(offsetof(PUSHLOGIN, sessionId) == 2 && offsetof(PUSHLOGIN, account) == 6);

struct PUSHSUBENTRY {
    uint16_t market; // market code on the wire
    uint16_t index;
};
static_assert(sizeof(PUSHSUBENTRY) == 4);

struct PUSHSUBSCRIBE {
    PUSHSUBENTRY entries[kMaxSubscription];
    uint16_t count;
    uint16_t newCount;
    uint16_t zero;
};
static_assert(sizeof(PUSHSUBSCRIBE) == 1030);
static_assert(offsetof(PUSHSUBSCRIBE, count) == 1024 && offsetof(PUSHSUBSCRIBE, newCount) == 1026);

// Fixed part of quote records 1 to 4; N bid levels and N ask levels follow.
struct PUSHQUOTE {
    uint16_t market;
    uint32_t time; // hhmmss
    uint32_t high;
    uint32_t low;
    uint32_t last;
    double volume;
    uint32_t openInterest;
    double amount;
    float lastVolume;
    char code[21];
    uint32_t average;
};
static_assert(sizeof(PUSHQUOTE) == 67);
static_assert(offsetof(PUSHQUOTE, volume) == 18 && offsetof(PUSHQUOTE, openInterest) == 26);
static_assert(offsetof(PUSHQUOTE, amount) == 30 && offsetof(PUSHQUOTE, lastVolume) == 38);
static_assert(offsetof(PUSHQUOTE, code) == 42 && offsetof(PUSHQUOTE, average) == 63);

// Fixed part of quote records 5 and 6 (with the settlement price).
struct PUSHQUOTES {
    uint16_t market;
    uint32_t time;
    uint32_t high;
    uint32_t low;
    uint32_t last;
    uint32_t settle;
    double volume;
    uint32_t openInterest;
    double amount;
    float lastVolume;
    char code[21];
    uint32_t average;
};
static_assert(sizeof(PUSHQUOTES) == 71);
static_assert(offsetof(PUSHQUOTES, settle) == 18 && offsetof(PUSHQUOTES, volume) == 22);
static_assert(offsetof(PUSHQUOTES, openInterest) == 30 && offsetof(PUSHQUOTES, amount) == 34);
static_assert(offsetof(PUSHQUOTES, lastVolume) == 42 && offsetof(PUSHQUOTES, code) == 46);
static_assert(offsetof(PUSHQUOTES, average) == 67);

struct PUSHTRADE {
    uint16_t market;
    uint32_t time;
    uint32_t high;
    uint32_t low;
    uint32_t last;
    double volume;
    double amount;
    uint8_t unused1[6];
    int16_t extra[3];
    uint8_t unused2[4];
    char code[21];
};
static_assert(sizeof(PUSHTRADE) == 71);
static_assert(offsetof(PUSHTRADE, amount) == 26 && offsetof(PUSHTRADE, extra) == 40);
static_assert(offsetof(PUSHTRADE, code) == 50);

struct PUSHSTATIC {
    uint16_t market;
    uint8_t quoteHead[32]; // STKQUOTE bytes 0 to 31
    char code[21];
    double avgVolume;
    uint8_t unused[8];
};
static_assert(sizeof(PUSHSTATIC) == 71);
static_assert(offsetof(PUSHSTATIC, code) == 34 && offsetof(PUSHSTATIC, avgVolume) == 55);

struct PUSHEXTHEAD {
    uint16_t market;
    char code[21];
};
static_assert(sizeof(PUSHEXTHEAD) == 23);

struct PUSHEXTITEM {
    uint16_t field;
    double value;
};
static_assert(sizeof(PUSHEXTITEM) == 10);

struct PUSHSERVERTIME {
    uint16_t market;
    uint32_t date; // yyyymmdd
    uint32_t time; // hhmmss
};
static_assert(sizeof(PUSHSERVERTIME) == 10);

struct PUSHMARKETSTATE {
    uint16_t market;
    uint8_t status;
    uint32_t date;
    uint32_t time;
};
static_assert(sizeof(PUSHMARKETSTATE) == 11);

struct PUSHNOTICE {
    uint16_t code;
    uint8_t rest[72];
};
static_assert(sizeof(PUSHNOTICE) == 74);

inline constexpr int kPushWebMsgLength = 86;

// Body of a take-over frame (type 52).
struct PUSHTAKEOVER {
    uint32_t sessionId;
    uint8_t unused[16];
    char text[128]; // NUL-terminated, GBK
};
static_assert(sizeof(PUSHTAKEOVER) == 148);
static_assert(offsetof(PUSHTAKEOVER, text) == 20);

// One slot of the quote ring.
struct QZMSGPKG {
    STKPTR stock;
    uint32_t flags;
};
static_assert(sizeof(QZMSGPKG) == 8);

// Where the push client's security updates go on the UI thread: the main frame installs its receiver,
// which is called for each update as a sent WM_DATA_NOTIFY (kind DATA_QUOTE or DATA_STATIC, the ring
// slot) would be handled, without the message's look-up of the window, and readEnd once the frames of
// a read that brought updates are done. With none installed the message is sent to NetMainFrame().
using QuoteReceiver = void (*)(void* context, uint32_t kind, const QZMSGPKG* slot);
using QuoteReadEnd = void (*)(void* context);
void SetQuoteReceiver(QuoteReceiver receiver, QuoteReadEnd readEnd, void* context);
// The frame's DATA_SERVER_TIME: the newest server time the push link has told (UTC minutes of the day), or
// the message's own when none waits. The link posts one message at a time; its time may have moved on
// since.
intptr_t TakeServerTime(intptr_t posted);

// One sample of the latency log.
struct DataLogUnit {
    uint32_t quoteTime;   // hhmmss * 1000 + milliseconds, from ask 1
    uint32_t receiveTime; // hour * 10^7 + minute * 10^5 + second * 1000 + millisecond
    uint32_t bidPrice;
    uint32_t bidVolume;

    DataLogUnit() = default;
    DataLogUnit(uint32_t askPrice, uint32_t askVolume, uint32_t bid, uint32_t bidVol, uint32_t received)
        : quoteTime(askPrice * 1000 + askVolume), receiveTime(received), bidPrice(bid), bidVolume(bidVol) {}
};
static_assert(sizeof(DataLogUnit) == 16);

#pragma pack(pop)

// Body length of each record type; 0 for a type without a fixed length, -1 for an unknown type.
inline constexpr int PushRecordLength(uint8_t type) {
    switch (type) {
    case PUSHREC_QUOTE1:
        return 83;
    case PUSHREC_QUOTE5:
        return 147;
    case PUSHREC_QUOTE10:
        return 227;
    case PUSHREC_QUOTE3:
        return 115;
    case PUSHREC_QUOTE1S:
        return 87;
    case PUSHREC_QUOTE5S:
        return 151;
    case PUSHREC_TRADE:
        return 71;
    case PUSHREC_STATIC:
        return 71;
    case PUSHREC_EXTENDED:
        return 0;
    case PUSHREC_WEBMSG:
        return kPushWebMsgLength;
    case PUSHREC_SERVERTIME:
        return 10;
    case PUSHREC_MARKETSTATE:
        return 11;
    case PUSHREC_NOTICE:
        return 74;
    default:
        return -1;
    }
}

// Book levels of quote record types 1 to 6, 0 for other types.
inline constexpr int PushQuoteLevels(uint8_t type) {
    switch (type) {
    case PUSHREC_QUOTE1:
        return 1;
    case PUSHREC_QUOTE5:
        return 5;
    case PUSHREC_QUOTE10:
        return 10;
    case PUSHREC_QUOTE3:
        return 3;
    case PUSHREC_QUOTE1S:
        return 1;
    case PUSHREC_QUOTE5S:
        return 5;
    default:
        return 0;
    }
}
static_assert(PushRecordLength(PUSHREC_QUOTE10) == sizeof(PUSHQUOTE) + 16 * 10);
static_assert(PushRecordLength(PUSHREC_QUOTE5S) == sizeof(PUSHQUOTES) + 16 * 5);
