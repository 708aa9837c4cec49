// Replies the server gets wrong: wrong sizes, counts beyond the body, unknown types, codes with path
// characters, markets and securities the store does not know. Each is refused without a crash and
// nothing is written outside the market's data folder. Also the bar merge rules.
#include "network/InfoDispatch.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../marketdata/MarketFixture.h"
#include "network/InfoDownloads.h"
#include "network/InfoFiles.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the raw bytes of v in the machine's own byte order. The width on the wire is sizeof(T),
// so callers name the type outright: a bare literal would go in as a four-byte int and shift every
// later field.
template <class T> void Put(Bytes& b, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}
// A fixed-width text field: longer text is cut, shorter text is padded with zeros. Text of exactly
// width characters or more leaves no closing zero in the field.
void PutText(Bytes& b, const std::string& s, size_t width) {
    std::string t = s.substr(0, width);
    t.resize(width, '\0');
    b.insert(b.end(), t.begin(), t.end());
}

// By default the header of a reply that fits one packet. Fields not named here stay zero; the
// body's length is handed to DispatchReply separately.
PKGHEAD Head(uint8_t type, uint8_t count = 1, uint8_t index = 0) {
    PKGHEAD h{};
    h.marker = '&';
    h.type = type;
    h.packetCount = count;
    h.packetIndex = index;
    return h;
}

// Body of a security reply: 16-bit market code, code (21), then filler to size.
Bytes SecurityBody(uint16_t market, const std::string& code, size_t size) {
    Bytes b;
    Put<uint16_t>(b, market);
    PutText(b, code, 21);
    // The max keeps the 23 bytes of market and code whole when a smaller size is asked for. A size
    // of 120 gives 23 bytes and then 97 filler bytes of value 1.
    b.resize(std::max(size, b.size()), 1);
    return b;
}

// The count in the header and the records that follow are set apart, so the two can disagree.
// WebMessages(5, 1) is 12 header bytes plus one 234-byte record, 246 bytes that claim five
// records.
Bytes WebMessages(uint32_t declared, int records) {
    Bytes b;
    Put<uint16_t>(b, 1);
    b.resize(8, 0);
    Put<uint32_t>(b, declared);
    b.resize(b.size() + 234u * records, 0);
    return b;
}

// A 14-byte header and then 52-byte records. The range starts at record 0 and count is also
// written as the total, so NameTable(2000, 300, 1) claims a complete table of 300 in a body of 66
// bytes.
Bytes NameTable(uint16_t market, uint16_t count, int records) {
    Bytes b;
    Put<uint32_t>(b, 1);
    Put<uint16_t>(b, 1);
    Put<uint16_t>(b, market);
    Put<uint16_t>(b, 0);
    Put<uint16_t>(b, count);
    Put<uint16_t>(b, count);
    b.resize(b.size() + 52u * records, 0);
    return b;
}

// Paths are relative to root, so two snapshots can be compared as sets. Directories are left out:
// a new empty folder does not show up as a difference.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), root).string());
    return out;
}

// A market store with one market (2000, "SQS") holding one security, cu2409, and a receiver window
// standing in for the main frame. Any other market or code is unknown to the dispatcher, which the
// refusal cases build on.
class InfoDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(stage_.Path() + "/user/");
        InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 900}}}})}, true);
        TMarketData& md = *MarketTable.markets[0];
        md.count = 1;
        md.stkInfo[0] = MakeStock("cu2409", "copper");
        md.stkInfo[0].securityIndex = 0;
        md.stkInfo[0].marketIndex = 0;
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            posted_.push_back({msg, w});
            // This message carries a heap copy in l that belongs to whoever receives it; without
            // the MemFree here each delivered take-over notice would leak.
            if (msg == WM_LINK_STATE && w == 2) MemFree(reinterpret_cast<void*>(l));
            return plat::LResult(0);
        });
        SetNetMainFrame(frame_);
        // The refusal log and the request queue are shared by the whole process, so entries of an
        // earlier test would spoil the counts checked here.
        ClearNetRefusals();
        ResetQueue();
    }
    void TearDown() override {
        // The frame is withdrawn before its window is destroyed, so the network code no longer
        // holds the handle of a dead window.
        SetNetMainFrame(0);
        plat::DestroyWindow(frame_);
        ClearMarkets();
        ResetQueue();
    }
    StageDir stage_;
    plat::WndHandle frame_ = 0;
    // Message and WParam in order of arrival. Posted notices show up here only after
    // ProcessPendingMessages has run.
    std::vector<std::pair<uint32_t, plat::WParam>> posted_;
};

// Runs each malformed body through one client and compares the files under the stage folder before
// and after. A refused reply of a known type gives 0, so the link goes on; an unknown type with a
// body gives -1, and one with an empty body gives 0.
TEST_F(InfoDispatchTest, MalformedRepliesAreRefusedAndWriteNothingOutsideTheDataFolder) {
    struct Case {
        const char* name;
        uint8_t type;
        Bytes body;
        int result;
    } cases[] = {
        {"trend code climbing out", 10, SecurityBody(2000, "../../evil", 120), 0},
        {"tick code with a slash", 20, SecurityBody(2000, "a/b", 120), 0},
        {"detail code with a backslash", 11, SecurityBody(2000, "..\\evil", 100), 0},
        {"weight code absolute", 18,
         [] {
             // Built by hand because a weight reply has four more bytes between the market and the
             // code, which SecurityBody does not write.
             Bytes b;
             Put<uint16_t>(b, 2000);
             Put<uint32_t>(b, 0);
             PutText(b, "/tmp/evil", 21);
             b.resize(100, 1);
             return b;
         }(),
         0},
        {"history trend code with a colon", 31, SecurityBody(2000, "C:evil", 120), 0},
        {"bars code climbing out", 12,
         [] {
             // The braces make a single byte of value 8, not eight bytes. With market and code
             // that is 24 bytes, then filler up to a 28-byte header and one 46-byte bar, so the
             // size is in order and only the code is wrong.
             Bytes b{8};
             Put<uint16_t>(b, 2000);
             PutText(b, "../evil", 21);
             b.resize(28 + 46, 1);
             return b;
         }(),
         0},
        {"unknown security", 10, SecurityBody(2000, "zz9999", 120), 0},
        {"market not in the table", 20, SecurityBody(4321, "cu2409", 120), 0},
        {"trend shorter than its header", 10, SecurityBody(2000, "cu2409", 24), 0},
        {"ticks shorter than their header", 20, SecurityBody(2000, "cu2409", 30), 0},
        {"web messages counting more than they carry", 120, WebMessages(5, 1), 0},
        {"web messages with a count that overflows", 120, WebMessages(0xFFFFFFFFu, 1), 0},
        {"web messages cut inside a record", 120,
         [] {
             // The count is right, but the body is 245 bytes where 12 + 234 = 246 are needed.
             Bytes b = WebMessages(1, 1);
             b.pop_back();
             return b;
         }(),
         0},
        {"name table counting more than it carries", 51, NameTable(2000, 300, 1), 0},
        {"name table of an unknown market", 51, NameTable(999, 1, 1), 0},
        {"trading codes of an unknown market", 34, Bytes{1, 2, 3, 4, 5, 6}, 0},
        {"bond values of an unknown market", 123, Bytes(30, 0x7F), 0},
        {"take-over of another login", 52, Bytes(148, 0x55), 0},
        {"unknown type", 77, Bytes{1, 2, 3}, -1},
        {"empty body of an unknown type", 78, Bytes{}, 0},
    };
    const std::set<std::string> before = FilesUnder(stage_.Path());
    TNormalClnt client;
    for (const Case& c : cases)
        EXPECT_EQ(client.DispatchReply(Head(c.type), c.body.data(), static_cast<int>(c.body.size())),
                  c.result)
            << c.name;
    // Lets posted notices run before the second snapshot, so anything they cause is seen too.
    plat::ProcessPendingMessages();
    // Compares names only: a file created or removed is noticed, changed contents are not.
    EXPECT_EQ(FilesUnder(stage_.Path()), before);
    // Places the path codes would reach if they were joined to a folder unchecked. The second one
    // lies above the stage folder, where the snapshot does not look.
    for (const char* p : {"/evil.tr4", "/../evil.tr4", "/user/data/evil.tk1", "/user/evil.nt2"})
        EXPECT_FALSE(plat::PathExists(stage_.Path() + p)) << p;
    EXPECT_FALSE(plat::PathExists("/tmp/evil.wgt"));
    // A lower bound, as the log is not tied to the number of cases here.
    EXPECT_GE(NetRefusals().size(), 10u);
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/bin/SYSMSG.TMP"));
}

// Name-table replies are taken only for the range asked for and within their own total: the same part
// sent again, a part past the total or one that skips records is refused, and the table completes from
// the parts that fit.
TEST_F(InfoDispatchTest, NameTableRepliesOutsideTheRangeAskedForAreRefused) {
    // Builds one part of a name table with its start, count and total chosen freely. Codes follow
    // the absolute position, so part(2, 1, 3) carries just "c2", and the finished table shows
    // whether each record went to its own place.
    auto part = [](uint16_t first, uint16_t count, uint16_t total) {
        Bytes b;
        Put<uint32_t>(b, 1);
        Put<uint16_t>(b, 1);
        Put<uint16_t>(b, 2000);
        Put<uint16_t>(b, first);
        Put<uint16_t>(b, count);
        Put<uint16_t>(b, total);
        for (int i = 0; i < count; ++i) {
            Bytes rec(52, 0);
            const std::string code = "c" + std::to_string(first + i);
            std::memcpy(rec.data() + 2, code.data(), code.size());
            b.insert(b.end(), rec.begin(), rec.end());
        }
        return b;
    };
    // The cases depend on their order. After the first part, records 0 and 1 of 3 are held and 2
    // is next: part(2, 2, 3) would end at 4, past the total, and part(3, 1, 9) would leave out
    // record 2. The last case fits only if the refused ones left that position alone.
    struct Case {
        const char* name;
        Bytes body;
        bool taken;
    } cases[] = {
        {"the first part", part(0, 2, 3), true},
        {"the first part again", part(0, 2, 3), false},
        {"the first part a third time", part(0, 2, 3), false},
        {"a part past the total", part(2, 2, 3), false},
        {"a part that skips records", part(3, 1, 9), false},
        {"the last part", part(2, 1, 3), true},
    };
    TNormalClnt client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DispatchReply returns 0 for taken and refused parts alike, so the growth of the refusal
        // log tells them apart: by one for a refusal, by none for a part that was taken.
        const size_t refusals = NetRefusals().size();
        EXPECT_EQ(client.DispatchReply(Head(51), c.body.data(), static_cast<int>(c.body.size())), 0);
        EXPECT_EQ(NetRefusals().size(), refusals + (c.taken ? 0 : 1));
    }
    const TMarketData& md = *MarketTable.markets[0];
    // The fixture started with one security, so 3 shows that the downloaded table replaced the old
    // one.
    ASSERT_EQ(md.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(md.stkInfo[i].code, ("c" + std::to_string(i)).c_str());
    // The file holds STKINFO records, not the 52-byte records of the wire.
    EXPECT_EQ(stage_.Read(stage_.MarketFile("SQS", "nametbl.qz")).size(), 3 * sizeof(STKINFO));
}

TEST_F(InfoDispatchTest, RepliesOfAKnownSecurityLandInItsFolder) {
    TNormalClnt client;
    // The detail header on the wire is 27 bytes: market, code and four filler bytes. The records
    // are appended after it.
    Bytes detail = SecurityBody(2000, "cu2409", 27);
    for (int i = 0; i < 3; ++i) {
        Bytes rec(21, 0);
        uint32_t price = 100 + i;
        double volume = 10.0 * (i + 1);
        // In the 21-byte record the price sits at offset 5 and the volume at offset 9. Copying
        // with memcpy avoids unaligned writes.
        std::memcpy(rec.data() + 5, &price, 4);
        std::memcpy(rec.data() + 9, &volume, 8);
        detail.insert(detail.end(), rec.begin(), rec.end());
    }
    ASSERT_EQ(client.DispatchReply(Head(11), detail.data(), static_cast<int>(detail.size())), 0);
    std::string file = stage_.Read(stage_.MarketFile("SQS", "tick/cu2409.nt2"));
    // The stored header is 28 bytes, one more than on the wire, while the records keep their 21
    // bytes: 28 + 63 = 91.
    EXPECT_EQ(file.size(), 28u + 3u * 21u);
    // The quote takes its values from the last record of the reply: for i = 2 the price is 102 and
    // the volume 30.
    EXPECT_EQ(MarketTable.markets[0]->quotes[0].volume, 30.0);
    EXPECT_EQ(MarketTable.markets[0]->quotes[0].last, 102u);
    plat::ProcessPendingMessages();
    // The upper half of the WParam is the reply type, here 11.
    EXPECT_EQ(posted_.back(), std::make_pair(WM_INFO_NOTIFY, plat::WParam((11u << 16) | 100)));
}

TEST_F(InfoDispatchTest, TakeOverOfThisLoginClosesTheLink) {
    TNormalClnt client;
    Bytes body(148, 0); // session id 0 is this (unlogged) client's
    // The same type with a body of 0x55 bytes gives 0 in the malformed cases, since that names
    // another session; only a match gives -1 and the notice to the frame.
    EXPECT_EQ(client.DispatchReply(Head(52), body.data(), 148), -1);
    plat::ProcessPendingMessages();
    EXPECT_EQ(posted_.back(), std::make_pair(WM_LINK_STATE, plat::WParam(2)));
}

TEST_F(InfoDispatchTest, TakeOverCopyIsFreedWhenTheFrameIsGone) {
    // Checked by the leak checker of the sanitizer build: the copy goes with the undelivered message.
    TNormalClnt client;
    Bytes body(148, 0);
    // Unlike the fixture's frame, this receiver does not free the copy, so nothing but the message
    // queue's own clean-up can release it.
    plat::WndHandle gone = plat::CreateReceiver(
        [](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return plat::LResult(0); });
    SetNetMainFrame(gone);
    EXPECT_EQ(client.DispatchReply(Head(52), body.data(), 148), -1); // the frame ends before it reads
    // Destroyed before any messages are processed, so the notice is still queued at this moment.
    // The second dispatch then posts to a handle that no longer exists, the other way for a copy
    // to go undelivered.
    plat::DestroyWindow(gone);
    plat::ProcessPendingMessages();
    EXPECT_EQ(client.DispatchReply(Head(52), body.data(), 148), -1); // the frame is gone already
    plat::ProcessPendingMessages();
}

TEST_F(InfoDispatchTest, SortResultsAreCollectedInFreshPrivateFilesAndPlantedLinksAreNotFollowed) {
    TempDir temp;
    SetNetTempFolder(temp.Path() + "/");
    temp.Write("victim", "keep");
    // Links are skipped, so the planted ones do not count and what remains is the victim and
    // whatever the client created.
    auto plainFiles = [&] {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(temp.Path()))
            if (!e.is_symlink()) out.insert(e.path().filename().string());
        return out;
    };
    // Links where the collected result and its hand-on copies once went.
    ASSERT_EQ(::symlink(temp.File("victim").c_str(), temp.File("sortdata.tmp").c_str()), 0);
    // Covers the names 0.tmp to 63.tmp, so a copy written under a low number would go through a
    // link and overwrite the victim.
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(::symlink(temp.File("victim").c_str(), temp.File(std::to_string(n) + ".tmp").c_str()), 0);
    // One leading byte and then 40 records of 12 bytes, 481 bytes in all.
    Bytes part{0};
    part.resize(1 + 12 * 40, 0x11);
    {
        // The inner scope ends the client before the last checks, because its destruction is what
        // removes the part left by the unfinished reply.
        TNormalClnt client;
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(client.DispatchReply(Head(101, 2, 0), part.data(), static_cast<int>(part.size())), 0);
            EXPECT_EQ(client.DispatchReply(Head(101, 2, 1), part.data(), static_cast<int>(part.size())), 0);
        }
        // A reply cut off after its first packet leaves nothing once the client goes.
        EXPECT_EQ(client.DispatchReply(Head(101, 2, 0), part.data(), static_cast<int>(part.size())), 0);
        // Also shows that the three complete rounds left no file behind.
        EXPECT_EQ(plainFiles().size(), 2u); // the victim and the part
    }
    EXPECT_EQ(temp.Read("victim"), "keep");
    EXPECT_EQ(plainFiles(), std::set<std::string>{"victim"});
    // The folder setting outlives the test, while the temporary folder does not.
    SetNetTempFolder("");
}

// 46-byte wire bars of the given minutes of 2024-06-07.
Bytes WireBars(std::initializer_list<int> minutes, int year = 2024) {
    // Each bar is 2 + 4 + 4 + 36 = 46 bytes. Minutes count from midnight, so 605 is stamped 10:05
    // and has a close of 605.
    Bytes b;
    for (int m : minutes) {
        Put<uint16_t>(b, 0);
        Put<uint32_t>(b, MakePackedTime(year, 6, 7, m / 60, m % 60));
        Put<uint32_t>(b, static_cast<uint32_t>(m)); // close: the minute, to see which bar was kept
        b.resize(b.size() + 36, 0);
    }
    return b;
}

// Gives the minute of the day and the close of each stored bar. Stored bars are 48 bytes and start
// with the time, whereas wire bars have two bytes ahead of it. An incomplete record at the end is
// ignored.
std::vector<std::pair<int, uint32_t>> ReadBarFile(const std::string& path) {
    std::string data;
    plat::ReadWholeFile(path, &data);
    std::vector<std::pair<int, uint32_t>> out;
    for (size_t off = 0; off + 48 <= data.size(); off += 48) {
        uint32_t t, close;
        std::memcpy(&t, data.data() + off, 4);
        std::memcpy(&close, data.data() + off + 4, 4);
        out.push_back({PackedHour(t) * 60 + PackedMinute(t), close});
    }
    return out;
}

TEST_F(InfoDispatchTest, BarMergeKeepsTimeOrderAndTakesNewBars) {
    const std::string path = stage_.Path() + "/bars.m12";
    Bytes first = WireBars({600, 601, 601, 600}); // repeats and a step back are dropped
    ASSERT_TRUE(MergeBarFile(path, first.data(), 1, 4, 0));
    EXPECT_EQ(ReadBarFile(path), (std::vector<std::pair<int, uint32_t>>{{600, 600}, {601, 601}}));

    std::vector<int> held;
    for (int m = 570; m <= 607; ++m)
        held.push_back(m);
    // Removes the result of the first merge, so every bar held from here on carries the mark.
    std::remove(path.c_str());
    Bytes old;
    for (int m : held) {
        Bytes one = WireBars({m});
        // Offset 6 is the first byte of the close, after two leading bytes and the four of the
        // time. None of the minutes 605 to 610 has 0xEE as its low byte (they run from 0x5D to
        // 0x62), so old and new bars cannot be confused.
        one[6] = 0xEE; // marks the bars that came first
        old.insert(old.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(MergeBarFile(path, old.data(), 1, static_cast<int>(held.size()), 0));
    Bytes fresh = WireBars({605, 606, 607, 608, 609, 610});
    ASSERT_TRUE(MergeBarFile(path, fresh.data(), 1, 6, 0));
    auto bars = ReadBarFile(path);
    // 570 to 607 were held and 605 to 610 arrive: the three shared minutes must be replaced, not
    // doubled, which leaves 41 bars.
    ASSERT_EQ(bars.size(), static_cast<size_t>(610 - 570 + 1));
    EXPECT_EQ(bars.front().first, 570);
    EXPECT_EQ(bars.back().first, 610);
    for (auto& [minute, close] : bars)
        EXPECT_EQ(close & 0xFF, minute >= 605 ? static_cast<uint32_t>(minute) & 0xFF : 0xEEu) << minute;

    // A bar with year 0 makes the merge fail, and the file must keep its 41 bars.
    Bytes zeroYear = WireBars({620}, 0);
    EXPECT_FALSE(MergeBarFile(path, zeroYear.data(), 1, 1, 0));
    EXPECT_EQ(ReadBarFile(path).size(), bars.size());
}

// A bar under way comes stamped with its last minute so far (09:13 of the five minutes to 09:15, 09:37 of
// the hour to 10:00): it is kept by its slot, so that the server's whole bar of the slot replaces it; a
// reply's bars are all the server has between its first and last, so a bar held there off their times (a
// file of an older version) goes too.
TEST_F(InfoDispatchTest, ABarUnderWayIsKeptByItsSlotAndTheWholeBarReplacesIt) {
    struct Case {
        const char* name;
        int period;
        std::vector<int> underWay, whole, held;
        std::vector<int> stored;
    };
    // In the first case 553 (09:13) is kept under slot 555, which the whole bar then replaces,
    // while 545 stays because it lies before the reply's first bar. In the second, 637 (10:37)
    // goes to slot 660. In the third, the held 553 lies between 550 and 560 and is not in the
    // reply, so it is dropped.
    const Case cases[] = {
        {"five minutes", 4, {545, 550, 553}, {550, 555, 560}, {}, {545, 550, 555, 560}},
        {"sixty minutes", 7, {600, 637}, {600, 660}, {}, {600, 660}},
        {"a held bar off the slots", 4, {}, {550, 555, 560}, {545, 553}, {545, 550, 555, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = stage_.Path() + "/bars" + std::to_string(c.period);
        std::remove(path.c_str());
        if (!c.held.empty()) {
            Bytes held;
            for (int m : c.held) {
                Bytes one = WireBars({m});
                held.insert(held.end(), one.begin(), one.end());
            }
            // Leaves the last argument at its default, unlike the two merges below.
            ASSERT_TRUE(MergeBarFile(path, held.data(), c.period, static_cast<int>(c.held.size()), 0));
        }
        if (!c.underWay.empty()) {
            Bytes first;
            for (int m : c.underWay) {
                Bytes one = WireBars({m});
                first.insert(first.end(), one.begin(), one.end());
            }
            ASSERT_TRUE(MergeBarFile(path, first.data(), c.period, static_cast<int>(c.underWay.size()), 0, 0));
        }
        Bytes whole;
        for (int m : c.whole) {
            Bytes one = WireBars({m});
            whole.insert(whole.end(), one.begin(), one.end());
        }
        ASSERT_TRUE(MergeBarFile(path, whole.data(), c.period, static_cast<int>(c.whole.size()), 0, 0));
        std::vector<int> stored;
        for (auto& [minute, close] : ReadBarFile(path)) {
            stored.push_back(minute);
            // Whole bars have their own minute as close. A bar of 555 with a close of 553 would
            // mean that the unfinished bar had survived.
            if (std::find(c.whole.begin(), c.whole.end(), minute) != c.whole.end())
                EXPECT_EQ(close, static_cast<uint32_t>(minute)) << "the server's whole bar of " << minute;
        }
        // Comparing the complete list also catches doubled slots and wrong order.
        EXPECT_EQ(stored, c.stored);
    }
}

// Blocking downloads against a server that answers wrongly.
class BadServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNetUserDataPath(stage_.Path() + "/user/");
        // Command line and cached settings are shared by the process; clearing them makes the
        // client read this test's own ini files.
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        ClearNetRefusals();
    }
    void TearDown() override {
        // The server goes before the socket window. client_ is a plain member and lives on until
        // the fixture itself is destroyed, still ahead of server_ and stage_, which are declared
        // before it.
        server_.reset();
        DestroySocketWindow();
        plat::IniFlushCache();
        ClearMarkets();
    }
    // Starts a server that passes requests to script and logs client_ in. The script returns true
    // when it has put its own frames in the list, and false for requests it does not answer, which
    // is how the login still succeeds.
    void Start(std::function<bool(uint8_t, const Bytes&, std::vector<Bytes>*)> script) {
        sim::InfoServerConfig config;
        // Port 0 lets the system pick a free port, so the real one is known only after Start and
        // is written to server.ini from there.
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "pw";
        config.accounts = {a};
        config.script = std::move(script);
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
        ASSERT_EQ(client_.ConnectAndLogin(0), LINK_OK);
    }
    StageDir stage_;
    std::unique_ptr<sim::InfoServer> server_;
    TNormalClnt client_;
};

TEST_F(BadServerTest, MarketTableCountingMoreMarketsThanItCarriesKeepsTheWholeOnes) {
    Start([](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
        if (type != 60) return false;
        Bytes b(8, 'V');
        Put<uint16_t>(b, 200);
        // The header is 10 bytes and announces 200 markets, but only one whole 1782-byte market
        // and 100 bytes of a second follow.
        b.resize(10 + 1782 + 100, 0);
        b[10 + 37] = 40; // a market claiming 40 classes
        frames->push_back(sim::InfoData::Frame(60, b));
        return true;
    });
    EXPECT_EQ(client_.DownloadMarketTable(), 1);
    std::string data = stage_.Read(stage_.Cfg("mkinfo.cfg"));
    // The file has a fixed size however many markets it holds; its byte 8 is the number kept, 1
    // and not the announced 200.
    ASSERT_EQ(data.size(), sizeof(MKINFO_FILE));
    EXPECT_EQ(static_cast<uint8_t>(data[8]), 1);
}

TEST_F(BadServerTest, ConfigurationFileLongerThanItsSizeIsNotKept) {
    Start([](uint8_t type, const Bytes& body, std::vector<Bytes>* frames) {
        if (type != 206) return false;
        // The reply starts as a copy of the request, so name and folder match what was asked. Then
        // the total at offset 32 is set to 4 while 10 bytes of data are added.
        Bytes b(body.begin(), body.end());
        uint32_t total = 4, date = 2024060709;
        std::memcpy(b.data() + 32, &total, 4);
        std::memcpy(b.data() + 36, &date, 4);
        b.insert(b.end(), 10, 'x');
        frames->push_back(sim::InfoData::Frame(206, b));
        return true;
    });
    EXPECT_FALSE(client_.DownloadConfigFile("holiday.ini", "..\\cfg"));
    EXPECT_FALSE(plat::PathExists(stage_.Cfg("holiday.ini")));
    // The download's working file must go as well, not only the target.
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/bin/updt.tmp"));
    // Files outside the allow-list or the configuration folder are never asked for.
    EXPECT_TRUE(client_.DownloadConfigFile("Trading.ini", "..\\cfg"));
    // Both calls return true without a request, so a skipped file does not count as a failed
    // download. The one request logged is that for holiday.ini above.
    EXPECT_TRUE(client_.DownloadConfigFile("holiday.ini", "..\\data"));
    EXPECT_EQ(server_->RequestTypes().size(), 1u);
}

TEST_F(BadServerTest, BlockMemberFilesCutShortAreNotWritten) {
    Start([](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
        if (type != 111) return false;
        // Each block is a 7-byte head (one byte, a 32-bit number that names the file, a 16-bit
        // member count) followed by 23 bytes per member. Block 7 is complete at 7 + 46 = 53 bytes.
        Bytes b{1};
        Put<uint32_t>(b, 7);
        Put<uint16_t>(b, 2);
        b.resize(7 + 23 * 2, 'a'); // whole
        b.push_back(1);
        Put<uint32_t>(b, 8);
        Put<uint16_t>(b, 900); // announces 900 members, carries none
        frames->push_back(sim::InfoData::Frame(111, b));
        return true;
    });
    uint8_t batch[70];
    EXPECT_EQ(client_.DownloadBlockMembers(1, 7, batch, 0, true, false), 0);
    // The file keeps the block's head along with its members. The broken block after it neither
    // undoes this file nor leaves one of its own.
    EXPECT_EQ(stage_.Read(stage_.Cfg("Block/7.dat")).size(), 7u + 46u);
    EXPECT_FALSE(plat::PathExists(stage_.Cfg("Block/8.dat")));
}

} // namespace
