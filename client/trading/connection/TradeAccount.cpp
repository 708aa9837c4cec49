// The account's folder.
#include "trading/connection/TradeAccount.h"

#include "foundation/UtilData.h"
#include "platform/SafeFiles.h"
#include "trading/connection/TraderApi.h"

std::string TradeInvestorId() {
    const TraderApiTable& api = TraderApi();
    if (!api.GetInvestor) return std::string();
    char id[kInvestorIdSize] = {};
    api.GetInvestor(nullptr, id, nullptr);
    id[kInvestorIdSize - 1] = 0;
    return id;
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
