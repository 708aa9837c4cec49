// The trading panel's pages and lists: which page each page code shows, the confirm buttons' captions,
// the lists stacked or side by side with their shares, docked and floating.
#include "PanelPlace.h"
#include "ProgramFolder.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeListsArea.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ArmConfirm.h"
#include "trading/orders/ConditionOrders.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct PageCase {
    int page;
    bool locked;
    int shown; // 0 login, 1 text, 2 trading
    const char* confirm;
};

class TradePanelLayout : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(XEMO_TRADING_SHOTS);
        folder_.UseUserFolder();
        place_ = new QWidget;
        form_ = ShowTradePanelForm(place_, 900, 300);
        TradePanel() = TradePanelState();
    }
    void TearDown() override {
        delete place_;
        TradePanel() = TradePanelState();
        TradeSettings = TradeSettingsData();
    }
    ProgramFolder folder_; // the placement is written to the user's Consign.ini
    QWidget* place_ = nullptr;
    TradePanelForm* form_ = nullptr;
};

TEST_F(TradePanelLayout, EachPageCodeShowsItsPage) {
    const PageCase cases[] = {
        {PAGE_LOGIN, false, 0, nullptr},         {PAGE_STATEMENT, false, 1, "确认"},
        {PAGE_LOGIN_TEXT, false, 1, "确认"},     {PAGE_ORDERS_LOADING, false, 0, nullptr},
        {PAGE_FILLS_LOADING, false, 0, nullptr}, {PAGE_POSITIONS_LOADING, false, 0, nullptr},
        {PAGE_BROKER_NOTE, false, 1, "认可"},    {PAGE_BROKER_NOTICE, false, 1, "确认"},
        {PAGE_ARM_CONFIRM, false, 3, nullptr},   {PAGE_TRADING, false, 2, nullptr},
        {PAGE_TRADING + 1, false, 2, nullptr},   {PAGE_TRADING, true, 0, nullptr},
        {kTradeTaskPage, false, 1, nullptr},
    };
    for (const PageCase& c : cases) {
        TradePanel().locked = c.locked;
        SetTradePage(c.page);
        EXPECT_EQ(form_->ShownPage(), c.shown) << "page " << c.page << (c.locked ? " locked" : "");
        if (c.confirm)
            EXPECT_EQ(form_->findChild<QPushButton*>("XPButton19")->text().toStdString(), c.confirm);
        // The lock button works only on a trading page that is not locked.
        EXPECT_EQ(form_->findChild<QPushButton*>("TradeLock")->isEnabled(),
                  c.page >= PAGE_TRADING && !c.locked);
        // The command column belongs to the pages with navigation and the task progress.
        EXPECT_EQ(form_->CommandColumn()->isVisible(), c.shown == 2 || c.page == kTradeTaskPage)
            << "page " << c.page;
        // The text page leaves by 退出 on the login's texts; the task progress has only its confirm button.
        if (c.shown == 1)
            EXPECT_EQ(form_->findChild<QPushButton*>("XPButton18")->isVisibleTo(form_),
                      c.page != kTradeTaskPage)
                << "page " << c.page;
        // A locked panel's login button unlocks.
        EXPECT_EQ(form_->findChild<QPushButton*>("XPButton5")->text().toStdString(),
                  c.locked ? "解锁" : "登录");
    }
}

// The task progress's button is the tasks' own (中止 while they run, 确定 after a failure): laying the
// panel out keeps it.
TEST_F(TradePanelLayout, TheTaskPagesButtonKeepsTheTasksCaption) {
    for (const char* caption : {"中止", "确定"}) {
        SetTradePage(PAGE_TRADING);
        TradeView().SetText(TradeCtl::XPButton19, caption);
        SetTradePage(kTradeTaskPage);
        EXPECT_EQ(form_->findChild<QPushButton*>("XPButton19")->text().toStdString(), caption);
        form_->LayOut();
        EXPECT_EQ(form_->findChild<QPushButton*>("XPButton19")->text().toStdString(), caption);
    }
}

TEST_F(TradePanelLayout, ListsStackedOrSideBySideWithTheirShares) {
    // The sizes along the area: stacked, the second list at the bottom takes what the first one's share
    // leaves; side by side, the first list at the left, the positions list never below 460.
    struct SizeCase {
        bool side;
        int total, first, second, share;
        int a, b;
    };
    const SizeCase sizes[] = {
        {false, 400, 0, 1, 500000, 200, 197}, {false, 400, 1, 2, 250000, 100, 297},
        {true, 800, 0, 1, 465000, 460, 338},  {true, 1200, 1, 0, 293023, 846, 460},
        {true, 1200, 2, 1, 465000, 639, 559},
    };
    for (const SizeCase& c : sizes) {
        const QList<int> got = TradeListsArea::TwoListSizes(c.side, c.total, c.first, c.second, c.share);
        EXPECT_EQ(got, QList<int>({c.a, c.b})) << c.side << " " << c.total << " " << c.first << c.second;
    }
    // Page 12 shows the two lists the parameters name, in their order; equal codes show one.
    struct ListCase {
        int left, layOut1, layOut2;
        std::vector<const char*> shown; // in the splitter's order
        Qt::Orientation orientation;
    };
    const ListCase cases[] = {
        {0, 0, 1, {"OwnerDrawPanel3", "OwnerDrawPanel2"}, Qt::Vertical},
        {0, 2, 0, {"Panel14", "OwnerDrawPanel3"}, Qt::Vertical},
        {1, 1, 2, {"OwnerDrawPanel2", "Panel14"}, Qt::Horizontal},
        {1, 2, 2, {"Panel14"}, Qt::Horizontal},
    };
    for (const ListCase& c : cases) {
        TradeSettings.Left = c.left;
        TradeSettings.LayOut1 = c.layOut1;
        TradeSettings.LayOut2 = c.layOut2;
        SetTradePage(PAGE_TRADING);
        QApplication::processEvents();
        form_->ArrangeLists();
        QSplitter* s = form_->ListsSplitter();
        EXPECT_EQ(s->orientation(), c.orientation);
        std::vector<std::string> shown;
        for (int i = 0; i < s->count(); ++i)
            if (s->widget(i)->isVisibleTo(form_)) shown.push_back(s->widget(i)->objectName().toStdString());
        EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()))
            << c.left << " " << c.layOut1 << " " << c.layOut2;
    }
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_lists_layout.png");
}

// On the panel itself: the splitter is 3 pixels stacked and 2 side by side, so the two lists and the
// splitter fill the area exactly as the sizes say; a splitter the user drags stays where it was put when
// the lists are arranged again.
TEST_F(TradePanelLayout, TheListsSplitterHoldsTheSizesAndKeepsADraggedPlace) {
    struct Case {
        int left, layOut1, layOut2, share;
    } cases[] = {{1, 0, 1, 465000}, {1, 1, 0, 293023}, {1, 2, 1, 400000}, {0, 0, 1, 500000}, {0, 1, 2, 706977}};
    for (const Case& c : cases) {
        TradeSettings.Left = c.left;
        TradeSettings.LayOut1 = c.layOut1;
        TradeSettings.LayOut2 = c.layOut2;
        (c.left ? TradeSettings.PPercentWidth : TradeSettings.PPercent) = c.share;
        place_->resize(c.left ? 1300 : 900, c.left ? 300 : 460);
        SetTradePage(PAGE_TRADING);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        form_->ArrangeLists();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QSplitter* s = form_->ListsSplitter();
        const bool side = c.left != 0;
        const int total = side ? s->width() : s->height();
        std::vector<QWidget*> shown;
        for (int i = 0; i < s->count(); ++i)
            if (s->widget(i)->isVisibleTo(form_)) shown.push_back(s->widget(i));
        ASSERT_EQ(shown.size(), 2u);
        auto along = [&](QWidget* w) { return side ? w->width() : w->height(); };
        const QList<int> want = TradeListsArea::TwoListSizes(side, total, c.layOut1, c.layOut2, c.share);
        const std::string what = std::to_string(c.left) + " " + std::to_string(c.layOut1) + std::to_string(c.layOut2);
        EXPECT_EQ(s->handleWidth(), side ? 2 : 3) << what;
        EXPECT_EQ(along(shown[0]), want[0]) << what << " total " << total;
        // The second list fills what the first leaves.
        EXPECT_EQ(along(shown[1]), std::min(want[1], total - want[0] - s->handleWidth())) << what << " total " << total;
        // The user drags the splitter 37 pixels towards the first list; the next arrangement keeps it
        // (side by side the positions list's least width may move it).
        if (side && (c.layOut1 == 0 || c.layOut2 == 0)) continue;
        QSplitterHandle* handle = s->handle(s->indexOf(shown[1]));
        ASSERT_TRUE(handle);
        const QPoint from = handle->rect().center();
        const QPoint to = from - (side ? QPoint(37, 0) : QPoint(0, 37));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
        const int dragged = along(shown[0]);
        EXPECT_NE(dragged, want[0]) << what;
        form_->ArrangeLists();
        QApplication::processEvents();
        EXPECT_EQ(along(shown[0]), dragged) << what;
    }
    // The share read back gives the size it was taken from.
    for (int total : {400, 800, 1143, 1297})
        for (int size : {1, 97, 199, 200, 333, 460, total - 4}) {
            if (size > total - 4) continue;
            for (bool side : {false, true}) {
                const int share = TradeListsArea::ShareOfFirstList(side, total, size);
                const QList<int> back = TradeListsArea::TwoListSizes(side, total, 1, 2, share);
                EXPECT_EQ(back[0], size) << side << " " << total << " " << size;
            }
        }
}

// Side by side, a drag that squeezes the positions list beside the trades list leaves it 460 pixels wide:
// the trades list's resize gives back what the positions list lacks, and the next arrangement keeps it.
TEST_F(TradePanelLayout, TheTradesListsResizeKeepsThePositionsListWide) {
    struct Case {
        int layOut1, layOut2, drag;
    } cases[] = {{2, 0, 300}, {0, 2, -500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layOut1) + std::to_string(c.layOut2));
        TradeSettings.Left = 1;
        TradeSettings.LayOut1 = c.layOut1;
        TradeSettings.LayOut2 = c.layOut2;
        TradeSettings.PPercentWidth = 293023;
        place_->resize(1400, 300);
        SetTradePage(PAGE_TRADING);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        form_->ArrangeLists();
        QApplication::processEvents();
        QSplitter* s = form_->ListsSplitter();
        QWidget* positions = form_->findChild<QWidget*>("OwnerDrawPanel3");
        QWidget* trades = form_->findChild<QWidget*>("Panel14");
        ASSERT_TRUE(positions->isVisible() && trades->isVisible());
        ASSERT_GE(positions->width(), TradeListsArea::kPositionsLeastWidth);
        QSplitterHandle* handle = s->handle(std::max(s->indexOf(positions), s->indexOf(trades)));
        const QPoint from = handle->rect().center(), to = from + QPoint(c.drag, 0);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(positions->width(), TradeListsArea::kPositionsLeastWidth);
        EXPECT_GT(trades->width(), 0);
        form_->ArrangeLists();
        QApplication::processEvents();
        EXPECT_GE(positions->width(), TradeListsArea::kPositionsLeastWidth);
    }
}

// LayOut1 or LayOut2 naming the condition orders (3) puts their page among page 12's lists; page 22 shows
// it alone beside the order panel.
TEST_F(TradePanelLayout, ConditionOrdersStandAmongTheTradingPagesLists) {
    const TradePanelFormHooks saved = GetTradePanelFormHooks();
    int filled = 0;
    GetTradePanelFormHooks().tradingPage = [](int code) -> QWidget* {
        if (code != 22) return nullptr;
        auto* w = new QWidget;
        w->setObjectName("XPTabControl4");
        return w;
    };
    GetTradePanelFormHooks().tradingPageShown = [&](int code) { filled += code == 22; };
    delete place_;
    place_ = new QWidget;
    form_ = ShowTradePanelForm(place_, 900, 300);
    auto shownLists = [&] {
        QSplitter* s = form_->ListsSplitter();
        std::vector<std::string> shown;
        for (int i = 0; i < s->count(); ++i)
            if (s->widget(i)->isVisibleTo(form_)) shown.push_back(s->widget(i)->objectName().toStdString());
        return shown;
    };
    TradeSettings.Left = 0;
    TradeSettings.LayOut1 = 3;
    TradeSettings.LayOut2 = 0;
    SetTradePage(PAGE_TRADING);
    QApplication::processEvents();
    EXPECT_EQ(shownLists(), (std::vector<std::string>{"XPTabControl4", "OwnerDrawPanel3"}));
    EXPECT_EQ(filled, 1);
    SetTradePage(22);
    // Page 22 is an order-entry page: the order panel's place beside the condition orders alone.
    auto* pages = form_->findChild<QStackedWidget*>("TradingPages");
    EXPECT_EQ(pages->currentWidget()->objectName(), "TradeBody");
    EXPECT_EQ(shownLists(), std::vector<std::string>{"XPTabControl4"});
    EXPECT_TRUE(form_->findChild<QWidget*>("XPTabControl4")->isVisibleTo(form_));
    EXPECT_TRUE(form_->OrderPlace()->isVisibleTo(form_));
    EXPECT_EQ(filled, 2); // page 12, then page 22
    SetTradePage(PAGE_TRADING);
    EXPECT_EQ(shownLists(), (std::vector<std::string>{"XPTabControl4", "OwnerDrawPanel3"}));
    EXPECT_EQ(filled, 2);
    SetTradePage(13);
    EXPECT_EQ(shownLists(), std::vector<std::string>{"OwnerDrawPanel2"});
    GetTradePanelFormHooks() = saved;
}

// 删除 on the confirmation page keeps the row that was last in view in view: the list scrolled down does
// not jump back to its top when it is filled again.
TEST_F(TradePanelLayout, DeletingFromTheConfirmationListKeepsTheLastRowInView) {
    const auto saved = OrderEntry().deleteAutoOrder;
    OrderEntry().deleteAutoOrder = [](int code) { DeleteAutoOrder(code); };
    ConditionOrders().Clear();
    for (int i = 0; i < 40; ++i) {
        ConditionOrder o;
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        std::snprintf(o.Contract, sizeof(o.Contract), "cu27%02d", i);
        o.Direction = '0';
        o.Offset = '0';
        o.Hedge = '1';
        o.Trigger = COND_AT_OPEN;
        o.PriceKind = 1;
        o.Volume = 1;
        o.CancelAfter = -1;
        ConditionOrders().Add(o);
    }
    SetTradePage(PAGE_ARM_CONFIRM);
    FillAutoOrderConfirmList();
    auto* list = form_->findChild<QTreeWidget*>("XPListView5");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 40);
    QApplication::processEvents();
    list->scrollToBottom();
    QApplication::processEvents();
    // 删除 of the row at the top of the view; the list's last row was in view and stays so.
    QTreeWidgetItem* top = list->itemAt(QPoint(4, 4));
    ASSERT_TRUE(top);
    ASSERT_GT(list->indexOfTopLevelItem(top), 10) << "the list is scrolled down";
    const std::string lastContract = list->topLevelItem(39)->text(1).toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(list->header()->sectionViewportPosition(4) + 8, list->visualItemRect(top).center().y()));
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 39);
    QTreeWidgetItem* last = list->topLevelItem(38);
    ASSERT_EQ(last->text(1).toStdString(), lastContract);
    const QRect shown = list->visualItemRect(last);
    EXPECT_TRUE(shown.top() >= 0 && shown.bottom() < list->viewport()->height())
        << "the last row at " << shown.top() << " of " << list->viewport()->height();
    EXPECT_GT(list->indexOfTopLevelItem(list->itemAt(QPoint(4, 4))), 0) << "the list jumped back to its top";
    ConditionOrders().Clear();
    OrderEntry().deleteAutoOrder = saved;
}

// Docked the tree navigates, floating the tab strip; both select the entry of the page shown, whoever
// changed the page, and an entry that refuses leaves the page and its entry selected.
TEST_F(TradePanelLayout, NavigationFollowsThePageDockedAndFloating) {
    struct NavCase {
        bool floating;
        int page;
        const char* entry;   // the tree node (docked) or tab (floating) selected
        const char* content; // the trading page's container shown
    };
    const NavCase cases[] = {
        {false, 12, "交易", "TradeBody"},       {false, 13, "当日委托", "TradeBody"},
        {false, 14, "当日成交", "TradeBody"},   {false, 15, "持仓", "TradeBody"},
        {false, 16, "查询", "XPTabControl2"},   {false, 19, "帮助及说明", "HelpPage"},
        {true, 12, "F1 交易", "TradeBody"},     {true, 15, "F4 持仓", "TradeBody"},
        {true, 16, "F6 查询", "XPTabControl2"}, {true, 19, "F9 帮助及说明", "HelpPage"},
    };
    QTreeWidget* tree = form_->NavigationTree();
    QTabBar* tabs = form_->TabStrip();
    ASSERT_EQ(tabs->objectName(), "XPTabControl1");
    // The strip has the tree's entries up to the transfer; no report window and no installation entries.
    std::vector<std::string> captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions.push_back(tabs->tabText(i).toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"F1 交易", "F2 当日委托", "F3 当日成交", "F4 持仓", "F5 条件单",
                                        "F6 查询", "F8 参数设置", "F9 帮助及说明", "￥ 银期转帐"}));
    for (const NavCase& c : cases) {
        if (c.floating != form_->Floating()) form_->SetFloating(c.floating);
        SetTradePage(c.page);
        QApplication::processEvents();
        EXPECT_EQ(tree->isVisible(), !c.floating) << c.page;
        EXPECT_EQ(tabs->isVisible(), c.floating) << c.page;
        const std::string selected = c.floating ? tabs->tabText(tabs->currentIndex()).toStdString()
                                                : tree->currentItem()->text(0).toStdString();
        EXPECT_EQ(selected, c.entry) << "page " << c.page << (c.floating ? " floating" : " docked");
        auto* pages = form_->findChild<QStackedWidget*>("TradingPages");
        EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), c.content) << c.page;
    }
    // The help page shows the information page; the login page shows the login fields alone.
    auto* info = form_->findChild<QWidget*>("Panel25");
    SetTradePage(19);
    EXPECT_TRUE(info->isVisibleTo(form_));
    EXPECT_EQ(info->parentWidget()->objectName(), "HelpPage");
    SetTradePage(PAGE_LOGIN);
    EXPECT_FALSE(info->isVisibleTo(form_));

    // Floating, a click on 帮助及说明 in the strip goes to page 19.
    SetTradePage(12);
    QApplication::processEvents();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(7).center());
    for (int i = 0; i < 50 && TradePanel().page != 19; ++i)
        QTest::qWait(10);
    EXPECT_EQ(TradePanel().page, 19);
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_floating_help_page.png");

    // 条件单 without the right: refused with the warning, the page and its tab stay.
    InfoLogin().userRights[0] = 0;
    std::vector<std::string> shown;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        shown.push_back(text);
        return plat::IDOK;
    });
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
    for (int i = 0; i < 50 && shown.empty(); ++i)
        QTest::qWait(10);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(shown, std::vector<std::string>{"您没有使用条件单的权限。  "});
    EXPECT_EQ(TradePanel().page, 19);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()).toStdString(), "F9 帮助及说明");
    form_->SetFloating(false);
}

// The command column writes the account's name down its lower part, one character a row.
TEST_F(TradePanelLayout, CommandColumnWritesTheAccountDownItsEdge) {
    struct RowsCase {
        const char* name;
        std::vector<std::string> rows;
    };
    const RowsCase cases[] = {
        {"张三", {"张", " ", "三"}}, // two characters: a blank row between them
        {"王小明", {"王", "小", "明"}},
        {"", {}},
        {"ab", {"ab"}}, // two bytes a row
    };
    for (const RowsCase& c : cases) {
        std::vector<std::string> got;
        for (const std::string& r : CommandColumnRows(plat::Utf8ToGbk(c.name)))
            got.push_back(plat::GbkToUtf8(r));
        EXPECT_EQ(got, c.rows) << c.name;
    }
    SetTradePage(PAGE_TRADING);
    QWidget* column = form_->CommandColumn();
    auto inkRows = [&] {
        const QImage shot = column->grab().toImage();
        std::vector<int> rows;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    const std::vector<int> before = inkRows();
    form_->SetText(TradeCtl::Label14, "王小明");
    QApplication::processEvents();
    const std::vector<int> after = inkRows();
    ASSERT_FALSE(after.empty());
    // The name's ink lies in the three rows that end 18 pixels above the column's lower edge (stacked lists).
    const int bottom = column->height() - 18;
    int written = 0;
    for (int y : after)
        if (y >= bottom - 3 * 14 && y < bottom) ++written;
    EXPECT_GT(written, 20);
    for (int y : before)
        EXPECT_LT(y, bottom - 3 * 14) << "ink below the buttons before the name";
    column->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_command_column.png");
}

TEST_F(TradePanelLayout, FloatsInAWindowOfItsOwnAndDocksBack) {
    SetTradePage(PAGE_TRADING);
    form_->SetFloating(true);
    EXPECT_TRUE(form_->Floating());
    EXPECT_TRUE(form_->isWindow());
    EXPECT_EQ(form_->findChild<QPushButton*>("TradeFloat")->text().toStdString(), "停靠");
    // The first float: the default rectangle.
    EXPECT_EQ(form_->size(), QSize(800, 269));
    form_->SetFloating(false);
    EXPECT_FALSE(form_->Floating());
    EXPECT_FALSE(form_->isWindow());
    EXPECT_EQ(form_->parentWidget(), place_);
    EXPECT_EQ(form_->findChild<QPushButton*>("TradeFloat")->text().toStdString(), "浮动");
}

// The floating panel is a window the panel draws itself: three frames and a title bar that carries the
// application title, or in red what happened to the trading link.
TEST_F(TradePanelLayout, FloatingTitleShowsTheLinkState) {
    SetTradePage(PAGE_TRADING);
    form_->SetFloating(true);
    QApplication::processEvents();
    struct LinkCase {
        int state;
        const char* notice;
    };
    const LinkCase cases[] = {
        {1, ""},
        {0, ""},
        {-1, "交易服务器已断开。正在自动重连，请等待..."},
        {-2, "您已被交易服务器断开。"},
        {-7, "重新登录时出现错误。"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.state);
        TradePanel().linkState = c.state;
        form_->LayOut();
        EXPECT_EQ(TradeLinkNotice(c.state), c.notice);
        EXPECT_EQ(form_->TitleText(), *c.notice ? std::string(c.notice) : std::string("交易"));
        const QImage shot = form_->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 100), QColor(0, 19, 140));
        EXPECT_EQ(shot.pixelColor(2, 100), QColor(0, 72, 241));
        // The title's text: red pixels exactly while the link is down, white ones otherwise.
        int red = 0, white = 0;
        for (int y = 8; y < 22; ++y)
            for (int x = 7; x < 300; ++x) {
                const QColor px = shot.pixelColor(x, y);
                red += px.red() > 200 && px.green() < 80 && px.blue() < 80;
                white += px.red() > 200 && px.green() > 200 && px.blue() > 200;
            }
        EXPECT_EQ(red > 0, *c.notice != 0);
        EXPECT_EQ(white > 0, *c.notice == 0);
        if (c.state == -1) shot.save(QString(XEMO_TRADING_SHOTS) + "/trading_floating_link_lost.png");
    }
}

// Where a point of the floating panel is, and what a drag from it does to the rectangle.
TEST_F(TradePanelLayout, FloatingPanelIsMovedAndSizedByItsBorders) {
    SetTradePage(PAGE_TRADING);
    form_->SetFloating(true);
    QApplication::processEvents();
    ASSERT_EQ(form_->size(), QSize(800, 269));
    using F = TradePanelForm;
    const std::pair<QPoint, int> zones[] = {
        {{1, 1}, F::HIT_LEFT | F::HIT_TOP},
        {{400, 1}, F::HIT_TOP},
        {{798, 1}, F::HIT_RIGHT | F::HIT_TOP},
        {{400, 10}, F::HIT_CAPTION},
        {{400, 100}, F::HIT_CLIENT},
        {{1, 100}, F::HIT_LEFT},
        {{799, 268}, F::HIT_RIGHT | F::HIT_BOTTOM},
        {{2, 266}, F::HIT_LEFT | F::HIT_BOTTOM},
    };
    for (const auto& [at, zone] : zones)
        EXPECT_EQ(form_->HitZone(at), zone) << at.x() << "," << at.y();
    struct DragCase {
        int zone;
        QPoint by;
        QRect after;
    };
    const QRect r(100, 50, 800, 269);
    const DragCase drags[] = {
        {F::HIT_CAPTION, {30, -20}, QRect(130, 30, 800, 269)},
        {F::HIT_RIGHT, {-100, 0}, QRect(100, 50, 700, 269)},
        {F::HIT_LEFT, {50, 0}, QRect(150, 50, 750, 269)},
        {F::HIT_BOTTOM, {0, 40}, QRect(100, 50, 800, 309)},
        // Never below 320 x 265; the opposite border stays where it was.
        {F::HIT_LEFT | F::HIT_TOP, {700, 100}, QRect(580, 54, 320, 265)},
        {F::HIT_RIGHT | F::HIT_BOTTOM, {-900, -900}, QRect(100, 50, 320, 265)},
    };
    for (const DragCase& d : drags)
        EXPECT_EQ(F::DraggedRect(r, d.zone, d.by), d.after) << "zone " << d.zone;
    // A real drag of the caption with the mouse moves the window by as much.
    const QRect before = form_->geometry();
    QTest::mousePress(form_, Qt::LeftButton, {}, QPoint(400, 10));
    QTest::mouseMove(form_, QPoint(440, 30));
    QTest::mouseRelease(form_, Qt::LeftButton, {}, QPoint(440, 30));
    EXPECT_EQ(form_->geometry().topLeft(), before.topLeft() + QPoint(40, 20));
    EXPECT_EQ(form_->minimumSize(), QSize(320, 265));
    form_->SetFloating(false);
    EXPECT_EQ(form_->minimumSize(), QSize(0, 0));
}

// The float button's choice is remembered; logging out docks the panel without forgetting it, so the next
// login floats it again.
TEST_F(TradePanelLayout, FloatChoiceOutlivesALogout) {
    SetTradePage(PAGE_TRADING);
    const std::string ini = folder_.User() + "Consign.ini";
    auto floatUi = [&] {
        plat::IniFlushCache();
        return plat::IniReadString("Script", "FloatUI", "", ini);
    };
    form_->SetFloating(true); // the user
    EXPECT_EQ(floatUi(), "1");
    form_->SetFloating(false, false); // the program, at logout
    EXPECT_FALSE(form_->Floating());
    EXPECT_EQ(floatUi(), "1");
    EXPECT_EQ(TradeSettings.FloatUI, 1);
    form_->ApplyFloatSetting(); // the next login's end
    EXPECT_TRUE(form_->Floating());
    form_->SetFloating(false); // the user docks it
    EXPECT_EQ(floatUi(), "0");
    form_->ApplyFloatSetting();
    EXPECT_FALSE(form_->Floating());
}

} // namespace

// 网上开户 is there only where the installation names its page.
TEST_F(TradePanelLayout, OpenAccountButtonOnlyWithAnAddress) {
    EXPECT_TRUE(form_->findChild<QPushButton*>("XPButton28")->isHidden());
    folder_.Write("prog/cfg/usersetting.ini", "[OpenAccountOnNet]\nweb=https://open.example.com/\n");
    TradePanelForm second(nullptr, place_);
    EXPECT_FALSE(second.findChild<QPushButton*>("XPButton28")->isHidden());
}

// At the docked panel's least height the whole login page shows, 网上开户 too (the information page is
// the help page's).
TEST_F(TradePanelLayout, LoginPageFitsTheDefaultPanelHeight) {
    folder_.Write("prog/cfg/usersetting.ini", "[OpenAccountOnNet]\nweb=https://open.example.com/\n");
    // The frame places the panel's host at that height, whatever the pages would like.
    QWidget frame;
    frame.resize(1000, 400);
    auto* place = new QWidget(&frame);
    auto* l = new QVBoxLayout(place);
    l->setContentsMargins(0, 0, 0, 0);
    auto* form = new TradePanelForm(nullptr, place);
    l->addWidget(form);
    const char* texts[][2] = {{"Label32", "檀舟智析期货经纪有限公司"},
                              {"Label34", "版权所有 (C) 檀舟智析"},
                              {"Label35", "电话: 400-000-0000"},
                              {"Label38", "https://xemo.example/"},
                              {"Label41", "https://xemo.example/trade-help"}};
    for (const auto& [name, text] : texts)
        form->findChild<QLabel*>(name)->setText(QString::fromUtf8(text));
    SetTradePage(PAGE_LOGIN);
    frame.show();
    place->setGeometry(0, 0, 1000, 218);
    QApplication::processEvents();
    const QRect inside = place->rect();
    std::vector<QRect> fields;
    for (const char* name : {"XPListBox1", "XPComboBox1", "XPEdit5", "XPButton5", "XPButton28"}) {
        auto* w = form->findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        fields.push_back(QRect(w->mapTo(place, QPoint(0, 0)), w->size()));
    }
    for (const char* name : {"XPButton5", "XPButton28"}) {
        auto* w = form->findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_TRUE(w->isVisibleTo(form)) << name;
        const QRect r(w->mapTo(place, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r))
            << name << " at " << r.y() << ".." << r.bottom() << " of " << inside.height();
        // The information page covers none of the login fields.
        if (name[0] == 'L')
            for (const QRect& f : fields)
                EXPECT_FALSE(r.intersects(f)) << name;
    }
    const QString shots = QString::fromUtf8(XEMO_TRADING_SHOTS);
    QDir().mkpath(shots);
    EXPECT_TRUE(place->grab().save(shots + "/trade_login_page.png"));
}

// Floating at its default 800 x 269, the login page shows its status line whole (inside what the page shows
// and as high as its text needs): the lock's hint in blue, a refusal in red at its larger size, and a refusal
// long enough to wrap.
TEST_F(TradePanelLayout, TheFloatingLoginPageShowsItsStatusLineWhole) {
    folder_.Write("prog/cfg/usersetting.ini", "[OpenAccountOnNet]\nweb=https://open.example.com/\n");
    form_->SetFloating(true);
    SetTradePage(PAGE_LOGIN);
    ASSERT_EQ(form_->size(), QSize(800, 269));
    struct Case {
        const char* name;
        TradeTone tone;
        int size;
        const char* text;
    } cases[] = {
        {"locked", TradeTone::Blue, 9, "交易已锁定，请输入交易密码解锁。"},
        {"wrong_password", TradeTone::Red, 11, "交易密码错误。"},
        {"long_refusal", TradeTone::Red, 11,
         "登录失败，交易服务器返回的客户号“一个很长很长很长很长很长很长很长很长很长很长很长很长很长的名字”不能用作文件夹名。"},
    };
    auto* status = form_->findChild<QLabel*>("Label10");
    ASSERT_TRUE(status);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeView().SetTone(TradeCtl::Label10, c.tone, c.size);
        TradeView().SetText(TradeCtl::Label10, c.text);
        QApplication::processEvents();
        QWidget* page = form_->findChild<QWidget*>("LoginScroll");
        ASSERT_TRUE(page && status->isVisible());
        QWidget* shown = static_cast<QAbstractScrollArea*>(page)->viewport();
        const QRect at(status->mapTo(shown, QPoint(0, 0)), status->size());
        EXPECT_TRUE(shown->rect().contains(at)) << at.y() << ".." << at.bottom() << " of " << shown->height();
        EXPECT_GE(status->height(), status->heightForWidth(status->width()));
        EXPECT_TRUE(form_->grab().save(QString::fromUtf8(XEMO_TRADING_SHOTS) + "/trade_floating_login_status_" +
                                       c.name + ".png"));
    }
    form_->SetFloating(false);
}

// An account that trades speculation only sees no hedge column in the lists.
TEST_F(TradePanelLayout, HedgeColumnsGoForSpeculationOnly) {
    struct Column {
        const char* list;
        int column;
    };
    const Column hedge[] = {{"XPListView1", 11}, {"XPListView2", 6}, {"XPListView3", 11}};
    for (const Column& c : hedge) {
        auto* t = form_->findChild<QTreeWidget*>(c.list);
        ASSERT_TRUE(t) << c.list;
        EXPECT_EQ(t->headerItem()->text(c.column).toStdString(), "投保") << c.list;
        EXPECT_FALSE(t->isColumnHidden(c.column)) << c.list;
    }
    folder_.Write("prog/cfg/usersetting.ini", "[Trade]\nOnlySpeculation=1\n");
    TradePanelForm second(nullptr, place_);
    for (const Column& c : hedge)
        EXPECT_TRUE(second.findChild<QTreeWidget*>(c.list)->isColumnHidden(c.column)) << c.list;
}

// The positions' 属性 column shows only with [Option] ShowCloseYesday of the installation's Trading.ini.
TEST_F(TradePanelLayout, ThePartColumnOfThePositionsFollowsShowCloseYesday) {
    auto* t = form_->findChild<QTreeWidget*>("XPListView3");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->headerItem()->text(2).toStdString(), "属性");
    EXPECT_TRUE(t->isColumnHidden(2)) << "hidden by default";
    folder_.Write("prog/cfg/Trading.ini", "[Option]\nShowCloseYesday=1\n");
    TradePanelForm second(nullptr, place_);
    auto* shown = second.findChild<QTreeWidget*>("XPListView3");
    EXPECT_FALSE(shown->isColumnHidden(2));
    EXPECT_EQ(shown->columnWidth(2), 37);
}

// 止损止盈 stands in the positions list's button row beside 快捷反手 and 快捷锁仓; the three go while the
// arbitrage tab is down. A click edits the selected position's stops through the order entry's service.
// The orders' 全部/可撤 and the positions' 持仓/套利 are narrow vertical tabs: 30 pixels wide, sharing their
// strip's height, their two characters one above the other, dark while selected and grey otherwise.
TEST_F(TradePanelLayout, ListTabsAreNarrowVerticalTabs) {
    SetTradePage(PAGE_TRADING);
    QApplication::processEvents();
    auto* all = form_->findChild<QRadioButton*>("XPPushRadioButton4");
    auto* cancellable = form_->findChild<QRadioButton*>("XPPushRadioButton3");
    auto* held = form_->findChild<QRadioButton*>("XPPushRadioButton1");
    auto* arbitrage = form_->findChild<QRadioButton*>("XPPushRadioButton2");
    ASSERT_TRUE(all && cancellable && held && arbitrage);
    ASSERT_TRUE(all->isVisible() && held->isVisible());
    for (QRadioButton* tab : {all, cancellable, held})
        EXPECT_EQ(tab->width(), 30) << tab->objectName().toStdString();
    // 全部 the upper half, 可撤 the lower; 持仓 alone (no 套利 outside the arbitrage layout) the whole strip.
    EXPECT_EQ(all->y(), 0);
    EXPECT_NEAR(all->height(), cancellable->height(), 1);
    EXPECT_EQ(cancellable->y(), all->y() + all->height());
    EXPECT_GE(cancellable->y() + cancellable->height(), all->parentWidget()->height() - 1);
    EXPECT_FALSE(arbitrage->isVisible());
    EXPECT_GE(held->height(), held->parentWidget()->height() - 2);
    // The caption: two characters stacked in the middle column; the selected tab's are darker.
    auto inkRows = [](QRadioButton* tab, int* darkest) {
        const QImage img = tab->grab().toImage();
        std::vector<int> rows;
        *darkest = 255;
        // Inside the button's frame.
        for (int y = 4; y < img.height() - 4; ++y) {
            bool ink = false;
            for (int x = 9; x < 21; ++x) {
                const int g = qGray(img.pixel(x, y));
                if (g < 200) {
                    ink = true;
                    *darkest = std::min(*darkest, g);
                }
            }
            if (ink) rows.push_back(y);
        }
        return rows;
    };
    all->setChecked(true);
    QApplication::processEvents();
    int selectedInk = 0, otherInk = 0;
    const std::vector<int> rows = inkRows(all, &selectedInk);
    inkRows(cancellable, &otherInk);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back() - rows.front(), 20) << "two characters one above the other";
    EXPECT_LT(selectedInk, otherInk);
    EXPECT_TRUE(all->grab().save(QString(XEMO_TRADING_SHOTS) + "/list_tab_all.png"));
}

TEST_F(TradePanelLayout, StopsButtonOfThePositionsFollowsTheHeldTab) {
    auto* stops = form_->findChild<QPushButton*>("XPButton31");
    ASSERT_TRUE(stops);
    EXPECT_EQ(stops->text().toStdString(), "止损止盈");
    auto* area = form_->findChild<QWidget*>("OwnerDrawPanel3");
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->isAncestorOf(stops)) << "on the positions list, not on an order panel";
    EXPECT_EQ(form_->findChildren<QPushButton*>("XPButton31").size(), 1);
    auto* held = form_->findChild<QRadioButton*>("XPPushRadioButton1");
    auto* arbitrage = form_->findChild<QRadioButton*>("XPPushRadioButton2");
    ASSERT_TRUE(held && arbitrage);
    const char* followers[] = {"XPButton23", "XPButton24", "XPButton31"};
    arbitrage->setChecked(true);
    for (const char* name : followers)
        EXPECT_TRUE(form_->findChild<QPushButton*>(name)->isHidden()) << name << " on the arbitrage tab";
    EXPECT_FALSE(form_->findChild<QPushButton*>("XPButton22")->isHidden()) << "快捷转让 always shows";
    held->setChecked(true);
    for (const char* name : followers)
        EXPECT_FALSE(form_->findChild<QPushButton*>(name)->isHidden()) << name << " on the held tab";
    int edits = 0;
    auto saved = OrderEntry().editPositionStops;
    OrderEntry().editPositionStops = [&edits] { ++edits; };
    stops->click();
    OrderEntry().editPositionStops = saved;
    EXPECT_EQ(edits, 1);
}

// The order panel's size by the panel's client size: the width beside the navigation tree (docked) or the
// floating frame, the command column and the collapse button, at most 287; the content's height, at most
// 218, never below 0.
TEST(TradePanelOrderPanel, TakesTheWidthAndHeightLeftToIt) {
    struct Case {
        int w, h;
        bool docked;
        QSize want;
    };
    const Case cases[] = {
        {400, 300, true, {246, 218}},  {441, 300, true, {287, 218}}, {440, 300, true, {286, 218}},
        {1280, 150, true, {287, 150}}, {320, 265, false, {284, 215}}, {800, 269, false, {287, 218}},
        {100, 20, true, {0, 20}},      {200, 40, false, {164, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradePanelForm::OrderPanelExtent(c.w, c.h, c.docked), c.want)
            << c.w << " x " << c.h << (c.docked ? " docked" : " floating");
}

// The trades' status line stands inside the trades container, between its buttons and the list: the list
// starts at 46 under the shown line and at 27 without it, and reaches the container's bottom. The status
// line of the trades is nowhere on a page without the trades list, however it was left.
TEST_F(TradePanelLayout, TheTradesStatusLineStandsInTheTradesContainer) {
    TradeSettings.LayOut1 = 0;
    TradeSettings.LayOut2 = 1;
    SetTradePage(14);
    QApplication::processEvents();
    auto* box = form_->findChild<QWidget*>("Panel14");
    auto* list = form_->findChild<QTreeWidget*>("XPListView2");
    auto* status = form_->findChild<QLabel*>("Label15");
    ASSERT_TRUE(box && list && status);
    ASSERT_EQ(status->parentWidget(), box);
    struct Case {
        bool shown;
        int listTop;
    };
    for (const Case& c : {Case{false, 27}, Case{true, 46}, Case{false, 27}}) {
        TradeView().SetText(TradeCtl::Label15, c.shown ? "正在查询当日成交..." : "");
        TradeView().SetVisible(TradeCtl::Label15, c.shown);
        QApplication::processEvents();
        EXPECT_EQ(list->mapTo(box, QPoint(0, 0)).y(), c.listTop) << "status line shown: " << c.shown;
        EXPECT_EQ(list->mapTo(box, QPoint(0, 0)).y() + list->height(), box->height());
        EXPECT_EQ(list->width(), box->width());
        if (c.shown) EXPECT_TRUE(box->rect().contains(QRect(status->mapTo(box, QPoint(0, 0)), status->size())));
    }
    TradeView().SetText(TradeCtl::Label15, "查询当日成交失败 (-1) ");
    TradeView().SetVisible(TradeCtl::Label15, true);
    QApplication::processEvents();
    form_->grab().save(QString(XEMO_TRADING_SHOTS) + "/trading_trades_status_line.png");
    // The trading page with the orders and the positions: the order panel at the top, no status line.
    SetTradePage(12);
    QApplication::processEvents();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(form_->OrderPlace()->mapTo(form_, QPoint(0, 0)).y(), 0);
}
