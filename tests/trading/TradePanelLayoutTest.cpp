// The trading panel's pages and lists: which page each page code shows, the confirm buttons' captions,
// the lists stacked or side by side with their shares, docked and floating.
#include "PanelPlace.h"
#include "ProgramFolder.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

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
        {PAGE_ARM_CONFIRM, false, 1, "确认"},    {PAGE_TRADING, false, 2, nullptr},
        {PAGE_TRADING + 1, false, 2, nullptr},   {PAGE_TRADING, true, 0, nullptr},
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
        // A locked panel's login button unlocks.
        EXPECT_EQ(form_->findChild<QPushButton*>("XPButton5")->text().toStdString(),
                  c.locked ? "解锁" : "登录");
    }
}

TEST_F(TradePanelLayout, ListsStackedOrSideBySideWithTheirShares) {
    struct ListCase {
        int left;
        int share; // millionths of the first list
        Qt::Orientation orientation;
    };
    const ListCase cases[] = {
        {0, 500000, Qt::Vertical},
        {0, 250000, Qt::Vertical},
        {1, 500000, Qt::Horizontal},
        {1, 700000, Qt::Horizontal},
    };
    for (const ListCase& c : cases) {
        TradeSettings.Left = c.left;
        (c.left ? TradeSettings.PPercentWidth : TradeSettings.PPercent) = c.share;
        SetTradePage(PAGE_TRADING);
        QApplication::processEvents();
        form_->ArrangeLists();
        QSplitter* s = form_->ListsSplitter();
        EXPECT_EQ(s->orientation(), c.orientation);
        const QList<int> sizes = s->sizes();
        ASSERT_EQ(sizes.size(), 3);
        const int total = sizes[0] + sizes[1] + sizes[2];
        ASSERT_GT(total, 0);
        // Within the splitter's handles of the share asked for.
        EXPECT_NEAR(static_cast<double>(sizes[0]) / total, c.share / 1e6, 0.05)
            << "Left=" << c.left << " share=" << c.share;
    }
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

} // namespace

// 网上开户 is there only where the installation names its page.
TEST_F(TradePanelLayout, OpenAccountButtonOnlyWithAnAddress) {
    EXPECT_TRUE(form_->findChild<QPushButton*>("XPButton28")->isHidden());
    folder_.Write("prog/cfg/usersetting.ini", "[OpenAccountOnNet]\nweb=https://open.example.com/\n");
    TradePanelForm second(nullptr, place_);
    EXPECT_FALSE(second.findChild<QPushButton*>("XPButton28")->isHidden());
}
