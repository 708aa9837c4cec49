// The display options dialog opened from the frame: the immediate options change the open quote lists at
// once (and stay after Cancel), the others only on OK; the indicator lists are checked; the reduced
// forms; the information panel's data items per kind of security; the status bar's instruments saved,
// read back and shown.
#include "CommandFixture.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xptabcontrol.h"
#include "foundation/Configure.h"
#include "foundation/EMenuBar.h"
#include "foundation/UtilData.h"
#include "mainframe/Quoteoption.h"
#include "marketdata/StockLookup.h"
#include "views/FrameServices.h"

#include <QGroupBox>
#include <QTest>

#include <functional>

namespace {

ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}

class QuoteOptionTest : public CommandFixture {
protected:
    void StartOn(int type) {
        StartShown();
        NameBlocks();
        PreparePage(type);
        QApplication::processEvents();
    }
    // Runs the frame's command; act gets the dialog once it is up and must close it.
    void WithDialog(const std::function<void()>& command, const std::function<void(TQuoteOptionDlg*)>& act) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<TQuoteOptionDlg*>(QApplication::activeModalWidget());
            seen = d != nullptr;
            if (!d) return;
            act(d);
            if (d->isVisible()) d->reject();
        });
        command();
        EXPECT_TRUE(seen) << "the dialog was not shown";
    }
    static void Press(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Grid pixels of the page's quote list.
    QImage ListPixels() {
        frame->PageContainer->panes.GetAt(0)->repaint();
        return Shot(frame->PageContainer->panes.GetAt(0));
    }
    int Property() { return Cfg()->GetInt(CFG_DEFUI, "UI", "Property", 0); }
};

TEST_F(QuoteOptionTest, ImmediateOptionsChangeOpenListsAtOnceAndCancelKeepsEverythingElse) {
    StartOn(VIEW_TYPE_REPORT);
    const QImage before = ListPixels();
    const int property = Property();
    WithDialog([this] { frame->OptionsClick(); },
               [&](TQuoteOptionDlg* d) {
                   EXPECT_TRUE(d->XPListBox1->isVisible()) << "the full form";
                   // The shipped skins of the layout in use, the one in use chosen.
                   ASSERT_GE(d->XPComboBox5->count(), 1);
                   EXPECT_EQ(d->XPComboBox4->currentIndex(), SkinLayout);
                   EXPECT_EQ(d->XPComboBox5->currentData().toInt(), SkinNumber);
                   for (int page = 0; page < 4; ++page) {
                       d->XPListBox1->setCurrentRow(page);
                       QApplication::processEvents();
                       Shot(d).save(QStringLiteral(XEMO_SHOT_DIR "/options-page%1.png").arg(page));
                   }
                   d->XPListBox1->setCurrentRow(1);
                   d->XPCheckBoxF13->setChecked(false); // 选中行带底色: at once
                   d->XPCheckBoxF14->setChecked(true);  // 选中行带边框
                   d->XPComboBox2->setCurrentIndex(2);  // the wheel: not until OK
                   d->XPEditF3->setText(QStringLiteral("250"));
                   EXPECT_EQ(d->XPEditF3->text(), QStringLiteral("100")) << "cut to the up-down's range";
                   d->XPEditF3->setText(QStringLiteral("abc"));
                   EXPECT_EQ(d->XPEditF3->text(), QStringLiteral("0"));
                   d->XPEditF3->setText(QStringLiteral("3"));
                   EXPECT_NE(ListPixels(), before) << "the open list follows while the dialog is up";
                   Press(d->XPButton2); // 取消
               });
    EXPECT_EQ(Cfg()->GetInt(CFG_DEFUI, "UI", "SelectedRowParam", 1), 2);
    EXPECT_EQ(SelectedRowParam, 2);
    EXPECT_EQ(Cfg()->GetInt(CFG_DEFUI, "UI", "BSZoom2", 0), 3);
    EXPECT_EQ(Property(), property) << "Cancel stores nothing else";
    ListPixels().save(QStringLiteral(XEMO_SHOT_DIR "/options-list-after.png"));

    // OK stores the others.
    WithDialog([this] { frame->OptionsClick(); },
               [&](TQuoteOptionDlg* d) {
                   EXPECT_EQ(d->XPComboBox2->currentIndex(), 0) << "the wheel choice was not kept";
                   EXPECT_FALSE(d->XPCheckBoxF13->isChecked()) << "the immediate one was";
                   d->XPComboBox2->setCurrentIndex(1);
                   d->XPComboBox3->setCurrentIndex(20);
                   d->XPComboBox1->setCurrentIndex(6); // 5分钟
                   d->XPCheckBox5->setChecked(false);  // 分时图以昨收为中线: set when not ticked
                   Press(d->XPButton1);
               });
    EXPECT_EQ(Property() & (0x80 | 0x100 | 0x8), 0x80 | 0x8);
    EXPECT_EQ(Cfg()->GetInt(CFG_CHART, "Parameter", "ZoomLevel", 16), 20);
    EXPECT_EQ(Cfg()->GetInt(CFG_DEFUI, "UI", "DefCycle", 8), 4);
}

TEST_F(QuoteOptionTest, IndicatorListsAreCheckedAgainstTheLibrary) {
    StartOn(VIEW_TYPE_REPORT);
    GetFrameSeams().findIndexPlacement = [](const std::string& name) {
        if (name == "K") return 2;
        if (name == "MA" || name == "BOLL") return 1;
        if (name == "VOL" || name == "MACD" || name == "ABCDEFGHIJKLMNO") return 0;
        return -1;
    };
    struct Case {
        const char* main;
        const char* sub;
        const char* box; // empty: accepted
    };
    const Case cases[] = {
        {"", "VOL", "box:主图指标不能为空。"},
        {"VOL", "", "box:VOL 不是主图指标。"},
        {"XYZ", "", "box:主图指标 XYZ 不存在。"},
        {"K,MACD", "", "box:MACD 不是主图叠加指标。"},
        {"K,NOPE", "", "box:主图叠加指标 NOPE 不存在。"},
        {"K,MA", "K", "box:K 不是副图指标。"},
        {"K,MA", "QQQ", "box:副图指标 QQQ 不存在。"},
        {" K , ,BOLL ", "ABCDEFGHIJKLMNOPQ", ""}, // trimmed, an empty piece skipped, cut to 15 characters
        {"K", "", ""},                            // an empty sub-chart list is accepted
    };
    for (const Case& c : cases) {
        log.clear();
        bool closed = false;
        WithDialog([this] { frame->OptionsClick(); },
                   [&](TQuoteOptionDlg* d) {
                       d->XPEdit1->setText(QString::fromUtf8(c.main));
                       d->XPEdit2->setText(QString::fromUtf8(c.sub));
                       Press(d->XPButton1);
                       closed = !d->isVisible();
                   });
        SCOPED_TRACE(c.main);
        if (*c.box) {
            EXPECT_EQ(log, std::vector<std::string>{c.box});
            EXPECT_FALSE(closed) << "the dialog stays open with the input";
        } else {
            EXPECT_TRUE(log.empty()) << log.front();
            EXPECT_TRUE(closed);
            EXPECT_EQ(Cfg()->GetString(CFG_DEFUI, "UI", "MainGraph", ""),
                      QString::fromUtf8(c.main).trimmed().toStdString())
                << "stored as typed (the settings file keeps no outer blanks)";
        }
    }
}

TEST_F(QuoteOptionTest, ReducedFormsOpenOnTheirOnePage) {
    StartOn(VIEW_TYPE_REPORT);
    // From a quote list: page 1 alone, its one button 确定 where 取消 was.
    TQuoteOptionDlg list(frame.get(), frame->PageContainer, frame->Handle());
    list.SelectPage(1);
    const int cancelX = list.XPButton2->x();
    list.SetPageListVisible(false, VIEW_TYPE_REPORT);
    list.LoadPages(false);
    list.show();
    EXPECT_FALSE(list.XPListBox1->isVisible());
    EXPECT_TRUE(list.Panel2->isVisible());
    EXPECT_FALSE(list.Panel1->isVisible());
    EXPECT_FALSE(list.XPButton2->isVisible());
    EXPECT_EQ(list.XPButton1->x(), list.Panel1->x() + 365);
    EXPECT_NE(cancelX, list.XPButton2->x());
    Shot(&list).save(QStringLiteral(XEMO_SHOT_DIR "/options-reduced-list.png"));

    // From an intraday chart of a futures contract: the chart page without the K-line group, the data
    // items of the contract's set alone.
    const int market = GetMarketIndex(1040) != 255 ? GetMarketIndex(1040) : 0;
    STKPTR contract(market, 0, 0);
    TQuoteOptionDlg trend(frame.get(), frame->PageContainer, frame->Handle());
    trend.Security = contract;
    trend.SelectPage(2);
    trend.SetPageListVisible(false, VIEW_TYPE_TREND);
    trend.LoadPages(false);
    trend.show();
    EXPECT_FALSE(trend.KLineGroup->isVisible());
    EXPECT_TRUE(trend.TrendGroup->isVisible());
    EXPECT_TRUE(trend.XPButton2->isVisible());
    EXPECT_EQ(trend.XPTabControl1->Tabs().size(), 1);
    Shot(&trend).save(QStringLiteral(XEMO_SHOT_DIR "/options-reduced-trend.png"));
    // OK there leaves the K-line keys alone.
    const int zoom = Cfg()->GetInt(CFG_CHART, "Parameter", "ZoomLevel", 16);
    trend.XPComboBox3->setCurrentIndex(zoom == 5 ? 6 : 5);
    ASSERT_TRUE(trend.Apply());
    EXPECT_EQ(Cfg()->GetInt(CFG_CHART, "Parameter", "ZoomLevel", 16), zoom);
}

TEST_F(QuoteOptionTest, DataItemsPerKindOfSecurity) {
    StartOn(VIEW_TYPE_REPORT);
    const uint8_t stored[] = {1, 2, 99, 3, 0};
    SaveDetailItems(6, stored);
    TQuoteOptionDlg d(frame.get(), frame->PageContainer, frame->Handle());
    d.SelectPage(2);
    d.SetPageListVisible(true, 0);
    d.LoadPages(false);
    d.XPTabControl1->SetTabIndex(5);
    QTest::keyClick(d.XPTabControl1, Qt::Key_Right); // to the tab 现货 as the user goes there
    ASSERT_EQ(d.XPTabControl1->TabIndex(), 6);
    QApplication::processEvents();
    controls::TXPCheckListBox* l = d.XPCheckListBox1;
    ASSERT_EQ(l->count(), 40);
    std::vector<std::string> captions;
    for (int i = 0; i < 6; ++i)
        captions.push_back(l->item(i)->text().toStdString() + (l->Checked(i) ? "+" : "-"));
    EXPECT_EQ(captions, (std::vector<std::string>{"现价+", "均价+", "涨跌+", "前均-", "幅度-", "开盘-"}))
        << "99 skipped, the rest of the catalogue unticked";
    EXPECT_EQ(DetailItemCaption(11, 6), "订货量");
    EXPECT_EQ(DetailItemCaption(11, 0), "持仓");
    EXPECT_EQ(DetailItemCaption(2, 0), "结算");
    EXPECT_EQ(DetailItemCaption(12, 1), "量比");

    // The first entry up and the last down change nothing; the third moved up becomes the second.
    l->item(0)->setSelected(true);
    Press(d.XPButton3);
    EXPECT_EQ(l->item(0)->text().toStdString(), "现价");
    l->clearSelection();
    l->item(39)->setSelected(true);
    const std::string last = l->item(39)->text().toStdString();
    Press(d.XPButton4);
    EXPECT_EQ(l->item(39)->text().toStdString(), last);
    l->clearSelection();
    l->item(2)->setSelected(true);
    Press(d.XPButton3);
    EXPECT_EQ(l->item(1)->text().toStdString(), "涨跌");
    // 开盘 ticked too; OK stores the ticked ones in their order.
    l->SetChecked(5, true);
    ASSERT_TRUE(d.Apply());
    uint8_t back[128] = {};
    LoadDetailItems(6, back, false);
    EXPECT_EQ(std::vector<int>(back, back + 5), (std::vector<int>{1, 3, 2, 6, 0}));
}

TEST_F(QuoteOptionTest, StatusBarInstrumentsAreSavedReadBackAndShown) {
    StartOn(VIEW_TYPE_REPORT);
    frame->Panel2->repaint();
    const QImage before = Shot(frame->Panel2);
    const STKINFO* pick = FindStkInfo("399001", GetMarketIndex(1001));
    ASSERT_NE(pick, nullptr);
    GetFrameSeams().chooseSecurity = [&](STKPTR* chosen) {
        *chosen = STKPTR(pick);
        return true;
    };
    WithDialog([this] { frame->C3Click(); },
               [&](TQuoteOptionDlg* d) {
                   EXPECT_FALSE(d->XPListBox1->isVisible());
                   EXPECT_TRUE(d->Panel4->isVisible());
                   // The shipped rows with their instruments.
                   EXPECT_EQ(d->StatusRows[0].name->text(), QString::fromUtf8("沪"));
                   EXPECT_FALSE(d->StatusRows[0].stock->text().isEmpty());
                   EXPECT_EQ(d->StatusRows[2].figure->currentIndex(), 2);
                   Shot(d).save(QStringLiteral(XEMO_SHOT_DIR "/options-statusbar.png"));
                   // Row 1 becomes 深成 with its volume; a long name is cut to four bytes.
                   Press(d->StatusRows[0].select);
                   d->StatusRows[0].name->setText(QString::fromUtf8("深成指数"));
                   EXPECT_EQ(d->StatusRows[0].name->text(), QString::fromUtf8("深成"));
                   d->StatusRows[0].figure->setCurrentIndex(0);
                   Press(d->XPButton1);
               });
    EXPECT_EQ(plat::GbkToUtf8(Cfg()->GetString(CFG_SETTING, "StatusBar", "Stock1", "")),
              "深成,1001,399001,0");
    EXPECT_EQ(plat::GbkToUtf8(Cfg()->GetString(CFG_SETTING, "StatusBar", "Stock2", "")), "深,1001,399001,2")
        << "the other rows keep what they showed";
    frame->Panel2->repaint();
    const QImage after = Shot(frame->Panel2);
    after.save(QStringLiteral(XEMO_SHOT_DIR "/statusbar-instruments.png"));
    EXPECT_NE(after, before) << "the status bar shows the new instrument";
    // Read back by a new dialog.
    TQuoteOptionDlg again(frame.get(), frame->PageContainer, frame->Handle());
    again.LoadPages(false);
    EXPECT_EQ(again.StatusRows[0].name->text(), QString::fromUtf8("深成"));
    EXPECT_EQ(again.StatusRows[0].figure->currentIndex(), 0);
}

} // namespace
