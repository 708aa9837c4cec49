// A trading client without a library or a panel: a table of the test's own library entries (every
// piece of event data it hands out is counted until the client returns it), a panel surface that records
// what the engines write, the market store of the simulated universe, and a contract table of chosen
// contracts. Events reach the dispatcher as the main window would hand them over.
#pragma once

#include "ProgramFolder.h"
#include "TradingStore.h"
#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

// Event data the library has handed out and not yet got back.
inline std::set<void*>& Outstanding() {
    // A static inside an inline function is one object for the whole program, so every source that
    // includes this header sees the same set. Data puts pointers in, Free takes them out, and what
    // remains after an event was not returned.
    static std::set<void*> s;
    return s;
}
// Counts the pointers given to Free that are not in Outstanding: a second return of the same data,
// or a pointer that Data never made.
inline int& ReturnedTwice() {
    static int n = 0;
    return n;
}
// Exchanges whose today's positions are kept apart.
inline std::set<std::string>& ApartExchanges() {
    static std::set<std::string> s;
    return s;
}
// Requests the client made, by name.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> v;
    return v;
}
// The result handed back by the order, trade, position and account queries, so a test can choose
// how a request turns out. QuerySinglePosition does not use it and returns 0.
inline int& RequestResult() {
    static int r = 0;
    return r;
}
inline std::string& ShortName() {
    static std::string s = "XEMO";
    return s;
}

extern "C" inline void Free(void* p) {
    // Erasing comes first and decides the rest: a pointer that is not in the set is counted and
    // left alone, so a double return shows up as a number in the test instead of freeing heap
    // memory twice.
    if (!Outstanding().erase(p)) {
        ++ReturnedTwice();
        return;
    }
    std::free(p);
}
extern "C" inline int ProcessCloseToday(const char* exchange) {
    return ApartExchanges().count(exchange) ? 1 : 0;
}
extern "C" inline void GetInvestor(char* name, char* id, char* password) {
    // Each output is optional; a null pointer skips that one.
    if (name) std::strcpy(name, "demo");
    if (id) std::strcpy(id, "demo");
    if (password) std::strcpy(password, "demo123");
}
extern "C" inline void GetTradeDate(char* date) {
    // The date is fixed and does not follow the clock, unlike TodayNumber. The buffer needs nine
    // bytes, eight digits and the terminator.
    std::strcpy(date, "20260107");
}
extern "C" inline int GetShortName(char* out) {
    if (out) std::strcpy(out, ShortName().c_str());
    return 0;
}
extern "C" inline int Version() {
    return 27;
}
extern "C" inline int Initialize(uintptr_t, uint32_t, int, const char*, const char*, const char*,
                                 const char*) {
    return 0;
}
extern "C" inline int QueryOrder(int flag) {
    // The call is noted before the result is read, so a request shows up in Calls whatever
    // RequestResult is set to.
    Calls().push_back("QueryOrder " + std::to_string(flag));
    return RequestResult();
}
extern "C" inline int QueryTrade(const char*, const char*, int flag) {
    Calls().push_back("QueryTrade " + std::to_string(flag));
    return RequestResult();
}
extern "C" inline int QueryInvestorPosition(int flag) {
    Calls().push_back("QueryInvestorPosition " + std::to_string(flag));
    return RequestResult();
}
extern "C" inline int QueryTradingAccount(const char* date, int flag) {
    // Only the date is recorded; the flag is dropped, so a test cannot tell two account queries
    // apart by it.
    Calls().push_back(std::string("QueryTradingAccount ") + date);
    return RequestResult();
}
extern "C" inline int QuerySinglePosition(const char* contract, char direction, char hedge, int) {
    // Contract, direction and hedge are joined without separators: "cu2606", '2' and '1' are
    // recorded as "QuerySinglePosition cu260621". The last argument is not recorded.
    Calls().push_back(std::string("QuerySinglePosition ") + contract + direction + hedge);
    return 0;
}

inline TraderApiTable Table() {
    // Entries not assigned below keep what TraderApiTable itself gives them; a test that needs
    // another library function has to add it to the table.
    TraderApiTable t;
    t.GetTraderDllVersion = Version;
    t.TradeInitialize = Initialize;
    t.TraderDllFree = Free;
    t.ProcessCloseToday = ProcessCloseToday;
    t.GetInvestor = GetInvestor;
    t.GetTradeDate = GetTradeDate;
    t.GetShortNameOfTradeSystem = GetShortName;
    t.QueryOrder = QueryOrder;
    t.QueryTrade = QueryTrade;
    t.QueryInvestorPosition = QueryInvestorPosition;
    t.QueryTradingAccount = QueryTradingAccount;
    t.QuerySinglePosition = QuerySinglePosition;
    return t;
}

// Library data holding the bytes.
inline plat::LParam Data(const void* bytes, size_t size) {
    // malloc(0) may return null, so at least one byte is asked for and even empty data gets a
    // pointer of its own to track.
    void* p = std::malloc(size ? size : 1);
    std::memcpy(p, bytes, size);
    // From here the client owes the pointer back through Free. TearDown releases what is still in
    // the set.
    Outstanding().insert(p);
    return reinterpret_cast<plat::LParam>(p);
}
template <typename T> plat::LParam Record(const T& r) {
    // The bytes are copied as they are, so this suits plain records only, not types that hold
    // strings or other owning members.
    return Data(&r, sizeof(r));
}
// Library text (UTF-8 given, GBK handed over), zero-terminated.
inline plat::LParam Text(const std::string& utf8) {
    std::string gbk = plat::Utf8ToGbk(utf8);
    // The length is taken after the conversion and one byte is added for the terminator: two
    // Chinese characters are six bytes in UTF-8, four in GBK, and five are handed over.
    return Data(gbk.c_str(), gbk.size() + 1);
}

} // namespace fake

// What the engines wrote on the panel.
class RecordingView : public TradePanelView {
public:
    // rows and data run in parallel: row i carries data[i]. Inserting and deleting must change
    // both at the same place, or the rows lose their records.
    struct List {
        std::vector<std::vector<std::string>> rows;
        std::vector<intptr_t> data;
        int selected = -1;
    };
    std::map<TradeCtl, std::string> texts;
    std::map<TradeCtl, TradeTone> tones;
    std::map<TradeCtl, bool> visible;
    std::map<TradeCtl, std::vector<std::string>> items;
    std::map<TradeCtl, int> selected;
    std::map<TradeList, List> lists;
    std::vector<std::string> events; // layouts, refills, focus
    bool cancellableOnly = false;
    int sumMode = TRADES_DETAIL;

    void SetText(TradeCtl c, const std::string& t) override { texts[c] = t; }
    // Reading a control that was never written gives an empty text and also creates its entry in
    // the map, so the presence of a key does not prove that something was written.
    std::string Text(TradeCtl c) override { return texts[c]; }
    void SetTone(TradeCtl c, TradeTone t, int) override { tones[c] = t; }
    void SetVisible(TradeCtl c, bool v) override { visible[c] = v; }
    bool Visible(TradeCtl c) override { return visible[c]; }
    int ItemCount(TradeCtl c) override { return static_cast<int>(items[c].size()); }
    std::string ItemText(TradeCtl c, int i) override {
        return i >= 0 && i < ItemCount(c) ? items[c][i] : std::string();
    }
    void AddItem(TradeCtl c, const std::string& t) override { items[c].push_back(t); }
    void SetItem(TradeCtl c, int i, const std::string& t) override {
        if (i >= 0 && i < ItemCount(c)) items[c][i] = t;
    }
    void DeleteItem(TradeCtl c, int i) override {
        // The range is checked first because erasing outside the vector is undefined. Afterwards a
        // selection that lies past the new end, or on the deleted place, is cleared to -1: with
        // two items and the second selected, deleting index 1 leaves one item and no selection.
        if (i < 0 || i >= ItemCount(c)) return;
        items[c].erase(items[c].begin() + i);
        if (selected.count(c) && selected[c] >= ItemCount(c)) selected[c] = -1;
        if (selected.count(c) && selected[c] == i) selected[c] = -1;
    }
    void ClearItems(TradeCtl c) override {
        items[c].clear();
        selected[c] = -1;
    }
    // The lookup goes through count because operator[] would create a 0 for an unknown control,
    // which would read as the first item being selected.
    int Selected(TradeCtl c) override { return selected.count(c) ? selected[c] : -1; }
    void Select(TradeCtl c, int i) override { selected[c] = i; }

    int ListCount(TradeList l) override { return static_cast<int>(lists[l].rows.size()); }
    std::string ListCell(TradeList l, int row, int col) override {
        auto& r = lists[l].rows;
        return row >= 0 && row < (int)r.size() && col < (int)r[row].size() ? r[row][col] : std::string();
    }
    void SetListCell(TradeList l, int row, int col, const std::string& t) override {
        auto& r = lists[l].rows;
        if (row < 0 || row >= (int)r.size()) return;
        // A short row grows to reach the column: writing column 4 of a row with two cells makes it
        // five long, with columns 2 and 3 empty.
        if ((int)r[row].size() <= col) r[row].resize(col + 1);
        r[row][col] = t;
    }
    intptr_t ListData(TradeList l, int row) override {
        auto& d = lists[l].data;
        // A row that does not exist gives -1, so -1 should not be used as the data of a real row.
        return row >= 0 && row < (int)d.size() ? d[row] : -1;
    }
    void InsertListRow(TradeList l, int at, intptr_t data, const std::vector<std::string>& cells) override {
        // The position must lie between 0 and the row count, where the count itself appends; it is
        // not checked here.
        lists[l].rows.insert(lists[l].rows.begin() + at, cells);
        lists[l].data.insert(lists[l].data.begin() + at, data);
    }
    void DeleteListRow(TradeList l, int row) override {
        // The row must exist: unlike DeleteItem, this does not check the index before erasing.
        lists[l].rows.erase(lists[l].rows.begin() + row);
        lists[l].data.erase(lists[l].data.begin() + row);
    }
    // The view has no call that selects a list row, so a test writes lists[l].selected itself. A
    // refill sets it back to -1.
    int ListSelected(TradeList l) override { return lists[l].selected; }
    void MakeListRowVisible(TradeList l, int row) override {
        events.push_back("row shown " + std::to_string(static_cast<int>(l)) + " " + std::to_string(row));
    }
    void PutCursorOn(TradeCtl c) override { events.push_back("cursor " + std::to_string(static_cast<int>(c))); }
    void SetChecked(TradeCtl c, bool on) override {
        checked[c] = on;
        // Only switching on enters the event log; switching off can be seen in checked alone.
        if (on) events.push_back("checked " + std::to_string(static_cast<int>(c)));
    }
    // The enabled states the engines set are kept; they are read back only when a test asks for it.
    void SetEnabled(TradeCtl c, bool on) override { enabled[c] = on; }
    bool Enabled(TradeCtl c) override { return trackEnabled && enabled.count(c) && enabled[c]; }
    std::map<TradeCtl, bool> checked, enabled;
    bool trackEnabled = false;
    void RefillList(TradeList l) override {
        // Rows, data and selection all go, but nothing is filled in again: the view only logs that
        // a refill was asked for.
        lists[l] = List();
        events.push_back("refill " + std::to_string(static_cast<int>(l)));
    }
    bool OrdersCancellableOnly() override { return cancellableOnly; }
    int TradesSummingMode() override { return sumMode; }
    void XPRadioButton6Click() override { events.push_back("statement date kind"); }
    // The page is read from the shared panel state at the moment of the call, so the entry shows
    // which page was current when the layout was requested.
    void LayOut() override { events.push_back("layout " + std::to_string(TradePanel().page)); }
    bool PanelVisible() override { return true; }
    void FocusOrderPanel() override { events.push_back("focus order panel"); }
    void RefocusTradePanel() override { events.push_back("refocus"); }
    void UpdateSubscription() override { events.push_back("subscription"); }
};

inline int TodayNumber() {
    time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The local date as one number, year, month and day. tm_year counts from 1900 and tm_mon from
    // 0, so 126, 0 and 7 give 20260107.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// The client with the fake library and the recording panel, in a program folder of its own.
class TradeClient : public ::testing::Test {
public:
    void SetUp() override {
        folder_.UseUserFolder();
        std::filesystem::create_directories(folder_.User() + "demo");
        universe_ = sim::Universe::Build(TodayNumber());
        // A failed assertion leaves SetUp at once and the test body does not run, but TearDown
        // still does; its steps must therefore cope with a half-finished setup.
        ASSERT_TRUE(InstallTradingStore(universe_));
        fake::Outstanding().clear();
        fake::ReturnedTwice() = 0;
        // The tests start with SHFE as the one exchange that ProcessCloseToday answers with 1; a
        // test can change the set afterwards.
        fake::ApartExchanges() = {"SHFE"};
        fake::Calls().clear();
        fake::RequestResult() = 0;
        fake::ShortName() = "XEMO";
        SetTraderApiForTest(fake::Table());
        SetTradePanelView(&view_);
        // Message boxes do not wait for anyone: each is kept as "title|text" and answered with 1.
        // The lambda holds this fixture's address, so TearDown has to remove it before the fixture
        // is gone.
        SetTradeMessageHandler([this](const std::string& text, const std::string& title, uint32_t) {
            boxes_.push_back(title + "|" + text);
            return 1;
        });
        // Clearing before installing keeps handlers of an earlier test from staying registered
        // beside the ones installed next.
        ClearTradeEventHandlers();
        InstallTradeReplies();
        // The whole state is replaced first and the page set after it; the other way round the
        // page would be lost.
        TradePanel() = TradePanelState();
        TradePanel().page = 12;
        OrderUiMode = 0;
        CurrentHedgeFlag = '1';
        TradeSettings = TradeSettingsData();
        OrderEntry() = OrderEntryServices();
        // The account's key records and short names belong to the account a test logs in to; none are
        // left over from an earlier test in the same process.
        OptionShortcuts.Clear();
        ShortcutNames.Clear();
    }
    void TearDown() override {
        // Event handlers, message handler and view are detached before the books are emptied, so
        // the recording objects, which are members of this fixture, are no longer reachable
        // through the globals when it is destroyed.
        ClearTradeEventHandlers();
        SetTradeMessageHandler(nullptr);
        SetTradePanelView(nullptr);
        ResetTraderApiForTest();
        // The books outlive a single test, so each is emptied here; orders or fills left in them
        // would show up in the next test.
        TradeFrameBooks& b = GetTradeBooks();
        b.OrderBook.Clear();
        b.TradeBook.Clear();
        b.BankList.Clear();
        b.TransferHistory.Clear();
        b.Instruments.clear();
        b.InstrumentsIncoming.clear();
        Positions.Clear();
        PositionsChanged();
        FreeContractTable();
        ContractNames.Clear();
        OptionShortcuts.Clear();
        ShortcutNames.Clear();
        RemoveTradingStore();
        // The leftovers go straight to std::free. fake::Free would erase from the very set this
        // loop walks over and invalidate its iterator.
        for (void* p : fake::Outstanding())
            std::free(p);
        fake::Outstanding().clear();
    }

    // The contract table of the given products' first contracts, each on its exchange.
    std::vector<std::string> MakeTable(const std::vector<std::pair<std::string, std::string>>& products) {
        std::vector<std::string> codes;
        auto* block = static_cast<CContractInfo*>(MemAlloc(products.size() * sizeof(CContractInfo)));
        // The block is zeroed because strncpy writes no terminator when the source fills its
        // length; the byte after the copied 31 or 7 characters is then already zero. Fields not
        // set below stay zero as well.
        std::memset(static_cast<void*>(block), 0, products.size() * sizeof(CContractInfo));
        for (size_t i = 0; i < products.size(); ++i) {
            std::string code = ContractOf(universe_, products[i].first);
            // Codes are returned in the order of the products, so codes[i] belongs to products[i]
            // and to entry i of the table.
            codes.push_back(code);
            std::strncpy(block[i].Contract, code.c_str(), 31);
            std::strncpy(block[i].ExchangeId, products[i].second.c_str(), 7);
            block[i].VolumeMultiple = 10;
            block[i].PriceTick = 1;
            block[i].DefVol = 1;
            block[i].Security = FindTradeCodeSecurity(code.c_str());
        }
        SetContractTable(block, static_cast<int>(products.size()));
        return codes;
    }

    void Send(int type, int status, plat::LParam lParam) {
        // Type and status share one parameter: the status sits above the lower 16 bits, the type
        // within them. Type 5 with status 3 becomes 0x30005. A type that is negative or above
        // 65535 would run into the status.
        OnTradeEvent((static_cast<plat::WParam>(status) << 16) | static_cast<plat::WParam>(type), lParam);
    }

    ProgramFolder folder_;
    sim::Universe universe_;
    RecordingView view_;
    std::vector<std::string> boxes_;
};

// Records for the tests.
inline CXemoOrderField OrderRecord(const std::string& ref, const std::string& contract, char dir, char offset,
                                   double price, int volume, int traded, char status) {
    CXemoOrderField o;
    std::memset(&o, 0, sizeof(o));
    // The reference is padded with blanks on the left to twelve characters: "7" becomes eleven
    // blanks and a 7. FillRecord pads the same way, so a fill matches its order byte for byte when
    // both are given the same ref.
    std::snprintf(o.OrderRef, sizeof(o.OrderRef), "%12s", ref.c_str());
    std::strncpy(o.Contract, contract.c_str(), 31);
    std::strcpy(o.ExchangeId, "X");
    o.Direction = dir;
    o.OffsetFlag = offset;
    o.HedgeFlag = '1';
    o.PriceType = '2';
    o.LimitPrice = price;
    o.Volume = volume;
    o.VolumeTraded = traded;
    o.OrderStatus = status;
    // With submit status '3' the state text carries no pending or refused request: status '3'
    // reads as placed and not traded, status '1' as partly traded.
    o.SubmitStatus = '3';
    std::strcpy(o.InsertTime, "09:30:00");
    return o;
}

inline CXemoTradeField FillRecord(const std::string& ref, const std::string& contract, char dir, char offset,
                                  double price, int volume, const std::string& tradeNo,
                                  const std::string& time = "09:31:00") {
    CXemoTradeField t;
    // The cleared record supplies the terminators for the strncpy calls below. The time is cut at
    // eight characters, exactly the length of "09:31:00".
    std::memset(&t, 0, sizeof(t));
    std::strncpy(t.Contract, contract.c_str(), 31);
    std::snprintf(t.OrderRef, sizeof(t.OrderRef), "%12s", ref.c_str());
    std::strncpy(t.TradeNo, tradeNo.c_str(), 20);
    t.Direction = dir;
    t.OffsetFlag = offset;
    t.HedgeFlag = '1';
    t.TradePrice = price;
    t.TradeVolume = volume;
    std::strncpy(t.TradeTime, time.c_str(), 8);
    return t;
}

inline CXemoPositionField PositionRecord(const std::string& contract, char dir, int qty, double open,
                                         double hold) {
    CXemoPositionField p;
    std::memset(&p, 0, sizeof(p));
    std::strncpy(p.Contract, contract.c_str(), 31);
    p.Direction = dir;
    p.HedgeFlag = '1';
    p.Quantity = qty;
    // The open argument goes to Figure1 and hold to Figure2; other figures of the record stay
    // zero, so a test that needs them sets them on the returned copy.
    p.Figure1 = open;
    p.Figure2 = hold;
    return p;
}
