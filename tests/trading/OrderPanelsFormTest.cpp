// The order panels as the user sees them on the trading panel: the collapse button and where the panels
// stand on the order-entry pages, the keypad's key marks, focus colour and "+" key, the price-word lists and
// quick quantities, the quick panel's one-click display with its over-price points and colours, the
// positions list's stop columns and the stop dialog's stepping editors.
#include "trading/orders/OrderPanelsForm.h"
#include "PanelPlace.h"
#include "TradeFixture.h"
#include "controls/Xppriceedit.h"
#include "platform/Canvas.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeListsArea.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/StopDialogModel.h"
#include "trading/orders/StopOrderDialog.h"
#include "trading/orders/StopOrders.h"
#include "trading/orders/TradePanelKeys.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

void Pump() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A key pressed in w as the frame's key routing hands it on: the trading panel's keys first, then w has
// what the panel leaves.
void PressKey(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    uint32_t vk = plat::KeyEventVirtualKey(&press);
    if (!TradePanelKeyDown(w, &vk, TradePanelKeyPress{})) QApplication::sendEvent(w, &press);
    Pump();
}

void MousePress(QWidget* w, QPoint at = QPoint(3, 3)) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    Pump();
}

// Dark pixels in a column band of a widget's picture.
int DarkPixels(QWidget* w, int x0, int x1) {
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1 && x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 60) ++n;
    return n;
}

// Dark pixels in a column band of what the screen shows of a widget (its last paint, not a new one).
int ScreenDarkPixels(QWidget* w, int x0, int x1) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    const QImage img = screen->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1 && x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 60) ++n;
    return n;
}

void Shot(QWidget* w, const char* name) {
#ifdef XEMO_TRADING_SHOTS
    QDir().mkpath(XEMO_TRADING_SHOTS);
    w->grab().save(QString(XEMO_TRADING_SHOTS) + "/" + name + ".png");
#else
    (void)w;
    (void)name;
#endif
}

class OrderPanelsForm : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}, {"rb", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        GetTradePanelFormHooks().built = [](TradePanelForm* f) { BuildOrderPanels(f); };
        GetTradePanelFormHooks().laidOut = [](TradePanelForm* f) { LayOutOrderPanels(f); };
        place_ = new QWidget;
        form_ = ShowTradePanelForm(place_, 1000, 330);
        place_->activateWindow();
        Pump();
    }
    void TearDown() override {
        delete place_;
        GetTradePanelFormHooks() = TradePanelFormHooks();
        KeyboardPanelMode = false;
        FreeStopOrders();
        TradeClient::TearDown();
    }
    template <class T> T* Named(const char* name) { return form_->findChild<T*>(name); }
    void Page(int mode, int page) {
        OrderUiMode = mode;
        KeyboardPanelMode = mode == 1;
        SetTradePage(page);
        Pump();
        place_->layout()->activate();
        Pump();
    }
    std::vector<std::string> codes_;
    CContractInfo* entry_ = nullptr;
    QWidget* place_ = nullptr;
    TradePanelForm* form_ = nullptr;
};

TEST_F(OrderPanelsForm, CollapseButtonOnEveryOrderEntryPage) {
    auto* collapse = Named<QAbstractButton>("XPButton48");
    ASSERT_TRUE(collapse);
    // The panel of the layout stands beside the lists on pages 12 to 15 (a modify loads a panel in view).
    for (int mode : {0, 1})
        for (int page = 12; page <= 15; ++page) {
            Page(mode, page);
            QWidget* panel = Named<QWidget>(mode == 1 ? "Panel12" : "Panel1012");
            EXPECT_TRUE(panel->isVisible()) << "mode " << mode << " page " << page;
            EXPECT_TRUE(collapse->isVisible());
            // The keyboard panel stands right of the lists, the normal one left.
            const int panelX = panel->mapTo(form_, QPoint()).x();
            const int listX = form_->ListsArea()->mapTo(form_, QPoint()).x();
            EXPECT_EQ(mode == 1, panelX > listX) << "mode " << mode;
        }
    Page(0, 13);
    // Chevron: its tip points left while the panel shows (dark two rows at the column left of centre).
    ASSERT_TRUE(collapse->height() > 20) << collapse->height();
    const int cx = collapse->width() / 2, cy = collapse->height() / 2;
    QImage img = collapse->grab().toImage();
    EXPECT_LT(qGray(img.pixel(cx - 1, cy)), 80);
    EXPECT_GT(qGray(img.pixel(cx + 1, cy)), 150);
    collapse->click();
    Pump();
    EXPECT_EQ(TradePanel().orderPanelCollapsed, 1);
    EXPECT_FALSE(Named<QWidget>("Panel1012")->isVisible());
    // The user's collapse hands the keys to the page's list: the orders on page 13.
    EXPECT_EQ(QApplication::focusWidget(), form_->ListWidget(TradeList::Orders));
    img = collapse->grab().toImage();
    EXPECT_LT(qGray(img.pixel(cx + 1, cy)), 80);
    EXPECT_GT(qGray(img.pixel(cx - 1, cy)), 150);
    EXPECT_EQ(collapse->toolTip().toStdString(), "显示");
    // The state goes to the account's file and comes back at the next login.
    SaveTradePanelPlacement("demo");
    EXPECT_EQ(plat::IniReadInt("UI", "HideTradePanel", 0, std::string(UserDataPath) + "demo\\Consign.ini"),
              1);
    collapse->click();
    Pump();
    EXPECT_TRUE(Named<QWidget>("Panel1012")->isVisible());
}

// 自动 of the normal panel (hidden) disables its offset box while ticked; the keyboard panel's own 自动
// (hidden, as the split belongs to the normal panel's buttons) asks the normal panel's box again when
// clicked.
TEST_F(OrderPanelsForm, AutoSplitBoxesDisableTheOffsetBox) {
    Page(0, 12);
    auto* normal = Named<QCheckBox>("XPCheckBox2");
    auto* keyboard = Named<QCheckBox>("XPCheckBox3");
    auto* offset = Named<QComboBox>("ComboBox1002");
    ASSERT_TRUE(normal && keyboard && offset);
    EXPECT_EQ(keyboard->text().toStdString(), "自动");
    EXPECT_FALSE(keyboard->isVisibleTo(form_));
    // The normal panel's is hidden too: the split is not offered on the panel.
    EXPECT_FALSE(normal->isVisibleTo(form_));
    normal->click();
    EXPECT_FALSE(offset->isEnabled());
    // Something else enabled the box meanwhile: the keyboard panel's click puts the rule back.
    offset->setEnabled(true);
    keyboard->click();
    EXPECT_FALSE(offset->isEnabled());
    normal->click();
    EXPECT_TRUE(offset->isEnabled());
}

// The offset box's items read in their colours by place, also when the installation lists its own items.
TEST_F(OrderPanelsForm, OffsetItemsTakeTheirColoursByPlace) {
    Page(0, 12);
    auto* offset = Named<QComboBox>("ComboBox1002");
    ASSERT_TRUE(offset);
    offset->clear();
    offset->addItems({QString::fromUtf8("订立"), QString::fromUtf8("转昨"), QString::fromUtf8("转今"),
                      QString::fromUtf8("转让"), QString::fromUtf8("强转")});
    const QColor want[] = {QColor(0, 0, 0), QColor(0, 0, 255), QColor(210, 0, 210), QColor(255, 0, 0),
                           QColor(0, 128, 0)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(offset->itemData(i, Qt::ForegroundRole).value<QColor>(), want[i]) << i;
}

TEST_F(OrderPanelsForm, KeypadMarksFocusColourAndPlusKey) {
    Page(1, 12);
    auto* key1 = Named<QPushButton>("XPButton32");
    auto* query = Named<QPushButton>("XPButton39");
    auto* pad = Named<QWidget>("OwnerDrawPanel1");
    auto* contract = Named<QComboBox>("ComboBox1");
    auto* qty = Named<QLineEdit>("XPEdit1");
    ASSERT_TRUE(key1 && query && pad && contract && qty);
    // The key number is drawn at the button's left while the keys act.
    EXPECT_GT(DarkPixels(key1, 3, 12), 6);
    key1->setFocus();
    Pump();
    EXPECT_EQ(pad->palette().color(QPalette::Window), QColor(252, 222, 139));
    Shot(place_, "order_keypad_focused");
    // "+" from the keypad goes to the contract box, from elsewhere in the panel to 查可开.
    PressKey(key1, Qt::Key_Plus, "+");
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == contract || focus == contract->lineEdit())
        << (focus ? focus->objectName().toStdString() : "none");
    EXPECT_EQ(pad->palette().color(QPalette::Window), QColor(Qt::white));
    PressKey(qty, Qt::Key_Plus, "+");
    EXPECT_EQ(QApplication::focusWidget(), query);
    // A click on the keypad's free surface gives 查可开 the focus.
    contract->setFocus();
    Pump();
    MousePress(pad, QPoint(1, 1));
    EXPECT_EQ(QApplication::focusWidget(), query);
    // In the normal layout the keys do not act, and no mark is drawn.
    OrderUiMode = 0;
    KeyboardPanelMode = false;
    EXPECT_EQ(DarkPixels(key1, 3, 12), 0);
}

TEST_F(OrderPanelsForm, FocusReturnsToTheKeypadAfterTheIdleTime) {
    Page(1, 12);
    TradeSettings.FocusInputOrder = 2;
    struct Case {
        uint32_t idleMs;
        bool inPad, active, collapsed;
        bool due;
    } cases[] = {{2500, false, true, false, true},
                 {1500, false, true, false, false},
                 {2500, true, true, false, false},
                 {2500, false, false, false, false},
                 {2500, false, true, true, false}};
    for (const Case& c : cases) {
        TradePanel().orderPanelCollapsed = c.collapsed;
        EXPECT_EQ(KeyboardFocusReturnDue(100000 + c.idleMs, 100000, c.inPad, c.active), c.due)
            << c.idleMs << " " << c.inPad << c.active << c.collapsed;
    }
    TradePanel().orderPanelCollapsed = 0;
    OrderUiMode = 0;
    EXPECT_FALSE(KeyboardFocusReturnDue(110000, 100000, false, true));
}

TEST_F(OrderPanelsForm, PriceWordListsAndQuickQuantities) {
    for (int mode : {0, 1}) {
        Page(mode, 12);
        ASSERT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
        auto* price = Named<QLineEdit>(mode == 1 ? "XPEdit2" : "XPEdit1002");
        auto* qty = Named<QLineEdit>(mode == 1 ? "XPEdit1" : "XPEdit1001");
        MousePress(price);
        auto* words = Named<QListWidget>(mode == 1 ? "XPListBox2" : "XPListBox1012");
        ASSERT_TRUE(words);
        ASSERT_TRUE(words->isVisible()) << mode;
        ASSERT_EQ(words->count(), 5);
        // The list stands under the edit as wide as it and leaves the keyboard to it: typed digits go
        // into the edit, Esc closes the list.
        EXPECT_EQ(words->width(), std::max(80, price->width()));
        EXPECT_EQ(words->mapToGlobal(QPoint(0, 0)), price->mapToGlobal(QPoint(0, price->height())));
        EXPECT_EQ(words->focusPolicy(), Qt::NoFocus);
        price->setFocus();
        price->clear();
        PressKey(price, Qt::Key_3, "3");
        EXPECT_EQ(price->text().toStdString(), "3");
        EXPECT_TRUE(words->isVisible());
        PressKey(price, Qt::Key_Escape);
        EXPECT_FALSE(words->isVisible());
        MousePress(price);
        ASSERT_TRUE(words->isVisible());
        const QRect r = words->visualItemRect(words->item(3));
        MousePress(words->viewport(), r.center());
        EXPECT_FALSE(words->isVisible());
        EXPECT_EQ(price->text().toStdString(), "涨停价");
        EXPECT_EQ(mode == 1 ? KeyboardPriceWord : NormalPriceWord, 3);
        MousePress(qty);
        auto* sizes = Named<QFrame>(mode == 1 ? "Panel24" : "Panel22");
        ASSERT_TRUE(sizes && sizes->isVisible());
        QPushButton* ten = nullptr;
        for (QPushButton* b : sizes->findChildren<QPushButton*>())
            if (b->text() == "10") ten = b;
        ASSERT_TRUE(ten);
        ten->click();
        Pump();
        EXPECT_EQ(qty->text().toStdString(), "10");
        EXPECT_FALSE(sizes->isVisible());
    }
}

// Every price box of the panels and of the quick-deal bar takes only the characters of a price; a text
// pasted into one that is no finite number is refused when the order goes out.
TEST_F(OrderPanelsForm, PriceBoxesTakeOnlyPriceCharactersAndRefuseWhatIsNoNumber) {
    struct Case {
        int mode;
        const char* box;
        const char* buy; // the panel's buy button; null: only the filter
    } cases[] = {{0, "XPEdit1002", "XPButton1032"},
                 {1, "XPEdit2", nullptr},
                 {2, "XPPriceEditF7", nullptr},
                 {0, "XPPriceEdit2", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Page(c.mode, 12);
        auto* price = Named<controls::TXPPriceEdit>(c.box);
        ASSERT_NE(price, nullptr);
        price->clear();
        price->setFocus();
        QTest::keyClicks(price, "7a0,1 2.3.4");
        EXPECT_EQ(price->text().toStdString(), "7012.34");
        if (!c.buy) continue;
        OrderPanelStock = STKPTR(); // a panel of this form's own, filled anew
        ASSERT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
        Pump();
        TradeSettings.ExpressOrder = 1;
        // Pasted, then the buy button pressed with the mouse: leaving the box keeps the text (no price
        // word takes its place), and the order refuses it.
        price->setFocus();
        price->setText("70120abc");
        boxes_.clear();
        auto* buy = Named<QPushButton>(c.buy);
        ASSERT_NE(buy, nullptr);
        buy->setFocus(Qt::MouseFocusReason);
        Pump();
        EXPECT_EQ(price->text().toStdString(), "70120abc");
        buy->click();
        Pump();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], "下单出错|请填入正确的下单价格。  ");
    }
}

// The quantity boxes of the three panels and of the quick-deal bar take digits only, typed or pasted, at
// most five: "3x5" is 35 lots, never 3, and ten digits never wrap.
TEST_F(OrderPanelsForm, QuantityBoxesTakeDigitsOnly) {
    struct Case {
        int mode;
        const char* box;
    } boxes[] = {{0, "XPEdit1001"}, {1, "XPEdit1"}, {2, "XPEditF19"}, {0, "XPEdit12"}};
    struct Typed {
        const char* typed;
        bool pasted;
        const char* shown;
    } texts[] = {{"3x5", false, "35"},          {"-2", false, "2"}, {"9999999999", false, "99999"},
                 {"1e3", false, "13"},          {"3x5", true, ""},  {"12\n34", true, ""},
                 {"9999999999", true, "99999"}, {" 7", true, ""}};
    for (const Case& c : boxes) {
        Page(c.mode, 12);
        auto* qty = Named<QLineEdit>(c.box);
        ASSERT_NE(qty, nullptr) << c.box;
        for (const Typed& t : texts) {
            SCOPED_TRACE(std::string(c.box) + " " + t.typed);
            qty->clear();
            qty->setFocus();
            if (t.pasted) {
                QApplication::clipboard()->setText(QString::fromUtf8(t.typed));
                qty->paste();
            } else {
                QTest::keyClicks(qty, QString::fromUtf8(t.typed));
            }
            EXPECT_EQ(qty->text().toStdString(), t.shown);
        }
    }
}

// Every change of a panel's quantity reaches the quick-deal bar: typed, stepped or set by the program (the
// default volume of a new contract), in the normal and in the keyboard panel.
TEST_F(OrderPanelsForm, EveryChangeOfThePanelsQuantityReachesTheBar) {
    for (auto [mode, box] : {std::pair{0, "XPEdit1001"}, std::pair{1, "XPEdit1"}}) {
        SCOPED_TRACE(box);
        Page(mode, 12);
        auto* qty = Named<QLineEdit>(box);
        auto* bar = Named<QLineEdit>("XPEdit12");
        ASSERT_TRUE(qty && bar);
        qty->setFocus();
        qty->selectAll();
        QTest::keyClicks(qty, "3");
        EXPECT_EQ(bar->text().toStdString(), "3");
        // The program sets it (a contract chosen anew takes its default volume).
        TradeView().SetText(mode == 0 ? TradeCtl::XPEdit1001 : TradeCtl::XPEdit1, "1");
        Pump();
        EXPECT_EQ(bar->text().toStdString(), "1");
    }
}

TEST_F(OrderPanelsForm, QuickPanelOneClickDisplayPointsAndColour) {
    SetOptionShortcut(0, 'A', 0);
    SetOptionShortcut(5, 'Q', 2);
    SetOptionShortcut(6, 'W', 1);
    SetOptionShortcut(7, 'E', 2);
    SetOptionShortcut(8, 'R', 1);
    TradeSettings.OrderColor = 1;
    Page(2, 12);
    AfterTradeLogin(form_);
    Pump();
    // The quick layout starts in the one-click display: entry locked, the keys table shown.
    EXPECT_TRUE(Named<QCheckBox>("XPCheckBoxF5")->isChecked());
    EXPECT_TRUE(Named<QWidget>("PanelF25")->isVisible());
    EXPECT_FALSE(Named<QWidget>("XPButtonF53")->isVisible());
    EXPECT_FALSE(Named<QWidget>("XPComboBoxF1")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>("XPCheckBoxF4")->isEnabled());
    EXPECT_EQ(Named<QLabel>("LabelKey5")->text().toStdString(), "Q");
    EXPECT_EQ(Named<QLabel>("LabelKey8")->text().toStdString(), "R");
    EXPECT_EQ(Named<QLineEdit>("XPEditF20")->text().toStdString(), "2");
    EXPECT_EQ(Named<QComboBox>("XPComboBoxF9")->itemText(0).toStdString(), "A.买入");
    // The background of the blue scheme.
    const QImage img = Named<QWidget>("PanelF22")->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(img.width() - 3, img.height() - 3)), QColor(205, 214, 238));
    Shot(Named<QWidget>("PanelF22"), "order_quick_one_click");
    // Row 1's points step by the arrows and are stored for both of its keys, below 0 too.
    auto* up = Named<QToolButton>("XPUpDownF14Up");
    auto* down = Named<QToolButton>("XPUpDownF14Down");
    ASSERT_TRUE(up && down);
    up->click();
    char key = 0;
    int number = 0;
    FindOptionShortcut(7, &key, &number);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(key, 'E');
    for (int i = 0; i < 5; ++i)
        down->click();
    for (int item : {5, 7}) {
        FindOptionShortcut(item, &key, &number);
        EXPECT_EQ(number, -2) << item;
    }
    EXPECT_EQ(Named<QLineEdit>("XPEditF20")->text().toStdString(), "-2");
    // Clearing 一键下单 brings the entry back.
    Named<QCheckBox>("XPCheckBoxF5")->click();
    Pump();
    EXPECT_FALSE(Named<QWidget>("PanelF25")->isVisible());
    EXPECT_TRUE(Named<QWidget>("XPButtonF53")->isVisible());
    EXPECT_TRUE(Named<QWidget>("XPComboBoxF1")->isEnabled());
    // 下单 and 查询 take the scheme's face, darker while held down, with the caption over it; the white
    // scheme leaves the buttons their own look.
    struct Face {
        int scheme;
        bool down;
        QColor face;
    } faces[] = {{1, false, QColor(236, 239, 249)}, {1, true, QColor(220, 226, 243)},
                 {2, false, QColor(216, 214, 215)}, {2, true, QColor(211, 209, 210)}, {0, false, QColor()}};
    for (const Face& c : faces) {
        SCOPED_TRACE(c.scheme * 10 + c.down);
        TradeSettings.OrderColor = c.scheme;
        ApplyQuickPanelColour(form_);
        for (const char* name : {"XPButtonF53", "XPButtonF54"}) {
            auto* b = Named<QPushButton>(name);
            b->setDown(c.down);
            const QImage face = b->grab().toImage();
            b->setDown(false);
            const QColor corner(face.pixel(1, 1));
            if (c.face.isValid()) {
                EXPECT_EQ(corner, c.face) << name;
                int dark = 0;
                for (int y = 0; y < face.height(); ++y)
                    for (int x = 0; x < face.width(); ++x)
                        dark += qGray(face.pixel(x, y)) < 80;
                EXPECT_GT(dark, 10) << name << ": caption";
            } else {
                EXPECT_NE(corner, QColor(236, 239, 249)) << name;
                EXPECT_NE(corner, QColor(216, 214, 215)) << name;
            }
        }
    }
    TradeSettings.OrderColor = 1;
    ApplyQuickPanelColour(form_);
    Shot(Named<QWidget>("PanelF22"), "order_quick_entry_blue");
}

// Pixels of exactly one colour in a column band of a picture.
int PixelsOf(const QImage& img, const QColor& c, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < x1 && x < img.width(); ++x)
            n += QColor(img.pixel(x, y)) == c;
    return n;
}

// Every order button of the three panels and of the quick-deal bar, disabled (by itself, or with its panel),
// writes its caption in the grey 0x99A8AC and none of its own colours; enabled, in its own colours again.
TEST_F(OrderPanelsForm, EveryOrderButtonLooksDisabledWhenDisabled) {
    const QColor red(255, 0, 0), green(0, 128, 0), blue(0, 0, 255), grey(0xAC, 0xA8, 0x99);
    struct Case {
        const char* name;
        int mode; // the layout that shows it
        std::vector<QColor> own;
        bool byPanel = false; // disabled with its panel rather than by itself
    } cases[] = {
        {"XPButton1032", 0, {red}},
        {"XPButton1033", 0, {green}},
        {"XPButton1033", 0, {green}, true},
        {"XPButton32", 1, {red}},
        {"XPButton2", 1, {green}},
        {"XPButton35", 1, {green}},
        {"XPButton33", 1, {green}},
        {"XPButton34", 1, {red}},
        {"XPButton37", 1, {red}},
        {"XPButtonF53", 2, {QColor(Qt::black)}},
        {"XPButtonF54", 2, {QColor(Qt::black)}},
        {"XPButtonF54", 2, {QColor(Qt::black)}, true},
        {"XPButton42", 0, {red}},
        {"XPButton43", 0, {green, red}},
        {"XPButton44", 0, {red, blue}},
        {"XPButton45", 0, {green, blue}},
        {"XPButton46", 0, {red, green}},
        {"XPButton47", 0, {green}},
    };
    TradeSettings.OrderColor = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.byPanel ? " with its panel" : ""));
        Page(c.mode, 12);
        if (c.mode == 2) {
            AfterTradeLogin(form_);
            if (Named<QCheckBox>("XPCheckBoxF5")->isChecked()) Named<QCheckBox>("XPCheckBoxF5")->click();
        }
        auto* b = Named<QPushButton>(c.name);
        ASSERT_TRUE(b);
        // The quick-deal bar is looked at on a window of its own (it shows only while the panel floats).
        QWidget* home = b->parentWidget();
        QWidget holder;
        const bool bar = QString(c.name).startsWith("XPButton4");
        if (bar) {
            b->setParent(&holder);
            b->setGeometry(0, 0, 65, 22);
            b->show();
            holder.resize(65, 22);
            holder.show();
        }
        Pump();
        // Pixels of the caption's ink in a colour: near it (the text's edges are smoothed into the face).
        auto count = [&](const QColor& colour) {
            const QImage img = b->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor p(img.pixel(x, y));
                    n += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                             std::abs(p.blue() - colour.blue()) <
                         48;
                }
            return n;
        };
        for (const QColor& own : c.own)
            EXPECT_GE(count(own), 3) << "enabled, in " << own.name().toStdString();
        QWidget* off = c.byPanel ? b->parentWidget() : b;
        off->setEnabled(false);
        Pump();
        ASSERT_FALSE(b->isEnabled());
        for (const QColor& own : c.own)
            EXPECT_EQ(count(own), 0) << "disabled, still " << own.name().toStdString();
        EXPECT_GE(count(grey), 3) << "disabled, in the grey";
        Shot(b, (std::string("order_button_disabled_") + c.name).c_str());
        off->setEnabled(true);
        if (bar) {
            b->setParent(home);
            b->show();
        }
        Pump();
    }
}

TEST_F(OrderPanelsForm, BarButtonCaptionsTakeTheSideAndOffsetColoursOfTheirNumber) {
    const QColor red(255, 0, 0), green(0, 128, 0), blue(0, 0, 255);
    struct Case {
        int number;
        QColor side, offset;
    } cases[] = {{0, red, red},   {1, green, red},  {2, red, blue},
                 {3, green, blue}, {4, red, green}, {5, green, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QImage img(65, 22, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            plat::Canvas dc(&img);
            DrawBarButtonCaption(&dc, c.number, plat::Rect{0, 0, 65, 22});
        }
        // The written columns: three characters centred in the button, the first the side's.
        int x0 = img.width(), x1 = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 200) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        ASSERT_LT(x0, x1);
        EXPECT_NEAR((x0 + x1) / 2.0, 32, 3);
        const int split = x0 + (x1 - x0 + 1) / 3;
        EXPECT_GE(PixelsOf(img, c.side, x0, split), 3);
        EXPECT_GE(PixelsOf(img, c.offset, split, x1 + 1), 3);
        for (const QColor& other : {red, green, blue}) {
            if (other != c.side) {
                EXPECT_EQ(PixelsOf(img, other, x0, split - 1), 0) << other.name().toStdString();
            }
            if (other != c.offset) {
                EXPECT_EQ(PixelsOf(img, other, split + 1, x1 + 1), 0) << other.name().toStdString();
            }
        }
    }
    // The bar's buttons draw that caption over their face: 卖转今 shows green and blue, no red.
    auto* bar = Named<QWidget>("PanelQuickDeal");
    auto* sellToday = Named<QPushButton>("XPButton45");
    ASSERT_TRUE(bar && sellToday);
    // The bar shows only while the panel floats: the button is looked at on a window of its own.
    QWidget* home = sellToday->parentWidget();
    QWidget holder;
    sellToday->setParent(&holder);
    sellToday->setGeometry(0, 0, 65, 22);
    sellToday->show();
    holder.resize(65, 22);
    holder.show();
    Pump();
    const QImage face = sellToday->grab().toImage();
    sellToday->setParent(home);
    sellToday->show();
    ASSERT_FALSE(face.isNull());
    EXPECT_GE(PixelsOf(face, green, 0, face.width()), 3);
    EXPECT_GE(PixelsOf(face, blue, 0, face.width()), 3);
    EXPECT_EQ(PixelsOf(face, red, 0, face.width()), 0);
    bar->show();
    bar->resize(760, 24);
    Pump();
    Shot(bar, "order_quick_deal_bar_captions");
}

TEST_F(OrderPanelsForm, QuickListsShowEachItemInItsColour) {
    Page(2, 12);
    AfterTradeLogin(form_);
    Pump();
    auto* dir = Named<QComboBox>("XPComboBoxF9");
    auto* oc = Named<QComboBox>("XPComboBoxF10");
    ASSERT_TRUE(dir && oc);
    // The closed box shows its item in the item's colour.
    dir->setCurrentIndex(0);
    EXPECT_EQ(dir->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    dir->setCurrentIndex(1);
    EXPECT_EQ(dir->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    oc->setCurrentIndex(1);
    EXPECT_EQ(oc->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    // The dropped list: each item in its colour, a selected one in the highlight colours.
    struct Case {
        QComboBox* box;
        int row;
        QColor colour;
    } cases[] = {{dir, 0, QColor(255, 0, 0)},  {dir, 1, QColor(0, 128, 0)},    {oc, 0, QColor(0, 0, 0)},
                 {oc, 1, QColor(0, 0, 255)}, {oc, 2, QColor(210, 0, 210)}};
    for (const Case& c : cases) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(c.box->objectName().toStdString() + " " + std::to_string(c.row) +
                         (selected ? " selected" : ""));
            QImage img(120, 22, QImage::Format_RGB32);
            img.fill(Qt::white);
            QStyleOptionViewItem o;
            o.rect = img.rect();
            o.palette = c.box->palette();
            o.palette.setColor(QPalette::Base, Qt::white);
            o.palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
            o.palette.setColor(QPalette::HighlightedText, Qt::white);
            o.font.setPixelSize(16);
            o.font.setBold(true);
            o.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
            {
                QPainter p(&img);
                c.box->itemDelegate()->paint(&p, o, c.box->model()->index(c.row, 0));
            }
            if (selected) {
                EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(0, 0, 128));
                EXPECT_EQ(PixelsOf(img, c.colour, 0, img.width()), 0);
            } else {
                EXPECT_GE(PixelsOf(img, c.colour, 0, img.width()), 3);
            }
        }
    }
    // With 一键下单 cleared the strip shows both lists, each with its item in the item's colour.
    if (Named<QCheckBox>("XPCheckBoxF5")->isChecked()) Named<QCheckBox>("XPCheckBoxF5")->click();
    Pump();
    Shot(Named<QWidget>("PanelF22"), "order_quick_lists");
}

TEST_F(OrderPanelsForm, KeyboardPanelPriceLabelsGiveTheirPriceToThePriceBox) {
    Page(1, 12);
    ASSERT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
    auto* price = Named<QLineEdit>("XPEdit2");
    ASSERT_NE(price, nullptr);
    struct Case {
        const char* label;
        const char* text;
        const char* price; // what the price box holds afterwards
    } cases[] = {
        {"Label20", "  3500.2", "3500.2"},
        {"Label36", "3501.4", "3501.4"},
        {"Label20", "---", "3501.4"}, // no price: the box keeps its own
        {"Label36", "0", "3501.4"},
        {"Label20", "1234567890.123456789", "1234567890.1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        auto* label = Named<QLabel>(c.label);
        ASSERT_NE(label, nullptr);
        label->setText(QString::fromUtf8(c.text));
        MousePress(label);
        EXPECT_EQ(price->text().toStdString(), c.price);
    }
}

TEST_F(OrderPanelsForm, PositionsListShowsTheNearestStops) {
    OrderEntry().nearestStops = [](const InvestorPosition_Lite& row, double* s, int* sq, double* p, int* pq) {
        GetNearestStops(row, s, sq, p, pq);
    };
    InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 5, 70000, 70000));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    InvestorPosition_Lite& row = Positions.GetData()[0];
    ASSERT_TRUE(AddStopOrder(row, 2, 69000, 0, 71000, 0, 0));
    ASSERT_TRUE(AddStopOrder(row, 1, 69500, 0, 0, 0, 0));
    Page(0, 15);
    form_->ListsArea()->RefillPositions();
    QTreeWidget* list = form_->ListWidget(TradeList::Positions);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const int d = entry_->Security.GetInfo()->decimals;
    auto cell = [&](double price, int qty) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.*f/%i", d, price, qty);
        return std::string(text);
    };
    // The nearest stop of a long position is the highest; the take-profit the lowest.
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_STOP).toStdString(), cell(69500, 1));
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_PROFIT).toStdString(), cell(71000, 2));
    row.Stops->Clear();
    UpdatePositionStopColumns(row);
    EXPECT_TRUE(list->topLevelItem(0)->text(POSITION_COL_STOP).isEmpty());
    EXPECT_TRUE(list->topLevelItem(0)->text(POSITION_COL_PROFIT).isEmpty());
}

TEST_F(OrderPanelsForm, StopDialogPriceEditorsStepByTicksAndWheel) {
    InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 3, 3500, 3500));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    entry_->PriceTick = 10;
    entry_->Security.GetQuote()->last =
        static_cast<uint32_t>(std::llround(3505 * entry_->Security.GetInfo()->divisor));
    TSetStopOrderDlg dlg(place_);
    dlg.SetPosition(&Positions.GetData()[0]);
    dlg.Model().tick = 10;
    dlg.show();
    Pump();
    QTableWidget* list = dlg.List();
    list->setCurrentCell(0, 2);
    list->editItem(list->item(0, 2));
    Pump();
    auto* edit = dlg.findChild<QLineEdit*>("XPPriceEdit");
    ASSERT_TRUE(edit);
    auto* up = edit->findChild<QToolButton*>("StepUp");
    ASSERT_TRUE(up);
    up->click();
    // An empty editor starts at the last price, down on the tick.
    EXPECT_EQ(std::atof(edit->text().toStdString().c_str()), 3500);
    up->click();
    EXPECT_EQ(std::atof(edit->text().toStdString().c_str()), 3510);
    QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(std::atof(edit->text().toStdString().c_str()), 3500);
    Shot(&dlg, "stop_dialog_stepping");
    // The help page lies on the operator's help site.
    plat::IniWriteString("Option", "TradeHelpWeb", "https://help.example.com/", "..\\cfg\\Trading.ini");
    EXPECT_EQ(StopHelpAddress(), "https://help.example.com/helponline5/bsj/help_7-1.html");
    // The operator's file holds GBK; the address reaches the link opener in UTF-8.
    plat::IniWriteString("Option", "TradeHelpWeb", plat::Utf8ToGbk("https://help.example.com/帮助/").c_str(),
                         "..\\cfg\\Trading.ini");
    EXPECT_EQ(StopHelpAddress(), "https://help.example.com/帮助/helponline5/bsj/help_7-1.html");
}

// The stop dialog's price cells edit with a price box; a text that is no finite number (pasted) is named
// in a warning and changes nothing, where reading its digits would have set a stop.
TEST_F(OrderPanelsForm, StopDialogRefusesAPriceCellThatIsNoNumber) {
    InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 3, 3500, 3500));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    TSetStopOrderDlg dlg(place_);
    dlg.SetPosition(&Positions.GetData()[0]);
    dlg.show();
    Pump();
    QTableWidget* list = dlg.List();
    list->setCurrentCell(0, 2);
    list->editItem(list->item(0, 2));
    Pump();
    auto* edit = dlg.findChild<controls::TXPPriceEdit*>("XPPriceEdit");
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "34x9,0");
    EXPECT_EQ(edit->text().toStdString(), "3490");
    QTest::keyClick(edit, Qt::Key_Escape);
    Pump();
    const struct {
        int column;
        const char* text;
        const char* message;
    } cases[] = {{2, "3490abc", "“止损价”不是有效的价格。  "},
                 {3, "inf", "“浮动止损”不是有效的价格。  "},
                 {4, "1e4", "“止盈价”不是有效的价格。  "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        boxes_.clear();
        list->item(0, c.column)->setText(QString::fromLatin1(c.text));
        Pump();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], std::string("警告|") + c.message);
        const StopOrder* e = dlg.Model().EntryAt(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->StopPrice, 0);
        EXPECT_EQ(e->TrailingStop, 0);
        EXPECT_EQ(e->ProfitPrice, 0);
        EXPECT_NE(list->item(0, c.column)->text().toStdString(), c.text) << "the row shows its value again";
    }
}

// A cell's text is kept whenever its editor loses the focus: the stop typed, then a click on 止盈价 and the
// take-profit typed, then a click on 有效期: both prices stand in their cells and in the entry.
TEST_F(OrderPanelsForm, StopDialogKeepsACellsTextWhenItsEditorLosesTheFocus) {
    InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 3, 3500, 3500));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    TSetStopOrderDlg dlg(place_);
    dlg.SetPosition(&Positions.GetData()[0]);
    dlg.show();
    dlg.activateWindow();
    Pump();
    QTableWidget* list = dlg.List();
    auto clickCell = [&](int column) {
        const QPoint at = list->visualRect(list->model()->index(0, column)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    };
    auto typeInto = [&](const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        Pump();
    };
    clickCell(2);
    typeInto("3400");
    clickCell(4);
    typeInto("3600");
    clickCell(5);
    Pump();
    EXPECT_EQ(list->item(0, 2)->text().toStdString(), "3400");
    EXPECT_EQ(list->item(0, 4)->text().toStdString(), "3600");
    const StopOrder* e = dlg.Model().EntryAt(0);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->StopPrice, 3400);
    EXPECT_DOUBLE_EQ(e->ProfitPrice, 3600);
}

// The trade parameters dialog switches the layout: the keyboard panel replaces the normal one with its key
// marks, and only a switch to it brings the warning that its number keys now send at once.
TEST_F(OrderPanelsForm, ParametersDialogSwitchingToTheKeyboardLayoutWarns) {
    struct Case {
        const char* name;
        int mode;
        bool keyboard;
        bool ok;
        int modeAfter;
        bool warns;
    } cases[] = {
        {"normal to keyboard", 0, true, true, 1, true},  {"keyboard stays", 1, true, true, 1, false},
        {"keyboard to normal", 1, false, true, 0, false}, {"normal stays", 0, false, true, 0, false},
        {"cancelled", 0, true, false, 0, false},
    };
    const std::string warning = std::string(plat::kTitleWarning) +
                                "|您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ";
    // The account has no quick-order keys yet (no earlier test's keys to quarrel with in the dialog).
    OptionShortcuts.Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page(c.mode, 12);
        boxes_.clear();
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = dynamic_cast<TOptionDlg*>(QApplication::activeModalWidget());
            if (!dlg) return;
            seen = true;
            auto* box = dlg->findChild<QCheckBox*>("XPCheckBox30");
            if (box->isChecked() != c.keyboard) box->click();
            if (c.ok)
                dlg->findChild<QPushButton*>("XPButton1")->click();
            else
                dlg->reject();
        });
        RunTradeParametersDialog();
        Pump();
        place_->layout()->activate();
        Pump();
        ASSERT_TRUE(seen);
        EXPECT_EQ(OrderUiMode, c.modeAfter);
        EXPECT_EQ(KeyboardPanelMode, c.modeAfter == 1);
        EXPECT_EQ(Named<QWidget>("Panel12")->isVisible(), c.modeAfter == 1);
        EXPECT_EQ(Named<QWidget>("Panel1012")->isVisible(), c.modeAfter == 0);
        if (c.modeAfter == 1) EXPECT_GT(DarkPixels(Named<QPushButton>("XPButton32"), 3, 12), 6);
        // What the screen shows already carries the marks of all nine keys, not only a fresh picture.
        for (const char* key : {"XPButton32", "XPButton2", "XPButton33", "XPButton34", "XPButton35", "XPButton37",
                                "XPButton38", "XPButton39", "XPButton58"})
            if (c.modeAfter == 1) EXPECT_GT(ScreenDarkPixels(Named<QPushButton>(key), 3, 12), 6) << key;
        EXPECT_EQ(boxes_, c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{});
    }
    // The dialog's OK stored the quick-order keys; the next test starts without them.
    OptionShortcuts.Clear();
}

} // namespace

// Before the first trade of the day (no last price) the refilled positions list marks a position by the
// previous settlement price, a quote of the contract by the previous close; without a last price and a
// previous settlement the refill leaves both profit columns empty.
TEST_F(OrderPanelsForm, ARefilledPositionsListMarksBySettlementAQuoteByThePreviousClose) {
    InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 2, 70000, 70000));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    STKQUOTE* q = entry_->Security.GetQuote();
    const uint32_t divisor = entry_->Security.GetInfo()->divisor;
    const double units = 2.0 * entry_->VolumeMultiple;
    auto money = [](double v) { return MoneyText(v); };
    q->last = 0;
    q->prevClose = 69000 * divisor;
    q->prevSettle = 69500 * divisor;
    Page(0, 15);
    form_->ListsArea()->RefillPositions();
    QTreeWidget* list = form_->ListWidget(TradeList::Positions);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_FLOATING).toStdString(), money(-500 * units));
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_HOLDING).toStdString(), money(-500 * units));
    UpdatePositionProfitColumns(entry_->Security);
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_FLOATING).toStdString(), money(-1000 * units));
    q->prevSettle = 0;
    form_->ListsArea()->RefillPositions();
    EXPECT_TRUE(list->topLevelItem(0)->text(POSITION_COL_FLOATING).isEmpty());
    EXPECT_TRUE(list->topLevelItem(0)->text(POSITION_COL_HOLDING).isEmpty());
    EXPECT_EQ(list->topLevelItem(0)->text(POSITION_COL_OPEN_AVG).toStdString(), "70000");
}

// A click on the panel's surface or on a caption ("数量:", "数 量:") gives the keyboard to the contract box;
// the keyboard panel's price labels keep their own click, which takes their price.
TEST_F(OrderPanelsForm, AClickOnThePanelOrACaptionGivesTheKeyboardToTheContractBox) {
    auto captionOf = [&](QWidget* panel, const char* text) -> QLabel* {
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(text)) return l;
        return nullptr;
    };
    struct Case {
        int mode;
        const char* panel;
        const char* caption;
        const char* box;
        const char* price;
    } cases[] = {{0, "Panel1012", "数量:", "ComboBox1001", "XPEdit1002"},
                 {1, "Panel12", "数 量:", "ComboBox1", "XPEdit2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        OrderPanelStock = STKPTR();
        Page(c.mode, 12);
        ASSERT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
        auto* panel = Named<QWidget>(c.panel);
        auto* box = Named<QComboBox>(c.box);
        auto* price = Named<QLineEdit>(c.price);
        ASSERT_TRUE(panel && box && price);
        if (c.mode == 1) {
            // A price label takes its price and leaves the keyboard where it is.
            auto* bid = Named<QLabel>("Label20");
            price->setFocus();
            Pump();
            bid->setText("3500.2");
            MousePress(bid);
            EXPECT_EQ(price->text().toStdString(), "3500.2");
            EXPECT_TRUE(price->hasFocus());
        }
        QLabel* caption = captionOf(panel, c.caption);
        ASSERT_NE(caption, nullptr);
        price->setFocus();
        Pump();
        MousePress(caption);
        EXPECT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
        price->setFocus();
        Pump();
        MousePress(panel, QPoint(1, panel->height() - 2));
        EXPECT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
        // The quick-deal bar's captions act as a click on the keyboard panel.
        auto* bar = Named<QWidget>("PanelQuickDeal");
        ASSERT_NE(bar, nullptr);
        for (const char* text : {"数量:", "价格:"}) {
            SCOPED_TRACE(text);
            QLabel* barCaption = captionOf(bar, text);
            ASSERT_NE(barCaption, nullptr);
            price->setFocus();
            Pump();
            MousePress(barCaption);
            EXPECT_EQ(box->hasFocus() || box->lineEdit()->hasFocus(), c.mode == 1);
        }
    }
    OrderPanelStock = STKPTR();
}

// A contract loaded in the order panel of the layout stays there, with its prices, when the panel floats and
// when it docks again, whichever of its fields had the keyboard.
TEST_F(OrderPanelsForm, FloatingAndDockingKeepTheContractOfTheOrderPanel) {
    struct Case {
        int mode;
        const char* contract;
        const char* focused;
    } cases[] = {{0, "ComboBox1001", "ComboBox1001"}, {0, "ComboBox1001", "XPEdit1002"},
                 {1, "ComboBox1", "ComboBox1"},       {1, "ComboBox1", "XPEdit2"},
                 {2, "XPComboBoxF1", "XPComboBoxF1"}, {2, "XPComboBoxF1", "XPEditF19"}};
    TradeSettings.QuickDeal = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", focus in " + c.focused);
        OrderPanelStock = STKPTR();
        Page(c.mode, 12);
        ASSERT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
        auto* box = Named<QComboBox>(c.contract);
        ASSERT_TRUE(box);
        Named<QWidget>(c.focused)->setFocus();
        Pump();
        ASSERT_EQ(box->currentText().toStdString(), codes_[0]);
        for (bool floating : {true, false}) {
            form_->SetFloating(floating);
            Pump();
            EXPECT_EQ(box->currentText().toStdString(), codes_[0]) << (floating ? "floating" : "docked");
            EXPECT_TRUE(IsOrderPanelStock(entry_->Security)) << (floating ? "floating" : "docked");
            // The keyboard goes elsewhere: leaving the field changes nothing either.
            Named<QWidget>("XPTreeView1")->setFocus();
            Pump();
            EXPECT_EQ(box->currentText().toStdString(), codes_[0]);
            EXPECT_TRUE(IsOrderPanelStock(entry_->Security));
            Named<QWidget>(c.focused)->setFocus();
            Pump();
        }
    }
    OrderPanelStock = STKPTR();
}
