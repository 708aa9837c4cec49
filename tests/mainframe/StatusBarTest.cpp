// The status bar's panels: index slots (texts and colours), the double click on the index strip, the
// news ticker and its double click, the page name, the connection indicator, the clock, and the frame's
// resize of the quote board.
#include "FrameFixture.h"

#include "marketdata/BlockGroup.h"
#include "marketdata/NewsIndex.h"
#include "network/NetRecords.h"
#include "network/RequestQueue.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>
#include <ostream>

namespace {

// Checks what a frame's status bar computes, paints and opens on a double click. Tests put quotes,
// ticker nodes or a link state straight into the frame or the shared status-bar data centre, then
// either ask for a slot's content or render a panel's draw method offscreen and count pixels of an
// exact colour. Click tests call the handler with an x position and look at the recording view
// that became active. Settings and recorded view types are put in place before the frame starts,
// panels are resized before they are drawn, and quotes are filled before the content is requested.
constexpr plat::Color kText = plat::Rgb(255, 255, 255);
constexpr plat::Color kRed = plat::Rgb(255, 0, 0);
constexpr plat::Color kGreen = plat::Rgb(0, 255, 0);
constexpr plat::Color kYellow = plat::Rgb(255, 255, 0);
constexpr plat::Color kCol = plat::Rgb(0, 0, 255);

class StatusBarTest : public FrameFixture {
protected:
    // The skin colours are overwritten after the start with five clearly different ones, so a
    // counted pixel can be traced to a single role such as rising price, figure or separator.
    // Tests that open views ask for the shown frame.
    TMFrame& StartWithColours(bool shown = false) {
        TMFrame& f = shown ? StartShown() : Start();
        FrameSkinColors& c = f.SkinColors;
        c.statusText = kText;
        c.statusTextRed = kRed;
        c.statusTextGreen = kGreen;
        c.statusTextYellow = kYellow;
        c.statusCol = kCol;
        return f;
    }
    // Draws a panel's OnDraw into an image of the panel's size.
    template <typename Draw> static QImage Render(controls::TOwnerDrawPanel* p, Draw draw) {
        // The image takes the panel's present size, so a test has to resize the panel first. The
        // black fill is what remains wherever the draw call paints nothing.
        QImage img(p->width(), p->height(), QImage::Format_RGB32);
        img.fill(Qt::black);
        plat::Canvas dc(&img);
        draw(dc, plat::Rect{0, 0, p->width(), p->height()});
        return img;
    }
    // Counts over the half-open column range x0 to x1, clipped to the image, and over its full
    // height. Only exact matches count, so blended glyph edges are left out and the tests ask for
    // a minimum number of pixels rather than a fixed one.
    static int Count(const QImage& img, plat::Color c, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = std::max(x0, 0); x < x1 && x < img.width(); ++x)
                n += img.pixelColor(x, y) == ToQ(c);
        return n;
    }
    // Hands out the quote that the slot itself reads, so a value written through the pointer shows
    // up in the next IndexSlotContent call.
    static STKQUOTE* SlotQuote(int slot) {
        auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
        return STKPTR(sb->GetStkInfo(slot)).GetQuote();
    }
};

// One quote and what the slot must make of it; last and ref are in price units and are scaled by
// the divisor before they are stored.
struct SlotCase {
    double last, ref; // prices
    double amount;
    const char *lastText, *changeText, *figureText; // UTF-8
    plat::Color colour;
};

// Lets a failing case be reported with its prices and amount instead of the raw bytes of the
// struct.
void PrintTo(const SlotCase& k, std::ostream* os) {
    *os << k.last << " against " << k.ref << ", amount " << k.amount;
}

class IndexSlotTest : public StatusBarTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(IndexSlotTest, TextsAndColoursOfTheFirstSlot) {
    const SlotCase& k = GetParam();
    TMFrame& f = StartWithColours();
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    const STKINFO* info = sb->GetStkInfo(0); // 上证指数, its third figure the amount
    STKQUOTE* q = SlotQuote(0);
    ASSERT_NE(q, nullptr);
    // Stored prices are integers scaled by the divisor. Rounding matters because a price such as
    // 3188.2 has no exact binary form: times 1000 it could land just below 3188200, and a plain
    // cast would lose one unit.
    q->last = static_cast<uint32_t>(std::lround(k.last * info->divisor));
    // Close and settlement get the same value, so the expected change does not depend on which of
    // the two serves as the reference.
    q->prevClose = q->prevSettle = static_cast<uint32_t>(std::lround(k.ref * info->divisor));
    q->amount = k.amount;
    const StatusIndexSlot s = f.IndexSlotContent(0);
    // An assertion, since the texts and colours below mean nothing for a slot that is hidden or
    // has no quote.
    ASSERT_TRUE(s.shown && s.quoted);
    EXPECT_EQ(s.last, k.lastText);
    EXPECT_EQ(s.change, k.changeText);
    // The figure can carry a Chinese unit in GBK, while the expected text is UTF-8; the two price
    // texts are plain ASCII and are compared directly.
    EXPECT_EQ(plat::GbkToUtf8(s.figure), k.figureText);
    EXPECT_EQ(s.priceColor, k.colour);
    // Rendered: price and change in that colour only, the figure yellow, the separator at x 227.
    f.Panel2->resize(686, 22);
    const QImage img = Render(f.Panel2, [&](plat::Canvas& dc, const plat::Rect& r) { f.Panel2Draw(dc, r); });
    EXPECT_GT(Count(img, k.colour, 30, 150), 10);
    // The price colour has to be exclusive: neither of the remaining two may appear in the columns
    // of price and change.
    for (plat::Color other : {kText, kRed, kGreen}) {
        if (other == k.colour) continue;
        EXPECT_EQ(Count(img, other, 40, 150), 0);
    }
    EXPECT_GT(Count(img, kYellow, 150, 220), 5);
    // The range 227 to 228 is a single column, so more than five hits mean a vertical line and not
    // a stray pixel.
    EXPECT_GT(Count(img, kCol, 227, 228), 5);
}

// The amounts walk through the units: 1.5e9 is 15.00亿, 12345 is 1.23万, 2.5e12 is 2.50万亿, and 9999
// stays plain because it is below ten thousand. In the last two cases one price is zero: the
// change is then +0.00, yet the colour still follows the bare comparison, red for 3200.5 against 0
// and green for 0 against 3200.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexSlotTest,
    ::testing::Values(SlotCase{3200.5, 3188.2, 1.5e9, "3200.50", "+12.30", "15.00亿", kRed},
                      SlotCase{3200, 3200, 12345, "3200.00", "+0.00", "1.23万", kText},
                      SlotCase{3100, 3200, 2.5e12, "3100.00", "-100.00", "2.50万亿", kGreen},
                      SlotCase{3200.5, 0, 9999, "3200.50", "+0.00", "9999", kRed},
                      SlotCase{0, 3200, 0, "0.00", "+0.00", "0", kGreen}));

TEST_F(StatusBarTest, ADivisorOfZeroCountsAsAThousand) {
    TMFrame& f = StartWithColours();
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    STKINFO* info = STKPTR(sb->GetStkInfo(0)).GetInfoMutable();
    // Prices are divided by this field, so zero needs a substitute. With 1000 in its place,
    // 3200500 gives 3200.50 and the difference of 12300 to the previous close gives +12.30.
    info->divisor = 0;
    SlotQuote(0)->last = 3200500;
    SlotQuote(0)->prevClose = 3188200;
    EXPECT_EQ(f.IndexSlotContent(0).last, "3200.50");
    EXPECT_EQ(f.IndexSlotContent(0).change, "+12.30");
}

TEST_F(StatusBarTest, FigureKindsOfASlot) {
    TMFrame& f = StartWithColours();
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    STKQUOTE* q = SlotQuote(0);
    // Three values of different magnitude, so that a figure taken from the wrong field cannot
    // match the expected text by chance.
    q->volume = 123456789;
    q->openInterest = 54321;
    q->amount = 7;
    // The last field of the slot text selects the figure: 0 volume, 1 open interest, 2 amount. All
    // three texts name the same security, so the quote filled above stays the one being read.
    // 123456789 then shows as 1.23亿 and 54321 as 5.43万.
    sb->SetStock(0, plat::Utf8ToGbk("沪,1000,000001,0"));
    EXPECT_EQ(plat::GbkToUtf8(f.IndexSlotContent(0).figure), "1.23亿") << "volume";
    sb->SetStock(0, plat::Utf8ToGbk("沪,1000,000001,1"));
    EXPECT_EQ(plat::GbkToUtf8(f.IndexSlotContent(0).figure), "5.43万") << "open interest";
    sb->SetStock(0, plat::Utf8ToGbk("沪,1000,000001,2"));
    EXPECT_EQ(f.IndexSlotContent(0).figure, "7") << "amount";
}

TEST_F(StatusBarTest, ASlotWithoutASecurityIsBlank) {
    // The keys count from one and the slots from zero, so Stock2 configures slot 1. It has to be
    // written before the frame starts, because the slot already lacks its security right after the
    // start.
    UserSetting("Setting.ini", "StatusBar", "Stock2", plat::Utf8ToGbk("无,1000,NOSUCH,2").c_str());
    TMFrame& f = StartWithColours();
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    ASSERT_EQ(sb->GetStkInfo(1), nullptr);
    EXPECT_FALSE(f.IndexSlotContent(1).shown);
    f.Panel2->resize(686, 22);
    const QImage img =
        Render(f.Panel2, [&](plat::Canvas& dc, const plat::Rect& r) { f.DrawIndexSlot(1, dc, r); });
    // Colour 0 is the black of the untouched image, so all 686 * 22 = 15092 pixels must still have
    // it. DrawIndexSlot is called for this slot alone, as the neighbouring slots would leave ink
    // in the same image.
    EXPECT_EQ(Count(img, 0, 0, 686), 686 * 22) << "nothing drawn";
}

// A click position on the index strip and the zero-based slot it must select.
struct DblClickCase {
    int x;
    int slot;
};

void PrintTo(const DblClickCase& k, std::ostream* os) {
    *os << "x " << k.x << " slot " << k.slot;
}

class IndexDblClickTest : public StatusBarTest, public ::testing::WithParamInterface<DblClickCase> {};

TEST_P(IndexDblClickTest, OpensTheIntradayViewOfTheSlotUnderTheCursor) {
    // Comes before the start of the frame, so that the double click opens a recording view whose
    // attributes and input can be read afterwards.
    RecordViews({VIEW_TYPE_TREND});
    TMFrame& f = StartWithColours(true);
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    f.Panel2DblClick(GetParam().x);
    RecordingView* v = ActiveRecording();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attr.viewType, VIEW_TYPE_TREND);
    // A newly opened view carries the security in what it was given at opening; a view that
    // already exists is told by a notification instead, as the next test checks.
    EXPECT_EQ(v->given.stock.GetKey(), STKPTR(sb->GetStkInfo(GetParam().slot)).GetKey());
}

// The cases sit on both sides of each boundary: slot 0 ends at x 219, slot 1 runs from 220 to 447,
// and slot 2 starts at 448. Position 225 lies left of the separator drawn at 227 but already
// belongs to the second slot.
INSTANTIATE_TEST_SUITE_P(Table, IndexDblClickTest,
                         ::testing::Values(DblClickCase{0, 0}, DblClickCase{219, 0}, DblClickCase{220, 1},
                                           DblClickCase{225, 1}, DblClickCase{447, 1}, DblClickCase{448, 2},
                                           DblClickCase{600, 2}));

TEST_F(StatusBarTest, AnExistingIntradayPaneIsShownTheIndexInItsMode) {
    RecordViews({VIEW_TYPE_TREND});
    TMFrame& f = StartWithColours(true);
    std::vector<std::pair<TMultiViewChild*, bool>> modes;
    // Recording the calls at this seam shows which pane was switched and to which mode, in order,
    // without looking into a chart.
    GetFrameSeams().setTrendTickMode = [&](TMultiViewChild* p, bool tick) { modes.emplace_back(p, tick); };
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    f.T1->setChecked(false);
    f.Panel2DblClick(0); // a new intraday view, tick first off: switched to the minute trend
    RecordingView* v = ActiveRecording();
    ASSERT_NE(v, nullptr);
    // The size is asserted before the element is read; a missing call would otherwise index past
    // the end of the list.
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_FALSE(modes[0].second);
    f.T1->setChecked(true);
    f.Panel2DblClick(300); // the same pane is told the second index and put into tick-chart mode
    // The pane must be reused, not replaced: the pointer stays the same and the second index
    // arrives as a notification.
    EXPECT_EQ(ActiveRecording(), v);
    ASSERT_FALSE(v->notes.empty());
    EXPECT_EQ(v->notes.back().code, NOTIFY_SHOW_STOCK);
    EXPECT_EQ(v->notes.back().stock, STKPTR(sb->GetStkInfo(1)).GetKey());
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].first, v);
    EXPECT_TRUE(modes[1].second);
}

TEST_F(StatusBarTest, TickerMessagesEnterAtTheRightEdgeThirtyPixelsApart) {
    TMFrame& f = StartWithColours();
    f.Panel1->resize(300, 22);
    // The first member is the message's width in pixels. It stays zero here until the font can be
    // measured below.
    TickerNode a{0, "AAAA"}, b{0, "BBBB"};
    {
        // A one-pixel image is enough to obtain a canvas for measuring text; nothing is drawn on
        // it.
        QImage probe(1, 1, QImage::Format_RGB32);
        plat::Canvas dc(&probe);
        dc.SelectFont(plat::CreateFont({"宋体", 12, 400}));
        a.width = dc.GetTextExtent(a.text).cx;
        b.width = dc.GetTextExtent(b.text).cx;
    }
    // Lists in ascending order the columns holding at least one pixel of the pure text colour, so
    // the front element is where the visible text begins.
    auto inkedColumns = [&]() {
        const QImage img =
            Render(f.Panel1, [&](plat::Canvas& dc, const plat::Rect& r) { f.Panel1Draw(dc, r); });
        std::vector<int> cols;
        for (int x = 0; x < img.width(); ++x)
            if (Count(img, kText, x, x + 1) > 0) cols.push_back(x);
        return cols;
    };
    EXPECT_TRUE(inkedColumns().empty()) << "no messages: only the background";
    f.TickerMessages = {a};
    // The offset is the distance the text has moved in from the right edge: on a 300-pixel panel
    // 40 puts the first message at x 260. Two more pixels are allowed for the blank margin of the
    // first glyph.
    f.TickerOffset = 40;
    std::vector<int> cols = inkedColumns();
    ASSERT_FALSE(cols.empty());
    EXPECT_GE(cols.front(), 260);
    EXPECT_LE(cols.front(), 262);
    f.TickerMessages = {a, b};
    // An offset equal to the panel width brings the first message to x 0, which leaves the second
    // at the first one's width plus 30.
    f.TickerOffset = 300;
    cols = inkedColumns();
    ASSERT_FALSE(cols.empty());
    EXPECT_LE(cols.front(), 2) << "the first message starts at the left edge";
    const int second = a.width + 30;
    EXPECT_TRUE(std::find_if(cols.begin(), cols.end(),
                             [&](int x) { return x >= second && x <= second + 2; }) != cols.end());
    // The check begins two pixels after the measured width, leaving room for a glyph that reaches
    // slightly beyond it.
    EXPECT_TRUE(std::none_of(cols.begin(), cols.end(), [&](int x) { return x >= a.width + 2 && x < second; }))
        << "the 30-pixel gap stays empty";
}

class TickerClickTest : public StatusBarTest {
protected:
    // Puts two items into the global news index before the frame exists, under the same titles the
    // ticker will show, so that a clicked headline can be found there.
    void SetUp() override {
        StatusBarTest::SetUp();
        for (auto [title, id] : {std::pair<const char*, uint32_t>{"TickerOneHeadline", 71},
                                 std::pair<const char*, uint32_t>{"TickerTwoHeadline", 72}}) {
            NEWS_ENTRY e{};
            // The type sits above the lowest bit, which marks important news: 5 << 1 is stored and
            // the view is later asked for type 5.
            e.type = 5 << 1;
            e.sortKey = id;
            // Copying at most size minus one into a zeroed entry keeps the title terminated.
            std::strncpy(e.title, title, sizeof(e.title) - 1);
            NewsIndex.Insert(e);
        }
    }
    TMFrame& StartTicker() {
        RecordViews({VIEW_TYPE_NEWS});
        TMFrame& f = StartWithColours(true);
        f.Panel1->resize(400, 22);
        // The widths are set by hand instead of measured, which makes the hit positions
        // independent of the installed fonts.
        f.TickerMessages = {TickerNode{100, "TickerOneHeadline"}, TickerNode{120, "TickerTwoHeadline"}};
        f.TickerOffset = 400; // the first message at x 0, the second at 130
        return f;
    }
    // The WM_NEWS_SHOW_ITEM the news pane received, as (type, id); (0, 0) none.
    std::pair<int, int> ShownItem() {
        // Posted messages have to be delivered first; otherwise the pane could be inspected before
        // the request for the item has reached it.
        plat::ProcessPendingMessages();
        RecordingView* v = ActiveRecording();
        // The pair (-1, -1) keeps a missing recording view apart from (0, 0), a view that opened
        // without being asked for an item.
        if (!v) return {-1, -1};
        for (auto& [msg, w, l] : v->messages)
            if (msg == WM_NEWS_SHOW_ITEM) return {static_cast<int>(w), static_cast<int>(l)};
        return {0, 0};
    }
};

// The only test of this class that leaves the WebNews setting alone; the others set it to 0 to get
// the built-in news view.
TEST_F(TickerClickTest, NothingWhileNewsComeFromTheWebWithoutAnAddress) {
    TMFrame& f = StartTicker();
    TMultiViewChild* before = f.PageContainer->activePane;
    f.Panel1DblClick(10);
    // Without delivering the queue, a view change still waiting in it would go unnoticed.
    plat::ProcessPendingMessages();
    EXPECT_EQ(f.PageContainer->activePane, before);
    EXPECT_NE(f.PageContainer->activePane->attr.viewType, VIEW_TYPE_NEWS);
}

TEST_F(TickerClickTest, AHeadlineOpensItsItemInTheNewsView) {
    UserSetting("Setting.ini", "News", "WebNews", "0");
    TMFrame& f = StartTicker();
    f.Panel1DblClick(10);
    EXPECT_EQ(ShownItem(), std::make_pair(5, 71));
    EXPECT_EQ(f.PageContainer->activePane->attr.viewType, VIEW_TYPE_NEWS);
}

TEST_F(TickerClickTest, TheHitReachesFifteenPixelsPastAHeadline) {
    UserSetting("Setting.ini", "News", "WebNews", "0");
    TMFrame& f = StartTicker();
    // The first message covers 0 to 100 and its hit area goes on for 15 more pixels, so 114 is
    // still inside.
    f.Panel1DblClick(114); // inside the first message's width + 15
    EXPECT_EQ(ShownItem(), std::make_pair(5, 71));
    // A new frame is needed because ShownItem returns the first matching message, which in the old
    // pane would still be item 71. The reference f is invalid from here on.
    frame.reset();
    TMFrame& g = StartTicker();
    g.Panel1DblClick(131); // past it: the second message
    EXPECT_EQ(ShownItem(), std::make_pair(5, 72));
}

TEST_F(TickerClickTest, BesideTheHeadlinesTheNewsButtonRuns) {
    UserSetting("Setting.ini", "News", "WebNews", "0");
    TMFrame& f = StartTicker();
    f.TickerOffset = 100; // the first message starts 300 pixels in: a click at 10 is beside it
    f.Panel1DblClick(10);
    // The news view is open but was not sent to any item, which is what tells this case from a hit
    // on a headline.
    EXPECT_EQ(ShownItem(), std::make_pair(0, 0));
    EXPECT_EQ(f.PageContainer->activePane->attr.viewType, VIEW_TYPE_NEWS);
}

TEST_F(StatusBarTest, PageNameOnItsSchemeColours) {
    TMFrame& f = StartWithColours();
    f.PageNameText = plat::Utf8ToGbk("行情报价");
    f.Panel3->resize(120, 22);
    const QImage img = Render(f.Panel3, [&](plat::Canvas& dc, const plat::Rect& r) { f.Panel3Draw(dc, r); });
    // This pixel near the lower right corner is clear of the text, so it shows the ground, display
    // colour 54. The name itself is drawn in colour 52 and has to end before column 90.
    EXPECT_EQ(img.pixelColor(118, 20), ToQ(DisplayColorOf(54)));
    EXPECT_GT(Count(img, DisplayColorOf(52), 2, 80), 20);
    EXPECT_EQ(Count(img, DisplayColorOf(52), 90, 120), 0);
}

// The brand text with the lit character, the antenna and the state mark right of it.
class IndicatorTest : public StatusBarTest {
protected:
    struct Geometry {
        std::vector<int> charLeft; // per character, and the text's end last
        int base = 0, mx = 0;
    };
    // Repeats the panel's layout so that tests can address single pixels. Text starts at x 11 and
    // advances by the width of each byte, which fits single-byte brands only. On a 22-pixel panel
    // base is 22 / 2 + 6 = 17, and mx, the left edge of the state mark, lies 18 pixels past the
    // end of the text. Call it after the panel was resized, since base depends on the height.
    Geometry Measure(TMFrame& f) {
        Geometry g;
        QImage probe(1, 1, QImage::Format_RGB32);
        plat::Canvas dc(&probe);
        dc.SelectFont(plat::CreateFont({"Tahoma", 16, 700}));
        int x = 11;
        for (char c : f.BrandText) {
            g.charLeft.push_back(x);
            x += dc.GetTextExtent(std::string(1, c)).cx;
        }
        g.charLeft.push_back(x);
        g.base = f.Panel5->height() / 2 + 6;
        g.mx = x + 5 + 13;
        return g;
    }
    // The frame with the skin colours of the test and this title on a 120-pixel indicator.
    TMFrame& Indicator(const std::string& brand) {
        TMFrame& f = StartWithColours();
        f.BrandText = brand;
        f.Panel5->resize(120, 22);
        return f;
    }
    // The tag holds both the link state and the light: a positive tag is a normal link with the
    // character at that one-based byte position lit, 0 is offline, and a negative one is
    // congested.
    QImage Draw(TMFrame& f, int tag) {
        f.Panel5Tag = tag;
        return Render(f.Panel5, [&](plat::Canvas& dc, const plat::Rect& r) { f.Panel5Draw(dc, r); });
    }
};

TEST_F(IndicatorTest, TheLitCharacterIsRed) {
    TMFrame& f = Indicator("xemo");
    const Geometry g = Measure(f);
    const QImage img = Draw(f, 2);
    // Tag 2 stands for the second byte, the e, which covers the columns between the second and
    // third entries of charLeft.
    EXPECT_GT(Count(img, kRed, g.charLeft[1], g.charLeft[2]), 5) << "e lit";
    EXPECT_EQ(Count(img, kRed, 0, g.charLeft[1]), 0);
    EXPECT_EQ(Count(img, kRed, g.charLeft[2], 120), 0) << "nothing else red while the link is normal";
    EXPECT_GT(Count(img, kText, g.charLeft[0], g.charLeft[1]), 5);
    const QImage off = Draw(f, 0);
    EXPECT_EQ(Count(off, kRed, 0, 120), 0) << "offline: no light";
}

TEST_F(IndicatorTest, ATwoByteCharacterIsLitAsAWhole) {
    TMFrame& f = Indicator(plat::Utf8ToGbk("檀舟"));
    const QImage img = Draw(f, 2); // the second byte: the first character
    QImage probe(1, 1, QImage::Format_RGB32);
    plat::Canvas dc(&probe);
    dc.SelectFont(plat::CreateFont({"Tahoma", 16, 700}));
    // The two bytes are measured together as one character. Measure cannot be used here, because
    // it would take the width of each half on its own.
    const int w = dc.GetTextExtent(f.BrandText.substr(0, 2)).cx;
    EXPECT_GT(Count(img, kRed, 11, 11 + w), 10);
    EXPECT_EQ(Count(img, kRed, 11 + w, 120), 0);
}

TEST_F(IndicatorTest, StateMarksOfTheLink) {
    TMFrame& f = Indicator("xemo");
    const Geometry g = Measure(f);
    // Normal: four bars 2, 5, 8 and 11 pixels high, bottoms aligned.
    const QImage normal = Draw(f, 1);
    for (int i = 0; i < 4; ++i) {
        // With base at 17 the bar tops lie at rows 15, 12, 9 and 6, five columns apart. Each bar
        // is tested at its top pixel, at the bottom row one column further right, and just above
        // the top, where it must have ended.
        const int x = g.mx + 5 * i, top = g.base - (2 + 3 * i);
        EXPECT_EQ(normal.pixelColor(x, top), ToQ(kText)) << "bar " << i;
        EXPECT_EQ(normal.pixelColor(x + 1, g.base - 1), ToQ(kText)) << "bar " << i;
        EXPECT_NE(normal.pixelColor(x, top - 1), ToQ(kText)) << "bar " << i;
    }
    // Congested: the antenna in red and only two bars.
    const QImage busy = Draw(f, -2);
    // The second bar still stands, in red with its top at row 12, while the column of the third
    // bar ten pixels along must have none.
    EXPECT_EQ(busy.pixelColor(g.mx + 5, g.base - 5), ToQ(kRed));
    EXPECT_NE(busy.pixelColor(g.mx + 10, g.base - 1), ToQ(kRed));
    EXPECT_EQ(busy.pixelColor(g.charLeft.back() + 5, g.base - 11), ToQ(kRed)) << "antenna bar";
    // Offline: a cross instead of bars.
    const QImage off = Draw(f, 0);
    EXPECT_EQ(off.pixelColor(g.mx, g.base - 9), ToQ(kText));
    // Fifteen pixels along is the place of the fourth bar, which must be absent next to the cross.
    EXPECT_NE(off.pixelColor(g.mx + 15, g.base - 1), ToQ(kText));
}

TEST_F(StatusBarTest, ClockShowsTheLocalHourAndMinute) {
    TMFrame& f = StartWithColours();
    f.Panel6->resize(50, 22);
    plat::SystemTime t = plat::GetLocalTime();
    t.wHour = 9;
    t.wMinute = 35;
    // Half a minute is the widest margin on both sides, so the displayed minute cannot turn while
    // the panel is being drawn.
    t.wSecond = 30;
    // The offset is the wanted time minus the present one in milliseconds, so the program's clock
    // reads 09:35:30 from here on.
    plat::SetWallClockOffsetMs(plat::LocalToUnix(t) - plat::UnixTimeMs());
    const QImage img = Render(f.Panel6, [&](plat::Canvas& dc, const plat::Rect& r) { f.Panel6Draw(dc, r); });
    // The offset is global, so it is taken back before the comparison and a failure cannot carry
    // it into later tests.
    plat::SetWallClockOffsetMs(0);
    QImage want(50, 22, QImage::Format_RGB32);
    want.fill(Qt::black);
    {
        plat::Canvas dc(&want);
        // The clock fills the last 50 pixels of the bar, so the background has to be copied from
        // that offset. The images are compared pixel by pixel, and a background from another place
        // could differ.
        f.CopyStatusBackground(dc, plat::Rect{0, 0, 50, 22}, f.StatusBar->width() - 50);
        dc.SelectFont(plat::CreateFont({"Arial", 16, 400}));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor(kText);
        // The vertical position comes from the height of a digit, which centres the text in the 22
        // rows.
        dc.TextOut(1, (22 - dc.GetTextExtent("8").cy) / 2, "09:35");
    }
    EXPECT_EQ(img, want);
}

TEST_F(StatusBarTest, ShrinkingTheFrameReducesTheQuoteBoardColumnsButWideningDoesNot) {
    TMFrame& f = StartWithColours(true);
    // The quote board has to be the visible view first, as the column counts below are read from
    // it.
    f.Q1->trigger();
    ASSERT_TRUE(f.DrawGrid1->isVisible());
    f.N110Click(3);
    ASSERT_EQ(f.QuoteBoardColumns(), 3);
    const int col = f.QuoteBoardColWidth;
    // Room for two and a half columns beside 150 pixels for the rest, so exactly two whole columns
    // fit whatever their width is.
    f.resize(150 + 2 * col + col / 2, 700);
    QApplication::processEvents();
    EXPECT_EQ(f.QuoteBoardColumns(), 2);
    EXPECT_EQ(f.DrawGrid1->width(), 2 * col);
    f.resize(1200, 700);
    QApplication::processEvents();
    // The three columns chosen at the start do not come back with the width; the reduced number
    // stays in force.
    EXPECT_EQ(f.QuoteBoardColumns(), 2);
}

// The real-time messages that carry a headline are news flashes: each joins the news index once and
// scrolls in the ticker; a message without one is no news.
TEST_F(StatusBarTest, NewsFlashesOfTheRealTimeMessagesJoinTheIndexAndTheTicker) {
    TMFrame& f = StartWithColours(true);
    // Builds the raw bytes of one message record. The record is zeroed first, which terminates
    // both copied strings and clears the fields that are not set.
    auto flash = [](uint32_t id, int32_t type, const char* title) {
        WEBMSG_ITEM m{};
        m.id = id;
        m.newsType = type;
        // Two numbers share the field: 1214 in the low 20 bits and 930 above them. The index entry
        // must keep this value unchanged.
        m.newsTime = 1214 | (930u << 20);
        std::strncpy(m.title, title, sizeof(m.title) - 1);
        std::strncpy(m.page, "msg/1.html", sizeof(m.page) - 1);
        return std::string(reinterpret_cast<const char*>(&m), sizeof(m));
    };
    // Three records in a row, the middle one without a headline. The value 2 << 1 | 1 is 5,
    // meaning type 2 with the importance bit set; 3 << 1 is type 3 without it.
    const std::string file =
        flash(9500, 2 << 1 | 1, "FlashOne") + flash(9501, 0, "") + flash(9502, 3 << 1, "FlashTwo");
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(".\\RTMSG.TMP"), file));
    // Counts are taken after the start and compared as differences, because the index and the
    // ticker need not be empty by then.
    const int entries = NewsIndex.Count();
    const size_t ticker = f.TickerMessages.size();
    // The second round announces the same unchanged file again and must add nothing, neither to
    // the index nor to the ticker.
    for (int round = 0; round < 2; ++round)
        plat::SendMessage(f.Handle(), WM_INFO_NOTIFY, (120u << 16) | 2, 0);
    EXPECT_EQ(NewsIndex.Count(), entries + 2) << "two flashes, each once";
    EXPECT_EQ(f.TickerMessages.size(), ticker + 2);
    NEWS_ENTRY e{};
    ASSERT_TRUE(NewsIndex.FindByTitle(2, "FlashOne", &e));
    EXPECT_EQ(e.sortKey, 9500u);
    EXPECT_EQ(e.type & 1, 1) << "important";
    EXPECT_EQ(e.dateTime, 1214u | (930u << 20));
    EXPECT_TRUE(NewsIndex.FindByTitle(3, "FlashTwo", &e));
    // Messages are appended in file order, so the last record with a headline ends up at the back.
    EXPECT_EQ(f.TickerMessages.back().text, "FlashTwo");
}

} // namespace
