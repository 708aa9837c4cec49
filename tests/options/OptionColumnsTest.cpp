// The quote list's option columns answered by the options subsystem as the program installs it: an
// index-option block shows strikes, expiry, exercise style, intrinsic and time values from the data
// centre, and the implied volatility appears once the push client stores it.
#include "../quotelist/ReportFixture.h"
#include "OptionsFixture.h"
#include "app/OptionsInstall.h"
#include "foundation/Configure.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "network/PushRecords.h"
#include "network/PushServices.h"

namespace {

class OptionColumnsTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        std::string setting;
        plat::ReadWholeFile(RepoCfg("Setting.ini"), &setting); // the shipped option layout
        stage_.WriteCfg("Setting.ini", setting);
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        InstallStandard();
        for (int m = 0; m < MarketTable.count; ++m)
            MarketTable.markets[m]->status = 2;
        InstallOptions();
        DataCenter::Instance()->Init(0);
    }
    void TearDown() override {
        TBlockGroup::ClearAll(true);
        GetPushServices() = PushServices();
        GetFrameSeams() = FrameSeams();
        GetOptionQueries() = OptionQueries();
        OptionsFixture::TearDown();
    }
    static double Column(const STKPTR& s, int column) {
        double v = -1;
        return GetQuoteColumnValue(s, column, &v) ? v : -1;
    }
};

TEST_F(OptionColumnsTest, IndexOptionBlockShowsTheDataCentresFigures) {
    const int zjso = GetMarketIndex(2301);
    const int block = TBlockGroup::AddMarketBlock("ZJSO", zjso);
    ASSERT_GE(block, 0);
    qlt::ReportPage page({block}, 1500, 220);
    TReport& r = *page.report;
    ASSERT_EQ(r.rowCount, MarketTable.markets[zjso]->count);
    const int ivColumn = page.ColumnOf(COL_IMPL_VOL);
    ASSERT_GE(ivColumn, 0) << "the shipped option layout";
    ASSERT_GE(page.ColumnOf(COL_STRIKE), 0);

    // The CSI 300 at 4600.00 and the 4600 call at 120.0: at the money, all time value.
    const STKPTR call = Stock(2301, "IO2509-C-4600"), put = Stock(2301, "IO2509-P-4600");
    EXPECT_EQ(Column(call, COL_STRIKE), 4600);
    EXPECT_EQ(Column(call, COL_INTRINSIC), 0);
    EXPECT_EQ(Column(call, COL_TIME_VALUE), 120);
    EXPECT_EQ(Column(put, COL_TIME_VALUE), 110);
    EXPECT_EQ(Column(call, COL_IMPL_VOL), 0) << "no figure pushed yet";
    Quote(Stock(1000, "000300")).last = 470000;
    EXPECT_EQ(Column(call, COL_INTRINSIC), 100);
    EXPECT_EQ(Column(call, COL_TIME_VALUE), 20);
    EXPECT_EQ(Column(put, COL_INTRINSIC), 0) << "out of the money";

    int row = 0;
    for (int i = 0; i < r.rowCount; ++i)
        if (r.rows[i].index == call.index) row = i + 1;
    ASSERT_GT(row, 0);
    QImage before = page.Shot();
    // The push server's figures as the push client hands them on.
    const double iv = 23.45, delta = 0.52;
    GetPushServices().setOptionsField(call, &iv, OPTFIELD_IMPLIED_VOLATILITY, 8);
    GetPushServices().setOptionsField(call, &delta, OPTFIELD_DELTA, 8);
    EXPECT_DOUBLE_EQ(Column(call, COL_IMPL_VOL), 23.45);
    EXPECT_DOUBLE_EQ(Column(call, COL_MONEYNESS), 0.52);
    r.Notify(NOTIFY_QUOTE, call, 0, 0x10000);
    QImage after = page.Shot();
    after.save(QStringLiteral(XEMO_SHOT_DIR "/option_columns.png"));
    const QPoint cell = page.CellPoint(ivColumn, row);
    const int width = r.DrawGrid1->ColWidths(ivColumn), height = r.DrawGrid1->RowHeights(row);
    EXPECT_NE(before.copy(cell.x() - 2, cell.y() - height / 2, width, height),
              after.copy(cell.x() - 2, cell.y() - height / 2, width, height))
        << "the implied volatility cell shows the pushed figure";
}

} // namespace
