// The trading panel's key tables: what a key does with the focus on a control of the normal and the keyboard
// order panels, the quick order panel and the login page (by the control's name), and which node of the
// trading navigation a function key chooses. The frame's key routing asks these tables (through the trading
// panel's part of it) and carries the answer out.
#pragma once

#include <cstdint>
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

// The table key of a virtual key code: Enter, the four arrows, a digit of the main keyboard or the numeric
// pad (*digit its value), the point and the plus of either; Other for any other key.
PanelKey PanelKeyOfVirtualKey(uint32_t vk, int* digit);

// The login page's table (Enter, Up and Down; focus: the name of the control with the focus, the account
// box's name for its edit): Focus, Swallow or Pass.
PanelKeyAction LoginPageKeyOf(const std::string& focus, PanelKey key);

// The quick order panel's table (Enter, Right and Left along its entry, Up and Down on the price and the
// quantity); entryHidden: the entry part (PanelF24) is hidden. Focus, Quantity (+1 Up, -1 Down), PriceSpin
// or Pass.
PanelKeyAction QuickPanelKeyOf(const std::string& focus, PanelKey key, bool entryHidden);

// The trading navigation's function keys: F1 to F6 choose the nodes 0 to 5, F8 node 6 and F9 node 7; F7
// chooses the node already selected (kTreeNodeSelected); -1 for any other key.
constexpr int kTreeNodeSelected = -2;
int TradeTreeNodeOfKey(uint32_t vk);
