// The trading panel's keys pressed in the running program, docked and floating, as tables of (the control
// with the keyboard, the key, what follows): the login page's table (with the soft keyboard's keys clicked
// one after the other), the trading navigation's function keys, the normal and the keyboard order panels'
// tables with their one-key commands (from the main keyboard and the numeric pad), and the quick order
// panel's table with its gate 屏蔽行情快捷键. A locked panel shows its login page: the table there too,
// floating. Each key goes where a user's key goes, to the control that has the
// keyboard; what follows is the control that has the keyboard after it and what the key changed.
#include "E2eHarness.h"
#include "KeySteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

// ---- the keyboard in the panel

// The name of the control that has the keyboard in the trading panel's window (an editable box for its
// edit); empty when none.
std::string Keyboard(e2e::Driver& d) {
    return d.Ui([] {
        TradePanelForm* f = GetTradePanelForm();
        QWidget* w = f ? f->window()->focusWidget() : nullptr;
        if (!w) return std::string();
        if (auto* box = qobject_cast<QComboBox*>(w->parentWidget()); box && box->lineEdit() == w) w = box;
        return w->objectName().toStdString();
    });
}

// The keyboard given to a control of the panel, as a click into it or the Tab key gives it.
void GiveKeyboard(e2e::Driver& d, const std::string& name) {
    ASSERT_TRUE(d.Ui([&] {
        QWidget* w = GetTradePanelForm()->findChild<QWidget*>(QString::fromStdString(name));
        if (!w || !w->isVisible() || !w->isEnabled()) return false;
        w->setFocus(Qt::TabFocusReason);
        return true;
    })) << name
        << " cannot take the keyboard";
    ASSERT_TRUE(d.WaitFor(
        "the keyboard in " + name, [&] { return Keyboard(d) == name; }, 5000));
}

// A price typed into a price box of the panel over what it shows: the box is never empty on the way, so a
// quote arriving meanwhile leaves it to the typing (an empty box takes the panel's price word).
void TypePrice(e2e::Driver& d, const char* box, const std::string& price) {
    auto* e = Named<QLineEdit>(d, box);
    ASSERT_TRUE(e) << box;
    d.Ui([&] {
        e->setFocus();
        e->selectAll();
        return 0;
    });
    d.Type(e, QString::fromStdString(price));
    EXPECT_TRUE(
        d.WaitFor("the price " + price + " in " + box, [&] { return e->text().toStdString() == price; }));
}

// Where a key pressed now goes: the control that has the keyboard in the panel's window.
QWidget* KeyTarget(e2e::Driver& d) {
    return d.Ui([]() -> QWidget* {
        TradePanelForm* f = GetTradePanelForm();
        QWidget* w = f->window()->focusWidget();
        return w ? w : static_cast<QWidget*>(f);
    });
}

// Text or selected item of a control (UI thread).
std::string TextOf(const std::string& name) {
    QWidget* w = GetTradePanelForm()->findChild<QWidget*>(QString::fromStdString(name));
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText().toStdString() + "#" + std::to_string(c->currentIndex());
    return std::string();
}

// What a key changes besides the keyboard: a reading before and after it, and what must hold between them.
struct Follows {
    std::string what;
    std::function<std::string()> read; // on the UI thread
    std::function<bool(const std::string& before, const std::string& after)> holds;
};

Follows Unchanged(const std::string& name) {
    return {name + " unchanged", [name] { return TextOf(name); },
            [](const std::string& b, const std::string& a) { return a == b; }};
}

Follows SteppedBy(const std::string& name, double step) {
    return {name + " stepped by " + std::to_string(step), [name] { return TextOf(name); },
            [step](const std::string& b, const std::string& a) {
                return std::fabs(std::atof(a.c_str()) - std::atof(b.c_str()) - step) < 1e-6;
            }};
}

Follows Selected(const std::string& name, int index) {
    return {name + " on item " + std::to_string(index), [name] { return TextOf(name); },
            [index](const std::string&, const std::string& a) {
                return a.size() > 2 && a.substr(a.rfind('#') + 1) == std::to_string(index);
            }};
}

// The box on the item before (-1) or after (1) the one it was on.
Follows ItemStepped(const std::string& name, int step) {
    return {name + " on the item " + (step < 0 ? "before" : "after"), [name] { return TextOf(name); },
            [step](const std::string& b, const std::string& a) {
                auto index = [](const std::string& t) {
                    return std::atoi(t.substr(t.rfind('#') + 1).c_str());
                };
                return b.find('#') != std::string::npos && a.find('#') != std::string::npos &&
                       index(a) == index(b) + step;
            }};
}

Follows Reads(const std::string& what, std::function<std::string()> read, std::string expected) {
    return {what, std::move(read),
            [expected](const std::string&, const std::string& a) { return a == expected; }};
}

// The key went on to the edit (an editable box's edit) and moved its cursor: to the left (-1) or to the
// right (1).
Follows CursorMoved(const std::string& name, int direction) {
    return {name + "'s cursor moved " + (direction < 0 ? "left" : "right"),
            [name] {
                QWidget* w = GetTradePanelForm()->findChild<QWidget*>(QString::fromStdString(name));
                auto* e = qobject_cast<QLineEdit*>(w);
                if (auto* c = qobject_cast<QComboBox*>(w)) e = c->lineEdit();
                return e ? std::to_string(e->cursorPosition()) : std::string("none");
            },
            [direction](const std::string& b, const std::string& a) {
                const int moved = std::atoi(a.c_str()) - std::atoi(b.c_str());
                return a != "none" && (direction < 0 ? moved < 0 : moved > 0);
            }};
}

// No order went out and nothing asks a question: the order book's entries, and the dialog or message box
// that is up.
Follows NothingSent() {
    return {"no order sent and no question",
            [] {
                return std::to_string(GetTradeBooks().OrderBook.GetCount()) + " orders" +
                       (QApplication::activeModalWidget() ? ", a question up" : "");
            },
            [](const std::string& b, const std::string& a) { return a == b; }};
}

// One row of a table: the control with the keyboard, the key, the control with the keyboard after it
// (empty: the same control), what else follows, and the key's modifiers (Qt::KeypadModifier: the key of
// the numeric pad).
struct KeyRow {
    std::string focus;
    Qt::Key key;
    std::string then;
    std::vector<Follows> follows;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

std::string KeyName(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (modifiers & Qt::KeypadModifier) return "keypad " + KeyName(k);
    switch (k) {
    case Qt::Key_Return:
        return "Enter";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_Plus:
        return "+";
    case Qt::Key_Period:
        return ".";
    default:
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::string(1, char('0' + (k - Qt::Key_0)));
        if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return "F" + std::to_string(k - Qt::Key_F1 + 1);
        return std::to_string(k);
    }
}

void Press(e2e::Driver& d, const KeyRow& r, const std::string& where) {
    SCOPED_TRACE(where + ": " + r.focus + " " + KeyName(r.key, r.modifiers));
    GiveKeyboard(d, r.focus);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> before;
    for (const Follows& f : r.follows)
        before.push_back(d.Ui(f.read));
    d.Key(KeyTarget(d), r.key, r.modifiers);
    e2e::keys::Settle(d);
    const std::string then = r.then.empty() ? r.focus : r.then;
    EXPECT_TRUE(d.WaitFor(
        "the keyboard in " + then, [&] { return Keyboard(d) == then; }, 5000))
        << "the keyboard is in " << Keyboard(d);
    for (size_t i = 0; i < r.follows.size(); ++i) {
        const std::string after = d.Ui(r.follows[i].read);
        EXPECT_TRUE(r.follows[i].holds(before[i], after))
            << r.follows[i].what << ": before \"" << before[i] << "\", after \"" << after << "\"";
    }
}

void PressAll(e2e::Driver& d, const std::vector<KeyRow>& table, const std::string& where) {
    for (const KeyRow& r : table) {
        Press(d, r, where);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The panel floats (浮动), with the keys in its own window.
void Float(e2e::Driver& d) {
    auto* button = Named<QPushButton>(d, "TradeFloat");
    ASSERT_TRUE(button);
    d.Click(button);
    ASSERT_TRUE(d.WaitFor("the panel floating", [] { return GetTradePanelForm()->isWindow(); }));
    ASSERT_TRUE(d.WaitFor("the floating panel shown", [] { return GetTradePanelForm()->isVisible(); }));
}

// The frame behind the panel: a key the panel takes changes nothing of it.
e2e::keys::FrameLook Behind(e2e::Driver& d) {
    return e2e::keys::LookAt(d, d.Ui([] { return GetTradePanelForm()->Frame(); }));
}

// The login to trading in the order-entry interface of [Script] SimpleUI ("0" keyboard, "1" normal, "2"
// quick).
void UseInterface(e2e::Session& s, const char* simpleUi) {
    UseOrderInterface(s, simpleUi);
}

// ---- the login page

// The login page's table (the panel shown, not logged in; an account and a password typed).
std::vector<KeyRow> LoginPageTable() {
    return {
        {"XPEdit5",
         Qt::Key_Return,
         "XPEditSK1",
         {Unchanged("XPEdit5"),
          Reads(
              "no login started", [] { return std::to_string(TradePanel().page); }, "0")}},
        {"XPEdit5", Qt::Key_Down, "XPEditSK1", {Unchanged("XPEdit5")}},
        {"XPEdit5", Qt::Key_Up, "XPComboBox1", {Unchanged("XPEdit5")}},
        {"XPEditSK1", Qt::Key_Up, "XPEdit5", {Unchanged("XPEditSK1")}},
        {"XPEditSK1", Qt::Key_Down, "", {Unchanged("XPEditSK1")}},
        {"XPComboBox1", Qt::Key_Up, "", {Unchanged("XPComboBox1")}},
        {"XPComboBox1", Qt::Key_Down, "XPEdit5", {Unchanged("XPComboBox1")}},
        // Passed to the box: with an account in it, it moves on to the password.
        {"XPComboBox1", Qt::Key_Return, "XPEdit5", {}},
        // Any other control: the arrows stop, Enter goes on.
        {"XPComboBoxSecurityType", Qt::Key_Up, "", {Unchanged("XPComboBoxSecurityType")}},
        {"XPComboBoxSecurityType", Qt::Key_Down, "", {Unchanged("XPComboBoxSecurityType")}},
        {"XPComboBoxSecurityType", Qt::Key_Return, "", {Unchanged("XPComboBoxSecurityType")}},
        // Passed to the code box: it logs in, and the empty code is refused.
        {"XPEditSK1",
         Qt::Key_Return,
         "",
         {Reads(
             "the login's answer", [] { return TradeView().Text(TradeCtl::Label10); },
             "请填入正确的验证码。")}},
    };
}

} // namespace

// The login page docked: its soft keyboard takes one key after another and stays open (a click on its keys
// or between them leaves the keyboard in the password box); the table's keys; typed characters after an
// arrow go to the box the arrow moved to; then the table again with the panel floating.
E2E_TEST(TradePanelKeys, TheLoginPageTableAndTheSoftKeyboard) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        auto* keys = Named<QWidget>(d, "PanelSoftKey");
        ASSERT_TRUE(password && keys);
        // The soft keyboard: each key clicked with the mouse where it shows.
        d.Click(password);
        d.Click(Named<QWidget>(d, "ImageSoftKey"));
        ASSERT_TRUE(d.WaitFor("the soft keyboard", [&] { return keys->isVisible(); }));
        auto key = [&](const QString& caption) {
            return d.Ui([&] {
                for (QPushButton* b : keys->findChildren<QPushButton*>())
                    if (b->text() == caption) return b;
                return static_cast<QPushButton*>(nullptr);
            });
        };
        std::string typed;
        for (const char* digit : {"7", "3", "9", "1"}) {
            ASSERT_TRUE(d.Ui([&] { return keys->isVisible(); })) << "the keyboard closed before " << digit;
            d.Click(key(QString::fromLatin1(digit)));
            typed += digit;
            EXPECT_EQ(d.Ui([&] { return password->text().toStdString(); }), typed);
            EXPECT_TRUE(d.Ui([&] { return keys->isVisible(); })) << "the keyboard closed after " << digit;
            EXPECT_EQ(Keyboard(d), "XPEdit5");
        }
        // Between the keys, and ←退格.
        d.Click(keys, QPoint(1, 1));
        EXPECT_TRUE(d.Ui([&] { return keys->isVisible(); }))
            << "a click between the keys closed the keyboard";
        d.Click(key(QStringLiteral("←退格")));
        EXPECT_EQ(d.Ui([&] { return password->text().toStdString(); }), "739");
        EXPECT_TRUE(d.Ui([&] { return keys->isVisible(); }));
        d.SaveShot(GetTradePanelForm(), "trade_keys_soft_keyboard");
        // Another box takes the keyboard: the soft keyboard goes.
        d.Click(Named<QWidget>(d, "XPEditSK1"));
        EXPECT_TRUE(d.WaitFor("the soft keyboard gone", [&] { return !keys->isVisible(); }));

        // The table, with an account and a password typed, no code and no answer of a login shown.
        const std::string secret = "secret";
        auto fill = [&] {
            TypeLoginFields(d, "demo", &secret);
            d.Ui([] {
                GetTradePanelForm()->findChild<QLineEdit*>("XPEditSK1")->clear();
                TradeView().SetText(TradeCtl::Label10, std::string());
                return 0;
            });
        };
        fill();
        PressAll(d, LoginPageTable(), "docked");
        // Down in the password, then a digit: it goes into the code box; Up, then a digit: into the account.
        GiveKeyboard(d, "XPEdit5");
        d.Key(KeyTarget(d), Qt::Key_Down);
        d.Type(KeyTarget(d), "9");
        EXPECT_EQ(d.Ui([] { return TextOf("XPEditSK1"); }), "9");
        EXPECT_EQ(d.Ui([] { return TextOf("XPEdit5"); }), secret);
        GiveKeyboard(d, "XPEdit5");
        d.Key(KeyTarget(d), Qt::Key_Up);
        d.Key(KeyTarget(d), Qt::Key_End);
        d.Type(KeyTarget(d), "8");
        EXPECT_EQ(d.Ui([&] { return Named<QComboBox>(d, "XPComboBox1")->currentText().toStdString(); }),
                  "demo8");
        EXPECT_EQ(d.Ui([] { return TextOf("XPEdit5"); }), secret);

        // Floating before the login: the same table in the panel's own window.
        Float(d);
        if (::testing::Test::HasFatalFailure()) return;
        fill();
        PressAll(d, LoginPageTable(), "floating");
        d.SaveShot(GetTradePanelForm(), "trade_keys_login_floating");
    });
}

namespace {

// The navigation's function keys: the page each one leads to (F7 keeps the page; F8 opens the trade
// parameters over the page).
struct TreeKey {
    Qt::Key key;
    int page;
};

void PressTreeKeys(e2e::Driver& d, const std::string& where) {
    const std::vector<TreeKey> keys = {{Qt::Key_F2, 13}, {Qt::Key_F3, 14}, {Qt::Key_F4, 15},
                                       {Qt::Key_F7, 15}, {Qt::Key_F6, 16}, {Qt::Key_F9, 19},
                                       {Qt::Key_F5, 22}, {Qt::Key_F1, 12}};
    const e2e::keys::FrameLook before = Behind(d);
    for (const TreeKey& k : keys) {
        SCOPED_TRACE(where + ": " + KeyName(k.key));
        // The keyboard in the panel: its quantity box where the order panel shows, else the navigation.
        const bool quantity = d.Ui([] {
            QWidget* q = GetTradePanelForm()->findChild<QWidget*>("XPEdit1001");
            return q && q->isVisible();
        });
        const bool floating = d.Ui([] { return GetTradePanelForm()->Floating(); });
        GiveKeyboard(d, quantity ? "XPEdit1001" : floating ? "XPTabControl1" : "XPTreeView1");
        d.Key(KeyTarget(d), k.key);
        EXPECT_TRUE(d.WaitFor(
            "page " + std::to_string(k.page), [&] { return TradePanel().page == k.page; }, 10000))
            << "the page is " << Page(d);
        // The tab strip and the tree show the page's entry.
        if (floating) {
            EXPECT_TRUE(d.Ui([] {
                QTabBar* tabs = GetTradePanelForm()->TabStrip();
                return tabs->tabData(tabs->currentIndex()).toInt() ==
                       TradePanelForm::PageEntry(TradePanel().page);
            }));
        }
    }
    // F8: the trade parameters, over the page, which stays.
    const bool floating = d.Ui([] { return GetTradePanelForm()->Floating(); });
    GiveKeyboard(d, floating ? "XPTabControl1" : "XPEdit1001");
    d.KeyLater(KeyTarget(d), Qt::Key_F8);
    QDialog* options = nullptr;
    EXPECT_TRUE(d.WaitFor("the trade parameters", [&] {
        options = d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TOptionDlg"; });
        return options != nullptr;
    }));
    if (options) {
        d.Ui([&] {
            options->reject();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the parameters closed", [&] {
            return !d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TOptionDlg"; });
        }));
    }
    EXPECT_EQ(Page(d), 12);
    // None of the keys reached the frame behind (F5 is its 图形切换, F1 its 成交明细, F6 its 自选...).
    EXPECT_TRUE(Behind(d) == before) << "before: " << before.Text() << "\nafter: " << Behind(d).Text();
}

// The normal order panel's table (mode 0), with a contract and a price in the panel.
std::vector<KeyRow> NormalPanelTable(double tick) {
    return {
        {"ComboBox1001", Qt::Key_Return, "ComboBox1002", {}},
        {"ComboBox1001", Qt::Key_Down, "ComboBox1002", {}},
        {"ComboBox1001", Qt::Key_Up, "", {Unchanged("ComboBox1001")}},
        {"ComboBox1001", Qt::Key_Left, "", {Unchanged("ComboBox1001")}},
        {"ComboBox1001", Qt::Key_Right, "", {Unchanged("ComboBox1001")}},
        {"ComboBox1002", Qt::Key_Return, "XPEdit1001", {}},
        {"ComboBox1002", Qt::Key_Down, "XPEdit1001", {}},
        {"ComboBox1002", Qt::Key_Up, "ComboBox1001", {}},
        {"ComboBox1002", Qt::Key_Left, "", {Unchanged("ComboBox1002")}},
        {"ComboBox1002", Qt::Key_Right, "", {Unchanged("ComboBox1002")}},
        {"ComboBox1002", Qt::Key_2, "", {Selected("ComboBox1002", 1)}},
        {"ComboBox1002", Qt::Key_3, "", {Selected("ComboBox1002", 2)}},
        {"ComboBox1002", Qt::Key_1, "", {Selected("ComboBox1002", 0)}},
        {"XPEdit1001", Qt::Key_Return, "ComboBox1005", {}},
        {"XPEdit1001", Qt::Key_Down, "ComboBox1005", {}},
        {"XPEdit1001", Qt::Key_Up, "ComboBox1002", {}},
        {"XPEdit1001", Qt::Key_Right, "", {SteppedBy("XPEdit1001", 1)}},
        {"XPEdit1001", Qt::Key_Right, "", {SteppedBy("XPEdit1001", 1)}},
        {"XPEdit1001", Qt::Key_Left, "", {SteppedBy("XPEdit1001", -1)}},
        {"ComboBox1005", Qt::Key_Return, "XPEdit1002", {}},
        {"ComboBox1005", Qt::Key_Down, "XPEdit1002", {}},
        {"ComboBox1005", Qt::Key_Up, "XPEdit1001", {}},
        {"ComboBox1005", Qt::Key_Left, "", {Unchanged("ComboBox1005")}},
        {"ComboBox1005", Qt::Key_Right, "", {Unchanged("ComboBox1005")}},
        {"ComboBox1005",
         Qt::Key_3,
         "",
         {Selected("ComboBox1005", 0)}}, // the market price is not chosen by key
        {"XPEdit1002", Qt::Key_Return, "XPButton1032", {}},
        {"XPEdit1002", Qt::Key_Down, "XPButton1032", {}},
        {"XPEdit1002", Qt::Key_Up, "ComboBox1005", {}},
        {"XPEdit1002", Qt::Key_Right, "", {SteppedBy("XPEdit1002", tick)}},
        {"XPEdit1002", Qt::Key_Left, "", {SteppedBy("XPEdit1002", -tick)}},
        // Enter goes on to 买入 and 卖出, which take only a click or Space: nothing is sent.
        {"XPButton1032", Qt::Key_Return, "", {NothingSent()}},
        {"XPButton1032", Qt::Key_Up, "XPEdit1002", {}},
        {"XPButton1032", Qt::Key_Down, "XPButton1033", {}},
        {"XPButton1032", Qt::Key_Left, "", {}},
        {"XPButton1032", Qt::Key_Right, "", {}},
        {"XPButton1032", Qt::Key_3, "XPButton1033", {}},
        {"XPButton1033", Qt::Key_Return, "", {NothingSent()}},
        {"XPButton1033", Qt::Key_Up, "XPButton1032", {}},
        {"XPButton1033", Qt::Key_Down, "", {}},
        {"XPButton1033", Qt::Key_Left, "", {}},
        {"XPButton1033", Qt::Key_Right, "", {}},
        {"XPButton1033", Qt::Key_1, "XPButton1032", {}},
        // Any other control: Enter goes on, the arrows stop.
        {"ComboBoxHedge2", Qt::Key_Return, "", {Unchanged("ComboBoxHedge2")}},
        {"ComboBoxHedge2", Qt::Key_Down, "", {Unchanged("ComboBoxHedge2")}},
        {"ComboBoxHedge2", Qt::Key_Up, "", {Unchanged("ComboBoxHedge2")}},
        {"XPButton1002", Qt::Key_Return, "", {Unchanged("XPEdit1001"), Unchanged("XPEdit1002")}},
        {"XPButton1002", Qt::Key_Left, "", {}},
        {"XPButton1002", Qt::Key_Down, "", {}},
    };
}

// The price type box on 市价 (its list opened by a click, the item gone to with Down and taken with Enter,
// as a user chooses it).
void ChooseMarketPrice(e2e::Driver& d, const char* box, int item) {
    auto* type = Named<QComboBox>(d, box);
    ASSERT_TRUE(type);
    d.Click(type);
    QAbstractItemView* list = d.Ui([&] { return type->view(); });
    ASSERT_TRUE(d.WaitFor("the price types listed", [&] { return list->isVisible(); }));
    for (int i = 0; i < 8 && d.Ui([&] { return list->currentIndex().row(); }) < item; ++i)
        d.Key(list, Qt::Key_Down);
    d.Key(list, Qt::Key_Return);
    ASSERT_TRUE(d.WaitFor("the price type chosen", [&] { return type->currentIndex() == item; }));
    ASSERT_TRUE(d.WaitFor("the list closed", [&] { return !list->isVisible(); }));
}

// The rows that follow the price type: Enter and Down from the type box and Up from 买入 skip the disabled
// price; 1 in the type box takes the limit price again.
void PressPriceTypeRows(e2e::Driver& d, const std::string& where, const char* box, const char* price,
                        const char* next, const char* up) {
    ChooseMarketPrice(d, box, 1);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(d.Ui([&] { return Named<QWidget>(d, price)->isEnabled(); }));
    ASSERT_TRUE(d.WaitFor("the order button ready for the keyboard", [&] {
        QWidget* w = Named<QWidget>(d, next);
        return w && w->isVisible() && w->isEnabled();
    }));
    PressAll(d,
             {{box, Qt::Key_Return, next, {}},
              {box, Qt::Key_Down, next, {}},
              {up, Qt::Key_Up, box, {}},
              {box, Qt::Key_3, "", {Selected(box, 1)}},
              {box, Qt::Key_1, "", {Selected(box, 0)}}},
             where + " (市价)");
    EXPECT_TRUE(d.Ui([&] { return Named<QWidget>(d, price)->isEnabled(); }));
}

// A contract and a price near the market in the panel of the mode (0 normal, 1 keyboard): the contract's
// price tick.
double LoadContract(e2e::Driver& d, const std::string& contract, int mode) {
    const char* box = mode == 0 ? "ComboBox1001" : "ComboBox1";
    const char* price = mode == 0 ? "XPEdit1002" : "XPEdit2";
    auto* b = Named<QComboBox>(d, box);
    EXPECT_TRUE(b);
    if (!b) return 1;
    Edit(d, b->lineEdit(), contract);
    d.Key(b->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(d.WaitFor("the panel shows the contract", [&] {
        return TradeView().Text(mode == 0 ? TradeCtl::ComboBox1001 : TradeCtl::ComboBox1) == contract;
    }));
    // The contract's quote may come after the panel shows it (a busy machine).
    EXPECT_TRUE(d.WaitFor("the contract's quote", [&] { return LastPrice(d, contract) > 0; }, 60000));
    const double last = LastPrice(d, contract);
    const double tick = d.Ui([&] {
        const CContractInfo* e = FindContract(contract.c_str());
        return e && e->PriceTick > 0 ? e->PriceTick : 1.0;
    });
    TypePrice(d, price, Price(std::round(last / tick) * tick));
    return tick;
}

} // namespace

// Logged in with the normal panel: the navigation's function keys and the normal panel's table, docked and
// floating; then the floating panel locked shows its login page, whose table there leaves the locked
// fields alone and lets Enter in the password unlock.
E2E_TEST(TradePanelKeys, TheTreeKeysAndTheNormalPanelDockedAndFloating) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    UseInterface(s, "1");
    s.StartServers();
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor("the normal panel", [] {
            QWidget* p = GetTradePanelForm()->findChild<QWidget*>("Panel1012");
            return p && p->isVisible();
        }));
        const double tick = LoadContract(d, rb, 0);
        for (const char* where : {"docked", "floating"}) {
            SCOPED_TRACE(where);
            if (std::string(where) == "floating") {
                Float(d);
                if (::testing::Test::HasFatalFailure()) return;
                // The price type's rows left a price word in the box: a price again.
                LoadContract(d, rb, 0);
            }
            PressTreeKeys(d, where);
            PressAll(d, NormalPanelTable(tick), where);
            PressPriceTypeRows(d, where, "ComboBox1005", "XPEdit1002", "XPButton1032", "XPButton1032");
            d.SaveShot(GetTradePanelForm(), std::string("trade_keys_normal_") + where);
        }
        // Locked, the floating panel shows its login page: the code and the account are not asked, so the
        // arrows stay in the password, and Enter there unlocks.
        d.Click(Named<QPushButton>(d, "TradeLock"));
        ASSERT_TRUE(d.WaitFor("locked", [] { return TradePanel().locked; }));
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        GiveKeyboard(d, "XPEdit5");
        d.Type(KeyTarget(d), "demo123");
        PressAll(d,
                 {{"XPEdit5", Qt::Key_Down, "", {Unchanged("XPEdit5")}},
                  {"XPEdit5", Qt::Key_Up, "", {Unchanged("XPEdit5")}}},
                 "floating, locked");
        d.SaveShot(GetTradePanelForm(), "trade_keys_locked_floating");
        GiveKeyboard(d, "XPEdit5");
        d.Key(KeyTarget(d), Qt::Key_Return);
        EXPECT_TRUE(d.WaitFor("unlocked", [] { return !TradePanel().locked; }));
        EXPECT_EQ(Page(d), 12);
        (void)password;
    });
}

namespace {

// The keyboard panel's table (mode 1), with a contract and a price in the panel.
std::vector<KeyRow> KeyboardPanelTable(double tick) {
    std::vector<KeyRow> t = {
        {"ComboBox1", Qt::Key_Return, "XPEdit1", {}},
        {"ComboBox1", Qt::Key_Down, "XPEdit1", {}},
        {"ComboBox1", Qt::Key_Up, "", {Unchanged("ComboBox1")}},
        // Left and Right go on to the box's edit: its cursor moves.
        {"ComboBox1", Qt::Key_Left, "", {Unchanged("ComboBox1"), CursorMoved("ComboBox1", -1)}},
        {"ComboBox1", Qt::Key_Right, "", {Unchanged("ComboBox1"), CursorMoved("ComboBox1", 1)}},
        {"XPEdit1", Qt::Key_Return, "XPEdit2", {}},
        {"XPEdit1", Qt::Key_Down, "XPEdit2", {}},
        {"XPEdit1", Qt::Key_Up, "ComboBox1", {}},
        {"XPEdit1", Qt::Key_Right, "", {SteppedBy("XPEdit1", 1)}},
        {"XPEdit1", Qt::Key_Right, "", {SteppedBy("XPEdit1", 1)}},
        {"XPEdit1", Qt::Key_Left, "", {SteppedBy("XPEdit1", -1)}},
        {"ComboBox5", Qt::Key_Return, "XPEdit2", {}},
        {"ComboBox5", Qt::Key_Down, "XPEdit2", {}},
        {"ComboBox5", Qt::Key_Up, "XPEdit1", {}},
        {"ComboBox5", Qt::Key_Left, "", {Unchanged("ComboBox5")}},
        {"ComboBox5", Qt::Key_Right, "", {Unchanged("ComboBox5")}},
        {"ComboBox5", Qt::Key_3, "", {Selected("ComboBox5", 0)}},
        {"ComboBox5", Qt::Key_3, "", {Selected("ComboBox5", 0)}, Qt::KeypadModifier},
        {"XPEdit2", Qt::Key_Return, "XPButton39", {}},
        {"XPEdit2", Qt::Key_Down, "XPButton39", {}},
        {"XPEdit2", Qt::Key_Up, "XPEdit1", {}},
        {"XPEdit2", Qt::Key_Right, "", {SteppedBy("XPEdit2", tick)}},
        {"XPEdit2", Qt::Key_Left, "", {SteppedBy("XPEdit2", -tick)}},
        {"XPEdit6", Qt::Key_Return, "ComboBox1", {}},
        {"XPEdit6", Qt::Key_Up, "ComboBox1", {}},
        {"XPEdit6", Qt::Key_Down, "ComboBox1", {}},
        {"XPEdit6", Qt::Key_Left, "", {}},
        {"XPEdit6", Qt::Key_Right, "", {}},
        // '+' from outside the keypad goes to 查可开, from the keypad to the contract; the numeric pad's
        // '+' as the main keyboard's.
        {"XPEdit1", Qt::Key_Plus, "XPButton39", {Unchanged("XPEdit1")}},
        {"XPButton35", Qt::Key_Plus, "ComboBox1", {}},
        {"XPEdit1", Qt::Key_Plus, "XPButton39", {Unchanged("XPEdit1")}, Qt::KeypadModifier},
        {"XPButton35", Qt::Key_Plus, "ComboBox1", {}, Qt::KeypadModifier},
    };
    // The keypad: its three rows, each key's four arrows.
    struct Pad {
        const char* key;
        const char* up;
        const char* down;
        const char* left;
        const char* right;
    };
    const Pad pad[] = {
        {"XPButton33", "XPEdit2", "XPButton32", "", "XPButton34"},
        {"XPButton34", "XPEdit2", "XPButton2", "XPButton33", "XPButton37"},
        {"XPButton37", "XPEdit2", "XPButton35", "XPButton34", ""},
        {"XPButton32", "XPButton33", "XPButton38", "", "XPButton2"},
        {"XPButton2", "XPButton34", "XPButton39", "XPButton32", "XPButton35"},
        {"XPButton35", "XPButton37", "XPButton39", "XPButton2", ""},
        {"XPButton38", "XPButton32", "", "", "XPButton39"},
        {"XPButton39", "XPButton2", "", "XPButton38", ""},
    };
    for (const Pad& p : pad) {
        // Enter goes on to the key, which takes only a click or Space: nothing is sent or asked.
        t.push_back({p.key, Qt::Key_Return, "", {NothingSent()}});
        t.push_back({p.key, Qt::Key_Up, p.up, {}});
        t.push_back({p.key, Qt::Key_Down, p.down, {}});
        t.push_back({p.key, Qt::Key_Left, p.left, {}});
        t.push_back({p.key, Qt::Key_Right, p.right, {}});
    }
    // Any other control of the panel.
    t.push_back({"ComboBoxHedge", Qt::Key_Return, "", {Unchanged("ComboBoxHedge")}});
    t.push_back({"ComboBoxHedge", Qt::Key_Up, "", {Unchanged("ComboBoxHedge")}});
    t.push_back({"ComboBoxHedge", Qt::Key_Down, "", {Unchanged("ComboBoxHedge")}});
    t.push_back({"XPButton58", Qt::Key_Return, "", {NothingSent()}});
    t.push_back({"XPButton58", Qt::Key_Left, "", {}});
    return t;
}

// The keypad's order keys: the key, with the keyboard on a key of the keypad, asks to confirm its order.
struct OrderKey {
    Qt::Key key;
    const char* order; // what the question names
};

// The orders of the contract on the trading server: buys opening at the price for the lots, and the ones
// still working.
int ServerBuysOpening(e2e::TradeServerProbe& probe, const std::string& contract, double price, int lots) {
    int n = 0;
    for (const CXemoOrderField& o : probe.Orders())
        n += contract == o.Contract && o.Direction == DirectionCode::Buy &&
             o.OffsetFlag == OffsetCode::Open && std::fabs(o.LimitPrice - price) < 1e-6 && o.Volume == lots;
    return n;
}

int ServerWorking(e2e::TradeServerProbe& probe, const std::string& contract) {
    int n = 0;
    for (const CXemoOrderField& o : probe.Orders())
        n += contract == o.Contract && (o.OrderStatus == OrderStatusCode::NoTradeQueueing ||
                                        o.OrderStatus == OrderStatusCode::PartTradedQueueing);
    return n;
}

// The keyboard panel's one-key commands with the keys' modifiers (none: the main keyboard's digits;
// Qt::KeypadModifier: the numeric pad's): the six order keys ask to confirm their orders (answered No:
// nothing is sent), . asks for the openable volume, 1 answered Yes sends its buy to the trading server and
// 0 cancels it there, 8 opens a new condition order.
void PressOneKeyCommands(e2e::Driver& d, e2e::TradeServerProbe& probe, const std::string& rb, double tick,
                         Qt::KeyboardModifiers keys) {
    const OrderKey orders[] = {{Qt::Key_1, "买入 订立"}, {Qt::Key_2, "卖出 转"}, {Qt::Key_3, "卖出 转"},
                               {Qt::Key_4, "卖出 订立"}, {Qt::Key_5, "买入 转"}, {Qt::Key_6, "买入 转"}};
    for (const OrderKey& k : orders) {
        SCOPED_TRACE(KeyName(k.key, keys));
        GiveKeyboard(d, "XPButton39");
        d.KeyLater(KeyTarget(d), k.key, keys);
        const std::string asked = AnswerBox(d, QMessageBox::NoRole);
        EXPECT_NE(asked.find(rb), std::string::npos) << asked;
        EXPECT_NE(asked.find(k.order), std::string::npos) << asked;
    }
    // . asks for the openable volume (or says that the last question was too recent).
    const uint32_t asked = d.Ui([] { return LastVolumeQueryTick; });
    GiveKeyboard(d, "XPButton38");
    d.KeyLater(KeyTarget(d), Qt::Key_Period, keys);
    EXPECT_TRUE(d.WaitFor("the openable volume asked for",
                          [&] { return LastVolumeQueryTick != asked || d.Find<QMessageBox>() != nullptr; }));
    if (d.Ui([&] { return d.Find<QMessageBox>() != nullptr; })) {
        EXPECT_NE(AnswerBox(d).find("两次查询之间"), std::string::npos);
    }
    // 1 with Yes: 买订立, a buy far below the market that stays working on the server; 0 cancels it.
    const double price = std::round(LastPrice(d, rb) * 0.97 / tick) * tick;
    TypePrice(d, "XPEdit2", Price(price));
    if (::testing::Test::HasFatalFailure()) return;
    const int lots = d.Ui([] { return std::atoi(TextOf("XPEdit1").c_str()); });
    const int sent = ServerBuysOpening(probe, rb, price, lots);
    GiveKeyboard(d, "XPButton32");
    d.KeyLater(KeyTarget(d), Qt::Key_1, keys);
    EXPECT_NE(AnswerBox(d, QMessageBox::YesRole).find("买入"), std::string::npos);
    auto working = [&] {
        int n = 0;
        const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        for (int i = 0; i < book.GetCount(); ++i)
            n += rb == book.GetData()[i].Contract &&
                 (book.GetData()[i].OrderStatus == OrderStatusCode::NoTradeQueueing ||
                  book.GetData()[i].OrderStatus == OrderStatusCode::PartTradedQueueing);
        return n;
    };
    ASSERT_TRUE(d.WaitFor(
        "the buy working", [&] { return working() > 0; }, 30000));
    EXPECT_TRUE(d.WaitFor(
        "the buy opening " + std::to_string(lots) + " at " + Price(price) + " on the trading server",
        [&] { return ServerBuysOpening(probe, rb, price, lots) == sent + 1 && ServerWorking(probe, rb) > 0; },
        30000));
    GiveKeyboard(d, "XPButton2");
    d.KeyLater(KeyTarget(d), Qt::Key_0, keys);
    EXPECT_TRUE(d.WaitFor(
        "every working order cancelled", [&] { return working() == 0; }, 30000));
    EXPECT_TRUE(d.WaitFor(
        "nothing working on the trading server", [&] { return ServerWorking(probe, rb) == 0; }, 30000));
    // 8: a new condition order of the panel's contract.
    GiveKeyboard(d, "XPButton34");
    d.KeyLater(KeyTarget(d), Qt::Key_8, keys);
    QDialog* dialog = nullptr;
    EXPECT_TRUE(d.WaitFor("the condition order dialog", [&] {
        dialog = d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TSetConditionOrderDlg"; });
        return dialog != nullptr;
    }));
    if (dialog) {
        d.Ui([&] {
            dialog->reject();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the dialog closed", [&] {
            return !d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TSetConditionOrderDlg"; });
        }));
    }
}

} // namespace

// Logged in with the keyboard panel: its table and its one-key commands from the main keyboard and from
// the numeric pad (the six order keys asking to confirm their orders, 1 confirmed sending its buy to the
// trading server, 0 cancelling every working order, . asking for the openable volume, 8 a new condition
// order), docked and floating.
E2E_TEST(TradePanelKeys, TheKeyboardPanelDockedAndFloating) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 260000});
    UseInterface(s, "0");
    s.StartServers();
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [] {
            QWidget* p = GetTradePanelForm()->findChild<QWidget*>("Panel12");
            return p && p->isVisible();
        }));
        const double tick = LoadContract(d, rb, 1);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        for (const char* where : {"docked", "floating"}) {
            SCOPED_TRACE(where);
            if (std::string(where) == "floating") {
                Float(d);
                if (::testing::Test::HasFatalFailure()) return;
            }
            PressAll(d, KeyboardPanelTable(tick), where);
            PressPriceTypeRows(d, where, "ComboBox5", "XPEdit2", "XPButton39", "XPButton33");
            // A digit typed into the contract box goes into it.
            GiveKeyboard(d, "ComboBox1");
            d.Key(KeyTarget(d), Qt::Key_End);
            d.Key(KeyTarget(d), Qt::Key_5);
            EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1); }), rb + "5");
            LoadContract(d, rb, 1);
            // The one-key commands from the main keyboard and from the numeric pad alike.
            for (const Qt::KeyboardModifiers keys :
                 {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
                SCOPED_TRACE(keys & Qt::KeypadModifier ? "the numeric pad" : "the main keyboard");
                PressOneKeyCommands(d, probe, rb, tick, keys);
                if (::testing::Test::HasFatalFailure()) return;
            }
            d.SaveShot(GetTradePanelForm(), std::string("trade_keys_keyboard_") + where);
        }
    });
}

namespace {

// The quick order panel's table (mode 2), 一键下单 off; next: the control after the strip in the panel's
// Tab order (where Qt moves the keyboard from the strip's last button).
std::vector<KeyRow> QuickPanelTable(double tick, const std::string& next) {
    return {
        {"XPComboBoxF1", Qt::Key_Return, "XPComboBoxF9", {}},
        {"XPComboBoxF1", Qt::Key_Right, "XPComboBoxF9", {}},
        {"XPComboBoxF1", Qt::Key_Left, "", {Unchanged("XPComboBoxF1")}},
        {"XPComboBoxF9", Qt::Key_Return, "XPComboBoxF10", {}},
        {"XPComboBoxF9", Qt::Key_Right, "XPComboBoxF10", {}},
        {"XPComboBoxF9", Qt::Key_Left, "XPComboBoxF1", {}},
        {"XPComboBoxF9", Qt::Key_Down, "", {Selected("XPComboBoxF9", 1)}}, // passed: the box's own choice
        {"XPComboBoxF9", Qt::Key_Up, "", {Selected("XPComboBoxF9", 0)}},
        {"XPComboBoxF10", Qt::Key_Return, "XPPriceEditF7", {}},
        {"XPComboBoxF10", Qt::Key_Right, "XPPriceEditF7", {}},
        {"XPComboBoxF10", Qt::Key_Left, "XPComboBoxF9", {}},
        {"XPComboBoxF10", Qt::Key_Down, "", {Selected("XPComboBoxF10", 1)}},
        {"XPComboBoxF10", Qt::Key_Up, "", {Selected("XPComboBoxF10", 0)}},
        {"XPPriceEditF7", Qt::Key_Return, "XPEditF19", {}},
        {"XPPriceEditF7", Qt::Key_Right, "XPEditF19", {}},
        {"XPPriceEditF7", Qt::Key_Left, "XPComboBoxF10", {}},
        {"XPPriceEditF7", Qt::Key_Up, "", {SteppedBy("XPPriceEditF7", tick)}},
        {"XPPriceEditF7", Qt::Key_Down, "", {SteppedBy("XPPriceEditF7", -tick)}},
        {"XPEditF19", Qt::Key_Return, "XPButtonF53", {}},
        {"XPEditF19", Qt::Key_Right, "XPButtonF53", {}},
        {"XPEditF19", Qt::Key_Left, "XPPriceEditF7", {}},
        {"XPEditF19", Qt::Key_Up, "", {SteppedBy("XPEditF19", 1)}},
        {"XPEditF19", Qt::Key_Up, "", {SteppedBy("XPEditF19", 1)}},
        {"XPEditF19", Qt::Key_Down, "", {SteppedBy("XPEditF19", -1)}},
        // Enter on 下单 stays there and sends nothing.
        {"XPButtonF53",
         Qt::Key_Return,
         "XPButtonF53",
         {Reads(
             "no order", [] { return std::to_string(GetTradeBooks().OrderBook.GetCount()); }, "0")}},
        {"XPButtonF53", Qt::Key_Right, "XPButtonF54", {}},
        {"XPButtonF53", Qt::Key_Left, "XPEditF19", {}},
        // Up and Down go on to the buttons: Qt moves the keyboard back and on in the Tab order.
        {"XPButtonF53", Qt::Key_Up, "XPEditF19", {NothingSent()}},
        {"XPButtonF53", Qt::Key_Down, "XPCheckBoxF4", {NothingSent()}},
        {"XPButtonF54", Qt::Key_Return, "XPButtonF53", {}},
        {"XPButtonF54", Qt::Key_Left, "XPButtonF53", {}},
        // Right, Up and Down go on to 查询: Qt moves the keyboard on (Right, Down) or back (Up) in the Tab
        // order, out of the strip.
        {"XPButtonF54", Qt::Key_Right, next, {}},
        {"XPButtonF54", Qt::Key_Up, "XPCheckBoxF5", {}},
        {"XPButtonF54", Qt::Key_Down, next, {}},
        // Up and Down go on to the contract box: the contract before, then the one after it again.
        {"XPComboBoxF1", Qt::Key_Up, "", {ItemStepped("XPComboBoxF1", -1)}},
        {"XPComboBoxF1", Qt::Key_Down, "", {ItemStepped("XPComboBoxF1", 1)}},
    };
}

// 屏蔽行情快捷键 ticked or cleared, with a click where it is not so.
void KeepTheQuoteKeys(e2e::Driver& d, bool keep) {
    auto* box = Named<QCheckBox>(d, "XPCheckBoxF4");
    ASSERT_TRUE(box);
    if (d.Ui([&] { return box->isChecked(); }) != keep) d.Click(box);
    ASSERT_TRUE(d.WaitFor(std::string("屏蔽行情快捷键 ") + (keep ? "ticked" : "cleared"),
                          [&] { return box->isChecked() == keep; }));
}

// The table's gate, 屏蔽行情快捷键: cleared, the table still answers the keys in the strip, and the keys
// pressed over the quote list go on to the frame (a letter opens the keyboard search, F12 hides and shows
// the trading panel); ticked, those keys stop before the frame.
void PressTheGate(e2e::Driver& d, const std::string& contract, const std::string& where) {
    TMFrame* frame = d.Ui([] { return GetTradePanelForm()->Frame(); });
    KeepTheQuoteKeys(d, false);
    PressAll(d,
             {{"XPComboBoxF1", Qt::Key_Return, "XPComboBoxF9", {}},
              {"XPButtonF54", Qt::Key_Left, "XPButtonF53", {}}},
             where + " (屏蔽行情快捷键 cleared)");
    ASSERT_TRUE(ClickTheContractInTheQuoteList(d, contract));
    EXPECT_TRUE(e2e::keys::TheFrameKeysAct(d, frame, where + ", 屏蔽行情快捷键 cleared", false));
    KeepTheQuoteKeys(d, true);
    ASSERT_TRUE(ClickTheContractInTheQuoteList(d, contract));
    const e2e::keys::FrameLook before = Behind(d);
    d.TypeLater(e2e::keys::KeyTarget(d, frame), QStringLiteral("k"));
    d.KeyLater(e2e::keys::KeyTarget(d, frame), Qt::Key_F12);
    e2e::keys::Settle(d);
    EXPECT_TRUE(Behind(d) == before) << where << ", 屏蔽行情快捷键 ticked: before: " << before.Text()
                                     << "\nafter: " << Behind(d).Text();
    // A search that opened all the same is closed again.
    if (d.Ui([] { return KeyboardSearchPopup() && KeyboardSearchPopup()->isVisible(); })) {
        d.KeyLater(KeyboardSearchPopup()->Edit1, Qt::Key_Escape);
        d.WaitFor("the search closed", [] { return !KeyboardSearchPopup()->isVisible(); });
    }
}

} // namespace

// Logged in with the quick order panel, 一键下单 turned off: the panel's table, docked and floating, with
// its gate 屏蔽行情快捷键.
E2E_TEST(TradePanelKeys, TheQuickOrderPanelDockedAndFloating) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    UseInterface(s, "2");
    s.StartServers();
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* oneClick = Named<QCheckBox>(d, "XPCheckBoxF5");
        ASSERT_TRUE(oneClick);
        ASSERT_TRUE(d.WaitFor("the quick order panel", [&] { return oneClick->isVisible(); }));
        if (d.Ui([&] { return oneClick->isChecked(); })) d.Click(oneClick);
        ASSERT_TRUE(d.WaitFor("the entry usable", [] {
            QWidget* f1 = GetTradePanelForm()->findChild<QWidget*>("XPComboBoxF1");
            return f1 && f1->isEnabled();
        }));
        auto* contract = Named<QComboBox>(d, "XPComboBoxF1");
        Edit(d, contract->lineEdit(), rb);
        d.Key(contract->lineEdit(), Qt::Key_Tab);
        const double tick = d.Ui([&] {
            const CContractInfo* e = FindContract(rb.c_str());
            return e && e->PriceTick > 0 ? e->PriceTick : 1.0;
        });
        Edit(d, Named<QLineEdit>(d, "XPPriceEditF7"), Price(std::round(LastPrice(d, rb) / tick) * tick));
        for (const char* where : {"docked", "floating"}) {
            SCOPED_TRACE(where);
            if (std::string(where) == "floating") {
                Float(d);
                if (::testing::Test::HasFatalFailure()) return;
            }
            // None of the keys the table takes reaches the frame behind.
            const e2e::keys::FrameLook before = Behind(d);
            PressAll(d,
                     QuickPanelTable(tick, where == std::string("docked") ? "XPTreeView1" : "XPTabControl1"),
                     where);
            EXPECT_TRUE(Behind(d) == before)
                << "before: " << before.Text() << "\nafter: " << Behind(d).Text();
            PressTheGate(d, rb, where);
            if (::testing::Test::HasFatalFailure()) return;
            d.SaveShot(GetTradePanelForm(), std::string("trade_keys_quick_") + where);
        }
    });
}
