// The trading panel's keys in the frame's key routing.
#include "trading/orders/TradePanelKeys.h"

#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/AppMessages.h"
#include "platform/Messages.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/PanelKeys.h"
#include "trading/orders/QuickKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The hot-key command of the trading panel (网上交易).
constexpr int kTradeCommand = 48;

bool Inside(const QWidget* outer, const QWidget* w) {
    return outer && w && (outer == w || outer->isAncestorOf(w));
}

// The main window, or the trading panel's own window while it floats, has the keys.
bool InFrameWindows(const TradePanelForm* f, const QWidget* w) {
    if (!f || !w) return false;
    const QWidget* top = w->window();
    return top == f->window() || (f->Frame() && top == static_cast<const QWidget*>(f->Frame()));
}

// The name a control answers to in the tables: the edit of an editable box answers by the box's name.
std::string TableName(const QWidget* w) {
    if (auto* box = qobject_cast<const QComboBox*>(w->parentWidget()); box && box->lineEdit() == w)
        return box->objectName().toStdString();
    return w->objectName().toStdString();
}

// The order panel (0 normal, 1 keyboard) a control is in, -1 for none.
int OrderPanelOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("Panel1012")) return 0;
        if (w->objectName() == QLatin1String("Panel12")) return 1;
    }
    return -1;
}

QWidget* Named(QWidget* home, const std::string& name) {
    return home->findChild<QWidget*>(QString::fromStdString(name));
}

// The floating quick-deal bar a control is in (a window of its own, beside the trading panel), or null.
QWidget* QuickDealBarOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("PanelQuickDeal")) return w;
    return nullptr;
}

// The navigation's function keys: the node a key chooses; a node other than the selected one is navigated
// to once the key is through (the entry may open a dialog or ask a question).
bool TreeKey(TradePanelForm* f, uint32_t vk) {
    const int node = TradeTreeNodeOfKey(vk);
    if (node == -1) return false;
    QTreeWidget* nav = f->NavigationTree();
    if (!nav) return true;
    const int selected = nav->currentItem() ? nav->indexOfTopLevelItem(nav->currentItem()) : -1;
    const int chosen = node == kTreeNodeSelected ? selected : node;
    if (chosen < 0 || chosen == selected || chosen >= nav->topLevelItemCount()) return true;
    const int entry = nav->topLevelItem(chosen)->data(0, Qt::UserRole).toInt();
    QPointer<TradePanelForm> form(f);
    QTimer::singleShot(0, f, [form, entry] {
        if (form) form->Navigate(entry);
    });
    return true;
}

// The quantity box of a panel (0 normal, 1 keyboard, 2 quick) steps by its spin's increment, within the
// spin's range; the spin takes the new value.
void StepQuantity(TradePanelForm* f, int panel, int direction) {
    static const char* const kEdits[] = {"XPEdit1001", "XPEdit1", "XPEditF19"};
    static const char* const kSpins[] = {"UpDown1001", "UpDown1", "XPUpDownF13"};
    auto* edit = f->findChild<QLineEdit*>(QLatin1String(kEdits[panel]));
    if (!edit) return;
    auto* spin = f->findChild<QSpinBox*>(QLatin1String(kSpins[panel]));
    const int low = spin ? spin->minimum() : 1, high = spin ? spin->maximum() : 32767;
    const int step = spin ? spin->singleStep() : 1;
    const int value = std::clamp(edit->text().toInt() + direction * step, low, high);
    edit->setText(QString::number(value));
    if (spin) spin->setValue(value);
    if (panel != 2) SyncQuickDealBar(false, true, false);
}

// Carries a table's answer out for the panel (0 normal, 1 keyboard, 2 quick, 3 the quick-deal bar, -1 the
// login page; home: the window whose controls the table names): true when the key is taken. A control the
// key would move to that cannot take the keyboard (hidden or disabled, such as the code box of a locked
// panel) leaves Enter to the control it is pressed in and stops the other keys.
bool Carry(TradePanelForm* f, int panel, PanelKey key, const PanelKeyAction& a, QWidget* home = nullptr) {
    switch (a.kind) {
    case PanelKeyAction::Pass:
        return false;
    case PanelKeyAction::Swallow:
        return true;
    case PanelKeyAction::Focus: {
        QWidget* to = Named(home ? home : f, a.target);
        if (!to || !to->isVisible() || !to->isEnabled()) return key != PanelKey::Enter;
        to->setFocus(Qt::OtherFocusReason);
        return true;
    }
    case PanelKeyAction::Quantity:
        // The bar steps the quantity of the order panel it stands for (and shows it).
        if (panel == 3)
            StepQuantity(f, OrderUiMode == 1 ? 1 : 0, a.value);
        else if (panel >= 0)
            StepQuantity(f, panel, a.value);
        return true;
    case PanelKeyAction::PriceSpin:
        if (panel == 3)
            BarPriceSpin(a.value);
        else if (panel >= 0)
            PriceSpin(panel, a.value);
        return true;
    case PanelKeyAction::SelectLimit:
        if (auto* box = f->findChild<QComboBox*>(panel == 1 ? "ComboBox5" : "ComboBox1005");
            box && box->currentIndex() != 0) {
            box->setCurrentIndex(0);
            emit box->activated(0);
        }
        return true;
    case PanelKeyAction::SelectOffset:
        if (auto* box = f->findChild<QComboBox*>("ComboBox1002");
            box && a.value < box->count() && box->currentIndex() != a.value) {
            box->setCurrentIndex(a.value);
            ApplyOffsetChoice();
        }
        return true;
    case PanelKeyAction::Order:
        KeyboardOrderKey(a.value);
        return true;
    case PanelKeyAction::CancelAll:
        CancelAllOrders();
        return true;
    case PanelKeyAction::ConditionOrder:
        // The dialog is modal: it opens once the key is through.
        QTimer::singleShot(0, [] { NewConditionOrderFromPanel(); });
        return true;
    case PanelKeyAction::Query:
        KeyboardQueryClick(true);
        return true;
    }
    return false;
}

// The order panels', the quick order panel's and the login page's tables.
bool TableKey(TradePanelForm* f, QWidget* focus, uint32_t vk) {
    int digit = 0;
    const PanelKey key = PanelKeyOfVirtualKey(vk, &digit);
    if (key == PanelKey::Other) return false;
    const TradePanelState& st = TradePanel();
    const std::string name = TableName(focus);
    if (QWidget* bar = QuickDealBarOf(focus)) {
        if (st.locked || st.page < PAGE_TRADING) return false;
        QWidget* price = Named(bar, "XPPriceEdit2");
        return Carry(f, 3, key, PanelKeyOf(3, name, key, digit, price && price->isEnabled(), KeyboardPanelMode), bar);
    }
    if (!st.locked && st.page >= PAGE_TRADING) {
        if (OrderUiMode == 2) {
            // The quick order panel's table, while 屏蔽行情快捷键 is ticked or the keys are in the panel.
            auto* keep = f->findChild<QCheckBox*>("XPCheckBoxF4");
            if (!(keep && keep->isChecked()) && !Inside(Named(f, "PanelF22"), focus)) return false;
            QWidget* entry = Named(f, "PanelF24");
            return Carry(f, 2, key, QuickPanelKeyOf(name, key, entry && !entry->isVisible()));
        }
        const int panel = OrderPanelOf(focus);
        if (panel < 0 || !Inside(f, focus)) return false;
        QWidget* price = Named(f, panel == 1 ? "XPEdit2" : "XPEdit1002");
        return Carry(f, panel, key,
                     PanelKeyOf(panel, name, key, digit, price && price->isEnabled(), KeyboardPanelMode));
    }
    if (!Inside(Named(f, "Panel11"), focus)) return false;
    return Carry(f, -1, key, LoginPageKeyOf(name, key));
}

} // namespace

bool TradePanelKeyDown(QWidget* focus, uint32_t* vk, const TradePanelKeyPress& press) {
    TradePanelForm* f = GetTradePanelForm();
    if (!f || !focus || *vk == 0) return false;
    const TradePanelState& st = TradePanel();
    const bool inPanel = Inside(f, focus);
    bool taken = false;
    // The navigation's function keys, on a logged-in, unlocked page.
    if (inPanel && !st.locked && st.page >= PAGE_TRADING) taken = TreeKey(f, *vk);
    // The tables take no key with Ctrl or Alt: those are the edit boxes' and the hot keys'.
    if (!taken && !press.ctrl && !press.alt) taken = TableKey(f, focus, *vk);
    // The one-click display's quick-order keys act from the main window and the trading panel; typed text
    // stays with the edit box that has the focus.
    if (!taken && !press.ctrl && !press.alt && InFrameWindows(f, focus) &&
        !(plat::IsTextInput(focus) && focus->isEnabled()))
        taken = OneClickKey(*vk, press.repeat);
    // Floating, the panel keeps its keys from the main window's hot keys; the key of the trading command
    // that shows and hides it is its own, and hides it.
    if (!taken && inPanel && f->Floating() && f->isVisible()) {
        HotkeyState state;
        state.ctrl = press.ctrl;
        state.shift = press.shift;
        state.alt = press.alt;
        if (MatchHotKey(*vk, state) == kTradeCommand) {
            f->Hide();
            taken = true;
        }
    }
    if (taken) *vk = 0;
    return taken;
}
