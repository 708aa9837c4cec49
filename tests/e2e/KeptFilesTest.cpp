// Files damaged while the program was closed, as a user meets them at each start: the user's hot keys and
// indicators, the option board's column layout and the shipped default page. Every start tells each damaged
// file once, naming the file and its copy by their full paths; each damage keeps a copy of its own beside the
// file (the second start's copy never writes over the first's); what could be read is used and nothing else
// is lost. A shipped page moved aside comes back from the installation's copy at the next start, which says
// so.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "OptionsSteps.h"
#include "TradingSteps.h"

#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "network/gui/Clntrght.h"
#include "trading/connection/Cfmmcform.h"
#include "views/Mvmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr int kDaySession = 100500;

// A file of the staged folder as the program names it: its full path.
std::string Full(const e2e::Session& s, const std::string& relative) {
    return (fs::canonical(s.Folder()) / relative).string();
}

// Answers the message boxes that come up (with their first button), adding their texts to texts, until
// done holds for all told so far.
void AnswerBoxesUntil(e2e::Driver& d, const std::string& what, std::vector<std::string>& texts,
                      const std::function<bool(const std::vector<std::string>&)>& done) {
    for (int i = 0; i < 20; ++i) {
        QMessageBox* box = nullptr;
        const bool moved = d.WaitFor(
            what,
            [&] {
                box = d.Find<QMessageBox>();
                return box != nullptr || done(texts);
            },
            60000);
        if (!moved || !box) break;
        texts.push_back(d.Ui([&] { return box->text().toStdString(); }));
        const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
        if (QAbstractButton* ok = d.Ui([&] { return box->buttons().value(0); })) d.Click(ok);
        d.WaitFor("the box closes", [&] { return held.isNull() || !held->isVisible(); });
    }
}

// How often the texts tell of the file.
int Told(const std::vector<std::string>& texts, const std::string& file) {
    int n = 0;
    for (const std::string& t : texts)
        for (size_t at = t.find("文件 " + file + " "); at != std::string::npos;
             at = t.find("文件 " + file + " ", at + 1))
            ++n;
    return n;
}

bool LoginWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && dynamic_cast<TClientRight*>(w)) return true;
    return false;
}

} // namespace

E2E_TEST_RUNS(KeptFiles, EachStartTellsEachDamagedFileOnceAndKeepsItsOwnCopy, 2) {
    e2e::Session s({.chinaTime = kDaySession});
    const int run = e2e::RunNumber();
    const std::string copy = run == 0 ? ".damaged" : ".damaged1";
    // Damaged another way before each start: a line of binary bytes among the hot keys, indicators that
    // are no library at all.
    const std::string hotkeys =
        "[HotKey]\r\nh2=CTRL+Q\r\n\x01\x02\x8f start " + std::to_string(run) + "\r\nh3=ALT+W\r\n";
    const std::string indicators = "no indicator library, start " + std::to_string(run);
    s.WriteFile("user/HotKey.ini", hotkeys);
    s.WriteFile("user/qzindexu.dat", indicators);
    if (run == 0) {
        s.WriteFile("cfg/qzpage0.qpg", "no page at all");
    } else {
        // The first start's copies are as it left them.
        EXPECT_EQ(s.ReadFile("user/HotKey.ini.damaged"),
                  "[HotKey]\r\nh2=CTRL+Q\r\n\x01\x02\x8f start 0\r\nh3=ALT+W\r\n");
        EXPECT_EQ(s.ReadFile("user/qzindexu.dat.damaged"), "no indicator library, start 0");
        EXPECT_EQ(s.ReadFile("cfg/qzpage0.qpg.damaged"), "no page at all");
    }
    s.StartServers();
    const std::string hotkeyFile = Full(s, "user/HotKey.ini"), indexFile = Full(s, "user/qzindexu.dat");
    const std::string pageFile = Full(s, "cfg/qzpage0.qpg");
    s.Run([&](e2e::Driver& d) {
        // The hot keys are read at start-up, before the login; the indicators and the page after it.
        std::vector<std::string> boxes;
        AnswerBoxesUntil(d, "the damaged hot keys told", boxes,
                         [&](const auto& t) { return Told(t, hotkeyFile) > 0 && LoginWindowShown(); });
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        AnswerBoxesUntil(d, "the damaged indicators and page told", boxes, [&](const auto& t) {
            return Told(t, indexFile) > 0 && (run > 0 || Told(t, pageFile) > 0);
        });
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        EXPECT_EQ(Told(boxes, hotkeyFile), 1) << all;
        EXPECT_NE(all.find("文件 " + hotkeyFile + " 有 1 处无法读取，已改用默认设置，原文件已另存为 " +
                           hotkeyFile + copy + "。"),
                  std::string::npos)
            << all;
        EXPECT_EQ(Told(boxes, indexFile), 1) << all;
        EXPECT_NE(all.find("文件 " + indexFile + " 无法解密，未能读取其中的自定义指标，原文件已另存为 " +
                           indexFile + copy + "。在修改自定义指标之前，该文件不会被改写。"),
                  std::string::npos)
            << all;
        if (run == 0) {
            EXPECT_EQ(Told(boxes, pageFile), 1) << all;
            EXPECT_NE(all.find("文件 " + pageFile + " 已损坏，未能读取其中的页面，原文件已移至 " + pageFile +
                               ".damaged。"),
                      std::string::npos)
                << all;
        } else {
            EXPECT_EQ(Told(boxes, pageFile), 0) << all;
        }
        EXPECT_EQ(all.find("不存在"), std::string::npos) << all;
        // What could be read is in use: both hot keys, and a page of panes.
        EXPECT_EQ(d.Ui([] { return FormatHotkey(DisplaySettings.hotkeys[1]); }), "CTRL+Q");
        EXPECT_EQ(d.Ui([] { return FormatHotkey(DisplaySettings.hotkeys[2]); }), "ALT+W");
        EXPECT_FALSE(d.Panes().empty());
        d.SaveShot(f, "kept_files_start_" + std::to_string(run + 1));
    });
    // Each damage in a copy of its own; the damaged indicators are not written over; the hot keys lost
    // only the line that could not be read.
    EXPECT_EQ(s.ReadFile("user/HotKey.ini" + copy), hotkeys);
    EXPECT_EQ(s.ReadFile("user/HotKey.ini"), "[HotKey]\r\nh2=CTRL+Q\r\nh3=ALT+W\r\n");
    EXPECT_EQ(s.ReadFile("user/qzindexu.dat" + copy), indicators);
    EXPECT_EQ(s.ReadFile("user/qzindexu.dat"), indicators);
    EXPECT_EQ(s.ReadFile("cfg/qzpage0.qpg.damaged"), "no page at all");
    if (run == 1) {
        EXPECT_EQ(s.ReadFile("user/qzindexu.dat.damaged"), "no indicator library, start 0");
        EXPECT_FALSE(fs::exists(s.Path("cfg/qzpage0.qpg.damaged1")));
    }
}

// The program started by itself after a start that moved its damaged default page aside (no build step
// before it puts the page back): the page comes back from the installation's copy, the box says so, and
// the page of panes is the shipped one.
E2E_TEST(KeptFiles, AShippedPageMovedAsideComesBackFromTheInstallationsCopy) {
    e2e::Session s({.chinaTime = kDaySession});
    s.WriteFile("cfg/qzpage0.qpg.damaged", "no page at all");
    fs::remove(s.Path("cfg/qzpage0.qpg"));
    const std::string shipped = s.ReadFile("shipped/cfg/qzpage0.qpg");
    ASSERT_FALSE(shipped.empty()) << "the installation keeps a copy of its default page";
    s.StartServers();
    const std::string pageFile = Full(s, "cfg/qzpage0.qpg");
    s.Run([&](e2e::Driver& d) {
        std::vector<std::string> boxes;
        AnswerBoxesUntil(d, "the restored page told", boxes,
                         [&](const auto& t) { return Told(t, pageFile) > 0 && LoginWindowShown(); });
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        EXPECT_EQ(Told(boxes, pageFile), 1) << all;
        EXPECT_NE(all.find("文件 " + pageFile + " 不存在，已从安装时的副本恢复。"), std::string::npos) << all;
        EXPECT_EQ(all.find("页面无法正常显示"), std::string::npos) << all;
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(d.Ui([&] { return f->PageContainer->pagePath; }), "..\\cfg\\qzpage0.qpg");
        EXPECT_FALSE(d.Panes().empty());
        d.SaveShot(f, "shipped_page_restored");
    });
    EXPECT_EQ(s.ReadFile("cfg/qzpage0.qpg"), shipped);
    EXPECT_EQ(s.ReadFile("cfg/qzpage0.qpg.damaged"), "no page at all");
}

// The option board's column layout in Setting.ini lists two ids for a count of thirty: the board opened
// from the page menu tells it once, keeps the file beside it, and shows the two columns with the default
// ones after them (never thirty); the close writes the layout as shown, so the next start has nothing to
// tell and shows the same columns.
E2E_TEST_RUNS(KeptFiles, TheOptionBoardsDamagedColumnLayoutIsToldOnceAndWrittenSoundAtTheClose, 2) {
    e2e::Session s({.chinaTime = kDaySession});
    const int run = e2e::RunNumber();
    const std::string damaged = "[OpCTableDef]\r\nCount=30\r\nId=1,2\r\n";
    if (run == 0) s.WriteFile("user/Setting.ini", damaged);
    s.StartServers();
    const std::string settings = Full(s, "user/Setting.ini");
    const std::vector<int> shown = {1, 2, 11, 7, 59, 30, 24, 25, 28, 26, 29};
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = e2e::options::LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        TReportTStl* board = e2e::options::OpenBoard(d, f);
        ASSERT_NE(board, nullptr);
        std::vector<std::string> boxes;
        if (run == 0)
            AnswerBoxesUntil(d, "the damaged layout told", boxes,
                             [&](const auto& t) { return Told(t, settings) > 0; });
        // Whatever else comes up is answered; of the layout's file, one box at the first start alone.
        AnswerBoxesUntil(d, "the board settled", boxes, [&](const auto&) {
            return d.Ui([] { return QApplication::activeModalWidget() == nullptr; });
        });
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        EXPECT_EQ(Told(boxes, settings), run == 0 ? 1 : 0) << all;
        if (run == 0) {
            EXPECT_NE(all.find("文件 " + settings + " 有 1 处无法读取，已改用默认设置，原文件已另存为 " +
                               settings + ".damaged。"),
                      std::string::npos)
                << all;
        }
        EXPECT_EQ(
            d.Ui([&] { return std::vector<int>(board->ColumnIds, board->ColumnIds + board->ColumnCount); }),
            shown);
        d.SaveShot(board, "kept_option_layout_" + std::to_string(run + 1));
        e2e::frame::QuitThroughTheMenu(d, f);
    });
    EXPECT_EQ(s.ReadFile("user/Setting.ini.damaged"), damaged);
    EXPECT_FALSE(fs::exists(s.Path("user/Setting.ini.damaged1"))) << "the sound file is never kept again";
    const std::string written = s.ReadFile("user/Setting.ini");
    EXPECT_NE(written.find("Count=11"), std::string::npos) << written;
    EXPECT_NE(written.find("Id=1,2,11,7,59,30,24,25,28,26,29"), std::string::npos) << written;
}

// A column layout whose lists stop one short of its count is a layout, not a damaged file: the place they
// leave is the row-number column 序 with no width units of its own (its title's width); nothing is told,
// no copy is made, and the close writes the three columns as shown.
E2E_TEST(KeptFiles, AnOptionColumnLayoutOneShortOfItsCountShowsTheRowNumbersInTheLastPlace) {
    e2e::Session s({.chinaTime = kDaySession});
    s.WriteFile("user/Setting.ini", "[OpCTableDef]\r\nCount=3\r\nId=6,25\r\nColWidth=8,6\r\n");
    s.StartServers();
    const std::string settings = Full(s, "user/Setting.ini");
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = e2e::options::LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        TReportTStl* board = e2e::options::OpenBoard(d, f);
        ASSERT_NE(board, nullptr);
        std::vector<std::string> boxes;
        AnswerBoxesUntil(d, "the board settled", boxes, [&](const auto&) {
            return d.Ui([] { return QApplication::activeModalWidget() == nullptr; });
        });
        EXPECT_EQ(Told(boxes, settings), 0) << (boxes.empty() ? "" : boxes.front());
        EXPECT_EQ(
            d.Ui([&] { return std::vector<int>(board->ColumnIds, board->ColumnIds + board->ColumnCount); }),
            (std::vector<int>{6, 25, 0}));
        EXPECT_EQ(d.Ui([&] {
            return std::vector<int>(board->ColumnWidthUnits, board->ColumnWidthUnits + board->ColumnCount);
        }),
                  (std::vector<int>{8, 6, 0}));
        d.SaveShot(board, "option_layout_one_short");
        e2e::frame::QuitThroughTheMenu(d, f);
    });
    EXPECT_FALSE(fs::exists(s.Path("user/Setting.ini.damaged")));
    const std::string written = s.ReadFile("user/Setting.ini");
    EXPECT_NE(written.find("Id=6,25,0"), std::string::npos) << written;
    EXPECT_NE(written.find("ColWidth=8,6,0"), std::string::npos) << written;
}

// The user's Server.ini damaged while the program was closed, another way before each start: the start
// tells it once and keeps it in a copy of its own; a sealed password that does not open is no password
// (the login window's password box is empty, for the user to type), never its sealed text; the proxy
// settings the file still holds are kept.
E2E_TEST_RUNS(KeptFiles, ADamagedServerIniGivesNoPasswordAndKeepsItsProxySettings, 2) {
    e2e::Session s({.chinaTime = kDaySession});
    const int run = e2e::RunNumber();
    std::string sealed = "XP1:";
    while (sealed.size() < 4 + 70)
        sealed += "5e2b90c7";
    sealed.resize(4 + 70);
    struct Case {
        std::string damaged, copy;
        int places;     // what the box counts
        bool proxyKept; // the file held the proxy settings
    };
    const Case cases[] = {
        // Cut inside the sealed password.
        {"[Server]\r\nVersion=1\r\nUserName=demo\r\nPassword=" + sealed.substr(0, 61), ".damaged", 1, false},
        // A sealed password with damaged bytes, and a line of garbage where the proxy section's version was.
        {"[Server]\r\nVersion=1\r\nUserName=demo\r\nPassword=" + sealed +
             "\r\nSavePass=1\r\n[ProxyServer]\r\n"
             "\x01\x02\x8f\r\nUseProxy=0\r\nAddress=10.1.2.3\r\nPort=1080\r\n",
         ".damaged1", 2, true},
    };
    const Case& c = cases[run];
    s.WriteFile("user/Server.ini", c.damaged);
    s.StartServers();
    const std::string serverFile = Full(s, "user/Server.ini");
    s.Run([&](e2e::Driver& d) {
        std::vector<std::string> boxes;
        AnswerBoxesUntil(d, "the damaged server settings told", boxes,
                         [&](const auto& t) { return Told(t, serverFile) > 0 && LoginWindowShown(); });
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        EXPECT_EQ(Told(boxes, serverFile), 1) << all;
        EXPECT_NE(all.find("文件 " + serverFile + " 有 " + std::to_string(c.places) +
                           " 处无法读取，已改用默认设置，原文件已另存为 " + serverFile + c.copy + "。"),
                  std::string::npos)
            << all;
        const auto [user, password] = d.Ui([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible())
                    return std::pair{l->UserName(), l->Password()};
            return std::pair{std::string("?"), std::string("?")};
        });
        EXPECT_EQ(user, "demo");
        EXPECT_EQ(password, "") << "a sealed password that does not open is no password";
    });
    EXPECT_EQ(s.ReadFile("user/Server.ini" + c.copy), c.damaged);
    const std::string kept = s.ReadFile("user/Server.ini");
    EXPECT_EQ(kept.find("XP1:"), std::string::npos) << kept;
    EXPECT_NE(kept.find("UserName=demo"), std::string::npos) << kept;
    if (c.proxyKept) {
        EXPECT_NE(kept.find("Address=10.1.2.3"), std::string::npos) << kept;
        EXPECT_NE(kept.find("Port=1080"), std::string::npos) << kept;
    }
}

// The account's files damaged while the program was closed, met at the trading login: each is told once
// and kept in a copy that holds it as it was, before the login writes into it or starts it again for the
// day (the day's order times and order stops, the account's settings where the login notes the day).
E2E_TEST(KeptFiles, TheAccountsDamagedFilesAreKeptAsTheyWereBeforeTheLoginWritesIntoThem) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string date = std::to_string(s.ChinaDate());
    struct Damaged {
        std::string file, bytes;
    };
    const Damaged files[] = {
        // The date line of the day's order times is garbage.
        {"user/demo/ordrtime.ini", "[General]\r\n\x01\x02\x8f\r\n[Insert]\r\n1=09:01:02\r\n"},
        // The date of the day's order stops is no date.
        {"user/demo/scriptorder.ini", "[General]\r\nDate=" + date.substr(0, 4) + "q" + date.substr(5) +
                                          "\r\n[Order]\r\n1=3100.000,0.000,0.000\r\n"},
        // A line of garbage among the account's settings.
        {"user/demo/Consign.ini",
         "[UI]\r\nOrderTag=12\r\n\x01\x02\x8f\r\n[Config]\r\nLASTCFMMC=20000101\r\n"},
    };
    fs::create_directories(s.Path("user/demo"));
    for (const Damaged& f : files)
        s.WriteFile(f.file, f.bytes);
    // The first login of the day notes the day in the account's settings and opens the margin centre.
    s.EditFile("cfg/Consign.ini",
               [](std::string t) { return e2e::trading::AddToSection(t, "UI", "CFMMC=1\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(e2e::trading::ShowTradingPanel(d, frame));
        e2e::trading::TypeLogin(d, "demo", "demo123");
        // The boxes and the centre's form come in either order: the boxes answered, the form closed.
        std::vector<std::string> boxes;
        bool formClosed = false;
        auto allTold = [&] {
            for (const Damaged& f : files)
                if (Told(boxes, Full(s, f.file)) == 0) return false;
            return true;
        };
        for (int i = 0; i < 20 && !(allTold() && formClosed); ++i) {
            QMessageBox* box = nullptr;
            TQueryCFMMCForm* form = nullptr;
            if (!d.WaitFor(
                    "a box or the centre's form",
                    [&] {
                        box = d.Find<QMessageBox>();
                        form = d.Find<TQueryCFMMCForm>();
                        return box || form;
                    },
                    60000))
                break;
            if (box) {
                boxes.push_back(d.Ui([&] { return box->text().toStdString(); }));
                const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
                if (QAbstractButton* ok = d.Ui([&] { return box->buttons().value(0); })) d.Click(ok);
                d.WaitFor("the box closes",
                          [&] { return d.Ui([&] { return held.isNull() || !held->isVisible(); }); });
            } else {
                d.Key(form, Qt::Key_Escape);
                formClosed =
                    d.WaitFor("the form closes", [&] { return d.Find<TQueryCFMMCForm>() == nullptr; });
            }
        }
        EXPECT_TRUE(e2e::trading::PassTextPages(d, nullptr));
        std::string all;
        for (const std::string& t : boxes)
            all += t + "\n";
        for (const Damaged& f : files) {
            const std::string full = Full(s, f.file);
            EXPECT_EQ(Told(boxes, full), 1) << f.file << "\n" << all;
            EXPECT_NE(all.find("文件 " + full + " 有 1 处无法读取，已改用默认设置，原文件已另存为 " + full +
                               ".damaged。"),
                      std::string::npos)
                << all;
        }
    });
    for (const Damaged& f : files)
        EXPECT_EQ(s.ReadFile(f.file + ".damaged"), f.bytes)
            << f.file << ": the copy holds the file as it was";
}
