// The shipped column layouts fit the shipped markets: a quote list over every option the local servers
// list, drawn with the shipped layouts and fonts, shows each code and name in full (no "***").
#include "../../sim/market/Universe.h"
#include "ReportFixture.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using namespace qlt;

std::string ShippedCfg(const char* name) {
    std::ifstream in(RepoCfg(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

TEST(FactoryLayouts, OptionListShowsEveryCodeAndNameOfTheLocalServers) {
    QuoteListMarkets markets;
    for (const char* file : {"Setting.ini", "clrfont.ini"})
        markets.Folder().Write(std::string("prog/cfg/") + file, ShippedCfg(file));
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    // Every option of the local servers' option markets in one market of the option class.
    std::vector<const sim::Instrument*> options;
    const sim::Universe u = sim::Universe::Build(Today());
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& i : m.instruments)
            if (i.kind == sim::InstrumentKind::Option) options.push_back(&i);
    ASSERT_GT(options.size(), 100u);
    InstallMarkets({MakeMarketInfo(2001, MARKET_TYPE_FUTURES, "SQSO", 8, 540, 900,
                                   {{110, "SQSO1", {{540, 900}}}}, static_cast<int>(options.size()) + 1)},
                   true);
    TMarketData& md = *MarketTable.markets[0];
    for (const sim::Instrument* i : options) {
        STKINFO s = MakeStock(i->code.c_str(), "", 0);
        plat::GbkCopy(s.name, sizeof(s.name), plat::Utf8ToGbk(i->name));
        s.marketIndex = 0;
        s.securityIndex = md.count;
        md.stkInfo[md.count++] = s;
    }
    md.status = 2;
    const int block = TBlockGroup::AddClassBlock("SQSO1", 0, 0);
    ReportPage p({block}, 1600, 400);
    // The shipped fonts, not the fixture's.
    LoadFontScheme(0);
    TReport& r = *p.report;
    r.ApplyDisplaySettings();
    ASSERT_EQ(GetColumnLayoutIndex(r.currentBlock), 14) << "the option layout";
    ASSERT_EQ(r.rowCount, static_cast<int>(options.size()));

    plat::Canvas* dc = plat::GetDC(0);
    for (int c = 0; c < static_cast<int>(r.attr.columnCount); ++c) {
        const int id = r.attr.columnIds[c];
        if (id != COL_CODE && id != COL_NAME) continue;
        const int width = r.DrawGrid1->ColWidths(c);
        std::string widest;
        int widestCx = 0;
        for (int row = 1; row <= r.rowCount; ++row) {
            CellLook look;
            r.BuildCellLook(c, row, plat::Rect{0, 0, width, r.DrawGrid1->RowHeights(row)}, &look);
            ASSERT_FALSE(look.text.empty()) << "row " << row;
            dc->SelectFont(look.font == CellLook::NAME_FONT ? r.nameFont : r.numberFont);
            const int cx = dc->GetTextExtent(look.text).cx;
            if (cx > widestCx) widestCx = cx, widest = look.text;
        }
        // The cell draws its text when it has 6 pixels to spare, else stars.
        EXPECT_LE(widestCx + 6, width) << (id == COL_CODE ? "code " : "name ") << plat::GbkToUtf8(widest)
                                       << " needs " << widestCx + 6 << " pixels of " << width;
    }
    plat::ReleaseDC(0, dc);
}

} // namespace
