// The T-quote board on a page: rows per strike from the options data centre, the series selectors,
// live quotes that mark one side of one row, selection, keys and commands, as the program installs it.
#include "BoardFixture.h"

#include <QTest>

namespace {

using board::BoardFixture;
using board::Series;

class RepttstlTest : public BoardFixture {};

TEST_F(RepttstlTest, OpensOnTheSeriesOfItsOptionWithOneRowPerStrike) {
    InstallSeries({{"IO2509", 4400, 50, 9}, {"IO2510", 4500, 100, 3}});
    const STKPTR call = Option("IO2509", true, 4600);
    TReportTStl& b = Open(call);
    ASSERT_EQ(b.model.RowCount(), 9);
    EXPECT_EQ(b.XPComboBox2->currentText(), QStringLiteral("IO"));
    EXPECT_EQ(b.XPComboBox1->currentText(), QStringLiteral("IO2509"));
    EXPECT_EQ(b.XPComboBox1->count(), 2);
    // Strikes are prices in the option's own unit, ascending.
    EXPECT_EQ(b.model.StrikeAt(1), 4400);
    EXPECT_EQ(b.model.StrikeAt(9), 4800);
    const int row = RowOfStrike(4600);
    EXPECT_EQ(b.SelectedRow, row);
    EXPECT_EQ(b.attr.stock.GetKey(), call.GetKey());
    EXPECT_EQ(b.DrawGrid1->RowCount(), 10);
    EXPECT_EQ(b.ColumnCount, 11) << "the shipped layout";
    QImage shot = Shot();
    shot.save(QStringLiteral(XEMO_SHOT_DIR "/tquote_board.png"));
}

} // namespace
