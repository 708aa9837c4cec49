// The keys of the quick order panel's strip and of the floating quick-deal bar, as a user presses them:
// Enter and the arrows walk each strip's controls in their order, up and down step the quantity.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/TradePanelForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

// One row of a walk table: with the focus on the control named from, pressing key must put it on
// the one named to. Equal names mean an end of the strip, where the focus stays, as with Left on
// XPComboBoxF1.
struct Move {
    const char* from;
    Qt::Key key;
    const char* to;
};

// The control of that name in the window of the trading panel or of the main window.
QWidget* Control(e2e::Driver& d, QWidget* frame, const char* name) {
    // The trading panel is searched first, so a name found in both windows gives the panel's
    // control; a name found in neither gives null, which Walk checks and Step does not.
    return d.Ui([&]() -> QWidget* {
        QWidget* w = GetTradePanelForm()->findChild<QWidget*>(QString::fromLatin1(name));
        return w ? w : frame->findChild<QWidget*>(QString::fromLatin1(name));
    });
}

// Where the keys go: a contract box's edit for the box.
QWidget* KeyTarget(QWidget* w) {
    // An editable combo box hands the focus to its inner edit, so keys have to be sent there; a
    // combo without an edit takes them itself.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) return combo->lineEdit();
    return w;
}

// The name of the control with the focus in w's window (a contract box's edit answers by the box).
std::string FocusIn(e2e::Driver& d, QWidget* w) {
    return d.Ui([&] {
        // Asks the window for its focus widget rather than the application, so the answer does not
        // depend on which window is active.
        QWidget* f = w->window()->focusWidget();
        if (!f) return std::string("<none>");
        // Only the box's own edit is renamed to the box; any other child of a combo answers by its
        // own name.
        if (auto* combo = qobject_cast<QComboBox*>(f->parentWidget()); combo && combo->lineEdit() == f)
            return combo->objectName().toStdString();
        return f->objectName().toStdString();
    });
}

// Presses each move's key with the focus on its control and checks where the focus went.
void Walk(e2e::Driver& d, QWidget* frame, const std::vector<Move>& moves) {
    // Each move sets its own starting focus, so one that ends in the wrong place does not upset
    // the next. A missing control ends this walk only, since the assertion returns from Walk and
    // not from its caller.
    for (const Move& m : moves) {
        QWidget* from = Control(d, frame, m.from);
        ASSERT_TRUE(from) << m.from;
        d.Ui([&] {
            from->window()->activateWindow();
            KeyTarget(from)->setFocus(Qt::OtherFocusReason);
            return 0;
        });
        d.Key(KeyTarget(from), m.key);
        EXPECT_TRUE(d.WaitFor(
            "the focus moved", [&] { return FocusIn(d, from) == m.to; }, 5000))
            << m.from << " key " << m.key << ": " << FocusIn(d, from) << ", not " << m.to;
    }
}

// Up and down in a quantity box step it by one; the box's text afterwards.
std::string Step(e2e::Driver& d, QWidget* frame, const char* box, Qt::Key key) {
    // The name must belong to an existing QLineEdit: the pointer is used unchecked and cast
    // statically below.
    QWidget* w = Control(d, frame, box);
    d.Ui([&] {
        w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        return 0;
    });
    d.Key(w, key);
    // Read straight after the key with no wait, so the step has to be complete when Key returns.
    return d.Ui([&] { return static_cast<QLineEdit*>(w)->text().toStdString(); });
}

} // namespace

E2E_TEST(QuickStripKeys, TheQuickOrderPanelsKeysWalkItsStripAndStepTheQuantity) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 150000});
    UseOrderInterface(s, "2");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        auto* contract = Named<QComboBox>(d, "XPComboBoxF1");
        ASSERT_TRUE(d.WaitFor("the quick order panel", [&] { return contract->isVisible(); }));
        // Without one-click orders the whole strip takes the keyboard.
        if (!d.Ui([&] { return contract->isEnabled(); })) d.Click(Named<QCheckBox>(d, "XPCheckBoxF5"));
        // The box is clicked only when the strip is disabled, because a click on an already
        // switched box would turn it the other way. If the strip was enabled from the start, this
        // wait passes at once.
        ASSERT_TRUE(d.WaitFor("the strip enabled", [&] { return contract->isEnabled(); }));
        // The order is F1, F9, F10, F7, F19, F53, F54 by the numbers in the names. Enter is
        // followed as far as XPButtonF53, Right one further to XPButtonF54, and Left all the way
        // back.
        Walk(d, frame,
             {{"XPComboBoxF1", Qt::Key_Return, "XPComboBoxF9"},
              {"XPComboBoxF9", Qt::Key_Return, "XPComboBoxF10"},
              {"XPComboBoxF10", Qt::Key_Return, "XPPriceEditF7"},
              {"XPPriceEditF7", Qt::Key_Return, "XPEditF19"},
              {"XPEditF19", Qt::Key_Return, "XPButtonF53"},
              {"XPComboBoxF1", Qt::Key_Right, "XPComboBoxF9"},
              {"XPComboBoxF9", Qt::Key_Right, "XPComboBoxF10"},
              {"XPComboBoxF10", Qt::Key_Right, "XPPriceEditF7"},
              {"XPPriceEditF7", Qt::Key_Right, "XPEditF19"},
              {"XPEditF19", Qt::Key_Right, "XPButtonF53"},
              {"XPButtonF53", Qt::Key_Right, "XPButtonF54"},
              {"XPButtonF54", Qt::Key_Left, "XPButtonF53"},
              {"XPButtonF53", Qt::Key_Left, "XPEditF19"},
              {"XPEditF19", Qt::Key_Left, "XPPriceEditF7"},
              {"XPPriceEditF7", Qt::Key_Left, "XPComboBoxF10"},
              {"XPComboBoxF10", Qt::Key_Left, "XPComboBoxF9"},
              {"XPComboBoxF9", Qt::Key_Left, "XPComboBoxF1"},
              {"XPComboBoxF1", Qt::Key_Left, "XPComboBoxF1"}});
        d.Ui([] {
            // A known start for the chain below, where each step works on the text the last one
            // left: 1, 2, 3, 2, 1, and 1 again at the lower limit.
            TradeView().SetText(TradeCtl::XPEditF19, "1");
            return 0;
        });
        EXPECT_EQ(Step(d, frame, "XPEditF19", Qt::Key_Up), "2");
        EXPECT_EQ(Step(d, frame, "XPEditF19", Qt::Key_Up), "3");
        EXPECT_EQ(Step(d, frame, "XPEditF19", Qt::Key_Down), "2");
        EXPECT_EQ(Step(d, frame, "XPEditF19", Qt::Key_Down), "1");
        EXPECT_EQ(Step(d, frame, "XPEditF19", Qt::Key_Down), "1") << "never below one lot";
    });
}

E2E_TEST(QuickStripKeys, TheQuickDealBarsKeysWalkItsNineControlsAndStepTheQuantity) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 150000});
    UseOrderInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        // The bar is looked up anew on each try and may be null until it exists; the walk needs
        // both the panel floating and the bar visible.
        ASSERT_TRUE(d.WaitFor("the floating panel and the bar", [&] {
            QWidget* bar = frame->findChild<QWidget*>("PanelQuickDeal");
            return panel->Floating() && bar && bar->isVisible();
        }));
        // Whether the price box is enabled decides the path, since the keys pass over it when it
        // is disabled.
        const bool priceOn = d.Ui([&] { return Control(d, frame, "XPPriceEdit2")->isEnabled(); });
        // With the price box on, Enter in XPEdit12 leads to XPPriceEdit2; with it off, straight to
        // XPButton42.
        const char* afterQuantity = priceOn ? "XPPriceEdit2" : "XPButton42";
        // These rows hold in both cases. Left from XPButton42 is not among them because its target
        // depends on the price box. The buttons run 42, 45, 47, 43, 44, 46, not in the order of
        // their numbers.
        Walk(d, frame,
             {{"XPComboBox8", Qt::Key_Return, "XPEdit12"},
              {"XPEdit12", Qt::Key_Return, afterQuantity},
              {"XPComboBox8", Qt::Key_Right, "XPEdit12"},
              {"XPEdit12", Qt::Key_Right, afterQuantity},
              {"XPButton42", Qt::Key_Right, "XPButton45"},
              {"XPButton45", Qt::Key_Right, "XPButton47"},
              {"XPButton47", Qt::Key_Right, "XPButton43"},
              {"XPButton43", Qt::Key_Right, "XPButton44"},
              {"XPButton44", Qt::Key_Right, "XPButton46"},
              {"XPButton46", Qt::Key_Right, "XPButton46"},
              {"XPButton46", Qt::Key_Left, "XPButton44"},
              {"XPButton44", Qt::Key_Left, "XPButton43"},
              {"XPButton43", Qt::Key_Left, "XPButton47"},
              {"XPButton47", Qt::Key_Left, "XPButton45"},
              {"XPButton45", Qt::Key_Left, "XPButton42"},
              {"XPEdit12", Qt::Key_Left, "XPComboBox8"},
              {"XPComboBox8", Qt::Key_Left, "XPComboBox8"}});
        // The moves into and out of the price box, which can take the focus only while enabled;
        // the step into it from XPEdit12 is already covered above through afterQuantity.
        if (priceOn)
            Walk(d, frame,
                 {{"XPPriceEdit2", Qt::Key_Return, "XPButton42"},
                  {"XPPriceEdit2", Qt::Key_Right, "XPButton42"},
                  {"XPButton42", Qt::Key_Left, "XPPriceEdit2"},
                  {"XPPriceEdit2", Qt::Key_Left, "XPEdit12"}});
        // Up and down step the order panel's quantity, which the bar shows.
        d.Ui([] {
            // Both boxes start at the same quantity, so a 2 in XPEdit1001 afterwards can only come
            // from the key pressed in the bar.
            TradeView().SetText(TradeCtl::XPEdit1001, "1");
            TradeView().SetText(TradeCtl::XPEdit12, "1");
            return 0;
        });
        EXPECT_EQ(Step(d, frame, "XPEdit12", Qt::Key_Up), "2");
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1001); }), "2");
        EXPECT_EQ(Step(d, frame, "XPEdit12", Qt::Key_Down), "1");
        EXPECT_EQ(Step(d, frame, "XPEdit12", Qt::Key_Down), "1") << "never below one lot";
    });
}
