// The trade parameters dialog: each page's edits stored where and when they belong (the general settings
// on OK only, the per-product values and short names at once), and Cancel leaving the general settings
// and the list layout (file and memory) as they were.
#include "trading/orders/OptionDlg.h"
#include "ModalPoll.h"
#include "TradeFixture.h"
#include "platform/Ini.h"
#include "trading/connection/ContractNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class OptionDialog : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}, {"rb", "SHFE"}, {"IF", "CFFEX"}});
        plat::IniFlushCache();
    }
    std::string Account() { return folder_.User() + "demo/Consign.ini"; }
    std::string Key(const char* section, const char* key) {
        plat::IniFlushCache();
        return plat::IniReadString(section, key, "<none>", Account());
    }
    template <class T> T* Child(TOptionDlg& d, const char* name) {
        return d.findChild<T*>(QString::fromLatin1(name));
    }
    // Clicks the list line whose text begins with the product key.
    void ChooseLine(QListWidget* list, const std::string& key, int side = 0) {
        for (int i = 0; i < list->count(); ++i) {
            const QString t = list->item(i)->text().trimmed();
            if (t.startsWith(QString::fromStdString(key)) && (side < 0 || i % 2 == side)) {
                list->setCurrentRow(i);
                emit list->itemClicked(list->item(i));
                return;
            }
        }
        ADD_FAILURE() << "no line of " << key;
    }
    std::string ProductOf(int i) { return ProductKeyOfContract(codes_[i].c_str()); }

    std::vector<std::string> codes_;
};

struct PageCase {
    const char* name;
    int page;
    std::function<void(OptionDialog&, TOptionDlg&)> edit;
    // Section, key (empty: the first product's key) and the value stored.
    const char* section;
    const char* key;
    const char* value;
    bool atOnce; // stored when the edit is made, not only on OK
};

TEST_F(OptionDialog, EachPageStoresItsEditWhereAndWhenItBelongs) {
    const std::vector<PageCase> cases = {
        {"one-click order", TOptionDlg::GENERAL,
         [](OptionDialog& t, TOptionDlg& d) { t.Child<QCheckBox>(d, "XPCheckBox14")->click(); }, "Config",
         "ExpressOrder", "1", false},
        {"quick close time-out with re-order", TOptionDlg::QUICK,
         [](OptionDialog& t, TOptionDlg& d) {
             t.Child<QCheckBox>(d, "XPCheckBox27")->setChecked(true);
             t.Child<QLineEdit>(d, "XPEdit9")->setText("7");
         },
         "Script", "TimeOut", "7", false},
        {"stop adjustments dropped without the opponent price", TOptionDlg::STOPS,
         [](OptionDialog& t, TOptionDlg& d) {
             t.Child<QCheckBox>(d, "XPCheckBox21")->setChecked(true);
             t.Child<QLineEdit>(d, "XPEdit2")->setText("3");
             t.Child<QComboBox>(d, "XPComboBox8")->setCurrentIndex(1);
             t.Child<QComboBox>(d, "XPComboBox7")->setCurrentIndex(2);
         },
         "Script", "PriceOffsetS", "0", false},
        {"automatic stops of a product", TOptionDlg::AUTO_STOPS,
         [](OptionDialog& t, TOptionDlg& d) {
             t.ChooseLine(t.Child<QListWidget>(d, "XPListBox2"), t.ProductOf(0), 1);
             t.Child<QSpinBox>(d, "XPEdit20")->setValue(5);
             t.Child<QSpinBox>(d, "XPEdit22")->setValue(10);
             t.Child<QPushButton>(d, "XPButton37")->click();
         },
         "AutoSellStop", "", "5,10,0", true},
        {"default opening volume", TOptionDlg::DEF_VOL,
         [](OptionDialog& t, TOptionDlg& d) {
             t.ChooseLine(t.Child<QListWidget>(d, "XPListBox1"), t.ProductOf(0), -1);
             t.Child<QSpinBox>(d, "XPEdit16")->setValue(3);
             t.Child<QPushButton>(d, "XPButton34")->click();
         },
         "DefVol", "", "3", true},
        {"default closing volume", TOptionDlg::DEF_CLOSE_VOL,
         [](OptionDialog& t, TOptionDlg& d) {
             t.ChooseLine(t.Child<QListWidget>(d, "XPListBox1"), t.ProductOf(0), -1);
             t.Child<QSpinBox>(d, "XPEdit16")->setValue(2);
             t.Child<QPushButton>(d, "XPButton34")->click();
         },
         "DefCloseVol", "", "2", true},
        {"default hedge flag", TOptionDlg::HEDGE,
         [](OptionDialog& t, TOptionDlg& d) {
             t.ChooseLine(t.Child<QListWidget>(d, "XPListBox1"), t.ProductOf(0), -1);
             t.Child<QComboBox>(d, "XPComboBox9")->setCurrentIndex(1);
             t.Child<QPushButton>(d, "XPButton34")->click();
         },
         "DefaultHeage", "", "1", true},
        {"a contract short name", TOptionDlg::SHORT_NAMES,
         [](OptionDialog& t, TOptionDlg& d) {
             t.Child<QLineEdit>(d, "XPEdit17")->setText("ab");
             t.Child<QLineEdit>(d, "XPEdit18")->setText(QString::fromStdString(t.codes_[0]));
             t.Child<QPushButton>(d, "XPButton34")->click();
         },
         "ShortCut", nullptr, nullptr, true},
    };
    // A stop adjustment is set, so that dropping it shows.
    TradeSettings.PriceOffsetS = 2;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOptionDlg dlg(nullptr);
        dlg.ShowPage(c.page);
        const std::string key = c.key && *c.key ? c.key : ProductOf(0);
        const std::string before = c.section ? Key(c.section, key.c_str()) : std::string();
        c.edit(*this, dlg);
        if (!c.value) {
            // The short names: the section holds the new one at once.
            plat::IniFlushCache();
            EXPECT_NE(folder_.Read("user/demo/Consign.ini").find("ab"), std::string::npos);
            EXPECT_EQ(ShortcutNames.GetCount(), 1);
            continue;
        }
        if (c.atOnce) {
            EXPECT_EQ(Key(c.section, key.c_str()), c.value);
        } else {
            EXPECT_EQ(Key(c.section, key.c_str()), before) << "stored before OK";
            dlg.XPButton1Click();
            EXPECT_EQ(Key(c.section, key.c_str()), c.value);
        }
    }
    // The per-product values reached every contract of the product in memory.
    const CContractInfo* cu = FindContract(codes_[0].c_str());
    ASSERT_TRUE(cu);
    EXPECT_EQ(cu->DefVol, 3);
    EXPECT_EQ(cu->DefCloseVol, 2);
    EXPECT_EQ(cu->DefaultHeage, 1);
    EXPECT_EQ(cu->AutoStopTicks[1], 5u);
    EXPECT_EQ(TradeSettings.ExpressOrder, 1);
    EXPECT_EQ(TradeSettings.TimeOut, 7);
    EXPECT_EQ(TradeSettings.ReInputOrder, 1);
}

// Cancel keeps the general settings and the running layout; the layout choices were written the moment
// they were made and stay in the file.
TEST_F(OptionDialog, CancelLeavesTheSettingsAndTheRunningLayoutButTheLayoutChoicesStayWritten) {
    TradeSettings.Left = 0;
    TradeSettings.LayOut1 = 0;
    TradeSettings.LayOut2 = 1;
    const TradeSettingsData before = TradeSettings;
    TOptionDlg dlg(nullptr);
    dlg.XPRadioButton2->click();
    dlg.XPComboBox4->setCurrentIndex(2);
    emit dlg.XPComboBox4->activated(2);
    Child<QCheckBox>(dlg, "XPCheckBox14")->click();
    dlg.reject();
    EXPECT_EQ(Key("UI", "Left"), "1");
    EXPECT_EQ(Key("UI", "LayOut1"), "2");
    EXPECT_EQ(Key("UI", "LayOut2"), "<none>");
    EXPECT_EQ(Key("Config", "ExpressOrder"), "<none>");
    EXPECT_EQ(TradeSettings.Left, before.Left);
    EXPECT_EQ(TradeSettings.LayOut1, before.LayOut1);
    EXPECT_EQ(TradeSettings.ExpressOrder, before.ExpressOrder);
}

// After OK the panels show the new default price word; the keyboard panel chosen takes the normal panel's
// contract with an empty price.
TEST_F(OptionDialog, OkGivesThePanelsTheNewPriceWordAndTheKeyboardPanelTheContract) {
    auto run = [&](std::function<void(TOptionDlg*)> edit) {
        auto going = std::make_shared<bool>(true);
        ModalPoll<TOptionDlg>(
            [edit](TOptionDlg* d) {
                edit(d);
                d->findChild<QPushButton*>("XPButton1")->click();
            },
            500, going)
            .Start();
        RunTradeParametersDialog();
        *going = false;
    };
    TradeSettings.DefaultPrice = 0;
    view_.SetText(TradeCtl::ComboBox1001, codes_[0]);
    run([](TOptionDlg* d) { d->findChild<QComboBox*>("XPComboBoxF5")->setCurrentIndex(1); });
    EXPECT_EQ(TradeSettings.DefaultPrice, 1);
    EXPECT_EQ(view_.Text(TradeCtl::XPEdit1002), "挂单价");
    EXPECT_EQ(view_.Text(TradeCtl::XPEdit2), "挂单价");
    EXPECT_EQ(OrderUiMode, 0);
    run([](TOptionDlg* d) { d->findChild<QCheckBox*>("XPCheckBox30")->setChecked(true); });
    ASSERT_EQ(OrderUiMode, 1);
    EXPECT_EQ(view_.Text(TradeCtl::ComboBox1), codes_[0]);
    EXPECT_EQ(view_.Text(TradeCtl::XPEdit2), "");
    OrderUiMode = 0;
}

TEST_F(OptionDialog, RulesBetweenControls) {
    TOptionDlg dlg(nullptr);
    // The two layout lists never show the same list.
    dlg.XPComboBox4->setCurrentIndex(1);
    emit dlg.XPComboBox4->activated(1);
    EXPECT_EQ(dlg.XPComboBox4->currentIndex(), 0);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_NE(boxes_.back().find("请选择不同的版面!"), std::string::npos);
    // A trailing distance needs a stop.
    dlg.ShowPage(TOptionDlg::AUTO_STOPS);
    ChooseLine(Child<QListWidget>(dlg, "XPListBox2"), ProductOf(1), 0);
    Child<QSpinBox>(dlg, "XPEdit23")->setValue(4);
    Child<QPushButton>(dlg, "XPButton37")->click();
    EXPECT_NE(boxes_.back().find("浮动止损必须与止损配合使用"), std::string::npos);
    EXPECT_EQ(Key("AutoBuyStop", ProductOf(1).c_str()), "<none>");
    // 套利 is offered for IF only.
    dlg.ShowPage(TOptionDlg::HEDGE);
    ChooseLine(Child<QListWidget>(dlg, "XPListBox1"), ProductOf(2), -1);
    EXPECT_EQ(Child<QComboBox>(dlg, "XPComboBox9")->count(), 3);
    ChooseLine(Child<QListWidget>(dlg, "XPListBox1"), ProductOf(0), -1);
    EXPECT_EQ(Child<QComboBox>(dlg, "XPComboBox9")->count(), 2);
    // The help link opens only a web address.
    EXPECT_EQ(dlg.HelpAddress(), "");
}

// The quick-order keys: one letter or digit each, upper case, cleared on a conflict with the first
// message; OK stores the fifteen with their numbers.
TEST_F(OptionDialog, QuickOrderKeysKeepOneCharacterAndNoConflicts) {
    SetOptionShortcut(5, 'Q', 4);
    TOptionDlg dlg(nullptr);
    EXPECT_EQ(dlg.QuickKeyEdit(5)->text(), "Q");
    struct KeyCase {
        int item;
        const char* typed;
        const char* shown;
        const char* message; // empty: none
    };
    const KeyCase cases[] = {
        {0, "b", "B", ""},
        {1, "b", "", "买入、卖出快捷键冲突。  "},
        {1, "s", "S", ""},
        {1, "S%", "S", "快捷键只能为字母或数字。  "},
        {1, "St", "T", ""}, // the character typed beside the remembered one wins
        {2, "o", "O", ""},
        {3, "o", "", "指定的快捷键与开仓快捷键有冲突。  "},
        {4, "B", "B", ""}, // an offset key may equal a direction key
        {6, "q", "", "指定的快捷键与其它快捷键冲突，请重新指定。  "},
        {6, "7", "7", ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.typed);
        boxes_.clear();
        dlg.QuickKeyEdit(c.item)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(dlg.QuickKeyEdit(c.item)->text().toStdString(), c.shown);
        if (*c.message) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_NE(boxes_[0].find(c.message), std::string::npos) << boxes_[0];
        } else {
            EXPECT_TRUE(boxes_.empty());
        }
    }
    dlg.XPButton1Click();
    const std::pair<int, std::pair<char, int>> stored[] = {
        {0, {'B', 0}}, {1, {'T', 0}}, {2, {'O', 0}}, {3, {0, 0}}, {5, {'Q', 4}}, {6, {'7', 0}}, {9, {0, 1}}};
    for (const auto& [item, want] : stored) {
        char key = 0;
        int number = -1;
        FindOptionShortcut(item, &key, &number);
        EXPECT_EQ(key, want.first) << item;
        EXPECT_EQ(number, want.second) << item;
    }
}

} // namespace

namespace {

TEST_F(OptionDialog, EveryPageDraws) {
    QDir().mkpath(XEMO_TRADING_SHOTS);
    TradeSettings.AutoLockSystem = 10;
    TOptionDlg dlg(nullptr);
    dlg.show();
    for (int page = TOptionDlg::GENERAL; page <= TOptionDlg::SHORT_NAMES; ++page) {
        dlg.ShowPage(page);
        QApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString("%1/option_page_%2.png").arg(XEMO_TRADING_SHOTS).arg(page)));
    }
}

} // namespace
