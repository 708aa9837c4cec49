// Every file of the user's that the program reads, damaged in every way that applies to it (cut short,
// garbage, a wrong header, a count beyond the data, and with the copy's name already taken by a file or a
// folder), each damage met twice: each time the file's bytes are kept in a copy of their own beside it
// (never over an earlier copy, nor over what held the name), the user is told once with the full paths of
// the file and the copy, what could be read is used, nothing else is lost, and the file is written again
// only once what it holds changes.
#include "DamagedFileClient.h"
#include "TradeLogReader.h"
#include "TraderFolder.h"

#include "chart/lines/LineFile.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
#include "foundation/Configure.h"
#include "foundation/DamagedFiles.h"
#include "foundation/DesEnc.h"
#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "info/Alarm.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "quotelist/ColumnLayout.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderBooks.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrders.h"
#include "views/PageFile.h"
#include "views/PageList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

// The result of the read is dropped, so a failed read shows up where the bytes are compared, not
// here.
std::string Slurp(const std::string& native) {
    std::string s;
    plat::ReadWholeFile(native, &s);
    return s;
}

// Works on the text alone and does not touch the disk, so it also serves for a file that has been
// moved away. Paths reach the test from a folder walk, from a message and from the program's own
// functions; without one common form, equal files could look different as map keys.
std::string Normal(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// Every file under a folder, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    // With the error code a missing folder gives an empty map, where the plain iterator would
    // throw and end the test.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out[Normal(it->path().string())] = Slurp(it->path().string());
    return out;
}

// The copy a message names ("…另存为 <copy>。" or "…移至 <copy>。"), or "".
std::string CopyNamed(const std::string& message) {
    // One wording stands for a copy beside the file, the other for a file that was moved.
    // Positions and lengths are both in bytes, so the Chinese text needs no special care. The name
    // runs up to the next full stop 。 or, without one, to the end of the message.
    for (const char* mark : {"，原文件已另存为 ", "，原文件已移至 "}) {
        const size_t at = message.find(mark);
        if (at == std::string::npos) continue;
        const size_t from = at + std::strlen(mark);
        const size_t end = message.find("。", from);
        return message.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return std::string();
}

// Bytes that are no file of any kind, different for each run.
std::string Garbage(size_t size, int run) {
    // Keeps the size of the sound file where it can, so the damage does not show by its length; 16
    // bytes is the least, which matters to callers that ask for fewer.
    std::string out(std::max<size_t>(size, 16), '\0');
    // The seed depends on the run alone, so a failing case can be repeated with the same bytes,
    // while the two runs still get different ones.
    uint32_t seed = 0x9E3779B9u + static_cast<uint32_t>(run) * 7919u;
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of a generator of this kind repeat after a few
        // steps.
        c = static_cast<char>(seed >> 16);
    }
    // Whatever the generator gave, the first byte becomes a control character, so the garbage does
    // not open like a line of text.
    out[0] = '\x01';
    return out;
}

// One way of damage: the bytes of the sound file in, the damaged ones out (run 0 or 1); left gives the
// items still read from a file of n items (-1: not looked at).
struct Damage {
    std::string what;
    std::function<std::string(const std::string& sound, int run)> apply;
    // An empty function means that the number left is not checked; the test asks for it before
    // calling. It is used where the number differs from one file to another.
    std::function<int(int n)> left;
};

// Where the copy's name stands when the damage is met.
enum class Name { Free, TakenByFile, TakenByFolder };

// One kind of file the program reads, driven the way the program drives it.
struct KeptFile {
    std::string name;
    std::function<std::string()> path;      // the file (native)
    // The extra item on the second run makes the two sound files differ, so the second copy cannot
    // pass for the first. Where a file keeps the same items in both runs, something else in its
    // text must carry the run.
    std::function<int(int run)> writeSound; // a sound file (an item more on run 1); its items
    // Called several times in a row on the same bytes, so it must go through the program's own
    // loading, which is what decides whether the user is told again.
    std::function<void()> read;             // the program reads it
    std::function<int()> items;             // items the program has from it now
    std::function<void()> change;           // what it holds changes, and the program writes it
    std::vector<Damage> damages;
    bool movedAside = false;        // nothing of it can be used: it leaves its name
    bool cleansLines = false;       // an ini file: its unreadable lines leave it once the copy holds them
    std::function<void()> close;    // what the program's close writes of it (none: nothing)
    // These are left out of the comparison of the folder before and after; a file listed here
    // without need would go unchecked.
    std::vector<std::string> books; // files of the user folder that follow what is read (written at a read)
};

// The damages of a list file: magic, then records.
std::vector<Damage> ListDamages(size_t headerSize) {
    // Cutting 5 bytes breaks just the last record, provided a record is longer than that, so one
    // item fewer is left. Garbage and a wrong header leave nothing, because the records cannot be
    // believed without their magic.
    return {
        {"cut inside its last item", [](const std::string& s, int) { return s.substr(0, s.size() - 5); },
         [](int n) { return n - 1; }},
        {"garbage", [](const std::string& s, int run) { return Garbage(s.size(), run); },
         [](int) { return 0; }},
        {"a wrong header",
         [headerSize](const std::string& s, int) {
             std::string b = s;
             // XOR with a value that is not zero changes the byte whatever it was. Two places are
             // hit, the second byte and the last of the header: bytes 1 and 7 for a header of 8,
             // bytes 1 and 3 for a header of 4.
             b[1] ^= 0x5A;
             b[headerSize - 1] ^= 0x21;
             return b;
         },
         [](int) { return 0; }},
    };
}

// The damages of an ini file of the user's.
std::vector<Damage> IniDamages() {
    return {
        // The file ends inside the name of its last key.
        {"cut inside its last line",
         [](const std::string& s, int) {
             // Cuts just before the last equals sign, so the last key stands without a value:
             // "h3=ALT+W" is left as "h3".
             const size_t eq = s.rfind('=');
             return s.substr(0, eq);
         },
         nullptr},
        // A line of binary bytes among the others: nothing else is lost.
        {"a garbage line",
         [](const std::string& s, int run) {
             // The garbage goes in after the first line, with its own line end, so the lines
             // before and after stay whole. Garbage gives at least 16 bytes, of which the fixed
             // first one is dropped here.
             const size_t eol = s.find('\n') + 1;
             return s.substr(0, eol) + "\x01\x02\x8f\xfe" + Garbage(12, run).substr(1) + "\r\n" +
                    s.substr(eol);
         },
         [](int n) { return n; }},
        // The first section's header is garbage: its keys stand outside any section.
        {"a wrong header",
         [](const std::string& s, int run) {
             // Replaces everything from the first '[' to its ']', so "[Hide]" becomes two control
             // characters and the run's number. The keys below are intact but belong to no section
             // now. How many items that costs depends on the file, so the number is not checked.
             std::string b = s;
             const size_t open = b.find('[');
             b.replace(open, b.find(']') - open + 1, "\x01\x7f" + std::to_string(run));
             return b;
         },
         nullptr},
    };
}

class DamagedFilesTable : public DamagedFileClient {
public:
    void SetUp() override {
        DamagedFileClient::SetUp();
        // The library's own boxes (none is expected) must not wait for a user.
        SetIndexErrorReporter(
            [](const char* text, const char* title, uint32_t) { ADD_FAILURE() << title << "|" << text; });
    }
    void TearDown() override {
        // The log is closed while the staged library is still set, and the base class comes last
        // because it takes away the tables and the reporter that the other steps may still use.
        CloseTradeLog();
        SetTraderLibraryFolderForTest("");
        SetIndexErrorReporter(nullptr);
        FreeColumnLayouts();
        DamagedFileClient::TearDown();
    }

    // Static, so the lambdas in Files that capture nothing can call it.
    static std::string User(const std::string& name) {
        return plat::ResolvePath(std::string(UserDataPath) + name);
    }
    // "SHFE cu2605": how a block file names a security of the table.
    std::string Entry() {
        return MarketTable.markets[entry_->Security.market]->ShortName() + " " +
               std::string(entry_->Security.GetInfo()->code);
    }
    // Forgets what the program holds of every kind, as a new start would.
    void Forget() {
        // Without this a reading could pass on items still in memory from the sound file. The
        // indicator library is dropped whole, and Library makes an empty one at the next call. The
        // position row is left, since the stops that are read need a row to belong to.
        CloseTradeLog();
        FreeStopOrders();
        GetTradeBooks().OrderBook.Clear();
        ConditionOrders().Clear();
        FreeColumnLayouts();
        library_.reset();
    }

    // The indicator library of the test: the system file with one indicator, the user's with n.
    CQzIndexManager& Library() {
        // Made at the first use after a reset, and then kept, so that a reading, the count after
        // it and the change all work on the same library. Making it reads nothing; Load has to be
        // called for that.
        if (!library_) {
            library_ = std::make_unique<CQzIndexManager>();
            library_->SetFilePaths(User("sys/QzIndexS.dat"), User("qzindexu.dat"));
        }
        return *library_;
    }
    static CQzIndex* Indicator(const std::string& name, uint32_t flags) {
        auto* i = new CQzIndex;
        std::strncpy(i->name, name.c_str(), 15);
        // The smallest formula that will do, since an indicator is saved and read back here but
        // not calculated.
        EXPECT_TRUE(i->Compile("X:C;", true));
        i->flags = flags;
        return i;
    }
    int UserIndicators() {
        int n = 0;
        for (const CQzIndexGroup* g = Library().firstGroup; g; g = g->next)
            for (const CQzIndex* i = g->first; i; i = i->next)
                n += (i->flags & INDEX_SYSTEM) == 0;
        return n;
    }

    std::vector<KeptFile> Files();

    // The account's trade log of the day, opened as the login opens it (with the staged logger library).
    static std::string TradeLogFile() {
        return plat::ResolvePath(std::string(UserDataPath) + "demo\\tradelog\\20260107.qhl");
    }
    void OpenDaysTradeLog() {
        // The staged folder is made once and kept until the fixture goes, because the log is
        // opened again and again during one case.
        if (!loggers_) {
            loggers_ = std::make_unique<TraderFolder>(13795);
            SetTraderLibraryFolderForTest(loggers_->Path());
        }
        EXPECT_TRUE(LoadTradeLogger());
        EXPECT_TRUE(OpenTradeLog("demo", 20260107));
    }

    std::unique_ptr<CQzIndexManager> library_;
    std::unique_ptr<TraderFolder> loggers_;
};

std::vector<KeptFile> DamagedFilesTable::Files() {
    // One fixed day for everything that is loaded by date. The name of the trade log's file
    // carries it too, so the two must be changed together.
    const int date = 20260107;
    // The two keys differ in the contract alone: the lines under test belong to the first, and the
    // change is made under the second.
    const LineFileKey cu{"SHFE", codes_[0], 8}, al{"SHFE", "al2605", 8};
    auto line = [](const LineFileKey& key, float price) {
        auto l = CreateLineTool(LINE_HORIZONTAL);
        // All anchors get the same time and price; a horizontal line needs no more, and the price
        // is what tells one record from another.
        for (auto& a : l->Anchors) {
            a.Time = MakePackedTime(2026, 3, 2);
            a.Price = price;
        }
        return MakeLineRecord(*l, "K", key);
    };
    // lines(3) gives lines at 100, 101 and 102, so no two records are equal.
    auto lines = [line, cu](int n) {
        std::vector<LKEEPER> out;
        for (int i = 0; i < n; ++i)
            out.push_back(line(cu, 100.0f + i));
        return out;
    };
    // A count field far beyond the records (linerec.dat and RefLine.dat keep theirs after the magic).
    const Damage countBeyond{"a count beyond the data",
                             [](const std::string& s, int run) {
                                 // The count lies at byte 4, right after a magic of four bytes.
                                 // 0x7FFFFFF0 plus the run is still positive as a signed number,
                                 // so it reads as a huge count and not as a negative one. The
                                 // records themselves are sound, so all n must still be read.
                                 std::string b = s;
                                 const uint32_t n = 0x7FFFFFF0u + static_cast<uint32_t>(run);
                                 std::memcpy(&b[4], &n, 4);
                                 return b;
                             },
                             [](int n) { return n; }};

    std::vector<KeptFile> files;
    files.push_back({"stop file", [this] { return plat::ResolvePath(StopFilePath(LongRow())); },
                     [this](int run) {
                         // Stops at 3450 and 3440, and at 3430 too on the second run; the change
                         // adds one at 3300, a level that none of these has.
                         for (int i = 0; i < 2 + run; ++i)
                             AddStopOrder(LongRow(), 1, 3450 - 10 * i, 0, 0, 0, 0);
                         SaveStopOrders(nullptr, false);
                         // Freed after saving, so that the stops counted later can only have come
                         // from the file. The other list files below clear their lists for the
                         // same reason.
                         FreeStopOrders();
                         return 2 + run;
                     },
                     [date] { LoadStopOrders(date); }, [this] { return RowStopOrderCount(LongRow()); },
                     [this] {
                         AddStopOrder(LongRow(), 1, 3300, 0, 0, 0, 0);
                         SaveStopOrders(&LongRow(), true);
                     },
                     ListDamages(8)});
    // The same round as for the stops, through the order book. The references start at 10000000
    // and the change uses 10000009, so it cannot meet one of the two or three orders read.
    files.push_back({"Pending.dat", [] { return plat::ResolvePath(PendingOrdersPath()); },
                     [this](int run) {
                         for (int i = 0; i < 2 + run; ++i)
                             AddPending(std::to_string(10000000 + i));
                         SavePendingOrders();
                         GetTradeBooks().OrderBook.Clear();
                         return 2 + run;
                     },
                     [] { LoadPendingOrders(); }, [this] { return PendingCount(); },
                     [this] {
                         AddPending("10000009");
                         SavePendingOrders();
                     },
                     ListDamages(6)});
    // The levels 3300 to 3302 keep the conditions apart, and the change adds 3320.
    files.push_back({"DEALLIST.SET", [] { return plat::ResolvePath(ConditionListPath()); },
                     [this](int run) {
                         for (int i = 0; i < 2 + run; ++i)
                             ConditionOrders().Add(Condition(3300 + i));
                         SaveConditionOrders();
                         ConditionOrders().Clear();
                         return 2 + run;
                     },
                     [date] { LoadConditionOrders(date); }, [] { return ConditionOrders().GetCount(); },
                     [this] {
                         ConditionOrders().Add(Condition(3320));
                         SaveConditionOrders();
                     },
                     ListDamages(6)});
    files.push_back({"Dealed.dat", [] { return plat::ResolvePath(DealedPath()); },
                     [this](int run) {
                         std::string data(kDealedMagic, 6);
                         // This file is put together by hand, the magic and then raw records,
                         // since the program adds to it by firing orders and not by saving a list.
                         // Each record is the first kConditionRecordSize bytes of the object.
                         for (int i = 0; i < 2 + run; ++i) {
                             const ConditionOrder o = Condition(3200 + i);
                             data.append(reinterpret_cast<const char*>(&o), kConditionRecordSize);
                         }
                         plat::WriteFileAtomic(plat::ResolvePath(DealedPath()), data);
                         return 2 + run;
                     },
                     [] { ReadDealedOrders(); }, [] { return static_cast<int>(ReadDealedOrders().size()); },
                     [this] {
                         ConditionOrders().Add(Condition(3330));
                         // Index 0 is the order just added, because Forget emptied the list before
                         // the reading. Firing it is what writes the file.
                         FireConditionOrder(0, entry_);
                     },
                     ListDamages(6)});
    files.push_back({"ALARM.SET", [] { return TAlarm::FilePath(); },
                     [this](int run) {
                         TAlarm alarm(nullptr);
                         // Making a TAlarm reads the file, so alarms from an earlier round are
                         // removed before the new ones are counted. No save is called: the alarms
                         // reach the file through the object's own work.
                         alarm.RemoveAll();
                         for (int i = 0; i < 2 + run; ++i) {
                             AlarmData a;
                             a.security = entry_->Security;
                             a.upperPrice = 5000.0f + i;
                             alarm.AddAlarm(a);
                         }
                         // The object goes out of scope here, and each later step makes a new one,
                         // so the alarms pass from step to step through the file alone.
                         return 2 + run;
                     },
                     [] { TAlarm alarm(nullptr); }, [] { return TAlarm(nullptr).Count(); },
                     [this] {
                         TAlarm alarm(nullptr);
                         AlarmData a;
                         a.security = entry_->Security;
                         a.upperPrice = 6000.0f;
                         alarm.AddAlarm(a);
                     },
                     ListDamages(6)});
    // Page 0 is sound throughout and page 1 takes the damage, so the comparison of the folder also
    // shows that a bad page does not harm its neighbour. The item counted is whether page 1 is
    // listed, under either of the names it has in the two runs.
    KeptFile page{"page file",
                  [] { return User("qzpage1.qpg"); },
                  [](int run) {
                      plat::WriteFileAtomic(User("qzpage0.qpg"), OnePageFile("sound"));
                      plat::WriteFileAtomic(User("qzpage1.qpg"),
                                            OnePageFile(run ? "second again" : "second"));
                      return 1;
                  },
                  [] { LoadPageList(); },
                  [this] { return Listed("second") || Listed("second again") ? 1 : 0; },
                  [] {
                      // The new page goes to the next path the program would choose, and the list
                      // is read again, since a page counts once it is listed.
                      plat::WriteFileAtomic(plat::ResolvePath(NextUserPagePath()), OnePageFile("new"));
                      LoadPageList();
                  },
                  ListDamages(8)};
    page.damages.push_back({"a body length beyond the data",
                            [](const std::string& s, int run) {
                                std::string b = s;
                                const uint32_t n = 0x7FFF0000u + static_cast<uint32_t>(run);
                                // Bytes 72 to 75 hold the length. With 0x7FFF0000 and more it
                                // points far beyond the end of the file, yet stays positive as a
                                // signed number.
                                std::memcpy(&b[72], &n, 4);
                                return b;
                            },
                            [](int) { return 0; }});
    // The numbers of the list files do not fit here: the file holds one page, which is either read
    // or not, so every damage leaves 0.
    for (Damage& d : page.damages)
        d.left = [](int) { return 0; };
    page.movedAside = true;
    page.books = {"qzpage.idx"}; // the page list's order
    files.push_back(page);
    files.push_back(
        {"qzindexu.dat",
         [] { return User("qzindexu.dat"); },
         [this](int run) {
             // The system file has a folder of its own, which must exist before the library is
             // saved.
             fs::create_directories(User("sys"));
             CQzIndexManager& lib = Library();
             auto* g = new CQzIndexGroup;
             g->SetName("G");
             // One indicator of the system's and two or three of the user's share a group. Saving
             // splits them by their flag into two files, and only the user's file is damaged.
             g->AddIndex(Indicator("SYS", INDEX_SYSTEM));
             for (int i = 0; i < 2 + run; ++i)
                 g->AddIndex(Indicator("MINE" + std::to_string(i), 0));
             lib.AddGroup(g);
             EXPECT_TRUE(lib.Save());
             library_.reset();
             return 2 + run;
         },
         [this] {
             // A new library for each reading, so that no group of the last one is left to be
             // counted.
             library_.reset();
             Library().Load();
         },
         [this] { return UserIndicators(); },
         [this] {
             // The group is there even when nothing could be read of the user's file, because the
             // system's indicator in the other file brings it along.
             Library().firstGroup->AddIndex(Indicator("NEW", 0));
             Library().Save();
         },
         {
             {"cut inside its last block",
              [](const std::string& s, int) { return s.substr(0, s.size() - 3); }, [](int) { return 0; }},
             {"garbage", [](const std::string& s, int run) { return Garbage(s.size(), run); },
              [](int) { return 0; }},
             {"a wrong header",
              [](const std::string& s, int run) {
                  // The change is made under the encryption: decrypted, the first two characters
                  // replaced, encrypted again. The file thus decrypts as it should and fails by
                  // its header alone. The run's digit keeps the two damaged files apart.
                  CDesEnc cipher(IndexLibraryKey());
                  std::string plain, out;
                  cipher.DecryptBuffer(s, &plain);
                  plain[0] = 'X';
                  plain[1] = static_cast<char>('0' + run);
                  cipher.EncryptBuffer(plain, &out);
                  return out;
              },
              [](int) { return 0; }},
             {"cut part-way through its indicators",
              [](const std::string& s, int) {
                  CDesEnc cipher(IndexLibraryKey());
                  std::string plain, out;
                  cipher.DecryptBuffer(s, &plain);
                  // Cut in the plain text and then encrypted again, so the encryption is whole and
                  // just the last indicator is incomplete: n - 1 are left. Cutting the encrypted
                  // bytes, as in the first case of this list, leaves none.
                  cipher.EncryptBuffer(plain.substr(0, plain.size() - 20), &out);
                  return out;
              },
              [](int n) { return n - 1; }},
         }});
    KeptFile drawn{"linerec.dat",
                   [] { return DrawnLineFilePath(); },
                   [lines, cu](int run) {
                       std::string error;
                       SaveDrawnLines(DrawnLineFilePath(), cu, lines(2 + run), &error);
                       return 2 + run;
                   },
                   [cu] { LoadDrawnLines(DrawnLineFilePath(), cu); },
                   [cu] { return static_cast<int>(LoadDrawnLines(DrawnLineFilePath(), cu).size()); },
                   [lines, al] {
                       // The new line belongs to another contract, so the program has to write the
                       // file for a reason other than the lines of cu that were read.
                       std::string error;
                       SaveDrawnLines(DrawnLineFilePath(), al, lines(1), &error);
                   },
                   ListDamages(4)};
    drawn.damages.push_back(countBeyond);
    files.push_back(drawn);
    KeptFile ref{"RefLine.dat",
                 [] { return RefLineFilePath(); },
                 [this](int run) {
                     std::string error;
                     // Lines are saved by contract, so each item is a contract of its own, x0, x1
                     // and on the second run x2.
                     for (int i = 0; i < 2 + run; ++i)
                         SaveRefLines(RefLineFilePath(), {"SHFE", "x" + std::to_string(i), 0},
                                      {{10.0 + i, 1}}, &error);
                     return 2 + run;
                 },
                 [] {
                     // Asking for one contract is enough for the damage to be met. The count below
                     // asks for the others, and that must not tell the user again.
                     LoadRefLines(RefLineFilePath(), {"SHFE", "x0", 0});
                 },
                 [] {
                     int n = 0;
                     // Asks for three contracts in both runs; x2 does not exist on the first run
                     // and adds 0.
                     for (int i = 0; i < 3; ++i)
                         n += !LoadRefLines(RefLineFilePath(), {"SHFE", "x" + std::to_string(i), 0}).empty();
                     return n;
                 },
                 [] {
                     std::string error;
                     SaveRefLines(RefLineFilePath(), {"SHFE", "y", 0}, {{20.0, 0}}, &error);
                 },
                 ListDamages(4)};
    ref.damages.push_back(countBeyond);
    files.push_back(ref);

    KeptFile log{"trade log",
                 [] { return TradeLogFile(); },
                 [this](int run) {
                     // The sound file is written by the logger itself and closed, so that
                     // everything is in the file before its bytes are taken.
                     OpenDaysTradeLog();
                     for (int i = 0; i < 2 + run; ++i)
                         TradeLog(TLOG_TASK, "0|1|0|record " + std::to_string(i));
                     CloseTradeLog();
                     return 2 + run;
                 },
                 [this] { OpenDaysTradeLog(); },
                 [] { return static_cast<int>(ReadLog(TradeLogFile()).size()); },
                 [] { TradeLog(TLOG_QUOTE_LINK, "1|1|"); },
                 ListDamages(4)};
    // A damaged tail leaves the file (the copy holds it); a file that is no log at all is moved aside.
    log.cleansLines = true;
    files.push_back(log);

    // The account's option shortcuts: records of eight bytes, with no header.
    const std::string shortcuts = plat::ResolvePath(std::string(UserDataPath) + "demo\\OptionShortcut.dat");
    files.push_back({"OptionShortcut.dat",
                     [shortcuts] { return shortcuts; },
                     [shortcuts](int run) {
                         // Emptied first, or shortcuts from an earlier round would be written
                         // along. Each call writes the file, so there is no separate save.
                         OptionShortcuts.Clear();
                         for (int i = 0; i < 2 + run; ++i)
                             SetOptionShortcut(5 + i, static_cast<char>('1' + i), 3 - i, shortcuts);
                         return 2 + run;
                     },
                     [shortcuts] { LoadOptionShortcuts(shortcuts); },
                     [] { return OptionShortcuts.GetCount(); },
                     [shortcuts] { SetOptionShortcut(9, 'Q', 1, shortcuts); },
                     {
                         {"cut inside its last record",
                          [](const std::string& s, int) { return s.substr(0, s.size() - 5); },
                          [](int n) { return n - 1; }},
                         {"garbage", [](const std::string& s, int run) { return Garbage(s.size(), run); },
                          [](int) { return 0; }},
                         {"a record of garbage among them",
                          [](const std::string& s, int run) {
                              // The second record, bytes 8 to 15, is replaced, and those around it
                              // stay. Garbage returns at least 16 bytes even when asked for 8, and
                              // its second half is used because the first byte is fixed. The runs
                              // are moved on by 2 so that the bytes differ from those of the case
                              // above.
                              return s.substr(0, 8) + Garbage(8, run + 2).substr(8, 8) + s.substr(16);
                          },
                          [](int n) { return n - 1; }},
                     }});

    // The ini files: written as the user's copy of them stands, items = values the program took from them.
    KeptFile blocks{"blocks.ini",
                    [] { return User("blocks.ini"); },
                    [this](int run) {
                        // The first run has two blocks with one member each, which makes 4 items;
                        // on the second run the first block has two members, which makes 5.
                        std::string text = "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nI1=" + Entry() + "\r\n";
                        if (run) text += "I2=" + Entry() + "\r\n";
                        text += "[Second]\r\nI1=" + Entry() + "\r\n";
                        plat::WriteFileAtomic(User("blocks.ini"), text);
                        // The file was written past the ini functions, so what they hold of it
                        // must be dropped, or the reading would see the old text. The same step
                        // follows each ini file written below.
                        plat::IniFlushCache();
                        return 4 + run; // two blocks and their members
                    },
                    [] { TBlockGroup::Reload(); },
                    [] {
                        int n = 0;
                        if (const BLOCKGROUP* g = TBlockGroup::GetUserGroup())
                            for (int i = 0; i < g->count; ++i)
                                if (const BLOCKINFO* b = TBlockGroup::FindBlock(g->blockIds[i]))
                                    n += 1 + b->Count();
                        return n;
                    },
                    [] {
                        BLOCKGROUP* g = TBlockGroup::GetUserGroup();
                        if (BLOCKINFO* b = TBlockGroup::NewBlock()) {
                            // A new block has to be tied to its group from both sides, the block
                            // by its group's id and the group by the list of block ids, before it
                            // is saved as one of the user's.
                            b->groupId = g->id;
                            g->blockIds[g->count++] = b->blockId;
                        }
                        TBlockGroup::SaveUserBlocks();
                    },
                    IniDamages()};
    // A file of the current format whose version word is damaged is no old file to convert.
    blocks.damages.push_back({"a version word that cannot be read",
                              [](const std::string& s, int run) {
                                  std::string b = s;
                                  // Both runs put a letter where the number was, and the second
                                  // adds a digit so that its file differs from the first.
                                  b.replace(b.find("Version=1"), 9, run ? "Version=q1" : "Version=q");
                                  return b;
                              },
                              [](int n) { return n; }});
    blocks.cleansLines = true;
    files.push_back(blocks);
    KeptFile layouts{
        "Setting.ini (column layouts)",
        [] { return User("Setting.ini"); },
        [](int run) {
            // Two tables, so two items. The first lists three columns, or four on the second run,
            // with Count, Id and ColWidth in step; the second is the same in both runs.
            plat::WriteFileAtomic(User("Setting.ini"), "[TableDef1]\r\nCount=" + std::to_string(3 + run) +
                                                           "\r\nId=0,9,1" + (run ? ",3" : "") +
                                                           "\r\nColWidth=8,9,10" + (run ? ",11" : "") +
                                                           "\r\n[TableDef2]\r\nCount=2\r\nId=0,1\r\n"
                                                           "ColWidth=8,8\r\n");
            plat::IniFlushCache();
            return 2;
        },
        [] {
            FreeColumnLayouts();
            LoadColumnLayouts(FallbackColumns{});
        },
        [] { return (ColumnLayoutTable->columnCount[0] >= 3) + (ColumnLayoutTable->columnCount[1] == 2); },
        [] {
            // Works on a copy of the layout and sets it back, since altering the copy alone would
            // leave nothing changed to save.
            ColumnLayout l = ColumnLayoutTable->Get(0);
            l.widths[0] = 12;
            ColumnLayoutTable->Set(0, l);
            SaveColumnLayouts();
        },
        IniDamages()};
    layouts.damages.push_back({"a count beyond the ids it lists",
                               [](const std::string& s, int run) {
                                   std::string b = s;
                                   // The first table has a count of 3 or 4, so the first "Count=2"
                                   // found is that of the second table. It becomes 40 or 41
                                   // against two ids, and that table alone is given up.
                                   b.replace(b.find("Count=2"), 7, "Count=" + std::to_string(40 + run));
                                   return b;
                               },
                               [](int n) { return n - 1; }});
    layouts.cleansLines = true;
    // The program saves the layouts when it closes, which could write over the mended file; the
    // test therefore runs this before the next start.
    layouts.close = [] { SaveColumnLayouts(); };
    files.push_back(layouts);
    KeptFile hotkeys{"HotKey.ini",
                     [] { return User("HotKey.ini"); },
                     [](int run) {
                         plat::WriteFileAtomic(User("HotKey.ini"),
                                               "; " + std::to_string(run) +
                                                   "\r\n[HotKey]\r\nh2=CTRL+Q\r\nh3=ALT+W\r\n");
                         plat::IniFlushCache();
                         return 2;
                     },
                     [] { LoadHotKeys(); },
                     [] {
                         // The array counts from 0 and the keys from 1, so h2 is entry 1 and h3 is
                         // entry 2. The change sets entry 3, which neither file names.
                         return (FormatHotkey(DisplaySettings.hotkeys[1]) == "CTRL+Q") +
                                (FormatHotkey(DisplaySettings.hotkeys[2]) == "ALT+W");
                     },
                     [] {
                         ParseHotkey(DisplaySettings.hotkeys[3], "CTRL+E");
                         SaveHotKeys();
                     },
                     IniDamages()};
    hotkeys.damages.push_back({"a value that is no hot key",
                               [](const std::string& s, int run) {
                                   std::string b = s;
                                   // The value is replaced by bytes above 0x7F, two or four of
                                   // them, so the runs differ. The key h3 stays sound, and one hot
                                   // key of two is left.
                                   b.replace(b.find("CTRL+Q"), 6, run ? "\xb0\xa1\xb0\xa2" : "\xb0\xa1");
                                   return b;
                               },
                               [](int n) { return n - 1; }});
    hotkeys.cleansLines = true;
    files.push_back(hotkeys);
    // The user's settings files read key by key (the user layer of the two-layer settings and the hidden
    // codes): looked at when the settings are started, before anything writes into them.
    auto userSettings = [](const std::string& name, std::function<int()> items,
                           std::function<void()> change) {
        // The three files made with this share their text and their damages and differ in how a
        // value is looked up and changed, which the caller passes in. Each holds two keys, so the
        // number of items is 2.
        KeptFile f{name,
                   [name] { return User(name); },
                   [name](int run) {
                       plat::WriteFileAtomic(User(name),
                                             "; " + std::to_string(run) + "\r\n[Hide]\r\nA=7\r\nB=8\r\n");
                       plat::IniFlushCache();
                       return 2;
                   },
                   [] { ConfigureMgr::Instance()->Init(); },
                   std::move(items),
                   std::move(change),
                   IniDamages()};
        f.cleansLines = true;
        return f;
    };
    files.push_back(userSettings(
        "clrfont.ini",
        [] {
            // The defaults are 0, so a lookup that finds nothing cannot pass for 7 or 8. The two
            // values are asked for under different ids and the change uses a third, all of which
            // lead to this one file.
            return (ConfigureMgr::Instance()->GetInt(CFG_CLRFONT, "Hide", "A", 0) == 7) +
                   (ConfigureMgr::Instance()->GetInt(CFG_CHART, "Hide", "B", 0) == 8);
        },
        [] { ConfigureMgr::Instance()->SetInt(CFG_COLORSCHEME, "Hide", "C", 9); }));
    files.push_back(userSettings(
        "defui.ini",
        [] {
            // Each value is a list of one number, so two sound keys give 1 + 1 = 2; with an empty
            // default a missing key gives an empty list.
            return static_cast<int>(
                ConfigureMgr::Instance()->GetIntList(CFG_DEFUI, "Hide", "A", "", ",").size() +
                ConfigureMgr::Instance()->GetIntList(CFG_DEFUI, "Hide", "B", "", ",").size());
        },
        [] { ConfigureMgr::Instance()->SetString(CFG_DETAILITEMS, "Hide", "C", "9"); }));
    files.push_back(userSettings(
        "HideCode.ini",
        [] {
            // This file is read through the ini functions themselves. A key that is missing gives
            // the empty default and counts 0.
            return !plat::IniReadString("Hide", "A", "", User("HideCode.ini")).empty() +
                   !plat::IniReadString("Hide", "B", "", User("HideCode.ini")).empty();
        },
        [] { plat::IniWriteString("Hide", "C", "cu2605", User("HideCode.ini")); }));
    KeptFile account{"the account's Consign.ini",
                     [] { return plat::ResolvePath(AccountConsignIni()); },
                     [](int run) {
                         plat::WriteFileAtomic(plat::ResolvePath(AccountConsignIni()),
                                               "; " + std::to_string(run) +
                                                   "\r\n[UI]\r\nOrderTag=12\r\n[Script]\r\nTimeOut=7\r\n");
                         plat::IniFlushCache();
                         return 2;
                     },
                     [] { LoadTradeSettings(AccountConsignIni(), InstallConsignIni(), 0); },
                     [] { return (TradeSettings.OrderTag == 12) + (TradeSettings.TimeOut == 7); },
                     [] { plat::IniWriteInt("UI", "OrderTag", 13, AccountConsignIni()); },
                     IniDamages()};
    account.cleansLines = true;
    files.push_back(account);
    KeptFile saved{"the user's Consign.ini",
                   [] { return plat::ResolvePath(UserConsignIni()); },
                   [](int run) {
                       plat::WriteFileAtomic(
                           plat::ResolvePath(UserConsignIni()),
                           "; " + std::to_string(run) +
                               "\r\n[XEMO]\r\nAccountCount=2\r\nAccount0=demo\r\nAccount1=other\r\n");
                       plat::IniFlushCache();
                       return 2;
                   },
                   [] { ResetLoginPage(); },
                   [this] { return view_.ItemCount(TradeCtl::XPComboBox1); },
                   [] {
                       // The accounts and their count are written in one edit and committed
                       // together, so the file is not left with a count that does not fit its
                       // list.
                       plat::IniEdit edit(UserConsignIni());
                       edit.Write("XEMO", "Account0", "demo");
                       edit.Write("XEMO", "Account1", "third");
                       edit.WriteInt("XEMO", "AccountCount", 2);
                       edit.Commit();
                   },
                   IniDamages()};
    saved.damages.push_back({"an account count beyond the accounts it lists",
                             [](const std::string& s, int run) {
                                 std::string b = s;
                                 // The count becomes 9 or 10 while two accounts are listed. Both
                                 // must still be offered, and the missing ones must not add empty
                                 // entries.
                                 b.replace(b.find("AccountCount=2"), 14,
                                           "AccountCount=" + std::to_string(9 + run));
                                 return b;
                             },
                             [](int n) { return n; }});
    saved.damages.push_back({"the account count lost",
                             [](const std::string& s, int) {
                                 std::string b = s;
                                 // Sixteen characters are the key with its value, 14, and the line
                                 // end, 2, so no empty line is left behind. Both accounts must be
                                 // found without the count.
                                 b.erase(b.find("AccountCount=2\r\n"), 16);
                                 return b;
                             },
                             [](int n) { return n; }});
    saved.cleansLines = true;
    files.push_back(saved);
    return files;
}

TEST_F(DamagedFilesTable, EachDamageMetTwiceIsKeptInACopyOfItsOwnAndToldOnceWithItsPaths) {
    for (const KeptFile& f : Files()) {
        // Each damage is met once with the copy's name free, and one of them twice more with the
        // name taken. A file with three damages thus has five cases of two runs each.
        std::vector<std::pair<Damage, Name>> cases;
        for (const Damage& d : f.damages)
            cases.push_back({d, Name::Free});
        // The second entry stands for garbage in every list made above, and this relies on that
        // order: a list needs at least two entries, and another damage put in this place would be
        // the one tried with the taken names.
        cases.push_back({f.damages[1], Name::TakenByFile});
        cases.push_back({f.damages[1], Name::TakenByFolder});
        for (const auto& [damage, name] : cases) {
            const char* where = name == Name::Free          ? ""
                                : name == Name::TakenByFile ? ", the copy's name taken by a file"
                                                            : ", the copy's name taken by a folder";
            SCOPED_TRACE(f.name + ", " + damage.what + where);
            const std::string path = f.path();
            const std::string shown = Normal(path);
            std::error_code ec;
            // Clears what earlier cases left. Three names are enough: one may be taken beforehand,
            // and the two runs need one each.
            for (const std::string& old : {path + ".damaged", path + ".damaged1", path + ".damaged2"})
                fs::remove_all(old, ec);
            // What held the copy's name before anything was damaged: it stays as it was.
            if (name == Name::TakenByFile) {
                ASSERT_TRUE(plat::WriteFileAtomic(path + ".damaged", "someone else's"));
            }
            // The folder has another one inside, so it is not empty, and neither a plain remove
            // nor a rename over it can quietly clear the name.
            if (name == Name::TakenByFolder) fs::create_directories(path + ".damaged/inside");
            // Kept outside the loop over the runs, so the second run can check the first one's
            // copy.
            std::vector<std::pair<std::string, std::string>> copies; // each run's copy and its bytes
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE("run " + std::to_string(run + 1));
                told_.clear();
                SetDamagedFileReporter([this](const std::string& m) { told_.push_back(m); });
                // Forgetting comes before the sound file is written; otherwise items still held
                // from the last run could be saved into it and the number would be wrong.
                Forget();
                const int n = f.writeSound(run);
                const std::string sound = Slurp(path);
                // The damages cut and index into these bytes, so going on with an empty file would
                // make no sense.
                ASSERT_FALSE(sound.empty());
                const std::string damaged = damage.apply(sound, run);
                // Guards the case itself: a damage that leaves the bytes as they were would make
                // every check below meaningless.
                ASSERT_NE(damaged, sound);
                ASSERT_TRUE(plat::WriteFileAtomic(path, damaged));
                plat::IniFlushCache();
                // Taken after the damage and before the reading, so any difference found later was
                // made by the reading.
                const auto before = Snapshot(folder_.Root());

                f.read();
                EXPECT_EQ(told_.size(), 1u) << "the user is told once";
                // The checks below need exactly one message to take the copy's name from. Leaving
                // the loop gives up this case alone, and the copies are still removed after it.
                if (told_.size() != 1) break; // the next case
                const std::string& message = told_[0];
                // rfind with position 0 tests whether the message begins with this text; the path
                // must be the full one, followed by a blank.
                EXPECT_EQ(message.rfind("文件 " + shown + " ", 0), 0u) << message;
                const std::string copy = CopyNamed(message);
                EXPECT_FALSE(copy.empty()) << message;
                if (copy.empty()) break;
                // Any ending after ".damaged" is accepted, so the way further names are formed is
                // left to the program.
                EXPECT_EQ(copy.rfind(shown + ".damaged", 0), 0u) << message;
                EXPECT_EQ(Slurp(copy), damaged) << "the copy holds the damaged bytes";
                for (const auto& [earlier, bytes] : copies) {
                    EXPECT_NE(copy, earlier) << "a copy of its own";
                    EXPECT_EQ(Slurp(earlier), bytes) << "an earlier copy is never written over";
                }
                copies.push_back({copy, damaged});
                if (name == Name::TakenByFile) {
                    EXPECT_EQ(Slurp(path + ".damaged"), "someone else's");
                }
                if (name == Name::TakenByFolder) {
                    EXPECT_TRUE(fs::is_directory(path + ".damaged/inside"));
                }
                if (damage.left) {
                    // For several kinds of file, counting the items reads the file again. The
                    // number of messages is looked at once more further down, so a second telling
                    // caused by this would be noticed.
                    EXPECT_EQ(f.items(), damage.left(n)) << "what could be read is used";
                }
                // Nothing else changed: the file itself stays (or is the copy now), and so does every other.
                auto after = Snapshot(folder_.Root());
                // The copy is expected and its bytes have been compared, so it is taken out before
                // the two snapshots are held against each other.
                after.erase(Normal(copy));
                auto expected = before;
                for (const std::string& book : f.books) {
                    after.erase(Normal(User(book)));
                    expected.erase(Normal(User(book)));
                }
                if (f.movedAside) {
                    // A file moved aside must be gone from its name, so it is no longer expected;
                    // its bytes live on in the copy.
                    expected.erase(shown);
                    EXPECT_FALSE(fs::exists(path)) << "moved aside, never deleted";
                } else if (f.cleansLines) {
                    // The lines that cannot be read have left it.
                    after.erase(shown);
                    expected.erase(shown);
                } else {
                    // For the remaining kinds the damaged file itself must be untouched, byte for
                    // byte, until something it holds changes.
                    EXPECT_EQ(Slurp(path), damaged) << "nothing written over it before a change";
                }
                for (const auto& [file, bytes] : expected) {
                    // The count is asked first because after[file] would add a missing file to the
                    // map, and the loop below would then go over an entry that is on no disk.
                    EXPECT_TRUE(after.count(file) && after[file] == bytes) << file << " is lost or written";
                }
                // The other direction: a file that was not there before the reading, such as a
                // second copy or a temporary one, is reported here.
                for (const auto& [file, bytes] : after) {
                    EXPECT_TRUE(expected.count(file)) << file << " was written";
                }

                // Read again as it is: nothing more to tell, nothing written.
                f.read();
                EXPECT_EQ(told_.size(), 1u) << (told_.size() > 1 ? told_[1] : "");
                // Files moved aside or mended are left out, since their name is now empty or holds
                // other bytes than the damaged ones.
                if (!f.movedAside && !f.cleansLines) {
                    EXPECT_EQ(Slurp(path), damaged);
                }
                // An ini file is mended once its copy holds the damage: closed and started again, the
                // program has nothing more to tell of it and reads what it read before.
                if (f.cleansLines) {
                    // Closing comes first, as it would in the program, and what it writes is what
                    // the next start finds. A message told while closing is not in the difference
                    // checked here, but it is in the total of 1 expected at the end of the run.
                    if (f.close) f.close();
                    const size_t toldBefore = told_.size();
                    SetDamagedFileReporter([this](const std::string& m) { told_.push_back(m); });
                    Forget();
                    // Without this the next start would be served from the ini functions' memory
                    // and not from the mended file.
                    plat::IniFlushCache();
                    f.read();
                    EXPECT_EQ(told_.size(), toldBefore) << "told again at the next start: "
                                                        << (told_.size() > toldBefore ? told_.back() : "");
                    if (damage.left) {
                        EXPECT_EQ(f.items(), damage.left(n)) << "the next start reads what was read";
                    }
                }

                // What it holds changes: written again, sound; the copies outlive it.
                f.change();
                Forget();
                f.read();
                // The messages have not been cleared since the run began, so a total of 1 means
                // that the rewritten file raised none.
                EXPECT_EQ(told_.size(), 1u) << "sound again: " << (told_.size() > 1 ? told_[1] : "");
                for (const auto& [c, bytes] : copies)
                    EXPECT_EQ(Slurp(c), bytes);
                // The next run must start without the file; kinds that add to what exists, such as
                // the log or the reference lines, would otherwise carry items over and spoil the
                // count.
                fs::remove(path, ec);
                FreeStopOrders();
                GetTradeBooks().OrderBook.Clear();
                ConditionOrders().Clear();
            }
            // Removed again here, so that the copies of the last case are not left for the next
            // kind of file. The error code lets names that do not exist pass without an exception.
            for (const std::string& old : {path + ".damaged", path + ".damaged1", path + ".damaged2"})
                fs::remove_all(old, ec);
        }
    }
}

} // namespace
