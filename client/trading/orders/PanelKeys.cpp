// The order panels' key tables.
#include "trading/orders/PanelKeys.h"

#include "platform/Messages.h"

#include <initializer_list>
#include <iterator>

namespace {

using A = PanelKeyAction;

// A focus move: the target is a control's object name and the value stays 0.
A To(const char* target) {
    return A{A::Focus, target, 0};
}
// An action without a target; the value carries what the kind needs, such as a step of 1 or -1, a
// digit or a list index.
A Do(A::Kind kind, int value = 0) {
    return A{kind, std::string(), value};
}

// One row of a focus table: the targets of Enter, Up, Down, Left and Right; null: swallowed, "" passed.
struct Row {
    // Compared with the focused control's name by exact match.
    const char* focus;
    const char* enter;
    const char* up;
    const char* down;
    const char* left;
    const char* right;
};

// The two differ in effect: a passed key goes on to the control, a swallowed one ends here.
// Resolve has to test for null before it builds a string from the cell.
constexpr const char* kPass = "";
constexpr const char* kSwallow = nullptr;
// Placeholders resolved by the price edit's enabled state.
constexpr const char* kPrice = "@price";
// The name after the bar takes the focus when the price edit is disabled. Plain kPrice has no such
// part and falls back to ComboBox5.
constexpr const char* kPriceOrQuery = "@price|XPButton39";
constexpr const char* kPriceOrBuy = "@price|XPButton1032";
constexpr const char* kPriceOrType = "@price|ComboBox1005";

// Left and right of XPEdit1 and XPEdit2 are not read from this table, because PanelKeyOf turns
// them into steps first. Enter passes on every button row, so the focused button gets it.
const Row kKeyboardRows[] = {
    {"ComboBox1", "XPEdit1", kSwallow, "XPEdit1", kPass, kPass},
    {"XPEdit1", kPrice, "ComboBox1", kPrice, kSwallow, kSwallow}, // left/right step the quantity
    {"ComboBox5", kPriceOrQuery, "XPEdit1", kPriceOrQuery, kSwallow, kSwallow},
    {"XPEdit2", "XPButton39", "XPEdit1", "XPButton39", kSwallow, kSwallow}, // left/right spin the price
    {"XPEdit6", "ComboBox1", "ComboBox1", "ComboBox1", kSwallow, kSwallow},
    {"XPButton33", kPass, kPrice, "XPButton32", kSwallow, "XPButton34"},
    {"XPButton34", kPass, kPrice, "XPButton2", "XPButton33", "XPButton37"},
    {"XPButton37", kPass, kPrice, "XPButton35", "XPButton34", kSwallow},
    {"XPButton32", kPass, "XPButton33", "XPButton38", kSwallow, "XPButton2"},
    {"XPButton2", kPass, "XPButton34", "XPButton39", "XPButton32", "XPButton35"},
    {"XPButton35", kPass, "XPButton37", "XPButton39", "XPButton2", kSwallow},
    {"XPButton38", kPass, "XPButton32", kSwallow, kSwallow, "XPButton39"},
    {"XPButton39", kPass, "XPButton2", kSwallow, "XPButton38", kSwallow},
};

// One vertical chain: contract, offset, quantity, price type, price, then the two order buttons.
// Up at the top and Down at the bottom are swallowed, so the focus does not wrap.
const Row kNormalRows[] = {
    {"ComboBox1001", "ComboBox1002", kSwallow, "ComboBox1002", kSwallow, kSwallow},
    {"ComboBox1002", "XPEdit1001", "ComboBox1001", "XPEdit1001", kSwallow, kSwallow},
    {"XPEdit1001", "ComboBox1005", "ComboBox1002", "ComboBox1005", kSwallow, kSwallow},
    {"ComboBox1005", kPriceOrBuy, "XPEdit1001", kPriceOrBuy, kSwallow, kSwallow},
    {"XPEdit1002", "XPButton1032", "ComboBox1005", "XPButton1032", kSwallow, kSwallow},
    {"XPButton1032", kPass, kPriceOrType, "XPButton1033", kSwallow, kSwallow},
    {"XPButton1033", kPass, "XPButton1032", kSwallow, kSwallow, kSwallow},
};

// The floating quick-deal bar: Enter walks contract, quantity, price (when enabled) and 买订立; the arrows
// walk the bar's nine controls in their order on the bar.
constexpr const char* kBarPrice = "@barprice|XPButton42";
// Used going left from XPButton42: a disabled price box is stepped over to the quantity box.
constexpr const char* kBarPriceBack = "@barprice|XPEdit12";
// The up and down cells are placeholders: StripKeyOf answers both keys before it looks here and
// reads only enter, left and right.
const Row kBarRows[] = {
    {"XPComboBox8", "XPEdit12", kPass, kPass, kSwallow, "XPEdit12"},
    {"XPEdit12", kBarPrice, kPass, kPass, "XPComboBox8", kBarPrice},
    {"XPPriceEdit2", "XPButton42", kPass, kPass, "XPEdit12", "XPButton42"},
    {"XPButton42", kPass, kPass, kPass, kBarPriceBack, "XPButton45"},
    {"XPButton45", kPass, kPass, kPass, "XPButton42", "XPButton47"},
    {"XPButton47", kPass, kPass, kPass, "XPButton45", "XPButton43"},
    {"XPButton43", kPass, kPass, kPass, "XPButton47", "XPButton44"},
    {"XPButton44", kPass, kPass, kPass, "XPButton43", "XPButton46"},
    {"XPButton46", kPass, kPass, kPass, "XPButton44", kSwallow},
};

// Turns a table cell into an action. For panel 1, "@price|XPButton39" gives XPEdit2 while the
// price is enabled and XPButton39 otherwise; a cell without a placeholder is itself the target.
A Resolve(const char* cell, int panel, bool priceEnabled) {
    if (!cell) return Do(A::Swallow);
    const std::string c = cell;
    if (c.empty()) return Do(A::Pass);
    // Only the "@price" cells use this; the bar's price box is named in its own branch below.
    const char* price = panel == 1 ? "XPEdit2" : "XPEdit1002";
    // rfind from position 0 is a prefix test; the prefix is 10 characters long, so substr(10)
    // leaves the fallback name.
    if (c.rfind("@barprice|", 0) == 0)
        return priceEnabled ? To("XPPriceEdit2") : A{A::Focus, c.substr(10), 0};
    if (c == kPrice) return To(priceEnabled ? price : "ComboBox5");
    // The same scheme with a 7-character prefix. A new placeholder needs a branch above the last
    // line, or its text would be taken for a control name.
    if (c.rfind("@price|", 0) == 0) return priceEnabled ? To(price) : A{A::Focus, c.substr(7), 0};
    return To(cell);
}

bool Is(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

} // namespace

// OwnerDrawPanel1 and XPButton58 count as keypad for the digit, period and plus commands but have
// no row in kKeyboardRows, so on them the arrows are swallowed and Enter passes.
bool IsKeypadControl(const std::string& name) {
    return Is(name, {"OwnerDrawPanel1", "XPButton32", "XPButton2", "XPButton35", "XPButton33", "XPButton34",
                     "XPButton37", "XPButton38", "XPButton39", "XPButton58"});
}

namespace {

// The quick-deal bar (3): its quantity and price boxes step with up and down, Enter and the arrows walk
// its row; every other key goes on. (The quick order panel's strip answers by QuickPanelKeyOf.)
PanelKeyAction StripKeyOf(int panel, const std::string& focus, PanelKey key, bool priceEnabled) {
    // The quantity and price boxes take Up as 1 and Down as -1; this comes before the filter
    // below, which passes both keys on for the other controls.
    const bool upDown = key == PanelKey::Up || key == PanelKey::Down;
    const int step = key == PanelKey::Up ? 1 : -1;
    if (upDown && focus == "XPEdit12") return Do(A::Quantity, step);
    if (upDown && focus == "XPPriceEdit2") return Do(A::PriceSpin, step);
    if (key != PanelKey::Enter && key != PanelKey::Left && key != PanelKey::Right) return Do(A::Pass);
    for (const Row& r : kBarRows) {
        if (focus != r.focus) continue;
        return Resolve(key == PanelKey::Enter  ? r.enter
                       : key == PanelKey::Left ? r.left
                                               : r.right,
                       panel, priceEnabled);
    }
    // A control outside the table passes its keys here, whereas PanelKeyOf swallows the arrows in
    // that case.
    return Do(A::Pass);
}

} // namespace

// Panel 0 is the normal panel, 1 the keyboard one, 2 the quick one and 3 the bar. The order of the
// tests matters: digits, period, plus and other keys return first, then the sideways steps, and
// only Enter and the remaining arrows reach the tables.
PanelKeyAction PanelKeyOf(int panel, const std::string& focus, PanelKey key, int digit, bool priceEnabled,
                          bool keyboardMode) {
    // With entryHidden false, Left from XPButtonF54 leads to XPButtonF53.
    if (panel == 2) return QuickPanelKeyOf(focus, key, false);
    if (panel == 3) return StripKeyOf(panel, focus, key, priceEnabled);
    // True only in panel 1, so the period and plus tests below need no panel check of their own
    // for it.
    const bool keypad = panel == 1 && IsKeypadControl(focus);
    // The one-key commands.
    if (key == PanelKey::Digit) {
        // Digits 1 to 6 carry their own number as the order value. 7 and 9 match nothing here or
        // further down and are passed on.
        if (panel == 1 && keypad && keyboardMode) {
            if (digit >= 1 && digit <= 6) return Do(A::Order, digit);
            if (digit == 0) return Do(A::CancelAll);
            if (digit == 8) return Do(A::ConditionOrder);
        }
        // The price type box has a different name in each panel; digits other than 1 and 3 go on
        // to it.
        const bool typeBox = focus == (panel == 1 ? "ComboBox5" : "ComboBox1005");
        if (typeBox && digit == 1) return Do(A::SelectLimit);
        if (typeBox && digit == 3) return Do(A::Swallow);
        // The digit is one-based and the action value zero-based: 1 selects entry 0, 3 selects
        // entry 2.
        if (panel == 0 && focus == "ComboBox1002" && digit >= 1 && digit <= 3)
            return Do(A::SelectOffset, digit - 1);
        // 1 stands for the buy button and 3 for the sell button. Only the move to the other button
        // is handled; the digit of the button already focused is passed on.
        if (panel == 0 && focus == "XPButton1033" && digit == 1) return To("XPButton1032");
        if (panel == 0 && focus == "XPButton1032" && digit == 3) return To("XPButton1033");
        return Do(A::Pass);
    }
    if (key == PanelKey::Period) return keypad && keyboardMode ? Do(A::Query) : Do(A::Pass);
    if (key == PanelKey::Plus) {
        if (panel != 1 || !keyboardMode) return Do(A::Pass);
        // Plus switches back and forth: from the keypad to the contract box, from anywhere else in
        // the panel to XPButton39.
        return To(keypad ? "ComboBox1" : "XPButton39");
    }
    // Has to return before the table lookup, where the switch's default case would treat the key
    // as Right.
    if (key == PanelKey::Other) return Do(A::Pass);
    // Left and right step the quantity and the price.
    const bool sideways = key == PanelKey::Left || key == PanelKey::Right;
    const int step = key == PanelKey::Right ? 1 : -1;
    // Answered before the table, so in these two boxes the sideways keys change the value instead
    // of moving the focus.
    if (sideways && focus == (panel == 1 ? "XPEdit1" : "XPEdit1001")) return Do(A::Quantity, step);
    if (sideways && focus == (panel == 1 ? "XPEdit2" : "XPEdit1002")) return Do(A::PriceSpin, step);
    const Row* rows = panel == 1 ? kKeyboardRows : kNormalRows;
    const size_t count = panel == 1 ? std::size(kKeyboardRows) : std::size(kNormalRows);
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        if (focus != r.focus) continue;
        switch (key) {
        case PanelKey::Enter:
            return Resolve(r.enter, panel, priceEnabled);
        case PanelKey::Up:
            return Resolve(r.up, panel, priceEnabled);
        case PanelKey::Down:
            return Resolve(r.down, panel, priceEnabled);
        case PanelKey::Left:
            return Resolve(r.left, panel, priceEnabled);
        // Right ends up here; the digit, period, plus and other keys have all returned above.
        default:
            return Resolve(r.right, panel, priceEnabled);
        }
    }
    // Any other control of the panel: Enter goes on, the arrows stop.
    return key == PanelKey::Enter ? Do(A::Pass) : Do(A::Swallow);
}

// Writes *digit only when it returns Digit and leaves it untouched otherwise, so the caller should
// set it beforehand. Both digit rows give the same result: '7' and VK_NUMPAD0 + 7 each yield 7.
PanelKey PanelKeyOfVirtualKey(uint32_t vk, int* digit) {
    // The virtual-key codes of the main digit row equal the characters '0' to '9'.
    if (vk >= '0' && vk <= '9') {
        *digit = static_cast<int>(vk - '0');
        return PanelKey::Digit;
    }
    if (vk >= plat::VK_NUMPAD0 && vk <= plat::VK_NUMPAD0 + 9) {
        *digit = static_cast<int>(vk - plat::VK_NUMPAD0);
        return PanelKey::Digit;
    }
    constexpr uint32_t kOemPlus = 0xBB, kOemPeriod = 0xBE; // the main keyboard's "=+" and "." keys
    switch (vk) {
    case plat::VK_RETURN:
        return PanelKey::Enter;
    case plat::VK_UP:
        return PanelKey::Up;
    case plat::VK_DOWN:
        return PanelKey::Down;
    case plat::VK_LEFT:
        return PanelKey::Left;
    case plat::VK_RIGHT:
        return PanelKey::Right;
    case plat::VK_DECIMAL:
    case kOemPeriod:
        return PanelKey::Period;
    case plat::VK_ADD:
    case kOemPlus:
        return PanelKey::Plus;
    default:
        return PanelKey::Other;
    }
}

// Handles only Enter, Up and Down; the cells hold plain names, so Resolve is not needed.
PanelKeyAction LoginPageKeyOf(const std::string& focus, PanelKey key) {
    // Targets of Enter, Up and Down (null: swallowed, "": passed).
    struct LoginRow {
        const char* focus;
        const char* enter;
        const char* up;
        const char* down;
    };
    static const LoginRow kRows[] = {
        {"XPEdit5", "XPEditSK1", "XPComboBox1", "XPEditSK1"},
        {"XPEditSK1", kPass, "XPEdit5", kSwallow},
        {"XPComboBox1", kPass, kSwallow, "XPEdit5"},
    };
    if (key != PanelKey::Enter && key != PanelKey::Up && key != PanelKey::Down) return Do(A::Pass);
    // The row for controls not listed: Enter goes on, while Up and Down are swallowed. Its empty
    // focus name is not compared with anything.
    const LoginRow other{"", kPass, kSwallow, kSwallow};
    const LoginRow* row = &other;
    for (const LoginRow& r : kRows)
        if (focus == r.focus) row = &r;
    const char* cell = key == PanelKey::Enter ? row->enter : key == PanelKey::Up ? row->up : row->down;
    // The null test must come first, since the next line dereferences the cell.
    if (!cell) return Do(A::Swallow);
    return *cell ? To(cell) : Do(A::Pass);
}

// Enter and Right walk the strip forward and Left walks it back. entryHidden matters only for Left
// from XPButtonF54, whose neighbour depends on whether the entry part shows.
PanelKeyAction QuickPanelKeyOf(const std::string& focus, PanelKey key, bool entryHidden) {
    // Targets of Enter, Right and Left (null: swallowed, "": passed); Up and Down pass except on the price
    // and the quantity.
    struct QuickRow {
        const char* focus;
        const char* enter;
        const char* right;
        const char* left;
    };
    // Enter on XPButtonF53 targets the button itself, so the focus stays there, and Enter on
    // XPButtonF54 leads back to it.
    static const QuickRow kRows[] = {
        {"XPComboBoxF1", "XPComboBoxF9", "XPComboBoxF9", kPass},
        {"XPComboBoxF9", "XPComboBoxF10", "XPComboBoxF10", "XPComboBoxF1"},
        {"XPComboBoxF10", "XPPriceEditF7", "XPPriceEditF7", "XPComboBoxF9"},
        {"XPPriceEditF7", "XPEditF19", "XPEditF19", "XPComboBoxF10"},
        {"XPEditF19", "XPButtonF53", "XPButtonF53", "XPPriceEditF7"},
        {"XPButtonF53", "XPButtonF53", "XPButtonF54", "XPEditF19"},
        {"XPButtonF54", "XPButtonF53", kPass, "@entry"},
    };
    const QuickRow* row = nullptr;
    for (const QuickRow& r : kRows)
        if (focus == r.focus) row = &r;
    // Unlike the login page, a control without a row gets all its keys passed on.
    if (!row) return Do(A::Pass);
    // Only the price and quantity edits use the vertical arrows, Up as 1 and Down as -1.
    if (key == PanelKey::Up || key == PanelKey::Down) {
        const int step = key == PanelKey::Up ? 1 : -1;
        if (focus == "XPPriceEditF7") return Do(A::PriceSpin, step);
        if (focus == "XPEditF19") return Do(A::Quantity, step);
        return Do(A::Pass);
    }
    // Digits, period, plus and other keys take the pass cell.
    const char* cell = key == PanelKey::Enter   ? row->enter
                       : key == PanelKey::Right ? row->right
                       : key == PanelKey::Left  ? row->left
                                                : kPass;
    if (!cell) return Do(A::Swallow);
    const std::string c = cell;
    if (c.empty()) return Do(A::Pass);
    // 查询's left neighbour: 锁系统 while the entry part is hidden, else 下单.
    if (c == "@entry") return To(entryHidden ? "XPButtonF55" : "XPButtonF53");
    return To(cell);
}

// F1 to F6 give 0 to 5. F7 gives kTreeNodeSelected instead of an index, so the numbers after it
// lag by one: F8 gives 6 and F9 gives 7. Every other key gives -1.
int TradeTreeNodeOfKey(uint32_t vk) {
    if (vk >= plat::VK_F1 && vk <= plat::VK_F1 + 5) return static_cast<int>(vk - plat::VK_F1);
    if (vk == plat::VK_F1 + 6) return kTreeNodeSelected;
    if (vk == plat::VK_F1 + 7) return 6;
    if (vk == plat::VK_F1 + 8) return 7;
    return -1;
}
