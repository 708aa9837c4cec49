// What the condition-order dialog holds and its OK: the record built from the controls, every check with
// its message and field, the tick questions, and the commit into the active list.
#pragma once

#include "platform/SysTime.h"
#include "trading/orders/ConditionOrders.h"

#include <string>

// The dialog's fields that a refusal puts the focus into.
enum class CondField { None, Contract, TriggerPrice, Price, Stop, Trailing, Profit };

// The dialog's controls as OK reads them.
struct ConditionDialogInput {
    const CContractInfo* contract = nullptr; // null: the box holds no tradable contract
    bool buy = true;
    int offsetChoice = 0; // 0 订立, 1 转今, 2 the third button (转让 / 转昨), 3 转今优先
    char hedge = '1';     // the panels' hedge choice at the moment of OK
    std::string volumeText = "1";
    int trigger = 0; // 0 price, 1 交易所开盘时, 2 时间到达, 3 预埋，手动发出
    int priceSource = 0;
    std::string ticksText = "2";
    int comparison = 0; // 0 ">=", 1 "<="
    std::string triggerPriceText;
    plat::SystemTime time; // the time picker
    std::string priceText = "对手价";
    bool cancelChecked = false; // 如果
    std::string secondsText = "5";
    bool reorderChecked = true;
    std::string stopText, trailText, profitText;
    int validity = 0;      // 0 永久, 1 当日
    bool advanced = false; // the mode in which OK closes the dialog
};

// The up-downs take the clamped values.
struct ConditionClamped {
    int volume = 1, ticks = 2, seconds = 5;
};

// Steps 1-12 of building: the record (the SetTime is left zero).
ConditionOrder BuildConditionRecord(const ConditionDialogInput& in, int tradeDate, ConditionClamped* clamped);

struct ConditionRefusal {
    std::string message; // empty: passed
    CondField focus = CondField::None;
};
// The price boxes in use that hold something other than a number (pasted text, "inf"): the first one,
// named in the message. Blank boxes pass; a price word passes in the order price box. Then the order
// price: neither a price word nor a number above 0 (blank, "0", "-100") is refused.
ConditionRefusal CheckConditionPriceTexts(const ConditionDialogInput& in);
// The checks of the table, in order; the first that fails.
ConditionRefusal CheckConditionRecord(const ConditionOrder& o, bool priceTrigger);

// A stop, trailing distance or take-profit that is no multiple of the tick: the question asked.
struct TickQuestion {
    std::string message;
    CondField field;
};
std::vector<TickQuestion> ConditionTickQuestions(const ConditionOrder& o, double tick, int decimals);

// TSetConditionOrderDlg::XPButton1Click without the form: builds, checks (boxes through TradeMessage),
// asks the tick questions, and on success writes the record over the edited order (edited: the order as
// it was when the dialog opened, found again by what it is; it keeps its flags) or appends it, logs 3010
// and writes SetCO. COExpiredDefault takes the validity once a contract is there, before the checks (a
// refused OK still changes the proposed validity); nothing else is written by a refusal or by an edit of an
// order that has left the list meanwhile (gone, with a box).
struct ConditionOkResult {
    bool stored = false;
    bool gone = false;
    CondField focus = CondField::None;
    bool built = false; // the record was built: the clamped values are to go back into the boxes
    ConditionClamped clamped;
};
ConditionOkResult ConditionDialogOk(const ConditionDialogInput& in, const ConditionOrder* edited);

// A word a condition order's price may be: 对手价, 挂单价, 涨停价 or 跌停价 (最新价 is none).
bool IsConditionPriceWord(const std::string& text);
// The price step of the dialog's price up-downs (direction +1 / -1); trailing: the trailing field, which
// does not start from the market.
double ConditionPriceStep(double value, int direction, double tick, bool trailing, double bid1, double ask1);

// Prefill values read from the settings.
int ConditionExpiredDefault();   // COExpiredDefault of the account, else the installation's, else 0
bool ConditionAdvancedDefault(); // SetCO
// The offset words offered (OffsetFlagList of the installation's Consign.ini).
std::vector<std::string> ConditionOffsetWords();
// The offset code of a record's offset choice, and back.
char ConditionOffsetOfChoice(int choice);
int ConditionChoiceOfOffset(char offset);
