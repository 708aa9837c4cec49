// The stop-order store.
#include "trading/orders/StopOrders.h"

#include "foundation/DamagedFiles.h"
#include "foundation/Time64.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TraderApi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Keeps the stop and take-profit entries of the held positions in linked lists and stores them as
// one file per position. Rows with the same contract, direction and hedge flag share one
// reference-counted list, so a change through one row shows in the others. LoadStopOrders removes
// files of positions no longer held, reads or migrates the rest, then sorts, trims and saves them.
// Sorting has to come before trimming, because trimming cuts from the front of the list.
// LoadStopOrders and SaveStopOrders both return true for trouble, not for success.
constexpr char kMagic2[8] = {'q', 'z', 's', 't', 'o', 'p', '2', 0};
// Files with this magic are still read, with records of kStopOrder1Size bytes and no trade date;
// writing uses kMagic2.
constexpr char kMagic1[8] = {'q', 'z', 's', 't', 'o', 'p', '1', 0};

// Prices are compared as whole thousandths. The 0.01 makes up for products just under a whole
// number: 1.001 * 1000 comes out slightly below 1001 and would otherwise be cut to 1000.
int32_t PriceKey(double p) {
    return static_cast<int32_t>(p * 1000 + 0.01);
}

// The set time of an entry: the local time, packed.
uint32_t NowTime32() {
    return CTime32(plat::GetLocalTime()).value;
}

// A set time as a stop file holds it, the file last written at writtenSeconds (0 when unknown). Earlier
// builds of the program wrote seconds since 1970 there. A value that can be the packed time of a moment
// before the file was written is taken as that packed time; one that cannot (no date-time at all, or a
// moment more than two days after the file was written) but reads as a moment from 2000 up to the file's
// writing is one of those seconds, and is packed here; any other value stays as it is.
uint32_t StoredSetTime(uint32_t value, int64_t writtenSeconds) {
    constexpr int64_t kSlack = 2 * 86400;    // clocks set apart, time zones
    constexpr int64_t kYear2000 = 946684800; // 2000-01-01 00:00 UTC
    // With no file time to go by, the present moment is the upper limit.
    const int64_t written = writtenSeconds > 0 ? writtenSeconds : plat::UnixTimeMs() / 1000;
    const CTime32 t(value);
    // The month is tested before DaysInMonth is asked, so that call sees only months 1 to 12.
    if (t.Month() >= 1 && t.Month() <= 12 && t.Day() >= 1 &&
        t.Day() <= plat::DaysInMonth(t.Year(), t.Month()) && t.Hour() < 24 && t.Minute() < 60 &&
        t.Second() < 60) {
        plat::SystemTime local;
        local.wYear = static_cast<uint16_t>(t.Year());
        local.wMonth = static_cast<uint16_t>(t.Month());
        local.wDay = static_cast<uint16_t>(t.Day());
        local.wHour = static_cast<uint16_t>(t.Hour());
        local.wMinute = static_cast<uint16_t>(t.Minute());
        local.wSecond = static_cast<uint16_t>(t.Second());
        // LocalToUnix gives milliseconds, the file time is in seconds. Both readings of the value
        // are allowed the same 172800 seconds past the writing time.
        if (plat::LocalToUnix(local) / 1000 <= written + kSlack) return value;
    }
    // Widened to 64 bits, so the comparisons and the multiplication by 1000 below cannot overflow.
    const int64_t seconds = value;
    if (seconds < kYear2000 || seconds > written + kSlack) return value;
    return CTime32(plat::UnixToLocal(seconds * 1000)).value;
}

// When the file was last written, in seconds since 1970; 0 when that cannot be told.
int64_t WrittenSeconds(const std::string& nativePath) {
    struct stat st {};
    return ::stat(nativePath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// Decides which rows share one list, so the price or quantity of a row plays no part.
bool SamePosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
    return a.Direction == b.Direction && a.HedgeFlag == b.HedgeFlag &&
           SameContractCode(a.Contract, b.Contract);
}

// Drops the row's reference and deletes the list when it was the last. The pointer is cleared, so
// a second call does nothing.
void ReleaseRow(InvestorPosition_Lite& row) {
    if (row.Stops && row.Stops->Release()) delete row.Stops;
    row.Stops = nullptr;
}

std::string Native(const std::string& path) {
    return plat::ResolvePath(path);
}

// A record as the writer leaves it: a positive quantity, a stop or a take-profit, finite prices that are
// not negative, no date or a date.
bool SoundRecord(const StopOrderRecord& r) {
    // The finite test is needed beside the range test, because a NaN passes both comparisons.
    for (double p : {r.StopPrice, r.TrailingStop, r.ProfitPrice, r.TrailingRef})
        if (!std::isfinite(p) || p < 0 || p > 1e12) return false;
    // A trailing distance alone is not enough: a record needs a stop or a take-profit above
    // 0.0001.
    if (r.Quantity <= 0 || (r.StopPrice <= 0.0001 && r.ProfitPrice <= 0.0001)) return false;
    return r.TradeDate == 0 || (r.TradeDate >= 19700101 && r.TradeDate <= 99991231);
}

// What a damaged stop file is told as, and its bytes.
struct StopFileDamage {
    const char* what = nullptr; // null: the file is sound
    std::string bytes;
};

// One row's stop file into a new list (null when the file is missing, short or of another magic). A file
// of another magic, with a trailing part of a record or with a record the writer never writes is damaged:
// *damage says so and keeps its bytes; what can be read of it is used.
StopOrderPointer* ReadStopFile(const std::string& path, int tradeDate, bool* outOfMemory,
                               StopFileDamage* damage) {
    std::string data;
    // An empty path comes from a contract that cannot name a file. Like a missing file it gives
    // null and is not reported as damage.
    if (path.empty() || !plat::ReadWholeFile(Native(path), &data)) return nullptr;
    const int64_t written = WrittenSeconds(Native(path));
    // The size is tested first, so the comparison does not read past a file shorter than the
    // magic.
    const bool current = data.size() >= 8 && std::memcmp(data.data(), kMagic2, 8) == 0;
    if (!current && (data.size() < 8 || std::memcmp(data.data(), kMagic1, 8) != 0)) {
        damage->what = "格式不对，未能读取其中的止损止盈，该持仓现在没有止损止盈";
        damage->bytes = std::move(data);
        return nullptr;
    }
    auto* list = new (std::nothrow) StopOrderPointer;
    if (!list) {
        *outOfMemory = true;
        return nullptr;
    }
    const size_t size = current ? sizeof(StopOrderRecord) : kStopOrder1Size;
    // After the 8 byte magic the length must be a whole number of records; two records and 5 more
    // bytes leave a remainder of 5 and mark the file as damaged.
    bool damaged = (data.size() - 8) % size != 0;
    // The loop stops before an incomplete last record, so the whole records in front of it are
    // still used.
    for (size_t at = 8; at + size <= data.size(); at += size) {
        StopOrderRecord r{};
        // Copied rather than cast, since bytes inside a string need not be aligned for the
        // record's doubles.
        std::memcpy(&r, data.data() + at, size);
        // Entries from the older format do not expire.
        if (!current) r.TradeDate = 0;
        if (!SoundRecord(r)) {
            // One bad record is skipped, and the sound ones after it are still read.
            damaged = true;
            continue;
        }
        // An entry limited to a trade date is dropped once that date has passed. This is normal
        // expiry, not damage. With tradeDate 0 nothing expires.
        if (r.TradeDate != 0 && r.TradeDate < tradeDate) continue;
        StopOrder e;
        e.SetTime = StoredSetTime(r.SetTime, written);
        e.Quantity = r.Quantity;
        e.StopPrice = r.StopPrice;
        e.TrailingStop = r.TrailingStop;
        e.ProfitPrice = r.ProfitPrice;
        e.TrailingRef = r.TrailingRef;
        e.TradeDate = r.TradeDate;
        // A failed allocation is noted and reading goes on, so the list may come back short with
        // the flag set.
        if (!list->Append(e)) *outOfMemory = true;
    }
    if (damaged) {
        damage->what = "已损坏，只读取了其中完好的止损止盈";
        damage->bytes = std::move(data);
    }
    return list;
}

// The bytes of a row's stop file: the magic, then every valid entry of its list.
std::string StopFileImage(const InvestorPosition_Lite& row) {
    // The length is given because the magic ends in a zero byte that belongs to the file.
    std::string data(kMagic2, 8);
    for (const StopOrder* e = row.Stops ? row.Stops->First : nullptr; e; e = e->Next) {
        // Entries that are not valid stay in memory but are left out of the file.
        if (!e->Valid()) continue;
        StopOrderRecord r{};
        r.SetTime = e->SetTime;
        r.Quantity = e->Quantity;
        r.StopPrice = e->StopPrice;
        r.TrailingStop = e->TrailingStop;
        r.ProfitPrice = e->ProfitPrice;
        r.TrailingRef = e->TrailingRef;
        r.TradeDate = e->TradeDate;
        // The record's memory layout is the file format, so changing StopOrderRecord makes
        // existing files unreadable.
        data.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return data;
}

// The older settings file's entry of a row: "stop,trailing,profit,reference,...".
StopOrderPointer* MigrateRow(const InvestorPosition_Lite& row, const std::string& ini) {
    char key[48];
    std::snprintf(key, sizeof(key), "%s%c%c", row.Contract, row.Direction, row.HedgeFlag);
    std::string value = plat::IniReadString("Stop", key, "", ini);
    // Only the first 63 characters count; a comma beyond them is not found.
    if (value.size() > 63) value.resize(63);
    double f[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = value.find(',', at);
        // Each of the four numbers must be followed by a comma. "10,0.5,12,11," gives stop 10,
        // trailing 0.5, profit 12 and reference 11; without the last comma the entry is rejected.
        if (comma == std::string::npos) return nullptr;
        f[i] = std::atof(value.substr(at, comma - at).c_str());
        at = comma + 1;
    }
    StopOrder e;
    e.StopPrice = f[0];
    // A trailing distance has no meaning without a stop, so it is dropped then.
    e.TrailingStop = f[0] > 0.0001 ? f[1] : 0;
    e.ProfitPrice = f[2];
    e.TrailingRef = f[3];
    e.SetTime = NowTime32();
    // No quantity is read from the old entry, so it covers the whole row.
    e.Quantity = row.Quantity;
    if (!e.Valid()) return nullptr;
    auto* list = new (std::nothrow) StopOrderPointer;
    if (list && !list->Append(e)) {
        delete list;
        return nullptr;
    }
    return list;
}

} // namespace

// ---- the list

StopOrderPointer::StopOrderPointer(const StopOrderPointer* source) {
    Assign(source);
}

StopOrderPointer::~StopOrderPointer() {
    Clear();
}

void StopOrderPointer::Clear() {
    while (First) {
        // The next pointer is taken before the entry holding it is freed.
        StopOrder* next = First->Next;
        delete First;
        First = next;
    }
}

void StopOrderPointer::Assign(const StopOrderPointer* source) {
    // Assigning a list to itself would clear the entries before they were copied.
    if (source == this) return;
    Clear();
    // Copies the valid entries only and leaves the reference count alone, so the rows sharing this
    // list stay attached.
    for (const StopOrder* e = source ? source->First : nullptr; e; e = e->Next)
        if (e->Valid()) Append(*e);
}

StopOrderPointer* StopOrderPointer::AddRef() {
    ++RefCount;
    return this;
}

// True means the last holder has gone: the entries are already freed, and the caller must delete
// the list object itself, as ReleaseRow does.
bool StopOrderPointer::Release() {
    if (RefCount > 0) --RefCount;
    if (RefCount > 0) return false;
    Clear();
    return true;
}

// keep is a position in the list as it was on entry, since the index also counts removed entries.
// With keep 2 the third entry survives even when the first is removed. A negative keep protects
// none.
void StopOrderPointer::RemoveEmpty(int keep) {
    // Walking by the address of the link lets the first entry be unlinked like any other.
    StopOrder** link = &First;
    for (int index = 0; *link; ++index) {
        StopOrder* e = *link;
        if (!e->Valid() && index != keep) {
            *link = e->Next;
            delete e;
        } else {
            link = &e->Next;
        }
    }
}

// An entry with both prices counts in StopQty and ProfitQty but once in ArmedQty. Three lots with
// both and two with only a stop give 5, 3 and 5.
int StopOrderPointer::StopQty() const {
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        if (e->HasStop()) n += e->Quantity;
    return n;
}
int StopOrderPointer::ProfitQty() const {
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        if (e->HasProfit()) n += e->Quantity;
    return n;
}
int StopOrderPointer::ArmedQty() const {
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        if (e->HasStop() || e->HasProfit()) n += e->Quantity;
    return n;
}
// Counts entries without any price too, unlike ArmedQty.
int StopOrderPointer::TotalQty() const {
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        n += e->Quantity;
    return n;
}
int StopOrderPointer::Count() const {
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        ++n;
    return n;
}

// Adds a copy at the end, so the caller keeps its own entry. False means there was no memory and
// the list is unchanged.
bool StopOrderPointer::Append(const StopOrder& entry) {
    auto* e = new (std::nothrow) StopOrder(entry);
    if (!e) return false;
    // The copied link would still point into the source's chain.
    e->Next = nullptr;
    StopOrder** link = &First;
    while (*link)
        link = &(*link)->Next;
    *link = e;
    return true;
}

// Looks for the very same object, not an equal one; an entry that is not in this list is neither
// unlinked nor freed.
void StopOrderPointer::Remove(StopOrder* entry) {
    for (StopOrder** link = &First; *link; link = &(*link)->Next)
        if (*link == entry) {
            *link = entry->Next;
            delete entry;
            return;
        }
}

int CurrentTradeDate() {
    const TraderApiTable& api = TraderApi();
    // Without the call the result is 0, which the entries read as no trade date.
    if (!api.GetTradeDate) return 0;
    char date[kTradeDateSize + 8] = {};
    api.GetTradeDate(date);
    return std::atoi(date);
}

// Adds the quantity to an entry with the same prices and kind of validity, or appends a new one.
// False means no list or no memory.
bool MergeStopOrder(StopOrderPointer* list, const STKPTR& security, int quantity, double stop,
                    double trailing, double profit, double reference, int validity) {
    if (!list) return false;
    const int32_t stopKey = PriceKey(stop), profitKey = PriceKey(profit);
    int32_t trailKey = PriceKey(trailing);
    // Without a stop the trailing distance is cleared before the comparison, so it cannot keep
    // equal take-profits apart.
    if (stopKey == 0) {
        trailing = 0;
        trailKey = 0;
    }
    if (stopKey != 0 || profitKey != 0) {
        for (StopOrder* e = list->First; e; e = e->Next) {
            // Merging stops at 100 per entry: 60 and 40 are joined, while 60 and 50 stay two
            // entries.
            if (e->Quantity + quantity > 100) continue;
            if (PriceKey(e->StopPrice) != stopKey || PriceKey(e->TrailingStop) != trailKey ||
                PriceKey(e->ProfitPrice) != profitKey)
                continue;
            // Only whether a date is set is compared, not which date.
            if ((e->TradeDate != 0) != (validity != 0)) continue;
            e->Quantity += quantity;
            e->SetTime = NowTime32();
            return true;
        }
    }
    StopOrder e;
    e.StopPrice = stop;
    e.TrailingStop = trailing;
    e.ProfitPrice = profit;
    e.TrailingRef = reference;
    // A trailing stop needs a price to trail from. When none is given the last price serves: a raw
    // last of 12345 with divisor 1000 gives 12.345.
    if (trailing > 0.0001 && !(reference > 0.0001)) {
        const STKQUOTE* q = security.IsValid() ? security.GetQuote() : nullptr;
        const STKINFO* info = security.IsValid() ? security.GetInfo() : nullptr;
        // With no usable last price only the trailing distance is given up; a fixed stop and
        // take-profit are kept.
        if (!q || !info || q->last == 0 || q->last == 0x80000000u)
            e.TrailingStop = 0;
        else
            e.TrailingRef = static_cast<double>(q->last) / (info->divisor ? info->divisor : 1);
    }
    e.SetTime = NowTime32();
    e.Quantity = quantity;
    e.TradeDate = validity == 1 ? CurrentTradeDate() : 0;
    return list->Append(e);
}

// Puts entries with a stop before those with only a take-profit, and within each group the price
// the market would reach first. For a long position a stop at 98 comes before 95, and a
// take-profit at 105 before 110; a short position reverses both.
int CompareStopOrders(char direction, const StopOrder* a, const StopOrder* b) {
    const bool longRow = direction == DirectionCode::Long;
    if (a->HasStop() != b->HasStop()) return a->HasStop() ? -1 : 1;
    double x, y;
    if (a->HasStop()) {
        x = a->StopPrice;
        y = b->StopPrice;
        if (x == y) return 0;
        return (longRow ? x > y : x < y) ? -1 : 1;
    }
    x = a->ProfitPrice;
    y = b->ProfitPrice;
    if (x == y) return 0;
    return (longRow ? x < y : x > y) ? -1 : 1;
}

void SortStopOrders(StopOrderPointer* list, char direction) {
    if (!list || !list->First) return;
    // Only pointers are sorted and the entries relinked, so pointers to entries held elsewhere
    // stay good.
    std::vector<StopOrder*> items;
    for (StopOrder* e = list->First; e; e = e->Next)
        items.push_back(e);
    // A stable sort keeps entries of equal price in their earlier order.
    std::stable_sort(items.begin(), items.end(), [direction](StopOrder* a, StopOrder* b) {
        return CompareStopOrders(direction, a, b) < 0;
    });
    for (size_t i = 0; i + 1 < items.size(); ++i)
        items[i]->Next = items[i + 1];
    // The last entry may have stood in the middle before; its old link would make the chain run in
    // a circle.
    items.back()->Next = nullptr;
    list->First = items.front();
}

// Reduces the entries to what is held, and returns whether any quantity changed.
bool TrimStopOrders(StopOrderPointer* list, const STKPTR& security, char direction, char hedge) {
    if (!list || !list->First) return false;
    // Adds up all rows of the same security, direction and hedge flag, because they share the
    // list.
    int held = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (SameStock(r.Security, security) && r.Direction == direction && r.HedgeFlag == hedge)
            held += r.Quantity;
    }
    bool changed = false;
    auto cut = [&](int excess, bool stops) {
        // Cuts from the front, the nearest price after sorting. With 5 held and long stops of 4 at
        // 98 and 3 at 95, the excess of 2 leaves 2 at 98 and 3 at 95.
        for (StopOrder* e = list->First; e && excess > 0;) {
            // Taken before Remove can free the entry.
            StopOrder* next = e->Next;
            // The take-profit pass leaves entries with a stop alone, so it does not reduce stop
            // cover.
            const bool takes = stops ? e->HasStop() : (e->HasProfit() && !e->HasStop());
            if (takes) {
                const int n = std::min(e->Quantity, excess);
                e->Quantity -= n;
                excess -= n;
                changed = changed || n > 0;
                if (e->Quantity <= 0) list->Remove(e);
            }
            e = next;
        }
    };
    if (list->StopQty() > held) cut(list->StopQty() - held, true);
    // Counted anew after the first pass, since cutting an entry with both prices lowers this sum
    // too.
    if (list->ProfitQty() > held) cut(list->ProfitQty() - held, false);
    return changed;
}

void SortRowStopOrders(InvestorPosition_Lite& row) {
    if (row.Stops) SortStopOrders(row.Stops, row.Direction);
}

bool TrimRowStopOrders(InvestorPosition_Lite& row) {
    return row.Stops ? TrimStopOrders(row.Stops, row.Security, row.Direction, row.HedgeFlag) : false;
}

int RowStopOrderCount(const InvestorPosition_Lite& row) {
    return row.Stops ? row.Stops->Count() : 0;
}

// Finds the nearest price of each kind and the total quantity at it, without relying on the list
// being sorted. Long stops of 2 at 95, 1 at 98 and 3 at 98 give 98 with quantity 4.
void GetNearestStops(const InvestorPosition_Lite& row, double* stop, int* stopQty, double* profit,
                     int* profitQty) {
    *stop = *profit = 0;
    *stopQty = *profitQty = 0;
    if (!row.Stops) return;
    const bool longRow = row.Direction == DirectionCode::Long;
    for (const StopOrder* e = row.Stops->First; e; e = e->Next) {
        // A quantity of 0 stands for nothing found yet, so the first stop is taken whatever its
        // price. A nearer one resets the sum, and the lines below add its quantity.
        if (e->HasStop() && (*stopQty == 0 || (longRow ? e->StopPrice > *stop : e->StopPrice < *stop))) {
            *stop = e->StopPrice;
            *stopQty = 0;
        }
        if (e->HasProfit() &&
            (*profitQty == 0 || (longRow ? e->ProfitPrice < *profit : e->ProfitPrice > *profit))) {
            *profit = e->ProfitPrice;
            *profitQty = 0;
        }
        if (e->HasStop() && e->StopPrice == *stop) *stopQty += e->Quantity;
        if (e->HasProfit() && e->ProfitPrice == *profit) *profitQty += e->Quantity;
    }
}

bool AddStopOrder(InvestorPosition_Lite& row, int quantity, double stop, double trailing, double profit,
                  double reference, int validity) {
    // Nothing to add counts as success; false is kept for a lack of memory.
    if (quantity <= 0 || (!(stop > 0.0001) && !(profit > 0.0001))) return true;
    if (!row.Stops) {
        row.Stops = new (std::nothrow) StopOrderPointer;
        if (!row.Stops) return false;
        // A new list is handed to the other rows of the same position at once, or they would go on
        // without these stops.
        for (int i = 0; i < Positions.GetCount(); ++i) {
            InvestorPosition_Lite& other = Positions.GetData()[i];
            if (&other != &row && SamePosition(other, row) && other.Stops != row.Stops) {
                // The other row's old reference is given up before the pointer is replaced, or
                // that list would leak.
                ReleaseRow(other);
                other.Stops = row.Stops->AddRef();
            }
        }
    }
    return MergeStopOrder(row.Stops, row.Security, quantity, stop, trailing, profit, reference, validity);
}

// ---- the files

std::string StopFilePath(const InvestorPosition_Lite& row) {
    // The name is contract, direction digit, hedge flag and extension: a long ag2406 with hedge
    // flag 1 gives "ag240621.sto". LoadStopOrders takes it apart from the end, so both must change
    // together.
    const char dir = row.Direction == DirectionCode::Long    ? '2'
                     : row.Direction == DirectionCode::Short ? '3'
                                                             : '1';
    // The contract code and the hedge flag come from the trading server: they name a file only when the
    // name stays in the stop folder.
    const std::string name =
        std::string(row.Contract, strnlen(row.Contract, sizeof(row.Contract))) + dir + row.HedgeFlag + ".sto";
    if (!plat::IsPlainFileName(name)) return std::string();
    return TradeAccountFile("stoporder\\") + name;
}

// Replaces the lists of all rows with what is on disk for the account. True means memory ran out
// and some entries may be missing.
bool LoadStopOrders(int tradeDate) {
    const std::string folder = TradeAccountFolder();
    if (folder.empty()) return false;
    bool outOfMemory = false;
    namespace fs = std::filesystem;
    // With an error code a missing folder simply ends the loop instead of throwing.
    std::error_code ec;
    for (auto it = fs::directory_iterator(Native(folder + "stoporder"), ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Eleven characters are the extension, the two flags and a contract of at least five;
        // shorter names are left alone.
        if (it->is_directory() || name.size() < 11 || name.compare(name.size() - 4, 4, ".sto") != 0) continue;
        // In "ag240621.sto" these are the 2 and the 1 just before the extension, and the rest in
        // front is the contract.
        const char dir = name[name.size() - 6], hedge = name[name.size() - 5];
        const std::string contract = name.substr(0, name.size() - 6);
        bool held = false;
        for (int i = 0; i < Positions.GetCount() && !held; ++i) {
            const InvestorPosition_Lite& r = Positions.GetData()[i];
            held =
                r.Direction == dir && r.HedgeFlag == hedge && strcasecmp(r.Contract, contract.c_str()) == 0;
        }
        if (held) continue;
        TradeLog(TLOG_MESSAGE, "1|由于没有持仓，删除" + Utf8Of(contract) + (dir == '2' ? "买" : "卖") +
                                   (hedge == '1' ? "投机" : "保值") + "止损设置");
        fs::remove(it->path(), ec);
        // A file that could not be deleted is passed over, and the walk goes on.
        ec.clear();
    }
    const std::string oldIni = folder + "stopordr.ini";
    // Tested once before the loop, so either every position is migrated or none is.
    const bool migrate = plat::FileExists(Native(oldIni));
    std::map<int, StopFileDamage> damaged; // by the row that read the file
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& row = Positions.GetData()[i];
        ReleaseRow(row);
        int earlier = -1;
        // An earlier row of the same position has already been loaded in this pass, so its list is
        // shared and the file is read once.
        for (int k = 0; k < i && earlier < 0; ++k)
            if (SamePosition(Positions.GetData()[k], row)) earlier = k;
        if (earlier >= 0) {
            StopOrderPointer* shared = Positions.GetData()[earlier].Stops;
            row.Stops = shared ? shared->AddRef() : nullptr;
            continue;
        }
        if (migrate) {
            row.Stops = MigrateRow(row, oldIni);
            continue;
        }
        const std::string path = StopFilePath(row);
        if (!path.empty()) ReleaseDamagedFile(Native(path));
        StopFileDamage damage;
        row.Stops = ReadStopFile(path, tradeDate, &outOfMemory, &damage);
        // Kept under the index of the row that read the file, so rows sharing its list do not
        // report it again.
        if (damage.what) damaged[i] = std::move(damage);
    }
    std::remove(Native(oldIni).c_str());
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& row = Positions.GetData()[i];
        // Sorting comes first, because trimming takes the excess from the front.
        SortRowStopOrders(row);
        TrimRowStopOrders(row);
        // A damaged file stays as it is, its copy beside it, until the position's stops change.
        if (auto it = damaged.find(i); it != damaged.end())
            ReportDamagedFile(KeepDamagedFile(Native(StopFilePath(row)), it->second.bytes, it->second.what,
                                              "该持仓的止损止盈", StopFileImage(row)));
        // Writes back what expiry and trimming left. Logging is off here, since one log of all
        // rows follows the loop.
        SaveStopOrders(&row, false);
    }
    LogStopOrders();
    return outOfMemory;
}

// Saves one row, or all when only is null, and returns true if any write failed. One failure does
// not stop the rest.
bool SaveStopOrders(const InvestorPosition_Lite* only, bool log) {
    const std::string folder = TradeAccountFolder();
    if (folder.empty()) return true;
    // The folder is made before the first save, so no save fails for the want of it.
    std::error_code ec;
    std::filesystem::create_directories(Native(folder + "stoporder"), ec);
    bool failed = false;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        // Compared by address, so only must point into Positions; a copy of a row would match
        // nothing and save nothing.
        if (only && &row != only) continue;
        // A row without entries gives a file of just the 8 byte magic, which replaces entries
        // saved earlier.
        const std::string data = StopFileImage(row);
        const std::string path = StopFilePath(row);
        if (path.empty()) {
            TradeLog(TLOG_MESSAGE,
                     "2|商品代码不能用作文件名，止损止盈未能保存：" + Utf8OfField(row.Contract));
            failed = true;
            continue;
        }
        // This is what leaves a damaged file in place after loading; a row skipped here does not
        // count as failed.
        if (KeepsDamagedFile(Native(path), data)) continue;
        if (!plat::WriteFileAtomic(Native(path), data)) failed = true;
    }
    if (log) LogStopOrders();
    return failed;
}

// Each row gives up its reference, and a shared list is deleted with the last of them.
void FreeStopOrders() {
    for (int i = 0; i < Positions.GetCount(); ++i)
        ReleaseRow(Positions.GetData()[i]);
}

void LogStopOrders() {
    std::vector<StopLogEntry> entries;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        bool seen = false;
        // Rows sharing a list hold the same pointer, so comparing it with the earlier rows logs
        // each list once, under its first row.
        for (int k = 0; k < i && !seen; ++k)
            seen = Positions.GetData()[k].Stops == row.Stops;
        if (seen || !row.Stops) continue;
        for (const StopOrder* e = row.Stops->First; e; e = e->Next) {
            StopLogEntry l;
            l.contract = row.Contract;
            l.direction = row.Direction;
            l.hedge = row.HedgeFlag;
            l.quantity = e->Quantity;
            l.stop = e->StopPrice;
            l.trailing = e->TrailingStop;
            l.takeProfit = e->ProfitPrice;
            l.reference = e->TrailingRef;
            l.tradeDate = e->TradeDate;
            entries.push_back(l);
        }
    }
    LogStopOrders(entries);
}
