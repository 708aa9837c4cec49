// The condition-order dialog's OK routine and price step.
#include "trading/orders/ConditionDialogModel.h"

#include "foundation/PriceText.h"
#include "foundation/SettingDefaults.h"
#include "foundation/TypedNumber.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/StopOrders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A price counts as set only above 0.0001, so 0, a negative number and the tiny remainder of a
// calculation all read as a field left unset.
bool IsSet(double v) {
    return v > 0.0001;
}

int Clamp(const std::string& text, int lo, int hi) {
    return LimitedNumber(text, lo, hi);
}

// A price box's number; 0 (not set) for a blank box. Boxes that hold something else are refused before.
double Number(const std::string& text) {
    double v = 0;
    return ReadPriceText(text, &v) ? v : 0;
}

// Spaces and tabs alone count as blank, and so does an empty text, because the search finds no
// other character in it.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Compares x with the multiple of t at or just below it. The 0.0000001 keeps a quotient that falls
// a hair short from losing a whole tick: 0.3 / 0.1 is 2.9999999999999996 in doubles, which floor
// alone would turn into 2. An unset value (0) and an unknown tick pass without a test.
bool OnTick(double x, double t) {
    if (!(t > 0) || x == 0) return true;
    return std::fabs(x - std::floor(x / t + 0.0000001) * t) <= 0.0001;
}

void Refuse(const char* message) {
    TradeMessage(message, plat::kTitleInfo, plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

} // namespace

// Any choice outside 0, 2 and 3 gives '3', so choice 1 needs no test of its own.
char ConditionOffsetOfChoice(int choice) {
    return choice == 0 ? '0' : choice == 2 ? '1' : choice == 3 ? '6' : '3';
}

// Not a strict inverse: '4' shares choice 2 with '1', and building a record from that choice gives
// '1'. Codes that are not listed fall to choice 1.
int ConditionChoiceOfOffset(char offset) {
    return offset == '0' ? 0 : offset == '1' || offset == '4' ? 2 : offset == '6' ? 3 : 1;
}

// Turns the controls' texts into numbers without refusing anything. A text that is no price
// becomes 0, so CheckConditionPriceTexts has to run first, or a mistyped stop would silently mean
// no stop. The caller must pass a clamped structure; it receives the counts as they were limited.
ConditionOrder BuildConditionRecord(const ConditionDialogInput& in, int tradeDate,
                                    ConditionClamped* clamped) {
    ConditionOrder o;
    // Zero is the "not set" value of the fields that the branches below leave alone, such as the
    // stops of a closing order.
    std::memset(static_cast<void*>(&o), 0, sizeof(o));
    if (in.contract) {
        std::snprintf(o.Contract, sizeof(o.Contract), "%s", in.contract->Contract);
        o.Security = in.contract->Security;
    }
    o.Direction = in.buy ? '0' : '1';
    o.Offset = ConditionOffsetOfChoice(in.offsetChoice);
    o.Hedge = in.hedge;
    clamped->volume = Clamp(in.volumeText, 1, 9999);
    o.Volume = clamped->volume;
    if (in.trigger == 0) {
        // A combo box without a selection reports -1, which would become 255 in the unsigned byte.
        o.PriceSource = static_cast<uint8_t>(std::clamp(in.priceSource, 0, 2));
        clamped->ticks = Clamp(in.ticksText, 1, 6);
        o.ConsecutiveTicks = static_cast<uint8_t>(clamped->ticks);
        o.Trigger = in.comparison == 1 ? COND_PRICE_BELOW : COND_PRICE_ABOVE;
        o.TriggerValue = Number(in.triggerPriceText);
    } else if (in.trigger == 2) {
        o.SetTriggerTime(CTime32(in.time));
        o.Trigger = COND_AT_TIME;
    } else if (in.trigger == 1) {
        o.Trigger = COND_AT_OPEN;
    } else {
        o.Trigger = COND_BY_HAND;
    }
    // Cut exactly as in CheckConditionPriceTexts, so that the text checked is the text stored. The
    // price words take 9 bytes each in UTF-8 and survive the cut.
    const std::string price = in.priceText.substr(0, 15);
    o.PriceKind = price == "对手价"   ? 1
                  : price == "挂单价" ? 3
                  : price == "涨停价" ? 5
                  : price == "跌停价" ? 6
                                      : 2;
    if (o.PriceKind == 2) o.FixedPrice = Number(price);
    // -1 stands for no automatic cancel. The box may still be ticked while hidden behind another
    // kind of price, so the tick counts only for the two kinds that offer it.
    o.CancelAfter = -1;
    if ((o.PriceKind == 1 || o.PriceKind == 3) && in.cancelChecked) {
        clamped->seconds = Clamp(in.secondsText, 1, 32767);
        o.CancelAfter = clamped->seconds;
        o.ReOrder = in.reorderChecked ? 1 : 0;
    }
    // The stop boxes keep their texts when they are hidden for a closing offset; those texts must
    // not reach the record.
    if (o.Offset == '0') {
        o.StopPrice = Number(in.stopText);
        o.ProfitPrice = Number(in.profitText);
        o.TrailDistance = Number(in.trailText);
    }
    // A date of 0 marks an order that is not bound to one trading day.
    o.TradeDate = in.validity == 1 ? tradeDate : 0;
    o.Flags = 0;
    return o;
}

ConditionRefusal CheckConditionPriceTexts(const ConditionDialogInput& in) {
    struct Box {
        bool used;
        const std::string& text;
        const char* name;
        CondField field;
    };
    const std::string price = in.priceText.substr(0, 15);
    const bool opening = ConditionOffsetOfChoice(in.offsetChoice) == '0';
    // The order of the rows decides which bad box is reported first. Boxes not in use are skipped,
    // so a leftover text in a hidden stop field cannot block OK. The rows hold references, so
    // price has to outlive the table.
    const Box boxes[] = {{in.trigger == 0, in.triggerPriceText, "条件价格", CondField::TriggerPrice},
                         {!IsConditionPriceWord(price), price, "下单价格", CondField::Price},
                         {opening, in.stopText, "止损价", CondField::Stop},
                         {opening, in.trailText, "浮动止损", CondField::Trailing},
                         {opening, in.profitText, "止盈价", CondField::Profit}};
    for (const Box& b : boxes) {
        double v = 0;
        if (!b.used || Blank(b.text) || ReadPriceText(b.text, &v)) continue;
        return {std::string("“") + b.name + "”不是有效的价格。  ", b.field};
    }
    // The order price is a price word or a number above 0, as leaving the field keeps it: OK (the default
    // button, pressed by Enter in the field) never stores 0, a negative price or an empty box, which would
    // go out as a market order or be refused.
    if (!IsConditionPriceWord(price)) {
        if (Blank(price)) return {"请指定下单价格。  ", CondField::Price};
        if (!IsSet(Number(price))) return {"“下单价格”不是有效的价格。  ", CondField::Price};
    }
    return {};
}

// For a buy the stop must lie below, and the take-profit above, both the trigger price and a fixed
// order price; for a sell it is the reverse. Equality fails too: a buy triggered at 3500 with its
// stop at 3500 is refused.
ConditionRefusal CheckConditionRecord(const ConditionOrder& o, bool priceTrigger) {
    const bool buy = o.Direction == '0';
    const double trig = o.TriggerValue, stop = o.StopPrice, profit = o.ProfitPrice, price = o.FixedPrice;
    if (priceTrigger) {
        if (!IsSet(trig)) return {"请指定条件价格。  ", CondField::TriggerPrice};
        if (IsSet(stop)) {
            if (buy && stop >= trig) return {"止损价应小于触发价格。  ", CondField::Stop};
            if (!buy && stop <= trig) return {"止损价应大于触发价格。  ", CondField::Stop};
        }
        if (IsSet(profit)) {
            if (buy && profit <= trig) return {"止盈价应大于触发价格。  ", CondField::Profit};
            if (!buy && profit >= trig) return {"止盈价应小于触发价格。  ", CondField::Profit};
        }
    }
    // With a price word FixedPrice is 0, and comparing against it would refuse every stop of a buy
    // order.
    if (o.PriceKind == 2) {
        if (IsSet(stop)) {
            if (buy && stop >= price) return {"止损价应小于下单价格。  ", CondField::Stop};
            if (!buy && stop <= price) return {"止损价应大于下单价格。  ", CondField::Stop};
        }
        if (IsSet(profit)) {
            if (buy && profit <= price) return {"止盈价应大于下单价格。  ", CondField::Profit};
            if (!buy && profit >= price) return {"止盈价应小于下单价格。  ", CondField::Profit};
        }
    }
    // For a timed order at a price word this is the one test that relates the stop to the
    // take-profit, as neither block above applies.
    if (IsSet(stop) && IsSet(profit)) {
        if (buy && stop >= profit) return {"止损价应小于止盈价。  ", CondField::Stop};
        if (!buy && stop <= profit) return {"止损价应大于止盈价。  ", CondField::Stop};
    }
    if (IsSet(o.TrailDistance) && !IsSet(stop))
        return {"浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ", CondField::Trailing};
    return {};
}

// These are questions and not refusals, and the user may go on with OK. With a tick of 5, a stop
// of 3502 is compared with 3500 and asked about, while 3505 and an unset 0 are not.
std::vector<TickQuestion> ConditionTickQuestions(const ConditionOrder& o, double tick, int decimals) {
    struct Item {
        double value;
        const char* what;
        const char* feature;
        const char* field;
        CondField focus;
    };
    const Item items[] = {
        {o.StopPrice, "止损价", "止损时以止损价下单", "止损价", CondField::Stop},
        {o.TrailDistance, "浮动止损", "止损时以止损价下单", "浮动止损", CondField::Trailing},
        {o.ProfitPrice, "止盈价", "止盈时以止盈价下单", "止盈价", CondField::Profit}};
    std::vector<TickQuestion> out;
    for (const Item& it : items) {
        if (OnTick(it.value, tick)) continue;
        char msg[512];
        std::snprintf(
            msg, sizeof(msg),
            "%s不是 %.*f 的倍数。如启用了“%s”功能，下单可能失败。  \r\n如需修改%s，请点击“取消”。  ", it.what,
            decimals, tick, it.feature, it.field);
        out.push_back({msg, it.focus});
    }
    return out;
}

ConditionOkResult ConditionDialogOk(const ConditionDialogInput& in, const ConditionOrder* edited) {
    ConditionOkResult r;
    if (!in.contract) {
        Refuse("指定的商品不可交易。  ");
        r.focus = CondField::Contract;
        return r;
    }
    // The validity chosen becomes the one proposed next time, whether or not the checks pass.
    const std::string ini = AccountConsignIni();
    plat::IniWriteInt("Script", "COExpiredDefault", in.validity == 1 ? 1 : 0, ini);
    // The texts are tested before the record is built, because the record no longer shows whether
    // a 0 came from a blank box or from an unreadable one.
    if (const ConditionRefusal bad = CheckConditionPriceTexts(in); !bad.message.empty()) {
        Refuse(bad.message.c_str());
        r.focus = bad.focus;
        return r;
    }
    ConditionOrder o = BuildConditionRecord(in, CurrentTradeDate(), &r.clamped);
    // Set before the remaining checks, so that a later refusal still lets the dialog show the
    // limited counts.
    r.built = true;
    const ConditionRefusal refusal = CheckConditionRecord(o, in.trigger == 0);
    if (!refusal.message.empty()) {
        Refuse(refusal.message.c_str());
        r.focus = refusal.focus;
        return r;
    }
    const STKINFO* info = in.contract->Security.IsValid() ? in.contract->Security.GetInfo() : nullptr;
    for (const TickQuestion& q :
         ConditionTickQuestions(o, in.contract->PriceTick, info ? info->decimals : 2)) {
        // Each question needs its own OK. Any other answer ends the routine with nothing stored
        // and the focus on the field in question.
        if (TradeMessage(q.message, plat::kTitleInfo,
                         plat::MB_OKCANCEL | plat::MB_ICONWARNING | plat::MB_TOPMOST) != plat::IDOK) {
            r.focus = q.field;
            return r;
        }
    }
    const plat::SystemTime now = plat::GetLocalTime();
    // The members follow the order of the Windows SYSTEMTIME structure, in which the day of the
    // week stands before the day of the month.
    o.SetTime = {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                 now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
    EArray<ConditionOrder>& list = ConditionOrders();
    if (edited) {
        // Looked up only after the last question, because the list can change while a box is open.
        // Nothing between here and the write below waits for the user, so the index stays good.
        const int at = FindConditionOrder(*edited);
        if (at < 0) {
            Refuse("该条件单已不在列表中（已触发或已删除），修改未能保存。  ");
            r.gone = true;
            return r;
        }
        // The copy was taken before ModifyConditionOrder paused the listed order, so writing its
        // flags back also ends that pause.
        o.Flags = edited->Flags;
        list.GetData()[at] = o;
        TradeLog(TLOG_CONDITION_ORDER, "1|");
    } else {
        if (list.Add(o) < 0) {
            TradeMessage("内存不足，无法添加条件单。", plat::kTitleInfo,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
            return r;
        }
        TradeLog(TLOG_CONDITION_ORDER, "0|");
    }
    // The mode is remembered only from an order that was stored.
    plat::IniWriteInt("UI", "SetCO", in.advanced ? 1 : 0, ini);
    r.stored = true;
    return r;
}

bool IsConditionPriceWord(const std::string& text) {
    return text == "对手价" || text == "挂单价" || text == "涨停价" || text == "跌停价";
}

// Moves v by one tick and puts the result on the tick grid. With a tick of 5, 3500 goes up to 3505
// or down to 3495, and 3502 goes up to 3505, since 3507 / 5 is cut to 701. The 0.000001 guards the
// cut against a quotient just under a whole number. An unknown tick leaves v as it is.
double ConditionPriceStep(double v, int direction, double t, bool trailing, double bid1, double ask1) {
    if (!(t > 0)) return v;
    if (!IsSet(v) && !trailing) {
        // An empty field starts one tick short of the market, so that the step below lands on it:
        // up gives the best ask, down the best bid. A missing side is replaced by the other one,
        // and with neither the start is 0.
        if (direction > 0)
            v = (ask1 > 0 ? ask1 : bid1) > 0 ? (ask1 > 0 ? ask1 : bid1) - t : 0;
        else
            v = (bid1 > 0 ? bid1 : ask1) > 0 ? (bid1 > 0 ? bid1 : ask1) + t : 0;
    }
    v = direction > 0 ? std::trunc((v + t) / t + 0.000001) * t : std::trunc((v - t) / t + 0.000001) * t;
    return v < 0 ? 0 : v;
}

int ConditionExpiredDefault() {
    // The installation's value serves as the default for the account's lookup, so it counts only
    // while the account has stored none. Anything but 1 is taken as 0.
    const int install = plat::IniReadInt("Script", "COExpiredDefault", 0, InstallConsignIni());
    return plat::IniReadInt("Script", "COExpiredDefault", install, AccountConsignIni()) == 1 ? 1 : 0;
}

bool ConditionAdvancedDefault() {
    return plat::IniReadInt("UI", "SetCO", 0, AccountConsignIni()) != 0;
}

std::vector<std::string> ConditionOffsetWords() {
    std::string list = Utf8Of(ReadSetting(kOffsetFlagList, InstallConsignIni()));
    std::vector<std::string> out;
    size_t start = 0;
    // A comma at the very end leaves start equal to the size; that last piece is empty and is
    // dropped like any other empty one. An empty setting gives an empty list.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string w =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!w.empty()) out.push_back(w);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}
