// The quote board: measuring from the display fonts, layout by fit and by the splitter, rows, the cards'
// texts, colours and bands, redrawing one card, the menu and mouse handlers, and a screenshot.
#include "FrameFixture.h"

#include "marketdata/BlockGroup.h"
#include "marketdata/ReferMgr.h"
#include "platform/Text.h"

#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <ostream>

namespace {

// Most tests build their board in two steps: Board shows the frame and sets the column count, then
// ShowBlock puts a block of real securities on it. Tests then write to a member's quote directly
// and read the result as a QuoteCard or as pixels.
class QuoteBoardTest : public FrameFixture {
protected:
    // A double click as the window system delivers it: the first press and release make the cell
    // current, then the double click.
    static void DoubleClick(QWidget* w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Turns a market code into its position in the market table, which is what block members
    // store. Empty slots are skipped, and -1 means that no loaded market has the code.
    static int MarketIndex(int code) {
        for (int i = 0; i < GetMarketCount(); ++i)
            if (MarketTable.markets[i] && MarketTable.markets[i]->marketCode == code) return i;
        return -1;
    }
    // A list block of the first n securities of a market.
    static int MakeBlock(const char* name, int marketCode, int n) {
        // The index is used unchecked below, so the market must be loaded and hold at least n
        // securities.
        const int mi = MarketIndex(marketCode);
        std::vector<BlockTriple> members;
        for (int j = 0; j < n; ++j)
            members.push_back({mi, MarketTable.markets[mi]->stkInfo[j].classIndex, j});
        return TBlockGroup::AddListBlock(name, members.data(), n);
    }
    // The board shown with a column count, without a block.
    TMFrame& Board(int columns, int w = 1000, int h = 700) {
        // The order matters: the frame is shown first, Q1 then opens the board, and N110Click fits
        // the grid to the column count within the frame's real width.
        TMFrame& f = StartShown(w, h);
        f.Q1->trigger();
        f.N110Click(columns);
        return f;
    }
    // A new list block of the first n securities of a market, shown on the board.
    static int ShowBlock(TMFrame& f, const char* name, int marketCode, int n) {
        const int id = MakeBlock(name, marketCode, n);
        // Sets the block directly instead of through the picker. Pointer and id describe the same
        // block and have to change together, and the layout call then works out the rows for the
        // new members.
        f.QuoteBoardBlock = TBlockGroup::FindBlock(id);
        f.QuoteBoardBlockId = id;
        f.LayoutQuoteBoard(true);
        return id;
    }
    // Makes the grid two and a half rows high.
    static void TwoAndAHalfRows(TMFrame& f) {
        // The frame shrinks by what the grid has too much, as the grid's height follows the
        // frame's. With rows of 80 and a grid of 600, extra is 600 - 200 = 400. Multiplying by 5
        // before halving keeps the half row for odd heights: 81 gives 202. A grid that is too low
        // gives a negative extra and the frame grows.
        const int extra = f.DrawGrid1->height() - (f.QuoteBoardRowHeight * 5) / 2;
        f.resize(f.width(), f.height() - extra);
        // The resize must have reached the grid before RefillQuoteBoard counts the rows. The
        // second round of events clears pending repaints, so that a test can count paints from
        // zero afterwards.
        QApplication::processEvents();
        f.RefillQuoteBoard();
        QApplication::processEvents();
    }
    static STKPTR Member(const TMFrame& f, int i) {
        // Needs a block on the board and an i below its member count; neither is checked.
        const BLOCKMEMBER& m = f.QuoteBoardBlock->members[i];
        return STKPTR(m.market, m.cls, static_cast<uint16_t>(m.index));
    }
    static plat::Rect CellOf(TMFrame& f, int i) {
        // Members fill the grid row by row: with three columns member 4 is in column 1 of row 1.
        const int c = f.QuoteBoardColumns();
        return f.DrawGrid1->CellRect(i % c, i / c);
    }
};

TEST_F(QuoteBoardTest, SizesComeFromTheDisplayFonts) {
    // Index 14 is font number 15, since ext below counts from 1. It is set before Start so that
    // the frame measures with it.
    DisplaySettings.fonts[14].size = 30; // the low/high band: twice its text decides the column
    TMFrame& f = Start();
    f.MeasureQuoteBoard();
    // One pixel is enough, because the canvas only measures text and nothing is drawn.
    QImage probe(1, 1, QImage::Format_RGB32);
    plat::Canvas dc(&probe);
    auto ext = [&](int n, const char* s) {
        dc.SelectFont(plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[n - 1])));
        return dc.GetTextExtent(s);
    };
    const plat::Size N = ext(1, "\xC5\xB7\xD4\xAA\xC3\xC0\xD4\xAA"), T = ext(8, "00:00:00"),
                     H = ext(9, "0000"), P = ext(11, "0.0"), L = ext(15, "L:00.0000 ");
    // A row is four bands: name, time, the higher of the two price fonts, and low/high. Their sum
    // is enlarged by 1.4 and rounded, so text heights adding up to 101 give 141.4 and a row of
    // 141.
    const int row = static_cast<int>((N.cy + T.cy + std::max(P.cy, H.cy) + L.cy) * 1.4 + 0.5);
    EXPECT_EQ(f.QuoteBoardRowHeight, row);
    EXPECT_EQ(f.QuoteBoardColWidth, std::max({H.cx + P.cx, N.cx, T.cx, 2 * L.cx, row}));
    // Makes sure the large font really decided the width; otherwise the maximum above could hold
    // without testing the low/high pair.
    EXPECT_EQ(f.QuoteBoardColWidth, 2 * L.cx);
    EXPECT_EQ(f.DrawGrid1->DefaultColWidth(), f.QuoteBoardColWidth);
    EXPECT_EQ(f.DrawGrid1->DefaultRowHeight(), row);
}

TEST_F(QuoteBoardTest, FittedWidthIsWholeColumns) {
    TMFrame& f = Board(2);
    EXPECT_EQ(f.DrawGrid1->width(), 2 * f.QuoteBoardColWidth);
    EXPECT_EQ(f.DrawGrid1->RowCount(), 1) << "without a block one row";
}

struct SplitterCase {
    double columns; // the width the splitter leaves, in column widths
    int count;
    double width; // the grid's width afterwards, in column widths
};

// GoogleTest finds this by argument type and uses it to describe the parameter in its output;
// without it the struct would appear as raw bytes.
void PrintTo(const SplitterCase& k, std::ostream* os) {
    *os << k.columns << " columns wide";
}

class SplitterTest : public QuoteBoardTest, public ::testing::WithParamInterface<SplitterCase> {};

TEST_P(SplitterTest, ColumnsFromTheWidthTheSplitterLeaves) {
    TMFrame& f = Board(1);
    const int col = f.QuoteBoardColWidth;
    // Gives the grid the width a drag would leave; Splitter1Moved takes the column count from it.
    f.DrawGrid1->resize(static_cast<int>(GetParam().columns * col), f.DrawGrid1->height());
    f.Splitter1Moved();
    EXPECT_EQ(f.QuoteBoardColumns(), GetParam().count);
    // Truncated in the same way as the width set above, so a fractional case such as 2.5 matches
    // to the pixel for odd column widths too.
    EXPECT_EQ(f.DrawGrid1->width(), static_cast<int>(GetParam().width * col));
}

// Only whole columns count, so 3.6 gives 3 and not 4, and the spare width stays with the grid.
// Below one column the count is held at 1 and the grid is widened to fit it.
INSTANTIATE_TEST_SUITE_P(Table, SplitterTest,
                         ::testing::Values(SplitterCase{2.5, 2, 2.5}, SplitterCase{0.5, 1, 1.0},
                                           SplitterCase{1.0, 1, 1.0}, SplitterCase{3.0, 3, 3.0},
                                           SplitterCase{3.6, 3, 3.6}));

TEST_F(QuoteBoardTest, DraggingTheSplitterWidensTheBoard) {
    TMFrame& f = Board(1);
    const int col = f.QuoteBoardColWidth;
    const QPoint at = f.Splitter1->rect().center();
    QTest::mousePress(f.Splitter1, Qt::LeftButton, Qt::NoModifier, at);
    // The board is at the right edge, so moving left widens it: one column plus one and a half
    // makes two and a half, which holds two whole columns. Press and release alone carry the drag;
    // no move event is sent.
    QTest::mouseRelease(f.Splitter1, Qt::LeftButton, Qt::NoModifier, at - QPoint(col + col / 2, 0));
    EXPECT_EQ(f.QuoteBoardColumns(), 2);
    EXPECT_EQ(f.DrawGrid1->width(), 2 * col + col / 2);
}

TEST_F(QuoteBoardTest, RowsAreTheMembersThatFitTheHeight) {
    TMFrame& f = Board(3);
    ShowBlock(f, "TENS", 2000, 10);
    TwoAndAHalfRows(f);
    ASSERT_EQ(f.DrawGrid1->height() / f.QuoteBoardRowHeight, 2);
    // Ten members need four rows, but the half row does not count, so the height limits the board
    // to two.
    EXPECT_EQ(f.DrawGrid1->RowCount(), 2);
    // Now the height is ample and the members set the limit: ten in three columns round up to four
    // rows.
    f.resize(f.width(), 900);
    QApplication::processEvents();
    f.RefillQuoteBoard();
    EXPECT_EQ(f.DrawGrid1->RowCount(), 4) << "ten members in three columns";
}

// One price as it is stored, a whole number to be divided by divisor, with the two parts into
// which the card splits its text.
struct SplitCase {
    int decimals;
    uint32_t divisor;
    uint32_t last;
    const char *head, *tail;
};

void PrintTo(const SplitCase& k, std::ostream* os) {
    *os << k.last << "/" << k.divisor << " with " << k.decimals << " decimals";
}

class PriceSplitTest : public QuoteBoardTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(PriceSplitTest, HeadAndTailOfTheLastPrice) {
    const SplitCase& k = GetParam();
    TMFrame& f = Board(1);
    ShowBlock(f, "SPLIT", 2000, 1);
    STKPTR s = Member(f, 0);
    // Written straight into the security's data; QuoteBoardCard builds its texts from it on the
    // call, so no redraw is needed in between.
    s.GetInfoMutable()->decimals = static_cast<uint8_t>(k.decimals);
    s.GetInfoMutable()->divisor = k.divisor;
    s.GetQuote()->last = k.last;
    QuoteCard card;
    ASSERT_TRUE(f.QuoteBoardCard(0, &card));
    EXPECT_EQ(card.head, k.head);
    EXPECT_EQ(card.tail, k.tail);
}

// The tail is the last two digits with the point if it lies between them: 34560 / 10 is 3456.0 and
// splits into 345 and 6.0, while 12.34 leaves its point in the head. With only two digits the head
// is empty. The value 0x80000000 is shown as zero.
INSTANTIATE_TEST_SUITE_P(Table, PriceSplitTest,
                         ::testing::Values(SplitCase{1, 10, 34560, "345", "6.0"},
                                           SplitCase{2, 100, 1234, "12.", "34"},
                                           SplitCase{0, 1, 12, "", "12"}, SplitCase{1, 10, 75, "", "7.5"},
                                           SplitCase{0, 1, 56780, "567", "80"},
                                           SplitCase{2, 100, 0x80000000u, "0.", "00"}));

struct ColourCase {
    uint32_t last, prevSettle;
    int colour; // COLORnn
};

void PrintTo(const ColourCase& k, std::ostream* os) {
    *os << k.last << " against " << k.prevSettle;
}

class TailColourTest : public QuoteBoardTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(TailColourTest, TailIsColouredByRiseOrFall) {
    TMFrame& f = Board(1);
    ShowBlock(f, "COLOUR", 2000, 1);
    STKPTR s = Member(f, 0);
    s.GetQuote()->last = GetParam().last;
    s.GetQuote()->prevSettle = GetParam().prevSettle;
    QuoteCard card;
    ASSERT_TRUE(f.QuoteBoardCard(0, &card));
    EXPECT_EQ(card.tailColor, DisplayColorOf(GetParam().colour));
}

// COLOR21 marks a rise, COLOR19 a fall and COLOR20 no change. A last price of 0 also gets COLOR20,
// although it is below the settlement price.
INSTANTIATE_TEST_SUITE_P(Table, TailColourTest,
                         ::testing::Values(ColourCase{70100, 70000, 21}, ColourCase{69900, 70000, 19},
                                           ColourCase{70000, 70000, 20}, ColourCase{0, 70000, 20}));

TEST_F(QuoteBoardTest, TimeIsShownInTheReferenceZoneAndTheBandWithLowAndHigh) {
    TMFrame& f = Board(1);
    ShowBlock(f, "LMEBLOCK", 3000, 1); // London: exchange time is UTC
    ReferMgr().Load();
    // Tries the reference entries in turn until one has zone 8. The loop may also end without
    // finding one, which the assertion after it catches.
    for (int i = 0; i < ReferMgr().GetCount() && ReferMgr().ReferZone() != 8; ++i)
        ReferMgr().SetCurrent(i);
    ASSERT_EQ(ReferMgr().ReferZone(), 8) << "Beijing time as the reference";
    STKPTR s = Member(f, 0);
    STKQUOTE* q = s.GetQuote();
    // 09:30:15 in UTC is eight hours later in the reference zone, hence the expected 17:30:15.
    q->time = MakeTickTime(12, 14, 9, 30, 15);
    // Scaling by the divisor makes the price 1234.5 whatever the security's own scale: with a
    // divisor of 100 the stored value is 123450.
    q->low = 12345 * s.GetInfo()->divisor / 10;
    q->high = 12999 * s.GetInfo()->divisor / 10;
    QuoteCard card;
    ASSERT_TRUE(f.QuoteBoardCard(0, &card));
    // The card's texts are already built, so going back to the first reference here does not
    // affect the checks below.
    ReferMgr().SetCurrent(0);
    EXPECT_EQ(card.time, "17:30:15");
    char low[300], high[300];
    std::snprintf(low, sizeof(low), "L:%.*f", s.GetInfo()->decimals, 1234.5);
    std::snprintf(high, sizeof(high), "H:%.*f", s.GetInfo()->decimals, 1299.9);
    EXPECT_EQ(card.low, low);
    EXPECT_EQ(card.high, high);
    EXPECT_EQ(card.name, std::string(s.GetInfo()->name));
}

TEST_F(QuoteBoardTest, CardsAreBandsFramedWithSharedLines) {
    TMFrame& f = Board(3);
    ShowBlock(f, "CARDS", 2000, 6);
    STKQUOTE* q = Member(f, 1).GetQuote();
    // Ten whole price units above the settlement price, enough to count as a rise in any scale.
    q->last = q->prevSettle + Member(f, 1).GetInfo()->divisor * 10; // rising: the tail in COLOR21
    const QImage img = Shot(f.DrawGrid1);
    img.save(QStringLiteral(XEMO_SHOT_DIR "/quoteboard.png"));
    const plat::Rect r0 = CellOf(f, 0), r1 = CellOf(f, 1), r3 = CellOf(f, 3);
    EXPECT_EQ(r1.left, r0.right) << "cards touch";
    EXPECT_EQ(img.pixelColor(r0.left + 1, r0.top + 1), ToQ(DisplayColorOf(56))) << "name band";
    QImage probe(1, 1, QImage::Format_RGB32);
    plat::Canvas dc(&probe);
    dc.SelectFont(plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[0])));
    // The name band follows the rule of the row height: text height times 1.4, rounded. The next
    // pixel below it belongs to the time band.
    const int nameBand =
        static_cast<int>(dc.GetTextExtent("\xC5\xB7\xD4\xAA\xC3\xC0\xD4\xAA").cy * 1.4 + 0.5);
    EXPECT_EQ(img.pixelColor(r0.left + 1, r0.top + nameBand + 1), ToQ(DisplayColorOf(62))) << "time band";
    // One frame line between neighbours: the right card's frame reaches into the left one's last column.
    const int y = r0.top + nameBand / 2;
    EXPECT_EQ(img.pixelColor(r0.left, y), ToQ(DisplayColorOf(32)));
    EXPECT_EQ(img.pixelColor(r1.left - 1, y), ToQ(DisplayColorOf(32)));
    EXPECT_NE(img.pixelColor(r1.left, y), ToQ(DisplayColorOf(32)));
    // With three columns card 3 is directly below card 0, and the line between them is the last
    // pixel row of the upper card.
    EXPECT_EQ(img.pixelColor(r3.left + 5, r3.top - 1), ToQ(DisplayColorOf(32))) << "and between rows";
    EXPECT_NE(img.pixelColor(r3.left + 5, r3.top), ToQ(DisplayColorOf(32)));
    // The rising tail of the second card.
    int tail = 0;
    // Counts pixels of exactly the rise colour. Smoothed glyph edges have mixed colours, so only a
    // small minimum is asked for and no exact number.
    for (int yy = r1.top; yy < r1.bottom; ++yy)
        for (int x = r1.left; x < r1.right; ++x)
            tail += img.pixelColor(x, yy) == ToQ(DisplayColorOf(21));
    EXPECT_GT(tail, 5);
}

TEST_F(QuoteBoardTest, EmptyBoardPromptsInTheFirstCell) {
    TMFrame& f = Board(2);
    // Created now but not yet put on the board, so the first picture still shows the state without
    // any block.
    const int empty = TBlockGroup::AddListBlock("EMPTY", nullptr, 0);
    const plat::Rect r = CellOf(f, 0);
    // Counts the pixels of a cell that have the prompt's text colour, COLOR24.
    auto inked = [&](const QImage& img, const plat::Rect& c) {
        int n = 0;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                n += img.pixelColor(x, y) == ToQ(DisplayColorOf(24));
        return n;
    };
    const QImage none = Shot(f.DrawGrid1);
    EXPECT_GT(inked(none, r), 20);
    EXPECT_EQ(inked(none, CellOf(f, 1)), 0) << "other empty cells stay the grid's colour";
    EXPECT_EQ(none.pixelColor(CellOf(f, 1).left + 5, 5), ToQ(DisplayColorOf(17)));
    f.QuoteBoardBlock = TBlockGroup::FindBlock(empty);
    f.QuoteBoardBlockId = empty;
    // No layout call is made: the prompt is chosen from the block at the time of painting.
    const QImage chosen = Shot(f.DrawGrid1);
    EXPECT_GT(inked(chosen, r), 20);
    // Both prompts use the same cell and colour, so only comparing the pictures shows that the
    // texts differ.
    EXPECT_NE(chosen, none) << "a chosen block without members asks for members";
}

// Counts the grid's paint events and the area they cover.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            // Areas are joined, so the bounding rectangle at the end shows whether anything
            // outside the expected card was painted.
            region += static_cast<QPaintEvent*>(e)->region();
        }
        // False passes the event on, so the grid still paints as usual while being counted.
        return false;
    }
};

TEST_F(QuoteBoardTest, AQuoteRedrawsOnlyTheCardOfAShownMember) {
    TMFrame& f = Board(3);
    ShowBlock(f, "REDRAW", 2000, 10);
    TwoAndAHalfRows(f);
    ASSERT_EQ(f.DrawGrid1->RowCount(), 2);
    PaintCounter counter;
    f.DrawGrid1->installEventFilter(&counter);
    // The key has the market in its low 16 bits and the security's index above them: market 2 and
    // index 5 give 0x00050002.
    auto key = [&](int i) {
        const STKPTR s = Member(f, i);
        return s.market | (static_cast<uint32_t>(s.index) << 16);
    };
    // Two rows of three columns show members 0 to 5, so member 8 would be in the third row.
    f.RedrawQuoteBoardStock(key(8)); // the ninth member is not shown
    EXPECT_EQ(counter.paints, 0);
    f.RedrawQuoteBoardStock(key(4));
    // Checked without processing events first, so the card has to be painted within the call and
    // not by a queued update.
    EXPECT_EQ(counter.paints, 1);
    const plat::Rect c = CellOf(f, 4);
    EXPECT_EQ(counter.region.boundingRect(), QRect(c.left, c.top, c.Width(), c.Height()));
    // Taken before the block is removed, because key() reads the members through it.
    const uint32_t shownKey = key(4);
    f.QuoteBoardBlock = nullptr;
    f.RedrawQuoteBoardStock(shownKey);
    EXPECT_EQ(counter.paints, 1) << "no block, no drawing";
    f.DrawGrid1->removeEventFilter(&counter);
}

TEST_F(QuoteBoardTest, AColumnCountThatDoesNotFitIsRefused) {
    TMFrame& f = Board(1);
    const int col = f.QuoteBoardColWidth;
    // Two columns fit easily, while three would leave only 30 pixels for the rest of the frame.
    f.resize(3 * col + 30, 600);
    QApplication::processEvents();
    // A minimum size could have kept the frame wider, and three columns might then fit.
    ASSERT_EQ(f.width(), 3 * col + 30);
    f.N110Click(3);
    // A refused count leaves the previous one in force.
    EXPECT_EQ(f.QuoteBoardColumns(), 1);
    f.N110Click(2);
    EXPECT_EQ(f.QuoteBoardColumns(), 2);
    EXPECT_EQ(f.DrawGrid1->width(), 2 * col);
}

TEST_F(QuoteBoardTest, DoubleClickOpensTheChartWithTheBlockAsItsList) {
    // Called before the frame starts, so that charts opened later are recording views whose
    // received stock and list can be inspected.
    RecordViews({VIEW_TYPE_TREND, VIEW_TYPE_TECH});
    TMFrame& f = Board(3);
    const int id = ShowBlock(f, "OPEN", 2000, 7);
    const plat::Rect c = CellOf(f, 4);
    DoubleClick(f.DrawGrid1, QPoint(c.left + 5, c.top + 5));
    RecordingView* v = ActiveRecording();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attr.viewType, VIEW_TYPE_TREND);
    EXPECT_EQ(v->given.stock.GetKey(), Member(f, 4).GetKey());
    EXPECT_EQ(v->given.currentBlock, id);
    // The chart gets the place of the clicked member within the block, so that stepping through
    // the list can go on from there.
    EXPECT_EQ(v->given.GetSourceIndex(), 4);
    const std::vector<STKPTR>* list = StkListItems(v->given.GetSourceList());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ((*list)[i].GetKey(), Member(f, i).GetKey());
    // With 走势图优先 off the K-line chart opens.
    f.MenuItem94->setChecked(false);
    DoubleClick(f.DrawGrid1, QPoint(c.left + 5, c.top + 5));
    ASSERT_NE(ActiveRecording(), nullptr);
    EXPECT_EQ(ActiveRecording()->attr.viewType, VIEW_TYPE_TECH);
}

TEST_F(QuoteBoardTest, DoubleClickOnAnEmptyCellOpensNothing) {
    RecordViews({VIEW_TYPE_TREND, VIEW_TYPE_TECH});
    TMFrame& f = Board(3);
    ShowBlock(f, "FOUR", 2000, 4);
    TMultiViewChild* before = f.PageContainer->activePane;
    // Four members in three columns fill the first row and one cell of the second. Cell 5 is the
    // last of that second row: inside the grid, but without a member.
    const plat::Rect c = CellOf(f, 5);
    DoubleClick(f.DrawGrid1, QPoint(c.left + 5, c.top + 5));
    EXPECT_EQ(f.PageContainer->activePane, before);
    EXPECT_EQ(ActiveRecording(), nullptr);
}

TEST_F(QuoteBoardTest, AClickFillsTheOrderPanelAndRefocusesThePane) {
    TMFrame& f = Board(2);
    ShowBlock(f, "CLICK", 2000, 4);
    // A widget has focus only in the active window, so without this the hasFocus checks could not
    // hold.
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    std::vector<std::pair<uint32_t, int>> filled;
    GetPaneFrameHooks().fillOrderPanelFromStock = [&](const STKPTR& s, int flag) {
        filled.emplace_back(s.GetKey(), flag);
    };
    const plat::Rect c = CellOf(f, 3);
    QTest::mouseClick(f.DrawGrid1, Qt::LeftButton, Qt::NoModifier, QPoint(c.left + 5, c.top + 5));
    ASSERT_EQ(filled.size(), 1u);
    // The panel is filled once with the clicked member, and the flag passed along is 1.
    EXPECT_EQ(filled[0], std::make_pair(Member(f, 3).GetKey(), 1));
    EXPECT_TRUE(f.PageContainer->activePane->hasFocus());
    // An empty cell only refocuses.
    f.DrawGrid1->setFocus();
    f.QuoteBoardBlock = nullptr;
    QTest::mouseClick(f.DrawGrid1, Qt::LeftButton, Qt::NoModifier, QPoint(c.left + 5, c.top + 5));
    EXPECT_EQ(filled.size(), 1u);
    EXPECT_TRUE(f.PageContainer->activePane->hasFocus());
}

TEST_F(QuoteBoardTest, ChoosingABlockShowsIt) {
    TMFrame& f = Board(2);
    const int id = MakeBlock("CHOSEN", 2000, 5);
    // Both are captured by reference, so changing answer between the calls changes what the picker
    // returns: -1 for a cancelled choice, then the block's id.
    int asked = 0, answer = -1;
    GetFrameSeams().chooseQuoteBoardBlock = [&](int current) {
        ++asked;
        // Holds for both calls, because the cancelled choice leaves the board without a block.
        EXPECT_EQ(current, -1);
        return answer;
    };
    f.N34Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.QuoteBoardBlockId, -1) << "nothing chosen: nothing happens";
    answer = id;
    f.N34Click();
    EXPECT_EQ(f.QuoteBoardBlockId, id);
    EXPECT_EQ(f.QuoteBoardBlock, TBlockGroup::FindBlock(id));
    EXPECT_EQ(f.DrawGrid1->width(), 2 * f.QuoteBoardColWidth);
    GetFrameSeams().chooseQuoteBoardBlock = nullptr;
    f.N34Click(); // without the dialog nothing happens
    EXPECT_EQ(f.QuoteBoardBlockId, id);
}

TEST_F(QuoteBoardTest, MenuItemShowsAndClosingHidesTheBoard) {
    TMFrame& f = StartShown();
    EXPECT_FALSE(f.DrawGrid1->isVisible());
    // Triggered like a user's click, so that the action's handler runs as well as its tick
    // changing.
    f.Q1->trigger();
    EXPECT_TRUE(f.Q1->isChecked());
    EXPECT_TRUE(f.DrawGrid1->isVisible());
    EXPECT_TRUE(f.Splitter1->isVisible());
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width.
    EXPECT_EQ(f.DrawGrid1->geometry().right(), f.ClientArea->width() - 1) << "at the right edge";
    f.N41Click();
    EXPECT_FALSE(f.Q1->isChecked());
    EXPECT_FALSE(f.DrawGrid1->isVisible());
    EXPECT_FALSE(f.Splitter1->isVisible());
}

TEST_F(QuoteBoardTest, ScreenshotOfTheFrameWithTheBoard) {
    TMFrame& f = Board(3, 1280, 800);
    ShowBlock(f, plat::Utf8ToGbk("上期所").c_str(), 2000, 12);
    for (int i = 0; i < 12; ++i) {
        STKQUOTE* q = Member(f, i).GetQuote();
        // The remainder by three picks the movement: 0 stays at the settlement price, 1 rises and
        // 2 falls by seven whole units, so the picture shows all three tail colours.
        const uint32_t step = Member(f, i).GetInfo()->divisor * (i % 3 == 0 ? 0 : 7);
        q->last = i % 3 == 1 ? q->prevSettle + step : q->prevSettle - step;
    }
    // The quotes were changed behind the board's back, so the grid has to be told to paint again.
    f.DrawGrid1->update();
    const QImage shot = Shot(&f);
    ASSERT_TRUE(shot.save(QStringLiteral(XEMO_SHOT_DIR "/frame-quoteboard.png")));
}

} // namespace
