// The files the program reads from its own folder are there and shown: 帮助 → 免责条款 shows the
// disclaimer of .\notice.txt (only its 确定 closes it, Esc does not), the first run's 欢迎使用 window the
// welcome the program writes into .\update.txt (Esc asks it to close as 关闭 does: the first time it turns
// into 系统消息, the second time it closes), and a triggered alarm without a sound of its own plays
// .\alarm.wav through the system's sound (here ALSA's default device is a file that keeps what it is given).
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "controls/Xpstringgrid.h"
#include "info/Alarm.h"
#include "info/AlarmUi.h"
#include "info/Alarmwindow.h"
#include "info/Qqmsg.h"
#include "mainframe/Mainform.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "trading/orders/OptionDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kDaySession = 100500;

TSysMsgDlg* MessageWindow(e2e::Driver& d, const QString& caption) {
    return d.Find<TSysMsgDlg>([&](TSysMsgDlg* w) { return w->windowTitle() == caption; });
}

// The samples of a wave file (its data chunk).
std::string WaveSamples(const std::string& wave) {
    for (size_t at = 12; at + 8 <= wave.size();) {
        uint32_t size = 0;
        std::memcpy(&size, wave.data() + at + 4, 4);
        if (wave.compare(at, 4, "data") == 0) return wave.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return std::string();
}

// The system's sound (ALSA's default device) becomes a file that keeps what it is given; its path.
std::string CaptureTheSystemsSound(e2e::Session& s) {
    const std::string played = s.Path("played.raw");
    s.WriteFile("asound.conf", "pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file \"" +
                                   played + "\"\n  format \"raw\"\n}\n");
    setenv("ALSA_CONFIG_PATH", s.Path("asound.conf").c_str(), 1);
    return played;
}

// Whether the file the system's sound keeps holds the samples.
bool Played(const std::string& played, const std::string& samples) {
    std::string bytes;
    plat::ReadWholeFile(played, &bytes);
    return bytes.find(samples) != std::string::npos;
}

} // namespace

E2E_TEST(ShippedFiles, TheDisclaimerShowsTheShippedNotice) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string notice = plat::GbkToUtf8(s.ReadFile("bin/notice.txt"));
    ASSERT_NE(notice.find("免责公告"), std::string::npos) << "the notice is shipped in GBK";
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"帮助", "免责条款(&N)"}));
        TSysMsgDlg* w = nullptr;
        ASSERT_TRUE(d.WaitFor("the disclaimer window",
                              [&] { return (w = MessageWindow(d, QStringLiteral("免责公告"))) != nullptr; }));
        const QString text = d.Ui([&] { return w->XPRichEdit1->toPlainText(); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("免责公告"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("期货、期权等衍生品交易实行保证金制度")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("市场有风险，投资需谨慎。"))) << text.toStdString();
        EXPECT_EQ(d.Ui([&] { return w->Button1->text(); }), QStringLiteral("确定"));
        d.SaveShot(w, "disclaimer");
        // Esc is no close request for it: 确定 is no cancel button.
        d.Key(w, Qt::Key_Escape);
        EXPECT_TRUE(d.Ui([&] { return w->isVisible(); })) << "Esc closed the disclaimer";
        d.Click(w->Button1);
        EXPECT_TRUE(d.WaitFor("the disclaimer closed",
                              [&] { return !MessageWindow(d, QStringLiteral("免责公告")); }));
    });
}

// With web messages on, the first run's version notice writes the welcome and shows it; its link line is
// the 查看 button's.
E2E_TEST(ShippedFiles, TheFirstRunWelcomesTheUser) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        return e2e::trading::AddToSection(t, "Parameter", "EnableWebMsg=1\r\n");
    });
    std::filesystem::remove(s.Path("cfg/Version.ini"));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TSysMsgDlg* w = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the welcome window",
            [&] { return (w = MessageWindow(d, QStringLiteral("欢迎使用"))) != nullptr; }, 60000));
        const QString text = d.Ui([&] { return w->XPRichEdit1->toPlainText(); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("欢迎使用"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("期货行情交易终端"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("帮助 → 免责条款"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("URL:"))) << "the link line is the button's";
        EXPECT_TRUE(d.Ui([&] { return w->XPButton2->isVisible(); }));
        d.SaveShot(w, "first_run_welcome");
        // Esc as 关闭: the first turns the window into the system message, the second closes it.
        d.Key(w, Qt::Key_Escape);
        EXPECT_TRUE(d.Ui([&] { return w->isVisible() && w->windowTitle() == QStringLiteral("系统消息"); }))
            << "after Esc: " << d.Ui([&] { return w->isVisible(); }) << " "
            << d.Ui([&] { return w->windowTitle().toStdString(); });
        d.Key(w, Qt::Key_Escape);
        EXPECT_TRUE(
            d.WaitFor("the system message closed", [&] { return !d.Ui([&] { return w->isVisible(); }); }));
    });
    const std::string written = plat::GbkToUtf8(s.ReadFile("bin/update.txt"));
    EXPECT_EQ(written.rfind("URL:", 0), 0u) << written;
    EXPECT_NE(written.find("欢迎使用"), std::string::npos) << written;
}

// An alarm whose limit the first pushed price crosses, without a sound of its own: the triggered window
// shows and the shipped .\alarm.wav plays through the system's sound.
E2E_TEST(ShippedFiles, AnAlarmPlaysTheShippedSoundThroughTheSystemsSound) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string played = CaptureTheSystemsSound(s);
    const std::string samples = WaveSamples(s.ReadFile("bin/alarm.wav"));
    ASSERT_GT(samples.size(), 4000u) << "the alarm sound is shipped";
    // The first copper contract of the day: any price is above its upper limit.
    const sim::Universe u =
        sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + e2e::trading::NowMs(), 8).ymd);
    const sim::TradeContract* cu = nullptr;
    const std::vector<sim::TradeContract> contracts = sim::TradeContractsOf(u);
    for (const sim::TradeContract& c : contracts)
        if (c.product == "cu" && !cu) cu = &c;
    ASSERT_NE(cu, nullptr);
    AlarmFileRecord r{};
    std::strncpy(r.market, cu->market->shortName.c_str(), sizeof r.market - 1);
    std::strncpy(r.code, cu->instrument->code.c_str(), sizeof r.code - 1);
    r.upperPrice = 0.01f;
    r.lowerPrice = r.tradeVolume = r.totalVolume = r.amountOrOI = NAN;
    const uint32_t switches = 3; // sound and pop-up on
    s.WriteFile("user/ALARM.SET", std::string("QZAS04") +
                                      std::string(reinterpret_cast<const char*>(&switches), 4) +
                                      std::string(reinterpret_cast<const char*>(&r), sizeof r));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        TAlarmWin* win = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the triggered-alarm window",
            [&] { return (win = g_AlarmWin) && win->isVisible() && !win->AlarmGrid->Cells(3, 1).isEmpty(); },
            90000));
        EXPECT_EQ(d.Ui([&] { return win->AlarmGrid->Cells(3, 1); }), QStringLiteral("超过价格上限"));
        ASSERT_TRUE(d.WaitFor(
            "the alarm sound played", [&] { return Played(played, samples); }, 30000));
    });
}

// 参数设置's play button plays the fill sound the edit names as a fill would play it: the shipped
// ".\alarm.wav" of the program's folder, spelt as the program spells its paths, plays; a file that is not
// there is told.
E2E_TEST(ShippedFiles, TheFillSoundsPlayButtonFindsTheSoundAsAFillDoes) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string played = CaptureTheSystemsSound(s);
    const std::string samples = WaveSamples(s.ReadFile("bin/alarm.wav"));
    ASSERT_GT(samples.size(), 4000u) << "the alarm sound is shipped";
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(e2e::trading::LogInToTrading(d));
        auto* nav = e2e::trading::Named<QTreeWidget>(d, "XPTreeView1");
        d.ClickLater(nav->viewport(), e2e::trading::NavItemRect(d, nav, "参数设置").center());
        TOptionDlg* dlg = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
        auto* sound = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPEdit1"); });
        auto* play = d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); });
        ASSERT_TRUE(sound && play);
        for (const bool there : {true, false}) {
            d.Ui([&] {
                sound->setText(there ? QStringLiteral(".\\alarm.wav") : QStringLiteral(".\\nosuch.wav"));
                return 0;
            });
            d.ClickLater(play);
            if (there) {
                EXPECT_TRUE(d.WaitFor(
                    "the sound played", [&] { return Played(played, samples) || d.Find<QMessageBox>(); },
                    30000));
                EXPECT_TRUE(Played(played, samples)) << e2e::trading::AnswerBox(d);
            } else {
                EXPECT_EQ(e2e::trading::AnswerBox(d), "指定的声音文件不存在。  ");
            }
        }
        d.Ui([&] {
            dlg->reject();
            return 0;
        });
    });
}
