// The trade log through the logger library.
#include "trading/connection/TradeLog.h"

#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "platform/Library.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TraderApi.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

extern "C" {
using GetDllVersionFn = int (*)();
using OpenFn = int (*)(const char* path, int mode, uintptr_t* handle);
using CloseFn = void (*)(uintptr_t handle);
using GetErrorMsgFn = const char* (*)(int code);
using LogFn = void (*)(uintptr_t handle, int32_t code, const char* text, int, int);
using LogsFn = void (*)(uintptr_t handle, int32_t code, const char* const* texts, int count, int, int);
}

// The logger library's bound entry points. LoadTradeLogger fills them all in one assignment or
// leaves them all null, so testing one member is enough to know that the library is bound.
struct LoggerApi {
    OpenFn Open = nullptr;
    CloseFn Close = nullptr;
    GetErrorMsgFn GetErrorMsg = nullptr;
    LogFn Log = nullptr;
    LogsFn Logs = nullptr;
} g_logger;

// Zero means that no log is open. TradeLog and TradeLogPair test it before they write, so the
// other writers here need no check of their own.
uintptr_t g_handle = 0; // TMFrame::TradeLogHandle
// Native path of the open log, set and cleared together with the handle.
std::string g_path;
std::function<void(bool)> g_listener;

// Tells the listener the present state, so the handle must be changed before this is called.
void Notify() {
    if (g_listener) g_listener(g_handle != 0);
}

// Text beyond 2047 bytes is cut. TradeLogMessage, TaskLogText and OrderRequestText therefore join
// their free text with + after formatting.
std::string Fmt(const char* f, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

// A folder name given by the login: one plain name, nothing that walks elsewhere.
bool IsPlainName(const std::string& name) {
    return plat::IsPlainFileName(name);
}

// Day number in the Gregorian calendar, counted from 1 March of year 0; 2024-03-01 gives 739251.
// Only differences between two results are used, so the starting point does not matter.
int64_t DaysOf(int y, int m, int d) {
    // January and February count with the year before, which puts 29 February at the end of the
    // counted year, where it shifts no other month.
    y -= m <= 2;
    // Years below zero are rounded down, not toward zero, so the year within the 400-year era
    // stays 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Days before the month, counted from March: April gives (153 + 2) / 5 = 31, May gives (306 +
    // 2) / 5 = 61.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

// Takes a date as yyyymmdd and accepts only days that exist, from the year 1900 on.
bool ValidDate(uint32_t ymd) {
    int y = static_cast<int>(ymd / 10000), m = static_cast<int>(ymd / 100 % 100),
        d = static_cast<int>(ymd % 100);
    if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 days in 2000 and 2024 but 28 in 1900 and 2100.
    int last = kDays[m - 1] + (m == 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 1 : 0);
    return d <= last;
}

int64_t DayNumberOf(uint32_t ymd) {
    return DaysOf(static_cast<int>(ymd / 10000), static_cast<int>(ymd / 100 % 100),
                  static_cast<int>(ymd % 100));
}

// A price of the store in the security's own divisor (1 when none), as the other records give prices.
double Price(int32_t value, double divisor) {
    // The lowest 32-bit value is written as price 0 instead of a huge negative number. With
    // divisor 10, a stored 35120 gives 3512.0.
    return value == static_cast<int32_t>(0x80000000) ? 0.0 : value / (divisor > 0 ? divisor : 1.0);
}

// The bits are read as signed, so 0x80000000 meets the same test for the lowest value.
double Price(uint32_t value, double divisor) {
    return Price(static_cast<int32_t>(value), divisor);
}

} // namespace

// Can be called repeatedly: once bound it returns at once, and after a failure g_logger is
// unchanged, so a later call tries again.
bool LoadTradeLogger() {
    if (g_logger.Log) return true;
    std::string path = plat::JoinPath(TraderLibraryFolder(), kTradeLoggerFile);
    plat::LibraryHandle lib = plat::FindLoadedLibrary(path);
    // A copy of the library already in the process is used first; the file is loaded only when
    // there is none.
    if (!lib && plat::FileExists(path)) lib = plat::LoadLibrary(path);
    if (!lib) return false;
    auto version = reinterpret_cast<GetDllVersionFn>(plat::GetProcAddress(lib, "GetDllVersion"));
    // The casts below cannot check the signatures of the functions, so a library that reports
    // another interface version is refused before they are bound.
    if (!version || version() != 1) return false;
    LoggerApi api;
    api.Open = reinterpret_cast<OpenFn>(plat::GetProcAddress(lib, "Open"));
    api.Close = reinterpret_cast<CloseFn>(plat::GetProcAddress(lib, "Close"));
    api.GetErrorMsg = reinterpret_cast<GetErrorMsgFn>(plat::GetProcAddress(lib, "GetErrorMsg"));
    api.Log = reinterpret_cast<LogFn>(plat::GetProcAddress(lib, "Log"));
    api.Logs = reinterpret_cast<LogsFn>(plat::GetProcAddress(lib, "Logs"));
    // A single missing function refuses the library as a whole, which keeps g_logger either empty
    // or complete.
    if (!api.Open || !api.Close || !api.GetErrorMsg || !api.Log || !api.Logs) return false;
    g_logger = api;
    return true;
}

bool TradeLoggerBound() {
    return g_logger.Log != nullptr;
}

// The logger's open modes and the answer of a log whose records do not reach its end whole.
constexpr int kAppend = 1, kAppendAfterWholeRecords = 2;
constexpr int kDamagedTail = 5;

// Closes the previous log first, so after any failure no log is open. An unbound logger returns
// false silently; the other failures show a message. A damaged end is first continued after a copy
// is kept; if that does not work, the file is moved aside and a new one started.
bool OpenTradeLog(const std::string& name, uint32_t date) {
    CloseTradeLog();
    if (!g_logger.Open) return false;
    std::string folder = std::string(UserDataPath) + name + "\\";
    std::string path = folder + "tradelog\\" + std::to_string(date) + ".qhl";
    // Checked before any folder is made. The path built above serves only the message until this
    // test has passed.
    if (!IsPlainName(name)) {
        TradeMessage(Fmt("无法创建日志，%s。\n\n%s", "帐号名称不能用作文件夹名", Utf8Of(path).c_str()),
                     plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
        return false;
    }
    // The two folders are made from the outer to the inner, open to the owner only. The results
    // are not tested: an existing folder is the normal case, and a real failure shows when the log
    // is opened.
    std::string native = plat::ResolvePath(folder);
    ::mkdir(native.c_str(), 0700);
    ::mkdir(plat::ResolvePath(folder + "tradelog").c_str(), 0700);
    std::string file = plat::ResolvePath(path);
    uintptr_t handle = 0;
    int r = g_logger.Open(file.c_str(), kAppend, &handle);
    if (r == kDamagedTail) {
        // The day's log ends in a record that cannot be read (cut, damaged): a record written after it
        // could never be read. The file is kept beside it as it is, and the day goes on after its last
        // whole record, so that what could be read stays in the log.
        std::string bytes, copy;
        const char* why = g_logger.GetErrorMsg ? g_logger.GetErrorMsg(r) : "";
        const std::string told =
            plat::ReadWholeFile(file, &bytes)
                ? CopyDamagedFile(file, bytes,
                                  Utf8Of(why ? why : "") + "，当天的交易日志从最后一条完整的记录之后续写",
                                  &copy)
                : std::string();
        // If no copy was made, the file is not continued: r stays at kDamagedTail and the next
        // step tries to move the file aside.
        if (!copy.empty()) {
            ReportDamagedFile(told);
            r = g_logger.Open(file.c_str(), kAppendAfterWholeRecords, &handle);
        }
    }
    // Also reached when the second open above failed, or when the logger reported success without
    // giving a handle.
    if ((r != 0 || !handle) && plat::FileExists(file)) {
        // The day's log is there but cannot be written on (not a log, damaged): it is kept aside for the
        // user and the day goes on in a new log, so that no login of the day fails on it again.
        const char* why = g_logger.GetErrorMsg ? g_logger.GetErrorMsg(r) : "";
        const std::string what = "无法续写（" + Utf8Of(why ? why : "") + "），已新建当天的交易日志";
        const std::string told = MoveDamagedFileAside(file, what);
        // If the file is still in place the move did not succeed, and opening it again would meet
        // the same trouble; the error below is shown instead.
        if (!plat::FileExists(file)) {
            ReportDamagedFile(told);
            // Cleared so that nothing left by the failed open can pass for a new handle.
            handle = 0;
            r = g_logger.Open(file.c_str(), 1, &handle);
        }
    }
    if (r != 0 || !handle) {
        const char* why = g_logger.GetErrorMsg ? g_logger.GetErrorMsg(r) : "";
        TradeMessage(Fmt("无法创建日志，%s。\n\n%s", Utf8Of(why).c_str(), Utf8Of(path).c_str()),
                     plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
        return false;
    }
    // The globals are set only after success and before Notify, so a listener that asks for the
    // state or the path gets the new log.
    g_handle = handle;
    g_path = file;
    Notify();
    return true;
}

// Does nothing when no log is open, so the listener is not called needlessly. When OpenTradeLog
// replaces an open log, the listener hears false here and then true.
void CloseTradeLog() {
    if (!g_handle) return;
    if (g_logger.Close) g_logger.Close(g_handle);
    g_handle = 0;
    g_path.clear();
    Notify();
}

bool TradeLogIsOpen() {
    return g_handle != 0;
}

// Empty while no log is open. The reference is to the global itself, so its text changes with the
// next open or close; copy it to keep it.
const std::string& TradeLogPath() {
    return g_path;
}

// The investor id becomes part of a path in which files are deleted, so an id that is not a plain
// name ends the purge here.
void PurgeTradeLogs(uint32_t date) {
    std::string investor = TradeInvestorId();
    if (!IsPlainName(investor)) return;
    PurgeTradeLogFolder(plat::ResolvePath(std::string(UserDataPath) + investor + "\\tradelog"), date);
}

bool TradeLogPurged(const std::string& name, uint32_t date) {
    if (name.size() < 4 || plat::GbkToUpper(name.substr(name.size() - 4)) != ".QHL" || !ValidDate(date))
        return false;
    // The name read as a number up to its first non-digit is the log's date yyyymmdd; a month or day out
    // of range carries into the years and months ("1234" is day 34 of month 12 of year 0).
    int64_t n = 0;
    // The limit on n stops long digit strings from overflowing. A name without a leading digit
    // gives 0, a date far in the past, so such a .qhl file counts as old.
    for (size_t i = 0; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 100000000000;
         ++i)
        n = n * 10 + (name[i] - '0');
    // Months counted from January of year 0: 20240229 gives 2024 * 12 + 2 - 1 = 24289, which
    // splits again into year 2024 and month 2.
    const int64_t months = n / 10000 * 12 + (n / 100 % 100) - 1;
    // Rounds down for negative counts: month 0 of year 0 gives -1, which becomes month 12 of year
    // -1.
    const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
    // The day is added to the first of the month, so 20240231 counts as 2 March 2024.
    const int64_t day = DaysOf(static_cast<int>(year), static_cast<int>(months - year * 12 + 1), 1) + n % 100 - 1;
    // A log exactly 30 days older than the date stays.
    return day + 30 < DayNumberOf(date);
}

// A folder that cannot be opened, such as one not made yet, simply has nothing to purge. Paths are
// gathered first and deleted after the listing is closed, so that deleting does not disturb the
// reading.
void PurgeTradeLogFolder(const std::string& folder, uint32_t date) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!TradeLogPurged(name, date)) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link or a folder named like a log is left
        // alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        doomed.push_back(path);
    }
    ::closedir(dir);
    // A file that cannot be deleted is passed over and comes up again at the next purge.
    for (const std::string& p : doomed)
        ::unlink(p.c_str());
}

// Does nothing while no log is open, so callers need not ask first. The logger gets the text in
// GBK; the converted string lives only until the call returns.
void TradeLog(int32_t code, const std::string& text) {
    if (g_handle && g_logger.Log) g_logger.Log(g_handle, code, GbkOf(text).c_str(), 0, 0);
}

void TradeLogPair(int32_t code, const std::string& first, const std::string& second) {
    if (!g_handle || !g_logger.Logs) return;
    // Both conversions are held in locals because the array keeps only pointers to them, which
    // must stay valid through the call.
    const std::string a = GbkOf(first), b = GbkOf(second);
    const char* texts[2] = {a.c_str(), b.c_str()};
    g_logger.Logs(g_handle, code, texts, 2, 0, 0);
}

void TradeLogMessage(int severity, const std::string& message) {
    TradeLog(TLOG_MESSAGE, Fmt("%d|", severity) + message);
}

// The new listener is told the present state at once. An empty function removes the listener.
void SetTradeLogStateListener(std::function<void(bool open)> listener) {
    g_listener = std::move(listener);
    Notify();
}

void LogDiskSpace() {
    // The drive of the user data folder is, on this system, the volume it lies on: the folder that volume
    // is mounted on, written where the drive letter stands (before its ':').
    uint64_t bytes = 0;
    // bytes starts at 0, so a query that fills in nothing is logged as 0M. Otherwise whole units
    // of 1048576 bytes are written, rounded down: 5368709120 gives 5120M.
    plat::DiskFreeBytes(plat::ResolvePath(UserDataPath), &bytes);
    std::string volume = plat::VolumeOfPath(UserDataPath);
    if (volume.empty()) volume = "?";
    TradeLog(TLOG_DISK_SPACE, Fmt("1|%s:|%iM", volume.c_str(), static_cast<int>(bytes / 1048576)));
}

void LogQuoteLinkAtLogin(bool pushClient) {
    TradeLog(TLOG_QUOTE_LINK, pushClient ? "1|1|" : "1|0|");
}

void LogAutoOrderMarkers() {
    for (int32_t code : {TLOG_PENDING_ORDER, TLOG_STOP_ORDER, TLOG_CONDITION_ORDER})
        TradeLog(code, "3|");
}

// The version is packed in decimal, four digits for the last part and three for the middle:
// 80213456 is written as 0|8.21.3456.
void LogProgramVersion(uint32_t v) {
    TradeLog(TLOG_VERSION, Fmt("0|%u.%u.%u", v / 10000000, v % 10000000 / 10000, v % 10000));
}

// Writes six fields for the present quote, then last, bid and ask for each of five earlier ones.
void LogQuoteRecord(const char* contract, const STKQUOTE& q, const STKPREVQUOTE* prev, double divisor) {
    std::string text = Fmt("%s|%.3f|%.3f|%d|%.3f|%d", contract, Price(q.last, divisor),
                           Price(q.bid[0].price, divisor), static_cast<int>(q.bid[0].volume),
                           Price(q.ask[0].price, divisor), static_cast<int>(q.ask[0].volume));
    for (int i = 0; i < 5; ++i) {
        // Without earlier quotes zeros are written, so the record has 21 fields in either case.
        int32_t last = prev ? prev->last[i] : 0, bid = prev ? prev->bid1[i] : 0,
                ask = prev ? prev->ask1[i] : 0;
        text += Fmt("|%.3f|%.3f|%.3f", Price(last, divisor), Price(bid, divisor), Price(ask, divisor));
    }
    TradeLog(TLOG_SNAPSHOT_QUOTE, text);
}

// The arguments meet the format by position only, so a field added or moved must change in both.
// The constant zeros hold their places, and TimeOutS and ReInputOrderS appear twice, in the stop
// group and in the profit group.
void LogTradeSettings(const TradeSettingsLogFields& s) {
    auto b = [](int v) { return v ? 1 : 0; };
    TradeLog(TLOG_SNAPSHOT_SETTINGS,
             Fmt("%i|%i|%i|%i|%i|%i|%i|%i|%i|%c|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%"
                 "i|%i|%i|%i|",
                 b(s.ExpressOrder), b(s.DirectCancelOrder), b(s.ResetToNow), b(s.ResetToOpen), 0,
                 s.Autopending1 ? 1 : 0, 0, s.DefaultPrice, s.AutoAdjustPrice, s.CurrentHedgeFlag, 0,
                 s.PriceOffset, s.TimeOut, b(s.ReInputOrder), 0, s.StopTriggerMethodL, s.StopTrigger,
                 s.StopLPrice, 0, s.TimeOutS, b(s.ReInputOrderS), 0, s.StopTriggerMethodP, s.StopTriggerP,
                 s.StopPPrice, 0, s.TimeOutS, b(s.ReInputOrderS), 0, s.StopExpiredDefault, 0, 0, 0, 0));
}

void LogPendingOrders() {
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        // Only orders still waiting for their trigger belong in this snapshot.
        if (o.OrderStatus != OrderStatusCode::OpenTrigger) continue;
        // The contract is read for at most 32 bytes, so a field without a closing zero is not
        // overrun.
        TradeLog(TLOG_SNAPSHOT_PENDING, Fmt("%.*s|%.3f|%c|%c|%i", static_cast<int>(strnlen(o.Contract, 32)),
                                            o.Contract, o.LimitPrice, o.Direction, o.OffsetFlag, o.Volume));
    }
    // An empty record closes the list and is written even when no order matched; the stop and
    // condition snapshots end the same way.
    TradeLog(TLOG_SNAPSHOT_PENDING, std::string());
}

void LogStopOrders(const std::vector<StopLogEntry>& entries) {
    for (const StopLogEntry& e : entries)
        TradeLog(TLOG_SNAPSHOT_STOPS,
                 Fmt("%s|%c|%c|%i|%.3f|%.3f|%.3f|%.3f|%i", e.contract.c_str(), e.direction, e.hedge,
                     e.quantity, e.stop, e.trailing, e.takeProfit, e.reference, e.tradeDate));
    TradeLog(TLOG_SNAPSHOT_STOPS, std::string());
}

// Fields that do not apply to the entry's trigger or price kind are written as zero, so leftover
// values stay out of the log. With trigger 3, for example, the time is written while price source,
// ticks and trigger price are 0.
std::string ConditionLogText(const ConditionLogEntry& e, bool fired) {
    bool priceTrigger = e.trigger == 0 || e.trigger == 1;
    bool adjusting = e.priceKind == 1 || e.priceKind == 3;
    std::string text =
        Fmt("%s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u",
            e.contract.c_str(), e.trigger, priceTrigger ? e.priceSource : 0, priceTrigger ? e.ticks : 0,
            priceTrigger ? e.triggerPrice : 0.0, e.trigger == 3 ? e.triggerTime : 0, e.priceKind,
            e.priceKind == 1 ? e.adjustTicks : 0, e.priceKind == 2 ? e.fixedPrice : 0.0, e.direction,
            e.offset, e.volume, e.tradeDate, fired ? 0 : e.flags, e.stop, e.trailing, e.takeProfit,
            adjusting ? e.cancelAfter : 0, adjusting ? e.reorder : 0, 0, e.firedYear, e.firedMonth,
            e.firedDay, e.firedHour, e.firedMinute, e.firedSecond);
    // An order that has not fired carries seven more zero fields and its flags; a fired one ends
    // at the second and has 0 for the flags.
    if (!fired) text += "|0|0|0|0|0|0|0|";
    return text;
}

void LogConditionOrders(const std::vector<ConditionLogEntry>& orders) {
    // Runs from the back, so the last order in the vector is logged first.
    for (auto it = orders.rbegin(); it != orders.rend(); ++it)
        TradeLog(TLOG_SNAPSHOT_CONDITIONS, ConditionLogText(*it, false));
    TradeLog(TLOG_SNAPSHOT_CONDITIONS, std::string());
}

void LogAutoStopSetting(const char* productKey, char side, unsigned stop, unsigned takeProfit,
                        unsigned trailing) {
    TradeLog(TLOG_AUTO_STOPS, Fmt("%s|%c|%u|%u|%u", productKey, side, stop, takeProfit, trailing));
}

// The price stands right after the contract here, whereas OrderRequestText puts it after the hedge
// flag; the two texts are not interchangeable.
std::string OrderLogArgs(const char* orderRef, const char* contract, double price, char direction,
                         char offset, char hedge, int volume) {
    return Fmt("%s|%s|%.3f|%c|%c|%c|%i", orderRef, contract, price, direction, offset, hedge, volume);
}

// source must not be null, since it is appended to a std::string.
std::string OrderRequestText(const char* contract, char direction, char offset, char hedge, double price,
                             int volume, const char* source) {
    return Fmt("%s|%c|%c|%c|%.3f|%i|", contract, direction, offset, hedge, price, volume) + source;
}

// Begins with 8 for a take profit and 7 for a stop. Month, day and time are padded to two digits,
// as in 2024-03-05 09:01:00.
std::string StopFiredText(bool takeProfit, const char* contract, char direction, char hedge, int part,
                          int quantity, double stop, double trailing, double profit, unsigned y, unsigned mo,
                          unsigned d, unsigned h, unsigned mi, unsigned s) {
    return Fmt("%c|", takeProfit ? '8' : '7') + "自动" +
           Fmt("|%s|%c|%c|%i|%i|%.3f|%.3f|%.3f|%u-%02u-%02u %02u:%02u:%02u", contract, direction, hedge, part,
               quantity, stop, trailing, profit, y, mo, d, h, mi, s);
}

// Only builds the text; the caller has to log it.
std::string TaskLogText(int kind, int severity, const std::string& text) {
    return Fmt("0|%i|%i|", kind, severity) + text;
}
