// The request ring of the info client and the account's rights tables.
#include "RequestQueue.h"
#include "DayAnswers.h"

#include "NetConfig.h"
#include "TNormalClnt.h"
#include "marketdata/StockLookup.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstring>
#include <map>

// Requests wait in one process-wide ring and are sent a few at a time. EnqueueRequest weeds out
// repeats and appends, PumpRequests sends while fewer than kMaxInFlight are out, and
// CompleteRequest matches each finished reply to the oldest request in flight and pumps again.
// Answered slots stay behind for a while, so that a repeated question can be recognised. Lists too
// long for a slot live in a map under an id, owned by the request that carries it. The rights
// tables are separate and only answer look-ups. Nothing here takes a lock, so calls must not
// overlap.
TNormalClnt* QueueClient = nullptr;

namespace {

// The indexes cut the ring into answered [oldest, inFlight), in flight [inFlight, next) and queued
// [next, end). They wrap from 255 to 0 by themselves, so loops compare with != and never with <. A
// request changes state by an index moving past it; the slot itself is not copied.
struct Ring {
    INFOREQ slots[kRequestRingSize];
    uint8_t oldest = 0;   // oldest kept (answered) slot
    uint8_t inFlight = 0; // first in-flight slot
    uint8_t next = 0;     // next to send
    uint8_t end = 0;      // first free slot
    uint32_t count = 0;   // queued + in flight
};

Ring& Q() {
    static Ring ring{};
    return ring;
}

MARKETRIGHT g_rights[kMaxMarketRights]{};
uint8_t g_news[16]{};

std::map<int32_t, std::vector<uint32_t>>& Lists() {
    static std::map<int32_t, std::vector<uint32_t>> lists;
    return lists;
}
int32_t g_nextListId = 1;

// Unsigned subtraction keeps this right when the tick counter wraps: stamp 0xFFFFFFF0 and now 0x10
// give 32 ms.
bool OlderThan(uint32_t stamp, uint32_t now, uint32_t ms) {
    return now - stamp >= ms;
}

bool SameSecurity(const INFOREQ& a, const INFOREQ& b) {
    return a.market == b.market && strncmp(a.code, b.code, sizeof(a.code)) == 0;
}

// Only REQ_DATA uses d as a list id. The release sets it to 0, so a second call on the same slot
// does nothing.
void ReleaseListOf(INFOREQ& r) {
    if (r.kind == REQ_DATA) ReleaseRequestList(r.d);
}

// Replaces a queued entry by r (the entry's list is released first).
void Replace(INFOREQ& slot, const INFOREQ& r) {
    ReleaseListOf(slot);
    slot = r;
}

enum Decision { Undecided, Drop, ReplaceIt };

// The decision of one queued entry for r.
Decision DecideQueued(const INFOREQ& e, const INFOREQ& r) {
    if (e.kind != r.kind) return Undecided;
    switch (r.kind) {
    case REQ_HISTORY_BARS:
        if (e.cookie == r.cookie) return e.a == r.a && SameSecurity(e, r) ? Drop : ReplaceIt;
        return e.a == r.a && SameSecurity(e, r) ? Drop : Undecided;
    case REQ_TICKS:
        if (SameSecurity(e, r) && e.c == r.c) return Drop;
        return e.cookie == r.cookie ? ReplaceIt : Undecided;
    case REQ_TREND:
    case REQ_DETAIL:
    case REQ_WEIGHT:
        if (SameSecurity(e, r)) return Drop;
        return e.cookie == r.cookie ? ReplaceIt : Undecided;
    case REQ_HISTORY_TREND:
        if (e.cookie == r.cookie) return SameSecurity(e, r) && e.c == r.c ? Drop : ReplaceIt;
        return SameSecurity(e, r) && e.c == r.c ? Drop : Undecided;
    case REQ_DATA:
        return e.cookie == r.cookie ? ReplaceIt : Undecided;
    default:
        return Undecided;
    }
}

// A request already sent can't be rewritten, so the cookie plays no part here: an equal question
// is dropped, a different one goes on to be queued.
bool DropsInFlight(const INFOREQ& e, const INFOREQ& r) {
    if (e.kind != r.kind) return false;
    switch (r.kind) {
    case REQ_HISTORY_BARS:
        return e.a == r.a && SameSecurity(e, r);
    case REQ_TICKS:
        return SameSecurity(e, r) && e.c == r.c;
    case REQ_TREND:
    case REQ_DETAIL:
    case REQ_WEIGHT:
        return SameSecurity(e, r);
    case REQ_HISTORY_TREND:
        return SameSecurity(e, r) && e.c == r.c;
    default:
        return false;
    }
}

// Ticks and trends count as answered only for kRecentAnswerMs; a weight request matches for as
// long as its slot is kept.
bool DropsAnswered(const INFOREQ& e, const INFOREQ& r, uint32_t now) {
    if (e.kind != r.kind) return false;
    switch (r.kind) {
    case REQ_TICKS:
        return SameSecurity(e, r) && e.c == r.c && !OlderThan(e.tick, now, kRecentAnswerMs);
    case REQ_TREND:
        return SameSecurity(e, r) && !OlderThan(e.tick, now, kRecentAnswerMs);
    case REQ_WEIGHT:
        return SameSecurity(e, r);
    default:
        return false;
    }
}

bool ScansAnswered(uint8_t kind) {
    return kind == REQ_TICKS || kind == REQ_TREND || kind == REQ_WEIGHT;
}

bool ScansInFlight(uint8_t kind) {
    return kind != REQ_DATA;
}

// Checks from the oldest in flight and stops at the first that is not overdue. An expired slot
// passes into the answered range with its tick unchanged.
void Expire(uint32_t now) {
    Ring& q = Q();
    while (q.inFlight != q.next && OlderThan(q.slots[q.inFlight].tick, now, kRequestExpiryMs)) {
        ReleaseListOf(q.slots[q.inFlight]);
        ++q.inFlight;
        if (q.count) --q.count;
    }
}

// A pending check over the queued and in-flight regions, then (for ticks and trends) the recent answers.
template <class Match> bool IsPending(uint8_t kind, bool recentAnswers, Match match) {
    Ring& q = Q();
    for (uint8_t i = q.inFlight; i != q.end; ++i)
        if (q.slots[i].kind == kind && match(q.slots[i])) return true;
    if (!recentAnswers) return false;
    uint32_t now = plat::TickCount();
    // Runs from the newest answer backwards, so the first one that is too old ends the search.
    for (uint8_t i = q.inFlight; i != q.oldest;) {
        --i;
        const INFOREQ& e = q.slots[i];
        if (OlderThan(e.tick, now, kRecentAnswerMs)) break;
        if (e.kind == kind && match(e)) return true;
    }
    return false;
}

bool CodeIs(const INFOREQ& e, const char* code, int marketIndex) {
    return e.market == marketIndex && strncmp(e.code, code, sizeof(e.code)) == 0;
}

} // namespace

// Returns 0, meaning no list, for null or empty input. The items are copied, so the caller's array
// may go at once.
int32_t AttachRequestList(const uint32_t* items, int count) {
    if (!items || count <= 0) return 0;
    int32_t id = g_nextListId++;
    if (g_nextListId <= 0) g_nextListId = 1;
    Lists()[id].assign(items, items + count);
    return id;
}

// The pointer holds until that list is released; adding other lists does not move it.
const std::vector<uint32_t>* FindRequestList(int32_t id) {
    auto it = Lists().find(id);
    return it == Lists().end() ? nullptr : &it->second;
}

// Clears only the id passed in. Another copy of the same request still holds the old number, which
// then finds nothing.
void ReleaseRequestList(int32_t& id) {
    if (id != 0) Lists().erase(id);
    id = 0;
}

int LiveRequestLists() {
    return static_cast<int>(Lists().size());
}

// A result of 0 marks a kind the queue does not accept; EnqueueRequest refuses it.
uint8_t ReplyTypeOfKind(uint8_t kind) {
    switch (kind) {
    case REQ_NAME_TABLE:
        return 51;
    case REQ_HISTORY_BARS:
        return 12;
    case REQ_TREND:
        return 10;
    case REQ_DETAIL:
        return 11;
    case REQ_WEIGHT:
        return 18;
    case REQ_TICKS:
        return 20;
    case REQ_WEB_MSG:
        return 120;
    case REQ_DATA:
        return 101;
    case REQ_CHANGE_PASSWORD:
        return 30;
    case REQ_HISTORY_TREND:
        return 31;
    case REQ_TRADE_CODES:
        return 34;
    case REQ_BONDS_INFO:
        return 121;
    case REQ_BOND_VALUE:
        return 123;
    default:
        return 0;
    }
}

// True only for a type that some request kind would be answered with, while no such request is in
// flight. Type 10 with no trend out gives true; type 52 belongs to no kind and gives false.
bool IsReplyUnrequested(uint8_t type) {
    if (type == INFO_TYPE_ERROR || type == 0) return false;
    bool queued = false;
    for (int kind = 1; kind < 256 && !queued; ++kind)
        queued = ReplyTypeOfKind(static_cast<uint8_t>(kind)) == type;
    if (!queued) return false;
    Ring& q = Q();
    for (uint8_t i = q.inFlight; i != q.next; ++i)
        if (ReplyTypeOfKind(q.slots[i].kind) == type) return false;
    return true;
}

// Returns 1 if r must be appended and 0 if it is settled, which includes having been written over
// a queued entry, so this is more than a query. Queued entries are searched newest first, and the
// first decision wins. fresh skips only the answered ones.
int IsDuplicateRequest(const INFOREQ& r, bool fresh) {
    Ring& q = Q();
    for (uint8_t i = q.end; i != q.next;) {
        --i;
        Decision d = DecideQueued(q.slots[i], r);
        if (d == Drop) return 0;
        if (d == ReplaceIt) {
            Replace(q.slots[i], r);
            return 0;
        }
    }
    if (ScansInFlight(r.kind))
        for (uint8_t i = q.next; i != q.inFlight;) {
            --i;
            if (DropsInFlight(q.slots[i], r)) return 0;
        }
    if (ScansAnswered(r.kind) && !fresh) {
        uint32_t now = plat::TickCount();
        for (uint8_t i = q.inFlight; i != q.oldest;) {
            --i;
            if (DropsAnswered(q.slots[i], r, now)) return 0;
        }
    }
    return 1;
}

// Takes over the request's list, releasing it on refusal. True also covers a request dropped as a
// duplicate.
bool EnqueueRequest(const INFOREQ& request, bool fresh) {
    INFOREQ r = request;
    if (ReplyTypeOfKind(r.kind) == 0) {
        ReleaseListOf(r);
        return false;
    }
    Ring& q = Q();
    // Overdue requests go first, otherwise they would use up room and swallow a new attempt as a
    // duplicate.
    Expire(plat::TickCount());
    // One slot stays free so that the 8-bit indexes never confuse a full ring with an empty one.
    if (q.count >= kRequestRingSize - 1) {
        ReleaseListOf(r);
        return false;
    }
    // A REQ_DATA that replaces a queued one hands its list to that slot; other kinds carry none.
    if (IsDuplicateRequest(r, fresh) == 1) {
        q.slots[q.end] = r;
        ++q.end;
        ++q.count;
        if (q.end == q.oldest) ++q.oldest; // the oldest answered request is forgotten
    }
    PumpRequests();
    return true;
}

void PumpRequests() {
    // A link still logging in (a reconnection's, on its own thread) is that thread's: the requests wait in
    // the ring until it runs asynchronously, when its first write event sends them.
    if (QueueClient && !QueueClient->IsAsync()) return;
    Ring& q = Q();
    // The cast keeps the distance right across the wrap: next 2 and inFlight 254 give 4.
    uint8_t f = static_cast<uint8_t>(q.next - q.inFlight);
    if (f >= kMaxInFlight) return;
    for (int n = kMaxInFlight - f; n > 0 && q.next != q.end; --n) {
        INFOREQ& slot = q.slots[q.next];
        slot.tick = plat::TickCount();
        if (QueueClient && QueueClient->SendRequest(slot) < 0) QueueClient->OnClose(0);
        // Must follow SendRequest, which is handed the slot with its list id still set.
        ReleaseListOf(slot);
        ++q.next;
    }
}

void NoteReplyProgress(const PKGHEAD& head) {
    Ring& q = Q();
    // The last packet is left to CompleteRequest: of three packets, indexes 0 and 1 restart the
    // expiry and 2 does not.
    if (q.inFlight == q.next || head.packetIndex + 1 >= head.packetCount) return;
    INFOREQ& r = q.slots[q.inFlight];
    // A reply under way keeps its request: the expiry counts from the latest packet.
    if (ReplyTypeOfKind(r.kind) == head.type) r.tick = plat::TickCount();
}

// Replies are taken in sending order. An error counts as the answer to the oldest request; a reply
// of another type leaves that request waiting.
void CompleteRequest(const PKGHEAD& head) {
    Ring& q = Q();
    if (q.inFlight == q.next) {
        PumpRequests();
        return;
    }
    INFOREQ& r = q.slots[q.inFlight];
    uint8_t expected = ReplyTypeOfKind(r.kind);
    if (head.type == INFO_TYPE_ERROR && r.kind == REQ_HISTORY_TREND) {
        const STKINFO* info = FindStkInfo(r.code, r.market & 0xFF);
        if (info) {
            struct {
                STKPTR p;
                uint32_t day;
            } notice{STKPTR(info), static_cast<uint32_t>(r.c)};
            // The notice lives on the stack, so it is sent rather than posted and its address must
            // not be kept. The request still counts as in flight meanwhile, so asking for the same
            // day again from the handler would be dropped.
            if (NetMainFrame())
                plat::SendMessage(NetMainFrame(), WM_INFO_NOTIFY, 31u << 16,
                                  reinterpret_cast<plat::LParam>(&notice));
        }
    }
    if (head.type == INFO_TYPE_ERROR || head.type == expected) {
        // From here the tick means the time of the answer, which the recent-answer checks measure
        // from.
        r.tick = plat::TickCount();
        ++q.inFlight;
        if (q.count) --q.count;
    }
    PumpRequests();
}

bool IsTickRequestPending(const char* code, int marketIndex, int held) {
    return IsPending(REQ_TICKS, true,
                     [&](const INFOREQ& e) { return CodeIs(e, code, marketIndex) && e.c == held; });
}

bool IsTrendRequestPending(const char* code, int marketIndex) {
    return IsPending(REQ_TREND, true, [&](const INFOREQ& e) { return CodeIs(e, code, marketIndex); });
}

// Unlike IsTrendRequestPending, this ignores recent answers and tells sent from queued.
int TrendRequestOut(const char* code, int marketIndex) {
    Ring& q = Q();
    auto isIt = [&](const INFOREQ& e) { return e.kind == REQ_TREND && CodeIs(e, code, marketIndex); };
    Expire(plat::TickCount()); // one whose answer is overdue is forgotten here, as at the next request
    for (uint8_t i = q.inFlight; i != q.next; ++i)
        if (isIt(q.slots[i])) return kTrendInFlight;
    for (uint8_t i = q.next; i != q.end; ++i)
        if (isIt(q.slots[i])) return kTrendQueued;
    return kTrendNone;
}

bool IsDetailRequestPending(const char* code, int marketIndex) {
    return IsPending(REQ_DETAIL, false, [&](const INFOREQ& e) { return CodeIs(e, code, marketIndex); });
}

bool IsBarRequestPending(const char* code, int marketIndex, int period) {
    return IsPending(REQ_HISTORY_BARS, false,
                     [&](const INFOREQ& e) { return CodeIs(e, code, marketIndex) && e.a == period; });
}

// Gives the market of the oldest match, or -1 with the outputs untouched; either pointer may be
// null.
int FindDataRequestInFlight(uint32_t* cookie, uint32_t* requestNo) {
    Ring& q = Q();
    for (uint8_t i = q.inFlight; i != q.next; ++i) {
        const INFOREQ& e = q.slots[i];
        if (e.kind != REQ_DATA) continue;
        if (cookie) *cookie = e.cookie;
        if (requestNo) *requestNo = e.requestNo;
        return e.market;
    }
    return -1;
}

// Slots are blanked in place, since taking them out would break the ranges. Requests queued or in
// flight are kept.
void ForgetDayAnswers(int marketIndex) {
    Ring& q = Q();
    for (uint8_t i = q.oldest; i != q.inFlight; ++i) {
        INFOREQ& e = q.slots[i];
        if (e.market == marketIndex && (e.kind == REQ_TREND || e.kind == REQ_TICKS || e.kind == REQ_DETAIL))
            e.kind = 0; // matches no request any more
    }
}

void ResetQueue() {
    Ring& q = Q();
    // Lists of requests still queued are released here so that none outlives its request.
    for (uint8_t i = q.next; i != q.end; ++i)
        ReleaseListOf(q.slots[i]);
    q.oldest = q.inFlight = q.next = q.end = 0;
    q.count = 0;
}

RequestQueueState GetRequestQueueState() {
    Ring& q = Q();
    RequestQueueState s{};
    s.count = static_cast<int>(q.count);
    s.inFlight = static_cast<uint8_t>(q.next - q.inFlight);
    s.queued = static_cast<uint8_t>(q.end - q.next);
    // Without the cast the int difference could be negative: inFlight 2 and oldest 250 must give
    // 8.
    s.answered = static_cast<uint8_t>(q.inFlight - q.oldest);
    return s;
}

// Index 0 is the oldest. The pointer leads into the ring, whose slots are reused, so it should not
// be kept.
const INFOREQ* InFlightRequest(int i) {
    Ring& q = Q();
    if (i < 0 || i >= static_cast<uint8_t>(q.next - q.inFlight)) return nullptr;
    return &q.slots[static_cast<uint8_t>(q.inFlight + i)];
}

// Clearing first means a shorter table leaves no earlier rights behind, and a null pointer leaves
// that table empty, granting nothing.
void SetAccountRights(const MARKETRIGHT* rights, int count, const uint8_t* news16) {
    ClearAccountRights();
    if (rights) std::memcpy(g_rights, rights, sizeof(MARKETRIGHT) * std::min(count, kMaxMarketRights));
    if (news16) std::memcpy(g_news, news16, sizeof(g_news));
}

void ClearAccountRights() {
    std::memset(g_rights, 0, sizeof(g_rights));
    std::memset(g_news, 0, sizeof(g_news));
}

// Class 0 is the mask's top bit: class 3 tests 0x10000000. The first entry with the market's code
// decides.
bool HasMarketRight(int marketIndex, int classIndex) {
    if (marketIndex < 0 || marketIndex >= 128 || classIndex < 0 || classIndex >= 32) return false;
    if (marketIndex >= GetMarketCount()) return false;
    int16_t code = GetMarketCode(marketIndex);
    for (const MARKETRIGHT& r : g_rights)
        if (static_cast<int16_t>(r.marketCode) == code) return (r.classMask >> (31 - classIndex)) & 1u;
    return false;
}

// Types count from 1 at the top bit of byte 0, so type 10 tests 0x40 of byte 1.
bool IsNewsTypeAllowed(int type) {
    if (type <= 0 || type > 128) return false;
    return (g_news[(type - 1) / 8] & (0x80 >> ((type - 1) % 8))) != 0;
}
