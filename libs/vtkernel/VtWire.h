// The wire of the trading link between the trader library and the trading server: frames of a 20-byte
// head and a body, requests from the library and replies, events and notices from the server. Bodies
// are built of little-endian integers, doubles and length-prefixed byte strings (GBK text), with the
// trading records carried as their raw bytes. Header-only and free of dependencies: the library and the
// server both include it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vt {

inline constexpr uint32_t kMagic = 0x314B5456; // "VTK1"
inline constexpr uint32_t kMaxBody = 1u << 20;

#pragma pack(push, 1)
struct FrameHead {
    uint32_t magic;
    uint16_t kind;   // a Request, or kEventBase + trade event type, or a Notice
    uint16_t status; // events: the high word of the event (0 success)
    int32_t value;   // events: lParam when the event carries a number
    uint32_t reqId;  // requests: the library's number; answers carry it back
    uint32_t length; // of the body
};
#pragma pack(pop)
static_assert(sizeof(FrameHead) == 20);

enum Request : uint16_t {
    REQ_LOGIN = 1, // account, password, dynamic password, server index, library version
    REQ_RESUME,    // session token: the same session on a new connection
    REQ_LOGOUT,
    REQ_HEARTBEAT,
    REQ_SETTLEMENT, // date, kind (1 day, 2 month), at login
    REQ_SETTLEMENT_CONFIRM,
    REQ_CONTRACTS,
    REQ_ACCOUNT,    // date, flag
    REQ_POSITIONS,  // flag
    REQ_TRADES,     // from, to, flag
    REQ_ORDERS,     // flag
    REQ_PASSWORD,   // kind, old, new
    REQ_MAX_VOLUME, // contract, exchange, price, direction, offset, hedge
    REQ_POSITION_DETAIL,
    REQ_ORDER_INSERT, // order reference, contract, exchange, price, volume, direction, offset, hedge, type,
                      // text
    REQ_ORDER_ACTION, // the order record, text
    REQ_BROKER_NOTICE,
    REQ_SINGLE_POSITION,  // contract, direction, hedge, flag
    REQ_SINGLE_ORDER,     // order reference
    REQ_MONEY_HISTORY,    // from, to
    REQ_TRADE_STATISTICS, // from, to
    REQ_BANKS,
    REQ_BANK_ACCOUNT,    // bank record
    REQ_TRANSFER_LIMIT,  // bank id, branch id
    REQ_BANK_BALANCE,    // bank record, bank text, funds password, bank password
    REQ_TRANSFER_DETAIL, // bank record, bank text
    REQ_BANK_TO_FUTURE,  // bank record, bank text, funds password, bank password, amount
    REQ_FUTURE_TO_BANK,
    REQ_CFMMC,
};

// Server frames that are not trade events.
enum Notice : uint16_t {
    NOTICE_SESSION = 0x7001, // after a login: session token, investor name and id, trade date, exchanges
                             // with their close-today flags, the next order reference
    NOTICE_HEARTBEAT = 0x7002,
    NOTICE_SESSION_ENDED = 0x7003, // the server ended the session: the library reports the link dropped
    NOTICE_ANSWER = 0x7004,        // the answer of an order insert, before its events: status 0 taken,
                                   // else refused at once (the body is the refusal's text)
};

inline constexpr uint16_t kEventBase = 0x8000;

// How the body of an event becomes the event's data.
enum EventForm : uint8_t {
    FORM_NONE = 0,        // no data (lParam is the value)
    FORM_BYTES = 1,       // the bytes as they stand (a record)
    FORM_TEXT = 2,        // a text, handed over zero-terminated
    FORM_FILE = 3,        // a text written to a temporary file; the data is the file's path
    FORM_FILE_BYTES = 4,  // a text file, then bytes after the path's zero (the funds reply)
    FORM_FLAGS_FILE = 5,  // 32 bytes of flags, then the path of a text file at byte 32 (the login reply)
    FORM_NOTICE_FILE = 6, // a text written to .\BrokerNote.txt; no data
    FORM_INT = 7,         // one 32-bit integer
};

class Writer {
public:
    Writer& U8(uint8_t v) { return Raw(&v, 1); }
    Writer& U16(uint16_t v) { return Raw(&v, 2); }
    Writer& I32(int32_t v) { return Raw(&v, 4); }
    Writer& U32(uint32_t v) { return Raw(&v, 4); }
    Writer& F64(double v) { return Raw(&v, 8); }
    Writer& Str(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    Writer& Raw(const void* p, size_t n) {
        data_.append(static_cast<const char*>(p), n);
        return *this;
    }
    const std::string& Data() const { return data_; }
    std::string Take() { return std::move(data_); }

private:
    std::string data_;
};

// Reads a body; any read past its end fails the reader and gives zeros or empty strings.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    uint8_t U8() { return Get<uint8_t>(); }
    uint16_t U16() { return Get<uint16_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    double F64() { return Get<double>(); }
    std::string Str() {
        uint32_t n = U32();
        if (!ok_ || n > data_.size() - at_) {
            ok_ = false;
            return std::string();
        }
        std::string s(data_.substr(at_, n));
        at_ += n;
        return s;
    }
    // Copies exactly n bytes into p (zeros when they are missing).
    bool Raw(void* p, size_t n) {
        if (!ok_ || n > data_.size() - at_) {
            ok_ = false;
            std::memset(p, 0, n);
            return false;
        }
        std::memcpy(p, data_.data() + at_, n);
        at_ += n;
        return true;
    }
    std::string_view Rest() const { return data_.substr(at_); }
    bool Ok() const { return ok_; }

private:
    template <typename T> T Get() {
        T v{};
        Raw(&v, sizeof(T));
        return v;
    }
    std::string_view data_;
    size_t at_ = 0;
    bool ok_ = true;
};

inline std::string Frame(uint16_t kind, uint16_t status, int32_t value, uint32_t reqId,
                         std::string_view body) {
    FrameHead h{kMagic, kind, status, value, reqId, static_cast<uint32_t>(body.size())};
    std::string out(reinterpret_cast<const char*>(&h), sizeof(h));
    out.append(body.data(), body.size());
    return out;
}

// The body of an event frame: its form, then the payload.
inline std::string EventBody(EventForm form, std::string_view payload) {
    std::string out(1, static_cast<char>(form));
    out.append(payload.data(), payload.size());
    return out;
}

} // namespace vt
