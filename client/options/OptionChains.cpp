// The option chain index: which securities of the loaded markets are options, the security each is
// written on, and the futures options' names, months and series.
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"

#include "marketdata/StockLookup.h"
#include "platform/Text.h"

#include <cstring>

namespace {

int ClassCodeOf(const TMarketData& md, int classIndex) {
    return md.ClassCode(classIndex);
}

// The product part of a contract's display name: the text before its first digit, never cutting a
// double-byte character; empty when the name has no digit.
std::string ProductNameOf(const STKINFO& info) {
    const size_t n = strnlen(info.name, sizeof(info.name));
    size_t i = 0;
    while (i < n) {
        const auto b = static_cast<uint8_t>(info.name[i]);
        if (plat::IsGbkLeadByte(b) && i + 1 < n) {
            i += 2;
            continue;
        }
        if (b >= '0' && b <= '9') return std::string(info.name, i);
        ++i;
    }
    return std::string(); // no month digits: no product name either
}

} // namespace

void OptionsDataCenter::BuildOptionChains() {
    const OptionsCalculator* calc = GetOptionsCalculator();
    std::set<StkKey> underlyings;

    for (int m = 0; m < MarketTable.count; ++m) {
        const TMarketData* md = MarketTable.markets[m].get();
        if (!md || !md->stkInfo || !calc->IsOptionMarket(md->marketCode)) continue;
        for (int i = 0; i < md->count; ++i) {
            const STKINFO& info = md->stkInfo[i];
            const int category = ClassCodeOf(*md, info.classIndex);
            if (category != OPTION_INDEX && category != OPTION_FUTURES) continue;
            const STKPTR option(m, info.classIndex, i);
            const STKINFO* underlying = nullptr;
            int16_t marketCode = 0;
            std::string letters;
            if (category == OPTION_INDEX) {
                underlying = calc->FindIndexOptionUnderlying(option);
                if (!underlying) continue;
                std::vector<std::string> parts = calc->SplitIndexOptionCode(option);
                if (parts.size() < 3) continue;
                if (!calc->GetLetterPrefix(parts[0].c_str(), letters) || letters.empty()) continue;
                marketCode = 2300;
            } else {
                underlying = calc->FindDashOptionUnderlying(option);
                if (!underlying) underlying = calc->FindLetterOptionUnderlying(option);
                if (!underlying) underlying = calc->FindPrefixOptionUnderlying(option);
                if (!underlying) continue;
                // The code rules follow the market in which the underlying was found.
                marketCode = GetMarketCode(underlying->marketIndex);
            }
            const StkKey optionKey = KeyOf(option), underlyingKey = KeyOf(STKPTR(underlying));
            OptionUnderlying[optionKey] = underlyingKey;
            UnderlyingOptions[underlyingKey].insert(optionKey);
            OptionsData& record = OptionRecords[optionKey] = OptionsData();
            record.MarketCode = marketCode;
            record.Category = category;
            underlyings.insert(underlyingKey);
            if (category == OPTION_INDEX) CategoryUnderlyings[OPTION_INDEX].insert(letters);
        }
    }

    // Futures contracts get their product name, month and series once, however many options they have.
    for (StkKey key : underlyings) {
        const STKPTR u(static_cast<uint32_t>(key));
        const STKINFO* info = u.GetInfo();
        if (!info) continue;
        const TMarketData* md = MarketTable.markets[u.market].get();
        if (ClassCodeOf(*md, info->classIndex) != 100) continue;
        const std::string name = ProductNameOf(*info);
        // A contract whose display name starts with a digit or has none names no product: it is in
        // no series, and the boards get no empty product name to list.
        if (name.empty()) continue;
        const std::string month(info->name, strnlen(info->name, sizeof(info->name)));
        UnderlyingMonths[name].insert(month);
        std::set<StkKey>& series = SeriesOptions[SeriesKeyOf(name, month)];
        const auto& options = UnderlyingOptions[key];
        series.insert(options.begin(), options.end());
        CategoryUnderlyings[OPTION_FUTURES].insert(name);
    }
}
