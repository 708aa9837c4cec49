// The T-quote board on a page as the program installs it: rows per strike from the options data centre,
// the column block read from and written back to Setting.ini, keys between strikes and sides, sorts by
// the kinds of column the board orders itself, live quotes that redraw one side of one row, the
// subscription limit, chart requests with the board's options, user blocks and the series selectors.
#include "BoardFixture.h"

#include "foundation/DamagedFiles.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <map>

namespace {

using board::BoardFixture;
using board::Px;
using board::Series;

// The helpers drive the board as a user would, with Qt key and mouse events sent to one of its
// grids, and then run the messages those events posted. A check after a helper call therefore sees
// the board with its selection, its order panel call and its redraw requests already handled, not
// halfway through.
class RepttstlTest : public BoardFixture {
protected:
    // Sends a key to the grid that has the focus. When the focus is nowhere or in another widget,
    // such as a series selector, the key goes to the call grid, so a test can press board keys
    // without placing the focus first.
    void Key(Qt::Key key) {
        QWidget* target = board->window()->focusWidget();
        if (!target ||
            (target != board->DrawGrid1 && target != board->DrawGrid2 && target != board->DrawMidGrid1))
            target = board->DrawGrid1;
        QTest::keyClick(target, key);
        plat::ProcessPendingMessages();
    }
    // Row 0 is the title row, so a double-click with row 0 asks for a sort by that column; the
    // strikes start at row 1. CellRect is in the grid's own coordinates, which is what QTest
    // expects for an event sent to that grid.
    void DoubleClick(TStlGrid* grid, int col, int row) {
        const plat::Rect r = grid->CellRect(col, row);
        QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier,
                           QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        plat::ProcessPendingMessages();
    }
    void Click(TStlGrid* grid, int col, int row) {
        const plat::Rect r = grid->CellRect(col, row);
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        plat::ProcessPendingMessages();
    }
    // The pixel in the middle left of a cell (away from its text).
    static QRgb CellPixel(const QImage& shot, TReportTStl& b, TStlGrid* g, int col, int row) {
        // The cell's rectangle belongs to the grid while the shot covers the whole board, so the
        // point is mapped to the board before it is read. The alpha byte is then set to opaque, so
        // that comparisons with Px depend on the colour alone.
        const plat::Rect r = g->CellRect(col, row);
        const QPoint p = g->mapTo(&b, QPoint(r.left + 2, (r.top + r.bottom) / 2));
        return shot.pixel(p) | 0xFF000000u;
    }
};

TEST_F(RepttstlTest, OpensOnTheSeriesOfItsOptionWithOneRowPerStrike) {
    // A series is given by name, first strike, step and number of strikes: nine from 4400 in steps
    // of 50 end at 4400 + 8 * 50 = 4800. The second series is there so that the month selector has
    // two entries while the board shows one of them.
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
    // Rows count from 1 in strike order, so 4600 is row (4600 - 4400) / 50 + 1 = 5.
    const int row = RowOfStrike(4600);
    EXPECT_EQ(b.SelectedRow, row);
    EXPECT_EQ(b.attr.stock.GetKey(), call.GetKey());
    // Nine strikes and the title row.
    EXPECT_EQ(b.DrawGrid1->RowCount(), 10);
    EXPECT_EQ(b.ColumnCount, 11) << "the shipped layout";
    ASSERT_FALSE(orderPanel.empty());
    EXPECT_EQ(orderPanel.back().GetKey(), call.GetKey()) << "the chosen option goes to the order panels";
    EXPECT_EQ(orderPanelFlags.back(), 1);

    // Moneyness colours on the sides, the strike labels in the strike grid.
    const QImage shot = Shot();
    shot.save(QStringLiteral(XEMO_SHOT_DIR "/tquote_board.png"));
    const int last = ColumnOf(COL_LAST);
    // These colours need an underlying price between 4400 and 4800. A call is in the money when
    // its strike is below that price and a put when it is above, so the same row takes opposite
    // colours on the two sides.
    EXPECT_EQ(CellPixel(shot, b, b.DrawGrid1, last, RowOfStrike(4400)), Px(DisplayColor(65)))
        << "call in the money";
    EXPECT_EQ(CellPixel(shot, b, b.DrawGrid1, last, RowOfStrike(4800)), Px(DisplayColor(67)))
        << "call out of it";
    EXPECT_EQ(CellPixel(shot, b, b.DrawGrid2, last, RowOfStrike(4400)), Px(DisplayColor(67)))
        << "put out of it";
    // The board was opened on the 4600 call, so the put side of that row has the plain selection
    // colour, while the call side has the brighter one computed below.
    EXPECT_EQ(CellPixel(shot, b, b.DrawGrid2, last, row), Px(DisplayColor(64))) << "the selected row";
    // Blue is the third byte of a plat::Color. Red and green are kept by the mask and 50 is added
    // to blue modulo 256, so a blue of 220 would become 270 - 256 = 14 and would not carry into
    // the next byte.
    plat::Color current = DisplayColor(64);
    current = (current & 0x00FFFF) | ((((current >> 16) + 50) & 0xFF) << 16);
    EXPECT_EQ(CellPixel(shot, b, b.DrawGrid1, last, row), Px(current)) << "the current option: blue + 50";
    EXPECT_EQ(shot.pixel(QPoint(3, 3)) | 0xFF000000u, Px(DisplayColor(68))) << "the header strip";
}

// A figure that rounds to nothing reads 0.00 as in the quote list, whichever side of zero it lies on.
TEST_F(RepttstlTest, AFigureThatRoundsToNothingShowsNoMinusSign) {
    // Ten strikes from 4300 in steps of 50 reach 4750, which gives three neighbouring calls at
    // 4650, 4700 and 4750 for the comparison.
    InstallSeries({{"IO2509", 4300, 50, 10}});
    // Three calls out of the money (one background): just below zero, just above, and clearly below.
    const std::map<uint32_t, double> figures = {{Option("IO2509", true, 4650).GetKey(), -0.0004},
                                                {Option("IO2509", true, 4700).GetKey(), 0.0004},
                                                {Option("IO2509", true, 4750).GetKey(), -1.0}};
    auto& figure = GetOptionQueries().figure;
    // The replacement answers for one column of three options and passes the rest to the handler
    // that was installed before. That handler is copied into kept while the lambda is built,
    // before the assignment overwrites it; a reference would make the lambda call itself. With no
    // earlier handler the result is false, meaning no figure.
    figure = [figures, kept = figure](STKPTR s, int column, double* v) {
        const auto it = figures.find(s.GetKey());
        if (column != COL_REAL_LEVERAGE || it == figures.end()) return kept && kept(s, column, v);
        *v = it->second;
        return true;
    };
    // One column alone, so that the cell lambda can read column 0 without looking up where the
    // figure stands.
    UserColumns({{"Count", "1"}, {"Id", "87"}, {"ColWidth", "8"}});
    // Opened on 4300 so that none of the three compared rows is the selected one. The selection
    // has its own background, which would make two cells differ whatever their text.
    TReportTStl& b = Open(Option("IO2509", true, 4300));
    const QImage shot = Shot();
    auto cell = [&](int strike) {
        const plat::Rect r = b.DrawGrid1->CellRect(0, RowOfStrike(strike));
        return shot.copy(
            QRect(b.DrawGrid1->mapTo(&b, QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top)));
    };
    // Two null images compare equal, so without this check the next comparison could succeed
    // without any pixels behind it.
    ASSERT_FALSE(cell(4650).isNull());
    EXPECT_EQ(cell(4650), cell(4700)) << "-0.0004 is shown as 0.00, not -0.00";
    EXPECT_NE(cell(4650), cell(4750)) << "-1.00 keeps its sign";
}

TEST_F(RepttstlTest, OpenedOnTheUnderlyingItStartsOnItsFirstOption) {
    InstallSeries({{"IO2509", 4500, 100, 3}});
    // 000300 is the index itself, which has no row on the board; the pane must exchange it for an
    // option of the series before it can select anything.
    TReportTStl& b = Open(Stock(1000, "000300"));
    EXPECT_TRUE(GetOptionsCalculator()->IsOption(b.attr.stock));
    EXPECT_EQ(b.model.RowCount(), 3);
    EXPECT_EQ(b.XPComboBox1->currentText(), QStringLiteral("IO2509"));
}

TEST_F(RepttstlTest, ColumnLayoutsAreReadFromSettingsAndWrittenBack) {
    InstallSeries({{"IO2509", 4500, 100, 3}});
    // One settings section and the board expected from it. The keys are written as they stand in
    // the file; an empty list means that the file holds no column section at all.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        std::vector<int> ids, units;
        int fixed, sortId, kind;
        bool descending;
        int firstScrolled;
        bool damaged; // told once, the file kept beside it, the defaults standing in
    };
    const std::vector<int> defaults = {6, 10, 11, 7, 59, 30, 24, 25, 28, 26, 29};
    // The ver word packs four bytes, from the lowest: sort column, descending flag, sort kind,
    // first scrolled column. 33554694 is 0x02000106: column 6, descending, kind 0 (calls), from
    // column 2. 65545 is 0x00010009: column 9, which is not among 6 and 7, so the strike order
    // stands in. Without a ver the word is 0, column 0 of the calls, which holds where 0 is among
    // the ids and otherwise falls back to strike.
    const std::vector<Case> cases = {
        {"no section: the eleven defaults by strike",
         {},
         defaults,
         {8, 8, 8, 8, 8, 6, 6, 6, 6, 7, 8},
         0,
         0,
         STL_SORT_STRIKE,
         false,
         0,
         false},
        // 序 is among the columns: the word 0 sorts by the calls' sequence.
        {"序 among the columns",
         {{"Count", "3"}, {"Id", "6,25,0"}, {"ColWidth", "8,6,4"}},
         {6, 25, 0},
         {8, 6, 4},
         0,
         0,
         STL_SORT_CALL,
         false,
         0,
         false},
        // Lists one short of the count: 序 with no width units at the place they leave (the word 0 then
        // sorts by the calls' sequence).
        {"a list one short of Count",
         {{"Count", "3"}, {"Id", "6,25"}, {"ColWidth", "8,6"}},
         {6, 25, 0},
         {8, 6, 0},
         0,
         0,
         STL_SORT_CALL,
         false,
         0,
         false},
        // A count far beyond the data: the default columns at the places the list leaves without one.
        {"a count far beyond the data",
         {{"Count", "30"}, {"Id", "1,2"}},
         {1, 2, 11, 7, 59, 30, 24, 25, 28, 26, 29},
         {8, 8, 8, 8, 8, 6, 6, 6, 6, 7, 8},
         0,
         0,
         STL_SORT_STRIKE,
         false,
         0,
         true},
        {"the packed word: 最新 of the calls, descending, from column 2",
         {{"Count", "4"},
          {"Id", "9,6,10,7"},
          {"ColWidth", "9,8,8,8"},
          {"FixedCol", "1"},
          {"ver", "33554694"}},
         {9, 6, 10, 7},
         {9, 8, 8, 8},
         1,
         COL_LAST,
         STL_SORT_CALL,
         true,
         2,
         false},
        {"a sort column that is not shown sorts by strike",
         {{"Count", "2"}, {"Id", "6,7"}, {"ColWidth", "8,8"}, {"ver", "65545"}},
         {6, 7},
         {8, 8},
         0,
         COL_CODE,
         STL_SORT_STRIKE,
         false,
         0,
         false},
        {"ids that name no column take the defaults at their places, a scrolling column is kept",
         {{"Count", "4"}, {"Id", "6,200,-1,10"}, {"ColWidth", "8,8,8,5"}, {"FixedCol", "9"}},
         {6, 10, 11, 10},
         {8, 8, 8, 5},
         3,
         0,
         STL_SORT_STRIKE,
         false,
         3,
         true},
    };
    std::vector<std::string> told;
    // The reporter's text is compared in full below, so the path must be spelled as the program
    // spells it: absolute and without dot segments.
    const std::string settings =
        std::filesystem::absolute(plat::ResolvePath(ConfigureMgr::GetUserPath(CFG_TABLEDEF)))
            .lexically_normal()
            .string();
    for (const Case& c : cases) {
        UserColumns(c.keys);
        std::error_code ec;
        // Two of the cases leave a copy beside the settings. Copies from an earlier turn are
        // removed first, because the expected message names the plain .damaged file and a leftover
        // could push the new copy to another name.
        for (const char* n : {".damaged", ".damaged1"})
            std::filesystem::remove(settings + n, ec);
        told.clear();
        // Must be in place before Open, which is when the settings are read and a damaged section
        // is told.
        SetDamagedFileReporter([&told](const std::string& m) { told.push_back(m); });
        TReportTStl& b = Open(Option("IO2509", true, 4600));
        if (c.damaged) {
            ASSERT_EQ(told.size(), 1u) << c.name;
            // One place is counted for the whole column section: the last case has two bad ids and
            // a FixedCol beyond its columns, and is still told as one.
            EXPECT_EQ(told[0], "文件 " + settings + " 有 1 处无法读取，已改用默认设置，原文件已另存为 " +
                                   settings + ".damaged。")
                << c.name;
            std::string kept;
            plat::ReadWholeFile(settings + ".damaged", &kept);
            // The copy must hold what the user had, not the defaults. Only damaged cases get here
            // and both have Count as their first key, so keys[0] exists even though the case
            // without a section has no keys.
            EXPECT_NE(kept.find("Count=" + std::string(c.keys[0].second)), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(told.empty()) << c.name << ": " << (told.empty() ? "" : told[0]);
        }
        ASSERT_EQ(b.ColumnCount, static_cast<int>(c.ids.size())) << c.name;
        EXPECT_EQ(std::vector<int>(b.ColumnIds, b.ColumnIds + b.ColumnCount), c.ids) << c.name;
        EXPECT_EQ(std::vector<int>(b.ColumnWidthUnits, b.ColumnWidthUnits + b.ColumnCount), c.units)
            << c.name;
        // FixedCol 9 with four columns is cut to 3, which leaves the last column to scroll.
        EXPECT_EQ(b.FixedColumnCount, c.fixed) << c.name;
        EXPECT_EQ(b.SortColumnId(), c.sortId) << c.name;
        EXPECT_EQ(b.SortKind(), c.kind) << c.name;
        EXPECT_EQ(b.SortDescending(), c.descending) << c.name;
        EXPECT_GE(b.FirstScrolledColumn, c.firstScrolled) << c.name;
        // Each column is as wide as its units or its title, plus 6, on both sides.
        for (int i = 0; i < b.ColumnCount; ++i) {
            EXPECT_EQ(b.DrawGrid1->ColWidths(i), b.ColumnPixelWidth(c.ids[i], c.units[i])) << c.name;
            EXPECT_EQ(b.DrawGrid2->ColWidths(i), b.DrawGrid1->ColWidths(i)) << c.name;
        }
        // Written at close and read again by the next board of the next run.
        const int32_t word = TReportTStl::ColumnBlock()->sortColumn[0];
        // The order matters: the board closes, the layouts are saved, and then the block and both
        // configuration caches are dropped. If one of them stayed, the second Open could be served
        // from memory and would prove nothing about the file.
        page.reset();
        TReportTStl::SaveColumnLayouts();
        EXPECT_EQ(UserColumn("Ver"), std::to_string(word)) << c.name;
        TReportTStl::FreeColumnBlock();
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        TReportTStl& again = Open(Option("IO2509", true, 4600));
        EXPECT_EQ(std::vector<int>(again.ColumnIds, again.ColumnIds + again.ColumnCount), c.ids) << c.name;
        EXPECT_EQ(std::vector<int>(again.ColumnWidthUnits, again.ColumnWidthUnits + again.ColumnCount),
                  c.units)
            << c.name;
        EXPECT_EQ(again.FixedColumnCount, c.fixed) << c.name;
        EXPECT_EQ(again.SortKind(), c.kind) << c.name;
        EXPECT_EQ(again.SortDescending(), c.descending) << c.name;
        // A damaged case still has its one message from the first Open. A second one would mean
        // that the board had written a section it cannot read back.
        EXPECT_EQ(told.size(), c.damaged ? 1u : 0u) << c.name << ": the layout written at close is sound";
        page.reset();
    }
    // The reporter refers to the local vector told, so it is taken out before that vector goes out
    // of scope.
    SetDamagedFileReporter(nullptr);

    UserColumns({{"Count", "200"}});
    EXPECT_EQ(Open(Option("IO2509", true, 4600)).ColumnCount, 11) << "Count 200 beyond the ids: the defaults";
}

TEST_F(RepttstlTest, MovedAndResizedColumnsReachTheSettingsAtClose) {
    InstallSeries({{"IO2509", 4500, 100, 3}});
    // An empty section, so the board starts from the eleven default columns, with id 6 first.
    UserColumns({});
    TReportTStl& b = Open(Option("IO2509", true, 4600), 1500);
    // Column 6 goes from the first place to the last and the ten others move one place left. Its
    // width units travel with it, which is why the saved ColWidth list ends with its 8.
    b.MoveColumn(0, 10);
    EXPECT_EQ(std::vector<int>(b.ColumnIds, b.ColumnIds + 11),
              (std::vector<int>{10, 11, 7, 59, 30, 24, 25, 28, 26, 29, 6}));
    EXPECT_EQ(b.DrawGrid2->ColWidths(10), b.DrawGrid1->ColWidths(10)) << "a move on one side moves both";

    // The first column's right edge dragged 30 pixels further: units grow by the ratio, rounded up.
    TStlGrid* g = b.DrawGrid2;
    // Read before the drag, because the expected units are computed from the old pixel width and
    // the old units.
    const int before = g->ColWidths(0), units = b.ColumnWidthUnits[0];
    const plat::Rect title = g->CellRect(0, 0);
    // The right border of a title cell is where a column is gripped. The drag is made on the put
    // grid, to show that the call grid takes over a width it was not dragged to itself.
    const QPoint edge(title.right, (title.top + title.bottom) / 2);
    QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(g, edge + QPoint(30, 0));
    QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, edge + QPoint(30, 0));
    plat::ProcessPendingMessages();
    const int dragged = before + 30;
    // Integer division rounded up. For example, 8 units at 70 pixels dragged to 100 give (100 * 8
    // + 69) / 70 = 869 / 70 = 12, where plain division would give 11.
    const int expected = (dragged * units + before - 1) / before;
    EXPECT_EQ(b.ColumnWidthUnits[0], expected);
    EXPECT_EQ(b.DrawGrid1->ColWidths(0), b.ColumnPixelWidth(10, expected)) << "both sides take the new width";
    EXPECT_EQ(b.DrawGrid2->ColWidths(0), b.DrawGrid1->ColWidths(0));

    page.reset();
    TReportTStl::SaveColumnLayouts();
    EXPECT_EQ(UserColumn("Id"), "10,11,7,59,30,24,25,28,26,29,6");
    // Only the dragged column differs from the defaults; the other widths keep to their ids in the
    // new order, such as 7 for id 26 and 8 for id 29.
    EXPECT_EQ(UserColumn("ColWidth"), std::to_string(expected) + ",8,8,8,6,6,6,6,7,8,8");
    EXPECT_EQ(UserColumn("Count"), "11");
}

TEST_F(RepttstlTest, KeysMoveBetweenStrikesAndSides) {
    // Strikes 4400 to 4800 in steps of 100, where the first strike has a put but no call. That gap
    // is what forces the board to change sides in the cases below.
    InstallSeries({{"IO2509", 4400, 100, 5, /*putsOnly=*/true}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    struct Case {
        const char* name;
        Qt::Key key;
        int strike;
        bool call; // the pane's security afterwards
    };
    // From the 4600 call.
    const std::vector<Case> cases = {
        {"down", Qt::Key_Down, 4700, true},
        {"down", Qt::Key_Down, 4800, true},
        {"down on the last row wraps to the first, which has only a put", Qt::Key_Down, 4400, false},
        {"left on a row without a call keeps the put", Qt::Key_Left, 4400, false},
        {"up on the first row wraps to the last", Qt::Key_Up, 4800, false},
        {"left takes the call", Qt::Key_Left, 4800, true},
        {"up", Qt::Key_Up, 4700, true},
        {"right takes the put", Qt::Key_Right, 4700, false},
        {"up stays on the put side", Qt::Key_Up, 4600, false},
    };
    // Each case starts where the one before ended, so their order is part of the test. The wrap
    // onto 4400 turns the side to puts for lack of a call, and it stays there through the next
    // wrap until the left key finds a call at 4800.
    for (const Case& c : cases) {
        Key(c.key);
        EXPECT_EQ(b.model.StrikeAt(b.SelectedRow), c.strike) << c.name;
        EXPECT_EQ(b.attr.stock.GetKey(), Option("IO2509", c.call, c.strike).GetKey()) << c.name;
        // The order panels must follow each step, also the one where the key changes nothing.
        EXPECT_EQ(orderPanel.back().GetKey(), b.attr.stock.GetKey()) << c.name;
    }
    // Clicking a strike after a put was current selects the new row's put.
    Click(b.DrawMidGrid1, 0, RowOfStrike(4800));
    // The keys ended on the 4600 put. The strike column belongs to neither side, so the side of
    // the current option decides which one a click there selects.
    EXPECT_EQ(b.attr.stock.GetKey(), Option("IO2509", false, 4800).GetKey());
    // 4600 has just lost the selection and must stand at the default row height again.
    EXPECT_EQ(b.DrawGrid1->RowHeights(RowOfStrike(4600)), b.DrawGrid1->DefaultRowHeight());
}

TEST_F(RepttstlTest, DoubleClickedTitlesSortByTheKindsOfColumnTheBoardOrders) {
    InstallSeries({{"IO2509", 4400, 100, 5, /*putsOnly=*/true}});
    // The ver word 131072 is 0x00020000: kind 2, by strike, ascending. The four columns are used
    // by index in the cases: 0 is 代码, 1 is 行权价格, 2 is 序 and 3 is 最新.
    UserColumns({{"Count", "4"}, {"Id", "9,81,0,6"}, {"ColWidth", "14,8,4,8"}, {"ver", "131072"}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    ASSERT_EQ(b.SortKind(), STL_SORT_STRIKE);
    // Reads the strikes from the top row down, which makes the order of the rows visible whatever
    // they were sorted by.
    auto strikes = [&] {
        std::vector<double> v;
        for (int r = 1; r <= b.model.RowCount(); ++r)
            v.push_back(b.model.StrikeAt(r));
        return v;
    };
    struct Case {
        const char* name;
        int side, column; // side 2: the strike title
        int kind;
        bool descending;
        std::vector<double> order;
    };
    // The cases build on each other. A double-click on the title already sorted by flips the
    // direction; one on another title changes the column and keeps the direction, so 行权价格 starts
    // ascending because 代码 was left that way. In both directions a row without the option of the
    // sorted side comes last, as 4400 does in the orders by call.
    const std::vector<Case> cases = {
        {"strike title when sorted by strike flips the direction",
         2,
         0,
         STL_SORT_STRIKE,
         true,
         {4800, 4700, 4600, 4500, 4400}},
        {"call 代码: codes from the top, the row without a call last",
         0,
         0,
         STL_SORT_CALL,
         true,
         {4500, 4600, 4700, 4800, 4400}},
        {"the same title again flips it", 0, 0, STL_SORT_CALL, false, {4800, 4700, 4600, 4500, 4400}},
        {"put 行权价格 (a local figure)", 1, 1, STL_SORT_PUT, false, {4400, 4500, 4600, 4700, 4800}},
        {"again: descending", 1, 1, STL_SORT_PUT, true, {4800, 4700, 4600, 4500, 4400}},
        {"call 序 (the sequence)", 0, 2, STL_SORT_CALL, true, {4800, 4700, 4600, 4500, 4400}},
        {"strike title when not sorted by strike keeps the direction",
         2,
         0,
         STL_SORT_STRIKE,
         true,
         {4800, 4700, 4600, 4500, 4400}},
        {"call 最新 without an info client: nothing changes",
         0,
         3,
         STL_SORT_STRIKE,
         true,
         {4800, 4700, 4600, 4500, 4400}},
    };
    for (const Case& c : cases) {
        TStlGrid* g = c.side == 0 ? b.DrawGrid1 : c.side == 1 ? b.DrawGrid2 : b.DrawMidGrid1;
        DoubleClick(g, c.column, 0);
        EXPECT_EQ(b.SortKind(), c.kind) << c.name;
        EXPECT_EQ(b.SortDescending(), c.descending) << c.name;
        EXPECT_EQ(strikes(), c.order) << c.name;
        // The selection returns to the first row after each double-click, also after the one that
        // leaves the order as it was.
        EXPECT_EQ(b.SelectedRow, 1) << c.name;
    }
    // The title shows the sorted column with its arrow.
    DoubleClick(b.DrawGrid1, 0, 0);
    const QImage shot = Shot();
    // Looks for one pixel of the colour anywhere in the title cell, since the place of the text
    // and its arrow depends on the font. Both loops stop at the first hit.
    bool arrowColour = false;
    const plat::Rect t = b.DrawGrid1->CellRect(0, 0);
    for (int x = t.left; x < t.right && !arrowColour; ++x)
        for (int y = t.top; y < t.bottom && !arrowColour; ++y)
            arrowColour =
                (shot.pixel(b.DrawGrid1->mapTo(&b, QPoint(x, y))) | 0xFF000000u) == Px(DisplayColor(23));
    EXPECT_TRUE(arrowColour) << "the sorted title is drawn in COLOR23";
}

TEST_F(RepttstlTest, AQuoteRedrawsOneSideOfOneRowAndItsMarkExpires) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    // Left running, the timer would count in real time and could expire the mark between two steps
    // of this test.
    plat::KillTimer(b.Handle(), 1); // the test ticks the change counter itself
    const STKPTR call = Option("IO2509", true, 4500);
    const int row = RowOfStrike(4500), last = ColumnOf(COL_LAST), bid = ColumnOf(COL_BID);
    QImage before = Shot();
    // Paints still outstanding from opening the board are done first, so that the counters reset
    // below count what the quote causes and nothing else.
    QApplication::processEvents();
    for (TStlGrid* g : {b.DrawGrid1, b.DrawGrid2, b.DrawMidGrid1})
        g->painted = {};
    // The price in the market table is changed first and the pane told afterwards. The mask names
    // the changed fields: 0x01 is the last price and 0x08 the bid.
    Quote(call).last += 10;
    b.Notify(NOTIFY_QUOTE, call, 0, 0x01 | 0x08);
    QApplication::processEvents();
    // The counters are read before grab below, because grabbing a widget paints it and would add
    // to them.
    EXPECT_EQ(b.DrawGrid1->painted.fullPaints, 0) << "no full repaint";
    EXPECT_GT(b.DrawGrid1->painted.cells, 0);
    EXPECT_LE(b.DrawGrid1->painted.cells, b.ColumnCount) << "one row's cells";
    EXPECT_EQ(b.DrawGrid2->painted.cells, 0) << "the put side is not touched";
    EXPECT_EQ(b.DrawMidGrid1->painted.cells, 0);
    QImage marked = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    marked.save(QStringLiteral(XEMO_SHOT_DIR "/tquote_quote.png"));
    EXPECT_EQ(CellPixel(marked, b, b.DrawGrid1, last, row), Px(DisplayColor(25)))
        << "a new last price is filled";
    // The cell's background pixel must be the one from before the quote: unlike a new last price,
    // a new bid is not filled.
    EXPECT_EQ(CellPixel(marked, b, b.DrawGrid1, bid, row), CellPixel(before, b, b.DrawGrid1, bid, row))
        << "a new bid changes its text colour only";
    EXPECT_EQ(CellPixel(marked, b, b.DrawGrid2, last, row), CellPixel(before, b, b.DrawGrid2, last, row));

    // Sixteen ticks of the 100 ms timer later the mark is gone and that side is redrawn.
    for (int i = 0; i < 15; ++i)
        b.Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(CellPixel(b.grab().toImage(), b, b.DrawGrid1, last, row) | 0xFF000000u, Px(DisplayColor(25)));
    b.Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(CellPixel(b.grab().toImage(), b, b.DrawGrid1, last, row) | 0xFF000000u,
              CellPixel(before, b, b.DrawGrid1, last, row));

    // A security on no row changes nothing; the underlying's last price repaints the whole board.
    for (TStlGrid* g : {b.DrawGrid1, b.DrawGrid2, b.DrawMidGrid1})
        g->painted = {};
    // 000016 is the underlying of another product, so it has neither a row here nor a part in the
    // colours.
    b.Notify(NOTIFY_QUOTE, Stock(1000, "000016"), 0, 0x01);
    QApplication::processEvents();
    EXPECT_EQ(b.DrawGrid1->painted.cells + b.DrawGrid2->painted.cells, 0);
    // The underlying is told twice. A field other than the last price touches just the header. The
    // last price moves every strike's moneyness, so both sides must be painted in full. The
    // counters are not reset in between, so the zero checked after the first call is the base for
    // the second.
    b.Notify(NOTIFY_QUOTE, Stock(1000, "000300"), 0, 0x80);
    QApplication::processEvents();
    EXPECT_EQ(b.DrawGrid1->painted.fullPaints + b.DrawGrid2->painted.fullPaints, 0) << "only the header";
    b.Notify(NOTIFY_QUOTE, Stock(1000, "000300"), 0, 0x01);
    QApplication::processEvents();
    EXPECT_GT(b.DrawGrid1->painted.fullPaints, 0);
    EXPECT_GT(b.DrawGrid2->painted.fullPaints, 0);
}

TEST_F(RepttstlTest, SubscriptionKeepsTheUnderlyingAndTheVisibleRowsWithinTheLimit) {
    // Sixty strikes in a pane 300 pixels high, so that the visible rows are a small part of the
    // series.
    InstallSeries({{"IO2509", 3000, 50, 60}});
    TReportTStl& b = Open(Option("IO2509", true, 4600), 1100, 300);
    const int visible = b.DrawGrid1->VisibleRowCount();
    ASSERT_LT(visible, 60);
    EArray<STKMS> list(300);
    b.CollectSubscriptions(&list);
    const STKPTR csi = Stock(1000, "000300");
    ASSERT_GE(list.GetCount(), 1);
    EXPECT_TRUE(list.GetAt(0) == STKMS(csi)) << "the underlying first";
    // Two options for each visible row and one underlying, with one more row allowed for a row cut
    // off at the bottom. Eight visible rows would give between 17 and 19 entries.
    EXPECT_GE(list.GetCount(), 1 + 2 * visible);
    EXPECT_LE(list.GetCount(), 1 + 2 * (visible + 1));

    EArray<STKMS> nearlyFull(300);
    // Fills the list with other securities until three places are left: room for the underlying
    // and two options, though the visible rows would ask for more. The underlying must be among
    // those that get in, because the header and the moneyness colours depend on it.
    for (int i = 0; i < kMaxSubscription - 3; ++i)
        nearlyFull.Add(STKMS(7, i));
    b.CollectSubscriptions(&nearlyFull);
    EXPECT_EQ(nearlyFull.GetCount(), kMaxSubscription) << "never past the push client's limit";
    bool hasUnderlying = false;
    for (int i = 0; i < nearlyFull.GetCount(); ++i)
        hasUnderlying = hasUnderlying || nearlyFull.GetAt(i) == STKMS(csi);
    EXPECT_TRUE(hasUnderlying);

    // Hidden behind another pane's maximised view: nothing at all.
    plat::SendMessage(page->Handle(), WM_PAGE_SPLIT_H, 0, reinterpret_cast<plat::LParam>(&b));
    ASSERT_EQ(page->panes.GetCount(), 2);
    // The split puts a second pane on the page; which of the two comes first is not assumed.
    TMultiViewChild* other = page->panes.GetAt(0) == &b ? page->panes.GetAt(1) : page->panes.GetAt(0);
    page->maximizedPane = other;
    EArray<STKMS> hidden(10);
    b.CollectSubscriptions(&hidden);
    EXPECT_EQ(hidden.GetCount(), 0);
    page->maximizedPane = nullptr;
}

TEST_F(RepttstlTest, EachChartRequestCarriesItsOwnRecordAndTheBoardsOptions) {
    InstallSeries({{"IO2509", 4400, 100, 5, /*putsOnly=*/true}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    // Two requests, one for the call and, after the right key, one for the put of the same strike.
    // Were they to share one record, both views would open on the put.
    Key(Qt::Key_Return);
    Key(Qt::Key_Right);
    Key(Qt::Key_Return);
    // The views are opened through the message loop, so the test waits for both records, for two
    // seconds at most.
    plat::RunUntil([&] { return opened.size() >= 2; }, 2000);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].stock.GetKey(), Option("IO2509", true, 4600).GetKey())
        << "not overwritten by the second";
    EXPECT_EQ(opened[1].stock.GetKey(), Option("IO2509", false, 4600).GetKey());
    EXPECT_NE(opened[0].GetSourceList(), opened[1].GetSourceList());
    ASSERT_EQ(openedLists.size(), 2u);
    // Each strike's call, then its put, in row order; the first row has only a put.
    const std::vector<STKPTR>& list = openedLists[0];
    // Five strikes give five puts and four calls. Counting from 0, the order is the 4400 put, the
    // 4500 call and put, then the 4600 call at 3 and the 4600 put at 4, which are the source
    // indexes checked below.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].GetKey(), Option("IO2509", false, 4400).GetKey());
    EXPECT_EQ(list[1].GetKey(), Option("IO2509", true, 4500).GetKey());
    EXPECT_EQ(opened[0].GetSourceIndex(), 3);
    EXPECT_EQ(opened[1].GetSourceIndex(), 4);
    EXPECT_EQ(opened[0].viewType, VIEW_TYPE_TREND) << "走势图优先 is on by default";
    EXPECT_EQ(StkListRefCount(opened[0].GetSourceList()), -1) << "no view took the list: it is let go";

    // A double-click in the header opens the underlying, with the board's options to page through.
    GetFrameQueries().trendPreferred = [] { return false; };
    QTest::mouseDClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(400, 5));
    plat::RunUntil([&] { return opened.size() >= 3; }, 2000);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].stock.GetKey(), Stock(1000, "000300").GetKey());
    // The underlying is not one of the board's options, so paging through them starts at the first
    // entry.
    EXPECT_EQ(opened[2].GetSourceIndex(), 0);
    EXPECT_EQ(opened[2].viewType, VIEW_TYPE_TECH);
}

TEST_F(RepttstlTest, AnotherUnderlyingShowsItsFirstSeriesAtOnce) {
    // Two products with different underlyings, and for HO two series with different numbers of
    // strikes, so that the row count alone tells which series is shown.
    InstallSeries({{"IO2509", 4400, 100, 5}, {"HO2509", 2800, 100, 3}, {"HO2510", 2900, 100, 4}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    ASSERT_EQ(b.XPComboBox2->count(), 2);
    // Looked up by its text, so the test does not depend on the order in which the selector lists
    // the products.
    const int ho = b.XPComboBox2->findText(QStringLiteral("HO"));
    ASSERT_GE(ho, 0);
    b.XPComboBox2->setCurrentIndex(ho);
    // The handler is called directly after the index is set, in place of a choice made by hand.
    b.XPComboBox2Change();
    EXPECT_EQ(b.XPComboBox1->currentText(), QStringLiteral("HO2509"));
    EXPECT_EQ(b.model.RowCount(), 3);
    // The IO option that was current has no row in the new series, so the selection starts over on
    // the first row, with its call.
    EXPECT_EQ(b.SelectedRow, 1);
    EXPECT_EQ(b.attr.stock.GetKey(), Option("HO2509", true, 2800).GetKey());
    EXPECT_FALSE(b.FocusFollowsSelection) << "the focus stays in the selector";
    // Entry 1 is HO2510, with four strikes from 2900. The underlying must still be 000016, since
    // the product is the same.
    b.XPComboBox1->setCurrentIndex(1);
    b.XPComboBox1Change();
    EXPECT_EQ(b.model.RowCount(), 4);
    EXPECT_EQ(b.model.StrikeAt(1), 2900);
    EXPECT_TRUE(b.model.underlying.Is(Stock(1000, "000016")));
}

TEST_F(RepttstlTest, TheCurrentOptionGoesIntoAUserBlockOnce) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    // A user block without members. The file is written first, then the cache of ini files
    // dropped, then the blocks reloaded; in another order the reload could work from the older
    // content.
    plat::WriteFileAtomic(std::string(UserDataPath) + "blocks.ini",
                          "[FileInfo]\r\nVersion=1\r\n\r\n[mine]\r\n");
    plat::IniFlushCache();
    TBlockGroup::Reload();
    BLOCKINFO* mine = TBlockGroup::FindBlockByName("mine");
    ASSERT_NE(mine, nullptr);
    std::vector<int> broadcasts;
    GetFrameQueries().notifyAllViews = [&](int code, STKPTR, int param, intptr_t) {
        if (code == NOTIFY_BLOCK_CHANGED) broadcasts.push_back(param);
    };
    TReportTStl& b = Open(Option("IO2509", false, 4700));
    // Added twice on purpose: the second call must leave the block at one member and yet send its
    // broadcast.
    b.AddStockToBlock(mine->blockId);
    b.AddStockToBlock(mine->blockId);
    ASSERT_EQ(mine->Count(), 1);
    EXPECT_EQ(mine->members[0].index, Option("IO2509", false, 4700).index);
    EXPECT_EQ(broadcasts, (std::vector<int>{mine->blockId, mine->blockId}))
        << "told also when nothing was added";
    plat::IniFlushCache();
    // The blocks are read again from disk and the block is looked up by name, not through mine,
    // which was obtained before the reload.
    TBlockGroup::Reload();
    EXPECT_EQ(TBlockGroup::FindBlockByName("mine")->Count(), 1) << "written to blocks.ini";
}

// The pane's link toggled off from its menu takes the check off the frame's 联动(&S); toggled on, it
// leaves the frame's item alone.
TEST_F(RepttstlTest, LeavingTheLinkUnchecksTheFramesLinkItem) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    // The fixture's hook is kept and put back further down, because the replacement refers to a
    // local counter of this test.
    const auto kept = GetReportFrameHooks().uncheckLinkMenu;
    int unchecked = 0;
    GetReportFrameHooks().uncheckLinkMenu = [&] { ++unchecked; };
    QAction* sync = b.PopupMenu1->findChild<QAction*>(QStringLiteral("NSync"));
    ASSERT_NE(sync, nullptr);
    // Two toggles bring the link back to its first state, and exactly one of them leaves it. The
    // count of one thus holds whether the pane starts linked or not.
    const bool linkedAtFirst = b.linked != 0;
    // Each time from the opened menu, which shows the pane's link.
    for (int turn = 0; turn < 2; ++turn) {
        emit b.PopupMenu1->aboutToShow();
        sync->trigger();
    }
    GetReportFrameHooks().uncheckLinkMenu = kept;
    EXPECT_EQ(b.linked != 0, linkedAtFirst);
    EXPECT_EQ(unchecked, 1) << "once, when the link was left";
}

TEST_F(RepttstlTest, ZoomStopsAtItsLimitsAndPrintingMakesAPage) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    TReportTStl& b = Open(Option("IO2509", true, 4600));
    const int height = b.DrawGrid1->DefaultRowHeight();
    // The pane starts at the lowest zoom, so a step down must change neither the zoom nor the row
    // height.
    b.Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(b.attr.zoom, 1);
    EXPECT_EQ(b.DrawGrid1->DefaultRowHeight(), height);
    // Twelve steps from 1 would give 13; the zoom must stop at 10.
    for (int i = 0; i < 12; ++i)
        b.Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(b.attr.zoom, 10);
    EXPECT_GT(b.DrawGrid1->DefaultRowHeight(), height);

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = stage_.Path() + "/board.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(b.PrintTo(printer));
    // A rough sign that the page has content; what is drawn is checked on the image below.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);

    // On paper the board's backgrounds are white and what is drawn on them black: the header strip and
    // the moneyness colours too, so that their texts can be read.
    QImage paper(2 * b.width(), 2 * b.height(), QImage::Format_RGB32);
    paper.fill(Qt::gray);
    ASSERT_TRUE(b.PrintTo(paper));
    // Repeats the layout on paper: a margin of a twentieth at each edge and one scale for both
    // directions. A pane of 1000 by 400 has a paper of 2000 by 800, margins of 100 and 40 and a
    // scale of 1800 / 1000 = 1.8, so the pane's point (3, 3) is read at (105, 45).
    const int mx = paper.width() / 20, my = paper.height() / 20;
    const float scale = std::min(static_cast<float>(paper.width() - 2 * mx) / b.width(),
                                 static_cast<float>(paper.height() - 2 * my) / b.height());
    auto printed = [&](QPoint onPane) {
        return paper.pixel(mx + static_cast<int>(onPane.x() * scale),
                           my + static_cast<int>(onPane.y() * scale)) |
               0xFF000000u;
    };
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(printed(QPoint(3, 3)), white) << "the header strip";
    // On the screen this cell has a moneyness colour, so white here shows that the colour was
    // replaced and not merely missing.
    const plat::Rect itm = b.DrawGrid1->CellRect(0, RowOfStrike(4400));
    EXPECT_EQ(printed(b.DrawGrid1->mapTo(&b, QPoint(itm.left + 2, (itm.top + itm.bottom) / 2))), white)
        << "a call in the money";
    int black = 0;
    for (int y = my; y < paper.height() - my; ++y)
        for (int x = mx; x < paper.width() - mx; ++x)
            black += (paper.pixel(x, y) | 0xFF000000u) == qRgb(0, 0, 0);
    EXPECT_GT(black, 0) << "the texts print black";
}

// The row bar's arrow and track: held down they step the rows as often as the button repeats, and the
// frame is asked once for the rows in view, when the button is let go.
TEST_F(RepttstlTest, TheRowBarAsksForOneSubscriptionWhenTheButtonIsLetGo) {
    InstallSeries({{"IO2509", 3000, 50, 60}});
    TReportTStl& b = Open(Option("IO2509", true, 4600), 1100, 300);
    ASSERT_TRUE(b.ScrollBar2->isVisible());
    plat::ProcessPendingMessages();
    const QSize bar = b.ScrollBar2->size();
    struct Case {
        const char* where;
        QPoint at;
    };
    // Both points are measured from the bottom of the bar: 4 pixels up is the arrow, 30 pixels up
    // is the track. With the top row at 1 the thumb is at the other end, so a press there pages
    // down.
    const std::vector<Case> cases = {{"down arrow", QPoint(bar.width() / 2, bar.height() - 4)},
                                     {"track", QPoint(bar.width() / 2, bar.height() - 30)}};
    for (const Case& c : cases) {
        // Brings the thumb back to the top for each case. The messages are run before the counter
        // is read, so that a subscription asked for by this move is not taken for one of the held
        // button.
        b.SetTopRow(1);
        plat::ProcessPendingMessages();
        const int top = b.DrawGrid1->TopRow();
        const int before = subscriptionUpdates;
        // Pressed without a release, so the button's own repeat has to move the rows. Three rows
        // of movement show more than the first step of an arrow press.
        QTest::mousePress(b.ScrollBar2, Qt::LeftButton, {}, c.at);
        plat::RunUntil([&] { return b.DrawGrid1->TopRow() >= top + 3; }, 5000);
        EXPECT_GE(b.DrawGrid1->TopRow(), top + 3) << c.where << ": the held button repeats";
        // A request posted during the repeats would be handled here, so an unchanged count means
        // that none was made.
        plat::ProcessPendingMessages();
        EXPECT_EQ(subscriptionUpdates, before) << c.where << ": nothing while the button is held";
        QTest::mouseRelease(b.ScrollBar2, Qt::LeftButton, {}, c.at);
        plat::ProcessPendingMessages();
        EXPECT_EQ(subscriptionUpdates, before + 1) << c.where << ": once when it is let go";
        EXPECT_EQ(StockPagingActive, 0);
    }
}

TEST_F(RepttstlTest, GridsScrollBarsAndTheStrikeGridShareThePane) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    // Wide and tall enough: no scroll bar, the grids keep their natural width.
    TReportTStl& wide = Open(Option("IO2509", true, 4600), 1601, 420);
    EXPECT_FALSE(wide.ScrollBar1->isVisible());
    EXPECT_FALSE(wide.Panel1->isVisible());
    // The natural width of a side is the sum of its columns. The call grid must be exactly that
    // wide, with the strike column and then the put grid directly after it.
    int W = 0;
    for (int c = 0; c < wide.DrawGrid1->ColCount(); ++c)
        W += wide.DrawGrid1->ColWidths(c);
    EXPECT_EQ(wide.DrawGrid1->width(), W);
    EXPECT_EQ(wide.DrawGrid2->x(), W + wide.StrikeColumnWidth);
    EXPECT_LT(wide.DrawGrid2->x() + wide.DrawGrid2->width(), wide.width())
        << "the rest of the pane stays empty";

    // Narrow: the columns scroll, both sides together, and never past the last column.
    page.reset();
    TReportTStl& b = Open(Option("IO2509", true, 4600), 701, 420);
    ASSERT_TRUE(b.ScrollBar1->isVisible());
    EXPECT_EQ(b.DrawGrid1->width(), b.DrawGrid2->width());
    // Panel1 takes 17 pixels from the pane when it is shown. What the two equal sides leave over
    // goes to the strikes: with 701 pixels to share and sides of 310, the strike grid gets 81.
    const int total = b.width() - (b.Panel1->isVisible() ? 17 : 0);
    EXPECT_EQ(b.StrikeColumnWidth, total - 2 * b.DrawGrid1->width())
        << "an odd pixel goes to the strike grid";
    EXPECT_EQ(b.DrawMidGrid1->width(), b.StrikeColumnWidth);
    const int first = b.DrawGrid1->LeftCol();
    int position = b.ScrollBar1->value();
    // Calls the bar's handler directly with its present position. Both grids and
    // FirstScrolledColumn must move together, or a title on one side would no longer match its
    // twin on the other.
    b.ScrollBar1Scroll(TReportTStl::SB_LINERIGHT, position);
    EXPECT_EQ(b.DrawGrid1->LeftCol(), first + 1);
    EXPECT_EQ(b.DrawGrid2->LeftCol(), first + 1);
    EXPECT_EQ(b.FirstScrolledColumn, first + 1);
    // Twenty pages are far more than eleven columns need, so the bar is at its end afterwards. The
    // position is read anew each time because each page moves it.
    for (int i = 0; i < 20; ++i) {
        position = b.ScrollBar1->value();
        b.ScrollBar1Scroll(TReportTStl::SB_PAGERIGHT, position);
    }
    // Paged as far as the bar goes: the last column ends within the grid; a line further changes nothing.
    const int far = b.DrawGrid1->LeftCol();
    int right = 0;
    for (int c = far; c < b.ColumnCount; ++c)
        right += b.DrawGrid1->ColWidths(c);
    // The columns from the leftmost shown to the last may exceed the grid by no more than the
    // width of that leftmost column.
    EXPECT_LE(right, b.DrawGrid1->width() + b.DrawGrid1->ColWidths(far));
    position = b.ScrollBar1->value();
    b.ScrollBar1Scroll(TReportTStl::SB_LINERIGHT, position);
    EXPECT_EQ(b.DrawGrid1->LeftCol(), far);
    // Enlarged while scrolled right: the columns move back so the last one ends at the grid's edge.
    page->resize(1601, 420);
    plat::ProcessPendingMessages();
    QApplication::processEvents();
    EXPECT_EQ(b.DrawGrid1->LeftCol(), 0);
    EXPECT_FALSE(b.ScrollBar1->isVisible());
}

// Home, End and the page keys, which the board leaves to the grid they reach, scroll all three grids
// together: every row keeps its own strike's call and put. A new layout then starts both sides again
// from the first scrolling column.
TEST_F(RepttstlTest, KeysLeftToAGridScrollAllThreeTogether) {
    InstallSeries({{"IO2509", 3000, 50, 40}});
    // No Id or Count, so the default columns are shown, with the first one fixed. The first column
    // that can scroll is therefore column 1, which the end of the test relies on.
    UserColumns({{"FixedCol", "1"}});
    TReportTStl& b = Open(Option("IO2509", true, 3000), 701, 320);
    ASSERT_EQ(b.FixedColumnCount, 1);
    ASSERT_TRUE(b.ScrollBar1->isVisible());
    ASSERT_TRUE(b.Panel1->isVisible());
    struct Case {
        const char* name;
        TStlGrid* grid;
        Qt::Key key;
        bool rowsMove, columnsMove; // certain to move
    };
    const std::vector<Case> cases = {
        {"page down in the calls", b.DrawGrid1, Qt::Key_PageDown, true, false},
        {"end in the puts", b.DrawGrid2, Qt::Key_End, false, true},
        {"page down in the strikes", b.DrawMidGrid1, Qt::Key_PageDown, false, false},
        {"home in the calls", b.DrawGrid1, Qt::Key_Home, false, true},
        {"page up in the puts", b.DrawGrid2, Qt::Key_PageUp, false, false}};
    // A false in rowsMove or columnsMove leaves the movement open and does not forbid it. What
    // holds after each key, whichever grid took it, is that the three grids agree on their top row
    // and the two sides on their left column.
    for (const Case& c : cases) {
        const int top = b.DrawGrid1->TopRow(), left = b.DrawGrid1->LeftCol(), asked = subscriptionUpdates;
        // The key goes straight to the grid under test and not through Key, because which grid
        // receives it is the point of the case.
        c.grid->setFocus();
        QTest::keyClick(c.grid, c.key);
        plat::ProcessPendingMessages();
        const bool rowsMoved = top != b.DrawGrid1->TopRow();
        if (c.rowsMove) EXPECT_TRUE(rowsMoved) << c.name;
        if (c.columnsMove) EXPECT_NE(left, b.DrawGrid1->LeftCol()) << c.name;
        EXPECT_EQ(b.DrawGrid2->TopRow(), b.DrawGrid1->TopRow()) << c.name;
        EXPECT_EQ(b.DrawMidGrid1->TopRow(), b.DrawGrid1->TopRow()) << c.name;
        EXPECT_EQ(b.DrawGrid2->LeftCol(), b.DrawGrid1->LeftCol()) << c.name;
        EXPECT_EQ(b.FirstScrolledColumn, b.DrawGrid1->LeftCol()) << c.name;
        // The row bar counts in pixels, not rows: its value is the height of the rows scrolled out
        // above. With row 4 on top, these are rows 1 to 3.
        int rows = 0;
        for (int r = 1; r < b.DrawGrid1->TopRow(); ++r)
            rows += b.DrawGrid1->RowHeights(r);
        EXPECT_EQ(b.ScrollBar2->value(), rows) << c.name << ": the row bar follows";
        // A scroll that brings other rows into view must ask the frame for a new subscription, and
        // a key that moves just the columns must not.
        EXPECT_EQ(subscriptionUpdates > asked, rowsMoved) << c.name << ": the rows in view are subscribed";
    }

    // The grid's current column, wherever End left it, is the first scrolling one after a layout.
    for (TStlGrid* g : {b.DrawGrid1, b.DrawGrid2}) {
        g->setFocus();
        QTest::keyClick(g, Qt::Key_End);
        plat::ProcessPendingMessages();
        ASSERT_EQ(g->Col(), b.ColumnCount - 1);
    }
    // A resize lays the board out anew. The current column, which End had put on the last one,
    // must go back to column 1, the first after the fixed column.
    page->resize(760, 320);
    plat::ProcessPendingMessages();
    QApplication::processEvents();
    EXPECT_EQ(b.DrawGrid1->Col(), 1);
    EXPECT_EQ(b.DrawGrid2->Col(), 1);
}

TEST_F(RepttstlTest, EscReturnsThePaneToItsQuoteList) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    // The page here starts with a quote list and not with a board, so the list's view class has to
    // be known before the pane can be replaced.
    RegisterQuoteListViews();
    const int block = TBlockGroup::AddMarketBlock("ZJSO", GetMarketIndex(2301));
    page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
    page->resize(900, 400);
    page->show();
    plat::ProcessPendingMessages();
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    a.stock = Option("IO2509", false, 4700);
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    TMultiViewChild* list = page->ReplaceView(page->panes.GetAt(0)->node, a, 1, 1, 1);
    ASSERT_NE(list, nullptr);
    // The request for the board is posted once the list is ready, since the board takes over the
    // security the list holds.
    plat::RunUntil([&] { return list->ready; }, 2000);
    plat::PostMessage(page->Handle(), WM_PAGE_SHOW_TQUOTE, 0, reinterpret_cast<plat::LParam>(list));
    // The replacement runs through the message loop. The pane is fetched from the page each time,
    // since the list that was passed with the message gives way to the board.
    plat::RunUntil([&] { return dynamic_cast<TReportTStl*>(page->panes.GetAt(0)) != nullptr; }, 2000);
    board = dynamic_cast<TReportTStl*>(page->panes.GetAt(0));
    ASSERT_NE(board, nullptr);
    plat::RunUntil([&] { return board->loaded; }, 2000);
    EXPECT_EQ(board->attr.stock.GetKey(), Option("IO2509", false, 4700).GetKey()) << "the list's security";
    EXPECT_EQ(board->SelectedRow, RowOfStrike(4700));
    QTest::keyClick(board->DrawGrid2, Qt::Key_Escape);
    plat::RunUntil([&] { return page->panes.GetAt(0)->attr.viewType == VIEW_TYPE_REPORT; }, 2000);
    EXPECT_EQ(page->panes.GetAt(0)->attr.viewType, VIEW_TYPE_REPORT);
    // Esc has replaced the board by the list, so the fixture's pointer is cleared and not left on
    // a pane that is gone.
    board = nullptr;
    // The registration is not tied to this page, so it is emptied again for the tests that follow.
    RegisterViewClass(VIEW_TYPE_REPORT, {});
}

TEST_F(RepttstlTest, AReloadedOptionMarketReloadsTheBoard) {
    InstallSeries({{"IO2509", 4400, 100, 5}});
    TReportTStl& b = Open(Option("IO2509", false, 4500));
    const int market = GetMarketIndex(2301);
    // Here the parameter is a market index. After the option market's reload the board must come
    // back with the same rows, and on the put it held, not on the first row.
    b.Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), market, 0);
    EXPECT_EQ(b.model.RowCount(), 5);
    EXPECT_EQ(b.attr.stock.GetKey(), Option("IO2509", false, 4500).GetKey());
    EXPECT_EQ(b.SelectedRow, RowOfStrike(4500));
    // A market of another type leaves the board alone.
    const int before = b.model.requestCounter;
    b.Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), GetMarketIndex(1000), 0);
    EXPECT_EQ(b.model.requestCounter, before);
}

} // namespace
