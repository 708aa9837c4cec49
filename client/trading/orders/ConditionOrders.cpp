// Condition orders: the list and its files, firing, and the open, time and price triggers.
#include "trading/orders/ConditionOrders.h"

#include "foundation/DamagedFiles.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

// The raw quote value that stands for no price. SourcePrice and the by-hand check turn it into 0
// before dividing, otherwise it would pass for a huge real price.
constexpr uint32_t kNoValue = 0x80000000u;

// The format attribute lets the compiler check the arguments, so strings must come as C strings.
// Results longer than 1023 bytes are cut.
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

// Anything up to 0.0001 counts as not set, so a zero or negative stop or take-profit is treated as
// absent.
bool IsSet(double v) {
    return v > 0.0001;
}

// The handler lives in a function-local static, built on first use, and stays empty until
// SetConditionListChanged fills it.
std::function<void()>& ListChanged() {
    static std::function<void()> f;
    return f;
}

const char* SourceWord(int source) {
    return source == 1 ? "买一价" : source == 2 ? "卖一价" : "最新价";
}

std::string PriceText(const ConditionOrder& o, int n) {
    switch (o.PriceKind) {
    case 2:
        // The small addition lifts a value stored just under a rounding half: 2.499999 shown with
        // no decimals becomes 3, not 2.
        return Fmt("%.*f", n, o.FixedPrice + 0.00001);
    case 3:
        return "挂单价";
    case 5:
        return "涨停价";
    case 6:
        return "跌停价";
    default:
        break;
    }
    // Every kind without its own case lands here. The word up or down comes from the side of the
    // order, and the tick count is shown without its sign.
    if (o.AdjustTicks != 0)
        return Fmt("对手价 %s调整%i个价位", o.Direction == '0' ? "向上" : "向下", std::abs(o.AdjustTicks));
    return "对手价";
}

// Packs a time of day into one number, 09:05:30 becoming 90530. Such numbers can be compared but
// not subtracted, as minutes and seconds stop at 59.
int Hhmmss(CTime32 t) {
    return t.Hour() * 10000 + t.Minute() * 100 + t.Second();
}

CondSystemTime NowRecordTime() {
    const plat::SystemTime t = plat::GetLocalTime();
    // The values are matched by position, so this order must follow the fields of CondSystemTime,
    // with the day of the week before the day.
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// The gate of the open, time and price triggers: automatic orders must be armed and the account
// must hold the right. Firing by hand does not pass through it.
bool Entitled() {
    return AutoOrdersArmed && HasTradeRight(RIGHT_CONDITION_ORDERS);
}

// wasIdle has to be read before any task is added. Read afterwards, the list would never look idle
// and StartOrderTasks would not be called for the first task.
void StartOrRun(bool wasIdle) {
    if (OrderTasks().IsEmpty()) return;
    if (wasIdle)
        StartOrderTasks();
    else
        RunOrderTasks();
}

// The task of a fired record (Text in GBK).
OrderScript TaskOf(const ConditionOrder& o, const CContractInfo* entry, int n) {
    OrderScript t = NewOrderTask();
    std::snprintf(t.Contract, sizeof(t.Contract), "%s", o.Contract);
    t.TaskKind = TASK_CONDITION;
    t.Direction = o.Direction;
    t.OffsetFlag = o.Offset;
    t.HedgeFlag = o.Hedge;
    t.Volume = o.Volume;
    // Zero seconds in the record means no timed cancel and becomes -1 in the task. The next line
    // forces -1 for a fixed, limit-up or limit-down price too, so 5 seconds survive with kind 1
    // but not with kind 2.
    t.CancelAfter = o.CancelAfter == 0 ? -1 : o.CancelAfter;
    if (o.PriceKind == 2 || o.PriceKind == 5 || o.PriceKind == 6) t.CancelAfter = -1;
    t.PriceKind = o.PriceKind;
    const double tick = entry ? entry->PriceTick : 0;
    // For kinds 1 and 3 this is an offset, not a price: 2 ticks of 0.5 give 1.0. Kind 2 carries
    // the fixed price itself, and the other kinds carry 0.
    t.Price = (o.PriceKind == 1 || o.PriceKind == 3) ? o.AdjustTicks * tick
              : o.PriceKind == 2                     ? o.FixedPrice
                                                     : 0;
    // Only an opening order hands its stop, take-profit and trailing distance on to the position
    // it will create.
    if (o.Offset == '0') {
        t.StopPrice = o.StopPrice;
        t.ProfitPrice = o.ProfitPrice;
        t.TrailingStop = o.TrailDistance;
    } else if ((o.Flags & kCondKeptStop) && o.PriceTriggered()) {
        // A close carries no stops for a new position: the level of the kept stop or take-profit goes with
        // the task, so that a refusal of its close brings it back again. A long position's stop (a sell)
        // waits for the price to fall, a short position's (a buy) for it to rise.
        const bool stop = (o.Direction == '1') == (o.Trigger == COND_PRICE_BELOW);
        (stop ? t.StopPrice : t.ProfitPrice) = o.TriggerValue;
    }
    t.ReInput = o.ReOrder;
    std::string text;
    if (o.PriceTriggered())
        text = Fmt("条件单: %s(%s) %s %.*f", o.Contract, SourceWord(o.PriceSource),
                   o.Trigger == COND_PRICE_ABOVE ? ">=" : "<=", n, o.TriggerValue);
    else if (o.Trigger == COND_AT_OPEN)
        text = Fmt("条件单: %s(开盘时)", o.Contract);
    else if (o.Trigger == COND_AT_TIME) {
        const CTime32 c = o.TriggerTime();
        text = Fmt("条件单: %s(%02u:%02u:%02u)", o.Contract, c.Hour(), c.Minute(), c.Second());
    } else
        text = Fmt("条件单: %s(预埋)", o.Contract);
    if (IsSet(o.StopPrice) || IsSet(o.ProfitPrice))
        text += Fmt(", 止损 %.*f 浮动 %.*f 止盈 %.*f", n, o.StopPrice, n, o.TrailDistance, n, o.ProfitPrice);
    std::snprintf(t.Text, sizeof(t.Text), "%s", GbkOf(text).c_str());
    return t;
}

// The bytes of DEALLIST.SET: the magic, then every order's stored record.
std::string ConditionListImage() {
    const EArray<ConditionOrder>& list = ConditionOrders();
    std::string data(kConditionListMagic, 6);
    // Only the first kConditionRecordSize bytes of each struct are written, as they lie in memory.
    // The order and size of the fields within them are therefore the file format and cannot change
    // without a new magic.
    for (int i = 0; i < list.GetCount(); ++i)
        data.append(reinterpret_cast<const char*>(&list.GetData()[i]), kConditionRecordSize);
    return data;
}

// A record as the writer leaves it: a contract, a side, an offset, a hedge, a volume, a known trigger and
// finite prices.
bool SoundConditionRecord(const ConditionOrder& o) {
    const bool trigger = o.Trigger == COND_PRICE_ABOVE || o.Trigger == COND_PRICE_BELOW ||
                         o.Trigger == COND_AT_OPEN || o.Trigger == COND_AT_TIME || o.Trigger == COND_BY_HAND;
    // strchr also finds the terminating zero of its search string, so a zero offset or hedge would
    // pass without the separate tests.
    if (!o.Contract[0] || !trigger || o.Volume <= 0 || (o.Direction != '0' && o.Direction != '1') ||
        !std::strchr("01346", o.Offset) || !o.Offset || !std::strchr("123", o.Hedge) || !o.Hedge)
        return false;
    for (double p : {o.FixedPrice, o.StopPrice, o.ProfitPrice, o.TrailDistance})
        if (!std::isfinite(p)) return false;
    // TriggerValue is checked only for price triggers, because a time trigger keeps a time in the
    // same bytes.
    return !o.PriceTriggered() || std::isfinite(o.TriggerValue);
}

// Dealed.dat as it can be read: the magic and its whole records. A damaged file (another magic, or cut
// inside a record) is copied beside it and told before anything is written over it; nothing of a foreign
// one is used.
std::string ReadDealedFile(const std::string& path) {
    std::string data;
    // A missing or empty file reads as a bare magic. The result thus has at least 6 bytes on every
    // path, and callers may subtract 6 from its size.
    if (!plat::ReadWholeFile(path, &data) || data.empty()) return std::string(kDealedMagic, 6);
    if (data.size() < 6 || std::memcmp(data.data(), kDealedMagic, 6) != 0) {
        ReportDamagedFile(CopyDamagedFile(path, data, "格式不对，未能读取其中已触发的条件单"));
        return std::string(kDealedMagic, 6);
    }
    if ((data.size() - 6) % kConditionRecordSize != 0) {
        ReportDamagedFile(CopyDamagedFile(path, data, "已损坏，只读取了其中完好的已触发条件单"));
        // Cuts the torn record off the end. With 128-byte records, 300 bytes after the magic
        // shrink to 256, so a record appended later starts on a record boundary.
        data.resize(6 + (data.size() - 6) / kConditionRecordSize * kConditionRecordSize);
    }
    return data;
}

// Appends a fired record to Dealed.dat.
void AppendDealed(const ConditionOrder& rec) {
    const std::string path = plat::ResolvePath(DealedPath());
    if (path.empty()) return;
    // The whole file is read, extended and replaced atomically, so a failed write does not leave
    // half a record behind. An empty path skips the record silently.
    std::string data = ReadDealedFile(path);
    data.append(reinterpret_cast<const char*>(&rec), kConditionRecordSize);
    plat::WriteFileAtomic(path, data);
}

// A quote price of the source: the last price stands in for an empty side.
uint32_t SourcePrice(const STKQUOTE* q, int source, int* used) {
    // Both 0 and kNoValue mean that this side has no price.
    auto raw = [](uint32_t v) { return v == kNoValue ? 0u : v; };
    uint32_t v = source == 1 ? raw(q->bid[0].price) : source == 2 ? raw(q->ask[0].price) : 0;
    *used = source;
    // Any source other than bid or ask also arrives here with 0 and takes the last price. The used
    // value 0 reports that, and a result of 0 means there was no last price either.
    if (v == 0) {
        v = raw(q->last);
        *used = 0;
    }
    return v;
}

} // namespace

// A time trigger stores its 32-bit time in the first four bytes of TriggerValue. The result means
// something only for COND_AT_TIME; for a price trigger these are bytes of a double.
CTime32 ConditionOrder::TriggerTime() const {
    uint32_t v = 0;
    std::memcpy(&v, &TriggerValue, sizeof(v));
    return CTime32(v);
}

void ConditionOrder::SetTriggerTime(CTime32 t) {
    // Clears all the bytes before four of them are set. FindConditionOrder compares records byte
    // by byte, so leftovers of an old price would make equal times differ.
    TriggerValue = 0;
    std::memcpy(&TriggerValue, &t.value, sizeof(t.value));
}

// Each older layout is taken as the beginning of the current one: its bytes are copied to the
// front and the rest stays zero. An unknown size returns false and leaves the output untouched.
bool UpgradeConditionRecord(const void* bytes, int size, ConditionOrder* out) {
    if (size != 96 && size != 104 && size != 112 && size != 128) return false;
    std::memset(static_cast<void*>(out), 0, kConditionRecordSize);
    std::memcpy(static_cast<void*>(out), bytes, static_cast<size_t>(size));
    // The 96-byte layout gets no trade date whatever its bytes held, and 0 exempts the order from
    // the expiry check when loading.
    if (size < 104) out->TradeDate = 0;
    return true;
}

// Reads exactly six bytes and needs no terminator, so the caller checks the length first. Zero
// means the magic is unknown.
int ConditionRecordSizeOfMagic(const char* magic6) {
    if (std::memcmp(magic6, "QZDL30", 6) == 0) return 128;
    if (std::memcmp(magic6, "QZDL13", 6) == 0) return 112;
    if (std::memcmp(magic6, "QZDL12", 6) == 0) return 104;
    if (std::memcmp(magic6, "QZDL11", 6) == 0) return 96;
    return 0;
}

// The one list shared by loading, firing and display. Indexes and references into it hold only
// until the next removal, so code that fires an order must not use them afterwards.
EArray<ConditionOrder>& ConditionOrders() {
    static EArray<ConditionOrder> list(16);
    return list;
}

std::string ConditionListPath() {
    return TradeAccountFile("DEALLIST.SET");
}

std::string DealedPath() {
    return TradeAccountFile("Dealed.dat");
}

void SetConditionListChanged(std::function<void()> refill) {
    ListChanged() = std::move(refill);
}

void NotifyConditionListChanged() {
    if (auto& f = ListChanged()) f();
}

void LoadConditionOrders(int tradeDate) {
    EArray<ConditionOrder>& list = ConditionOrders();
    // Cleared before anything can fail, so an account without a file ends with an empty list and
    // not with the orders of the previous account.
    list.Clear();
    const std::string path = ConditionListPath();
    if (path.empty()) return;
    const std::string native = plat::ResolvePath(path);
    ReleaseDamagedFile(native);
    std::string data;
    if (!plat::ReadWholeFile(native, &data)) return;
    // A damaged file stays as it is, its copy beside it, until the condition orders change.
    auto keep = [&](const char* what) {
        // Hands over the image of the list as it stands at the call. For damaged records the call
        // must therefore come after the loop, when the list holds just what was taken over.
        ReportDamagedFile(KeepDamagedFile(native, data, what, "条件单", ConditionListImage()));
    };
    const int size = data.size() >= 6 ? ConditionRecordSizeOfMagic(data.data()) : 0;
    if (size == 0) {
        keep("格式不对，未能读取其中的条件单");
        return;
    }
    const int count = static_cast<int>((data.size() - 6) / static_cast<size_t>(size));
    bool damaged = (data.size() - 6) % static_cast<size_t>(size) != 0;
    // Growing to the full count is only a trial of the memory. Failure warns, but loading goes on
    // with as many records as Add accepts.
    if (count > 0 && list.SetSize(count) < 0) {
        TradeMessage("内存不足，部分条件单未能读入。  ", plat::kTitleError,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
    }
    list.Clear();
    bool upgraded = size != kConditionRecordSize;
    for (int i = 0; i < count; ++i) {
        ConditionOrder o;
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        // The result needs no check, because the size came from ConditionRecordSizeOfMagic, which
        // returns only sizes accepted here.
        UpgradeConditionRecord(data.data() + 6 + static_cast<size_t>(i) * size, size, &o);
        // The bytes come from a file and may fill the whole array, so the name is terminated
        // before it is read as a string.
        o.Contract[sizeof(o.Contract) - 1] = 0;
        if (!SoundConditionRecord(o)) {
            damaged = true;
            continue;
        }
        // An order bound to an earlier trading day has expired and is dropped. A TradeDate of 0
        // never expires.
        if (o.TradeDate != 0 && o.TradeDate < tradeDate) continue;
        // Orders whose contract is not found are left out, and the next save writes the file
        // without them. The contract table must therefore be filled before loading.
        const CContractInfo* entry = FindContract(o.Contract);
        if (!entry) continue;
        // The security is looked up afresh, replacing whatever the record brought along from an
        // earlier session.
        o.Security = entry->Security;
        if (list.Add(o) < 0) {
            TradeMessage("内存不足，部分条件单未能读入。  ", plat::kTitleError,
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
            break;
        }
    }
    // Must come before the save below, which asks KeepsDamagedFile whether the file may be
    // overwritten.
    if (damaged) keep("已损坏，只读取了其中完好的条件单");
    // A file of an older layer is written back in the current one at once (a damaged one waits).
    if (upgraded) SaveConditionOrders();
}

void SaveConditionOrders() {
    // With no contracts loaded the list may be empty merely because nothing could be matched, and
    // saving it would wipe the stored orders.
    if (ContractTable.count <= 0) return;
    const std::string path = ConditionListPath();
    if (!path.empty()) {
        const std::string data = ConditionListImage();
        const std::string native = plat::ResolvePath(path);
        std::error_code ec;
        // An error here is ignored on purpose of the next step: if the folder is really missing,
        // the write fails and tells the user.
        std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
        // While the damaged file is to be kept, the write is skipped without a message. The
        // snapshot is logged in either case.
        if (!KeepsDamagedFile(native, data) && !plat::WriteFileAtomic(native, data))
            TradeMessage("写文件失败，条件单无法保存。  ", plat::kTitleError,
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
    }
    LogConditionOrderSnapshot();
}

void LogConditionOrderSnapshot() {
    const EArray<ConditionOrder>& list = ConditionOrders();
    std::vector<ConditionLogEntry> entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(ConditionLogOf(list.GetData()[i]));
    LogConditionOrders(entries);
}

void ClearConditionOrders() {
    ConditionOrders().Clear();
}

void RefreshConditionOrderSecurities() {
    EArray<ConditionOrder>& list = ConditionOrders();
    for (int i = 0; i < list.GetCount(); ++i) {
        ConditionOrder& o = list.GetData()[i];
        const CContractInfo* entry = FindContract(o.Contract);
        // Unlike loading, this keeps an order whose contract is gone and only empties its
        // security, so a later refresh can connect it again.
        o.Security = entry ? entry->Security : STKPTR();
    }
}

int ConditionDecimals(const ConditionOrder& o) {
    const CContractInfo* entry = FindContract(o.Contract);
    const STKINFO* info = entry && entry->Security.IsValid() ? entry->Security.GetInfo() : nullptr;
    // Two decimals stand in when the contract or its security information is not available.
    return info ? info->decimals : 2;
}

ConditionLogEntry ConditionLogOf(const ConditionOrder& o) {
    ConditionLogEntry e;
    e.contract = o.Contract;
    e.trigger = o.Trigger;
    e.priceSource = o.PriceSource;
    e.ticks = o.ConsecutiveTicks;
    // TriggerValue holds either a price or a time. Each of these two fields reads it only for its
    // own kind of trigger and is 0 otherwise.
    e.triggerPrice = o.PriceTriggered() ? o.TriggerValue : 0;
    e.triggerTime = o.Trigger == COND_AT_TIME ? Hhmmss(o.TriggerTime()) : 0;
    e.priceKind = o.PriceKind;
    e.adjustTicks = o.AdjustTicks;
    e.fixedPrice = o.FixedPrice;
    e.direction = o.Direction;
    e.offset = o.Offset;
    e.volume = o.Volume;
    e.tradeDate = o.TradeDate;
    e.flags = o.Flags;
    e.stop = o.StopPrice;
    e.trailing = o.TrailDistance;
    e.takeProfit = o.ProfitPrice;
    e.cancelAfter = o.CancelAfter;
    e.reorder = o.ReOrder;
    e.firedYear = o.SetTime.wYear;
    e.firedMonth = o.SetTime.wMonth;
    e.firedDay = o.SetTime.wDay;
    e.firedHour = o.SetTime.wHour;
    e.firedMinute = o.SetTime.wMinute;
    e.firedSecond = o.SetTime.wSecond;
    return e;
}

int FindConditionOrder(const ConditionOrder& like) {
    ConditionOrder want = like;
    // The pause flag is set on both sides before comparing, so a copy taken earlier still finds
    // its order after a pause or resume. Among identical orders the lowest index wins.
    want.Flags |= kCondPaused;
    const EArray<ConditionOrder>& list = ConditionOrders();
    for (int i = 0; i < list.GetCount(); ++i) {
        ConditionOrder o = list.GetData()[i];
        o.Flags |= kCondPaused;
        if (std::memcmp(&o, &want, kConditionRecordSize) == 0) return i;
    }
    return -1;
}

// A null entry means fired by hand. True means the order is no longer in the list, also when the
// index was out of range or the contract not tradable; false means it stays.
bool FireConditionOrder(int index, const CContractInfo* entry) {
    EArray<ConditionOrder>& list = ConditionOrders();
    if (index < 0 || index >= list.GetCount()) return true;
    // A copy, because the record is still needed for the log and the fired file while the list
    // entry is removed.
    ConditionOrder o = list.GetData()[index];
    const bool byHand = entry == nullptr;
    if (byHand) {
        entry = FindContract(o.Contract);
        if (!entry) {
            TradeLog(TLOG_MESSAGE, Fmt("2|商品%s不可交易", o.Contract));
            list.RemoveAt(index, 1);
            SaveConditionOrders();
            TradeMessage(Fmt("商品 %s 不可交易。  ", o.Contract), plat::kTitleInfo,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
            return true;
        }
        // Only an opening order fired by hand is checked against its own stops. If the market is
        // already past one, the new position would be closed at once, so the order is refused and
        // kept.
        if (o.Offset == '0' && entry->Security.IsValid()) {
            const STKQUOTE* q = entry->Security.GetQuote();
            const STKINFO* info = entry->Security.GetInfo();
            const double div = info && info->divisor ? info->divisor : 1.0;
            auto price = [&](uint32_t v) { return v == kNoValue ? 0.0 : v / div; };
            const bool buy = o.Direction == '0';
            // Method 1 measures at the side where the position would be closed, the bid for a buy
            // and the ask for a sell. Other methods use the last price.
            auto reference = [&](int method) {
                if (method != 1 || !q) return q ? price(q->last) : 0.0;
                return buy ? price(q->bid[0].price) : price(q->ask[0].price);
            };
            if (IsSet(o.StopPrice)) {
                const double r = reference(TradeSettings.StopTriggerMethodL);
                // A buy with a stop at 95 is refused at 95 or 94, a sell with a stop at 105 at 105
                // or 106. The take-profit test below mirrors this.
                if (buy ? r <= o.StopPrice : r >= o.StopPrice) {
                    TradeLog(TLOG_MESSAGE, "2|最新价已超过条件单的止损价");
                    TradeMessage("最新价已达到或超过止损价，请先修改止损价。  ", plat::kTitleInfo,
                                 plat::MB_ICONERROR | plat::MB_TOPMOST);
                    return false;
                }
            }
            if (IsSet(o.ProfitPrice)) {
                const double r = reference(TradeSettings.StopTriggerMethodP);
                if (buy ? r >= o.ProfitPrice : r <= o.ProfitPrice) {
                    TradeLog(TLOG_MESSAGE, "2|最新价已超过条件单的止盈价");
                    TradeMessage("最新价已达到或超过止盈价，请先修改止盈价。  ", plat::kTitleInfo,
                                 plat::MB_ICONERROR | plat::MB_TOPMOST);
                    return false;
                }
            }
        }
    }
    const int n = ConditionDecimals(o);
    // The order counts as fired only once its task is queued; otherwise it stays armed.
    if (OrderTasks().Add(TaskOf(o, entry, n)) < 0) {
        TradeLog(TLOG_MESSAGE, Fmt("2|条件单%s未能加入下单任务（内存不足），仍保留", o.Contract));
        return false;
    }
    TradeLog(TLOG_CONDITION_ORDER,
             std::string("7|") + (byHand ? "手动" : "自动") + "|" + ConditionLogText(ConditionLogOf(o), true));
    ConditionOrder fired = o;
    // The old bit is cleared before the new one is set, so the flag tells only about this firing.
    fired.Flags = static_cast<uint8_t>((fired.Flags & ~kCondFiredByHand) | (byHand ? kCondFiredByHand : 0));
    fired.SetTime = NowRecordTime();
    // Recorded as fired before it leaves the list. If the program ends between the two writes, the
    // order is in both files and not lost from both.
    AppendDealed(fired);
    list.RemoveAt(index, 1);
    SaveConditionOrders();
    return true;
}

void FireConditionOrdersAtOpen(const char* exchange) {
    // Read before the loop queues anything, since StartOrRun must know whether tasks were already
    // under way.
    const bool wasIdle = OrderTasks().IsEmpty();
    if (!Entitled() || !exchange) return;
    EArray<ConditionOrder>& list = ConditionOrders();
    bool any = false;
    for (int i = 0; i < list.GetCount();) {
        const ConditionOrder& o = list.GetData()[i];
        const CContractInfo* entry =
            o.Trigger == COND_AT_OPEN && !o.Paused() ? FindContract(o.Contract) : nullptr;
        if (entry && strcasecmp(entry->ExchangeId, exchange) == 0) {
            const int before = list.GetCount();
            FireConditionOrder(i, entry);
            // A shorter list means the order was removed and the next one has moved to this index,
            // so i stays. An order that could not be queued is stepped over.
            if (list.GetCount() < before) {
                any = true;
                continue;
            }
        }
        ++i;
    }
    if (any) NotifyConditionListChanged();
    StartOrRun(wasIdle);
}

void CheckTimedConditionOrders() {
    const bool wasIdle = OrderTasks().IsEmpty();
    if (!Entitled()) return;
    EArray<ConditionOrder>& list = ConditionOrders();
    if (list.IsEmpty()) return;
    const plat::SystemTime now = plat::GetLocalTime();
    CTime32 start(now);
    start.DecMinute();
    int a = Hhmmss(start);
    const int b = now.wHour * 10000 + now.wMinute * 100 + now.wSecond;
    // The window covers the last minute, without its start and with its end: at 09:30:10 it runs
    // from 92910 to 93010 and holds 93000. At 00:00:20 the start would be 235920, so it becomes -1
    // and only times since midnight count.
    if (b < a) a = -1;
    bool any = false;
    for (int i = 0; i < list.GetCount();) {
        const ConditionOrder& o = list.GetData()[i];
        if (o.Trigger == COND_AT_TIME && !o.Paused()) {
            // Only the time of day counts, not the date. An order that could not be queued is
            // tried again on later calls while its time is inside the window.
            const int c = Hhmmss(o.TriggerTime());
            const CContractInfo* entry = a < c && c <= b ? FindContract(o.Contract) : nullptr;
            if (entry) {
                const int before = list.GetCount();
                FireConditionOrder(i, entry);
                if (list.GetCount() < before) {
                    any = true;
                    continue;
                }
            }
        }
        ++i;
    }
    if (any) NotifyConditionListChanged();
    StartOrRun(wasIdle);
}

void ConditionOrdersOnQuote(const STKPTR& s, const STKQUOTE* q, const STKINFO* info) {
    EArray<ConditionOrder>& list = ConditionOrders();
    if (list.IsEmpty() || !q || !info || !Entitled()) return;
    // Without a last price no order is checked, not even one that watches the bid or ask.
    if (q->last == 0 || q->last == kNoValue) return;
    const TMarketData& md = *MarketTable.markets[s.market];
    const STKPREVQUOTE* prev = md.prevQuotes ? &md.prevQuotes[s.index] : nullptr;
    const double div = info->divisor ? static_cast<double>(info->divisor) : 1.0;
    bool any = false;
    for (int i = 0; i < list.GetCount();) {
        const ConditionOrder& o = list.GetData()[i];
        if (!o.PriceTriggered() || o.Paused() || o.Security.market != s.market ||
            o.Security.index != s.index) {
            ++i;
            continue;
        }
        int used = 0;
        const double now = SourcePrice(q, o.PriceSource, &used) / div;
        const bool below = o.Trigger == COND_PRICE_BELOW;
        bool met = below ? now <= o.TriggerValue : now >= o.TriggerValue;
        // Besides the current quote at most five earlier ones are examined. For 3 ticks the loop
        // reads history entries 0 and 1.
        const int count = std::min<int>(o.ConsecutiveTicks, 6);
        for (int k = 2; met && k <= count; ++k) {
            if (!prev) {
                met = false;
                break;
            }
            const int32_t e = o.PriceSource == 1   ? prev->bid1[k - 2]
                              : o.PriceSource == 2 ? prev->ask1[k - 2]
                                                   : prev->last[k - 2];
            // A zero entry means the history does not reach back that far, so the run of ticks is
            // not proven. No last price stands in for a missing bid or ask here.
            if (e == 0) {
                met = false;
                break;
            }
            // Touching the level counts. For a rise to 3500 over 3 ticks, 3501, 3500 and 3500
            // fire, while 3501, 3500 and 3499 do not.
            met = below ? e / div <= o.TriggerValue : e / div >= o.TriggerValue;
        }
        const CContractInfo* entry = met ? FindContract(o.Contract) : nullptr;
        if (entry) {
            LogQuoteRecord(entry->Contract, *q, prev, div);
            const int before = list.GetCount();
            FireConditionOrder(i, entry);
            if (list.GetCount() < before) {
                any = true;
                continue;
            }
        }
        ++i;
    }
    // The tasks of fired orders are only queued here. Unlike the open and time triggers, this
    // function does not start them, so that remains for the caller.
    if (any) NotifyConditionListChanged();
}

bool HasConditionOrdersArmed() {
    const EArray<ConditionOrder>& list = ConditionOrders();
    for (int i = 0; i < list.GetCount(); ++i) {
        const ConditionOrder& o = list.GetData()[i];
        // Paused orders, by-hand orders and triggers from 128 up do not count as waiting. The
        // trading right is not asked here.
        if (!o.Paused() && o.Trigger != COND_BY_HAND && o.Trigger < 128) return true;
    }
    return false;
}

void AddConditionOrderSecurities(EArray<STKMS>* out) {
    const EArray<ConditionOrder>& list = ConditionOrders();
    for (int i = 0; i < list.GetCount(); ++i) {
        const STKPTR& s = list.GetData()[i].Security;
        if (!s.IsValid()) continue;
        const STKMS key(s);
        bool have = false;
        // Compares with everything already in the output, so keys put there by the caller are not
        // repeated either. Paused orders contribute their securities too.
        for (int k = 0; k < out->GetCount() && !have; ++k)
            have = out->GetAt(k) == key;
        if (!have) out->Add(key);
    }
}

// The indexes must be distinct: after order 3 is removed, a second 3 would fire the order that
// moved into its place. The list's change handler is not called here.
int FireConditionOrdersByHand(std::vector<int> indexes) {
    // From the highest index down, so a removal never shifts an index still to come.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    const bool wasIdle = OrderTasks().IsEmpty();
    int fired = 0;
    for (int i : indexes)
        if (FireConditionOrder(i, nullptr)) ++fired;
    if (!OrderTasks().IsEmpty()) {
        if (wasIdle)
            StartOrderTasks();
        else
            RunOrderTasks();
    }
    return fired;
}

std::vector<ConditionOrder> ReadDealedOrders() {
    std::vector<ConditionOrder> out;
    const std::string path = plat::ResolvePath(DealedPath());
    if (path.empty()) return out;
    const std::string data = ReadDealedFile(path);
    const int n = static_cast<int>((data.size() - 6) / kConditionRecordSize);
    // Only the newest 100 are returned, the latest first: with 120 records the loop runs from 119
    // down to 20.
    const int first = std::max(0, n - 100);
    for (int i = n - 1; i >= first; --i) {
        ConditionOrder r;
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.Security = STKPTR();
        std::memcpy(static_cast<void*>(&r), data.data() + 6 + static_cast<size_t>(i) * kConditionRecordSize,
                    kConditionRecordSize);
        r.Contract[sizeof(r.Contract) - 1] = 0;
        out.push_back(r);
    }
    // Trimming waits for 151 records and then keeps 100, so the file is not rewritten on every
    // read. With 160 records the first 60 are dropped.
    if (n >= 151) {
        std::string kept(kDealedMagic, 6);
        kept.append(data, 6 + static_cast<size_t>(first) * kConditionRecordSize,
                    static_cast<size_t>(n - first) * kConditionRecordSize);
        plat::WriteFileAtomic(path, kept);
    }
    return out;
}

void DeleteDealedOrders() {
    std::error_code ec;
    // The error code keeps a missing file from throwing, so deleting twice does no harm.
    std::filesystem::remove(plat::ResolvePath(DealedPath()), ec);
}

std::string ConditionOffsetWord(char offset) {
    switch (offset) {
    case '0':
        return "订立";
    case '1':
        return OffsetFlagName('1');
    case '6':
        return "转今优先";
    case '4':
        return "转昨";
    // Offset 3 has no case of its own and gets its word here, as does any unknown value.
    default:
        return "转今";
    }
}

std::vector<std::string> ConditionOrderCells(const ConditionOrder& o, int n, bool fired) {
    // Fired rows show two decimals whatever the caller passes.
    if (fired) n = 2;
    // Eight cells, one per column. Those not filled below stay empty, such as the stops of an
    // order that has none.
    std::vector<std::string> c(8);
    if (fired)
        c[0] = Fmt("%u-%02u-%02u %02u:%02u:%02u", o.SetTime.wYear, o.SetTime.wMonth, o.SetTime.wDay,
                   o.SetTime.wHour, o.SetTime.wMinute, o.SetTime.wSecond);
    else
        c[0] = (o.Flags & kCondPaused) ? "暂停" : "正常";
    if (o.Trigger == COND_AT_OPEN)
        c[1] = Fmt("%s 开盘时", o.Contract);
    else if (o.Trigger == COND_AT_TIME) {
        const CTime32 t = o.TriggerTime();
        c[1] = Fmt("%s 时间到达 %02u:%02u:%02u", o.Contract, t.Hour(), t.Minute(), t.Second());
    } else if (o.PriceTriggered())
        c[1] = Fmt("%s %s%s%s %.*f", o.Contract, SourceWord(o.PriceSource),
                   o.ConsecutiveTicks > 1 ? Fmt(" 连续%i笔 ", o.ConsecutiveTicks).c_str() : "",
                   o.Trigger == COND_PRICE_ABOVE ? ">=" : "<=", n, o.TriggerValue);
    else
        c[1] = Fmt("%s 预埋", o.Contract);
    c[2] = PriceText(o, n);
    c[3] =
        Fmt("%s%s %i手", o.Direction == '0' ? "买" : "卖", ConditionOffsetWord(o.Offset).c_str(), o.Volume);
    if (IsSet(o.StopPrice) || IsSet(o.ProfitPrice))
        c[4] = Fmt("%.*f / %.*f / %.*f", n, o.StopPrice, n, o.TrailDistance, n, o.ProfitPrice);
    // With no cancel time the reorder mark stays blank too, since reordering is shown only
    // together with a timed cancel.
    if (o.CancelAfter >= 1) {
        c[5] = Fmt("%i秒", o.CancelAfter);
        c[6] = o.ReOrder ? "√" : "×";
    }
    if (fired)
        c[7] = (o.Flags & kCondFiredByHand) ? "手动" : "自动";
    else
        c[7] = o.TradeDate ? "当日" : "永久";
    return c;
}

std::string ConditionConfirmText(const ConditionOrder& o, int n) {
    std::string t;
    if (o.PriceTriggered())
        t = Fmt("当 %s%s%.*f 时以 ", SourceWord(o.PriceSource),
                o.Trigger == COND_PRICE_ABOVE ? ">=" : "<=", n, o.TriggerValue);
    else if (o.Trigger == COND_AT_OPEN)
        t = "当开盘时以 ";
    else {
        const CTime32 c = o.TriggerTime();
        t = Fmt("当时间到达 %02u:%02u:%02u 时以 ", c.Hour(), c.Minute(), c.Second());
    }
    std::string price = PriceText(o, n);
    // For an adjusted counterparty price the signed tick count replaces the up or down wording of
    // PriceText: -2 reads as an adjustment by -2.
    if (o.PriceKind != 2 && o.PriceKind != 3 && o.PriceKind != 5 && o.PriceKind != 6 && o.AdjustTicks != 0)
        price = Fmt("对手价 调整%i价位", o.AdjustTicks);
    return t + price + Fmt(" %s%s", o.Direction == '0' ? "买" : "卖", ConditionOffsetWord(o.Offset).c_str());
}
