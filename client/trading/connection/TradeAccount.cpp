// The account's folder.
#include "trading/connection/TradeAccount.h"

#include "foundation/UtilData.h"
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
    std::string id = TradeInvestorId();
    return id.empty() ? std::string() : std::string(UserDataPath) + id + "\\";
}

std::string TradeAccountFile(const std::string& name) {
    std::string folder = TradeAccountFolder();
    return folder.empty() ? std::string() : folder + name;
}
