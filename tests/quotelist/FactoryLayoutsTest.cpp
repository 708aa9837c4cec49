// The shipped column layouts fit the shipped markets: a quote list over the local servers' options (as a
// class and as a user's block), and one over the Shanghai exchange's securities, drawn with the shipped
// layouts and fonts, show each code and name in full (no "***").
#include "../../sim/market/Universe.h"
#include "ReportFixture.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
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

// A list of the local servers' securities of one kind, in one market of the given type and class, drawn
// with the shipped layouts and fonts.
struct LayoutCase {
    const char* what;
    int marketType;
    int classCode;
    int layout; // the factory layout the block takes
    std::function<bool(const sim::MarketDef&, const sim::Instrument&)> take;
    uint8_t blockKind = BLOCK_CLASS; // the block's kind: the class's, or the user's block of them
};

void ExpectCodesAndNamesFit(const LayoutCase& c) {
    SCOPED_TRACE(c.what);
    QuoteListMarkets markets;
    for (const char* file : {"Setting.ini", "clrfont.ini"})
        markets.Folder().Write(std::string("prog/cfg/") + file, ShippedCfg(file));
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    std::vector<const sim::Instrument*> chosen;
    const sim::Universe u = sim::Universe::Build(Today());
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& i : m.instruments)
            if (c.take(m, i)) chosen.push_back(&i);
    ASSERT_GT(chosen.size(), 10u);
    const std::string cls = "CLS" + std::to_string(c.classCode);
    InstallMarkets({MakeMarketInfo(2001, c.marketType, "TSTM", 8, 540, 900,
                                   {{static_cast<uint8_t>(c.classCode), cls.c_str(), {{540, 900}}}},
                                   static_cast<int>(chosen.size()) + 1)},
                   true);
    TMarketData& md = *MarketTable.markets[0];
    for (const sim::Instrument* i : chosen) {
        STKINFO s = MakeStock(i->code.c_str(), "", 0);
        plat::GbkCopy(s.name, sizeof(s.name), plat::Utf8ToGbk(i->name));
        s.marketIndex = 0;
        s.securityIndex = md.count;
        md.stkInfo[md.count++] = s;
    }
    md.status = 2;
    const int block = TBlockGroup::AddClassBlock(cls.c_str(), 0, 0);
    TBlockGroup::FindBlock(block)->kind = c.blockKind;
    ReportPage p({block}, 1600, 400);
    // The shipped fonts, not the fixture's.
    LoadFontScheme(0);
    TReport& r = *p.report;
    r.ApplyDisplaySettings();
    ASSERT_EQ(GetColumnLayoutIndex(r.currentBlock), c.layout);
    ASSERT_EQ(r.rowCount, static_cast<int>(chosen.size()));

    plat::Canvas* dc = plat::GetDC(0);
    for (int col = 0; col < static_cast<int>(r.attr.columnCount); ++col) {
        const int id = r.attr.columnIds[col];
        if (id != COL_CODE && id != COL_NAME) continue;
        const int width = r.DrawGrid1->ColWidths(col);
        std::string widest;
        int widestCx = 0;
        for (int row = 1; row <= r.rowCount; ++row) {
            CellLook look;
            r.BuildCellLook(col, row, plat::Rect{0, 0, width, r.DrawGrid1->RowHeights(row)}, &look);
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

TEST(FactoryLayouts, CodesAndNamesOfTheLocalServersFitTheirLayouts) {
    const LayoutCase cases[] = {
        {"every option in the option layout", MARKET_TYPE_FUTURES, 110, 14,
         [](const sim::MarketDef&, const sim::Instrument& i) {
             return i.kind == sim::InstrumentKind::Option;
         }},
        // Options screened into a user's block: the user blocks' layout.
        {"every option in the user blocks' layout", MARKET_TYPE_FUTURES, 110, 6,
         [](const sim::MarketDef&, const sim::Instrument& i) {
             return i.kind == sim::InstrumentKind::Option;
         },
         BLOCK_USER},
        // The Shanghai exchange's whole list, shares and the long treasury bond names, in the share layout.
        {"every security of the Shanghai exchange in the share layout", MARKET_TYPE_STOCK, 101, 1,
         [](const sim::MarketDef& m, const sim::Instrument&) { return m.code == 1000; }},
    };
    for (const LayoutCase& c : cases)
        ExpectCodesAndNamesFit(c);
}

} // namespace
