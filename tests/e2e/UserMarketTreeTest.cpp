// The user market tree as the server hands it over at every login: a tree whose parents lead round is
// read as far as it is sound, and the user is told of it once, after the login, in the box of damaged
// files; the next start, finding the same download again, says nothing. A user block naming a contract
// that has ended is no damage of the tree and tells nothing either.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "marketdata/MarketRecords.h"
#include "marketdata/UserMarket.h"
#include "network/gui/Clntrght.h"
#include "platform/Text.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kDaySession = 100500;

std::string Record(int16_t id, int16_t parent, const char* name) {
    USRMKT_RECORD r{};
    r.id = id;
    r.parentId = parent;
    std::strncpy(r.name, name, sizeof(r.name) - 1);
    r.nodeKind = UMNODE_BRANCH;
    r.code[0] = 1; // opens a submenu
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The boxes up after the frame is up and every message posted before now has been handled: answered,
// their texts. Each stands over the shown frame, with no login window open.
std::vector<std::string> BoxesNow(e2e::Driver& d, TMFrame* f) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        d.Ui([] { return 0; }); // the posted reports run before this
        if (!d.Find<QMessageBox>()) break;
        EXPECT_TRUE(d.Ui([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && dynamic_cast<TClientRight*>(w)) return false;
            return f->isVisible();
        })) << "a box over a login window";
        texts.push_back(e2e::trading::AnswerBox(d));
    }
    return texts;
}

} // namespace

E2E_TEST_RUNS(UserMarketTree, ALoopInTheServedTreeIsToldOnceAndAnEndedContractInABlockNever, 2) {
    e2e::Session s({.chinaTime = kDaySession});
    const int run = e2e::RunNumber();
    const std::string shipped = s.ReadFile("cfg/usrmkt.dat");
    if (run == 0) {
        ASSERT_GT(shipped.size(), kUserMarketHeaderSize) << "the data set ships a user market tree";
        // Two folders that are each other's parent and one that is its own, after the sound tree.
        const std::string looped = shipped + Record(30001, 30002, "loop a") + Record(30002, 30001, "loop b") +
                                   Record(30003, 30003, "self");
        s.WriteFile("cfg/usrmkt.dat", looped);
        // A user block that names a contract long ended besides one that is listed.
        s.EditFile("user/blocks.ini", [](std::string text) {
            return text + "\r\n[" + plat::Utf8ToGbk("旧合约") + "]\r\nI1=SQS CU2001\r\nI2=SQS CU2701\r\n";
        });
    }
    s.StartServers();
    const std::string served = s.ReadFile("cfg/usrmkt.dat");
    // The program starts without a tree of its own: the one it reads is the download.
    fs::remove(s.Path("cfg/usrmkt.dat"));
    const std::string file = (fs::canonical(s.Folder()) / "cfg/usrmkt.dat").string();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the frame shown", [&] { return f->isVisible(); }));
        const std::vector<std::string> boxes = BoxesNow(d, f);
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        if (run == 0) {
            ASSERT_EQ(boxes.size(), 1u) << all;
            EXPECT_EQ(boxes[0],
                      "文件 " + file +
                          " 中的市场树有误（节点 30001、30002、30003 的上级构成循环，未列入市场树），"
                          "只使用了其中完好的部分，原文件已另存为 " +
                          file + ".damaged。");
        } else {
            EXPECT_TRUE(boxes.empty()) << "the same download told again:\n" << all;
        }
        EXPECT_EQ(all.find("旧合约"), std::string::npos) << all;
        EXPECT_TRUE(e2e::ProgramAlive());
    });
    EXPECT_EQ(s.ReadFile("cfg/usrmkt.dat"), served) << "the download is kept as it came";
    EXPECT_EQ(s.ReadFile("cfg/usrmkt.dat.damaged"), served);
    EXPECT_FALSE(fs::exists(s.Path("cfg/usrmkt.dat.damaged1")));
}
