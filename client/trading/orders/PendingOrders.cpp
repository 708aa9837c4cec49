// Open-trigger orders: Pending.dat and sending.
#include "trading/orders/PendingOrders.h"

#include "foundation/DamagedFiles.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TraderApi.h"
#include "trading/connection/TraderEntries.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OrderPrices.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"
#include "trading/orders/TradeParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Orders of a file written before today, by reference, with the day of the file.
std::map<std::string, int>& StaleOrders() {
    static std::map<std::string, int> m;
    return m;
}

int& TodayOverride() {
    static int d = 0;
    return d;
}

int Today() {
    if (TodayOverride()) return TodayOverride();
    const plat::SystemTime t = plat::GetLocalTime();
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// The local day the file was last written.
int FileDay(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    const plat::SystemTime t = plat::UnixToLocal(static_cast<int64_t>(st.st_mtime) * 1000);
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

std::string Ref(const CXemoOrderField& o) {
    return std::string(o.OrderRef, strnlen(o.OrderRef, sizeof(o.OrderRef)));
}

bool IsPending(const CXemoOrderField& o) {
    return o.OrderStatus == OrderStatusCode::OpenTrigger;
}

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The bytes of Pending.dat: the magic, then the book's open-trigger orders, leaving out the one at skip.
std::string PendingFileImage(int skip) {
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    std::string data(kPendingMagic, 6);
    for (int i = 0; i < book.GetCount(); ++i)
        if (i != skip && IsPending(book.GetData()[i]))
            data.append(reinterpret_cast<const char*>(&book.GetData()[i]), sizeof(CXemoOrderField));
    return data;
}

// A record as the writer leaves it: an open-trigger order of a contract, a side and a volume at a price.
bool SoundPendingRecord(const CXemoOrderField& o) {
    return IsPending(o) && o.Contract[0] && o.Volume > 0 &&
           (o.Direction == DirectionCode::Buy || o.Direction == DirectionCode::Sell) &&
           std::isfinite(o.LimitPrice) && o.LimitPrice >= 0;
}

} // namespace

std::string PendingOrdersPath() {
    return TradeAccountFile("Pending.dat");
}

void SetPendingToday(int yyyymmdd) {
    TodayOverride() = yyyymmdd;
}

int PendingOrderStaleDate(const CXemoOrderField& o) {
    auto it = StaleOrders().find(Ref(o));
    return it == StaleOrders().end() ? 0 : it->second;
}

void ConfirmStalePendingOrders() {
    StaleOrders().clear();
}

bool HasPendingOrders() {
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount(); ++i)
        if (IsPending(book.GetData()[i])) return true;
    return false;
}

void LoadPendingOrders() {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = book.GetCount() - 1; i >= 0; --i)
        if (IsPending(book.GetData()[i])) book.RemoveAt(i, 1);
    StaleOrders().clear();
    const std::string name = PendingOrdersPath();
    if (name.empty()) return;
    const std::string path = plat::ResolvePath(name);
    ReleaseDamagedFile(path);
    std::string data;
    if (!plat::ReadWholeFile(path, &data)) return;
    // A damaged file stays as it is, its copy beside it, until the open-trigger orders change.
    auto keep = [&](const char* what) {
        ReportDamagedFile(KeepDamagedFile(path, data, what, "开盘触发单", PendingFileImage(-1)));
    };
    if (data.size() < 6 || std::memcmp(data.data(), kPendingMagic, 6) != 0) {
        keep("格式不对，未能读取其中的开盘触发单");
        return;
    }
    const int day = FileDay(path);
    const bool stale = day != 0 && day < Today();
    const size_t count = (data.size() - 6) / sizeof(CXemoOrderField);
    bool damaged = (data.size() - 6) % sizeof(CXemoOrderField) != 0;
    for (size_t i = 0; i < count; ++i) {
        CXemoOrderField o;
        std::memcpy(static_cast<void*>(&o), data.data() + 6 + i * sizeof(o), sizeof(o));
        if (!SoundPendingRecord(o)) {
            damaged = true;
            continue;
        }
        o.OrderRef[sizeof(o.OrderRef) - 1] = 0;
        o.Contract[sizeof(o.Contract) - 1] = 0;
        o.ExchangeId[sizeof(o.ExchangeId) - 1] = 0;
        if (AppendOrder(book, o) < 0) {
            TradeLog(TLOG_MESSAGE, "2|内存不足，部分开盘触发单未能读入");
            TradeMessage("内存不足，部分开盘触发单未能读入。  ", plat::kTitleError,
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
            break;
        }
        if (stale) StaleOrders()[Ref(o)] = day;
    }
    SortRecords(book, CompareOrderRef);
    if (damaged) keep("已损坏，只读取了其中完好的开盘触发单");
}

namespace {

// Pending.dat written from the book's open-trigger orders, leaving out the one at skip (-1: none); false
// when it could not be written (logged and shown).
bool WritePendingFile(int skip) {
    const std::string name = PendingOrdersPath();
    if (name.empty()) return true;
    const std::string data = PendingFileImage(skip);
    const std::string path = plat::ResolvePath(name);
    if (KeepsDamagedFile(path, data)) return true;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!plat::WriteFileAtomic(path, data)) {
        TradeLog(TLOG_MESSAGE, "2|写文件失败，开盘触发单无法保存");
        TradeMessage("写文件失败，开盘触发单无法保存。  ", plat::kTitleError,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return false;
    }
    // The file is dated by the program's clock, the one its day is later compared with. Orders still held
    // back keep the day of the file: it stays dated on their (earliest) day.
    time_t when = static_cast<time_t>(plat::UnixTimeMs() / 1000);
    if (!StaleOrders().empty()) {
        int day = Today();
        for (const auto& [ref, d] : StaleOrders())
            day = std::min(day, d);
        plat::SystemTime t;
        t.wYear = static_cast<uint16_t>(day / 10000);
        t.wMonth = static_cast<uint16_t>(day / 100 % 100);
        t.wDay = static_cast<uint16_t>(day % 100);
        t.wHour = 12;
        when = static_cast<time_t>(plat::LocalToUnix(t) / 1000);
    }
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return true;
}

} // namespace

void SavePendingOrders() {
    WritePendingFile(-1);
    LogPendingOrders();
    PostPeerNotify();
}

void SendPendingOrders(const char* exchange) {
    if (!AutoOrdersArmed) return;
    const TraderApiTable& api = TraderApi();
    if (!api.OrderInsert) return;
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    bool removed = false, error = false, unwritable = false;
    for (int i = 0; i < book.GetCount();) {
        CXemoOrderField o = book.GetData()[i];
        if (!IsPending(o) || (exchange && strcasecmp(o.ExchangeId, exchange) != 0) ||
            PendingOrderStaleDate(o) != 0) {
            ++i;
            continue;
        }
        // The kept price meets the limits of the day it goes out on: a buy above the limit-up or a sell
        // below the limit-down goes at the limit (the same order); a price at or below 0 goes nowhere and
        // is told as the refusals are. The market stays the market (the user chose it).
        if (o.PriceType != PriceTypeCode::Market) {
            const CContractInfo* entry = FindContract(o.Contract);
            const QuotePrices q = entry ? ReadQuotePrices(entry->Security) : QuotePrices{};
            const OrderPriceBound bound = BoundOrderPrice(o.LimitPrice, o.Direction == DirectionCode::Buy, q,
                                                          entry ? entry->PriceTick : 0, PriceBasis::Given);
            const std::string ref(o.OrderRef, strnlen(o.OrderRef, sizeof(o.OrderRef)));
            if (!bound.Ok()) {
                TradeLog(TLOG_MESSAGE, "2|开盘触发单" + ref + "未发出：" + bound.note);
                book.RemoveAt(i, 1);
                removed = error = true;
                continue;
            }
            if (bound.atLimit) TradeLog(TLOG_MESSAGE, "1|开盘触发单" + ref + "：" + bound.note);
            o.LimitPrice = bound.price;
        }
        // The file loses the order before it goes out: a crash during or after the send (each may block
        // for seconds) never sends it a second time at the next login. Not written, it is not sent.
        if (!WritePendingFile(i)) {
            unwritable = true;
            break;
        }
        TradeLog(TLOG_PENDING_ORDER, std::string("7|") + (exchange ? "自动" : "登录后") + "|" +
                                         OrderLogArgs(o.OrderRef, o.Contract, o.LimitPrice, o.Direction,
                                                      o.OffsetFlag, o.HedgeFlag, o.Volume));
        char text[1024];
        std::snprintf(text, sizeof(text), "%s|%c|%c|%c|%.3f|%i|%s", o.Contract, o.Direction, o.OffsetFlag,
                      o.HedgeFlag, o.LimitPrice, o.Volume, "自动");
        TradeLog(TLOG_ORDER_REQUEST, text);
        // The request's text goes to the library, which answers a refusal in the same buffer.
        std::snprintf(text, sizeof(text), "%s", GbkOf(text).c_str());
        char ref[32] = {};
        const int r = api.OrderInsert(o.Contract, o.ExchangeId, o.LimitPrice, o.Volume, o.Direction,
                                      o.OffsetFlag, o.HedgeFlag, o.PriceType, ref, text);
        if (r == 0) {
            TradeLogPair(TLOG_ORDER_RESULT, "0|", ref);
            book.RemoveAt(i, 1);
            removed = true;
            continue;
        }
        text[sizeof(text) - 1] = 0;
        std::string reason = Utf8Of(text);
        if (size_t at = reason.find("Server message:"); at != std::string::npos) reason.resize(at);
        TradeLogPair(TLOG_ORDER_RESULT, "1||", reason);
        if (r == ORDER_LINK_DOWN) {
            // Nothing went out: the link is down. This order and the rest stay kept, back in the file.
            WritePendingFile(-1);
            error = true;
            break;
        }
        if (Contains(reason, "未处于开盘状态") || Contains(reason, "不是交易时间") ||
            Contains(reason, "交易状态是")) {
            TradeLog(TLOG_MESSAGE, "0|开盘触发单下单出错，席位仍未开盘");
            // Kept for the next open: back into the file.
            WritePendingFile(-1);
            ++i;
            continue;
        }
        book.RemoveAt(i, 1);
        removed = error = true;
    }
    if (removed) {
        TradeView().RefillList(TradeList::Orders);
        if (unwritable) {
            // The failure was shown once; the snapshot and the peer still learn of what went out.
            LogPendingOrders();
            PostPeerNotify();
        } else {
            SavePendingOrders();
        }
    }
    if (error)
        TradeMessage("开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  ", plat::kTitleError,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

void ArmLocalAutoOrders(bool userConfirmed) {
    if (userConfirmed) ConfirmStalePendingOrders();
    // What is armed goes into the trade log: the settings, the stops, the condition orders and the
    // open-trigger orders.
    LogTradeSettingsSnapshot();
    LogStopOrders();
    LogConditionOrderSnapshot();
    LogPendingOrders();
    for (int code : {TLOG_PENDING_ORDER, TLOG_STOP_ORDER, TLOG_CONDITION_ORDER})
        TradeLog(code, "4|");
    // The positions list shows the stops as confirmed (entries deleted on the confirmation page gone).
    for (int i = 0; i < Positions.GetCount(); ++i)
        UpdatePositionStopColumns(Positions.GetData()[i]);
    AutoOrdersArmed = true;
    SendPendingOrders(nullptr);
}
