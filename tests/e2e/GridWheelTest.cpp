// End-to-end: the wheel over the program's grids. Turned far towards the user it stops with the grid's last
// row at the bottom (no empty room under it); turned back as far it brings the first row back to the top.
#include "E2eHarness.h"

#include "controls/Xpstringgrid.h"
#include "mainframe/Mainform.h"
#include "mainframe/Sethotkey.h"

#include <QApplication>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A wheel turn of one notch as the user's input delivers it (negative: towards the user).
void Wheel(e2e::Driver& d, QWidget* w, int delta) {
    d.Ui([&] {
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&ev);
        QApplication::instance()->notify(w, &ev);
        return 0;
    });
}

// Where the grid's last row is: its bottom and the room under it, or "hidden".
std::string LastRow(e2e::Driver& d, controls::TGridBase* g) {
    return d.Ui([&] {
        const plat::Rect r = g->CellRect(0, g->RowCount() - 1);
        if (r.IsEmpty())
            return "the last row hidden, top row " + std::to_string(g->TopRow()) + " of " +
                   std::to_string(g->RowCount());
        return "the last row's bottom at " + std::to_string(r.bottom) + " of " +
               std::to_string(g->ClientHeight()) + ", top row " + std::to_string(g->TopRow());
    });
}

// A grid of the program as the user opens it (null, with a failure, when it does not come).
struct Case {
    std::string what;
    std::function<controls::TGridBase*(e2e::Driver&, TMFrame*)> open;
};

} // namespace

E2E_TEST(GridWheelE2e, TheWheelStopsWithTheLastRowAtTheBottom) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::vector<Case> cases = {
            {"工具 → 热键定义",
             [](e2e::Driver& dr, TMFrame* fr) -> controls::TGridBase* {
                 if (!dr.ChooseMenuItem(fr, {"工具", "热键定义(&H)"})) return nullptr;
                 TSetHotkeyDlg* dialog = nullptr;
                 dr.WaitFor("the hot-key dialog", [&] {
                     return (dialog = dynamic_cast<TSetHotkeyDlg*>(QApplication::activeModalWidget())) !=
                            nullptr;
                 });
                 return dialog ? dialog->XPStringGrid1 : nullptr;
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            controls::TGridBase* grid = c.open(d, f);
            ASSERT_NE(grid, nullptr);
            const int rows = d.Ui([&] { return grid->RowCount(); });
            ASSERT_GT(rows, d.Ui([&] { return grid->VisibleRowCount() + grid->FixedRows; }))
                << "rows to scroll";
            for (int notch = 0; notch < rows + 10; ++notch)
                Wheel(d, grid, -120);
            EXPECT_TRUE(d.Ui([&] {
                const plat::Rect last = grid->CellRect(0, grid->RowCount() - 1);
                return !last.IsEmpty() && last.bottom <= grid->ClientHeight() &&
                       last.bottom + grid->RowHeights(grid->RowCount() - 1) + 1 > grid->ClientHeight();
            })) << LastRow(d, grid);
            for (int notch = 0; notch < rows + 10; ++notch)
                Wheel(d, grid, 120);
            EXPECT_EQ(d.Ui([&] { return grid->TopRow(); }), d.Ui([&] { return grid->FixedRows; }));
            d.Ui([&] {
                grid->window()->close();
                return 0;
            });
            ASSERT_TRUE(d.WaitFor("the dialog closed", [] { return !QApplication::activeModalWidget(); }));
        }
    });
}
