// The keys of the normal and the keyboard order panels: what a key does with the focus on a control of
// the panel (by the control's name). The panels' key handling asks this table and carries the answer out.
#pragma once

#include <string>

enum class PanelKey { Enter, Up, Down, Left, Right, Digit, Period, Plus, Other };

struct PanelKeyAction {
    enum Kind {
        Pass,           // the key goes on to the control
        Swallow,        // the key goes no further
        Focus,          // the focus moves to target; swallowed
        Quantity,       // the quantity steps by value (-1 or +1); swallowed
        PriceSpin,      // the price spin by value (-1 down, +1 up); swallowed
        SelectLimit,    // the price type box selects its limit item when another is selected; swallowed
        SelectOffset,   // the offset box selects item value when another is selected and applies it
        Order,          // the keyboard panel's order key value (1..6); swallowed
        CancelAll,      // 全部撤单; swallowed
        ConditionOrder, // a new condition order; swallowed
        Query,          // 查可开; swallowed
    };
    Kind kind = Pass;
    std::string target;
    int value = 0;
};

// panel: 0 the normal panel (Panel1012), 1 the keyboard panel (Panel12), 2 the quick order panel's strip
// (PanelF22), 3 the quick-deal bar (PanelQuickDeal); focus: the name of the control
// with the focus (the contract box's name for its edit); digit: the digit of a Digit key; priceEnabled:
// the panel's price edit is enabled; keyboardMode: KeyboardPanelMode.
PanelKeyAction PanelKeyOf(int panel, const std::string& focus, PanelKey key, int digit, bool priceEnabled,
                          bool keyboardMode);
// The control is one of the keypad's (OwnerDrawPanel1 and its nine buttons).
bool IsKeypadControl(const std::string& name);
