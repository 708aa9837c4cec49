// The push client's receive side without a socket: change flags from tables of successive quotes,
// record length checks, the quote ring, take-overs, decompression choice, clocks, market states,
// static, trade and option records, and notices.
#include "../../sim/common/WmcEncoder.h"
#include "PushFixture.h"
#include "foundation/BaseLib.h"
#include "network/NetConfig.h"
#include "network/PushServices.h"
#include "network/QuoteRing.h"
#include "network/TRealDataClnt.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Message {
    uint32_t msg;
    plat::WParam w;
    plat::LParam l;
    QZMSGPKG slot; // copy of the ring slot of a sent quote update
};

class PushRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver_ =
            plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
                Message m{msg, w, l, {}};
                // As the frame reads it: the newest server time the link has told.
                if (msg == WM_DATA_NOTIFY && w == DATA_SERVER_TIME) m.l = TakeServerTime(l);
                if (msg == WM_DATA_NOTIFY && (w == DATA_QUOTE || w == DATA_STATIC)) {
                    m.slot = *reinterpret_cast<const QZMSGPKG*>(l);
                    if (const STKQUOTE* q = m.slot.stock.GetQuote()) lastsSeen_.push_back(q->last);
                }
                if (msg == WM_LINK_STATE && w == LINK_STATE_TAKEOVER && l) {
                    takeoverText_ = reinterpret_cast<const PUSHTAKEOVER*>(l)->text;
                    MemFree(reinterpret_cast<void*>(l));
                }
                messages_.push_back(m);
                return plat::LResult(0);
            });
        SetNetMainFrame(receiver_);
        SetDecompressChoice(0);
    }
    void TearDown() override {
        SetNetMainFrame(0);
        plat::DestroyWindow(receiver_);
        GetPushServices() = PushServices{};
    }

    // Sends one frame of records through the frame reader; the bytes consumed.
    int Feed(const std::vector<uint8_t>& stream, uint8_t flags = 0, uint8_t marker = kFrameMarker,
             uint8_t type = PUSH_FRAME_QUOTES) {
        std::vector<uint8_t> frame = sim::PushFrame(type, stream, flags, marker);
        int n = client_.Feed(frame.data(), static_cast<int>(frame.size()));
        plat::ProcessPendingMessages();
        return n;
    }
    uint32_t LastFlags() const {
        for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
            if (it->msg == WM_DATA_NOTIFY && (it->w == DATA_QUOTE || it->w == DATA_STATIC))
                return it->slot.flags;
        return 0xFFFFFFFFu;
    }
    std::vector<Message> Posted(uint32_t msg) const {
        std::vector<Message> out;
        for (const Message& m : messages_)
            if (m.msg == msg && !(m.msg == WM_DATA_NOTIFY && (m.w == DATA_QUOTE || m.w == DATA_STATIC)))
                out.push_back(m);
        return out;
    }

    PushStore store_;
    TRealDataClnt client_;
    plat::WndHandle receiver_ = 0;
    std::vector<Message> messages_;
    std::vector<uint32_t> lastsSeen_; // the security's last price as each update was told
    std::string takeoverText_;
};

// ---- Change flags

struct FlagCase {
    const char* name;
    int security; // index in market 0: 0 futures, 1 index, 2 price-tick option
    QuoteSpec stored;
    QuoteSpec next;
    uint32_t flags;
};

QuoteSpec Q(uint32_t last, double volume, std::vector<BOOKLEVEL> bid, std::vector<BOOKLEVEL> ask,
            float lastVolume = 0, uint8_t type = PUSHREC_QUOTE5, const char* code = "CU2601") {
    QuoteSpec q;
    q.type = type;
    q.code = code;
    q.last = last;
    q.high = 1020;
    q.low = 990;
    q.volume = volume;
    q.lastVolume = lastVolume;
    q.bid = std::move(bid);
    q.ask = std::move(ask);
    return q;
}

const BOOKLEVEL B1{1009, 5}, A1{1010, 7};

const FlagCase kFlagCases[] = {
    {"identical quote", 0, Q(1010, 100, {B1}, {A1}), Q(1010, 100, {B1}, {A1}), 0},
    {"price only", 0, Q(1010, 100, {B1}, {A1}), Q(1011, 100, {B1}, {A1}), QUOTE_CHG_LAST},
    {"volume only, trade at the ask", 0, Q(1010, 100, {B1}, {A1}), Q(1010, 150, {B1}, {A1}),
     QUOTE_CHG_VOLUME | QUOTE_CHG_TRADE | QUOTE_CHG_BUY},
    {"volume rise with a trade at the bid", 0, Q(1010, 100, {B1}, {A1}), Q(1009, 150, {B1}, {A1}),
     QUOTE_CHG_LAST | QUOTE_CHG_VOLUME | QUOTE_CHG_TRADE | QUOTE_CHG_SELL},
    {"trade volume change", 0, Q(1010, 100, {B1}, {A1}, 3), Q(1010, 105, {B1}, {A1}, 5),
     QUOTE_CHG_CURVOL | QUOTE_CHG_VOLUME | QUOTE_CHG_TRADE | QUOTE_CHG_BUY},
    {"first quote on an empty record", 0, QuoteSpec{}, Q(1010, 100, {B1}, {A1}, 4),
     QUOTE_FIRST_VALUE | QUOTE_CHG_LAST | QUOTE_CHG_BID1 | QUOTE_CHG_ASK1 | QUOTE_CHG_TRADE | QUOTE_CHG_BUY},
    {"level 1 prices", 0, Q(1010, 100, {B1}, {A1}), Q(1010, 100, {{1008, 5}}, {{1011, 7}}),
     QUOTE_CHG_BID1 | QUOTE_CHG_ASK1},
    {"level 1 volumes", 0, Q(1010, 100, {B1}, {A1}), Q(1010, 100, {{1009, 9}}, {{1010, 1}}),
     QUOTE_CHG_BIDVOL1 | QUOTE_CHG_ASKVOL1},
    {"level 1 volume from zero", 0, Q(1010, 100, {{1009, 0}}, {A1}), Q(1010, 100, {B1}, {A1}), 0},
    {"deeper levels", 0, Q(1010, 100, {B1, {1008, 3}, {1007, 2}}, {A1, {1011, 4}}),
     Q(1010, 100, {B1, {1008, 3}, {1006, 2}}, {A1, {1011, 6}}), QUOTE_CHG_BIDN | QUOTE_CHG_ASKVOLN},
    {"deeper volumes and ask prices", 0, Q(1010, 100, {B1, {1008, 3}}, {A1, {1011, 4}}),
     Q(1010, 100, {B1, {1008, 1}}, {A1, {1012, 4}}), QUOTE_CHG_BIDVOLN | QUOTE_CHG_ASKN},
    {"levels beyond those carried are not compared", 0, Q(1010, 100, {B1, {1008, 3}}, {A1, {1011, 4}}),
     Q(1010, 100, {B1}, {A1}, 0, PUSHREC_QUOTE1), 0},
    {"index class compares no book", 1, Q(1000, 0, {}, {}, 0, PUSHREC_QUOTE1, "IDX01"),
     Q(1000, 0, {{999, 4}}, {{1001, 4}}, 0, PUSHREC_QUOTE1, "IDX01"), 0},
    {"index class: price alone is a trade", 1, Q(1000, 0, {}, {}, 0, PUSHREC_QUOTE1, "IDX01"),
     Q(1005, 0, {}, {}, 0, PUSHREC_QUOTE1, "IDX01"), QUOTE_CHG_LAST | QUOTE_CHG_TRADE | QUOTE_CHG_SELL},
    {"price-tick class: price alone is a trade", 2, Q(1010, 100, {B1}, {A1}, 0, PUSHREC_QUOTE5, "OPT01"),
     Q(1011, 100, {B1}, {A1}, 0, PUSHREC_QUOTE5, "OPT01"), QUOTE_CHG_LAST | QUOTE_CHG_TRADE | QUOTE_CHG_BUY},
    {"price-tick class: trade between the quotes", 2,
     Q(1010, 100, {{1000, 1}}, {{1020, 1}}, 0, PUSHREC_QUOTE5, "OPT01"),
     Q(1011, 100, {{1000, 1}}, {{1020, 1}}, 0, PUSHREC_QUOTE5, "OPT01"),
     QUOTE_CHG_LAST | QUOTE_CHG_TRADE | QUOTE_CHG_BUY},
    {"price-tick class: below the middle sells", 2,
     Q(1010, 100, {{1000, 1}}, {{1020, 1}}, 0, PUSHREC_QUOTE5, "OPT01"),
     Q(1009, 100, {{1000, 1}}, {{1020, 1}}, 0, PUSHREC_QUOTE5, "OPT01"),
     QUOTE_CHG_LAST | QUOTE_CHG_TRADE | QUOTE_CHG_SELL},
};

TEST_F(PushRecordTest, ChangeFlagsFollowTheDifferencesToTheStoredQuote) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        std::memset(&store_.Quote(0, c.security), 0, sizeof(STKQUOTE));
        if (c.stored.last || c.stored.volume || !c.stored.bid.empty())
            Feed(Stream({{c.stored.type, QuoteBody(c.stored)}}));
        Feed(Stream({{c.next.type, QuoteBody(c.next)}}));
        EXPECT_EQ(LastFlags(), c.flags) << std::hex << LastFlags();
        EXPECT_EQ(messages_.back().slot.stock.market, 0);
        EXPECT_EQ(messages_.back().slot.stock.index, c.security);
    }
}

TEST_F(PushRecordTest, SettlementChangeOfSettlementRecordsIsStaticFlag) {
    QuoteSpec a = Q(1010, 100, {B1}, {A1}, 0, PUSHREC_QUOTE5S);
    a.settle = 1000;
    Feed(Stream({{a.type, QuoteBody(a)}}));
    a.settle = 1002;
    Feed(Stream({{a.type, QuoteBody(a)}}));
    EXPECT_EQ(LastFlags(), QUOTE_CHG_STATIC);
    EXPECT_EQ(+store_.Quote(0, 0).settle, 1002u);
}

// Every quote record type puts each of its fields where it belongs: the figures, the settlement
// price of types 5 and 6, and its N book levels over the stored ones, the deeper stored levels kept.
TEST_F(PushRecordTest, EveryQuoteTypeStoresEachFieldInItsPlace) {
    const uint8_t types[] = {PUSHREC_QUOTE1, PUSHREC_QUOTE5,  PUSHREC_QUOTE10,
                             PUSHREC_QUOTE3, PUSHREC_QUOTE1S, PUSHREC_QUOTE5S};
    for (uint8_t type : types) {
        SCOPED_TRACE(static_cast<int>(type));
        std::memset(&store_.Quote(0, 0), 0, sizeof(STKQUOTE)); // each type on a fresh quote
        QuoteSpec deep = Q(1000, 10, {}, {}, 1, PUSHREC_QUOTE10);
        for (uint32_t i = 0; i < kBookLevels; ++i) {
            deep.bid.push_back({900 - i, 50 + i});
            deep.ask.push_back({1100 + i, 70 + i});
        }
        Feed(Stream({{deep.type, QuoteBody(deep)}}));
        const uint32_t settleBefore = store_.Quote(0, 0).settle; // a record without one keeps it
        const int levels = PushQuoteLevels(type);
        const bool withSettle = type == PUSHREC_QUOTE1S || type == PUSHREC_QUOTE5S;
        QuoteSpec r = Q(1013, 123.0, {}, {}, 2.5f, type);
        r.high = 1031;
        r.low = 987;
        r.settle = 1005;
        r.openInterest = 4321;
        r.amount = 98765.5;
        r.average = 1008;
        for (int i = 0; i < levels; ++i) {
            r.bid.push_back({1012u - static_cast<uint32_t>(i), 11u + static_cast<uint32_t>(i)});
            r.ask.push_back({1014u + static_cast<uint32_t>(i), 21u + static_cast<uint32_t>(i)});
        }
        Feed(Stream({{r.type, QuoteBody(r)}}));
        const STKQUOTE& q = store_.Quote(0, 0);
        EXPECT_EQ(+q.high, 1031u);
        EXPECT_EQ(+q.low, 987u);
        EXPECT_EQ(+q.last, 1013u);
        EXPECT_EQ(+q.volume, 123.0);
        EXPECT_EQ(+q.openInterest, 4321u);
        EXPECT_EQ(+q.amount, 98765.5);
        EXPECT_EQ(+q.lastVolume, 2.5f);
        EXPECT_EQ(+q.average, 1008u);
        EXPECT_EQ(+q.settle, withSettle ? 1005u : settleBefore);
        for (int i = 0; i < kBookLevels; ++i) {
            const bool fromRecord = i < levels;
            EXPECT_EQ(+q.bid[i].price, fromRecord ? r.bid[i].price : deep.bid[i].price) << "bid " << i;
            EXPECT_EQ(+q.bid[i].volume, fromRecord ? r.bid[i].volume : deep.bid[i].volume) << "bid " << i;
            EXPECT_EQ(+q.ask[i].price, fromRecord ? r.ask[i].price : deep.ask[i].price) << "ask " << i;
            EXPECT_EQ(+q.ask[i].volume, fromRecord ? r.ask[i].volume : deep.ask[i].volume) << "ask " << i;
        }
        EXPECT_EQ(LastFlags() & (QUOTE_CHG_BIDN | QUOTE_CHG_ASKN),
                  levels > 1 ? QUOTE_CHG_BIDN | QUOTE_CHG_ASKN : 0u);
    }
}

TEST_F(PushRecordTest, NewTradeShiftsTheLastTradesAndStampsTheChangeTime) {
    QuoteSpec a = Q(1010, 100, {B1, {1008, 3}, {1007, 3}}, {A1});
    a.time = 93005;
    Feed(Stream({{a.type, QuoteBody(a)}}));
    QuoteSpec b = Q(1012, 120, {{1011, 1}}, {{1013, 1}}, 20, PUSHREC_QUOTE1);
    b.time = 93010;
    Feed(Stream({{b.type, QuoteBody(b)}}));
    const STKPREVQUOTE& p = store_.Prev(0, 0);
    EXPECT_EQ(p.last[0], 1010); // the quote before the trade, as stored
    EXPECT_EQ(p.bid1[0], 1009);
    EXPECT_EQ(p.ask1[0], 1010);
    EXPECT_EQ(p.last[1], 0);
    const STKQUOTE& q = store_.Quote(0, 0);
    EXPECT_EQ(+q.last, 1012u);
    EXPECT_EQ(+q.bid[0].price, 1011u);
    EXPECT_EQ(+q.bid[1].price, 1008u); // deeper stored levels stay
    EXPECT_EQ(+q.bid[2].price, 1007u);
    EXPECT_EQ(TickHour(q.time), 9);
    EXPECT_EQ(TickMinute(q.time), 30);
    EXPECT_EQ(TickSecond(q.time), 10);
}

// ---- Record stream and lengths

TEST_F(PushRecordTest, UnknownAndRefusedRecordsAreSkippedByTheirLength) {
    QuoteSpec unknownCode = Q(1, 1, {}, {});
    unknownCode.code = "NOPE";
    QuoteSpec unknownMarket = Q(1, 1, {}, {});
    unknownMarket.market = 4321;
    QuoteSpec good = Q(1010, 100, {B1}, {A1});
    std::vector<uint8_t> odd(37, 0xEE);
    Feed(Stream({{63, odd},
                 {good.type, QuoteBody(unknownCode)},
                 {good.type, QuoteBody(unknownMarket)},
                 {good.type, QuoteBody(good)}}));
    EXPECT_EQ(client_.Stats().unknownType, 1u);
    EXPECT_EQ(client_.Stats().unknownStock, 2u);
    EXPECT_EQ(client_.Stats().updates, 1u);
    EXPECT_EQ(+store_.Quote(0, 0).last, 1010u);
}

struct CodeFieldCase {
    const char* name;
    std::string field; // the record's code field, up to 21 bytes, the rest zero
    bool found;
};

// The code field names a security by its bytes up to the first NUL (all 21 when there is none); a second
// record of the same code is found again (through the look-up cache) with the same answer.
TEST_F(PushRecordTest, ARecordsCodeFieldNamesItsSecurityUpToTheFirstNul) {
    const CodeFieldCase cases[] = {
        {"Plain", std::string("CU2601"), true},
        {"BytesAfterTheNulAreIgnored", std::string("CU2601\0\xEE\xEE\xEEZZZZZZZZZZZZZZ", 21), true},
        {"APrefixIsAnotherCode", std::string("CU260"), false},
        {"ALongerCodeIsAnotherCode", std::string("CU26010"), false},
        {"TwentyOneBytesWithoutNul", std::string("CU2601XXXXXXXXXXXXXXX"), false},
        {"AfterTheMissesThePlainCodeStillFound", std::string("CU2601\0\x01", 8), true},
    };
    uint64_t unknown = client_.Stats().unknownStock;
    for (const CodeFieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuoteSpec spec = Q(1010, 100, {B1}, {A1});
        std::vector<uint8_t> body = QuoteBody(spec);
        char field[21] = {};
        std::memcpy(field, c.field.data(), std::min<size_t>(c.field.size(), 21));
        std::memcpy(body.data() + offsetof(PUSHQUOTE, code), field, 21);
        for (int twice = 0; twice < 2; ++twice) {
            Feed(Stream({{spec.type, body}}));
            if (!c.found) ++unknown;
            EXPECT_EQ(client_.Stats().unknownStock, unknown);
        }
    }
}

// A market of more securities than the look-up cache has places, quoted in turn again and again (as a
// push server goes through a subscription): every record lands on its own security however the codes
// share the cache's places, and none is taken for unknown.
TEST_F(PushRecordTest, ManyMoreCodesThanTheLookUpCacheHoldsEachFindTheirOwnSecurity) {
    constexpr int kCodes = 3000;
    MarketTable.info[1].capacity = kCodes;
    MarketTable.markets[1] = std::make_unique<TMarketData>(1, &MarketTable.info[1]);
    TMarketData& md = *MarketTable.markets[1];
    std::vector<std::string> codes;
    for (int i = 0; i < kCodes; ++i) {
        codes.push_back((i % 3 == 0 ? "SR" : i % 3 == 1 ? "IO2701-C-" : "m") + std::to_string(2601 + i));
        STKINFO& e = md.stkInfo[md.count];
        e = STKINFO{};
        std::strncpy(e.code, codes.back().c_str(), sizeof(e.code) - 1);
        e.divisor = 100;
        e.marketIndex = 1;
        e.securityIndex = md.count++;
    }
    md.IndexCodes();
    md.status = 2;
    const uint64_t unknown = client_.Stats().unknownStock;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int first = 0; first < kCodes; first += 50) {
            std::vector<std::pair<uint8_t, std::vector<uint8_t>>> records;
            for (int i = first; i < first + 50; ++i) {
                QuoteSpec q = Q(static_cast<uint32_t>(100000 + round * 10000 + i), 100 + round, {B1}, {A1});
                q.market = PushStore::kStocks;
                q.code = codes[static_cast<size_t>(i)].c_str();
                records.push_back({q.type, QuoteBody(q)});
            }
            Feed(Stream(records));
        }
        int wrong = 0;
        for (int i = 0; i < kCodes; ++i)
            wrong += store_.Quote(1, i).last != static_cast<uint32_t>(100000 + round * 10000 + i);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(client_.Stats().unknownStock, unknown);
    }
}

// A market's name table loaded again while quotes come, in another order and with a contract more,
// with its code hash rebuilt (as every loader does) or not: each record lands on its own security's
// new place, and none is taken for unknown.
TEST_F(PushRecordTest, RecordsFindTheirSecurityAfterTheNameTableIsLoadedAgain) {
    for (const bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "hash rebuilt" : "hash left as it was");
        TMarketData& md = *MarketTable.markets[0];
        const char* before[] = {"CU2601", "IDX01", "OPT01", "GOTZ"};
        const char* after[] = {"AL2603", "OPT01", "GOTZ", "CU2601", "IDX01"};
        auto load = [&](const auto& codes) {
            md.count = 0;
            for (const char* code : codes) {
                STKINFO& e = md.stkInfo[md.count];
                e = STKINFO{};
                std::strncpy(e.code, code, sizeof(e.code) - 1);
                e.classIndex = static_cast<uint8_t>(std::string(code) == "IDX01" ? 1 : 0);
                e.divisor = 100;
                e.marketIndex = 0;
                e.securityIndex = md.count++;
            }
            std::memset(md.quotes, 0, sizeof(STKQUOTE) * md.capacity);
        };
        load(before);
        md.IndexCodes();
        Feed(Stream({{PUSHREC_QUOTE5, QuoteBody(Q(1010, 100, {B1}, {A1}))}}));
        ASSERT_EQ(+store_.Quote(0, 0).last, 1010u);
        load(after);
        if (rebuilt) md.IndexCodes();
        const uint64_t unknown = client_.Stats().unknownStock;
        // The last first: its old place now holds another contract.
        for (int i = 4; i >= 0; --i) {
            const uint32_t last = 2000 + 10 * static_cast<uint32_t>(i);
            Feed(
                Stream({{PUSHREC_QUOTE5, QuoteBody(Q(last, 100, {B1}, {A1}, 0, PUSHREC_QUOTE5, after[i]))}}));
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(+store_.Quote(0, i).last, 2000u + 10 * static_cast<uint32_t>(i)) << after[i];
        EXPECT_EQ(client_.Stats().unknownStock, unknown);
        load(before);
        md.IndexCodes();
    }
}

TEST_F(PushRecordTest, ShortInconsistentAndTruncatedRecordsAreCountedNeverRead) {
    QuoteSpec good = Q(1010, 100, {B1}, {A1});
    std::vector<uint8_t> body = QuoteBody(good);
    std::vector<uint8_t> shortBody(body.begin(), body.begin() + 60); // declared 60 for a 147-byte type
    std::vector<uint8_t> longBody = body;
    longBody.resize(body.size() + 16, 0x55); // declared 163
    std::vector<uint8_t> tinyTime(4, 0x11);  // server time of 4 bytes
    std::vector<uint8_t> stream = Stream({{PUSHREC_QUOTE5, shortBody},
                                          {PUSHREC_QUOTE5, longBody},
                                          {PUSHREC_SERVERTIME, tinyTime},
                                          {PUSHREC_QUOTE5, body}});
    // A last record whose declared length runs past the body.
    uint16_t head = MakePushRecHead(PUSHREC_QUOTE5, 147);
    stream.push_back(static_cast<uint8_t>(head));
    stream.push_back(static_cast<uint8_t>(head >> 8));
    stream.insert(stream.end(), body.begin(), body.begin() + 20);
    Feed(stream);
    const PushRecordStats& s = client_.Stats();
    EXPECT_EQ(s.shortRecords, 2u);
    EXPECT_EQ(s.badLength, 1u);
    EXPECT_EQ(s.truncated, 1u);
    EXPECT_EQ(s.updates, 1u);
    EXPECT_EQ(Posted(WM_DATA_NOTIFY).size(), 0u); // no server time from the short record
}

TEST_F(PushRecordTest, FramesSplitAcrossReadsWaitForTheirBody) {
    QuoteSpec good = Q(1010, 100, {B1}, {A1});
    std::vector<uint8_t> frame = sim::PushFrame(PUSH_FRAME_QUOTES, Stream({{good.type, QuoteBody(good)}}));
    EXPECT_EQ(client_.Feed(frame.data(), 7), 0);
    EXPECT_EQ(client_.Feed(frame.data(), static_cast<int>(frame.size()) - 1), 0);
    EXPECT_EQ(client_.Feed(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    frame[0] = 'X';
    EXPECT_EQ(client_.Feed(frame.data(), static_cast<int>(frame.size())), -1);
}

TEST_F(PushRecordTest, TheRingReusesItsFirstSlotAfter1024Updates) {
    QuoteSpec q = Q(1010, 100, {B1}, {A1});
    std::vector<uint8_t> record = QuoteBody(q);
    Feed(Stream({{q.type, record}}));
    const plat::LParam first = messages_.back().l;
    for (int i = 0; i < 1023; ++i)
        Feed(Stream({{q.type, record}}));
    EXPECT_NE(messages_.back().l, first);
    Feed(Stream({{q.type, record}}));
    EXPECT_EQ(messages_.back().l, first);
    EXPECT_EQ(messages_.back().w, DATA_QUOTE);
}

// ---- Frames

TEST_F(PushRecordTest, TakeoverOfThisSessionIsReportedAndClosesTheReader) {
    client_.SetSessionId(0x1234);
    PUSHTAKEOVER t{};
    t.sessionId = 0x9999;
    std::strcpy(t.text, "other");
    EXPECT_EQ(client_.DispatchRecords(PUSH_FRAME_TAKEOVER, reinterpret_cast<const uint8_t*>(&t), sizeof(t)),
              0);
    t.sessionId = 0x1234;
    std::string gbk = plat::Utf8ToGbk("已在其他地方登录");
    std::strcpy(t.text, gbk.c_str());
    EXPECT_EQ(Feed(Bytes(t), 0, kFrameMarker, PUSH_FRAME_TAKEOVER), -1);
    auto link = Posted(WM_LINK_STATE);
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0].w, LINK_STATE_TAKEOVER);
    EXPECT_EQ(takeoverText_, gbk);
}

TEST_F(PushRecordTest, ZlibBodyThatLzwCannotReadSwitchesTheChoiceForGood) {
    QuoteSpec q = Q(1010, 100, {B1}, {A1});
    std::vector<uint8_t> stream = Stream({{q.type, QuoteBody(q)}});
    std::vector<uint8_t> z(compressBound(stream.size()));
    uLongf zn = z.size();
    ASSERT_EQ(compress2(z.data(), &zn, stream.data(), stream.size(), 6), Z_OK);
    z.resize(zn);
    EXPECT_GT(Feed(z, kFlagCompressed), 0);
    EXPECT_EQ(GetDecompressChoice(), 2);
    EXPECT_EQ(client_.Stats().updates, 1u);
    EXPECT_GT(Feed(sim::WmcCompress(stream.data(), stream.size()), kFlagCompressed), 0);
    EXPECT_EQ(GetDecompressChoice(), 1); // zlib failed, LZW read it
    EXPECT_EQ(client_.Stats().updates, 2u);
    std::vector<uint8_t> junk(40, 0xA5);
    EXPECT_EQ(Feed(junk, kFlagCompressed), -1);
}

enum FrameMix { LZW_AND_ZLIB, ALL_THREE, LZW_ONLY };

// count frames of one quote each, the last prices 1000, 1001, ...: LZW, zlib every third frame (not with
// LZW_ONLY), plain every fourth (ALL_THREE); the frame at junkAt a compressed body no decoder opens.
std::vector<uint8_t> NumberedFrames(int count, int junkAt, FrameMix mix = LZW_AND_ZLIB) {
    std::vector<uint8_t> read;
    for (int i = 0; i < count; ++i) {
        const QuoteSpec q = Q(1000 + static_cast<uint32_t>(i), 100.0 + i, {B1}, {A1});
        const std::vector<uint8_t> stream = Stream({{q.type, QuoteBody(q)}});
        std::vector<uint8_t> body;
        uint8_t flags = kFlagCompressed;
        if (i == junkAt) {
            body.assign(40, 0xA5);
        } else if (i % 4 == 3 && mix == ALL_THREE) {
            body = stream;
            flags = 0;
        } else if (i % 3 == 2 && mix != LZW_ONLY) {
            uLongf n = compressBound(stream.size());
            body.resize(n);
            compress2(body.data(), &n, stream.data(), stream.size(), 6);
            body.resize(n);
        } else {
            body = sim::WmcCompress(stream.data(), stream.size());
        }
        const std::vector<uint8_t> frame = sim::PushFrame(PUSH_FRAME_QUOTES, body, flags);
        read.insert(read.end(), frame.begin(), frame.end());
    }
    return read;
}

std::vector<uint32_t> NumberedLasts(int count) {
    std::vector<uint32_t> want;
    for (int i = 0; i < count; ++i)
        want.push_back(1000 + static_cast<uint32_t>(i));
    return want;
}

// One read of many compressed frames, LZW and zlib mixed: every record in frame order, the decoder
// choice that of the last frame; a body neither decoder takes ends the read there, after the frames
// before it.
TEST_F(PushRecordTest, ManyCompressedFramesInOneReadComeOutAsFrameByFrame) {
    auto frames = [](int count, int junkAt) { return NumberedFrames(count, junkAt); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        lastsSeen_.clear();
        std::memset(&store_.Quote(0, 0), 0, sizeof(STKQUOTE)); // the same numbered quotes once more
        SetDecompressChoice(0);
        std::vector<uint8_t> read = frames(60, -1);
        ASSERT_EQ(client_.Feed(read.data(), static_cast<int>(read.size())),
                  static_cast<int>(read.size()));
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 60; ++i)
            want.push_back(1000 + i);
        EXPECT_EQ(lastsSeen_, want);
        EXPECT_EQ(GetDecompressChoice(), 2); // frame 59 is zlib

        lastsSeen_.clear();
        std::memset(&store_.Quote(0, 0), 0, sizeof(STKQUOTE));
        read = frames(40, 25);
        EXPECT_EQ(client_.Feed(read.data(), static_cast<int>(read.size())), -1);
        want.resize(25);
        EXPECT_EQ(lastsSeen_, want);
    }
}

// Frames cut and opened on another thread (the link's reading thread) reach the records on this one in
// the order they came, plain, LZW and zlib mixed, across many hand-overs of the queue. A compressed body
// no decoder opens ends the queue there: the frames before it are applied and none after, the frame is
// counted and the link's error says why; fed again, the client reads on.
// The same with the reading thread alone and with its helper sharing the frames of a read.
TEST_F(PushRecordTest, FramesOpenedOnTheReadingThreadKeepTheirOrderAndAnUnreadableOneEndsThem) {
    struct Case {
        const char* name;
        int frames;
        int junkAt; // -1: none
        FrameMix mix;
    } cases[] = {{"plain, LZW and zlib", 3000, -1, ALL_THREE},
                 {"LZW with an unreadable frame 2100", 3000, 2100, LZW_ONLY},
                 {"readable again", 500, -1, ALL_THREE}};
    const bool helperBefore = PushReader::UsesHelper();
    for (const bool helper : {false, true}) {
        PushReader::UseHelper(helper);
        TRealDataClnt client_;
        uint64_t refused = 0;
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (helper ? ", with the helper" : ", the reading thread alone"));
            lastsSeen_.clear();
            std::memset(&store_.Quote(0, 0), 0, sizeof(STKQUOTE)); // the same numbered quotes once more
            const std::vector<uint8_t> read = NumberedFrames(k.frames, k.junkAt, k.mix);
            int used = 0;
            std::thread reader(
                [&] { used = client_.Reader().Cut(read.data(), static_cast<int>(read.size())); });
            const int want = k.junkAt < 0 ? k.frames : k.junkAt;
            int taken = 0;
            const bool ended = plat::RunUntil(
                [&] {
                    taken = client_.TakeQueuedFrames();
                    return taken < 0 || lastsSeen_.size() >= static_cast<size_t>(want);
                },
                20000);
            reader.join();
            EXPECT_TRUE(ended);
            EXPECT_EQ(lastsSeen_, NumberedLasts(want));
            if (k.junkAt >= 0) {
                ++refused;
                EXPECT_EQ(used, -1);
                EXPECT_EQ(taken, -1);
                EXPECT_EQ(plat::GbkToUtf8(client_.GetPushErrorText()),
                          "收到无法解读的行情数据包，已断开行情连接。");
            } else {
                EXPECT_EQ(used, static_cast<int>(read.size()));
            }
            EXPECT_EQ(client_.TakeQueuedFrames(), 0) << "nothing after the last frame";
            EXPECT_EQ(client_.Stats().badFrames, refused);
        }
    }
    PushReader::UseHelper(helperBefore);
}

// The link is closed while its reading thread has many times the queue's limit to hand over and the UI
// thread takes nothing (the thread waits for room, or is about to): the stop wakes it, it ends, and what it
// queued is dropped.
TEST_F(PushRecordTest, AStopEndsAReadingThreadThatWaitsForRoomInAFullQueue) {
    // Bodies of a few dozen bytes that open to 16 KB each: a few hundred frames fill the queue.
    const std::vector<uint8_t> plain(kDecompressCapacity, 0);
    uLongf n = compressBound(plain.size());
    std::vector<uint8_t> body(n);
    ASSERT_EQ(compress2(body.data(), &n, plain.data(), plain.size(), 9), Z_OK);
    body.resize(n);
    const std::vector<uint8_t> frame = sim::PushFrame(PUSH_FRAME_QUOTES, body, kFlagCompressed);
    std::vector<uint8_t> bytes;
    for (size_t opened = 0; opened < 4 * PushReader::kMaxQueuedBytes; opened += plain.size())
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(plat::SockSetNonBlocking(pair[0], true));
    {
        PushReader reader;
        std::atomic<int> ready{0};
        ASSERT_TRUE(reader.Start(pair[0], [&] { ++ready; }));
        ASSERT_EQ(send(pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(plat::RunUntil([&] { return ready.load() > 0; }, 10000));
        reader.Stop(true);
        EXPECT_FALSE(reader.Running());
        PushReader::Items items;
        EXPECT_FALSE(reader.Take(items)) << "what the stopped thread queued is dropped";
    }
    close(pair[0]);
    close(pair[1]);
}

TEST_F(PushRecordTest, SlowNetworkMarkerSetsTheFlagUntilTheNextNormalFrame) {
    int asked = 0;
    GetPushServices().requestSlowNetworkNotice = [&] { ++asked; };
    Feed({}, 0, kSlowNetMarker);
    EXPECT_TRUE(client_.IsSlowNetwork());
    Feed({}, 0, kSlowNetMarker);
    EXPECT_EQ(asked, 1); // once per 45 minutes
    Feed({});
    EXPECT_FALSE(client_.IsSlowNetwork());
}

// ---- Clocks, states, static, trade, option and notice records

TEST_F(PushRecordTest, ServerTimeOfANewDayReportsTheStateBeforeTheTime) {
    MarketTable.markets[0]->marketTime = DATETIME{0, 0, 9, 3, 3, 2026};
    MarketTable.markets[0]->status = 1;
    PUSHSERVERTIME t{static_cast<uint16_t>(PushStore::kFutures), 20260304, 93015};
    Feed(Stream({{PUSHREC_SERVERTIME, Bytes(t)}}));
    auto posted = Posted(WM_DATA_NOTIFY);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].w, DATA_MARKET_STATE);
    EXPECT_EQ(posted[0].l, 2 | (0 << 8) | (1 << 16));
    EXPECT_EQ(posted[1].w, DATA_SERVER_TIME);
    EXPECT_EQ(posted[1].l, 1 * 60 + 30); // 09:30 in UTC+8 is 01:30 UTC
    EXPECT_EQ(MarketTable.markets[0]->newDay, 1);
    EXPECT_EQ(+MarketTable.markets[0]->marketTime.hour, 9);
    Feed(Stream({{PUSHREC_SERVERTIME, Bytes(t)}}));
    EXPECT_EQ(Posted(WM_DATA_NOTIFY).size(), 2u); // the same time again changes nothing
}

// Server-time records that come faster than the frame takes its messages (a flood of frames sent again,
// each moving the clock back and forth) leave one message waiting, which reads the newest time: no backlog
// of messages grows with the records.
TEST_F(PushRecordTest, ServerTimesBeforeTheFrameTakesOneLeaveOneMessageWithTheNewest) {
    MarketTable.markets[0]->marketTime = DATETIME{0, 0, 9, 4, 3, 2026};
    MarketTable.markets[0]->status = 2;
    std::vector<uint8_t> stream;
    for (int round = 0; round < 50; ++round)
        for (uint32_t hms : {93015u, 93016u, 93100u}) {
            PUSHSERVERTIME t{static_cast<uint16_t>(PushStore::kFutures), 20260304, hms};
            const std::vector<uint8_t> one = Stream({{PUSHREC_SERVERTIME, Bytes(t)}});
            stream.insert(stream.end(), one.begin(), one.end());
        }
    auto times = [&] {
        std::vector<Message> out;
        for (const Message& m : Posted(WM_DATA_NOTIFY))
            if (m.w == DATA_SERVER_TIME) out.push_back(m);
        return out;
    };
    Feed(stream);
    auto posted = times();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].l, 1 * 60 + 31); // 09:31 in UTC+8 is 01:31 UTC
    // Once the frame has taken it, the next time is told again.
    PUSHSERVERTIME t{static_cast<uint16_t>(PushStore::kFutures), 20260304, 93200};
    Feed(Stream({{PUSHREC_SERVERTIME, Bytes(t)}}));
    posted = times();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].l, 1 * 60 + 32);
}

TEST_F(PushRecordTest, MarketStateChangeIsPostedWithOldAndNewStatus) {
    MarketTable.markets[1]->status = 2;
    PUSHMARKETSTATE s{static_cast<uint16_t>(PushStore::kStocks), 1, 20260304, 80000};
    Feed(Stream({{PUSHREC_MARKETSTATE, Bytes(s)}}));
    auto posted = Posted(WM_DATA_NOTIFY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].w, DATA_MARKET_STATE);
    EXPECT_EQ(posted[0].l, 1 | (1 << 8) | (2 << 16));
    EXPECT_EQ(MarketTable.markets[1]->status, 1);
}

// The server time that opens a new trading day: there, before the records after it in the stream, every
// security takes its reference from the day that ended and holds no trade yet (its time stays that of its
// last trade), and each is told; a security without a trade keeps its reference, one never quoted stays
// empty. What the server sends of the new day then stands, and another time of the same day rolls nothing
// again.
TEST_F(PushRecordTest, ANewTradingDayTakesTheReferenceBeforeTheRecordsAfterIt) {
    TMarketData& md = *MarketTable.markets[0];
    DATETIME evening{};
    evening.FromYmdHms(20260303, 153000);
    md.SetMarketTime(&evening);
    md.UpdateTradeDate();
    auto staticOf = [](const char* code, uint32_t prevClose, uint32_t prevSettle, uint32_t prevOpenInterest) {
        PUSHSTATIC r{};
        r.market = static_cast<uint16_t>(PushStore::kFutures);
        const uint32_t head[8] = {prevClose, prevSettle, prevOpenInterest, 0, 0, 0, prevClose + 100, prevClose - 100};
        std::memcpy(r.quoteHead, head, sizeof(head));
        std::strcpy(r.code, code);
        return Bytes(r);
    };
    QuoteSpec closed = Q(1010, 100, {B1}, {A1}, 2, PUSHREC_QUOTE5S);
    closed.time = 150000;
    closed.settle = 1008;
    closed.openInterest = 700;
    Feed(Stream({{PUSHREC_STATIC, staticOf("CU2601", 1000, 1000, 650)},
                 {closed.type, QuoteBody(closed)},
                 {PUSHREC_STATIC, staticOf("OPT01", 50, 50, 30)}}));
    messages_.clear();

    PUSHSERVERTIME morning{static_cast<uint16_t>(PushStore::kFutures), 20260304, 90000};
    QuoteSpec first = Q(1012, 3, {B1}, {A1}, 3);
    first.time = 90001;
    first.openInterest = 702;
    Feed(Stream({{PUSHREC_SERVERTIME, Bytes(morning)}}));
    const STKQUOTE& cu = store_.Quote(0, 0);
    EXPECT_EQ(+cu.prevClose, 1010u);
    EXPECT_EQ(+cu.prevSettle, 1008u);
    EXPECT_EQ(+cu.prevOpenInterest, 700u);
    EXPECT_EQ(+cu.openInterest, 700u) << "no change of the open interest before the first trade";
    EXPECT_EQ(+cu.last, 0u);
    EXPECT_EQ(+cu.volume, 0.0);
    EXPECT_EQ(+cu.limitUp, 0u) << "the day's limits come with its reference record";
    EXPECT_EQ(+cu.bid[0].price, 0u);
    EXPECT_EQ(TickHour(cu.time) * 10000 + TickMinute(cu.time) * 100 + TickSecond(cu.time), 150000)
        << "before its first trade of the day a contract keeps the time of its last trade";
    const STKQUOTE& option = store_.Quote(0, 2);
    EXPECT_EQ(+option.prevClose, 50u) << "no trade: the reference stays";
    EXPECT_EQ(+option.prevOpenInterest, 30u);
    EXPECT_EQ(+store_.Quote(0, 3).prevClose, 0u);
    EXPECT_EQ(+store_.Quote(0, 3).time, 0u) << "never quoted: nothing to roll";
    std::vector<std::string> told;
    for (const Message& m : messages_)
        if (m.msg == WM_DATA_NOTIFY && m.w == DATA_STATIC) {
            told.push_back(m.slot.stock.GetInfo()->code);
            EXPECT_EQ(m.slot.flags, QUOTE_CHG_STATIC | QUOTE_CHG_LAST);
        }
    EXPECT_EQ(told, (std::vector<std::string>{"CU2601", "OPT01"}));
    auto posted = Posted(WM_DATA_NOTIFY);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0].w, DATA_MARKET_STATE);
    EXPECT_EQ(md.newDay, 1);

    Feed(Stream({{PUSHREC_STATIC, staticOf("CU2601", 1010, 1009, 700)}, {first.type, QuoteBody(first)}}));
    PUSHSERVERTIME later{static_cast<uint16_t>(PushStore::kFutures), 20260304, 90005};
    Feed(Stream({{PUSHREC_SERVERTIME, Bytes(later)}}));
    EXPECT_EQ(+cu.prevSettle, 1009u);
    EXPECT_EQ(+cu.last, 1012u);
    EXPECT_EQ(+cu.openInterest, 702u);
    EXPECT_EQ(+cu.limitUp, 1110u);
}

// A quote's time is the time its record carries (the quotes of a login before the session are those of
// trades long past), the market clock's only for a record without one.
TEST_F(PushRecordTest, AQuoteTakesTheTimeItsRecordCarries) {
    TMarketData& md = *MarketTable.markets[0];
    DATETIME login{};
    login.FromYmdHms(20260303, 205015);
    md.SetMarketTime(&login);
    QuoteSpec q = Q(1010, 100, {B1}, {A1});
    q.time = 145959;
    Feed(Stream({{q.type, QuoteBody(q)}}));
    auto hms = [](TICKTIME t) { return TickHour(t) * 10000 + TickMinute(t) * 100 + TickSecond(t); };
    EXPECT_EQ(hms(store_.Quote(0, 0).time), 145959);
    EXPECT_EQ(+md.marketTime.hour, 20) << "the market clock never goes back";
    PUSHTRADE t{};
    t.market = static_cast<uint16_t>(PushStore::kFutures);
    std::strcpy(t.code, "CU2601");
    t.time = 150000;
    t.last = 1011;
    t.volume = 101;
    Feed(Stream({{PUSHREC_TRADE, Bytes(t)}}));
    EXPECT_EQ(hms(store_.Quote(0, 0).time), 150000);
    // A trade at the price before is a trade of its own time too (the minute it goes into).
    t.time = 205101;
    t.volume = 102;
    Feed(Stream({{PUSHREC_TRADE, Bytes(t)}}));
    EXPECT_EQ(hms(store_.Quote(0, 0).time), 205101);
    EXPECT_EQ(+md.marketTime.minute, 51) << "the clock follows the trade";
    q.time = 0;
    q.last = 1012;
    q.volume = 103;
    Feed(Stream({{q.type, QuoteBody(q)}}));
    EXPECT_EQ(hms(store_.Quote(0, 0).time), 205101);
}

TEST_F(PushRecordTest, StaticRecordFillsTheReferencePrices) {
    PUSHSTATIC s{};
    s.market = static_cast<uint16_t>(PushStore::kFutures);
    uint32_t head[8] = {1000, 0, 500, 1001, 0, 0, 1100, 900};
    std::memcpy(s.quoteHead, head, sizeof(head));
    std::strcpy(s.code, "CU2601");
    s.avgVolume = 1234.5;
    Feed(Stream({{PUSHREC_STATIC, Bytes(s)}}));
    const STKQUOTE& q = store_.Quote(0, 0);
    EXPECT_EQ(+q.prevClose, 1000u);
    EXPECT_EQ(+q.prevSettle, 1000u); // taken from the close when the record has none
    EXPECT_EQ(+q.limitUp, 1100u);
    EXPECT_EQ(+q.avgVolume, 1234.5);
    EXPECT_EQ(messages_.back().w, DATA_STATIC);
    EXPECT_EQ(LastFlags(), QUOTE_CHG_STATIC);
}

TEST_F(PushRecordTest, TradeRecordsKeepTheTradeVolume) {
    PUSHTRADE t{};
    t.market = static_cast<uint16_t>(PushStore::kFutures);
    std::strcpy(t.code, "CU2601");
    t.last = 1010;
    t.volume = 100;
    Feed(Stream({{PUSHREC_TRADE, Bytes(t)}}));
    EXPECT_EQ(+store_.Quote(0, 0).lastVolume, 0.0f); // no stored volume yet: no trade size
    t.volume = 104;
    Feed(Stream({{PUSHREC_TRADE, Bytes(t)}}));
    EXPECT_EQ(+store_.Quote(0, 0).lastVolume, 4.0f);
    EXPECT_EQ(LastFlags(), QUOTE_CHG_VOLUME | QUOTE_CHG_TRADE);
    t.volume = 110;
    t.extra[1] = 7;
    Feed(Stream({{PUSHREC_TRADE, Bytes(t)}}));
    EXPECT_EQ(LastFlags(), QUOTE_CHG_VOLUME | QUOTE_CHG_TRADE | QUOTE_CHG_CURVOL);
    EXPECT_EQ(+store_.Quote(0, 0).lastVolume, 6.0f);
    EXPECT_EQ(+store_.Quote(0, 0).tradeExtra[1], 7);
}

// A trade record and a five-level quote record of CU2601 at a time of the stream.
std::pair<uint8_t, std::vector<uint8_t>> TradeRecord(uint32_t time, uint32_t last, double volume) {
    PUSHTRADE t{};
    t.market = static_cast<uint16_t>(PushStore::kFutures);
    std::strcpy(t.code, "CU2601");
    t.time = time;
    t.high = 1020;
    t.low = 990;
    t.last = last;
    t.volume = volume;
    return std::make_pair(uint8_t{PUSHREC_TRADE}, Bytes(t));
}
std::pair<uint8_t, std::vector<uint8_t>> QuoteRecord(uint32_t time, uint32_t last, double volume,
                                                     uint32_t openInterest = 0) {
    QuoteSpec q = Q(last, volume, {B1}, {A1});
    q.time = time;
    q.openInterest = openInterest;
    return std::make_pair(q.type, QuoteBody(q));
}

// A frame sent again (a relay that repeats what it sent) holds records older than the stored quote: they
// change nothing and make no trade, of either record kind, however often they come.
TEST_F(PushRecordTest, RecordsOlderThanTheStoredQuoteChangeNothing) {
    // The genuine frames of a night: volumes rise, one minute past midnight.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 64; ++i) {
        const uint32_t time =
            i < 40 ? 235900 + static_cast<uint32_t>(i) : 100 + static_cast<uint32_t>(i - 40);
        frames.push_back(i % 2 ? Stream({TradeRecord(time, 1000 + i, 100 + 2.0 * i)})
                               : Stream({QuoteRecord(time, 1000 + i, 100 + 2.0 * i)}));
    }
    for (const auto& f : frames)
        Feed(f);
    const STKQUOTE stored = store_.Quote(0, 0);
    const STKPREVQUOTE prev = store_.Prev(0, 0);
    messages_.clear();

    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"a trade of a smaller volume", Stream({TradeRecord(1000, 1001, 150)})},
        {"a quote of a smaller volume", Stream({QuoteRecord(1000, 1001, 150)})},
        {"a trade of the same volume at an earlier time", Stream({TradeRecord(5, 1001, 226)})},
        {"a quote of the same volume before midnight", Stream({QuoteRecord(235959, 1001, 226)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.stream);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(std::memcmp(&store_.Quote(0, 0), &stored, sizeof(STKQUOTE)), 0);
    }
    // The whole night sent again, many times over: nothing is told, and the process holds no more memory
    // afterwards than after the first round.
    auto residentKb = [] {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    for (const auto& f : frames)
        Feed(f);
    const long before = residentKb();
    for (int round = 0; round < 2000; ++round)
        for (const auto& f : frames)
            Feed(f);
    const long after = residentKb();
    std::printf("replayed 128000 frames: resident %ld kB before, %ld kB after\n", before, after);
    EXPECT_LT(after - before, 4096) << "memory stays flat under the flood";
    // The newest frame itself, sent again, is told as an update that changes nothing.
    for (const Message& m : messages_)
        EXPECT_EQ(m.slot.flags, 0u) << "no change and no trade";
    EXPECT_EQ(std::memcmp(&store_.Quote(0, 0), &stored, sizeof(STKQUOTE)), 0);
    EXPECT_EQ(std::memcmp(&store_.Prev(0, 0), &prev, sizeof(STKPREVQUOTE)), 0);
    // The next genuine trade is one trade of its own volume.
    Feed(Stream({TradeRecord(124, 1070, 230)}));
    EXPECT_EQ(LastFlags() & QUOTE_CHG_TRADE, +QUOTE_CHG_TRADE);
    EXPECT_EQ(+store_.Quote(0, 0).lastVolume, 4.0f);
    // Later records of the same volume (a book change) are taken.
    Feed(Stream({QuoteRecord(125, 1070, 230)}));
    EXPECT_EQ(TickSecond(store_.Quote(0, 0).time), 25);
}

// A stored volume no record of the stream brought (raised from a file over a quote with no time, far above
// the day's) holds no genuine record off: the next timed quote or trade is taken, and the quote is the
// stream's again; an untimed record of a smaller volume still changes nothing.
TEST_F(PushRecordTest, AVolumeRaisedFromAFileHoldsNoTimedRecordOff) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        double volume;
    };
    const Case cases[] = {
        {"a timed quote", Stream({QuoteRecord(224512, 1005, 9000)}), 9000},
        {"a timed trade", Stream({TradeRecord(224513, 1006, 9002)}), 9002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STKQUOTE& q = store_.Quote(0, 0);
        std::memset(&q, 0, sizeof(q));
        q.volume = 38058;
        q.last = 1001;
        Feed(Stream({TradeRecord(0, 1001, 100)}));
        EXPECT_EQ(q.volume, 38058) << "an untimed smaller volume changes nothing";
        Feed(c.stream);
        EXPECT_EQ(q.volume, c.volume);
        EXPECT_NE(q.time & 0x3FFFFu, 0u);
        // Then the stream's order holds again: a record sent again changes nothing.
        const STKQUOTE taken = q;
        Feed(Stream({QuoteRecord(224500, 1003, 8990)}));
        EXPECT_EQ(std::memcmp(&q, &taken, sizeof(q)), 0);
        Feed(Stream({TradeRecord(224520, 1007, 9010)}));
        EXPECT_EQ(q.volume, 9010);
    }
}

// At a new trading day a quote keeps the time of its last trade of the day before until its first trade of
// the new one. A reply that shows the new day's trades before the stream does (the trades asked for by a
// pane) raises its volume and price: the stream's record of that same trade, which carries its time and
// open interest, is still taken, of either record kind; the records of the trades before it are not, and
// once it is in, the stream's order holds again.
TEST_F(PushRecordTest, AVolumeRaisedFromAReplyHoldsOffNoRecordOfItsOwnTrade) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record; // the stream's record of the trade the reply raised the quote to
        uint32_t openInterest;       // the quote's afterwards
    };
    const Case cases[] = {
        {"a quote record", Stream({QuoteRecord(210030, 1004, 30, 103093)}), 103093},
        {"a trade record", Stream({TradeRecord(210030, 1004, 30)}), 103096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STKQUOTE& q = store_.Quote(0, 0);
        std::memset(&q, 0, sizeof(q));
        q.prevClose = q.prevSettle = 1000;
        q.prevOpenInterest = q.openInterest = 103096;
        q.time = MakeTickTime(0, 0, 14, 59, 45); // the day before's last trade, kept by the turn
        ASSERT_TRUE(RaiseQuoteFromReply(q, 30, 1004));
        EXPECT_EQ(TickHour(q.time), 14) << "the raise leaves the time shown";
        Feed(Stream({QuoteRecord(210000, 1000, 10, 103095), TradeRecord(210010, 1002, 20)}));
        EXPECT_EQ(q.volume, 30) << "the trades before it are older";
        Feed(c.record);
        EXPECT_EQ(q.volume, 30);
        EXPECT_EQ(q.last, 1004u);
        EXPECT_EQ(TickHour(q.time), 21);
        EXPECT_EQ(TickSecond(q.time), 30);
        EXPECT_EQ(q.openInterest, c.openInterest);
        const STKQUOTE taken = q;
        Feed(Stream({QuoteRecord(210020, 1003, 30, 103090)}));
        EXPECT_EQ(std::memcmp(&q, &taken, sizeof(q)), 0) << "a record sent again changes nothing";
    }
}

TEST_F(PushRecordTest, OptionFieldsGoToTheOptionsCentre) {
    std::vector<std::pair<uint16_t, double>> fields;
    PACKTIME expiry = 0;
    GetPushServices().setOptionsField = [&](const STKPTR& s, const void* v, uint16_t f, int size) {
        double d = 0;
        if (size == 8) std::memcpy(&d, v, 8);
        if (size == 4) d = *static_cast<const int32_t*>(v);
        fields.emplace_back(f, d);
    };
    GetPushServices().setExpireDate = [&](const STKPTR&, PACKTIME t) { expiry = t; };
    PUSHEXTHEAD h{static_cast<uint16_t>(PushStore::kFutures), {}};
    std::strcpy(h.code, "OPT01");
    std::vector<uint8_t> body = Bytes(h);
    for (PUSHEXTITEM item : {PUSHEXTITEM{OPTFIELD_DELTA, 0.25}, PUSHEXTITEM{OPTFIELD_EXERCISE_STYLE, 1.9},
                             PUSHEXTITEM{OPTFIELD_EXPIRY, 20260320.0}, PUSHEXTITEM{999, 5.0}}) {
        auto b = Bytes(item);
        body.insert(body.end(), b.begin(), b.end());
    }
    Feed(Stream({{PUSHREC_EXTENDED, body}}));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::make_pair(uint16_t(OPTFIELD_DELTA), 0.25));
    EXPECT_EQ(fields[1], std::make_pair(uint16_t(OPTFIELD_EXERCISE_STYLE), 1.0));
    DATETIME d{};
    d.FromPackTime(expiry);
    EXPECT_EQ(d.Ymd(), 20260320u);
    EXPECT_EQ(LastFlags(), QUOTE_CHG_OPTIONS);
}

TEST_F(PushRecordTest, RestartNoticeIsReportedOnceAndRestartsNothing) {
    PUSHNOTICE n{};
    n.code = 1;
    Feed(Stream({{PUSHREC_NOTICE, Bytes(n)}}));
    EXPECT_TRUE(Posted(WM_DATA_NOTIFY).empty());
    n.code = NOTICE_FORCED_RESTART;
    Feed(Stream({{PUSHREC_NOTICE, Bytes(n)}, {PUSHREC_NOTICE, Bytes(n)}}));
    auto posted = Posted(WM_DATA_NOTIFY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].w, DATA_NOTICE | NOTICE_FORCED_RESTART);
}

} // namespace
