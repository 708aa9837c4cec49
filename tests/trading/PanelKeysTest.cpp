// The key tables of the normal and the keyboard order panels, the normal panel's tint by offset, the
// offset words of the installation, the idle lock and the bank page's notice.
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLogin.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/PanelKeys.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using A = PanelKeyAction;
// The rows of the focus tables use these shorthands; the digit, plus and period keys are spelled
// out in the digit table because their rows carry a digit and the keyboard mode as well.
constexpr PanelKey E = PanelKey::Enter, U = PanelKey::Up, D = PanelKey::Down, L = PanelKey::Left,
                   R = PanelKey::Right;

// One key press and the answer expected for it. Panel 0 is the normal panel and 1 the keyboard
// panel. The kind decides which of target and value is compared; in rows of other kinds those two
// are fillers.
struct KeyCase {
    int panel;
    const char* focus;
    PanelKey key;
    // When false, the price box cannot take the focus and a step that would land on it goes past:
    // Enter on ComboBox5 gives XPButton39 instead of XPEdit2.
    bool priceEnabled;
    A::Kind kind;
    const char* target; // for Focus
    int value;          // for Quantity, PriceSpin
};

// The rows share the same EXPECT lines, so a failure can be traced to its row only by this text.
// The key appears as the number of its enum value, not by name.
std::string Describe(const KeyCase& c) {
    return std::to_string(c.panel) + " " + c.focus + " key " + std::to_string(static_cast<int>(c.key)) +
           (c.priceEnabled ? "" : " (price disabled)");
}

// Runs the rows that need no digit. A row added here is tried with digit 0 and the keyboard mode
// on, whichever panel it names, so cases that depend on either belong in the digit table further
// down.
void Check(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        const A a = PanelKeyOf(c.panel, c.focus, c.key, 0, c.priceEnabled, true);
        EXPECT_EQ(a.kind, c.kind) << Describe(c);
        // An action of another kind has no target to compare, so its row leaves the text empty and
        // a wrong target there would not show.
        if (c.kind == A::Focus) EXPECT_EQ(a.target, c.target) << Describe(c);
        // The value is a signed step: -1 for Left and 1 for Right in the quantity and price boxes
        // of both panels.
        if (c.kind == A::Quantity || c.kind == A::PriceSpin) EXPECT_EQ(a.value, c.value) << Describe(c);
    }
}

} // namespace

// Down runs through ComboBox1001, ComboBox1002, XPEdit1001, ComboBox1005, XPEdit1002, XPButton1032
// and XPButton1033, and Up runs back. With the price disabled XPEdit1002 drops out in both
// directions: Enter on ComboBox1005 goes to XPButton1032, and Up from there returns to
// ComboBox1005. At both ends of the chain the arrow is swallowed, not wrapped round. Enter on
// XPButton1032 passes, so the button itself still receives it.
TEST(PanelKeys, NormalPanelMovesTheFocusByItsTable) {
    Check({
        {0, "ComboBox1001", E, true, A::Focus, "ComboBox1002", 0},
        {0, "ComboBox1001", D, true, A::Focus, "ComboBox1002", 0},
        {0, "ComboBox1001", U, true, A::Swallow, "", 0},
        {0, "ComboBox1001", L, true, A::Swallow, "", 0},
        {0, "ComboBox1002", E, true, A::Focus, "XPEdit1001", 0},
        {0, "ComboBox1002", U, true, A::Focus, "ComboBox1001", 0},
        {0, "XPEdit1001", D, true, A::Focus, "ComboBox1005", 0},
        {0, "XPEdit1001", U, true, A::Focus, "ComboBox1002", 0},
        {0, "XPEdit1001", L, true, A::Quantity, "", -1},
        {0, "XPEdit1001", R, true, A::Quantity, "", 1},
        {0, "ComboBox1005", E, true, A::Focus, "XPEdit1002", 0},
        {0, "ComboBox1005", E, false, A::Focus, "XPButton1032", 0},
        {0, "ComboBox1005", U, true, A::Focus, "XPEdit1001", 0},
        {0, "ComboBox1005", R, true, A::Swallow, "", 0},
        {0, "XPEdit1002", E, true, A::Focus, "XPButton1032", 0},
        {0, "XPEdit1002", U, true, A::Focus, "ComboBox1005", 0},
        {0, "XPEdit1002", L, true, A::PriceSpin, "", -1},
        {0, "XPEdit1002", R, true, A::PriceSpin, "", 1},
        {0, "XPButton1032", E, true, A::Pass, "", 0},
        {0, "XPButton1032", U, true, A::Focus, "XPEdit1002", 0},
        {0, "XPButton1032", U, false, A::Focus, "ComboBox1005", 0},
        {0, "XPButton1032", D, true, A::Focus, "XPButton1033", 0},
        {0, "XPButton1033", U, true, A::Focus, "XPButton1032", 0},
        {0, "XPButton1033", D, true, A::Swallow, "", 0},
        {0, "ComboBoxHedge2", E, true, A::Pass, "", 0},
        {0, "ComboBoxHedge2", D, true, A::Swallow, "", 0},
        {0, "XPButton1002", L, true, A::Swallow, "", 0},
    });
}

// The moves describe a keypad of three rows: 33, 34, 37 on top, then 32, 2, 35, then 38 and 39.
// Button 39 lies under both 2 and 35, so the way back is not always the way there: Down from 35
// gives 39, but Up from 39 gives 2. Enter on XPEdit1 goes straight to the price in XPEdit2, while
// Down with the price disabled stops at ComboBox5.
TEST(PanelKeys, KeyboardPanelMovesTheFocusAcrossTheKeypad) {
    Check({
        {1, "ComboBox1", E, true, A::Focus, "XPEdit1", 0},
        {1, "ComboBox1", U, true, A::Swallow, "", 0},
        {1, "ComboBox1", L, true, A::Pass, "", 0},
        {1, "ComboBox1", R, true, A::Pass, "", 0},
        {1, "XPEdit1", E, true, A::Focus, "XPEdit2", 0},
        {1, "XPEdit1", D, false, A::Focus, "ComboBox5", 0},
        {1, "XPEdit1", U, true, A::Focus, "ComboBox1", 0},
        {1, "XPEdit1", R, true, A::Quantity, "", 1},
        {1, "ComboBox5", E, true, A::Focus, "XPEdit2", 0},
        {1, "ComboBox5", E, false, A::Focus, "XPButton39", 0},
        {1, "ComboBox5", U, true, A::Focus, "XPEdit1", 0},
        {1, "ComboBox5", L, true, A::Swallow, "", 0},
        {1, "XPEdit2", E, true, A::Focus, "XPButton39", 0},
        {1, "XPEdit2", U, true, A::Focus, "XPEdit1", 0},
        {1, "XPEdit2", L, true, A::PriceSpin, "", -1},
        {1, "XPEdit6", E, true, A::Focus, "ComboBox1", 0},
        {1, "XPEdit6", U, true, A::Focus, "ComboBox1", 0},
        {1, "XPEdit6", R, true, A::Swallow, "", 0},
        // Down the keypad's columns, and off its bottom row.
        {1, "XPButton33", D, true, A::Focus, "XPButton32", 0},
        {1, "XPButton34", D, true, A::Focus, "XPButton2", 0},
        {1, "XPButton37", D, true, A::Focus, "XPButton35", 0},
        {1, "XPButton32", D, true, A::Focus, "XPButton38", 0},
        {1, "XPButton2", D, true, A::Focus, "XPButton39", 0},
        {1, "XPButton35", D, true, A::Focus, "XPButton39", 0},
        {1, "XPButton38", D, true, A::Swallow, "", 0},
        // Up: the top row goes to the price (the type box when the price is disabled).
        {1, "XPButton33", U, true, A::Focus, "XPEdit2", 0},
        {1, "XPButton37", U, false, A::Focus, "ComboBox5", 0},
        {1, "XPButton32", U, true, A::Focus, "XPButton33", 0},
        {1, "XPButton2", U, true, A::Focus, "XPButton34", 0},
        {1, "XPButton35", U, true, A::Focus, "XPButton37", 0},
        {1, "XPButton38", U, true, A::Focus, "XPButton32", 0},
        {1, "XPButton39", U, true, A::Focus, "XPButton2", 0},
        // Across the rows.
        {1, "XPButton37", L, true, A::Focus, "XPButton34", 0},
        {1, "XPButton34", L, true, A::Focus, "XPButton33", 0},
        {1, "XPButton33", L, true, A::Swallow, "", 0},
        {1, "XPButton35", L, true, A::Focus, "XPButton2", 0},
        {1, "XPButton2", L, true, A::Focus, "XPButton32", 0},
        {1, "XPButton39", L, true, A::Focus, "XPButton38", 0},
        {1, "XPButton33", R, true, A::Focus, "XPButton34", 0},
        {1, "XPButton34", R, true, A::Focus, "XPButton37", 0},
        {1, "XPButton32", R, true, A::Focus, "XPButton2", 0},
        {1, "XPButton2", R, true, A::Focus, "XPButton35", 0},
        {1, "XPButton38", R, true, A::Focus, "XPButton39", 0},
        {1, "XPButton39", R, true, A::Swallow, "", 0},
        {1, "XPButton32", E, true, A::Pass, "", 0},
        // Any other control: Enter goes on, the arrows stop.
        {1, "XPButton58", E, true, A::Pass, "", 0},
        {1, "XPButton58", D, true, A::Swallow, "", 0},
        {1, "ComboBoxHedge", U, true, A::Swallow, "", 0},
    });
}

// A digit means different things by focus. In an offset box digit n selects item n - 1, so 3 gives
// value 2 and 4, having no item, passes. On the keyboard panel's buttons it places an order,
// cancels or opens a query, and in the edit boxes it passes so that it can be typed. Plus jumps
// between the entry fields and the keypad: from XPButton35 to ComboBox1, from XPEdit1 to
// XPButton39.
TEST(PanelKeys, DigitsChooseInTheBoxesAndOrderFromTheKeypad) {
    const struct {
        int panel;
        const char* focus;
        PanelKey key;
        // Rows for Plus and Period put 0 here, as those keys carry no digit.
        int digit;
        // Decides whether the keypad acts: digit 1 on XPButton39 is an order with the mode on and
        // passes with it off. The box selections of the normal panel are expected with the mode
        // off.
        bool keyboardMode;
        A::Kind kind;
        // For an order this is the digit pressed, and for an offset the zero-based item. The other
        // rows expect 0.
        int value;
        const char* target;
    } cases[] = {
        {0, "ComboBox1005", PanelKey::Digit, 1, false, A::SelectLimit, 0, ""},
        {0, "ComboBox1005", PanelKey::Digit, 3, false, A::Swallow, 0, ""},
        {0, "ComboBox1005", PanelKey::Digit, 2, false, A::Pass, 0, ""},
        {0, "ComboBox1002", PanelKey::Digit, 1, false, A::SelectOffset, 0, ""},
        {0, "ComboBox1002", PanelKey::Digit, 2, false, A::SelectOffset, 1, ""},
        {0, "ComboBox1002", PanelKey::Digit, 3, false, A::SelectOffset, 2, ""},
        {0, "ComboBox1002", PanelKey::Digit, 4, false, A::Pass, 0, ""},
        {0, "XPButton1033", PanelKey::Digit, 1, false, A::Focus, 0, "XPButton1032"},
        {0, "XPButton1032", PanelKey::Digit, 3, false, A::Focus, 0, "XPButton1033"},
        {0, "XPButton1032", PanelKey::Digit, 1, false, A::Pass, 0, ""},
        {0, "ComboBox1001", PanelKey::Digit, 2, false, A::Pass, 0, ""}, // typing a contract
        {0, "XPEdit1002", PanelKey::Period, 0, false, A::Pass, 0, ""},
        {1, "ComboBox5", PanelKey::Digit, 1, true, A::SelectLimit, 0, ""},
        {1, "ComboBox5", PanelKey::Digit, 3, true, A::Swallow, 0, ""},
        {1, "XPButton39", PanelKey::Digit, 1, true, A::Order, 1, ""},
        {1, "XPButton33", PanelKey::Digit, 6, true, A::Order, 6, ""},
        {1, "OwnerDrawPanel1", PanelKey::Digit, 4, true, A::Order, 4, ""},
        {1, "XPButton38", PanelKey::Digit, 0, true, A::CancelAll, 0, ""},
        {1, "XPButton58", PanelKey::Digit, 8, true, A::ConditionOrder, 0, ""},
        {1, "XPButton32", PanelKey::Digit, 7, true, A::Pass, 0, ""},
        {1, "XPButton39", PanelKey::Period, 0, true, A::Query, 0, ""},
        {1, "XPButton39", PanelKey::Digit, 1, false, A::Pass, 0, ""}, // the keys act only in the mode
        {1, "XPEdit1", PanelKey::Digit, 1, true, A::Pass, 0, ""},     // a quantity is typed
        {1, "XPEdit2", PanelKey::Digit, 8, true, A::Pass, 0, ""},
        {1, "XPButton35", PanelKey::Plus, 0, true, A::Focus, 0, "ComboBox1"},
        {1, "XPEdit1", PanelKey::Plus, 0, true, A::Focus, 0, "XPButton39"},
        {1, "XPEdit1", PanelKey::Plus, 0, false, A::Pass, 0, ""},
        {0, "XPEdit1001", PanelKey::Plus, 0, true, A::Pass, 0, ""},
    };
    for (const auto& c : cases) {
        // The price counts as enabled throughout, since no row here depends on it.
        const A a = PanelKeyOf(c.panel, c.focus, c.key, c.digit, true, c.keyboardMode);
        EXPECT_EQ(a.kind, c.kind) << c.panel << " " << c.focus << " " << c.digit;
        // Unlike Check, this compares the value for each kind of action, so an action that has no
        // use for a value must still leave it at 0.
        EXPECT_EQ(a.value, c.value) << c.panel << " " << c.focus << " " << c.digit;
        if (c.kind == A::Focus) EXPECT_EQ(a.target, c.target) << c.focus;
    }
}

// The quick panel turns the arrows round compared with the order panels: Left and Right move the
// focus, while Up and Down step the price and quantity by 1 and -1. On the login page Enter in
// XPEdit5 moves on to XPEditSK1, and Enter there passes on to the page.
TEST(PanelKeys, TheLoginPageAndTheQuickPanelMoveTheFocusByTheirTables) {
    struct Row {
        // Tables 1 and 2 call the same function and differ only in its last argument. With the
        // entry hidden, Left from XPButtonF54 goes to XPButtonF55, because XPButtonF53 is not
        // there to take the focus.
        int table; // 0 the login page, 1 the quick panel, 2 the quick panel with its entry hidden
        const char* focus;
        PanelKey key;
        A::Kind kind;
        const char* target;
        int value;
    };
    const Row rows[] = {
        {0, "XPEdit5", E, A::Focus, "XPEditSK1", 0},
        {0, "XPEdit5", U, A::Focus, "XPComboBox1", 0},
        {0, "XPEdit5", D, A::Focus, "XPEditSK1", 0},
        {0, "XPEditSK1", E, A::Pass, "", 0},
        {0, "XPEditSK1", U, A::Focus, "XPEdit5", 0},
        {0, "XPEditSK1", D, A::Swallow, "", 0},
        {0, "XPComboBox1", E, A::Pass, "", 0},
        {0, "XPComboBox1", U, A::Swallow, "", 0},
        {0, "XPComboBox1", D, A::Focus, "XPEdit5", 0},
        {0, "XPListBox1", E, A::Pass, "", 0},
        {0, "XPListBox1", U, A::Swallow, "", 0},
        {0, "XPEdit5", L, A::Pass, "", 0},
        {1, "XPComboBoxF1", E, A::Focus, "XPComboBoxF9", 0},
        {1, "XPComboBoxF1", L, A::Pass, "", 0},
        {1, "XPComboBoxF9", L, A::Focus, "XPComboBoxF1", 0},
        {1, "XPComboBoxF9", D, A::Pass, "", 0},
        {1, "XPComboBoxF10", R, A::Focus, "XPPriceEditF7", 0},
        {1, "XPPriceEditF7", U, A::PriceSpin, "", 1},
        {1, "XPPriceEditF7", D, A::PriceSpin, "", -1},
        {1, "XPPriceEditF7", E, A::Focus, "XPEditF19", 0},
        {1, "XPEditF19", U, A::Quantity, "", 1},
        {1, "XPEditF19", R, A::Focus, "XPButtonF53", 0},
        {1, "XPButtonF53", E, A::Focus, "XPButtonF53", 0},
        {1, "XPButtonF53", R, A::Focus, "XPButtonF54", 0},
        {1, "XPButtonF54", E, A::Focus, "XPButtonF53", 0},
        {1, "XPButtonF54", R, A::Pass, "", 0},
        {1, "XPButtonF54", L, A::Focus, "XPButtonF53", 0},
        {2, "XPButtonF54", L, A::Focus, "XPButtonF55", 0},
        {1, "XPCheckBoxF4", E, A::Pass, "", 0},
    };
    for (const Row& r : rows) {
        // The login page's function has no flag for a hidden entry, so table 0 is sorted out
        // first; the comparison with 2 then supplies the quick panel's flag.
        const A a =
            r.table == 0 ? LoginPageKeyOf(r.focus, r.key) : QuickPanelKeyOf(r.focus, r.key, r.table == 2);
        const std::string where = std::to_string(r.table) + " " + r.focus + " " + std::to_string(int(r.key));
        EXPECT_EQ(a.kind, r.kind) << where;
        if (r.kind == A::Focus) EXPECT_EQ(a.target, r.target) << where;
        // For the remaining kinds the value column is a filler and is not looked at.
        if (r.kind == A::Quantity || r.kind == A::PriceSpin) EXPECT_EQ(a.value, r.value) << where;
    }
}

// Codes are Windows virtual keys. The main keyboard and the numeric pad have different codes for
// the same character, and both must lead to the same PanelKey, or an order key would work on one
// of them only.
TEST(PanelKeys, VirtualKeysAndTheNavigationsFunctionKeys) {
    // Starts at a value that is no digit, so the check for 7 proves that the call wrote it.
    int digit = -1;
    EXPECT_EQ(PanelKeyOfVirtualKey('7', &digit), PanelKey::Digit);
    EXPECT_EQ(digit, 7);
    // The pad's digits start at 0x60, so 0x63 - 0x60 gives 3, whereas '7' is counted from '0'.
    EXPECT_EQ(PanelKeyOfVirtualKey(0x63, &digit), PanelKey::Digit); // the numeric pad's 3
    EXPECT_EQ(digit, 3);
    // 0x6B is the pad's plus and 0xBB the main keyboard's; 0x6E and 0xBE are the same pair for the
    // period.
    EXPECT_EQ(PanelKeyOfVirtualKey(0x6B, &digit), PanelKey::Plus);
    EXPECT_EQ(PanelKeyOfVirtualKey(0xBB, &digit), PanelKey::Plus);
    EXPECT_EQ(PanelKeyOfVirtualKey(0x6E, &digit), PanelKey::Period);
    EXPECT_EQ(PanelKeyOfVirtualKey(0xBE, &digit), PanelKey::Period);
    EXPECT_EQ(PanelKeyOfVirtualKey(0x0D, &digit), PanelKey::Enter);
    EXPECT_EQ(PanelKeyOfVirtualKey(0x25, &digit), PanelKey::Left);
    EXPECT_EQ(PanelKeyOfVirtualKey('A', &digit), PanelKey::Other);
    // Indexed by the function key less one. F7 does not have a fixed node but yields
    // kTreeNodeSelected, so the numbering resumes after it: F8 gives 6 and F9 gives 7. F10 to F12
    // have no node and give -1.
    const int nodes[12] = {0, 1, 2, 3, 4, 5, kTreeNodeSelected, 6, 7, -1, -1, -1}; // F1 to F12
    for (int f = 0; f < 12; ++f)
        EXPECT_EQ(TradeTreeNodeOfKey(0x70 + f), nodes[f]) << "F" << f + 1;
    // A key outside the function keys gives the same -1 as a function key without a node.
    EXPECT_EQ(TradeTreeNodeOfKey('1'), -1);
}

// The same code keeps its tint when the box has another order: code 2 gives 0xECE9D8 with the
// plain close at item 2 and at item 1, and code 1 gives 0xDFECFC from either place. Code -1 with
// item 0 selected gets the same white as code 0.
TEST(PanelKeys, TheNormalPanelTakesTheTintOfItsOffset) {
    // Box 订立, 转今, 转让 (转让 at 2); a box of the installation 订立, 转昨, 转今 (the plain close at 1).
    const struct {
        // Both selected and closeItem are zero-based positions in the offset box; closeItem varies
        // because installations list their offsets differently.
        int code, selected, closeItem;
        uint32_t rgb;
    } cases[] = {
        {0, 0, 2, 0xFFFFFF}, {1, 1, 2, 0xDFECFC}, {2, 2, 2, 0xECE9D8},
        {3, 3, 2, 0xDFECFC}, {4, 1, 2, 0xECE9D8}, {2, 1, 1, 0xECE9D8},
        {1, 2, 1, 0xDFECFC}, {-1, 0, 2, 0xFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetTint(c.code, c.selected, c.closeItem), c.rgb) << c.code << " " << c.selected;
}

// The list is split at its commas, with order and repeated words kept. The flag tells whether 转昨
// is among the words that were read: the eleven-word list ends in 转昨, but the cut removes it and
// the flag stays false. In GBK a two-character word takes 4 bytes and its comma 1, so ten words
// fill 10 * 4 + 9 = 49 bytes exactly.
TEST(PanelKeys, TheOffsetWordsComeFromTheInstallationsList) {
    const struct {
        const char* list;
        std::vector<std::string> words;
        bool closeYesterday;
    } cases[] = {
        {"订立,转让", {"订立", "转让"}, false},
        {"订立,转昨,转今", {"订立", "转昨", "转今"}, true},
        {"订立", {"订立"}, false},
        {"订立,转今,转让,转今优先", {"订立", "转今", "转让", "转今优先"}, false},
        // At most 49 bytes are read: of eleven words the last is not.
        {"订立,转今,转让,转今,转让,转今,转让,转今,转让,转今,转昨",
         {"订立", "转今", "转让", "转今", "转让", "转今", "转让", "转今", "转让", "转今"},
         false},
    };
    for (const auto& c : cases) {
        // Set to the opposite of the expected answer, so the function has to write the flag in
        // both cases; one that left it alone would fail.
        bool yesterday = !c.closeYesterday;
        // The limit counts GBK bytes, hence the conversion before the call. In UTF-8 a
        // two-character word takes 6 bytes and the long list would be cut after seven words. The
        // words come back in UTF-8, as the comparison with the literals shows.
        EXPECT_EQ(OffsetWordsOfList(plat::Utf8ToGbk(c.list), &yesterday), c.words) << c.list;
        EXPECT_EQ(yesterday, c.closeYesterday) << c.list;
    }
}

// Times are millisecond ticks in 32 bits, and the lock falls due once the idle time reaches the
// minutes, not after it. Zero or negative minutes turn it off; the row with -1 has no idle time at
// all, which a plain comparison with -60000 would already count as due.
TEST(PanelKeys, ThePanelLocksAfterTheIdleMinutes) {
    const struct {
        // The idle time must be taken as an unsigned difference. From 0xFFFFFFF0 the counter needs
        // 16 ticks to reach 0, so now = 59984 makes 16 + 59984 = 60000, exactly one minute, and
        // 59983 falls one short. Comparing now with last directly would fail here.
        uint32_t now, last;
        int minutes;
        bool due;
    } cases[] = {
        {200000, 100000, 0, false},        // never
        {159999, 100000, 1, false},        // just under a minute
        {160000, 100000, 1, true},         // a minute
        {100000 + 5 * 60000, 100000, 5, true},
        {100000 + 5 * 60000 - 1, 100000, 5, false},
        {59983, 0xFFFFFFF0u, 1, false},    // across the tick counter's wrap
        {59984, 0xFFFFFFF0u, 1, true},
        {1000, 1000, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoLockDue(c.now, c.last, c.minutes), c.due) << c.now << " " << c.last << " " << c.minutes;
}

// The name given is set into a fixed sentence, with nothing added between it and the words around
// it. The whole text is compared, so a change of wording has to be made here too.
TEST(PanelKeys, TheBankNoticeNamesTheTradeSystem) {
    EXPECT_EQ(BankNoticeText("本地交易站"), "请使用本地交易站网上交易软件的银期转帐功能。");
}
