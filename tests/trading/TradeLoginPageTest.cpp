// The trading panel's login aids and account pages on a real form: the soft keyboard, the drawn
// verification code, the navigation's installation entries (the renamed transfer entry, the web trading
// launcher), and the in/out money page of a spot platform with its transfers and history.
#include "ProgramFolder.h"
#include "TraderFolder.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/TradeAccountPages.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TraderApi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string& ShortName() {
    static std::string s = "XEMO";
    return s;
}
std::vector<std::string>& Sent() {
    static std::vector<std::string> v;
    return v;
}
int& Refusal() {
    static int r = 0;
    return r;
}

extern "C" int FakeShortName(char* out) {
    if (out) std::strcpy(out, ShortName().c_str());
    return 0;
}
extern "C" int FakeToFuture(const CXemoTransferBankField* bank, const char* text, const char* funds,
                            const char* bankPw, double amount) {
    Sent().push_back(std::string("in|") + bank->BankId + "|" + text + "|" + funds + "|" + bankPw + "|" +
                     std::to_string(static_cast<int>(amount)));
    return Refusal();
}
extern "C" int FakeToBank(const CXemoTransferBankField* bank, const char* text, const char* funds,
                          const char* bankPw, double amount) {
    Sent().push_back(std::string("out|") + bank->BankId + "|" + text + "|" + funds + "|" + bankPw + "|" +
                     std::to_string(static_cast<int>(amount)));
    return Refusal();
}
extern "C" int FakeHistory(const CXemoTransferBankField* bank, const char*) {
    Sent().push_back(std::string("history|") + bank->BankId);
    return Refusal();
}
extern "C" int FakeServerCount() {
    return 1;
}
extern "C" void FakeServerName(int, char* name, int size) {
    std::snprintf(name, static_cast<size_t>(size), "%s", "TEST");
}
extern "C" int FakeInitialize(uintptr_t, uint32_t, int, const char*, const char*, const char*, const char*) {
    return Refusal();
}
extern "C" int FakeFunds(const char*, int) {
    Sent().push_back("funds");
    return Refusal();
}

class TradeLoginPage : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(XEMO_TRADING_SHOTS);
        folder_.UseUserFolder();
        ShortName() = "XEMO";
        Sent().clear();
        Refusal() = 0;
        TraderApiTable t;
        t.GetShortNameOfTradeSystem = FakeShortName;
        t.TransferBankToFuture = FakeToFuture;
        t.TransferFutureToBank = FakeToBank;
        t.QueryBankTransferDetail = FakeHistory;
        t.QueryTradingAccount = FakeFunds;
        t.GetServerCount = FakeServerCount;
        t.GetServerName = FakeServerName;
        t.TradeInitialize = FakeInitialize;
        SetTraderApiForTest(t);
        TradePanel() = TradePanelState();
    }
    void TearDown() override {
        delete place_;
        ResetTraderApiForTest();
        TradePanel() = TradePanelState();
        GetTradeBooks().BankList.Clear();
        GetTradeBooks().TransferHistory.Clear();
    }
    void Build() {
        place_ = new QWidget;
        place_->resize(1000, 300);
        auto* l = new QVBoxLayout(place_);
        l->setContentsMargins(0, 0, 0, 0);
        form_ = new TradePanelForm(nullptr, place_);
        l->addWidget(form_);
        place_->show();
    }
    template <typename T> T* Named(const char* name) {
        T* w = form_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    ProgramFolder folder_;
    QWidget* place_ = nullptr;
    TradePanelForm* form_ = nullptr;
};

TEST_F(TradeLoginPage, SoftKeyboardTypesTheWholePasswordAndNoMore) {
    Build();
    SetTradePage(PAGE_LOGIN);
    auto* keys = Named<QWidget>("PanelSoftKey");
    auto* password = Named<QLineEdit>("XPEdit5");
    EXPECT_FALSE(keys->isVisible());
    // Every login page arranges the ten digits anew; each digit is on exactly one key.
    std::vector<std::string> arrangements;
    for (int round = 0; round < 4; ++round) {
        form_->ShuffleSoftKeys();
        std::set<QString> digits;
        std::string order;
        for (int i = 7; i <= 16; ++i) {
            const QString t = Named<QPushButton>(("XPButton" + std::to_string(i)).c_str())->text();
            digits.insert(t);
            order += t.toStdString();
        }
        EXPECT_EQ(digits.size(), 10u);
        arrangements.push_back(order);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a new seed
    }
    EXPECT_GT(std::set<std::string>(arrangements.begin(), arrangements.end()).size(), 1u);
    // The picture opens the keyboard; its keys type into the password box, which keeps the focus.
    QTest::mouseClick(Named<QPushButton>("ImageSoftKey"), Qt::LeftButton);
    EXPECT_TRUE(keys->isVisible());
    auto key = [&](const QString& caption) {
        for (QPushButton* b : keys->findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // Each key clicked while the keyboard shows; it stays open for the next.
    for (const char* digit : {"1", "2", "3"}) {
        ASSERT_TRUE(keys->isVisible()) << "the keyboard closed before " << digit;
        QTest::mouseClick(key(digit), Qt::LeftButton);
    }
    EXPECT_TRUE(keys->isVisible());
    EXPECT_EQ(password->text(), "123");
    QTest::mouseClick(key(QStringLiteral("←退格")), Qt::LeftButton);
    EXPECT_EQ(password->text(), "12");
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_login_soft_keyboard.png");
    // The keys add digits up to the box's whole length, beyond what can be typed.
    for (int i = 0; i < 70; ++i)
        QTest::mouseClick(key("7"), Qt::LeftButton);
    EXPECT_EQ(password->text().size(), kPasswordSoftKeyMaxChars);
    EXPECT_TRUE(password->text().startsWith("127"));
    // While the password box is disabled (a login under way) the keys do nothing.
    password->setEnabled(false);
    QTest::mouseClick(key(QStringLiteral("←退格")), Qt::LeftButton);
    EXPECT_EQ(password->text().size(), kPasswordSoftKeyMaxChars);
    password->setEnabled(true);
    // The focus leaving the password box takes the keyboard away.
    password->setFocus();
    Named<QWidget>("XPEditSK1")->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(keys->isVisible());
}

TEST_F(TradeLoginPage, VerificationCodeIsDrawnAsAPicture) {
    Build();
    SetTradePage(PAGE_LOGIN);
    auto* code = Named<QLabel>("PanelVerify");
    NewVerifyCode();
    const std::string first = TradeLogin().verifyCode;
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(code->text().toStdString(), first);
    const QImage shot = code->grab().toImage();
    // White ground, dark slanted digits: a good share of coloured pixels, none of them lighter than grey.
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += shot.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(ink, 40);
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(Qt::white));
    shot.save(QString(XEMO_TRADING_SHOTS) + "/trading_verify_code.png");
    // A click makes a new code.
    for (int i = 0; i < 5 && TradeLogin().verifyCode == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QTest::mouseClick(code, Qt::LeftButton);
    }
    EXPECT_NE(TradeLogin().verifyCode, first);
    EXPECT_EQ(code->text().toStdString(), TradeLogin().verifyCode);
}

// The login page as the installation's settings shape it: market orders, security types and the last one
// used, the funds password's change, the trading notice link.
TEST_F(TradeLoginPage, InstallationSettingsShapeTheLoginPageAndItsBoxes) {
    struct SettingsCase {
        const char* install;  // ..\cfg\Consign.ini
        const char* user;     // the user's Consign.ini
        const char* settings; // ..\cfg\usersetting.ini
        int priceTypes, securityTypes, securityType;
        int passwordKinds;
        const char* notice; // empty: hidden
    };
    const SettingsCase cases[] = {
        {"", "", "", 2, 2, 0, 1, ""},
        {"[UI]\nAllowMarketPrice=0\nNoSK=2\n", "", "", 1, 2, 1, 1, ""},
        {"[UI]\nNoSK=1\n", "[UI]\nSecType=1\n", "", 2, 1, 0, 1, ""},
        {"", "[UI]\nSecType=1\n", "[Parameter]\nAllowChangeFundPwd=1\n[UserInfo]\nTradeAD=交易须知\n", 2, 2,
         1, 2, "交易须知"},
    };
    for (const SettingsCase& c : cases) {
        folder_.Write("prog/cfg/Consign.ini", c.install, true);
        folder_.Write("user/Consign.ini", c.user, true);
        folder_.Write("prog/cfg/usersetting.ini", c.settings, true);
        plat::IniFlushCache();
        delete place_;
        Build();
        // The normal panel's price types belong to the order entry; a stand-in box here.
        auto* priceType = new QComboBox(form_);
        priceType->addItems({"限价", "市价"});
        form_->RegisterControl(TradeCtl::ComboBox1005, priceType);
        ResetLoginPage();
        const std::string name = std::string(c.install) + c.user + c.settings;
        EXPECT_EQ(priceType->count(), c.priceTypes) << name;
        auto* security = Named<QComboBox>("XPComboBoxSecurityType");
        EXPECT_EQ(security->count(), c.securityTypes) << name;
        EXPECT_EQ(security->currentIndex(), c.securityType) << name;
        EXPECT_EQ(Named<QWidget>("PanelVerify")->isVisibleTo(form_), c.securityType == 0) << name;
        EXPECT_EQ(Named<QComboBox>("XPComboBox2")->count(), c.passwordKinds) << name;
        auto* notice = Named<QLabel>("Label27");
        EXPECT_EQ(notice->text().toStdString(), c.notice) << name;
        EXPECT_EQ(notice->isVisibleTo(form_), *c.notice != 0) << name;
    }
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_login_notice.png");
}

TEST_F(TradeLoginPage, InstallationNamesTheTransferEntryAndAddsItsOwn) {
    folder_.Write("prog/cfg/Trading.ini", "[Option]\nBankSecuName=某某 银商转账\n", true);
    folder_.Write("prog/cfg/usersetting.ini",
                  "[treeView]\ntreeItem1=网上交易:https://web.example.com/\ntreeItem2=第二项:x\n"
                  "treeItem1T_M_ID=7\n",
                  true);
    Build();
    auto* nav = Named<QTreeWidget>("XPTreeView1");
    std::vector<std::pair<std::string, int>> entries;
    for (int i = 0; i < nav->topLevelItemCount(); ++i)
        entries.emplace_back(nav->topLevelItem(i)->text(0).toStdString(),
                             nav->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[8], std::make_pair(std::string("银商转账"), int(TradePanelForm::NAV_TRANSFER)));
    EXPECT_EQ(entries[10], std::make_pair(std::string("网上交易"), int(TradePanelForm::NAV_WEB_TRADING)));
    EXPECT_EQ(entries[11].first, "第二项");
    // The floating panel's tab strip takes the whole name.
    QTabBar* strip = form_->TabStrip();
    ASSERT_EQ(strip->count(), 9);
    EXPECT_EQ(strip->tabText(8).toStdString(), "某某 银商转账");
}

// The query page's tabs come from [chaxun] Item1..: an empty Item1 to Item6 leaves its function out and
// the list goes on; an empty item from Item7 on ends it. Each tab keeps its function.
TEST_F(TradeLoginPage, QueryTabsSkipEmptyItemsUpToTheSixth) {
    folder_.Write("prog/cfg/usersetting.ini",
                  "[chaxun]\nItem1=资金状况\nItem3=持仓明细\nItem5=\nItem7=修改密码\nItem9=不读\n", true);
    Build();
    TradePanel().page = PAGE_TRADING;
    form_->Navigate(TradePanelForm::NAV_QUERY);
    auto* tabs = Named<QTabBar>("XPTabControl2Tabs");
    std::vector<std::string> captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions.push_back(tabs->tabText(i).toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"资金状况", "持仓明细", "修改密码"}));
    // The third tab is the password change (function 7), not the third function.
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(Named<QWidget>("Panel15")->isVisible());
    EXPECT_FALSE(Named<QWidget>("Panel17")->isVisible());
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(Named<QWidget>("Panel17")->isVisible());
}

// A fresh login page (stage 0, after a logout) puts the page's hint back on the status line: what the
// last login said there is gone.
TEST_F(TradeLoginPage, AFreshLoginPageShowsItsHint) {
    Build();
    TradeView().SetTone(TradeCtl::Label10, TradeTone::Blue, 9);
    TradeView().SetText(TradeCtl::Label10, "正在查询转帐限额...");
    ResetLoginPage();
    EXPECT_EQ(Named<QLabel>("Label10")->text().toStdString(), "电信、联通用户请分别登录电信、联通站点。");
}

// The positions list's available quantity and average price, and the word for positions, follow the
// trade system's short name.
TEST_F(TradeLoginPage, PositionsCaptionsFollowTheTradeSystem) {
    struct Case {
        const char* shortName;
        const char* holding;
        const char* available;
        const char* average;
    };
    const Case cases[] = {
        {"SSEFC", "购货量", "可用", "订立均价"}, {"ZHENGDA", "购货量", "可用", "订立均价"},
        {"GNNT", "订货量", "可转", "订货均价"},  {"XEMO", "订货量", "可转", "订货均价"},
        {"", "订货量", "可转", "订货均价"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        ShortName() = c.shortName;
        Build();
        EXPECT_EQ(HoldingVolumeCaption(), c.holding);
        EXPECT_EQ(AvailableVolumeCaption(), c.available);
        EXPECT_EQ(AveragePriceCaption(), c.average);
        QTreeWidget* positions = form_->ListWidget(TradeList::Positions);
        ASSERT_TRUE(positions);
        EXPECT_EQ(positions->headerItem()->text(4).toStdString(), c.available);
        EXPECT_EQ(positions->headerItem()->text(5).toStdString(), c.average);
        delete place_;
        place_ = nullptr;
    }
}

// The launcher of the GNNT-like systems: started from the program folder without a shell; the password
// is never on its command line.
TEST_F(TradeLoginPage, WebTradingLauncherGetsNoPasswordOnItsCommandLine) {
    ShortName() = "GNNT";
    folder_.Write("prog/cfg/usersetting.ini",
                  "[treeView]\ntreeItem1=网上交易:https://web.example.com/a b;c\ntreeItem1T_M_ID=7\n", true);
    const std::string out = folder_.Root() + "/launched.txt";
    folder_.Write("prog/bin/WebLaunch.exe", "#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done > '" + out +
                                                "'\necho \"env:$WEBLAUNCH_PASSWORD\" >> '" + out + "'\n");
    std::filesystem::permissions(folder_.Bin() + "WebLaunch.exe", std::filesystem::perms::owner_all);
    Build();
    // A login reached the library with these.
    TradeLogin().account = "demo";
    TradeLogin().serverIndex = 1;
    std::vector<std::string> boxes;
    SetTradeMessageHandler([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return 1;
    });
    StartWebTrading();
    std::string got;
    for (int i = 0; i < 500 && got.find("env:") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = folder_.Exists("launched.txt") ? folder_.Read("launched.txt") : "";
    }
    SetTradeMessageHandler(nullptr);
    // Texts leave the program in GBK.
    EXPECT_NE(got.find("arg:-L" + plat::Utf8ToGbk("网上交易") + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find("arg:-Ahttps://web.example.com/a b;c\n"), std::string::npos) << got;
    EXPECT_NE(got.find("arg:-Udemo\n"), std::string::npos) << got;
    EXPECT_NE(got.find("arg:-M7\n"), std::string::npos) << got;
    EXPECT_NE(got.find("arg:-I01\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("arg:-P"), std::string::npos) << got;
    EXPECT_TRUE(boxes.empty());
}

// The online-service client: started from its fixed place in the installation, in its own folder, with
// the investor as one argument and no shell; a missing one is skipped.
TEST_F(TradeLoginPage, OnlineServiceClientStartsFromItsPlaceWithoutAShell) {
    StartOnlineServiceClient("demo"); // not installed: nothing happens
    const std::string out = folder_.Root() + "/service.txt";
    folder_.Write("prog/k4kclient/k4kclient.exe",
                  "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"arg:$a\"; done; } > '" + out + "'\n");
    std::filesystem::permissions(folder_.Root() + "/prog/k4kclient/k4kclient.exe",
                                 std::filesystem::perms::owner_all);
    StartOnlineServiceClient("de mo;x");
    std::string got;
    for (int i = 0; i < 500 && got.find("arg:2") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = folder_.Exists("service.txt") ? folder_.Read("service.txt") : "";
    }
    EXPECT_NE(got.find("/prog/k4kclient\n"), std::string::npos) << got;
    EXPECT_NE(got.find("arg:-HIDE-de mo;x\narg:2\n"), std::string::npos) << got;
}

TEST_F(TradeLoginPage, SpotPlatformMovesMoneyOnItsInOutPage) {
    folder_.Write("prog/cfg/usersetting.ini", "[InOut]\nInOutPlatform=2\n");
    CXemoTransferBankField bank{};
    std::strcpy(bank.BankId, "B1");
    std::strcpy(bank.BankBranchId, "0101");
    std::strcpy(bank.BankName, "bank");
    GetTradeBooks().BankList.Add(bank);
    Build();
    TradePanel().withdrawLimit = 50000;
    // Page 17 is the bank page for a futures broker, the in/out page for the spot platform.
    TradePanel().page = PAGE_TRADING;
    form_->Navigate(TradePanelForm::NAV_TRANSFER);
    EXPECT_EQ(Named<QWidget>("TradingPages")->findChild<QWidget*>("XPTabControl3")->isVisible(), true);
    ShortName() = "SSEFC";
    form_->Navigate(TradePanelForm::NAV_TRADING);
    form_->Navigate(TradePanelForm::NAV_TRANSFER);
    auto* page = form_->InOutPage();
    ASSERT_TRUE(page->isVisible());
    auto* notice = Named<QLabel>("Label30");
    auto* amount = Named<QLineEdit>("XPPriceEdit1");
    EXPECT_EQ(notice->text(), "交易期间，出金下限为50000元。");
    EXPECT_EQ(Named<QLabel>("Panel20")->text(), "待查");
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_inout_page.png");
    struct Case {
        const char* button;
        const char* amount;
        int refusal;
        const char* notice;
        const char* sent; // empty: nothing sent
    };
    const Case cases[] = {
        {"XPButton56", "0", 0, "请正确填写转帐金额。", ""},
        {"XPButton54", "", 0, "请正确填写转帐金额", ""},
        {"XPButton56", "abc", 0, "请正确填写转帐金额。", ""},
        {"XPButton56", "inf", 0, "请正确填写转帐金额。", ""},
        {"XPButton54", "1e3", 0, "请正确填写转帐金额", ""},
        {"XPButton56", "-100", 0, "请正确填写转帐金额。", ""},
        {"XPButton56", "1500", 0, "正在执行转帐（入金）...", "in|B1|0101|||1500"},
        {"XPButton54", "800", 0, "正在执行转帐（出金）...", "out|B1|0101|||800"},
        {"XPButton54", "800", 5, "转帐失败 (5) ", "out|B1|0101|||800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.amount);
        Sent().clear();
        Refusal() = c.refusal;
        amount->setText(QString::fromUtf8(c.amount));
        QTest::mouseClick(Named<QPushButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(notice->text().toStdString(), c.notice);
        if (*c.sent) {
            EXPECT_EQ(Sent(), std::vector<std::string>({c.sent}));
            EXPECT_TRUE(amount->text().isEmpty()); // emptied as soon as it is sent
        } else {
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(amount->text().toStdString(), c.amount); // what was typed stays
        }
    }
    // The history tab: the query, then the answer's rows newest first.
    Refusal() = 0;
    Sent().clear();
    page->findChild<QTabBar*>("XPTabControl6Tabs")->setCurrentIndex(1);
    EXPECT_FALSE(amount->isVisible());
    ResetQueryThrottle();
    QTest::mouseClick(Named<QPushButton>("XPButton53"), Qt::LeftButton);
    EXPECT_EQ(Sent(), std::vector<std::string>({"history|B1"}));
    EXPECT_EQ(notice->text(), "正在查询转帐记录...");
    // A second query within the interval is held back.
    QTest::mouseClick(Named<QPushButton>("XPButton53"), Qt::LeftButton);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(notice->text().contains(QStringLiteral("两次查询之间应间隔")));
}

// A login the trading library refuses gives the login page back whole: its boxes usable again, the
// security type and code shown again (a locked page had put them away), the refusal told.
TEST_F(TradeLoginPage, ARefusedLoginShowsTheSecurityBoxesAgain) {
    TraderFolder libraries(13795);
    SetTraderLibraryFolderForTest(libraries.Path());
    ASSERT_TRUE(LoadTradeLogger());
    Build();
    ResetLoginPage();
    TradePanelView& view = TradeView();
    view.Select(TradeCtl::XPListBox1, 0);
    view.SetText(TradeCtl::XPComboBox1, "8001");
    view.SetText(TradeCtl::XPEdit5, "123456");
    view.Select(TradeCtl::XPComboBoxSecurityType, 1);
    view.SetText(TradeCtl::XPEditSK1, "778899");
    for (TradeCtl c : {TradeCtl::LabelSK1, TradeCtl::XPComboBoxSecurityType, TradeCtl::XPEditSK1})
        view.SetVisible(c, false);
    Refusal() = TRADEINIT_REFUSED;
    LoginButtonClick(false);
    EXPECT_EQ(view.Text(TradeCtl::Label10), "登录失败。");
    for (const char* name : {"LabelSK1", "XPComboBoxSecurityType", "XPEditSK1"})
        EXPECT_TRUE(Named<QWidget>(name)->isVisibleTo(form_)) << name;
    EXPECT_TRUE(Named<QWidget>("XPEdit5")->isEnabled());
    CloseTradeLog();
}

} // namespace
