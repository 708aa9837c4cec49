// Tab and page controls, grids and the owner-drawn panel: page frame and shadow colours, tab
// corners, the last pressed tab, string-grid painting and editing, raw grid events with a handled flag.
#include "ControlTestUtil.h"
#include "controls/Msgdrawgrid.h"
#include "controls/Ownerdrawpanel.h"
#include "controls/Xplistview.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace controls;
using namespace testutil;
using plat::Rgb;

// With no tabs set, the middle of the control shows the parent's background, where a control with
// tabs shows a white page.
TEST(TabControl, WithoutTabsItIsTheParentColour) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(212, 208, 200)));
    auto* tc = new TXPTabControl(parent.get());
    tc->setGeometry(0, 0, 200, 100);
    QImage img = RenderFace(tc);
    EXPECT_EQ(Pixel(img, 100, 50), Rgb(212, 208, 200));
}

TEST(TabControl, PageFrameShadowAndSelectedTab) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(212, 208, 200)));
    auto* tc = new TXPTabControl(parent.get());
    tc->setGeometry(0, 0, 200, 100);
    tc->SetTabs({"One", "Two"});
    QImage img = RenderFace(tc);
    int b0 = tc->TabRect(0).bottom;
    // Mix weighs its first colour by 17 of 20 parts and the second by the other 3, dropping
    // fractions: for red, (212 * 17 + 145 * 3) / 20 = 201.95, which gives 201. The outermost
    // column and row of the control have this faint shadow.
    EXPECT_EQ(TXPTabBase::Mix(Rgb(212, 208, 200), Rgb(145, 155, 156), 17, 20), Rgb(201, 200, 193));
    EXPECT_EQ(Pixel(img, 199, 60), Rgb(201, 200, 193));
    // One pixel further in the shadow is darker; the value fits two parts parent to one part
    // outline, as in (212 * 2 + 145) / 3 = 189 for red.
    EXPECT_EQ(Pixel(img, 198, 60), Rgb(189, 190, 185));
    EXPECT_EQ(Pixel(img, 100, 99), Rgb(201, 200, 193));
    EXPECT_EQ(Pixel(img, 197, 60), Rgb(145, 155, 156)); // page outline
    EXPECT_EQ(Pixel(img, 100, 60), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(img, 190, 2), Rgb(212, 208, 200)); // right of the tabs
    plat::Rect sel = tc->TabRect(0);
    // The selected tab is drawn larger than its TabRect, two pixels further left and one higher,
    // so its pixels are counted from this shifted corner.
    int L = sel.left - 2, T = sel.top - 1;
    EXPECT_EQ(Pixel(img, L + 5, T), Rgb(230, 139, 44)); // orange top
    EXPECT_EQ(Pixel(img, L + 5, T + 1), Rgb(255, 199, 60));
    EXPECT_EQ(Pixel(img, L + 2, T + 1), Rgb(249, 185, 56));
    EXPECT_EQ(Pixel(img, L, T), Rgb(212, 208, 200));
    EXPECT_EQ(Pixel(img, L + 8, b0), Rgb(255, 255, 255)); // the page outline opens under it
    plat::Rect other = tc->TabRect(1);
    EXPECT_EQ(Pixel(img, other.left + 5, other.top + 1), Rgb(145, 167, 180));
    EXPECT_EQ(Pixel(img, other.left + 2, other.top + 2), Rgb(227, 233, 236));
    // The upper right corner of an unselected tab is rounded off, so the parent's colour shows
    // inside its rectangle.
    EXPECT_EQ(Pixel(img, other.right - 2, other.top + 1), Rgb(212, 208, 200));
    // The selected tab stands over its neighbour's corner.
    EXPECT_EQ(Pixel(img, other.left, other.top + 1),
              TXPTabBase::Mix(Rgb(212, 208, 200), Rgb(230, 139, 44), 1, 3));
}

// TabClicking starts at -1 and then keeps the index of the last tab pressed, also after a press
// that hits no tab.
TEST(TabControl, TabClickingRemembersTheLastPressedTab) {
    TXPTabControl tc;
    tc.resize(200, 100);
    tc.SetTabs({"One", "Two"});
    EXPECT_EQ(tc.TabClicking(), -1);
    plat::Rect r = tc.TabRect(1);
    int changes = 0;
    tc.OnChange = [&](TXPTabBase*) { ++changes; };
    Press(&tc, r.left + 2, r.top + 2);
    EXPECT_EQ(tc.TabClicking(), 1);
    EXPECT_EQ(tc.TabIndex(), 1);
    EXPECT_EQ(changes, 1);
    // This point is in the page, below the tabs. The press must not reset the remembered index to
    // -1.
    Press(&tc, 150, 80);
    EXPECT_EQ(tc.TabClicking(), 1);
}

// Tabs that are too wide together wrap instead of running past the right edge. The rows touch,
// since the top of the last tab equals the bottom of the first, and both the page and hit-testing
// must follow the extra row.
TEST(TabControl, TabsThatDoNotFitGoOnInASecondRow) {
    TXPTabControl tc;
    tc.resize(120, 100);
    tc.SetTabs({"Alpha", "Beta", "Gamma", "Delta"});
    const plat::Rect first = tc.TabRect(0), last = tc.TabRect(3);
    EXPECT_EQ(first.top, 2);
    EXPECT_GT(last.top, first.top) << "the last tab is in a further row";
    EXPECT_EQ(last.top, first.bottom);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(tc.TabRect(i).right, tc.width()) << "tab " << i;
    EXPECT_EQ(tc.TabsBottom(), last.bottom);
    EXPECT_EQ(tc.DisplayRect().top, last.bottom + 4) << "the page begins under the last row";
    // A tab of the second row is pressed where it is drawn.
    Press(&tc, last.left + 3, last.top + 3);
    EXPECT_EQ(tc.TabIndex(), 3);
    // Wide enough: one row, as before.
    tc.resize(600, 100);
    EXPECT_EQ(tc.TabRect(3).top, 2);
}

TEST(PageControl, ShowsThePageOfTheSelectedTab) {
    TXPPageControl pc;
    pc.resize(200, 100);
    auto* a = new QWidget;
    auto* b = new QWidget;
    pc.AddPage(a, "A");
    pc.AddPage(b, "B");
    // A QWidget counts as visible once its ancestors are shown too, so the control has to be shown
    // before the pages' visibility means anything.
    pc.show();
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // The arrow key changes the selected tab, and the page has to change with it, without a mouse
    // press.
    QTest::keyClick(&pc, Qt::Key_Right);
    EXPECT_EQ(pc.ActivePage(), b);
    EXPECT_TRUE(b->isVisible());
}

TEST(StringGrid, FixedBandCurrentCellAndGridLines) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(255, 255, 255)));
    auto* g = new TXPStringGrid(parent.get());
    g->setGeometry(0, 0, 300, 100);
    g->SetColCount(2);
    g->SetRowCount(4);
    g->SetFixedCols(0);
    // Rows are 18 pixels high with a one-pixel line below: row 0 covers y 0 to 17, its line is at
    // 18, and y = 30 therefore falls in row 1, the row of the current cell.
    g->SetDefaultRowHeight(18);
    g->SetDefaultColWidth(60);
    g->Color = Rgb(255, 255, 255);
    g->FixedColor = Rgb(200, 200, 200);
    g->FocusCell(1, 1);
    QImage img = RenderFace(g);
    EXPECT_EQ(Pixel(img, 10, 5), Rgb(200, 200, 200));  // fixed row
    EXPECT_EQ(Pixel(img, 200, 5), Rgb(255, 255, 255)); // right of the used width
    EXPECT_EQ(Pixel(img, 10, 18), Rgb(192, 192, 192)); // line under the fixed row
    EXPECT_EQ(Pixel(img, 61, 30), Rgb(192, 192, 192)); // line after the first scrolling column
    // The current cell is column 1, row 1, so x = 90 is highlighted, while x = 30 in column 0 of
    // the same row keeps the grid's colour.
    EXPECT_EQ(Pixel(img, 90, 30), ColorToRGB(clHighlight));
    EXPECT_EQ(Pixel(img, 30, 30), Rgb(255, 255, 255));
    // With row selection the highlight spreads over the whole current row, so the pixel that was
    // white just before changes. The flag is set directly, and the next rendering takes it up.
    g->Options |= goRowSelect;
    EXPECT_EQ(Pixel(RenderFace(g), 30, 30), ColorToRGB(clHighlight));
}

TEST(StringGrid, KeysMoveTheCurrentCellAndEditingStoresTheText) {
    TXPStringGrid g;
    g.resize(300, 100);
    g.SetColCount(3);
    g.SetRowCount(10);
    // F2 further down opens the editor, which needs this option.
    g.Options |= goEditing;
    g.show();
    g.setFocus();
    // Row 0 is a fixed row, so the current cell starts in row 1.
    EXPECT_EQ(g.Row(), 1);
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 2);
    QTest::keyClick(&g, Qt::Key_F2);
    ASSERT_TRUE(g.Editing());
    // The cell editor is a line edit that is a child of the grid. Return is sent to it and not to
    // the grid, and this both stores the text and closes the editor.
    auto* ed = g.findChild<QLineEdit*>();
    ed->setText("42");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(g.Cells(2, 2), "42");
    // Read before the key is sent, because Page Down moves the current row by exactly this many
    // rows.
    int page = g.VisibleRowCount();
    QTest::keyClick(&g, Qt::Key_PageDown);
    EXPECT_EQ(g.Row(), 2 + page);
    QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 9);
    // Moving to the last of the ten rows must also scroll the grid: the top row moves on, and the
    // cell has a rectangle that is not empty, so it is in view.
    EXPECT_GT(g.TopRow(), 1);
    EXPECT_FALSE(g.CellRect(g.Col(), 9).IsEmpty());
}

// The flag is already true when a handler is called. A handler that does nothing thus suppresses
// the grid's own action, and one that wants it must set the flag to false.
TEST(MsgDrawGrid, HandledFlagStopsTheGridsOwnHandling) {
    TMsgDrawGrid g;
    g.resize(300, 150);
    plat::Rect cell = g.CellRect(2, 2);
    g.OnLButtonDown = [](TMsgDrawGrid*, int, int, bool*) {}; // leaves handled true
    Press(&g, cell.left + 2, cell.top + 2);
    EXPECT_EQ(g.Row(), 1);
    g.OnLButtonDown = [](TMsgDrawGrid*, int, int, bool* handled) { *handled = false; };
    Press(&g, cell.left + 2, cell.top + 2);
    EXPECT_EQ(g.Row(), 2);
    uint32_t key = 0;
    // The handler leaves the flag true, so Down is reported as virtual-key code 0x28 but the
    // current row stays at 2.
    g.OnKeyDown2 = [&](TMsgDrawGrid*, uint32_t k, bool*) { key = k; };
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(key, 0x28u);
    EXPECT_EQ(g.Row(), 2);
    int painted = 0, widths = 0;
    g.OnPainted = [&](TMsgDrawGrid*) { ++painted; };
    g.OnColWidthsChanged = [&](TMsgDrawGrid*) { ++widths; };
    RenderFace(&g);
    EXPECT_EQ(painted, 1);
    g.SetColWidths(1, 80);
    EXPECT_EQ(widths, 1);
}

TEST(OwnerDrawPanel, DrawsByItsEventOrInItsColour) {
    TOwnerDrawPanel p;
    p.resize(50, 20);
    p.Color = Rgb(1, 2, 3);
    EXPECT_EQ(Pixel(RenderFace(&p), 10, 10), Rgb(1, 2, 3));
    plat::Rect got;
    // Once a handler is set it draws in place of the fill in Color. It gets the whole panel as its
    // rectangle, with right and bottom equal to the width and height.
    p.OnDraw = [&](TOwnerDrawPanel*, plat::Canvas& dc, const plat::Rect* r) {
        got = *r;
        dc.FillRect(*r, Rgb(9, 9, 9));
    };
    EXPECT_EQ(Pixel(RenderFace(&p), 10, 10), Rgb(9, 9, 9));
    EXPECT_EQ(got.right, 50);
    EXPECT_EQ(got.bottom, 20);
}

TEST(OwnerDrawPanel, CaptionHitTestMovesThePanelAndLeftButtonEventsReplaceClicks) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(255, 255, 255)));
    auto* p = new TOwnerDrawPanel(parent.get());
    p->setGeometry(10, 10, 100, 50);
    int clicks = 0, downs = 0;
    p->OnClick = [&](TOwnerDrawPanel*) { ++clicks; };
    // With this handler set, a press and release reports the button event and no click.
    p->OnLButtonDown = [&](TOwnerDrawPanel*, int, int) { ++downs; };
    Press(p, 5, 5);
    Release(p, 5, 5);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 0);
    // Answering HTCAPTION makes the panel drag like a window by its title bar. The pointer goes
    // from (5, 5) to (25, 15), so the panel moves by (20, 10), from (10, 10) to (30, 20) in its
    // parent.
    p->OnNcHittest = [](TOwnerDrawPanel*, int, int, int* r) { *r = HTCAPTION; };
    Press(p, 5, 5);
    Move(p, 25, 15, Qt::LeftButton);
    Release(p, 25, 15);
    EXPECT_EQ(p->pos(), QPoint(30, 20));
}

TEST(StringGrid, ScrollBarAppearsWhenRowsDoNotFitAndScrollsTheRows) {
    TXPStringGrid g;
    g.resize(200, 100);
    g.SetColCount(2);
    // Three rows of 18 pixels fit in a height of 100; the thirty set later do not.
    g.SetRowCount(3);
    g.SetDefaultRowHeight(18);
    RenderFace(&g);
    auto* bar = [&]() -> QScrollBar* {
        for (QScrollBar* b : g.findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical) return b;
        return nullptr;
    }();
    ASSERT_NE(bar, nullptr);
    // The grid itself is not shown, so isVisible would be false in either case. isVisibleTo tells
    // whether the bar would appear together with the grid.
    EXPECT_FALSE(bar->isVisibleTo(&g));
    g.SetRowCount(30);
    RenderFace(&g);
    EXPECT_TRUE(bar->isVisibleTo(&g));
    EXPECT_LT(g.ClientWidth(), 200);
    // The bar's value is the index of the top row, and the two follow each other in both
    // directions: here the bar moves the rows, below the focused cell moves the bar.
    bar->setValue(5);
    EXPECT_EQ(g.TopRow(), 5);
    g.FocusCell(1, 29);
    RenderFace(&g);
    EXPECT_EQ(bar->value(), g.TopRow());
}

TEST(ListView, HandledScrollEventStopsTheList) {
    TXPListView lv;
    lv.resize(200, 80);
    lv.setHeaderLabels({"Code"});
    for (int i = 0; i < 50; ++i)
        new QTreeWidgetItem(&lv, QStringList{QString::number(i)});
    lv.show();
    // Lets the list lay out its rows, so that the scroll bar has its range before it is used.
    QApplication::processEvents();
    QScrollBar* bar = lv.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // A start value that differs from both scroll codes expected below, so a handler that was not
    // called is noticed.
    uint32_t code = 99;
    lv.OnVScroll = [&](uint32_t c, uint32_t, QWidget*, bool& handled) {
        code = c;
        handled = true;
    };
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(code, SB_PAGEDOWN);
    EXPECT_EQ(bar->value(), 0);
    // This handler leaves the flag alone and the list scrolls, so here the flag starts as false,
    // unlike the one of the message grid.
    lv.OnVScroll = [&](uint32_t c, uint32_t, QWidget*, bool&) { code = c; };
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(code, SB_LINEDOWN);
    EXPECT_GT(bar->value(), 0);
}
