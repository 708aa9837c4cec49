// The T-quote board and option screening in the main frame as the program installs them, offline on
// the simulated market's local data: the page menu's 期权报价 turns the active pane into a board, the
// tools menu's 期权筛选 opens screening, and at close the board's columns reach Setting.ini and the
// page keeps the board, which the next start shows again with the moved column.
#include "../mainframe/FrameFixture.h"
#include "app/OptionsInstall.h"
#include "controls/Xpchecklistbox.h"
#include "network/PushServices.h"
#include "options/CalcCenter.h"
#include "options/OptionsCalculator.h"
#include "options/gui/Optionfilterform.h"
#include "options/gui/Repttstlform.h"
#include "quotelist/QuoteColumns.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "views/Pagemanager.h"

#include <QMenu>
#include <QTimer>

namespace {

class BoardFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        InstallOptions();
    }
    void TearDown() override {
        ReleaseOptionFilterForm();
        FrameFixture::TearDown();
        TReportTStl::FreeColumnBlock();
        RegisterViewClass(VIEW_TYPE_TSTL, {});
        GetPushServices() = PushServices();
        GetOptionQueries() = OptionQueries();
        DataCenter::SetFactory(DC_OPTIONS, nullptr);
        CalcCenter::Release();
    }
    // The menu item with this caption anywhere in the frame's menus.
    QAction* MenuItem(const char* utf8Caption) const {
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            for (QAction* a : m->actions()) {
                if (a->text() == QString::fromUtf8(utf8Caption)) return a;
                if (a->menu())
                    if (QAction* inner = find(a->menu())) return inner;
            }
            return nullptr;
        };
        return find(frame->MainMenu());
    }
    TReportTStl* Board() const {
        for (int i = 0; i < frame->PageContainer->panes.GetCount(); ++i)
            if (auto* b = dynamic_cast<TReportTStl*>(frame->PageContainer->panes.GetAt(i))) return b;
        return nullptr;
    }
};

TEST_F(BoardFrameTest, PageMenuOpensTheBoardAndItsColumnsAndPageOutliveTheRun) {
    TMFrame& f = StartShown(1200, 760);
    ASSERT_NE(f.PageContainer, nullptr);
    ASSERT_NE(f.PageContainer->activePane, nullptr);
    QAction* tquote = MenuItem("期权报价(&O)");
    ASSERT_NE(tquote, nullptr);
    tquote->trigger();
    ASSERT_TRUE(plat::RunUntil([&] { return Board() && Board()->loaded; }, 5000));
    TReportTStl& b = *Board();
    EXPECT_GT(b.model.RowCount(), 0) << "the first series of the first underlying";
    EXPECT_TRUE(GetOptionsCalculator()->IsOption(b.attr.stock));
    EXPECT_EQ(b.SelectedRow, 1);
    Shot(&f).save(QStringLiteral(XEMO_SHOT_DIR "/tquote_frame.png"));

    QAction* screening = MenuItem("期权筛选(&O)");
    ASSERT_NE(screening, nullptr);
    EXPECT_TRUE(screening->isVisible());
    screening->trigger();
    ASSERT_NE(OptionFilterFormInstance(), nullptr);
    EXPECT_TRUE(OptionFilterFormInstance()->isVisible());
    EXPECT_GT(OptionFilterFormInstance()->XPCheckListBox1->count(), 0);
    OptionFilterFormInstance()->hide();

    // The first column goes to the end; the board's security is remembered by the page.
    b.MoveColumn(0, 10);
    const uint32_t stock = b.attr.stock.GetKey();
    // The page is saved as a page of the user's, which the next start opens again.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto* dlg = dynamic_cast<TPageMngr*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            dlg->Edit1->setText(QString::fromUtf8("期权"));
            dlg->Button1->click();
        }
    });
    poll->start(5);
    frame->N19Click();
    EXPECT_EQ(frame->PageContainer->pagePath.find("CFG"), std::string::npos)
        << frame->PageContainer->pagePath;
    frame->close();
    frame.reset();
    TReportTStl::FreeColumnBlock();
    FlushSettings();
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(CFG_TABLEDEF, "OpCTableDef", "Id", ""),
              "10,11,7,59,30,24,25,28,26,29,6");

    StartShown(1200, 760);
    ASSERT_TRUE(plat::RunUntil([&] { return Board() && Board()->loaded; }, 5000))
        << "the page keeps the board";
    TReportTStl& again = *Board();
    EXPECT_EQ(again.attr.stock.GetKey(), stock);
    EXPECT_EQ(again.ColumnIds[0], COL_CHANGE);
    EXPECT_EQ(again.ColumnIds[10], COL_LAST);
}

} // namespace
