// Random and mutated push frames into the frame reader and record handlers, bounded and seeded:
// no crash, no read past a record, and nothing written outside the quote records of the store.
#include "../../sim/common/WmcEncoder.h"
#include "PushFixture.h"
#include "foundation/BaseLib.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const uint8_t kTypes[] = {PUSHREC_QUOTE1,
                          PUSHREC_QUOTE5,
                          PUSHREC_QUOTE10,
                          PUSHREC_QUOTE3,
                          PUSHREC_QUOTE1S,
                          PUSHREC_QUOTE5S,
                          PUSHREC_TRADE,
                          PUSHREC_STATIC,
                          PUSHREC_EXTENDED,
                          PUSHREC_WEBMSG,
                          PUSHREC_SERVERTIME,
                          PUSHREC_MARKETSTATE,
                          PUSHREC_NOTICE,
                          0,
                          63};

// A stream of valid records of every kind for the fixture's securities.
std::vector<uint8_t> ValidStream(std::mt19937& rng) {
    // Ten records in all: six quotes, then one each of trade, server time, market state and
    // static.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> recs;
    const char* codes[] = {"CU2601", "IDX01", "OPT01", "GOTZ"};
    for (int i = 0; i < 6; ++i) {
        QuoteSpec q;
        q.type = static_cast<uint8_t>(1 + rng() % 6);
        // The market stays at its futures default, where all four codes exist.
        q.code = codes[rng() % 4];
        q.last = 1000 + rng() % 20;
        q.volume = rng() % 1000;
        // One level a side, with bids of 990 to 999 below asks of 1010 to 1019. QuoteBody fills
        // the other levels with zeros.
        q.bid = {{static_cast<uint32_t>(990 + rng() % 10), static_cast<uint32_t>(rng() % 9)}};
        q.ask = {{static_cast<uint32_t>(1010 + rng() % 10), static_cast<uint32_t>(rng() % 9)}};
        recs.emplace_back(q.type, QuoteBody(q));
    }
    PUSHTRADE t{};
    t.market = static_cast<uint16_t>(PushStore::kFutures);
    std::strcpy(t.code, "CU2601");
    t.volume = rng() % 2000;
    recs.emplace_back(PUSHREC_TRADE, Bytes(t));
    PUSHSERVERTIME st{static_cast<uint16_t>(PushStore::kFutures),
                      static_cast<uint32_t>(20260301 + rng() % 20),
                      static_cast<uint32_t>(90000 + rng() % 5000)};
    recs.emplace_back(PUSHREC_SERVERTIME, Bytes(st));
    PUSHMARKETSTATE ms{static_cast<uint16_t>(PushStore::kStocks), static_cast<uint8_t>(rng() % 3), 20260304,
                       93000};
    recs.emplace_back(PUSHREC_MARKETSTATE, Bytes(ms));
    PUSHSTATIC sr{};
    sr.market = static_cast<uint16_t>(PushStore::kFutures);
    std::strcpy(sr.code, "OPT01");
    recs.emplace_back(PUSHREC_STATIC, Bytes(sr));
    // Mixes the kinds, so that quotes don't always come first. It draws from the seeded generator,
    // so the order repeats from run to run.
    std::shuffle(recs.begin(), recs.end(), rng);
    return Stream(recs);
}

// Builds 1 to 12 records with random bodies. AppendRecord gets each body's real length, so what
// varies is whether that length suits the type.
std::vector<uint8_t> RandomStream(std::mt19937& rng) {
    std::vector<uint8_t> out;
    int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
        // sizeof counts the entries here only because each one is a single byte.
        uint8_t type = kTypes[rng() % sizeof(kTypes)];
        int want = PushRecordLength(type);
        // A type with a fixed length gets it at least half the time, so that bodies of the right
        // size reach the handlers as well. Otherwise the length is 0 to 299.
        int len = want > 0 && rng() % 2 ? want : static_cast<int>(rng() % 300);
        std::vector<uint8_t> body(static_cast<size_t>(len));
        for (auto& b : body)
            b = static_cast<uint8_t>(rng());
        if (len >= 2 && rng() % 2) { // a known market makes the handlers look further
            uint16_t code = rng() % 2 ? PushStore::kFutures : PushStore::kStocks;
            std::memcpy(body.data(), &code, 2);
        }
        sim::AppendRecord(out, type, body.data(), len);
    }
    return out;
}

// Makes 1 to 6 edits, each a flipped bit, a replaced byte, a cut or an inserted byte. Callers use
// it on plain records, compressed data and whole frames alike.
void Mutate(std::vector<uint8_t>& v, std::mt19937& rng) {
    int edits = 1 + static_cast<int>(rng() % 6);
    // A cut can leave nothing, and the next edit would then take a remainder by zero, so the loop
    // ends on an empty vector.
    for (int i = 0; i < edits && !v.empty(); ++i) {
        switch (rng() % 4) {
        case 0:
            v[rng() % v.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            v[rng() % v.size()] = static_cast<uint8_t>(rng());
            break;
        case 2:
            // The new length is 0 to size - 1, so this edit always shortens.
            v.resize(rng() % v.size());
            break;
        default:
            v.insert(v.begin() + static_cast<long>(rng() % v.size()), static_cast<uint8_t>(rng()));
            break;
        }
    }
}

// Runs 20000 rounds through one client, so state left by a broken frame carries into the next. The
// market infos and security records are compared byte for byte with copies taken before the first
// round.
TEST(PushFuzzTest, RandomAndMutatedFramesOnlyTouchQuoteRecords) {
    PushStore store;
    MKINFO infoBefore[2];
    std::memcpy(infoBefore, MarketTable.info, sizeof(infoBefore));
    std::vector<std::vector<STKINFO>> namesBefore;
    for (int m = 0; m < 2; ++m) {
        const TMarketData& md = *MarketTable.markets[m];
        // Copies up to the capacity, not the count, so a write into an unused slot shows too.
        namesBefore.emplace_back(md.stkInfo, md.stkInfo + md.capacity);
    }
    SetNetMainFrame(0);
    TRealDataClnt client;
    // The fixed seed makes a failing round come back on the next run. Adding or removing a draw
    // anywhere changes all the rounds after it.
    std::mt19937 rng(20261214);
    int closed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> stream = round % 2 ? RandomStream(rng) : ValidStream(rng);
        // Damage done before compression reaches the record handlers after unpacking, while damage
        // done after it, below, strikes the compressed data itself.
        if (rng() % 3 == 0) Mutate(stream, rng);
        uint8_t flags = 0;
        if (rng() % 4 == 0) {
            stream = sim::WmcCompress(stream.data(), stream.size());
            flags = kFlagCompressed;
            if (rng() % 2) Mutate(stream, rng);
        }
        uint8_t type = rng() % 10 == 0 ? static_cast<uint8_t>(rng()) : uint8_t{PUSH_FRAME_QUOTES};
        if (stream.size() > 8192) stream.resize(8192);
        std::vector<uint8_t> frame = sim::PushFrame(type, stream, flags, rng() % 8 ? '&' : '#');
        if (rng() % 5 == 0) Mutate(frame, rng);
        // Through the frame reader, in pieces as reads would deliver them.
        size_t cut = frame.empty() ? 0 : rng() % frame.size();
        int used = client.Feed(frame.data(), static_cast<int>(cut));
        ASSERT_GE(used, -1);
        // Starts again from the first byte, whatever the first call used, so the beginning of the
        // frame is offered twice.
        used = client.Feed(frame.data(), static_cast<int>(frame.size()));
        ASSERT_LE(used, static_cast<int>(frame.size()));
        closed += used < 0;
    }
    // These floors keep the test from passing emptily: enough records must get through as updates,
    // enough must be turned down, and at least one Feed must return a negative value.
    EXPECT_GT(client.Stats().updates, 10000u);
    EXPECT_GT(client.Stats().shortRecords + client.Stats().badLength + client.Stats().truncated, 1000u);
    EXPECT_GT(closed, 0);
    EXPECT_EQ(std::memcmp(infoBefore, MarketTable.info, sizeof(infoBefore)), 0);
    for (int m = 0; m < 2; ++m) {
        const TMarketData& md = *MarketTable.markets[m];
        EXPECT_EQ(std::memcmp(namesBefore[m].data(), md.stkInfo, md.capacity * sizeof(STKINFO)), 0);
        // Quote contents are meant to change and can't be compared, so for those blocks only
        // MemCheck is asked.
        for (const void* block :
             {static_cast<const void*>(md.stkInfo), static_cast<const void*>(md.quotes),
              static_cast<const void*>(md.prevQuotes), static_cast<const void*>(md.bondInfo)})
            EXPECT_TRUE(MemCheck(block));
    }
    SetDecompressChoice(0);
}

} // namespace
