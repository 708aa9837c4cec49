// The account's folder.
#include "trading/connection/TradeAccount.h"

#include "foundation/UtilData.h"
#include "platform/SafeFiles.h"
#include "trading/connection/TraderApi.h"

namespace {

// The name (or the id) the trader library gives for the session, empty without one.
template <size_t N> std::string Investor(bool name) {
    const TraderApiTable& api = TraderApi();
    if (!api.GetInvestor) return std::string();
    char text[N] = {};
    api.GetInvestor(name ? text : nullptr, name ? nullptr : text, nullptr);
    text[N - 1] = 0;
    return text;
}

} // namespace

std::string TradeInvestorId() {
    return Investor<kInvestorIdSize>(false);
}

std::string TradeInvestorName() {
    return Investor<kInvestorNameSize>(true);
}

std::string TradeAccountFolder() {
    // The id comes from the trading server: it names a folder only when it stays one plain name.
    std::string id = TradeInvestorId();
    return plat::IsPlainFileName(id) ? std::string(UserDataPath) + id + "\\" : std::string();
}

std::string TradeAccountFile(const std::string& name) {
    std::string folder = TradeAccountFolder();
    return folder.empty() ? std::string() : folder + name;
}
