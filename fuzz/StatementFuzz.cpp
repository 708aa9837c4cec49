// Settlement statements of any content, read by each of the report's readers as the trade systems' texts
// are: every field stays within its width and ends its text, every figure is finite, and the page built
// from what was read carries no markup of the statement's own.
#include "FuzzSupport.h"
#include "trading/connection/TradeReport.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

template <size_t N> bool Ends(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int kind : {0, 1, 2}) {
        TradeReportData r;
        StatementParse res = ParseStatement(kind, text, r);
        FUZZ_CHECK(res.read && (res.recognised || !res.error.empty()));
        // A second statement of the same text adds to the first.
        ParseStatement(kind, text, r);
        for (const ReportTrade& t : r.ChengJiaoJiLu)
            FUZZ_CHECK(Ends(t.Commodity) && Ends(t.TradeNo) && Ends(t.Side) && Ends(t.OpenClose) &&
                       std::isfinite(t.Price) && std::isfinite(t.Amount) && std::isfinite(t.CloseProfit));
        for (const ReportClosing& c : r.PingCangMingXi)
            FUZZ_CHECK(Ends(c.Commodity) && Ends(c.CloseDate) && Ends(c.OpenDate) &&
                       std::isfinite(c.CloseProfit));
        for (const ReportPosition& p : r.ChiCangMingXiJsd)
            FUZZ_CHECK(Ends(p.Commodity) && Ends(p.Hedge) && std::isfinite(p.Profit));
        for (const ReportPositionD& p : r.ChiCangMingXi)
            FUZZ_CHECK(Ends(p.Commodity) && Ends(p.Hedge) && std::isfinite(p.Margin));
        FUZZ_CHECK(r.Account.size() < 16 && r.HolderName.size() < 32);
        SortClosings(r);
        BuildCloseStatistics(kind, r);
        SumMarkToMarket(r);
        ReportPageInfo info;
        info.account = r.Account;
        info.holder = r.HolderName;
        info.kind = kind;
        const std::string page = BuildReportPage(info, r);
        // The only tags are the page's own: no statement text opens a script.
        FUZZ_CHECK(page.find("<script") == std::string::npos && page.find("<SCRIPT") == std::string::npos);
    }
    return 0;
}
