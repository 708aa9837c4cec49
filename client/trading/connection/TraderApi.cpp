// Loading the trader library and binding its entry points.
#include "trading/connection/TraderApi.h"

#include "network/NetConfig.h"
#include "platform/Library.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "trading/connection/TradeDisplay.h"

#include <cstring>
#include <deque>
#include <strings.h>
#include <utility>

namespace {

// Loads the trader's two libraries, looks up their functions by name and hands them out as one
// table of pointers. The first LoadTraderApi does the work and its result stands afterwards. A
// table that passes the checks gets its OrderInsert replaced by a wrapper that queues the
// reference of each order taken; NoteOrderReported and TakeRefusedOrderRef then remove entries
// from that queue, which is how a refusal is tied to an order. The queue has no lock, so all three
// have to run on one thread.
TraderApiTable g_api;
OrderInsertFn g_libraryInsert = nullptr;    // the library's (or the test's) OrderInsert
std::deque<std::string> g_waitingForWord;  // taken orders without a first report or refusal, oldest first
constexpr size_t kMaxWaitingForWord = 256; // orders whose word never came are forgotten in time
bool g_tried = false;
bool g_bound = false;
std::string g_folder;
plat::LibraryHandle g_kernel = nullptr;
plat::LibraryHandle g_library = nullptr;
plat::WndHandle g_window = 0;
TradeMessageFn g_message;

// The older name is tried only when the first is not exported. A slot found under neither stays
// null, and the cast checks nothing, so the slot's type must match the exported function.
template <typename Fn> void Bind(Fn& slot, const char* name, const char* olderName = nullptr) {
    slot = reinterpret_cast<Fn>(plat::GetProcAddress(g_library, name));
    if (!slot && olderName) slot = reinterpret_cast<Fn>(plat::GetProcAddress(g_library, olderName));
}

void BindAll(TraderApiTable& t) {
    Bind(t.CheckUserSendHttpReq, "CheckUserSendHttpReq");
    Bind(t.GetTraderDllVersion, "GetTraderDllVersion");
    Bind(t.GetNameOfTradeSystem, "GetNameOfTradeSystem");
    Bind(t.GetShortNameOfTradeSystem, "GetShortNameOfTradeSystem");
    Bind(t.GetServerCount, "GetServerCount");
    Bind(t.GetServerName, "GetServerName", "GetTradeServerName");
    Bind(t.TradeInitialize, "TradeInitialize", "Initialize");
    Bind(t.TradeFinalize, "TradeFinalize", "Finalize");
    Bind(t.TraderDllFree, "TraderDllFree");
    Bind(t.GetTradeDate, "GetTradeDate");
    Bind(t.GetInvestor, "GetInvestor");
    Bind(t.QueryMoneyHistory, "QueryMoneyHistory");
    Bind(t.QuerySettlementInfo, "QuerySettlementInfo");
    Bind(t.SettlementInfoConfirm, "SettlementInfoConfirm");
    Bind(t.QueryContract, "QueryContract");
    Bind(t.QueryMaxOrderVolume, "QueryMaxOrderVolume");
    Bind(t.OrderInsert, "OrderInsert");
    Bind(t.OrderAction, "OrderAction");
    Bind(t.QueryTradeStatistics, "QueryTradeStatistics");
    Bind(t.QueryTradingAccount, "QueryTradingAccount");
    Bind(t.QueryInvestorPosition, "QueryInvestorPosition");
    Bind(t.QuerySinglePosition, "QuerySinglePosition");
    Bind(t.QueryTrade, "QueryTrade");
    Bind(t.QueryOrder, "QueryOrder");
    Bind(t.QuerySingleOrder, "QuerySingleOrder");
    Bind(t.ChangePassword, "ChangePassword");
    Bind(t.ProcessCloseToday, "ProcessCloseToday");
    Bind(t.QueryInvestorPositionDetail, "QueryInvestorPositionDetail");
    Bind(t.QueryBrokerNotice, "QueryBrokerNotice");
    // The entries from here on, like CheckUserSendHttpReq, are not demanded by RequiredBound: a
    // library without them still binds, and callers must test them for null.
    Bind(t.GetExchangeID, "GetExchangeID");
    Bind(t.QueryBank, "QueryBank");
    Bind(t.QueryBankAccount, "QueryBankAccount");
    Bind(t.QueryBankBalance, "QueryBankBalance");
    Bind(t.QueryBankTransferDetail, "QueryBankTransferDetail");
    Bind(t.QueryFutureToBankLimit, "QueryFutureToBankLimit");
    Bind(t.TransferBankToFuture, "TransferBankToFuture");
    Bind(t.TransferFutureToBank, "TransferFutureToBank");
    Bind(t.QueryCFMMC, "QueryCFMMC");
}

std::string Trimmed(const char* ref) {
    return ref ? std::string(StripSpaces(ref)) : std::string();
}

int NotingOrderInsert(const char* contract, const char* exchange, double price, int32_t volume, char direction,
                      char offset, char hedge, char priceType, char* orderRef, char* text) {
    // The reference is taken from the buffer after the call, so what the library left there is
    // what gets noted.
    const int r =
        g_libraryInsert(contract, exchange, price, volume, direction, offset, hedge, priceType, orderRef, text);
    if (r == 0 && orderRef) {
        // One byte longer than the field and zeroed, so a reference filling all kOrderRefSize
        // bytes still ends in a NUL. The copy always reads the full size, so the caller's buffer
        // must be at least that long.
        char ref[kOrderRefSize + 1] = {};
        std::memcpy(ref, orderRef, kOrderRefSize);
        if (const std::string taken = Trimmed(ref); !taken.empty()) {
            g_waitingForWord.push_back(taken);
            // The 257th waiting order pushes out the oldest.
            if (g_waitingForWord.size() > kMaxWaitingForWord) g_waitingForWord.pop_front();
        }
    }
    return r;
}

// The table's OrderInsert notes the orders taken.
void NoteInserts(TraderApiTable& t) {
    g_waitingForWord.clear();
    // The table must still hold the library's own function: given an already wrapped table,
    // NotingOrderInsert would be saved here and call itself without end.
    g_libraryInsert = t.OrderInsert;
    if (t.OrderInsert) t.OrderInsert = NotingOrderInsert;
}

// An entry that callers use without a null test belongs in this list.
bool RequiredBound(const TraderApiTable& t) {
    return t.GetTraderDllVersion && t.GetNameOfTradeSystem && t.GetShortNameOfTradeSystem &&
           t.GetServerCount && t.GetServerName && t.TradeInitialize && t.TradeFinalize && t.TraderDllFree &&
           t.GetTradeDate && t.GetInvestor && t.QueryMoneyHistory && t.QuerySettlementInfo &&
           t.SettlementInfoConfirm && t.QueryContract && t.QueryMaxOrderVolume && t.OrderInsert &&
           t.OrderAction && t.QueryTradeStatistics && t.QueryTradingAccount && t.QueryInvestorPosition &&
           t.QuerySinglePosition && t.QueryTrade && t.QueryOrder && t.QuerySingleOrder && t.ChangePassword &&
           t.ProcessCloseToday && t.QueryInvestorPositionDetail && t.QueryBrokerNotice;
}

// Every entry but CheckUserSendHttpReq goes null: trading is unavailable for the rest of the run.
void ClearEntries(TraderApiTable& t) {
    CheckUserSendHttpReqFn keep = t.CheckUserSendHttpReq;
    // TradeInitialize goes null with the rest, which makes TraderLibraryBound answer false.
    t = TraderApiTable{};
    t.CheckUserSendHttpReq = keep;
}

plat::LibraryHandle TakeOrLoad(const std::string& path) {
    // A copy already in the process is reused before the disk is looked at.
    if (plat::LibraryHandle h = plat::FindLoadedLibrary(path)) return h;
    if (!plat::FileExists(path)) return nullptr;
    return plat::LoadLibrary(path);
}

bool Bind() {
    std::string folder = TraderLibraryFolder();
    g_kernel = TakeOrLoad(plat::JoinPath(folder, kTraderKernelFile));
    // A library that is absent or does not load fails without a message; the boxes below are for
    // one that loaded but does not fit.
    if (!g_kernel) return false;
    g_library = TakeOrLoad(plat::JoinPath(folder, kTraderLibraryFile));
    if (!g_library) return false;
    BindAll(g_api);
    if (!RequiredBound(g_api)) {
        ClearEntries(g_api);
        TradeMessage("交易初始化失败，请重新安装本软件。  ", plat::kTitleError,
                     plat::MB_ICONERROR | plat::MB_TOPMOST);
        return false;
    }
    // Called through the table, so this has to follow RequiredBound, which proves the pointer is
    // set.
    if (g_api.GetTraderDllVersion() != kTraderDllVersion) {
        ClearEntries(g_api);
        TradeMessage("文件 tradebridge.dll 不匹配，交易初始化失败。  ", plat::kTitleError,
                     plat::MB_ICONERROR | plat::MB_TOPMOST);
        return false;
    }
    NoteInserts(g_api);
    return true;
}

} // namespace

// The reference is to the global itself, so a holder sees later binding or clearing; before
// LoadTraderApi succeeds the required entries are null.
const TraderApiTable& TraderApi() {
    return g_api;
}

bool LoadTraderApi() {
    // Bound once per run; a failed binding leaves trading unavailable until the program restarts.
    if (!g_tried) {
        // Set before Bind, so a call arriving while Bind shows its message box returns false and
        // does not start a second binding.
        g_tried = true;
        g_bound = Bind();
    }
    return g_bound;
}

bool TraderLibraryBound() {
    return g_api.TradeInitialize != nullptr;
}

void NoteOrderReported(const char* orderRef) {
    const std::string ref = Trimmed(orderRef);
    for (size_t i = 0; i < g_waitingForWord.size(); ++i)
        if (strcasecmp(g_waitingForWord[i].c_str(), ref.c_str()) == 0) {
            // Removes the match and everything older: with 1, 2, 3 waiting, a report for 2 leaves
            // only 3. An unknown reference changes nothing, so repeated reports of one order do no
            // harm.
            g_waitingForWord.erase(g_waitingForWord.begin(), g_waitingForWord.begin() + i + 1);
            return;
        }
}

// The refused order is picked by age alone, as the oldest still waiting. This relies on
// NoteOrderReported being called for reported orders; otherwise an order already reported would be
// returned. Empty means none is waiting.
std::string TakeRefusedOrderRef() {
    if (g_waitingForWord.empty()) return std::string();
    std::string ref = g_waitingForWord.front();
    g_waitingForWord.pop_front();
    return ref;
}

int TradeMessage(const std::string& text, const std::string& title, uint32_t style) {
    // An installed handler replaces the box entirely, and its result is returned as the user's
    // answer.
    if (g_message) return g_message(text, title, style);
    return plat::MessageBox(TradeWindow(), text, title, style);
}

void SetTradeMessageHandler(TradeMessageFn fn) {
    g_message = std::move(fn);
}

void SetTradeWindow(plat::WndHandle window) {
    g_window = window;
}

plat::WndHandle TradeWindow() {
    return g_window ? g_window : NetMainFrame();
}

std::string TraderLibraryFolder() {
    return g_folder.empty() ? plat::ExecutableFolder() : g_folder;
}

void SetTraderLibraryFolderForTest(const std::string& folder) {
    g_folder = folder;
}

void ResetTraderApiForTest() {
    g_api = TraderApiTable{};
    g_tried = g_bound = false;
    // The libraries stay loaded (their threads may still be ending); a later binding from another folder
    // loads that folder's copies.
    g_kernel = g_library = nullptr;
}

void SetTraderApiForTest(const TraderApiTable& table) {
    g_api = table;
    NoteInserts(g_api);
    // Keeps a later LoadTraderApi from binding the real library over this table; it returns
    // g_bound as set below.
    g_tried = true;
    g_bound = table.TradeInitialize != nullptr;
}
