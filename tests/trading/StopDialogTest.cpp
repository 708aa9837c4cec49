// The stop dialog: placeholder rows by unit (a unit below one lot included), cell edits checked against
// the last price, saving into the shared list and its file, delete all, fills while open; and the dialog
// itself shown with its rows (screenshot).
#include "TradeFixture.h"
#include "trading/orders/StopDialogModel.h"
#include "trading/orders/StopOrderDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class StopDialog : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 5, 3500, 3500));
        r.Stops = nullptr;
        std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
        Positions.Add(r);
        SetLast(3500);
    }
    void TearDown() override {
        FreeStopOrders();
        TradeClient::TearDown();
    }
    void SetLast(double last) {
        entry_->Security.GetQuote()->last =
            static_cast<uint32_t>(std::llround(last * entry_->Security.GetInfo()->divisor));
    }
    std::vector<int> Quantities(const StopDialogModel& m) {
        std::vector<int> v;
        for (const StopOrder* e = m.Copy().First; e; e = e->Next)
            v.push_back(e->Quantity);
        return v;
    }
    InvestorPosition_Lite& Row() { return Positions.GetData()[0]; }
    std::vector<std::string> codes_;
    CContractInfo* entry_ = nullptr;
};

TEST_F(StopDialog, PlaceholderRowsByUnit) {
    struct Case {
        StopDialogUnit unit;
        int defaultUnit;
        std::vector<int> rows;
    } cases[] = {{STOPUNIT_AUTO, 2, {5}},
                 {STOPUNIT_ONE, 2, {1, 1, 1, 1, 1}},
                 {STOPUNIT_DEFAULT, 2, {2, 2, 1}},
                 // A unit below one lot does not hold the loop: the rest comes as one row.
                 {STOPUNIT_DEFAULT, -3, {5}}};
    for (const Case& c : cases) {
        StopDialogModel m;
        m.SetPosition(&Row());
        m.defaultUnit = c.defaultUnit;
        m.unit = c.unit;
        m.TopUp(true);
        EXPECT_EQ(Quantities(m), c.rows) << c.unit << " " << c.defaultUnit;
    }
}

TEST_F(StopDialog, EditsCheckedAgainstTheLastPriceThenSaved) {
    StopDialogModel m;
    m.SetPosition(&Row());
    m.tick = 10;
    EXPECT_EQ(m.SetStop(0, 3520), STOPWARN_STOP_BELOW);
    EXPECT_FALSE(m.EntryAt(0)->HasStop());
    EXPECT_EQ(m.SetStop(0, 3480), STOPWARN_NONE);
    EXPECT_EQ(m.SetProfit(0, 3490), STOPWARN_PROFIT_ABOVE);
    EXPECT_EQ(m.SetProfit(0, 3600), STOPWARN_NONE);
    EXPECT_EQ(m.Step(0, 1, true), 3500);
    EXPECT_EQ(m.Step(3500, 1, true), 3510);
    m.SetQuantity(0, 3);
    EXPECT_EQ(Quantities(m), (std::vector<int>{3, 2}));
    EXPECT_EQ(m.Save(), "");
    ASSERT_TRUE(Row().Stops);
    EXPECT_EQ(Row().Stops->Count(), 1); // the row without prices is not saved
    EXPECT_EQ(Row().Stops->First->StopPrice, 3480);
    EXPECT_EQ(folder_.Read("user/demo/stoporder/" + codes_[0] + "21.sto").size(), 8u + 56u);
    // The market moved above the stop's side: saving refuses and writes nothing.
    StopDialogModel again;
    again.SetPosition(&Row());
    SetLast(3470);
    EXPECT_NE(again.Save().find("止损价必须低于该商品的最新价"), std::string::npos);
    EXPECT_EQ(Row().Stops->First->StopPrice, 3480);
}

TEST_F(StopDialog, TrailingNeedsALastPriceAndDeleteAllLeavesPlaceholders) {
    StopDialogModel m;
    m.SetPosition(&Row());
    SetLast(0);
    EXPECT_EQ(m.SetTrailing(0, 5), STOPWARN_NO_LAST);
    EXPECT_EQ(m.EntryAt(0)->TrailingStop, 0);
    m.SetStop(0, 3400);
    m.DeleteAll();
    EXPECT_EQ(Quantities(m), (std::vector<int>{5}));
    EXPECT_FALSE(m.EntryAt(0)->HasStop());
}

TEST_F(StopDialog, AClosingFillTrimsTheCopyAndAWholeCloseEndsTheDialog) {
    ASSERT_TRUE(AddStopOrder(Row(), 5, 3400, 0, 0, 0, 0));
    StopDialogModel m;
    m.SetPosition(&Row());
    Row().Quantity = 3;
    bool close = false;
    int warning = 0;
    EXPECT_TRUE(m.FillList(Row(), nullptr, &close, &warning));
    EXPECT_FALSE(close);
    EXPECT_EQ(warning, STOPWARN_TRIMMED);
    EXPECT_EQ(Quantities(m), (std::vector<int>{3}));
    Row().Quantity = 0;
    EXPECT_TRUE(m.FillList(Row(), nullptr, &close, &warning));
    EXPECT_TRUE(close);
}

TEST_F(StopDialog, TheDialogShowsItsRows) {
    ASSERT_TRUE(AddStopOrder(Row(), 2, 3450, 10, 3600, 3500, 0));
    TSetStopOrderDlg dlg(nullptr);
    dlg.SetPosition(&Row());
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.List()->rowCount(), 2);
    EXPECT_EQ(dlg.List()->item(0, 2)->text().toStdString(), "3450");
    EXPECT_EQ(dlg.List()->item(1, 1)->text().toStdString(), "3");
    // An edit of the stop cell goes through the checks: above the last price it is refused.
    dlg.List()->item(1, 2)->setText("3550");
    QApplication::processEvents();
    EXPECT_FALSE(dlg.Model().EntryAt(1)->HasStop());
    // The validity is chosen from 永久 and 当日, the editor opening on the cell's word.
    QApplication::processEvents();
    dlg.List()->setCurrentCell(0, 5);
    dlg.List()->editItem(dlg.List()->item(0, 5));
    QApplication::processEvents();
    auto* validity = dlg.List()->findChild<QComboBox*>("XPComboBox1");
    ASSERT_NE(validity, nullptr);
    EXPECT_EQ(validity->count(), 2);
    EXPECT_EQ(validity->currentIndex(), dlg.List()->item(0, 5)->text() == QStringLiteral("当日") ? 1 : 0);
    validity->setCurrentIndex(1);
    dlg.List()->setCurrentCell(0, 1); // leaving the cell commits it
    QApplication::processEvents();
    EXPECT_NE(dlg.Model().EntryAt(0)->TradeDate, 0);
    // A fill that leaves the entries as they are keeps an open quantity edit, its maximum following the
    // position (5 lots more: 5 + 10 - 5 armed).
    {
        dlg.List()->setCurrentCell(0, 1);
        dlg.List()->editItem(dlg.List()->item(0, 1));
        QApplication::processEvents();
        auto* quantity = dlg.List()->findChild<QSpinBox*>("XPEdit1");
        ASSERT_NE(quantity, nullptr);
        const int before = quantity->maximum();
        Row().Quantity = 10;
        dlg.OnFill(Row(), nullptr);
        QApplication::processEvents();
        ASSERT_EQ(dlg.List()->findChild<QSpinBox*>("XPEdit1"), quantity) << "the edit stays open";
        EXPECT_EQ(quantity->maximum(), before + 5);
    }
    const QString shots = QString::fromUtf8(XEMO_STAGE_DIR) + "/../tests/trading/shots";
    QDir().mkpath(shots);
    EXPECT_TRUE(dlg.grab().save(shots + "/stop_dialog.png"));
}

} // namespace
