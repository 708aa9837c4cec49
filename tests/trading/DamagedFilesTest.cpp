// Files of the user's found damaged are never emptied behind the user's back: over the stop file of a
// position, Pending.dat, DEALLIST.SET and a page file, each damaged in two ways, the user is told which file
// it is and where its copy went, the copy holds the damaged bytes, what could be read is there, and nothing
// is written over the file until what it holds changes.
#include "DamagedFileClient.h"
#include "platform/Paths.h"
#include "foundation/DamagedFiles.h"
#include "trading/connection/OrderBooks.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrders.h"
#include "views/PageFile.h"
#include "views/PageList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

std::string Slurp(const std::string& native) {
    std::string s;
    plat::ReadWholeFile(native, &s);
    return s;
}

// One kind of file the program keeps for the user, driven the way the program drives it.
struct KeptFile {
    const char* name;
    std::function<std::string()> path;      // the file (native)
    std::function<void()> writeTwo;         // a sound file of two items
    std::function<void()> load;             // the program reads it
    std::function<int()> readable;          // items read from it
    std::function<void()> saveUnchanged;    // the program saves with nothing changed
    std::function<void()> change;           // the list changes and is saved
    std::function<bool(const std::string&)> sound; // the bytes of a file the program wrote
    bool movedAside = false;                // nothing of it can be used: it leaves its name
};

// One way of damage: the bytes of the sound file in, the damaged ones out; partial: items remain readable.
struct Damage {
    const char* what;
    std::function<std::string(std::string)> apply;
    bool partial;
};

class DamagedFiles : public DamagedFileClient {
public:
    std::vector<KeptFile> Files() {
        const int date = 20260107;
        std::vector<KeptFile> files;
        files.push_back(
            {"stop file",
             [this] { return plat::ResolvePath(StopFilePath(LongRow())); },
             [this] {
                 AddStopOrder(LongRow(), 1, 3450, 0, 0, 0, 0);
                 AddStopOrder(LongRow(), 1, 3440, 0, 0, 0, 0);
                 SaveStopOrders(nullptr, false);
                 FreeStopOrders();
             },
             [date] { LoadStopOrders(date); },
             [this] { return RowStopOrderCount(LongRow()); },
             [] { SaveStopOrders(nullptr, false); },
             [this] {
                 AddStopOrder(LongRow(), 1, 3430, 0, 0, 0, 0);
                 SaveStopOrders(&LongRow(), true);
             },
             [](const std::string& b) { return b.size() >= 8 && b.compare(0, 7, "qzstop2") == 0; }});
        files.push_back({"Pending.dat",
                         [] { return plat::ResolvePath(PendingOrdersPath()); },
                         [this] {
                             AddPending("10000001");
                             AddPending("10000002");
                             SavePendingOrders();
                             GetTradeBooks().OrderBook.Clear();
                         },
                         [] { LoadPendingOrders(); },
                         [this] { return PendingCount(); },
                         [] { SavePendingOrders(); },
                         [this] {
                             AddPending("10000003");
                             SavePendingOrders();
                         },
                         [](const std::string& b) { return b.compare(0, 6, kPendingMagic) == 0; }});
        files.push_back({"DEALLIST.SET",
                         [] { return plat::ResolvePath(ConditionListPath()); },
                         [this] {
                             ConditionOrders().Add(Condition(3300));
                             ConditionOrders().Add(Condition(3310));
                             SaveConditionOrders();
                             ConditionOrders().Clear();
                         },
                         [date] { LoadConditionOrders(date); },
                         [] { return ConditionOrders().GetCount(); },
                         [] { SaveConditionOrders(); },
                         [this] {
                             ConditionOrders().Add(Condition(3320));
                             SaveConditionOrders();
                         },
                         [](const std::string& b) { return b.compare(0, 6, kConditionListMagic) == 0; }});
        KeptFile page{"page file",
                      [] { return UserPage(1); },
                      [] {
                          plat::WriteFileAtomic(UserPage(0), OnePageFile("sound"));
                          plat::WriteFileAtomic(UserPage(1), OnePageFile("second"));
                      },
                      [] { LoadPageList(); },
                      [this] { return Listed("second") ? 1 : 0; },
                      [] {
                          WritePageIndex();
                          LoadPageList();
                      },
                      [] {
                          const std::string next = NextUserPagePath();
                          plat::WriteFileAtomic(plat::ResolvePath(next), OnePageFile("new"));
                          LoadPageList();
                      },
                      [](const std::string& b) { return PageMagicVersion(b.data()) != 0; }};
        page.movedAside = true;
        files.push_back(page);
        return files;
    }

};

TEST_F(DamagedFiles, AreToldKeptBesideReadAsFarAsSoundAndNotWrittenOverUntilAChange) {
    const std::vector<Damage> damages = {
        {"two bytes of its magic", [](std::string b) { b[1] ^= 0x5A, b[2] ^= 0x5A; return b; }, false},
        {"its last item cut short", [](std::string b) { b.resize(b.size() - 5); return b; }, true},
    };
    for (const KeptFile& f : Files()) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(f.name) + ", " + d.what);
            told_.clear();
            const std::string path = f.path();
            f.writeTwo();
            const std::string sound = Slurp(path);
            ASSERT_TRUE(f.sound(sound));
            const std::string damaged = d.apply(sound);
            ASSERT_TRUE(plat::WriteFileAtomic(path, damaged));
            std::filesystem::remove(path + ".damaged");

            f.load();
            ASSERT_EQ(told_.size(), 1u) << "the user is told once";
            EXPECT_NE(told_[0].find(path), std::string::npos) << told_[0];
            EXPECT_NE(told_[0].find(path + ".damaged"), std::string::npos) << told_[0];
            EXPECT_EQ(Slurp(path + ".damaged"), damaged) << "the damaged bytes are kept beside";
            // A page is one item: nothing of a damaged one can be used. The others read what they can.
            EXPECT_EQ(f.readable(), d.partial && !f.movedAside ? 1 : 0);
            if (f.movedAside) {
                EXPECT_TRUE(Listed("sound")) << "the other pages are there";
                EXPECT_FALSE(std::filesystem::exists(path)) << "moved aside, never deleted";
            }

            f.saveUnchanged();
            if (!f.movedAside) {
                EXPECT_EQ(Slurp(path), damaged) << "nothing written over it before a change";
            }
            EXPECT_EQ(Slurp(path + ".damaged"), damaged);
            EXPECT_EQ(told_.size(), 1u);

            f.change();
            EXPECT_TRUE(f.sound(Slurp(path))) << "written again once the list changed";
            EXPECT_EQ(Slurp(path + ".damaged"), damaged) << "the copy outlives the change";
            std::filesystem::remove(path + ".damaged");
            std::filesystem::remove(path);
            FreeStopOrders();
            GetTradeBooks().OrderBook.Clear();
            ConditionOrders().Clear();
        }
    }
}

// The same file damaged twice, with a copy of an earlier damage already beside it: no copy is ever written
// over; each damage gets a copy of its own and is told, and the same damage read again is the same copy.
TEST_F(DamagedFiles, AnEarlierCopyIsNeverWrittenOverAndEachDamageHasItsOwn) {
    for (const KeptFile& f : Files()) {
        SCOPED_TRACE(f.name);
        told_.clear();
        const std::string path = f.path();
        const std::string earlier = "the copy of an earlier damage";
        f.writeTwo();
        ASSERT_TRUE(plat::WriteFileAtomic(path + ".damaged", earlier));
        std::string first = Slurp(path);
        first[1] ^= 0x5A;
        ASSERT_TRUE(plat::WriteFileAtomic(path, first));
        f.load();
        ASSERT_EQ(told_.size(), 1u);
        EXPECT_NE(told_[0].find(path + ".damaged1"), std::string::npos) << told_[0];
        EXPECT_EQ(Slurp(path + ".damaged"), earlier) << "the earlier copy is left as it was";
        EXPECT_EQ(Slurp(path + ".damaged1"), first);
        if (!f.movedAside) {
            f.load(); // read again as it is: the copy it has, told already
            EXPECT_EQ(told_.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(path + ".damaged2"));
        }

        // The list changes, the file is sound again; later it is damaged another way.
        f.change();
        std::string second = Slurp(path);
        ASSERT_TRUE(f.sound(second));
        second.resize(second.size() - 5);
        ASSERT_TRUE(plat::WriteFileAtomic(path, second));
        told_.clear();
        f.load();
        ASSERT_EQ(told_.size(), 1u) << "the second damage is told";
        EXPECT_NE(told_[0].find(path + ".damaged2"), std::string::npos) << told_[0];
        EXPECT_EQ(Slurp(path + ".damaged"), earlier);
        EXPECT_EQ(Slurp(path + ".damaged1"), first);
        EXPECT_EQ(Slurp(path + ".damaged2"), second);
        for (const char* suffix : {"", ".damaged", ".damaged1", ".damaged2"})
            std::filesystem::remove(path + suffix);
        FreeStopOrders();
        GetTradeBooks().OrderBook.Clear();
        ConditionOrders().Clear();
    }
}

// A record the writer never writes (no quantity, a price that is not a number) is damage too: the sound
// records stay, the file is kept as it is.
TEST_F(DamagedFiles, ARecordTheWriterNeverWritesIsToldAndTheOthersKept) {
    AddStopOrder(LongRow(), 1, 3450, 0, 0, 0, 0);
    AddStopOrder(LongRow(), 1, 3440, 0, 0, 0, 0);
    SaveStopOrders(nullptr, false);
    FreeStopOrders();
    const std::string path = plat::ResolvePath(StopFilePath(LongRow()));
    std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), 8 + 2 * sizeof(StopOrderRecord));
    const double nan = std::nan("");
    std::memcpy(bytes.data() + 8 + sizeof(StopOrderRecord) + offsetof(StopOrderRecord, StopPrice), &nan, 8);
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes));
    LoadStopOrders(20260107);
    ASSERT_EQ(RowStopOrderCount(LongRow()), 1);
    EXPECT_EQ(LongRow().Stops->First->StopPrice, 3450);
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_EQ(Slurp(path), bytes);
}

// A missing file and a sound one are nothing to tell.
TEST_F(DamagedFiles, SoundAndMissingFilesAreNotTold) {
    for (const KeptFile& f : Files()) {
        SCOPED_TRACE(f.name);
        std::filesystem::remove(f.path());
        f.load();
        f.writeTwo();
        f.load();
        EXPECT_EQ(f.readable(), f.movedAside ? 1 : 2);
        EXPECT_TRUE(told_.empty()) << (told_.empty() ? "" : told_[0]);
        FreeStopOrders();
        GetTradeBooks().OrderBook.Clear();
        ConditionOrders().Clear();
    }
}

} // namespace
