// Writes the seed corpora of the fuzz targets: for each target a few sound inputs built from the records
// and encoders of the program and the local servers, so that fuzzing starts from what peers and files
// really hold. Usage: xemo_fuzz_seeds <corpus folder>
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "../tests/marketdata/MarketFixture.h"
#include "../tests/network/PushFixture.h"
#include "../tests/chart/LineFixture.h"
#include "../tests/trading/StatementFixture.h"
#include "chart/lines/LineFile.h"
#include "formula/IndexExport.h"
#include "formula/IndexLibrary.h"
#include "foundation/DesEnc.h"
#include "marketdata/MarketFiles.h"
#include "network/FrameReader.h"
#include "network/NetRecords.h"
#include "views/PageFile.h"
#include "views/PaneInterface.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Root of the corpus. main sets it before the first Seed call, and as an absolute path, so it
// keeps naming the same folder if the current folder changes later.
std::string g_root;

// Writes one input as target/seed-name under the root. The target folder is made on demand, and
// truncation makes a second run replace its earlier seeds rather than append to them.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(g_root + "/" + target);
    std::ofstream out(g_root + "/" + target + "/seed-" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies by the string's own length, so zero bytes held in a std::string of binary records are
// kept.
Bytes Of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends the object's bytes in the host's order and at its full size. The template argument
// therefore fixes the width of a field: Put<uint16_t>(b, 2000) adds D0 07 on a little-endian host,
// while a plain 2000 would add four bytes.
template <class T> void Put(Bytes& b, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}

// A fixed-width text field, cut or filled with zeros to width: "cu2409" in 21 bytes is 6
// characters and 15 zeros. A text as long as the field or longer leaves no zero at its end.
void PutText(Bytes& b, const std::string& s, size_t width) {
    std::string t = s.substr(0, width);
    t.resize(width, '\0');
    b.insert(b.end(), t.begin(), t.end());
}

// Compression comes first because the head must carry the length of what follows it, not of the
// plain body. That length has 16 bits, so a payload must stay below 65536 bytes. Packet indexes
// count from 0, so the last of three packets is 2.
Bytes Frame(uint8_t type, const Bytes& body, uint8_t count = 1, uint8_t index = 0, bool compress = false) {
    Bytes payload = compress ? sim::WmcCompress(body.data(), body.size()) : body;
    PKGHEAD h = MakeHead(type, static_cast<uint16_t>(payload.size()), 0, compress ? kFlagCompressed : 0);
    h.packetCount = count;
    h.packetIndex = index;
    Bytes out(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof(h));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The lead byte belongs to the fuzz target and is not part of the stream. The inforeply target
// turns it into the read size 1 + lead * 61: a lead of 9 gives reads of up to 550 bytes, and 0
// would deliver the stream byte by byte.
Bytes Join(std::initializer_list<Bytes> parts, uint8_t lead) {
    Bytes out{lead};
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// market code + code (21)
Bytes Security(uint16_t market = 2000, const char* code = "cu2409") {
    // The defaults name the market and the first security that the inforeply target installs, so
    // replies built on them refer to an existing record. The result is 2 + 21 = 23 bytes, which
    // the body offsets further down build on.
    Bytes b;
    Put<uint16_t>(b, market);
    PutText(b, code, 21);
    return b;
}

// A day of June 2024 in packed form; Day(5) is 5 June, the day the history-trend seeds share.
PACKTIME Day(int d) {
    return Dt(2024, 6, d).ToPackTime();
}

// These seeds are compressed streams, because the target feeds its input to the decoder as it
// stands. The text repeats its codes every 12 lines and the bars repeat their prices every 17
// records, which gives the encoder strings to find again.
void LzwSeeds() {
    std::string text = "[Parameter]\r\nDownEach=0\r\nEnableBonds=1\r\n";
    for (int i = 0; i < 40; ++i)
        text += "cu24" + std::to_string(10 + i % 12) + " 7" + std::to_string(1000 + i * 37) + "\r\n";
    // The temporary from Of lives until the whole statement ends, so its pointer stays valid
    // during the call.
    Seed("lzw", "text", sim::WmcCompress(Of(text).data(), text.size()));
    Bytes bars;
    // Each record is 4 + 4 + 8 = 16 bytes, 4800 in all. The minute wraps at 60 to remain a valid
    // time, so times repeat after an hour's worth of records.
    for (int i = 0; i < 300; ++i) {
        Put<uint32_t>(bars, Dt(2024, 6, 3, 9, i % 60).ToPackTime());
        Put<int32_t>(bars, 70000 + i % 17);
        Put<double>(bars, 1000.0 + i);
    }
    Seed("lzw", "bars", sim::WmcCompress(bars.data(), bars.size()));
    Seed("lzw", "small-dictionary", sim::WmcCompress(bars.data(), bars.size(), 300)); // in-stream resets
    Seed("lzw", "empty", sim::WmcCompress(nullptr, 0));
}

void FrameSeeds() {
    Bytes reply;
    Put<uint32_t>(reply, 7);
    // resize fills only the bytes it adds: the first four keep the number 7 and the other 196
    // become 3.
    reply.resize(200, 3);
    Seed("frames", "single", Join({Frame(60, reply)}, 0));
    Seed("frames", "three-packets",
         Join({Frame(111, reply, 3, 0), Frame(111, reply, 3, 1), Frame(111, reply, 3, 2)}, 5));
    Seed("frames", "compressed", Join({Frame(12, reply, 1, 0, true), Frame(2, Of("\x3c\x00\x15no"))}, 17));
    Seed("frames", "slow-marker", Join({Frame(8, reply)}, 1));
}

// Builds one run of three records and frames it in several ways, so the seeds differ in their
// framing while the records stay the same.
void PushSeeds() {
    PushStore store; // the securities the records name
    QuoteSpec q;
    q.last = 101250;
    q.volume = 12;
    q.bid = {{101240, 3}};
    q.ask = {{101260, 4}};
    Bytes stream;
    Bytes body = QuoteBody(q);
    sim::AppendRecord(stream, q.type, body.data(), static_cast<int>(body.size()));
    q.type = PUSHREC_QUOTE1S;
    q.code = "OPT01";
    // The body has to be built again after the type and code change, since the earlier bytes were
    // made from the first state of q. The prices and the volume carry over.
    body = QuoteBody(q);
    sim::AppendRecord(stream, q.type, body.data(), static_cast<int>(body.size()));
    PUSHSERVERTIME st{static_cast<uint16_t>(PushStore::kFutures), 20260302, 93005};
    sim::AppendRecord(stream, PUSHREC_SERVERTIME, &st, sizeof(st));
    Seed("push", "quotes", sim::PushFrame(PUSH_FRAME_QUOTES, stream));
    // Only the records are compressed. The frame's head stays readable and its flag tells the
    // reader to decompress what follows.
    Bytes packed = sim::WmcCompress(stream.data(), stream.size());
    Seed("push", "compressed", sim::PushFrame(PUSH_FRAME_QUOTES, packed, kFlagCompressed));
    // Two frames back to back in one input, the second with the slow-net marker, so the reader has
    // to find where the first ends.
    Bytes twice = sim::PushFrame(PUSH_FRAME_QUOTES, stream);
    Bytes more = sim::PushFrame(PUSH_FRAME_QUOTES, stream, 0, kSlowNetMarker);
    twice.insert(twice.end(), more.begin(), more.end());
    Seed("push", "two-frames", twice);
}

// Bodies are put together field by field at their wire offsets; Frame then adds the packet head
// and Join the read size. The target keeps one request of each queued kind in flight, so a first
// reply of such a kind reaches its handler.
void InfoReplySeeds() {
    // Today's trend in two packets: header of 24 bytes in the first, 44-byte points.
    Bytes t1 = Security();
    // The security and this byte make 24 bytes, which both packets repeat. The further 24 bytes
    // stand in the first packet only, so its points begin at offset 48 and those of the second at
    // 24.
    Put<uint8_t>(t1, 1);
    t1.resize(t1.size() + 24, 0);
    Bytes t2 = Security();
    Put<uint8_t>(t2, 1);
    for (int i = 0; i < 3; ++i) {
        // The prices run from 70000 in the first packet and from 70100 in the second, which shows
        // where a point came from after the packets are joined. The filler brings each point from
        // 4 to 44 bytes.
        Put<int32_t>(t1, 70000 + i);
        t1.resize(t1.size() + 40, 1);
        Put<int32_t>(t2, 70100 + i);
        t2.resize(t2.size() + 40, 2);
    }
    Seed("inforeply", "trend", Join({Frame(10, t1, 2, 0), Frame(10, t2, 2, 1)}, 9));
    // A past day's trend in two packets.
    Bytes h1 = Security();
    Put<uint32_t>(h1, Day(5));
    Put<uint8_t>(h1, 1);
    // The first packet's head is 23 + 4 + 1 + 20 = 48 bytes; the second packet stops at 28,
    // without the 20 extra bytes.
    h1.resize(h1.size() + 20, 0);
    Bytes h2 = Security();
    Put<uint32_t>(h2, Day(5));
    Put<uint8_t>(h2, 1);
    for (int i = 0; i < 4; ++i) {
        // A point is 4 + 8 + 8 + 16 = 36 bytes. The times lie on the day given in the head, from
        // 9:00 in the first packet and from 10:00 in the second, so the joined points are in time
        // order.
        Put<uint32_t>(h1, Dt(2024, 6, 5, 9, i).ToPackTime());
        h1.resize(h1.size() + 8, 0);
        Put<double>(h1, 10.0 + i);
        h1.resize(h1.size() + 16, 0);
        Put<uint32_t>(h2, Dt(2024, 6, 5, 10, i).ToPackTime());
        h2.resize(h2.size() + 8, 0);
        Put<double>(h2, 20.0 + i);
        h2.resize(h2.size() + 16, 0);
    }
    Seed("inforeply", "history-trend", Join({Frame(31, h1, 2, 0), Frame(31, h2, 2, 1)}, 200));
    // Bars (46-byte wire bars after a 28-byte head whose last field is the count asked for).
    Bytes bars;
    // The head is 1 + 23 + 4 = 28 bytes. It says 500 bars were asked for while five follow, so the
    // reply is shorter than the request.
    Put<uint8_t>(bars, 8);
    Bytes sec = Security();
    bars.insert(bars.end(), sec.begin(), sec.end());
    Put<uint32_t>(bars, 500);
    // One bar is 2 + 4 + 4 * 4 + 8 + 4 + 8 + 4 = 46 bytes, which makes the body 28 + 5 * 46 = 258
    // bytes. A change of any width here shifts every later bar.
    for (int i = 0; i < 5; ++i) {
        Put<uint16_t>(bars, 0);
        Put<uint32_t>(bars, Day(3 + i));
        for (int k = 0; k < 4; ++k)
            Put<int32_t>(bars, 70000 + i * 10 + k);
        Put<double>(bars, 100.0 + i);
        Put<uint32_t>(bars, 5000);
        Put<double>(bars, 1e6);
        Put<float>(bars, 0.5f);
    }
    Seed("inforeply", "bars", Join({Frame(12, bars)}, 255));
    Seed("inforeply", "bars-compressed", Join({Frame(12, bars, 1, 0, true)}, 3));
    // Ticks (33-byte head with the day's count at 29, 21-byte ticks) and details (27-byte head).
    Bytes ticks = Security();
    // Zeros fill the gap from 23 to 29, where the count goes, and the count must match the three
    // ticks appended below.
    ticks.resize(29, 0);
    Put<uint32_t>(ticks, 3);
    Bytes details = Security();
    details.resize(27, 0);
    // The same 4 + 1 + 4 + 8 + 4 = 21 bytes go into both bodies; only the heads in front of them
    // differ.
    for (int i = 0; i < 3; ++i) {
        Bytes tick;
        Put<uint32_t>(tick, 0);
        Put<uint8_t>(tick, 1);
        Put<int32_t>(tick, 70000 + i);
        Put<double>(tick, 10.0 * (i + 1));
        Put<uint32_t>(tick, 900);
        ticks.insert(ticks.end(), tick.begin(), tick.end());
        details.insert(details.end(), tick.begin(), tick.end());
    }
    Seed("inforeply", "ticks-and-details", Join({Frame(20, ticks), Frame(11, details)}, 40));
    // Name table, trading codes, sort data, web messages, bonds, an error and a take-over.
    Bytes names;
    // The head is 4 + 5 * 2 = 14 bytes, followed by two 52-byte records. Each record has its code
    // at offset 2 and zeros after it, so the code is terminated. The codes are those of the
    // installed market, in the same order.
    Put<uint32_t>(names, 1);
    Put<uint16_t>(names, 1);
    Put<uint16_t>(names, 2000);
    Put<uint16_t>(names, 0);
    Put<uint16_t>(names, 2);
    Put<uint16_t>(names, 2);
    for (const char* code : {"cu2409", "al2409"}) {
        Bytes rec(52, 0);
        std::memcpy(rec.data() + 2, code, std::strlen(code));
        names.insert(names.end(), rec.begin(), rec.end());
    }
    Bytes codes;
    Put<uint16_t>(codes, 2000);
    Put<uint32_t>(codes, 0);
    PutText(codes, "cu2409", 21);
    PutText(codes, "CU2409", 21);
    // One leading byte, then two records of 2 + 2 + 4 + 4 = 12 bytes. The two-packet seed sends
    // this whole body twice, so its second packet repeats the first one's records.
    Bytes sort{0};
    for (int i = 0; i < 2; ++i) {
        Put<uint16_t>(sort, 2000);
        Put<uint16_t>(sort, static_cast<uint16_t>(i));
        Put<int32_t>(sort, 105);
        Put<int32_t>(sort, 100);
    }
    Bytes web;
    Put<uint16_t>(web, 2);
    web.resize(8, 0);
    Put<uint32_t>(web, 1);
    Put<uint32_t>(web, 77);
    // The body grows to 246 bytes. The 16 bytes written so far stay and the other 230 become 'a',
    // so no zero byte ends the text before the body does.
    web.resize(12 + 234, 'a');
    Bytes bonds(28, 0);
    bonds.resize(28 + 117, 0);
    // Market 2000 in little-endian order, then the six characters of the code: 8 bytes. The
    // literal is split because a hex escape takes in every hex digit after it, so "\x07019547"
    // would be read as a single character.
    std::memcpy(bonds.data() + 28,
                "\xd0\x07"
                "019547",
                8);
    Bytes error = {12, 0, 21};
    for (char c : std::string("no data"))
        error.push_back(static_cast<uint8_t>(c));
    error.push_back(0);
    Bytes takeOver;
    Put<uint32_t>(takeOver, 0);
    PutText(takeOver, "elsewhere", 100);
    Seed("inforeply", "tables", Join({Frame(51, names), Frame(34, codes)}, 7));
    Seed("inforeply", "sort-two-packets", Join({Frame(101, sort, 2, 0), Frame(101, sort, 2, 1)}, 33));
    Seed("inforeply", "messages-and-bonds", Join({Frame(120, web), Frame(121, bonds), Frame(2, error)}, 90));
    Seed("inforeply", "take-over", Join({Frame(52, takeOver)}, 12));
    // Replies nobody asked for: the name table answers its request, the second one and a flood of
    // bond information after the bond request was answered are dropped; a heartbeat answer is no reply.
    Seed("inforeply", "unrequested-repeat",
         Join({Frame(51, names), Frame(51, names), Frame(1, {}), Frame(34, codes), Frame(34, codes)}, 5));
    // The frames follow the order in which the target queues its requests, from the name table to
    // the bonds. The repeated bond frames and the closing bars and name table arrive when their
    // requests are already answered, so they take the path of unrequested replies.
    Seed("inforeply", "unrequested-in-order",
         Join({Frame(51, names), Frame(12, bars), Frame(10, t1, 2, 0), Frame(10, t2, 2, 1), Frame(11, details),
               Frame(18, Security()), Frame(20, ticks), Frame(120, web), Frame(101, sort), Frame(30, {0, 0, 0, 0}),
               Frame(31, h1, 2, 0), Frame(31, h2, 2, 1), Frame(34, codes), Frame(121, bonds), Frame(121, bonds),
               Frame(121, bonds), Frame(123, bonds), Frame(12, bars), Frame(51, names)},
              60));
}

void PageSeeds() {
    VIEW_ATTR_15 attr;
    attr.viewType = VIEW_TYPE_REPORT;
    VIEW_ATTR_FILE_VERSION_15 a{};
    a.Assign(attr);
    MVCDATA_16 d;
    PageTreeNode split;
    split.splitKind = 1;
    split.ratio = 0.5f;
    split.first = MakePageLeaf(a, d, 1, 1.0f);
    attr.viewType = VIEW_TYPE_TREND;
    a.Assign(attr);
    split.second = MakePageLeaf(a, d, 2, 0.3f);
    std::string bytes;
    if (EncodePageFile("\xc4\xac\xc8\xcf", split, &bytes)) Seed("pagefile", "two-panes", Of(bytes));
    // The attributes still hold the last Assign, so this single pane is a trend view and not the
    // report view of the first leaf.
    std::unique_ptr<PageTreeNode> one = MakePageLeaf(a, d, 1, 1.0f);
    if (EncodePageFile("one", *one, &bytes)) Seed("pagefile", "one-pane", Of(bytes));
}

// Each writer of the program fills the same scratch file, and withKind picks the result up before
// the next writer replaces it. The market has to be installed first, because the history paths,
// the minute count and the merge all work on it.
void MarketFileSeeds() {
    StageDir stage;
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 690}, {810, 900}}}})},
                   true);
    TMarketData& m = *MarketTable.markets[0];
    m.count = 1;
    m.stkInfo[0] = MakeStock("cu2409", "copper");
    std::string error;
    const std::string file = stage.Path() + "/seed.dat";
    // Reads the file as it is at the moment of the call and puts the kind byte in front. It must
    // therefore run after the write it belongs to and before the next one.
    auto withKind = [&](uint8_t kind) {
        Bytes b = ReadBytes(file);
        b.insert(b.begin(), kind);
        return b;
    };
    std::vector<BAR> bars(6);
    for (int i = 0; i < 6; ++i) {
        bars[i].time = Dt(2024, 6, 3, 9, i).ToPackTime();
        bars[i].close = bars[i].open = bars[i].high = bars[i].low = 70000 + i;
        bars[i].volume = 10 + i;
    }
    WriteBarFile(file, bars.data(), 6, &error);
    Seed("marketfiles", "bars", withKind(0));
    // The same bytes under another kind byte, so one sound file reaches two readers of the target.
    Seed("marketfiles", "minute-bars", withKind(8));
    // Only the times change, to 1 to 6 June, so the bars are now a day apart instead of a minute.
    for (int i = 0; i < 6; ++i)
        bars[i].time = Day(1 + i);
    WriteBarFile(file, bars.data(), 6, &error);
    Seed("marketfiles", "day-bars", withKind(7));
    TICKFILEHEAD th{};
    th.created = Dt(2024, 6, 7, 10, 30);
    std::vector<TICK> ticks(4);
    for (int i = 0; i < 4; ++i) {
        ticks[i].price = 70000 + i;
        ticks[i].volume = i + 1;
    }
    WriteTickFile(file, th, ticks.data(), 4, &error);
    Seed("marketfiles", "ticks", withKind(1));
    TRENDHEAD head{};
    head.time = Dt(2024, 6, 7, 10, 30);
    head.prevClose = 69000;
    std::vector<TRENDPOINT> points(5);
    for (int i = 0; i < 5; ++i)
        points[i].price = 69000 + 10 * i;
    WriteTrendFile(file, head, points.data(), 5, &error);
    Seed("marketfiles", "trend", withKind(2));
    Seed("marketfiles", "today", withKind(6));
    // A past day, and the history-trend file it merges into.
    head.time = Dt(2024, 6, 5);
    // The day gets one point more than the minutes of the security's class.
    std::vector<HTRENDPOINT> day(static_cast<size_t>(m.ClassTotalMinutes(0) + 1));
    for (size_t i = 0; i < day.size(); ++i) {
        day[i].price = 70000 + static_cast<int32_t>(i % 30);
        day[i].volume = static_cast<double>(i);
    }
    WriteHistoryDayFile(file, head, day.data(), static_cast<int>(day.size()), &error);
    Seed("marketfiles", "history-day", withKind(5));
    PACKTIME d5 = Day(5);
    // The day file must be at its proper place, under the same date as head.time, before the merge
    // is called for that day.
    WriteHistoryDayFile(HistoryDayPath(m, "cu2409", d5), head, day.data(), static_cast<int>(day.size()),
                        &error);
    if (MergeHistoryTrend(m, 0, d5)) {
        // ReadBytes opens a path as given, so the program's own form of it is resolved first.
        Bytes history = ReadBytes(plat::ResolvePath(HistoryTrendPath(m, "cu2409")));
        history.insert(history.begin(), 4);
        Seed("marketfiles", "history", history);
        // Replaces the kind byte inserted above, so the same history bytes serve a second kind.
        history[0] = 3;
        Seed("marketfiles", "history-checked", history);
    }
    // The market table is shared by the whole program and is emptied for the seeds that follow. m
    // refers into that table, so nothing may use it from here on.
    ClearMarkets();
}

void IniSeeds() {
    // One file with CRLF line ends, quotes, a comment, a hex number, an empty section and names
    // outside ASCII. The next has bare line feeds, a line without an equals sign, one without a
    // key, and blanks around names. The first section of each, Parameter or A, has a name the
    // target accepts for writing, so its write and read-back part can run too.
    Seed("ini", "settings",
         Of("[Parameter]\r\nDownEach=0\r\nEnableBonds = 1\r\nName=\"quoted value\"\r\n; a comment\r\n"
            "[Server]\r\nAddress=127.0.0.1\r\nPort=0x35b0\r\n\r\n[Empty]\r\n[\xc9\xcf\xba\xa3]\r\n"
            "\xc3\xfb\xb3\xc6=\xd6\xd0\xce\xc4\r\n"));
    Seed("ini", "unix-lines", Of("[A]\nk=v\nk2=-17\n[B]\nnoequals\n=novalue\n  [ C ]  \n k = ' v ' \n"));
}

void MarketTableSeeds() {
    // The first session, 2100 to 2300, has larger numbers than the ones after it, and the opening
    // 2100 is above the close 1500. The seed thus covers a day whose sessions do not rise in
    // order.
    MKINFO futures =
        MakeMarketInfo(2000, 1, "SQS", 8, 2100, 1500,
                       {{100, "A", {{2100, 2300}, {900, 1015}, {1030, 1130}, {1330, 1500}}}}, 64);
    MKINFO index = MakeMarketInfo(1000, 4, "ZJS", 8, 930, 1500, {{10, "I", {{930, 1130}, {1300, 1500}}}}, 32);
    std::string table = MkInfoBytes({futures, index});
    Bytes seed = Of(table);
    // The security records follow the table directly as raw structures, so this seed must be
    // written again whenever the layout of STKINFO changes.
    for (const char* code : {"cu2409", "al2409", "zn2409"}) {
        STKINFO s = MakeStock(code, code);
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        seed.insert(seed.end(), p, p + sizeof(s));
    }
    Seed("markettable", "two-markets", seed);
}

// The trading server's statements of a day with trades, a closing and a position, in every layout.
void StatementSeeds() {
    // One day is rendered four times, so the seeds differ in layout and not in the day's figures.
    // Layout 2 appears twice, with the last argument choosing between the client bill and the
    // futures bill.
    const sim::DayRecord d = SampleStatementDay(20261210);
    Seed("statement", "piped", Of(sim::StatementText(0, "demo", "演示客户", d, false)));
    Seed("statement", "spaced", Of(sim::StatementText(1, "demo", "演示客户", d, false)));
    Seed("statement", "client-bill", Of(sim::StatementText(2, "demo", "演示客户", d, false)));
    Seed("statement", "futures-bill", Of(sim::StatementText(2, "demo", "演示客户", d, true)));
}

// Formulas with every line style and drawing statement over a random walk of bars, on panels of several
// heights; and the formula of a chart that hung the program (a value far above its step).
void IndexPaintSeeds() {
    // The offsets mirror the Header structure of the indexpaint target and must change with it:
    // flags at 0, half the plot height at 1, width and gap in quarter pixels at 2 and 3, divisor
    // at 5, and three doubles from 8. With 6 + 2 = 8 pixels a bar the target shows 0.93 * 580 / 8,
    // cut to 67, of the 120 bars.
    auto header = [](uint8_t flags, uint8_t height, double lowest, double highest, double base) {
        Bytes b(32, 0);
        b[0] = flags;
        b[1] = height;
        b[2] = 24; // 6 pixels wide
        b[3] = 8;  // 2 pixels apart
        b[5] = 100;
        std::memcpy(&b[8], &lowest, 8);
        std::memcpy(&b[16], &highest, 8);
        std::memcpy(&b[24], &base, 8);
        return b;
    };
    Bytes bars;
    uint32_t t = MakePackedTime(2024, 1, 2);
    int32_t price = 350000;
    // Each bar opens at the previous close and moves by -1000 to 1000; the first goes from 350000
    // to 349000. Even 120 full steps down would leave 230000, so prices stay positive. High and
    // low are taken outward from open and close, so they enclose both. Nothing is random, so every
    // run gives the same bars.
    for (int i = 0; i < 120; ++i) {
        KLineBar k{};
        k.time = t;
        k.open = price;
        k.close = price + ((i * 7919) % 2001) - 1000;
        k.high = std::max(k.open, k.close) + (i * 31) % 400;
        k.low = std::min(k.open, k.close) - (i * 17) % 400;
        k.volume = 1000 + (i * 97) % 5000;
        k.openInterest = 20000 + i;
        Put(bars, k);
        price = k.close;
        // Each bar gets a later date, so the target's removal of equal times drops none of them.
        t = PackedDateAddDay(t);
    }
    // In the first formula the values lie near 10^22, where neighbouring doubles are 2^21 apart,
    // so the swing of 2^22 is only two such steps. Adding less than half of that spacing leaves a
    // value unchanged, and a loop that advances by such a step would not move.
    const std::pair<const char*, std::string> formulas[] = {
        {"hang", "A:POW(10,22)+MOD(BARPOS,2)*POW(2,22);"},
        {"candles", "K:C,KSTICK;MA5:MA(C,5),COLOR00FFFF;MA10:MA(C,10),LINETHICK2;REFLINE:3500;"},
        {"volume", "VOLUME:VOL,VOLSTICK;MAVOL:MA(VOLUME,5);"},
        {"macd", "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"},
        {"dots", "A:C,CIRCLEDOT;B:O,POINTDOT;D:H,CROSSDOT;E:L,STICK;"},
        {"statements",
         "DRAWTEXT(C>O,H,'UP');STICKLINE(C>REF(C,1),H,L,2,1);FILLRGN(C>O,H,L),COLOR0000FF;"
         "POLYLINE(C>O,C);DRAWLINE(C>O,H,C<O,L,1);DRAWKLINE(H,O,L,C);PARTLINE(C>O,C);"
         "DRAWSL(C>O,C,0.5,10,2);VERTLINE(BARPOS=50);DRAWICON(C>O,L,3);DRAWNUMBER(C>O,H,C);"
         "DRAWGBK(C>0,RGB(0,0,80),RGB(0,0,0),1);"},
    };
    for (const auto& [name, formula] : formulas) {
        // A plot of 2 * 173 = 346 pixels. The range handed over is 0 to 0, so the target's second
        // round paints an empty range. The base 3500 is the starting price 350000 over the divisor
        // 100.
        Bytes b = header(0, 173, 0, 0, 3500);
        b.insert(b.end(), formula.begin(), formula.end());
        // The zero byte ends the formula for the target, which takes the bars from the byte right
        // after it.
        b.push_back(0);
        b.insert(b.end(), bars.begin(), bars.end());
        Seed("indexpaint", name, b);
    }
    // All four flags at once on a plot of 120 pixels. The range crosses zero on a logarithmic
    // axis, the percentage base is negative, and the formula adds a line of negative values.
    Bytes reversed = header(1 | 2 | 4 | 8, 60, -5, 5e7, -3);
    const std::string formula = "X:C/100;Y:-C;";
    reversed.insert(reversed.end(), formula.begin(), formula.end());
    reversed.push_back(0);
    reversed.insert(reversed.end(), bars.begin(), bars.end());
    Seed("indexpaint", "reversed-log-percent", reversed);
}

// A library of three indicators (one with parameters) as plain records, as the user file, as an export
// file (plain and enciphered), and a parameter file.
void IndexFileSeeds() {
    CQzIndexManager library;
    auto* group = new CQzIndexGroup;
    group->SetName("\xb3\xa3\xd3\xc3");
    for (const auto& [name, formula] : {std::pair<const char*, const char*>{"MA3", "MA1:MA(C,5);MA2:MA(C,10);"},
                                        {"VOLS", "V:VOL,VOLSTICK;"},
                                        {"DOTS", "A:C,CIRCLEDOT;DRAWTEXT(C>O,H,'X');"}}) {
        auto* index = new CQzIndex;
        std::strncpy(index->name, name, sizeof(index->name) - 1);
        if (std::strcmp(name, "MA3") == 0) {
            CQzIndexParam p{};
            std::strcpy(p.name, "N");
            p.minimum = 1;
            p.maximum = 100;
            p.defaultValue = p.value = 5;
            p.step = 1;
            index->AddParam(p);
        }
        // A failed compile is reported and the indicator still joins the group, so the number of
        // records does not change.
        if (!index->Compile(formula, true)) std::fprintf(stderr, "seed formula %s: %s\n", name, index->errorText);
        group->AddIndex(index);
    }
    library.AddGroup(group);
    // The plain form of an empty library is just its header, so cutting that length off the full
    // text leaves the bare records. This holds as long as the header's length does not depend on
    // the content.
    const std::string plain = library.BuildPlain(false), header = CQzIndexManager().BuildPlain(false);
    const Bytes records = Of(plain.substr(header.size()));
    auto withKind = [](uint8_t kind, const Bytes& bytes) {
        Bytes b{kind};
        b.insert(b.end(), bytes.begin(), bytes.end());
        return b;
    };
    Seed("indexfiles", "plain", withKind(0, records));
    Seed("indexfiles", "user-plain", withKind(2, records));
    // The user file is enciphered with its header, unlike the plain seeds, which carry the records
    // alone.
    std::string enciphered;
    if (CDesEnc(IndexLibraryKey()).EncryptBuffer(plain, &enciphered))
        Seed("indexfiles", "user-file", withKind(1, Of(enciphered)));
    IndexExportFile out;
    out.AddGroup(*group);
    for (const CQzIndex* i = group->first; i; i = i->next)
        out.AddIndex(*i);
    const std::string exportHeader = IndexExportFile().Plain();
    // The header is cut off in the same way here, measured on an empty export.
    Seed("indexfiles", "export-plain", withKind(4, Of(out.Plain().substr(exportHeader.size()))));
    if (CDesEnc(IndexExportKey()).EncryptBuffer(out.Plain(), &enciphered))
        Seed("indexfiles", "export-file", withKind(3, Of(enciphered)));
    Bytes params = {5};
    Put(params, uint32_t{1});
    // The initializer fills the rest of the array with zeros, so all 16 bytes copied below are
    // defined.
    char name[16] = "MACD";
    params.insert(params.end(), name, name + 16);
    // All branches give a double, so each step adds 8 bytes and the table takes 16 * 16 * 8 =
    // 2048. The first row runs from 8 to 23, the second is 30 throughout and the others are zero.
    for (int p = 0; p < 16; ++p)
        for (int slot = 0; slot < 16; ++slot)
            Put(params, p == 0 ? 8.0 + slot : p == 1 ? 30.0 : 0.0);
    Seed("indexfiles", "params", params);
}

// Lines of every kind on a chart, and the reference lines of two securities.
void LineFileSeeds() {
    // The scratch folder lies beside the corpus so that it is not mistaken for a target's folder.
    // Its path goes through the corpus root, which the earlier Seed calls have created.
    const std::string dir = g_root + "/../linefiles.tmp";
    std::filesystem::create_directories(dir);
    FakePane pane;
    const LineFileKey key{"SHFE", "cu2605", 8};
    std::vector<LKEEPER> lines;
    // One record for each kind. Kind 1 runs from bar 11 at 111 to bar 21 at 149, and each further
    // kind starts a bar later with its prices closer together. The pane must hold more than 20 +
    // kLineToolCount bars.
    for (uint16_t kind = 1; kind <= kLineToolCount; ++kind) {
        LKEEPER r{};
        std::strcpy(r.IndexName, "K");
        r.Period = key.period;
        std::strcpy(r.Market, "SHFE");
        std::strcpy(r.Code, "cu2605");
        r.Type = kind;
        r.Times[0] = pane.times[10 + kind];
        r.Times[1] = pane.times[20 + kind];
        r.Prices[0] = 110.0f + kind;
        r.Prices[1] = 150.0f - kind;
        std::strcpy(r.Text, "text");
        r.FontSize = 15;
        r.Color = 0x00FFFF;
        std::strcpy(r.FontName, "Tahoma");
        lines.push_back(r);
    }
    std::string error;
    const std::string drawn = dir + "/linerec.dat", refs = dir + "/RefLine.dat";
    // Files left by an interrupted run are removed first, so that their lines cannot get into the
    // seeds.
    std::filesystem::remove(drawn);
    std::filesystem::remove(refs);
    if (SaveDrawnLines(drawn, key, lines, &error)) {
        // Bit 0 clear selects the drawn-line file in the target; the remaining bits choose the
        // linear axis and zoom 0.
        Bytes b{0};
        const Bytes file = ReadBytes(drawn);
        b.insert(b.end(), file.begin(), file.end());
        Seed("linefiles", "every-kind", b);
        // The byte is 34, which the target shifts right once to 17: bit 0 picks the logarithmic
        // axis, and 17 >> 2 = 4 is the zoom before it is reduced to the number of levels.
        b[0] = 2 | (8 << 2); // the log axis, another zoom
        Seed("linefiles", "every-kind-log", b);
    }
    // The second save goes to the same file for another security, and the seed is written only
    // when both succeed.
    if (SaveRefLines(refs, key, {{3500, 0}, {120.5, 1}, {-40, 2}}, &error) &&
        SaveRefLines(refs, {"DCE", "m2609", 0}, {{2800, 0}}, &error)) {
        // Bit 0 set selects the reference-line file, with an axis neither reversed nor
        // logarithmic.
        Bytes b{1};
        const Bytes file = ReadBytes(refs);
        b.insert(b.end(), file.begin(), file.end());
        Seed("linefiles", "reference-lines", b);
    }
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xemo_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    // Qt reads the platform name when the application object is built, so this must come first.
    // The final 0 leaves a value alone that the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    g_root = std::filesystem::absolute(argv[1]).string();
    LzwSeeds();
    FrameSeeds();
    PushSeeds();
    InfoReplySeeds();
    PageSeeds();
    MarketFileSeeds();
    IniSeeds();
    MarketTableSeeds();
    StatementSeeds();
    IndexPaintSeeds();
    IndexFileSeeds();
    LineFileSeeds();
    return 0;
}
