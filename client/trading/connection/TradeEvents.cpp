// The trade-event dispatcher.
#include "trading/connection/TradeEvents.h"

#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "trading/connection/TraderApi.h"

#include <array>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Routes each trade event to the one handler registered for its type and sees that library data
// goes back. OnTradeEvent splits wParam, drops unused types and wraps the rest in a TradeEvent,
// which settles ownership when built and returns the data when destroyed. Events the client makes
// itself take the same path, without data or marked as client-built.
constexpr uint32_t kPeerNotifyMessage = 0x0400 + 1541;

// The table is built on first use, so handlers can be registered at any point of start-up.
std::array<TradeEventHandler, kTradeEventTypeCount>& Handlers() {
    static std::array<TradeEventHandler, kTradeEventTypeCount> table;
    return table;
}

void FreeLibraryData(plat::LParam lParam) {
    if (TraderApi().TraderDllFree) TraderApi().TraderDllFree(reinterpret_cast<void*>(lParam));
}

// Empty when the path does not exist, so callers must test for that before comparing.
std::string RealFolder(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

} // namespace

// What passes lies between 2 and 38, which keeps the table index in range.
bool IsDroppedTradeEvent(int type) {
    return type < 2 || (type >= 17 && type <= 20) || (type >= 31 && type <= 34) ||
           type >= kTradeEventTypeCount;
}

// The exceptions carry a number or the client's own record; handing those to the library would
// free memory it never gave out.
bool TradeEventCarriesLibraryData(int type, int status, plat::LParam lParam) {
    if (lParam == 0 || IsDroppedTradeEvent(type)) return false;
    if (type == TRADE_EVT_LINK_STATE || type == TRADE_EVT_EXCHANGE_STATUS) return false;
    if (type == TRADE_EVT_PASSWORD_CHANGED && status == 0) return false;
    if (type == TRADE_EVT_TRADE_REPORT && status == TRADE_STATUS_CLIENT_BUILT) return false;
    return true;
}

TradeEvent::TradeEvent(int type, int status, plat::LParam lParam)
    : type_(type), status_(status), lParam_(lParam),
      owned_(TradeEventCarriesLibraryData(type, status, lParam)) {}

TradeEvent::~TradeEvent() {
    Return();
}

const CXemoTradeField* TradeEvent::ClientTrade() const {
    if (type_ != TRADE_EVT_TRADE_REPORT || status_ != TRADE_STATUS_CLIENT_BUILT) return nullptr;
    return reinterpret_cast<const CXemoTradeField*>(lParam_);
}

// The flag is set first, so a repeated call does nothing. Pointers taken from Data() or Text()
// must not be used afterwards.
void TradeEvent::Return() {
    if (!owned_ || returned_) return;
    returned_ = true;
    FreeLibraryData(lParam_);
}

void SetTradeEventHandler(int type, TradeEventHandler handler) {
    if (type >= 0 && type < kTradeEventTypeCount) Handlers()[type] = std::move(handler);
}

void ClearTradeEventHandlers() {
    for (auto& h : Handlers())
        h = nullptr;
}

plat::LResult OnTradeEvent(plat::WParam wParam, plat::LParam lParam) {
    if (!TraderApi().GetTraderDllVersion) return 0;
    const int type = plat::LoWord(wParam);
    const int status = plat::HiWord(wParam);
    if (IsDroppedTradeEvent(type)) return 0;
    // Built before the handler is looked up, so the data goes back even when no handler is
    // registered.
    TradeEvent event(type, status, lParam);
    // The handler runs on a copy: it may replace the table's entry (a later stage plugging in).
    TradeEventHandler handler = Handlers()[type];
    if (handler) handler(event);
    return 0;
}

// Status 4 with type 23 is packed as 0x00040017; lParam 0 means there is nothing to return.
void PostTradeEventToSelf(int type, int status) {
    plat::PostMessage(TradeWindow(), kTradeEventMessage,
                      static_cast<plat::WParam>((static_cast<uint32_t>(status) << 16) | (type & 0xFFFF)), 0);
}

// Runs the handler before returning, so the record only has to live for this call.
void DispatchClientTradeReport(const CXemoTradeField& trade) {
    OnTradeEvent((static_cast<plat::WParam>(TRADE_STATUS_CLIENT_BUILT) << 16) | TRADE_EVT_TRADE_REPORT,
                 reinterpret_cast<plat::LParam>(&trade));
}

void PostPeerNotify() {
    plat::PostMessage(TradeWindow(), kPeerNotifyMessage, 0, 0);
}

std::string TraderTempFolder() {
    return plat::ResolvePath(std::string(UserDataPath) + "tradebridge.tmp");
}

bool TakeLibraryTempFile(const char* path, std::string* content) {
    if (!path || !*path) return false;
    std::string file = plat::ResolvePath(path);
    struct stat st;
    // A link, a folder or a device named by an event is never opened or deleted.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Both folders are compared with links and ".." resolved, so a path that leads elsewhere or
    // into a subfolder does not match.
    std::string folder = RealFolder(TraderTempFolder());
    size_t slash = file.find_last_of('/');
    if (folder.empty() || slash == std::string::npos || RealFolder(file.substr(0, slash)) != folder)
        return false;
    // A failed read leaves the file in place.
    if (!plat::ReadWholeFile(file, content)) return false;
    ::unlink(file.c_str());
    return true;
}
