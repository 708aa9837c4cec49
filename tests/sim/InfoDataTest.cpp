// The local info server's replies built from the simulated market: name tables over several replies
// and packets, market states over several packets, and type-2 errors for requests it refuses.
#include "../../sim/infoserver/InfoData.h"
#include "marketdata/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using sim::Bytes;

template <class T> T At(const Bytes& frame, size_t bodyOffset) {
    T v{};
    std::memcpy(&v, frame.data() + kFrameHeadSize + bodyOffset, sizeof(T));
    return v;
}

PKGHEAD HeadOf(const Bytes& frame) {
    PKGHEAD h;
    std::memcpy(&h, frame.data(), sizeof(h));
    return h;
}

sim::InfoData& Data() {
    static sim::InfoData data([] {
        sim::InfoDataConfig c;
        c.ymd = 20240607;
        c.nameRecordsPerReply = 50;
        c.nameRecordsPerPacket = 20;
        c.statePacketSize = 4;
        return c;
    }());
    return data;
}

Bytes NameRequest(uint16_t market, uint16_t first) {
    Bytes b(14, 0);
    std::memcpy(b.data() + 6, &market, 2);
    std::memcpy(b.data() + 8, &first, 2);
    return b;
}

TEST(InfoDataTest, NameTableComesInSeveralRepliesOfSeveralPackets) {
    const sim::MarketDef& m = *Data().Market().FindMarket(2000);
    const size_t total = m.instruments.size();
    ASSERT_GT(total, 50u);
    size_t held = 0;
    int replies = 0;
    while (held < total) {
        std::vector<Bytes> frames =
            Data().Reply(51, NameRequest(static_cast<uint16_t>(m.code), static_cast<uint16_t>(held)));
        ++replies;
        ASSERT_FALSE(frames.empty());
        for (size_t i = 0; i < frames.size(); ++i) {
            PKGHEAD h = HeadOf(frames[i]);
            EXPECT_EQ(h.type, 51);
            EXPECT_EQ(h.packetIndex, i);
            EXPECT_EQ(h.packetCount, frames.size());
            EXPECT_EQ(At<uint16_t>(frames[i], 8), held); // first record of the packet
            uint16_t count = At<uint16_t>(frames[i], 10);
            EXPECT_EQ(At<uint16_t>(frames[i], 12), total);
            EXPECT_EQ(h.bodyLength, 14u + 52u * count);
            EXPECT_LE(count, 20);
            held += count;
        }
    }
    EXPECT_EQ(held, total);
    EXPECT_EQ(replies, static_cast<int>((total + 49) / 50));
}

TEST(InfoDataTest, CurrentNameTableIsAnsweredWithAnEmptyHeader) {
    const sim::MarketDef& m = Data().Market().Markets()[0];
    Bytes req = NameRequest(static_cast<uint16_t>(m.code), 0);
    uint32_t version = 20240607;
    uint16_t b = 1;
    std::memcpy(req.data(), &version, 4);
    std::memcpy(req.data() + 4, &b, 2);
    std::vector<Bytes> frames = Data().Reply(51, req);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(At<uint16_t>(frames[0], 10), 0);
}

TEST(InfoDataTest, MarketStatesSpanSeveralPackets) {
    std::vector<Bytes> frames = Data().Reply(61, {});
    size_t markets = Data().Market().Markets().size();
    EXPECT_EQ(frames.size(), (markets + 3) / 4);
    size_t records = 0;
    for (const Bytes& f : frames)
        records += HeadOf(f).bodyLength / 19u;
    EXPECT_EQ(records, markets);
}

TEST(InfoDataTest, RefusedRequestsGetTypeTwoErrors) {
    struct Case {
        uint8_t type;
        Bytes body;
    } cases[] = {
        {60, Bytes(7, 0)},          // wrong size
        {51, NameRequest(4321, 0)}, // no such market
        {12, Bytes(40, 0)},         // no such security
        {31, Bytes(28, 0)},         // no such security
        {206, Bytes(47, 0)},        // wrong size
        {111, Bytes(8, 0)},         // not whole member entries
        {30, Bytes(40, 0)},         // empty new password
        {99, Bytes(3, 0)},          // unknown request
    };
    for (const Case& c : cases) {
        std::vector<Bytes> frames = Data().Reply(c.type, c.body);
        ASSERT_EQ(frames.size(), 1u) << int(c.type);
        EXPECT_EQ(HeadOf(frames[0]).type, INFO_TYPE_ERROR) << int(c.type);
        EXPECT_EQ(At<uint8_t>(frames[0], 0), c.type);
        EXPECT_GT(At<uint8_t>(frames[0], 2), 19); // shown to the user
    }
}

} // namespace

// The program asks for a type's block list again with the head of the list it already holds (the one
// this server gave it, or the one the data set ships): the answer is that type's list, not an empty one.
TEST(InfoDataTest, ABlockListAskedForWithTheHeadOfTheHeldListComesBackWhole) {
    for (uint8_t type : {1, 2}) {
        std::vector<Bytes> first = Data().Reply(114, Bytes{type, 0, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_EQ(first.size(), 1u);
        const uint32_t count = At<uint32_t>(first[0], 5);
        ASSERT_GT(count, 0u) << int(type);
        const Bytes held(first[0].begin() + kFrameHeadSize, first[0].begin() + kFrameHeadSize + 9);
        std::vector<Bytes> again = Data().Reply(114, held);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0], first[0]) << int(type);
    }
}

namespace {

// A bar request as the client sends it: period, market code, code, count, first and last bar times.
Bytes BarRequest(uint8_t period, uint16_t market, const char* code, uint32_t count, PACKTIME first,
                 PACKTIME last) {
    Bytes b(40, 0);
    b[0] = period;
    std::memcpy(b.data() + 1, &market, 2);
    std::memcpy(b.data() + 3, code, std::strlen(code));
    std::memcpy(b.data() + 24, &count, 4);
    std::memcpy(b.data() + 30, &first, 4);
    std::memcpy(b.data() + 36, &last, 4);
    return b;
}

// The bars of a reply (its frames' bodies from offset 28, 46 bytes each) and the count it states.
std::vector<BAR> RepliedBars(const std::vector<Bytes>& frames, uint32_t* stated) {
    std::vector<BAR> bars;
    for (const Bytes& f : frames) {
        EXPECT_EQ(HeadOf(f).type, 12);
        *stated = At<uint32_t>(f, 24);
        for (size_t at = 28; at + 46 <= HeadOf(f).bodyLength; at += 46) {
            BAR b{};
            b.time = At<uint32_t>(f, at + 2);
            b.close = At<int32_t>(f, at + 6);
            b.open = At<int32_t>(f, at + 10);
            b.high = At<int32_t>(f, at + 14);
            b.low = At<int32_t>(f, at + 18);
            b.volume = At<double>(f, at + 22);
            b.settle = At<int32_t>(f, at + 38);
            bars.push_back(b);
        }
    }
    return bars;
}

} // namespace

// A client whose files end two trading days back asks for the bars from there on, and for the following
// ones as long as a reply comes full: the replies hold every trading day since, each bar once, in order,
// whatever the period's file (one, five, sixty minutes).
TEST(InfoDataTest, MinuteBarsFromAFirstBarReachEveryTradingDaySince) {
    sim::InfoDataConfig c;
    c.ymd = 20261216; // a Wednesday, in its night session: trading day 12-17 under way
    c.hhmmss = 213000;
    const sim::InfoData data(c);
    const sim::MarketDef& m = *data.Market().FindMarket(2000);
    const sim::Instrument& cu = m.instruments.front();
    for (const uint8_t period : {1, 4, 7}) {
        const int step = period == 7 ? 60 : period == 4 ? 5 : 1;
        std::vector<BAR> want;
        for (int day : {20261215, 20261216})
            for (const BAR& b : sim::GroupBars(sim::MarketDay(m, cu, data.Model().Generator(), day).minuteBars, step))
                want.push_back(b);
        const sim::DaySeries today = data.Model().DayOf(m, cu, data.Clock().NowMs());
        for (const BAR& b : sim::GroupBars(today.minuteBars, step))
            want.push_back(b);
        ASSERT_FALSE(today.minuteBars.empty());

        std::vector<BAR> got;
        PACKTIME from = MakePackedTime(2026, 12, 14, 15, 1); // after the close of 12-14
        for (int replies = 0; replies < 10; ++replies) {
            uint32_t stated = 0;
            std::vector<BAR> bars =
                RepliedBars(data.Reply(12, BarRequest(period, 2000, cu.code.c_str(), 500, from, 0)), &stated);
            EXPECT_EQ(stated, bars.size()) << int(period);
            got.insert(got.end(), bars.begin(), bars.end());
            if (bars.size() < 500) break;
            DATETIME next{}; // the minute after the last bar, as the client asks
            next.FromPackTime(bars.back().time);
            if (++next.minute == 60) {
                next.minute = 0;
                next.NextHour();
            }
            from = next.ToPackTime();
        }
        ASSERT_EQ(got.size(), want.size()) << int(period);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].time, want[i].time) << int(period) << " bar " << i;
            ASSERT_EQ(got[i].close, want[i].close) << int(period) << " bar " << i;
        }
    }
}

// A past day's bar is the same whenever it is asked for: the day bars fetched on two evenings agree on
// every day before the first evening's, and a future's bar carries the day's settlement price (its
// volume-weighted average), not the close.
TEST(InfoDataTest, APastDaysBarIsTheSameWhicheverDayItIsAskedOn) {
    auto dayBars = [](int ymd) {
        sim::InfoDataConfig c;
        c.ymd = ymd;
        c.hhmmss = 213000;
        const sim::InfoData data(c);
        const sim::Instrument& cu = data.Market().FindMarket(2000)->instruments.front();
        uint32_t stated = 0;
        return RepliedBars(data.Reply(12, BarRequest(8, 2000, cu.code.c_str(), 300, 0, 0)), &stated);
    };
    const std::vector<BAR> first = dayBars(20261217), second = dayBars(20261218);
    ASSERT_GT(first.size(), 100u);
    std::map<PACKTIME, BAR> later;
    for (const BAR& b : second)
        later[b.time] = b;
    int compared = 0;
    for (size_t i = 0; i + 1 < first.size(); ++i) { // the last one is the day under way
        const BAR& b = first[i];
        const auto it = later.find(b.time);
        if (it == later.end()) continue;
        ++compared;
        const BAR& a = it->second;
        DATETIME d{};
        d.FromPackTime(b.time);
        SCOPED_TRACE(std::to_string(d.year * 10000 + d.month * 100 + d.day));
        ASSERT_EQ(std::vector<int32_t>({a.open, a.high, a.low, a.close, a.settle}),
                  std::vector<int32_t>({b.open, b.high, b.low, b.close, b.settle}));
        ASSERT_EQ(a.volume, b.volume);
    }
    EXPECT_GT(compared, 100);

    sim::InfoDataConfig c;
    c.ymd = 20261218;
    c.hhmmss = 213000;
    const sim::InfoData data(c);
    const sim::MarketDef& m = *data.Market().FindMarket(2000);
    const sim::Instrument& cu = m.instruments.front();
    int differ = 0;
    for (size_t i = second.size() - 11; i + 1 < second.size(); ++i) {
        DATETIME d{};
        d.FromPackTime(second[i].time);
        const BAR day =
            sim::MarketDay(m, cu, data.Model().Generator(), d.year * 10000 + d.month * 100 + d.day).dayBar;
        EXPECT_EQ(second[i].settle, day.settle) << i;
        differ += day.settle != day.close;
    }
    EXPECT_GT(differ, 0) << "settlements that are not the close";
}

// Asked for the bars before a given one, the server reaches back past the day before today.
TEST(InfoDataTest, OlderMinuteBarsReachBeyondTheDayBeforeToday) {
    sim::InfoDataConfig c;
    c.ymd = 20261216;
    c.hhmmss = 100000;
    const sim::InfoData data(c);
    const sim::MarketDef& m = *data.Market().FindMarket(2000);
    const sim::Instrument& cu = m.instruments.front();
    const std::vector<BAR> before = sim::MarketDay(m, cu, data.Model().Generator(), 20261211).minuteBars;
    const PACKTIME last = before.back().time; // the close of Friday 12-11, three trading days back
    uint32_t stated = 0;
    std::vector<BAR> bars =
        RepliedBars(data.Reply(12, BarRequest(1, 2000, cu.code.c_str(), 200, 0, last)), &stated);
    ASSERT_EQ(bars.size(), 200u);
    EXPECT_EQ(stated, 200u);
    EXPECT_EQ(bars.back().time, last);
    for (size_t i = 0; i < 200; ++i)
        ASSERT_EQ(bars[i].time, before[before.size() - 200 + i].time) << i;
}

// Seconds after the night open a contract that has not traded yet has no price: the server's minute bars
// hold the days before and nothing of the new day, never a bar at zero.
TEST(InfoDataTest, BeforeItsFirstTradeAContractHasNoMinuteBarOfTheDay) {
    sim::InfoDataConfig c;
    c.ymd = 20261216;
    c.hhmmss = 210001;
    const sim::InfoData data(c);
    const sim::MarketDef& m = *data.Market().FindMarket(2000);
    int untraded = 0;
    for (const sim::Instrument& in : m.instruments) {
        if (!data.Model().DayOf(m, in, data.Clock().NowMs()).quotes.empty()) continue;
        ++untraded;
        const sim::DaySeries before = sim::MarketDay(m, in, data.Model().Generator(), 20261216);
        for (const uint8_t period : {1, 4, 7}) {
            uint32_t stated = 0;
            const std::vector<BAR> bars =
                RepliedBars(data.Reply(12, BarRequest(period, 2000, in.code.c_str(), 300, 0, 0)), &stated);
            ASSERT_FALSE(bars.empty()) << in.code;
            for (const BAR& b : bars)
                ASSERT_GT(b.close, 0) << in.code << " period " << int(period) << " bar " << b.time;
            EXPECT_EQ(bars.back().time, sim::GroupBars(before.minuteBars, period == 7 ? 60 : period == 4 ? 5 : 1)
                                            .back()
                                            .time)
                << in.code << ": the day before ends the bars";
        }
        if (untraded == 5) break;
    }
    EXPECT_GT(untraded, 0) << "contracts without a trade a second after the open";
}

namespace {

// The trading codes of a market as the server lists them now.
std::vector<std::string> TradeCodesOf(const sim::InfoData& data, uint16_t market) {
    Bytes req(6, 0);
    std::memcpy(req.data(), &market, 2);
    std::vector<std::string> out;
    for (const Bytes& f : data.Reply(34, req)) {
        const size_t body = HeadOf(f).bodyLength;
        for (size_t at = 6; at + 42 <= body; at += 42)
            out.emplace_back(reinterpret_cast<const char*>(f.data() + kFrameHeadSize + at + 21));
    }
    return out;
}

bool Lists(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

// The server runs on over the index futures' last trading day (the third Friday): on the next trading day
// its name table, trading codes and market states list that day's contracts (the ended future and its
// options are gone, the new month is there), under a new table version, so that a client that asks with
// the table it holds gets the whole new one.
TEST(InfoDataTest, TheListingsRollAtEachNewTradingDayWhileTheServerRuns) {
    const std::string path = ::testing::TempDir() + "/info-listing-roll.clock";
    sim::ClockRule friday;
    friday.simAtMs = friday.standAtMs = sim::FromZone(20261218, 14 * 3600 + 45 * 60, 8);
    friday.speed = 0;
    const auto shared = sim::SharedClock::Open(path, true, friday);
    ASSERT_NE(shared, nullptr);
    sim::InfoDataConfig c;
    c.clock = sim::SimClock(shared);
    c.nameRecordsPerReply = 2000;
    c.nameRecordsPerPacket = 100;
    const sim::InfoData data(c);
    auto version = [&] {
        const std::vector<Bytes> frames = data.Reply(51, NameRequest(2300, 0));
        return frames.empty() ? 0u : At<uint32_t>(frames[0], 0);
    };
    auto tableCount = [&](uint32_t held) {
        Bytes req = NameRequest(2300, 0);
        const uint16_t b = 1;
        std::memcpy(req.data(), &held, 4);
        std::memcpy(req.data() + 4, &b, 2);
        int n = 0;
        for (const Bytes& f : data.Reply(51, req))
            n += At<uint16_t>(f, 10);
        return n;
    };
    const uint32_t fridayVersion = version();
    ASSERT_TRUE(Lists(TradeCodesOf(data, 2300), "IF2612"));
    ASSERT_FALSE(Lists(TradeCodesOf(data, 2300), "IF2702"));
    ASSERT_EQ(tableCount(fridayVersion), 0) << "the table held is current";

    struct Case {
        int ymd, hhmmss;
        bool ended; // IF2612 and IO2612 gone, IF2702 listed
    } cases[] = {
        {20261218, 151000, false}, // the close of the last trading day
        {20261219, 100000, true},  // the weekend: a new date
        {20261221, 93500, true},   // the next trading day
    };
    const sim::MarketModel monday(sim::kMarketSeed, 20261221);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ymd * 1000000LL + k.hhmmss);
        sim::ClockRule at = friday;
        at.simAtMs = at.standAtMs = sim::FromZone(k.ymd, k.hhmmss / 10000 * 3600 + k.hhmmss / 100 % 100 * 60, 8);
        shared->Set(at);
        const std::vector<std::string> codes = TradeCodesOf(data, 2300);
        EXPECT_EQ(Lists(codes, "IF2612"), !k.ended);
        EXPECT_EQ(Lists(codes, "IF2702"), k.ended);
        const std::vector<std::string> options = TradeCodesOf(data, 2301);
        EXPECT_EQ(std::any_of(options.begin(), options.end(),
                              [](const std::string& o) { return o.rfind("IO2612-", 0) == 0; }),
                  !k.ended);
        if (!k.ended) {
            EXPECT_EQ(tableCount(fridayVersion), 0);
            continue;
        }
        EXPECT_NE(version(), fridayVersion);
        EXPECT_EQ(tableCount(fridayVersion),
                  static_cast<int>(monday.Markets().FindMarket(2300)->instruments.size()))
            << "a client holding Friday's table gets the whole new one";
        EXPECT_EQ(tableCount(version()), 0);
    }
    // The market states count the new listing.
    const std::vector<Bytes> states = data.Reply(61, {});
    bool counted = false;
    for (const Bytes& f : states)
        for (size_t at = 0; at + 19 <= HeadOf(f).bodyLength; at += 19)
            if (At<uint16_t>(f, at) == 2300) {
                counted = true;
                EXPECT_EQ(At<uint16_t>(f, at + 17), monday.Markets().FindMarket(2300)->instruments.size());
            }
    EXPECT_TRUE(counted);
}

namespace {

// A configuration file as the server serves it whole (its text and date); empty when it has none.
std::string ServedFileText(const sim::InfoData& data, const std::string& name, uint32_t* date) {
    std::string text;
    *date = 0;
    for (uint32_t offset = 0;;) {
        Bytes req(48, 0);
        std::memcpy(req.data(), name.data(), std::min<size_t>(name.size(), 31));
        const uint32_t chunk = 32768;
        std::memcpy(req.data() + 40, &offset, 4);
        std::memcpy(req.data() + 44, &chunk, 4);
        uint32_t total = 0;
        size_t got = 0;
        for (const Bytes& f : data.Reply(206, req)) {
            total = At<uint32_t>(f, 32);
            *date = At<uint32_t>(f, 36);
            const size_t n = HeadOf(f).bodyLength - 48u;
            text.append(reinterpret_cast<const char*>(f.data()) + kFrameHeadSize + 48, n);
            got += n;
        }
        offset += static_cast<uint32_t>(got);
        if (got == 0 || offset >= total) return text;
    }
}

// The files the server makes from its listings, as served: option definitions, the user market tree,
// the index weights, the block files and the bond records.
std::map<std::string, std::string> ListingFilesServed(const sim::InfoData& data, uint32_t* optionDate) {
    std::map<std::string, std::string> out;
    uint32_t date = 0;
    const std::string list = ServedFileText(data, "sysdnlst.ini", &date);
    for (size_t at = list.find('='); at != std::string::npos; at = list.find('=', at + 1)) {
        const std::string name = list.substr(at + 1, list.find('\r', at) - at - 1);
        if (name.find("_option.xml") == std::string::npos && name != "usrmkt.dat" && name != "hs300w.ini")
            continue;
        out[name] = ServedFileText(data, name, &date);
        if (name.find("_option.xml") != std::string::npos && name != "ZJSO_option.xml") *optionDate = date;
    }
    for (const auto& [name, bytes] : data.BlockFiles())
        out["Block/" + name] = bytes;
    for (uint8_t type : {uint8_t{121}, uint8_t{123}}) {
        Bytes req(type == 121 ? 28 : 24, 0);
        const uint16_t cffex = 2300;
        std::memcpy(req.data() + 1, &cffex, 2);
        std::string& records = out["bonds" + std::to_string(type)];
        for (const Bytes& f : data.Reply(type, req))
            records.append(reinterpret_cast<const char*>(f.data()) + kFrameHeadSize, HeadOf(f).bodyLength);
    }
    return out;
}

} // namespace

// The option definitions, the blocks and the bonds roll with the listings: a server that runs from a Friday
// (a treasury future's or an index future's and options' last trading day) into Monday serves, once asked
// again, Monday's files, as a server started on Monday does, under a new date.
TEST(InfoDataTest, TheOptionBlockAndBondFilesRollWithTheListings) {
    const struct { int friday, monday; } cases[] = {{20261211, 20261214}, {20261218, 20261221}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.friday);
        const std::string path =
            ::testing::TempDir() + "/info-files-roll-" + std::to_string(k.friday) + ".clock";
        sim::ClockRule friday;
        friday.simAtMs = friday.standAtMs = sim::FromZone(k.friday, 14 * 3600 + 45 * 60, 8);
        friday.speed = 0;
        const auto shared = sim::SharedClock::Open(path, true, friday);
        ASSERT_NE(shared, nullptr);
        sim::InfoDataConfig c;
        c.clock = sim::SimClock(shared);
        const sim::InfoData running(c);
        uint32_t fridayDate = 0, mondayDate = 0, freshDate = 0;
        const auto onFriday = ListingFilesServed(running, &fridayDate);

        sim::ClockRule monday = friday;
        monday.simAtMs = monday.standAtMs = sim::FromZone(k.monday, 9 * 3600 + 35 * 60, 8);
        shared->Set(monday);
        const auto onMonday = ListingFilesServed(running, &mondayDate);
        sim::InfoDataConfig m;
        m.ymd = k.monday;
        m.hhmmss = 93500;
        const auto fresh = ListingFilesServed(sim::InfoData(m), &freshDate);

        EXPECT_NE(onFriday, fresh) << "the listings of the two days differ";
        ASSERT_EQ(onMonday.size(), fresh.size());
        for (const auto& [name, text] : fresh)
            EXPECT_TRUE(onMonday.count(name) && onMonday.at(name) == text) << name << " as on Monday";
        EXPECT_GT(mondayDate, fridayDate) << "the files made again carry a later date";
    }
}
