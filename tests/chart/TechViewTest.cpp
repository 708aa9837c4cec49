// The K-line chart pane on a page, offscreen, over the chart test markets: day bars from the market's file
// with today's bar following the quotes, the indicator panes of the shipped library, zoom, periods,
// overlays, the keyboard and the mouse, and screenshots of what it draws.
#include "TrendViewFixture.h"
#include "chart/ChartGrid.h"
#include "chart/Cycleorderdlg.h"
#include "chart/Dview.h"
#include "chart/Techfm.h"
#include "chart/ZoneStatDlg.h"
#include "formula/IndexLibrary.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/BondCalc.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/ReferMgr.h"
#include "network/LoginThread.h"
#include "network/TNormalClnt.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "views/ViewRecords.h"

#include <QApplication>
#include <QDate>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace chartt;

constexpr int kBars = 400;

class TechViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MaxDataRecords = 15000;
        IndexLibrary.SetFilePaths(XEMO_INDEXLIB_FILE, settings.Folder().User() + "qzindexu.dat");
        IndexLibrary.Load(); // no user library yet
        ASSERT_NE(IndexLibrary.FindIndex("K"), nullptr);
        GetViewServices().indexPlacement = [](const std::string& n) {
            const CQzIndex* i = IndexLibrary.FindIndex(n.c_str());
            return i ? static_cast<int>(i->flags & INDEX_PLACEMENT_MASK) : -1;
        };
        cu = mk.Add(kNight, "cu2409", 1, 0);
        cu2 = mk.Add(kNight, "cu2410", 1, 0);
        mk.SetClock(kNight, Dt(2024, 6, 6, 35, 0)); // Friday 11:00 of the trading day 6 June
        WriteDays(cu, 70000);
        WriteDays(cu2, 69000);
        SetQuote(cu, 70500);
        SetQuote(cu2, 69500);
    }
    void TearDown() override {
        GetViewServices().indexPlacement = nullptr;
        IndexLibrary.Clear();
    }
    // kBars day bars up to the day before the trading day, a gentle wave with volume.
    void WriteDays(STKPTR s, int32_t base) {
        std::vector<BAR> days;
        uint32_t t = MakePackedTime(2023, 1, 2);
        for (int k = 0; days.size() < kBars; ++k, t = PackedDateAddDay(t)) {
            const int32_t c = base + static_cast<int32_t>(800 * std::sin(k / 9.0)) + k * 3;
            BAR b{};
            b.time = t;
            b.open = c - 60 + (k % 5) * 30;
            b.close = c;
            b.high = std::max(b.open, b.close) + 50;
            b.low = std::min(b.open, b.close) - 50;
            b.volume = 1000 + (k % 13) * 100;
            b.openInterest = 5000;
            days.push_back(b);
        }
        const std::string path =
            plat::ResolvePath(BarFilePath(mk.M(kNight), s.GetInfo()->code, BAR_FILE_DAY));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string error;
        ASSERT_TRUE(WriteBarFile(path, days.data(), static_cast<int>(days.size()), &error)) << error;
        lastDay = days.back().time;
    }
    static void SetQuote(STKPTR s, uint32_t price) {
        STKQUOTE& q = *s.GetQuote();
        q = STKQUOTE{};
        q.prevSettle = price;
        q.prevClose = price;
        q.open = price;
        q.high = price;
        q.low = price;
        q.last = price;
        q.volume = 10;
        q.amount = 10.0 * price;
    }
    // A trade at a price with the day's volume, as the push client hands it on.
    static void Trade(STKPTR s, uint32_t price, double volume) {
        STKQUOTE& q = *s.GetQuote();
        q.last = price;
        q.high = std::max(q.high, price);
        q.low = std::min(q.low, price);
        q.volume = volume;
        q.amount = volume * price;
        CDataAgent::DispatchQuote(s, &q, QUOTE_FLAG_TRADE);
    }
    // A page with one K-line pane of three panes: K, VOL and MACD.
    TTechForm* Open(STKPTR s, int panes = 3, uint8_t period = CYCLE_DAY) {
        RegisterTechView();
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam) {
            if (msg == WM_UPDATE_SUBSCRIPTION) ++subscriptionUpdates;
            return plat::LResult(0);
        });
        GetPaneFrameHooks().frame = frame_;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(1600, 900);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TECH, &a);
        a.stock = s;
        a.period = period;
        TMultiViewChild* first = page->panes.GetAt(0);
        MVCDATA_16* d = first->paneData;
        d->chartPaneCount = static_cast<uint32_t>(panes);
        std::memset(d->paneIndicators, 0, sizeof d->paneIndicators);
        const char* names[] = {"K", "VOL", "MACD", "KDJ", "RSI", "OBV"};
        for (int i = 0; i < panes; ++i)
            std::strcpy(d->paneIndicators[i], names[i]);
        d->overlays[0].market = 0xFF;
        d->paneHeights[0] = 0;
        view = dynamic_cast<TTechForm*>(page->ReplaceView(first->node, a, 0, 0, 0));
        plat::RunUntil([this] { return view && view->ready; }, 3000);
        Settle();
        return view;
    }
    void Settle(int ms = 100) {
        plat::RunUntil([] { return false; }, ms);
        plat::ProcessPendingMessages();
    }
    QImage Save(const char* name) {
        Settle();
        QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save(QString::fromUtf8(XEMO_SHOT_DIR "/") + QString::fromUtf8(name) + QStringLiteral(".png"));
        return shot;
    }
    void Close() {
        page.reset();
        view = nullptr;
        GetPaneFrameHooks() = PaneFrameHooks();
        if (frame_) plat::DestroyWindow(frame_);
        frame_ = 0;
        ReleaseAllAgents();
    }
    ~TechViewTest() override { Close(); }
    const BAR& Last() const { return view->bars[view->barCount - 1]; }

    ViewSettings settings;
    ChartMarkets mk;
    ChartFiles files{mk};
    STKPTR cu, cu2;
    uint32_t lastDay = 0;
    std::unique_ptr<TMultiViewMain> page;
    TTechForm* view = nullptr;
    plat::WndHandle frame_ = 0;
    int subscriptionUpdates = 0;
};

TEST_F(TechViewTest, OpensDayBarsWithItsPanesAndTodaysBarFollowsTheQuotes) {
    Open(cu);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->PaneCount(), 3);
    EXPECT_STREQ(view->Chain(0)->name, "K");
    ASSERT_NE(view->Chain(0)->next, nullptr); // MA goes onto K
    EXPECT_STREQ(view->Chain(0)->next->name, "MA");
    // MA's lines take their colours after K's from scheme slot 3 on.
    EXPECT_EQ(view->Chain(0)->next->lines->color, static_cast<uint32_t>(DisplaySettings.colors[3]));
    EXPECT_STREQ(view->Chain(1)->name, "VOL");
    EXPECT_STREQ(view->Chain(2)->name, "MACD");
    EXPECT_NEAR(view->ratios[0], 0.6, 1e-9);
    EXPECT_NEAR(view->ratios[1], 0.16, 1e-9);
    EXPECT_EQ(view->activePane, 2);
    ASSERT_GE(view->barCount, static_cast<uint32_t>(kBars));
    EXPECT_EQ(view->bars[kBars - 1].time, lastDay);
    EXPECT_EQ(view->timeAxis.size(), view->barCount);
    // The last page: trunc(plot width x 0.93 / 6) bars from the end.
    EXPECT_EQ(view->FirstVisibleBar(),
              static_cast<int32_t>(view->barCount) - static_cast<int32_t>(view->PlotWidth() * 0.93 / 6));
    // Live: three trades move today's bar.
    Trade(cu, 70600, 20);
    Trade(cu, 70300, 35);
    Trade(cu, 70450, 50);
    Settle();
    ASSERT_EQ(view->barCount, static_cast<uint32_t>(kBars + 1));
    EXPECT_EQ(Last().close, 70450);
    EXPECT_EQ(Last().high, 70600);
    EXPECT_EQ(Last().low, 70300);
    EXPECT_DOUBLE_EQ(Last().volume, 50);
    // The main pane is recalculated at once; the sub-chart panes at the next indicator tick.
    EXPECT_TRUE(view->catchUpPending);
    view->Notify(NOTIFY_TIMER, STKPTR(), TIMER_INDEX, 0);
    EXPECT_FALSE(view->catchUpPending);
    const CQzIndexVariable* vol = view->Chain(1)->lines;
    ASSERT_NE(vol, nullptr);
    EXPECT_DOUBLE_EQ(vol->GetValue(view->barCount - 1), 50);
    Save("tech_day");
}

TEST_F(TechViewTest, ArrowsHomeEndMoveTheCursorAndUpDownZoom) {
    Open(cu);
    const uint32_t zoom = view->ZoomLevel();
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->ZoomLevel(), zoom + 1);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->ZoomLevel(), zoom - 1);
    QTest::keyClick(view, Qt::Key_Left); // the crosshair comes up on the last visible bar
    const int32_t last = static_cast<int32_t>(view->timeAxis.size()) - 1;
    EXPECT_TRUE(view->crosshairOn);
    EXPECT_EQ(view->cursorBar, last);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->cursorBar, last - 1);
    // Home and End move the crosshair to the page's first and last bar; with Ctrl or Shift they scroll to
    // the oldest bars or back to the newest page, with the crosshair or without it.
    const int32_t lastPage = view->FirstVisibleBar();
    ASSERT_GT(lastPage, 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int32_t cursor; // -2: unchecked, -3: the last bar that fits the plot from bar 0
        int32_t stored; // the stored first visible bar
        bool crosshair;
    };
    const Step steps[] = {
        {Qt::Key_Home, Qt::NoModifier, lastPage, -1, true},
        {Qt::Key_End, Qt::NoModifier, last, -1, true},
        {Qt::Key_Home, Qt::ControlModifier, -2, 0, true},
        {Qt::Key_Home, Qt::NoModifier, 0, 0, true},
        {Qt::Key_Right, Qt::NoModifier, 1, 0, true},
        {Qt::Key_End, Qt::NoModifier, -3, 0, true}, // the last bar of the first page
        {Qt::Key_End, Qt::ShiftModifier, -2, -1, true},
        {Qt::Key_End, Qt::NoModifier, last, -1, true},
        {Qt::Key_Escape, Qt::NoModifier, -1, -1, false},
        {Qt::Key_Home, Qt::NoModifier, -1, -1, false}, // no crosshair: nothing
        {Qt::Key_End, Qt::NoModifier, -1, -1, false},
        {Qt::Key_Home, Qt::ShiftModifier, -1, 0, false},
        {Qt::Key_End, Qt::ControlModifier, -1, -1, false},
    };
    int n = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        QTest::keyClick(view, st.key, st.modifiers);
        if (st.cursor == -3)
            EXPECT_EQ(view->cursorBar,
                      static_cast<int32_t>(view->PlotWidth() / TechPitch(view->ZoomLevel())) - 1);
        else if (st.cursor != -2)
            EXPECT_EQ(view->cursorBar, st.cursor);
        EXPECT_EQ(view->firstVisible, st.stored);
        EXPECT_EQ(view->crosshairOn, st.crosshair);
    }
    // The zoom level beyond the table or equal to the current one changes nothing.
    view->SetZoomLevel(29);
    EXPECT_EQ(view->ZoomLevel(), zoom - 1);
}

TEST_F(TechViewTest, F8StepsThroughThePeriodsInTheSavedOrder) {
    Open(cu);
    const uint8_t order[] = {CYCLE_DAY, CYCLE_MIN5, CYCLE_WEEK, CYCLE_MIN60};
    for (int i = 0; i < kPeriodCount; ++i) {
        PeriodOrder[i] = i < 4 ? order[i] : static_cast<uint8_t>(i);
        PeriodVisible[i] = i < 4;
    }
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_EQ(view->attr.period, CYCLE_MIN5);
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_EQ(view->attr.period, CYCLE_WEEK);
    EXPECT_LT(view->barCount, static_cast<uint32_t>(kBars));
    QTest::keyClick(view, Qt::Key_F8);
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_EQ(view->attr.period, CYCLE_DAY);
    EXPECT_GE(view->barCount, static_cast<uint32_t>(kBars));
    LoadCycleOrder();
}

TEST_F(TechViewTest, AnyMinutesAsksForTheCountAndACancelChangesNothing) {
    Open(cu);
    int asked = 0;
    int answer = 0;
    view->askPeriodCount = [&](const char*, const char*, int) {
        ++asked;
        return answer;
    };
    view->ChangePeriodTo(CYCLE_ANY_MINUTES);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view->attr.period, CYCLE_DAY);
    answer = 7;
    view->ChangePeriodTo(CYCLE_ANY_MINUTES);
    EXPECT_EQ(view->attr.period, CYCLE_ANY_MINUTES);
    EXPECT_EQ(view->attr.topRowOrDays, 7);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "LastAnyMin", 1), 7);
    view->ChangePeriodTo(CYCLE_DAY);
    view->ChangePeriodTo(CYCLE_DAY); // the current period again: nothing
    EXPECT_EQ(asked, 2);
}

TEST_F(TechViewTest, TheAnyPeriodPromptTakesAtMostTenCharacters) {
    Open(cu);
    struct Row {
        int period;
        const char* typed;
        const char* kept;
    };
    const Row rows[] = {{CYCLE_ANY_MINUTES, "9999999999123", "9999999999"},
                        {CYCLE_ANY_DAYS, "12abcdefghijk", "12abcdefgh"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        view->ChangePeriodTo(CYCLE_DAY);
        std::string shown;
        bool found = false;
        QTimer poll;
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = dynamic_cast<QInputDialog*>(QApplication::activeModalWidget());
            auto* edit = box ? box->findChild<QLineEdit*>() : nullptr;
            if (!edit) {
                if (++tries > 500 && QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            poll.stop();
            found = true;
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(r.typed));
            shown = edit->text().toStdString();
            box->accept();
        });
        poll.start(10);
        view->ChangePeriodTo(r.period);
        poll.stop();
        ASSERT_TRUE(found) << "the prompt was not shown";
        EXPECT_EQ(shown, r.kept);
        EXPECT_EQ(view->attr.period, r.period);
    }
}

TEST_F(TechViewTest, IndicatorPanesAreAddedReplacedRemovedAndReordered) {
    Open(cu, 1);
    EXPECT_EQ(view->PaneCount(), 1);
    view->AddIndicator("MACD", true);
    ASSERT_EQ(view->PaneCount(), 2);
    EXPECT_EQ(view->activePane, 1);
    EXPECT_NEAR(view->ratios[0], 0.6, 1e-9);
    EXPECT_NEAR(view->ratios[1], 0.4, 1e-9);
    view->AddIndicator("RSI", true);
    EXPECT_EQ(view->PaneCount(), 2);
    EXPECT_STREQ(view->Chain(1)->name, "RSI");
    EXPECT_STREQ(view->attr.paneIndicators[1], "RSI");
    view->AddIndicator("MA", true); // already on K
    view->AddIndicator("BOLL", true);
    int overlays = 0;
    for (CQzIndex* c = view->Chain(0)->next; c; c = c->next)
        ++overlays;
    EXPECT_EQ(overlays, 2);
    view->AddIndicator("K", true); // the main indicator it already shows
    EXPECT_STREQ(view->Chain(0)->name, "K");
    view->SetPaneCount(4);
    ASSERT_EQ(view->PaneCount(), 4);
    const std::string second = view->Chain(2)->name, third = view->Chain(3)->name;
    view->SwapPanes(2, 3);
    EXPECT_EQ(view->Chain(2)->name, third);
    EXPECT_EQ(view->Chain(3)->name, second);
    view->RemovePane(1);
    ASSERT_EQ(view->PaneCount(), 3);
    EXPECT_EQ(view->Chain(1)->name, third);
    double sum = 0;
    for (int i = 0; i < view->PaneCount(); ++i)
        sum += view->ratios[i];
    EXPECT_NEAR(sum, 1.0, 1e-9);
    // An indicator the library lacks (the special ones among them) changes nothing and asks for nothing.
    Settle();
    const int posted = subscriptionUpdates;
    view->AddIndicator("JZBD", true);
    EXPECT_EQ(view->PaneCount(), 3);
    Settle();
    EXPECT_EQ(subscriptionUpdates, posted);
}

TEST_F(TechViewTest, ParametersArePerPeriodAndReadBack) {
    Open(cu, 2);
    CQzIndex* vol = view->Chain(1);
    ASSERT_GT(vol->paramCount, 0u);
    CQzIndexParam p = *vol->GetParam(0);
    const double shipped = p.value;
    p.value = shipped + 3;
    vol->SetParam(0, p);
    vol->SaveParamValues(CYCLE_DAY);
    Close();
    Open(cu, 2);
    EXPECT_DOUBLE_EQ(view->Chain(1)->GetParam(0)->value, shipped + 3);
    view->ChangePeriodTo(CYCLE_WEEK); // another period keeps the library's values
    EXPECT_DOUBLE_EQ(view->Chain(1)->GetParam(0)->value, shipped);
    view->ChangePeriodTo(CYCLE_DAY);
    EXPECT_DOUBLE_EQ(view->Chain(1)->GetParam(0)->value, shipped + 3);
}

TEST_F(TechViewTest, AClickSelectsAnIndicatorLineAndDeleteRemovesItsPane) {
    Open(cu, 3);
    Settle();
    // Find a pixel on the MACD pane's DIF line at the last visible bar.
    const auto geo = view->PaneGeometries();
    const TechPaneGeometry& g = geo[2];
    CQzIndex* macd = view->Chain(2);
    const uint32_t bar = g.first + g.visible - 5;
    const int x = g.X(bar);
    const double v = macd->lines->GetValue(bar);
    const plat::Rect plot{g.plot.left, g.plot.top - kTechCaptionHeight, g.plot.right, g.plot.bottom};
    IndexPanel panel(plot, g.first, g.visible, g.times, g.timeCount, g.bars, g.barCount, false);
    panel.minimum = view->paneRanges[2][0];
    panel.maximum = view->paneRanges[2][1];
    const int y = panel.Row(v);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_TRUE(macd->selected);
    EXPECT_EQ(view->SelectedIndicator(), macd);
    // The pane goes only when the question is answered Yes.
    settings.boxes.clear();
    settings.answer = plat::IDNO;
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(settings.boxes.size(), 1u);
    EXPECT_EQ(settings.boxes[0], "删除副图？  ");
    EXPECT_EQ(view->PaneCount(), 3);
    settings.answer = plat::IDYES;
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->PaneCount(), 2);
    EXPECT_STREQ(view->Chain(1)->name, "VOL");
}

TEST_F(TechViewTest, DraggingASplitterResizesThePanes) {
    Open(cu, 3);
    const int y = view->paneRects[1].top;
    const int before = view->paneRects[0].bottom - view->paneRects[0].top;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(400, y + 60), QPointF(400, y + 60), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, y + 60));
    EXPECT_EQ(view->paneRects[0].bottom - view->paneRects[0].top, before + 60);
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += view->ratios[i];
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_GT(view->ratios[0], 0.6);
}

TEST_F(TechViewTest, AnOverlayJoinsTheMainPaneOnceAndLeavesWithEscape) {
    Open(cu);
    view->AddOverlay(cu2, false, true);
    view->AddOverlay(cu2, false, true);
    EXPECT_EQ(view->OverlayListCount(), 1);
    ASSERT_NE(view->overlays->indicators, nullptr);
    EXPECT_STREQ(static_cast<CQzIndex*>(view->overlays->indicators)->name, "K");
    // The overlay's lines take scheme slot 4.
    const CQzIndexVariable* l = static_cast<CQzIndex*>(view->overlays->indicators)->lines;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->color, 4u);
    Save("tech_overlay");
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->overlays, nullptr);
}

TEST_F(TechViewTest, ArbitragePairShowsTheDifferenceAndBecomesAnOverlay) {
    Open(cu);
    view->StartArbitrage(cu2, 3, 1, true);
    ASSERT_TRUE(view->IsArbitrage());
    const CQzIndexVariable* diff = view->Chain(0)->lines;
    ASSERT_NE(diff, nullptr);
    // Both series share their days: close minus close, in price units.
    const uint32_t i = 10;
    const void* rec = nullptr;
    int count = 0;
    ASSERT_TRUE(CDataAgent::GetRecords(view->overlays->barAgent, &rec, &count));
    ASSERT_GT(count, 10);
    const BAR* p = static_cast<const BAR*>(rec);
    EXPECT_DOUBLE_EQ(diff->GetValue(i), view->bars[i].close - p[i].close);
    view->AddOverlay(cu2, false, true);
    EXPECT_FALSE(view->IsArbitrage());
    EXPECT_EQ(view->OverlayListCount(), 1);
    EXPECT_STREQ(view->Chain(0)->name, "K");
}

TEST_F(TechViewTest, FiveMinuteBarsFromTheMinuteFile) {
    std::vector<BAR> bars;
    for (int d = 0; d < 3; ++d)
        for (int k = 0; k < 45; ++k) {
            const int minutes = 9 * 60 + 5 * (k + 1);
            BAR b{};
            b.time = MakePackedTime(2024, 6, 3 + d, minutes / 60, minutes % 60);
            b.close = 70000 + static_cast<int32_t>(300 * std::sin((d * 45 + k) / 7.0));
            b.open = b.close - 40;
            b.high = b.close + 30;
            b.low = b.open - 30;
            b.volume = 100 + k;
            bars.push_back(b);
        }
    const std::string path = plat::ResolvePath(BarFilePath(mk.M(kNight), "cu2409", BAR_FILE_MIN5));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteBarFile(path, bars.data(), static_cast<int>(bars.size()), nullptr));
    Open(cu, 3, CYCLE_MIN5);
    EXPECT_GE(view->barCount, bars.size());
    EXPECT_EQ(view->bars[0].time, bars[0].time);
    Save("tech_min5");
}

} // namespace

namespace {

using namespace chartt;

TEST_F(TechViewTest, IntervalStatisticsOfTheVisibleBarsAreHighlightedAndStepped) {
    Open(cu);
    Trade(cu, 70600, 20);
    Settle();
    const int32_t first = view->FirstVisibleBar();
    const int32_t last = first + view->VisibleBarCount() - 1;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<TZoneStatDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        double volume = 0;
        int32_t high = INT32_MIN;
        for (int32_t k = first; k <= last; ++k) {
            volume += view->bars[k].volume;
            high = std::max(high, view->bars[k].high);
        }
        EXPECT_EQ(dlg->stats.count, static_cast<uint32_t>(last - first + 1));
        EXPECT_EQ(dlg->figures[4]->text().toStdString(), std::to_string(static_cast<long long>(volume)));
        EXPECT_EQ(dlg->figures[1]->text().toInt(), high);
        EXPECT_EQ(dlg->amountLabel->text().toStdString(), "仓差"); // a futures market
        plat::RunUntil([&] { return view->zoneFrom != 0; }, 2000);
        EXPECT_EQ(view->zoneFrom, view->timeAxis[first]);
        EXPECT_EQ(view->zoneTo, view->timeAxis[last]);
        // The start one bar later; the end cannot pass the last bar.
        EXPECT_TRUE(dlg->Step(0, true));
        EXPECT_FALSE(dlg->Step(1, true));
        plat::RunUntil([&] { return view->zoneFrom == view->timeAxis[first + 1]; }, 2000);
        EXPECT_EQ(view->zoneFrom, view->timeAxis[first + 1]);
        EXPECT_EQ(dlg->stats.count, static_cast<uint32_t>(last - first));
        Save("tech_zone_stats");
        checked = true;
        dlg->reject();
    });
    view->NZoneStatClick();
    EXPECT_TRUE(checked);
    EXPECT_EQ(view->zoneFrom, 0u);
}

// The chart goes while its statistics are open (its pane given another view, or its page closed): the
// dialog goes with it, and the menu command that opened it returns without touching the chart again;
// another chart then opens its own statistics.
TEST_F(TechViewTest, IntervalStatisticsCloseWithTheirChart) {
    enum How { kViewReplaced, kPageClosed };
    for (const How how : {kViewReplaced, kPageClosed}) {
        SCOPED_TRACE(how == kViewReplaced ? "the pane given another view" : "the page closed");
        Open(cu);
        QPointer<TTechForm> chart(view);
        QPointer<QDialog> shown;
        QTimer::singleShot(0, [&] {
            shown = dynamic_cast<TZoneStatDlg*>(QApplication::activeModalWidget());
            ASSERT_FALSE(shown.isNull());
            // A live trade waits for the paint tick while the chart goes.
            Trade(cu, 70800, 30);
            if (how == kPageClosed) {
                page.reset();
                return;
            }
            VIEW_ATTR_15 a;
            SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
            a.stock = cu;
            page->ReplaceView(page->panes.GetAt(0)->node, a, 0, 0, 0);
        });
        chart->NZoneStatClick();
        EXPECT_TRUE(chart.isNull()) << "the chart is gone";
        EXPECT_TRUE(shown.isNull()) << "its statistics went with it";
        Settle();
    }
    // The statistics of a chart opened afterwards.
    Open(cu2);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<TZoneStatDlg*>(QApplication::activeModalWidget());
        opened = dlg != nullptr;
        if (dlg) dlg->reject();
    });
    view->NZoneStatClick();
    EXPECT_TRUE(opened);
}

// 区间换手 of the interval statistics: shown for the securities of the markets that carry finance records
// (Shanghai, Shenzhen), hidden elsewhere; the volume of the interval over the floating shares (in 10 000
// shares, the volume in lots of 100) as a percentage, left empty when the security has no floating shares.
TEST_F(TechViewTest, IntervalTurnoverIsTheVolumeOverTheFloatingSharesOfAShare) {
    struct Case {
        const char* what;
        int market;
        float floatShares;
        std::vector<double> volumes; // of three day bars
        bool shown;
        const char* whole;    // the three bars
        const char* firstTwo; // the end a bar earlier
    };
    const Case cases[] = {
        {"a share whose volume equals its floating shares",
         kStocks,
         85000,
         {30000, 20000, 35000},
         true,
         "1.00%",
         "0.59%"},
        {"a share of a larger float", kStocks, 120000, {1200, 2400, 8400}, true, "0.10%", "0.03%"},
        {"a heavily traded share", kStocks, 500, {4000, 6000, 2500}, true, "25.00%", "20.00%"},
        {"a share without floating shares", kStocks, 0, {1000, 2000, 3000}, true, "", ""},
        {"a futures contract", kNight, 85000, {30000, 20000, 35000}, false, "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = "T" + std::to_string(n++);
        const STKPTR s = mk.Add(c.market, code.c_str(), 100, 2);
        if (STKFINANCE* f = mk.M(c.market).finance) f[s.index].floatShares = c.floatShares;
        std::vector<BAR> bars(3);
        for (int k = 0; k < 3; ++k) {
            bars[k].time = MakePackedTime(2024, 6, 3 + k);
            bars[k].open = bars[k].close = 1000 + k;
            bars[k].high = 1010 + k;
            bars[k].low = 990 + k;
            bars[k].volume = c.volumes[k];
        }
        const uint32_t count = 3;
        TZoneStatDlg dlg(nullptr, 0, &count, bars[2].time, bars[0].time, bars.data(), 7, s);
        EXPECT_EQ(dlg.turnoverLabel->isHidden(), !c.shown);
        EXPECT_EQ(dlg.figures[9]->isHidden(), !c.shown);
        EXPECT_EQ(dlg.figures[9]->text().toStdString(), c.whole);
        ASSERT_TRUE(dlg.Step(1, false)); // the end one bar earlier
        EXPECT_EQ(dlg.countLabel->text().toStdString(), "共2个");
        EXPECT_EQ(dlg.figures[9]->text().toStdString(), c.firstTwo);
    }
}

// Chooses, with the keyboard, the first item whose text starts with caption in the next pop-up menu that
// opens; a greyed item is not chosen and the menu is dismissed.
void ChooseInNextMenu(const QString& caption) {
    QTimer::singleShot(50, [caption] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu opened";
        for (QAction* a : menu->actions())
            if (a->text().startsWith(caption) && a->isEnabled()) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
}

// The page closed while one of the chart's menus is open (the frame quitting under it): the menus end with
// their view, nothing is freed twice and nothing of the closed view is used.
TEST_F(TechViewTest, ThePageClosedUnderAnOpenMenu) {
    for (int which = 0; which < 2; ++which) {
        Open(cu);
        bool closed = false;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no menu opened";
            page.reset();
            view = nullptr;
            closed = true;
            if (QWidget* still = QApplication::activePopupWidget()) still->close();
        });
        if (which == 0)
            view->ShowPopupMenu(100, 100);
        else
            view->OverlayPickMenu();
        EXPECT_TRUE(closed);
        Close();
    }
}

TEST_F(TechViewTest, LogarithmicAxisDrawsTheMainPaneAndGivesTheLinesItsMapping) {
    Open(cu);
    ASSERT_TRUE(view->SetAxisMode(2));
    auto geo = view->PaneGeometries();
    ASSERT_EQ(geo.size(), 3u);
    EXPECT_TRUE(geo[0].logarithmic);
    EXPECT_FALSE(geo[1].logarithmic) << "only the price pane";
    const TechPaneGeometry& g = geo[0];
    // The geometric mean of the range lies in the middle of the plot, and the mapping runs both ways.
    const double mid = std::sqrt(g.minimum * g.maximum);
    EXPECT_NEAR(g.Y(mid), (g.plot.top + g.plot.bottom) / 2, 1);
    EXPECT_NEAR(g.Value(g.Y(mid)), mid, (g.maximum - g.minimum) / 100);
    // The candles are drawn on the same mapping: the high of a visible bar sits on its logarithmic row.
    const uint32_t bar = g.first + g.visible / 2;
    IndexPanel panel(view->PaneGeometries()[0].plot, g.first, g.visible, g.times, g.timeCount, g.bars,
                     g.barCount, false);
    panel.rect.top -= kTechCaptionHeight;
    panel.minimum = g.minimum;
    panel.maximum = g.maximum;
    panel.logarithmic = true;
    const int x = g.X(bar);
    const int yHigh = panel.Row(view->bars[bar].high);
    EXPECT_NE(view->Surface().GetPixel(x, yHigh + 1), static_cast<plat::Color>(DisplaySettings.colors[0]));
    EXPECT_EQ(view->Surface().GetPixel(x, yHigh - 3), static_cast<plat::Color>(DisplaySettings.colors[0]));
    Save("tech_log");
    view->SetAxisMode(0);
    EXPECT_FALSE(view->PaneGeometries()[0].logarithmic);
}

TEST_F(TechViewTest, PageKeysStepTheSecurityAndLoadItOnRelease) {
    Open(cu);
    const uint32_t before = view->attr.stock.GetKey();
    QTest::keyPress(view, Qt::Key_PageDown);
    EXPECT_NE(view->attr.stock.GetKey(), before);
    EXPECT_TRUE(view->stockStepping) << "nothing loads while the key is held";
    QTest::keyRelease(view, Qt::Key_PageDown);
    EXPECT_FALSE(view->stockStepping);
    EXPECT_EQ(view->attr.stock.GetKey(), cu2.GetKey());
    Settle();
    ASSERT_GT(view->barCount, 10u);
    EXPECT_EQ(view->bars[0].close, 69000 + 0); // cu2's first day
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(view->attr.stock.GetKey(), cu.GetKey());
}

// The frame's zoom buttons and page cycling reach the chart as notifications; it takes them as the Up,
// Down and Page Down keys.
TEST_F(TechViewTest, ZoomAndPageCyclingNotificationsActAsTheirKeys) {
    Open(cu);
    const uint32_t zoom = view->ZoomLevel();
    EXPECT_EQ(view->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0), 1);
    Settle();
    EXPECT_EQ(view->ZoomLevel(), zoom + 1);
    view->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    view->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    Settle();
    EXPECT_EQ(view->ZoomLevel(), zoom - 1);
    // Other timer ticks change nothing; the page tick steps to the next security and loads it.
    view->Notify(NOTIFY_TIMER, STKPTR(), TIMER_SORT, 0);
    view->Notify(NOTIFY_TIMER, STKPTR(), TIMER_REFRESH, 0);
    Settle();
    EXPECT_EQ(view->attr.stock.GetKey(), cu.GetKey());
    view->Notify(NOTIFY_TIMER, STKPTR(), TIMER_PAGE, 0);
    Settle();
    EXPECT_EQ(view->attr.stock.GetKey(), cu2.GetKey());
    EXPECT_FALSE(view->stockStepping);
    ASSERT_GT(view->barCount, 10u);
    EXPECT_EQ(view->bars[0].close, 69000 + 0); // cu2's first day
}

// A new colour scheme reaches the indicator lines without colours of their own: the first such line of
// each pane takes COLOR04 again, and is drawn in it.
TEST_F(TechViewTest, ANewColourSchemeRecoloursTheIndicatorLines) {
    Open(cu);
    auto firstLine = [this](int pane) -> CQzIndexVariable* {
        for (CQzIndex* c = view->Chain(pane); c; c = c->next)
            for (CQzIndexVariable* l = c->lines; l; l = l->next)
                if ((l->flags & LINE_DRAWN) && !(l->flags & LINE_OWN_COLOR) && l->style == STYLE_LINE) return l;
        return nullptr;
    };
    ASSERT_NE(firstLine(0), nullptr) << "MA over K";
    ASSERT_NE(firstLine(2), nullptr) << "MACD's DIF";
    const uint32_t old = DisplaySettings.colors[3];
    EXPECT_EQ(firstLine(0)->color, old);
    DisplaySettings.colors[3] = 0x20C0F0;
    view->ApplyDisplaySettings();
    Settle();
    EXPECT_EQ(firstLine(0)->color, 0x20C0F0u);
    EXPECT_EQ(firstLine(2)->color, 0x20C0F0u);
    int drawn = 0;
    const auto g = view->PaneGeometries()[0];
    for (int y = g.plot.top; y < g.plot.bottom; ++y)
        for (int x = g.plot.left; x < g.plot.right; ++x)
            drawn += view->Surface().GetPixel(x, y) == 0x20C0F0;
    EXPECT_GT(drawn, 20) << "MA drawn in the new colour";
    DisplaySettings.colors[3] = old;
    view->ApplyDisplaySettings();
}

TEST_F(TechViewTest, ShiftAndCtrlArrowsScrollByHalfAPageAndByThePageLessFive) {
    Open(cu);
    // The steps count the bars the plot holds, also on the last page, which shows fewer.
    const int32_t v = static_cast<int32_t>(view->PlotWidth() / TechPitch(view->ZoomLevel()));
    ASSERT_GT(v, view->VisibleBarCount());
    const int32_t last = view->FirstVisibleBar();
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->FirstVisibleBar(), last - v / 2);
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(view->FirstVisibleBar(), std::max(0, last - v / 2 - (v - 5)));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(view->firstVisible, -1) << "back on the last page";
    EXPECT_FALSE(view->crosshairOn) << "scrolling moves no cursor";
}

TEST_F(TechViewTest, EnterAndDoubleClickToggleTheCrosshairAndMaximiseASubPane) {
    Open(cu);
    view->attr.propertyFlags |= PROP_NO_ENTER_CYCLE;
    QCursor::setPos(view->mapToGlobal(QPoint(600, view->paneRects[0].top + 100)));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(view->crosshairOn);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, view->paneRects[0].top + 50));
    EXPECT_FALSE(view->crosshairOn);
    const int mainHeight = view->paneRects[0].bottom - view->paneRects[0].top;
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, view->paneRects[2].top + 30));
    EXPECT_TRUE(view->paneMaximised);
    EXPECT_LE(view->paneRects[1].bottom - view->paneRects[1].top, 1) << "VOL folded away";
    EXPECT_EQ(view->paneRects[0].bottom - view->paneRects[0].top, mainHeight);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, view->paneRects[2].top + 30));
    EXPECT_FALSE(view->paneMaximised);
    EXPECT_GT(view->paneRects[1].bottom - view->paneRects[1].top, 50);
}

TEST_F(TechViewTest, RubberBandZoomsToTheBandAndShortBandsOnlyVanish) {
    Open(cu);
    int asked = 0;
    view->chooseBandCommand = [&](int, int, bool withStats) {
        ++asked;
        EXPECT_TRUE(withStats);
        return 1;
    };
    const int y = view->paneRects[0].top + 80;
    auto drag = [&](int x0, int x1) {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(x1, y + 40), QPointF(x1, y + 40), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        EXPECT_TRUE(view->bandDrawn);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y + 40));
        EXPECT_FALSE(view->bandActive);
    };
    const uint32_t zoom = view->ZoomLevel();
    drag(700, 700 + 3 * static_cast<int>(TechPitch(zoom))); // 3 bars: no menu, no zoom
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(view->ZoomLevel(), zoom);
    const int32_t first = view->FirstVisibleBar();
    const int x0 = 300, x1 = 300 + 20 * static_cast<int>(TechPitch(zoom)); // 20 bars
    const int32_t start = first + TechSlotAt(x0, view->PaneGeometries()[0].plot.left, zoom);
    drag(x0, x1);
    EXPECT_EQ(asked, 1);
    // The largest level whose pitch fits plot width / 20 bars, starting at the band's first bar.
    uint32_t want = 0;
    for (uint32_t l = 0; l < kTechZoomLevels; ++l)
        if (TechPitch(l) <= view->PlotWidth() / 20.0) want = l;
    EXPECT_EQ(view->ZoomLevel(), want);
    EXPECT_EQ(view->FirstVisibleBar(), start);
}

TEST_F(TechViewTest, TheOverlayLinkOpensThePickMenu) {
    Open(cu);
    Settle();
    view->AddOverlay(cu2, false, true);
    ASSERT_EQ(view->OverlayListCount(), 1);
    Settle();
    const plat::Rect link = view->overlayLink;
    ASSERT_GT(link.right, link.left);
    // The current overlay is listed, checked: choosing it removes it.
    ChooseInNextMenu(QString::fromUtf8("cu2410"));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(link.left + 3, link.top + 3));
    EXPECT_EQ(view->overlays, nullptr);
    // Without overlays 取消叠加 is greyed and choosing it changes nothing.
    ChooseInNextMenu(QString::fromUtf8("取消叠加"));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(link.left + 3, link.top + 3));
    EXPECT_EQ(view->overlays, nullptr);
}

TEST_F(TechViewTest, ExRightsMarksTooltipsAndTheTimeCycleBox) {
    Open(cu);
    const auto g = view->PaneGeometries()[0];
    const uint32_t bar = g.first + 10;
    WeightRecord w{};
    w.date = view->timeAxis[bar] & ~0x7FFu;
    w.dividend = 50;
    view->weights.push_back(w);
    view->Redraw();
    const int x = g.X(bar), base = view->paneRects[0].bottom - 3;
    const auto mark = static_cast<plat::Color>(DisplaySettings.colors[19]);
    EXPECT_EQ(view->Surface().GetPixel(x, base - 5), mark) << "the triangle's middle column";
    EXPECT_NE(view->Surface().GetPixel(x - 3, base - 2), mark) << "its outer columns are one pixel high";
    EXPECT_NE(view->Surface().GetPixel(g.X(bar + 1), base - 2), mark);
    // Resting on the mark shows the record; beside it nothing.
    view->ShowTipAt(x, base - 2);
    EXPECT_FALSE(view->tipText.empty());
    view->ShowTipAt(g.X(bar + 3), base - 2);
    EXPECT_TRUE(view->tipText.empty());
    // 螺历: the box follows the cursor bar over the main pane.
    EXPECT_TRUE(view->SetTimeCycleMarks(true));
    QImage shot = Save("tech_luoli");
    EXPECT_GT(view->luoliRect.right - view->luoliRect.left, 50);
    EXPECT_EQ(view->luoliRect.top, view->paneRects[0].top + kTechCaptionHeight);
    view->SetTimeCycleMarks(false);
    Settle();
    EXPECT_EQ(view->luoliRect.right, view->luoliRect.left);
}

TEST(CycleOrderDialog, MovesChecksAndSavesTheOrderOfF8) {
    ViewSettings settings;
    LoadCycleOrder();
    TCycleOrder dlg(nullptr);
    QListWidget* l = dlg.XPCheckListBox1;
    ASSERT_EQ(l->count(), kPeriodCount);
    EXPECT_EQ(l->item(0)->text().toStdString(), "闪电图");
    EXPECT_EQ(l->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(l->item(1)->text().toStdString(), "1分钟");
    // 上移 on the first item and 下移 on the last change nothing; 下移 moves 1分钟 below 3分钟.
    l->item(0)->setSelected(true);
    dlg.XPButton1Click();
    EXPECT_EQ(l->item(0)->text().toStdString(), "闪电图");
    l->clearSelection();
    l->item(1)->setSelected(true);
    dlg.XPButton2Click();
    EXPECT_EQ(l->item(1)->text().toStdString(), "3分钟");
    EXPECT_EQ(l->item(2)->text().toStdString(), "1分钟");
    // One checked period is refused with a warning, and nothing is written.
    for (int i = 0; i < l->count(); ++i)
        l->item(i)->setCheckState(i == 2 ? Qt::Checked : Qt::Unchecked);
    EXPECT_FALSE(dlg.XPButton3Click());
    ASSERT_EQ(settings.boxes.size(), 1u);
    EXPECT_NE(settings.boxes[0].find("请至少勾选 2 种周期"), std::string::npos);
    l->item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dlg.XPButton3Click());
    EXPECT_EQ(PeriodOrder[1], CYCLE_MIN3);
    EXPECT_EQ(PeriodOrder[2], CYCLE_MIN1);
    EXPECT_EQ(PeriodVisible[2], 1);
    EXPECT_EQ(PeriodVisible[1], 0);
    const std::string saved = ConfigureMgr::Instance()->GetString(CFG_SETTING, "Parameter", "CycleOrder", "");
    EXPECT_EQ(saved.substr(0, 6), "0T,03,");
    LoadCycleOrder();
    EXPECT_EQ(PeriodOrder[2], CYCLE_MIN1);
}

} // namespace

namespace {

using namespace chartt;

TEST_F(TechViewTest, IndicatorCommandsSayWhyTheyCannotRunAndHandTheRestToTheDialogs) {
    Open(cu, 2);
    settings.boxes.clear();
    view->IndexParameters(); // nothing selected
    view->EditFormula();
    ASSERT_EQ(settings.boxes.size(), 2u);
    EXPECT_NE(settings.boxes[0].find("请先选中要修改参数的指标"), std::string::npos);
    EXPECT_NE(settings.boxes[1].find("请先选中要修改的指标"), std::string::npos);
    view->Chain(0)->selected = true; // K: a price-bar style
    view->EditFormula();
    EXPECT_NE(settings.boxes.back().find("指标 K 不可修改"), std::string::npos);
    view->Chain(0)->selected = false;
    // The parameters dialog, where installed, gets the selected indicator and the chart's period.
    CQzIndex* seen = nullptr;
    uint8_t period = 0;
    GetTechIndicatorDialogs().parameters = [&](QWidget*, CQzIndex* idx, uint8_t p, bool* all) {
        seen = idx;
        period = p;
        *all = false;
        return true;
    };
    view->Chain(1)->selected = true;
    view->IndexParameters();
    EXPECT_EQ(seen, view->Chain(1));
    EXPECT_EQ(period, CYCLE_DAY);
    GetTechIndicatorDialogs() = TechIndicatorDialogs();
    // In an arbitrage chart the main pane's pseudo-indicator takes no parameters.
    view->Chain(1)->selected = false;
    view->StartArbitrage(cu2, 3, 0, true);
    view->Chain(0)->selected = true;
    view->IndexParameters();
    EXPECT_NE(settings.boxes.back().find("套利分析无需设置参数"), std::string::npos);
}

} // namespace

namespace {

using namespace chartt;

std::string LabelText(TTechForm* v, int n) {
    return v->BarInfoLabel(n)->text().toStdString();
}
plat::Color LabelColour(TTechForm* v, int n) {
    const QColor c = v->BarInfoLabel(n)->palette().color(QPalette::WindowText);
    return plat::Rgb(c.red(), c.green(), c.blue());
}
plat::Color Pixel(const QImage& shot, int x, int y) {
    const QRgb p = shot.pixel(x, y);
    return plat::Rgb(qRed(p), qGreen(p), qBlue(p));
}
plat::Color Colour(int slot) {
    return static_cast<plat::Color>(DisplaySettings.colors[slot]);
}
// Whether some pixel of the rectangle has exactly this colour.
bool HasColour(const QImage& shot, const plat::Rect& r, plat::Color c) {
    for (int y = std::max(0, r.top); y < std::min(shot.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(shot.width(), r.right); ++x)
            if (Pixel(shot, x, y) == c) return true;
    return false;
}
void MoveMouse(QWidget* w, int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

TEST_F(TechViewTest, TheDataWindowShowsTheCursorBarAndFollowsThePointer) {
    Open(cu);
    const auto g = view->PaneGeometries()[0];
    const uint32_t bar = g.first + g.visible - 10;
    const int y = view->paneRects[0].top + 80;
    EXPECT_FALSE(view->BarInfoBoxShown());
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(g.X(bar), y));
    ASSERT_TRUE(view->crosshairOn);
    ASSERT_EQ(view->cursorBar, static_cast<int32_t>(bar));
    ASSERT_TRUE(view->BarInfoBoxShown());
    // Over the price axis (on the left), below the title row and the main pane's caption line.
    const QWidget* box = view->BarInfoLabel(11)->parentWidget();
    EXPECT_EQ(box->x(), view->chartRect.left + 1);
    EXPECT_EQ(box->y(), view->chartRect.top + 18 + 17);
    // A day chart of a settled contract carries the settlement row.
    EXPECT_TRUE(view->BarInfoLabel(20)->isVisibleTo(box));
    EXPECT_EQ(box->height(), view->BarInfoLabel(20)->y() + view->BarInfoLabel(20)->height() + 3);
    auto check = [&](uint32_t b) {
        const BAR& k = view->bars[b];
        const double R = GetBarRefPrice(static_cast<uint32_t>(view->bars[b - 1].close),
                                        static_cast<uint32_t>(view->bars[b - 1].settle), cu.GetInfo());
        char t[32];
        std::snprintf(t, sizeof t, "%04u%02u%02u", k.time >> 20, (k.time >> 16) & 0xF, (k.time >> 11) & 0x1F);
        EXPECT_EQ(LabelText(view, 11), t);
        std::snprintf(t, sizeof t, "%+.0f", k.close - R);
        EXPECT_EQ(LabelText(view, 12), t);
        std::snprintf(t, sizeof t, "%+.2f%%", (k.close - R) * 100.0 / R);
        EXPECT_EQ(LabelText(view, 13), t);
        EXPECT_EQ(LabelText(view, 14), std::to_string(k.close));
        EXPECT_EQ(LabelText(view, 15), std::to_string(k.open));
        EXPECT_EQ(LabelText(view, 16), std::to_string(k.high));
        EXPECT_EQ(LabelText(view, 17), std::to_string(k.low));
        EXPECT_EQ(LabelText(view, 18), std::to_string(static_cast<int>(k.volume)));
        EXPECT_EQ(LabelText(view, 19), "5000"); // a futures market shows the open interest
        EXPECT_EQ(LabelText(view, 20), std::to_string(k.settle));
        EXPECT_EQ(LabelColour(view, 14), Colour(GetPriceColorIndex(k.close, static_cast<int32_t>(R))));
        EXPECT_EQ(LabelColour(view, 18), Colour(32));
    };
    check(bar);
    EXPECT_EQ(LabelText(view, 9), "持    仓");
    QImage shot = Save("tech_data_window");
    EXPECT_EQ(Pixel(shot, box->x() + 5, box->y() + box->height() - 3), Colour(0)) << "the box's background";
    // The pointer moves three bars on: the box follows.
    MoveMouse(view, g.X(bar + 3), y);
    EXPECT_EQ(view->cursorBar, static_cast<int32_t>(bar + 3));
    check(bar + 3);
    // Past the last bar there is none: every value reads "------".
    view->cursorBar = -1;
    view->UpdateBarInfoBox();
    for (int n = 11; n <= 20; ++n)
        EXPECT_EQ(LabelText(view, n), "------") << n;
    // Weekly bars have no settlement row: the box ends at its caption's top.
    view->ChangePeriodTo(CYCLE_WEEK);
    view->UpdateBarInfoBox();
    EXPECT_FALSE(view->BarInfoLabel(20)->isVisibleTo(box));
    EXPECT_EQ(box->height(), view->BarInfoLabel(10)->y() + 1);
    // Esc turns the crosshair off and hides the box.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->crosshairOn);
    EXPECT_FALSE(view->BarInfoBoxShown());
}

// The data window shows the prices of each kind of security in that security's own decimals, the
// volume without decimals.
TEST_F(TechViewTest, TheDataWindowShowsPricesInTheSecuritysDecimals) {
    struct Case {
        const char* kind;
        int market, classIndex;
        const char* code;
        uint32_t divisor;
        int decimals;
        int32_t open, high, low, close;
        double volume;
        const char *change, *openText, *highText, *lowText, *closeText, *volumeText;
    };
    const Case cases[] = {
        {"futures", kNight, 0, "al2409", 1, 0, 19550, 19600, 19500, 19560, 804, "+0", "19550", "19600", "19500", "19560", "804"},
        {"futures option", kNight, 1, "cu2409C75000", 10, 1, 1234, 1300, 1200, 1250, 56, "+0.0", "123.4", "130.0", "120.0", "125.0", "56"},
        {"index futures", kIndexFutures, 0, "IF2409", 10, 1, 35672, 35700, 35600, 35650, 1500, "+0.0", "3567.2", "3570.0", "3560.0", "3565.0", "1500"},
        {"index", kStocks, 0, "000001", 100, 2, 312345, 313000, 311000, 312500, 987654, "+0.00", "3123.45", "3130.00", "3110.00", "3125.00", "987654"},
        {"bond", kStocks, 2, "019547", 1000, 3, 100125, 100200, 100050, 100130, 30, "+0.000", "100.125", "100.200", "100.050", "100.130", "30"},
    };
    mk.SetClock(kIndexFutures, Dt(2024, 6, 6, 11, 0));
    mk.SetClock(kStocks, Dt(2024, 6, 6, 11, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const STKPTR s = mk.Add(c.market, c.code, c.divisor, c.decimals, c.classIndex);
        // Equal bars up to the day before the trading day: the cursor bar's change is nothing.
        std::vector<BAR> days;
        uint32_t t = MakePackedTime(2023, 1, 2);
        for (int k = 0; k < kBars; ++k, t = PackedDateAddDay(t)) {
            BAR b{};
            b.time = t;
            b.open = c.open, b.high = c.high, b.low = c.low, b.close = c.close, b.settle = c.close;
            b.volume = c.volume;
            days.push_back(b);
        }
        const std::string path = plat::ResolvePath(BarFilePath(mk.M(c.market), c.code, BAR_FILE_DAY));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string error;
        ASSERT_TRUE(WriteBarFile(path, days.data(), static_cast<int>(days.size()), &error)) << error;
        SetQuote(s, static_cast<uint32_t>(c.close));
        Open(s);
        ASSERT_EQ(view->securityInfo, s.GetInfo());
        const auto g = view->PaneGeometries()[0];
        const uint32_t bar = g.first + g.visible - 10;
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(g.X(bar), view->paneRects[0].top + 80));
        ASSERT_TRUE(view->BarInfoBoxShown());
        ASSERT_EQ(view->cursorBar, static_cast<int32_t>(bar));
        EXPECT_EQ(LabelText(view, 12), c.change);
        EXPECT_EQ(LabelText(view, 14), c.closeText);
        EXPECT_EQ(LabelText(view, 15), c.openText);
        EXPECT_EQ(LabelText(view, 16), c.highText);
        EXPECT_EQ(LabelText(view, 17), c.lowText);
        EXPECT_EQ(LabelText(view, 18), c.volumeText);
        Close();
    }
}

TEST_F(TechViewTest, CrosshairLabelsShowTheValueAndTheDateOnTheAxes) {
    Open(cu);
    const plat::Rect p0 = view->paneRects[0];
    const auto g = view->PaneGeometries()[0];
    const uint32_t bar = g.first + g.visible / 2;
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(g.X(bar), p0.top + 60));
    ASSERT_TRUE(view->crosshairOn);
    const int x = g.X(bar), y = p0.top + 150;
    MoveMouse(view, x, y);
    QImage shot = Save("tech_crosshair_labels");
    // The value at the row: the pane's range over its height below the caption line.
    const double lo = view->paneRanges[0][0], hi = view->paneRanges[0][1];
    const double v = lo + (p0.bottom - y) / double(p0.bottom - p0.top - 17) * (hi - lo);
    char want[32];
    std::snprintf(want, sizeof want, "%.0f", v);
    EXPECT_EQ(view->priceLabelText, want);
    // At the plot's right edge, its bottom on the crosshair row.
    EXPECT_EQ(view->priceLabel.right, p0.right);
    EXPECT_EQ(view->priceLabel.bottom, y);
    const BAR& k = view->bars[bar];
    const int year = static_cast<int>(k.time >> 20), month = static_cast<int>((k.time >> 16) & 0xF),
              day = static_cast<int>((k.time >> 11) & 0x1F);
    static const char* const kDays[8] = {"", "一", "二", "三", "四", "五", "六", "日"};
    std::snprintf(want, sizeof want, "%d-%02d-%02d(%s)", year, month, day, kDays[QDate(year, month, day).dayOfWeek()]);
    EXPECT_EQ(plat::GbkToUtf8(view->timeLabelText), want);
    EXPECT_EQ(view->timeLabel.left, x);
    EXPECT_EQ(view->timeLabel.top, view->chartRect.bottom - 16);
    // A dark background: blue boxes framed in white.
    const plat::Rect& pl = view->priceLabel;
    EXPECT_EQ(Pixel(shot, pl.left + 1, pl.top + 1), plat::Rgb(0, 97, 255));
    EXPECT_EQ(Pixel(shot, pl.left, pl.top), plat::Rgb(255, 255, 255));
    // The crosshair lines are the chart exclusive-or the crosshair colour.
    const int probeY = p0.top + 30;
    EXPECT_EQ(Pixel(shot, x, probeY), view->Surface().GetPixel(x, probeY) ^ Colour(15));
    // (Right of the data window, which stays over the axis and covers nothing of the plot.)
    const QWidget* infoBox = view->BarInfoLabel(11)->parentWidget();
    if (infoBox->isVisible()) EXPECT_LE(infoBox->x() + infoBox->width(), view->PaneGeometries()[0].plot.left);
    const int probeX = std::max(view->PaneGeometries()[0].plot.left + 5,
                                infoBox->isVisible() ? infoBox->x() + infoBox->width() + 5 : 0);
    EXPECT_EQ(Pixel(shot, probeX, y), view->Surface().GetPixel(probeX, y) ^ Colour(15));
    // Near the right edge the value label goes to the plot's left side and the date stays inside the chart.
    view->ScrollTo(100);
    MoveMouse(view, p0.right - 10, y);
    view->grab();
    EXPECT_EQ(view->priceLabel.left, view->PaneGeometries()[0].plot.left);
    EXPECT_EQ(view->timeLabel.right, view->chartRect.right);
    // On a sub-pane's caption line there is no value label; leaving the chart takes both labels away.
    MoveMouse(view, x, view->paneRects[1].top + 5);
    view->grab();
    EXPECT_EQ(view->priceLabel.right, view->priceLabel.left);
    EXPECT_FALSE(view->timeLabelText.empty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    view->grab();
    EXPECT_TRUE(view->timeLabelText.empty());
    EXPECT_TRUE(view->crosshairOn);
}

TEST_F(TechViewTest, TheTitleRowCarriesTheQuoteLineAndTheTwoLinks) {
    Open(cu);
    if (view->Panel1->isVisible()) view->ToggleInfoPanelItem();
    Trade(cu, 70600, 20); // above the previous settlement: the last price reads in the rising colour
    Settle();
    view->Redraw();
    QImage shot = Save("tech_quote_line");
    const int x0 = view->chartRect.left + 180;
    EXPECT_GT(view->quoteWidth, 200);
    EXPECT_TRUE(HasColour(shot, {x0, 3, x0 + view->quoteWidth, 18}, Colour(20)));
    // No option underlying: the overlay link takes the option link's place.
    EXPECT_EQ(view->overlayLink.left, view->chartRect.right - 265 + 60);
    EXPECT_EQ(view->optionLink.right, view->optionLink.left);
    // As an option underlying both links show.
    const STKPTR other = cu2;
    GetOptionQueries().optionsOf = [other](STKPTR s) {
        return s.index == 0 ? std::vector<STKPTR>{other} : std::vector<STKPTR>{};
    };
    view->Redraw();
    shot = Save("tech_option_link");
    EXPECT_EQ(view->overlayLink.left, view->chartRect.right - 265);
    EXPECT_EQ(view->optionLink.left, view->chartRect.right - 185);
    EXPECT_TRUE(HasColour(shot, view->optionLink, plat::Rgb(127, 191, 255)));
    // The pointer over the link turns it orange.
    MoveMouse(view, view->optionLink.left + 4, view->optionLink.top + 4);
    shot = Save("tech_option_link_hover");
    EXPECT_TRUE(HasColour(shot, view->optionLink, plat::Rgb(255, 150, 63)));
    EXPECT_FALSE(HasColour(shot, view->overlayLink, plat::Rgb(255, 150, 63)));
    // A narrow chart: the links the quote line would run into are hidden and cannot be clicked.
    page->resize(700, 600);
    Settle();
    EXPECT_EQ(view->overlayLink.right, view->overlayLink.left);
    EXPECT_EQ(view->optionLink.right, view->optionLink.left);
    GetOptionQueries().optionsOf = nullptr;
    // With the information panel shown the quote line is left to the panel.
    view->ToggleInfoPanelItem();
    Settle();
    view->Redraw();
    EXPECT_EQ(view->quoteWidth, 0);
}

// With the information panel hidden, an update of the panel's detail records (a quote that brings no new
// bar) repaints the title's quote line with the new price.
TEST_F(TechViewTest, ADetailUpdateRepaintsTheTitlesQuoteLine) {
    Open(cu);
    if (view->Panel1->isVisible()) view->ToggleInfoPanelItem();
    Settle();
    view->Redraw();
    ASSERT_EQ(view->tickAgent, -1);
    ASSERT_NE(view->detailAgent, -1);
    const plat::Rect line{view->chartRect.left + 180, 3, view->width() - 1, 18};
    ASSERT_FALSE(HasColour(Save("tech_quote_line_flat"), line, Colour(20)))
        << "the last price at the settlement";
    STKQUOTE& q = *cu.GetQuote();
    q.last = q.high = 70600;
    plat::SendMessage(view->Handle(), WM_AGENT_UPDATE, 0, view->detailAgent);
    EXPECT_TRUE(HasColour(Save("tech_quote_line_risen"), line, Colour(20)));
}

// The chart's right edge carries a frame line only towards a shown information panel.
TEST_F(TechViewTest, TheRightEdgeIsFramedOnlyBesideTheInformationPanel) {
    Open(cu);
    for (const bool panel : {false, true}) {
        if (view->Panel1->isVisible() != panel) view->ToggleInfoPanelItem();
        Settle();
        view->Redraw();
        ASSERT_EQ(view->Panel1->isVisible(), panel);
        const QImage shot = Save(panel ? "tech_frame_with_panel" : "tech_frame_without_panel");
        const plat::Rect& r = view->paneRects[0];
        const int x = view->chartRect.right - 1;
        int framed = 0;
        for (int y = r.top + 20; y < r.bottom - 5; ++y)
            framed += Pixel(shot, x, y) == Colour(13);
        if (panel)
            EXPECT_EQ(framed, r.bottom - 5 - (r.top + 20)) << "beside the panel";
        else
            EXPECT_EQ(framed, 0) << "without the panel";
    }
}

TEST_F(TechViewTest, ACaptionClickSelectsItsIndicatorAndDeleteTakesItOffInOrder) {
    Open(cu);
    CQzIndex* ma = view->Chain(0)->next;
    ASSERT_NE(ma, nullptr);
    // The captions are where a click selects: MA's in the main pane, VOL's in the first sub-pane.
    const plat::Rect mr = ma->captionRect;
    ASSERT_GT(mr.right, mr.left);
    EXPECT_EQ(mr.top, view->paneRects[0].top + 3);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(mr.left + 2, mr.top + 4));
    EXPECT_TRUE(ma->selected);
    const plat::Rect vr = view->Chain(1)->captionRect;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(vr.left + 2, vr.top + 4));
    EXPECT_FALSE(ma->selected) << "one selection at a time";
    EXPECT_TRUE(view->Chain(1)->selected);
    EXPECT_EQ(view->activePane, 1);
    // The main indicator cannot be deleted.
    const plat::Rect kr = view->Chain(0)->captionRect;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(kr.left + 2, kr.top + 4));
    EXPECT_TRUE(view->Chain(0)->selected);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_STREQ(view->Chain(0)->name, "K");
    EXPECT_EQ(view->Chain(0)->next, ma);
    // MA taken off K: new charts no longer get it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(ma->captionRect.left + 2, mr.top + 4));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->Chain(0)->next, nullptr);
    EXPECT_FALSE(TTechForm::MaOnK);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_CHART, "Parameter", "MaOnK", 1), 0);
    // With an overlay its caption selects it, and Delete takes that overlay off.
    view->AddOverlay(cu2, false, true);
    Settle();
    ASSERT_NE(view->overlays, nullptr);
    const plat::Rect orect = view->overlays->captionRect;
    ASSERT_GT(orect.right, orect.left);
    Save("tech_overlay_caption");
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(orect.left + 2, orect.top + 4));
    EXPECT_TRUE(static_cast<CQzIndex*>(view->overlays->indicators)->selected);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->overlays, nullptr);
    EXPECT_EQ(view->timeAxis.size(), view->barCount);
}

// 指标下翻/上翻 replace the active sub-chart's indicator by the library's next or previous one; the
// replaced copy is calculated on its new lines, never on the lines of the indicator it held before.
TEST_F(TechViewTest, IndexUpAndDownStepTheActiveSubPaneThroughTheLibrary) {
    Open(cu);
    ASSERT_EQ(view->activePane, 2);
    std::vector<std::string> names;
    for (const CQzIndexGroup* gr = IndexLibrary.firstGroup; gr; gr = gr->next)
        for (const CQzIndex* c = gr->first; c; c = c->next) {
            const uint32_t placement = c->flags & INDEX_PLACEMENT_MASK;
            if (placement != 1 && placement != 2) names.push_back(c->name);
        }
    auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    const size_t macd = static_cast<size_t>(at("MACD"));
    ASSERT_LT(macd, names.size());
    view->ExecChartCommand(HK_INDEX_DOWN);
    EXPECT_EQ(std::string(view->Chain(2)->name), names[(macd + 1) % names.size()]);
    view->ExecChartCommand(HK_INDEX_UP_2);
    EXPECT_STREQ(view->Chain(2)->name, "MACD");
    EXPECT_STREQ(view->Chain(1)->name, "VOL") << "only the active pane changes";
    // From the first candidate 指标上翻 wraps to the last.
    view->AddIndicator(names.front().c_str(), true);
    view->ExecChartCommand(HK_INDEX_UP);
    EXPECT_EQ(std::string(view->Chain(2)->name), names.back());
}

TEST_F(TechViewTest, ThePanesPeriodPopUpAndTheMenusShowTheHotKeys) {
    Open(cu);
    view->UpdateHotkeyCaptions();
    EXPECT_EQ(view->MenuCaption("N13"), "周线      7");
    EXPECT_EQ(view->MenuCaption("N29"), "商品叠加      CTRL+O");
    EXPECT_EQ(view->MenuCaption("N31"), "3分钟     ");
    QString seen;
    QTimer::singleShot(50, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            seen += a->text() + "|";
    });
    ChooseInNextMenu(QString::fromUtf8("周线"));
    const QPoint at = view->mapToGlobal(QPoint(300, 200));
    plat::SendMessage(view->Handle(), WM_PANE_PERIOD_MENU, 0, plat::MakeLParam(at.x(), at.y()));
    EXPECT_TRUE(seen.contains(QString::fromUtf8("日线      6|"))) << seen.toStdString();
    EXPECT_EQ(view->attr.period, CYCLE_WEEK);
    // A dismissed pop-up changes nothing.
    QTimer::singleShot(50, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    });
    plat::SendMessage(view->Handle(), WM_PANE_PERIOD_MENU, 0, plat::MakeLParam(at.x(), at.y()));
    EXPECT_EQ(view->attr.period, CYCLE_WEEK);
}

TEST_F(TechViewTest, TheBarTableListsTheBarsUntilEsc) {
    Open(cu);
    view->ExecChartCommand(HK_TICK_DETAIL);
    ASSERT_TRUE(view->BarTableShown());
    TChartGrid* grid = view->DrawGrid1;
    EXPECT_EQ(grid->RowCount(), static_cast<int>(view->barCount) + 1);
    EXPECT_EQ(grid->Row(), grid->RowCount() - 1) << "the last bar is selected";
    EXPECT_TRUE(view->attr.viewFlags & 0x2);
    QImage shot = Save("tech_bar_table");
    // The header row in its colour, the selected row in its own.
    const plat::Rect header = grid->CellRect(3, 0);
    ASSERT_GT(header.right, header.left);
    EXPECT_EQ(Pixel(shot, grid->x() + header.left + 2, grid->y() + header.top + 1), Colour(33));
    const plat::Rect current = grid->CellRect(3, grid->Row());
    ASSERT_GT(current.right, current.left);
    EXPECT_EQ(Pixel(shot, grid->x() + current.left + 2, grid->y() + current.top + 1), Colour(63));
    // Keys other than Esc go to the table; new bars add rows.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->Row(), grid->RowCount() - 2);
    Trade(cu, 70600, 20);
    Settle();
    EXPECT_EQ(grid->RowCount(), static_cast<int>(view->barCount) + 1);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(view->BarTableShown());
    EXPECT_FALSE(view->attr.viewFlags & 0x2);
}

TEST_F(TechViewTest, DraggingASplitterKeepsThePointerInsideThePanes) {
    Open(cu, 3);
    const int y = view->paneRects[2].top;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    plat::WndHandle clipped = 0;
    plat::Rect clip{};
    ASSERT_TRUE(plat::GetCursorClip(&clipped, &clip));
    EXPECT_EQ(clipped, view->Handle());
    EXPECT_EQ(clip.top, view->paneRects[1].top + 32);
    EXPECT_EQ(clip.bottom, view->paneRects[2].bottom - 32 + 1);
    // Far below the chart: the pane below keeps 32 pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 2000), QPointF(400, 2000), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 2000));
    EXPECT_FALSE(plat::GetCursorClip(nullptr, nullptr));
    EXPECT_EQ(view->paneRects[2].bottom - view->paneRects[2].top, 32);
    // A rubber band stays inside the pane's plot.
    const int by = view->paneRects[0].top + 80;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, by));
    ASSERT_TRUE(plat::GetCursorClip(nullptr, &clip));
    EXPECT_EQ(clip.bottom, view->paneRects[0].bottom - 3);
    QMouseEvent band(QEvent::MouseMove, QPointF(520, 3000), QPointF(520, 3000), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &band);
    EXPECT_EQ(view->bandEnd.y, view->paneRects[0].bottom - 4);
    view->chooseBandCommand = [](int, int, bool) { return 0; };
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(520, 3000));
    EXPECT_FALSE(plat::GetCursorClip(nullptr, nullptr));
}

TEST_F(TechViewTest, TheSplitterBandsAreTheRowsAroundAPanesTopInsideThePlot) {
    Open(cu, 3);
    const plat::Rect p0 = view->paneRects[0], p1 = view->paneRects[1], p2 = view->paneRects[2];
    const int x = view->PaneGeometries()[0].plot.left + 50;
    struct Case {
        int x, y, splitter;
    } cases[] = {
        {x, p0.top, 0},                        // the main pane's top edge
        {x, p0.top + 1, 0},
        {x, p0.bottom - 2, 0},
        {x, p0.bottom - 1, 1},                 // the last row of the main pane
        {x, p1.top, 1},                        // the first two rows of a sub-chart pane
        {x, p1.top + 1, 1},
        {x, p1.top + 2, 0},
        {x, p1.bottom - 1, 2},
        {x, p2.top + 1, 2},
        {x, p2.bottom - 1, 0},                 // the last pane has no splitter below
        {view->PaneGeometries()[1].plot.left - 5, p1.top, 0} // the price axis is no splitter
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->SplitterAt(c.x, c.y), c.splitter) << c.x << "," << c.y;
    // The time-axis strip: the 16 rows under the panes, inside the plot horizontally.
    const int bottom = view->chartRect.bottom;
    EXPECT_TRUE(view->OnTimeStrip(x, bottom - 1));
    EXPECT_TRUE(view->OnTimeStrip(x, bottom - 16));
    EXPECT_FALSE(view->OnTimeStrip(x, bottom - 17));
    EXPECT_FALSE(view->OnTimeStrip(view->PaneGeometries()[0].plot.left - 5, bottom - 5));
}

TEST_F(TechViewTest, ADraggedSplitterShowsItsGuideLineAndTheCrosshairGoes) {
    Open(cu, 3);
    // The crosshair on through the keyboard; a splitter grabbed turns it off.
    QTest::keyClick(view, Qt::Key_Left);
    ASSERT_TRUE(view->crosshairOn);
    const int y = view->paneRects[1].top;
    const plat::Rect r0 = view->paneRects[0], r1 = view->paneRects[1];
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    EXPECT_FALSE(view->crosshairOn);
    EXPECT_EQ(view->cursorBar, -1);
    const QImage grabbed = Save("tech_splitter_grabbed");
    const int to = y - 40;
    QMouseEvent move(QEvent::MouseMove, QPointF(400, to), view->mapToGlobal(QPointF(400, to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // Until the button is let go the panes keep their places; the guide line moves with the pointer across
    // the plot, exclusive-or over what is drawn there: gone from the row it was grabbed at, on the new row.
    EXPECT_EQ(view->paneRects[0].bottom, r0.bottom);
    EXPECT_EQ(view->paneRects[1].top, r1.top);
    const QImage during = Save("tech_splitter_guide");
    const plat::Color pen = DisplayColor(16);
    const plat::Rect plot = view->PaneGeometries()[0].plot;
    int crossed = 0;
    for (int x = plot.left; x < plot.right; x += 7, ++crossed) {
        EXPECT_EQ(Pixel(during, x, to), Pixel(grabbed, x, to) ^ pen) << x;
        EXPECT_EQ(Pixel(during, x, y), Pixel(grabbed, x, y) ^ pen) << x;
    }
    EXPECT_GT(crossed, 50);
    // Not over the price axis, and the rows beside it untouched.
    EXPECT_EQ(Pixel(during, plot.left - 3, to), Pixel(grabbed, plot.left - 3, to));
    for (int x = plot.left + 3; x < plot.right; x += 31) {
        EXPECT_EQ(Pixel(during, x, to - 1), Pixel(grabbed, x, to - 1)) << x;
        EXPECT_EQ(Pixel(during, x, to + 1), Pixel(grabbed, x, to + 1)) << x;
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, to));
    EXPECT_EQ(view->splitterDrag, 0);
    EXPECT_EQ(view->paneRects[0].bottom, to);
    EXPECT_EQ(view->paneRects[1].top, to);
    // The data window is still shown, so the crosshair comes back.
    EXPECT_TRUE(view->BarInfoBoxShown());
    EXPECT_TRUE(view->crosshairOn);
}

// The items of the chart's context menu (the menu closed again once read).
QStringList ContextMenuItems(TTechForm* view) {
    QStringList items;
    QTimer::singleShot(50, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            items << a->text();
        menu->close();
    });
    view->ShowPopupMenu(200, 200);
    return items;
}

TEST_F(TechViewTest, IntervalStatisticsIsOfferedOnlyWithoutOverlays) {
    Open(cu);
    Settle();
    EXPECT_TRUE(ContextMenuItems(view).contains(QString::fromUtf8("区间统计(&Q)")));
    view->AddOverlay(cu2, false, true);
    ASSERT_EQ(view->OverlayListCount(), 1);
    Settle();
    const QStringList items = ContextMenuItems(view);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.contains(QString::fromUtf8("区间统计(&Q)")));
}

} // namespace

namespace {

using namespace chartt;

// 数据刷新 deletes the chart's own cached files, found as every other reader finds them: without regard
// to the case of the name on disk. The next read has to fetch the series again.
TEST_F(TechViewTest, RefreshKeepsTheCacheOfflineAndDeletesTheDayFileWhateverItsNamesCase) {
    const std::string lower = plat::ResolvePath(BarFilePath(mk.M(kNight), cu.GetInfo()->code, BAR_FILE_DAY));
    ASSERT_TRUE(plat::FileExists(lower)) << lower;
    std::string code = cu.GetInfo()->code;
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::filesystem::path upper =
        std::filesystem::path(lower).parent_path() / (code + std::filesystem::path(lower).extension().string());
    ASSERT_NE(upper.string(), lower);
    std::filesystem::rename(lower, upper);
    Open(cu);
    ASSERT_GT(view->barCount, 0u) << "the day file is read under its upper-case name";
    // Offline (no info client) the cache is all there is: 数据刷新 keeps it.
    ASSERT_EQ(InfoClient(), nullptr);
    static_cast<FrameCommandTarget*>(view)->RefreshData();
    Settle();
    EXPECT_TRUE(std::filesystem::exists(upper)) << "kept while offline";
    // With the info link the file goes (the next refresh of the same contract waits two seconds).
    TNormalClnt client;
    SetInfoClient(&client);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    static_cast<FrameCommandTarget*>(view)->RefreshData();
    Settle();
    SetInfoClient(nullptr);
    EXPECT_FALSE(std::filesystem::exists(upper));
    EXPECT_FALSE(plat::FileExists(plat::ResolvePath(BarFilePath(mk.M(kNight), cu.GetInfo()->code, BAR_FILE_DAY))));
}

} // namespace

namespace {

using namespace chartt;

plat::Color At(const QImage& shot, int x, int y) {
    const QRgb p = shot.pixel(x, y);
    return plat::Rgb(qRed(p), qGreen(p), qBlue(p));
}

// The main pane keeps max(2 %, 7 pixels) free above the highest bar and max(3 %, 14 pixels) below the
// lowest: no bar is drawn in those bands, and the extremes sit at their edges.
TEST_F(TechViewTest, TheMainPaneKeepsItsMarginsAboveAndBelowTheBars) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed axis" : "normal axis");
        Open(cu);
        if (reversed) view->ToggleFlipAxis();
        const QImage shot = Save(reversed ? "tech_margins_reversed" : "tech_margins");
        const TechPaneGeometry g = view->PaneGeometries()[0];
        const double div = view->securityInfo->divisor ? view->securityInfo->divisor : 1;
        int32_t high = INT32_MIN, low = INT32_MAX;
        for (uint32_t i = g.first; i < g.first + g.visible && i < view->barCount; ++i) {
            high = std::max(high, view->bars[i].high);
            low = std::min(low, view->bars[i].low);
        }
        const int h = (g.plot.bottom - g.plot.top) + kTechCaptionHeight; // the plot with its caption band
        const int top = std::max(7, static_cast<int>(h * 0.02)), bottom = std::max(14, static_cast<int>(h * 0.03));
        const int yHigh = g.Y(high / div), yLow = g.Y(low / div);
        const int upper = reversed ? yLow : yHigh, lower = reversed ? yHigh : yLow;
        EXPECT_GE(upper - g.plot.top, top - 2) << "free rows above the bars";
        EXPECT_LE(upper - g.plot.top, top + 2);
        EXPECT_GE(g.plot.bottom - lower, bottom - 3) << "free rows below the bars";
        EXPECT_LE(g.plot.bottom - lower, bottom + 3);
        // No candle in the bands: only the background there, away from the axis lines.
        const plat::Color rising = static_cast<plat::Color>(DisplaySettings.colors[2]);
        const plat::Color falling = static_cast<plat::Color>(DisplaySettings.colors[1]);
        int candles = 0;
        for (int x = g.plot.left + 2; x < g.plot.right - 2; ++x)
            for (int y : {g.plot.top + 1, g.plot.top + top - 3, g.plot.bottom - 2, g.plot.bottom - bottom + 4}) {
                const plat::Color c = At(shot, x, y);
                candles += c == rising || c == falling;
            }
        EXPECT_EQ(candles, 0) << "candle pixels in the margins";
        Close();
    }
}

// The statistics interval: dotted lines at its first and last bar from 26 pixels below the main pane's top
// to 15 above its bottom, and between them the fill colour laid over the background at 85 of 255.
TEST_F(TechViewTest, TheStatisticsIntervalIsDottedLinesAndATranslucentBand) {
    Open(cu);
    const TechPaneGeometry g = view->PaneGeometries()[0];
    const uint32_t a = g.first + 5, b = g.first + 25;
    ASSERT_LT(b, g.first + g.visible);
    const QImage before = Save("tech_interval_before");
    plat::SendMessage(view->Handle(), WM_ZONE_STAT_RANGE, view->timeAxis[a], view->timeAxis[b]);
    const QImage shot = Save("tech_interval");
    const plat::Rect r0 = view->paneRects[0];
    const int xs = g.X(a), xe = g.X(b);
    const plat::Color bg = static_cast<plat::Color>(DisplaySettings.colors[0]);
    const int lum = plat::RedOf(bg) * 299 + plat::GreenOf(bg) * 587 + plat::BlueOf(bg) * 114;
    const plat::Color fill = lum < 127001 ? plat::Rgb(0, 0, 255) : plat::Rgb(255, 255, 0);
    auto mix = [](int under, int over) { return (under * 170 + over * 85 + 127) / 255; };
    const plat::Color blended = plat::Rgb(mix(plat::RedOf(bg), plat::RedOf(fill)), mix(plat::GreenOf(bg), plat::GreenOf(fill)),
                                          mix(plat::BlueOf(bg), plat::BlueOf(fill)));
    // The band: every background pixel between the lines, in the band's rows, is the blend; outside
    // the band's rows and columns the background stays.
    int inBand = 0, blendedPixels = 0;
    for (int x = xs + 1; x < xe; ++x)
        for (int y = r0.top + 26; y < r0.bottom - 15; y += 7)
            if (At(before, x, y) == bg) {
                ++inBand;
                const plat::Color c = At(shot, x, y);
                const bool ok = std::abs(plat::RedOf(c) - plat::RedOf(blended)) <= 2 &&
                                std::abs(plat::GreenOf(c) - plat::GreenOf(blended)) <= 2 &&
                                std::abs(plat::BlueOf(c) - plat::BlueOf(blended)) <= 2;
                blendedPixels += ok;
            }
    ASSERT_GT(inBand, 100);
    // (hollow candles are filled with the background over the band)
    EXPECT_GE(blendedPixels, inBand * 99 / 100) << "the band's background pixels blended";
    for (int x = xs - 20; x < xs - 3; ++x)
        if (At(before, x, r0.top + 40) == bg) EXPECT_EQ(At(shot, x, r0.top + 40), bg) << "left of the band";
    if (At(before, xs + 5, r0.top + 24) == bg) EXPECT_EQ(At(shot, xs + 5, r0.top + 24), bg) << "above the band";
    // The two lines are dotted in the interval colour: some rows of the line carry it, not all.
    const plat::Color pen = static_cast<plat::Color>(DisplaySettings.colors[32]);
    for (int x : {xs, xe}) {
        int on = 0, rows = 0;
        for (int y = r0.top + 30; y < r0.bottom - 20; ++y, ++rows)
            on += At(shot, x, y) == pen;
        EXPECT_GT(on, rows / 5) << "the line at " << x;
        EXPECT_LT(on, rows * 4 / 5) << "dotted at " << x;
    }
}

} // namespace

namespace {

using namespace chartt;

// An overlay in relative coordinates whose prices run like the chart's own lies right over them: it is
// drawn first, so the chart's rising and falling bars stay on top in their colours.
TEST_F(TechViewTest, TheChartsOwnBarsLieOverARelativeOverlay) {
    Open(cu);
    const plat::Rect p = view->PaneGeometries()[0].plot;
    const QRect plot(p.left, p.top, p.right - p.left, p.bottom - p.top);
    auto barPixels = [&](const QImage& shot) {
        return CountColour(shot, plot, Px(DisplaySettings.colors[1])) +
               CountColour(shot, plot, Px(DisplaySettings.colors[2]));
    };
    const int alone = barPixels(Save("tech_overlay_relative_before"));
    ASSERT_GT(alone, 1000);
    view->AddOverlay(cu2, true, true);
    ASSERT_EQ(view->OverlayListCount(), 1);
    const QImage shot = Save("tech_overlay_relative");
    EXPECT_GE(barPixels(shot), alone * 9 / 10) << "the chart's bars are hidden under the overlay";
    // On the chart's own scale the overlay (1000 lower) shows beside the bars in its colour.
    view->SetOverlayScale(1);
    EXPECT_GT(CountColour(Save("tech_overlay_absolute"), plot, Px(DisplaySettings.colors[4])), 1000);
}

// While the series loads, the agent's percentage shows as a bar over the title row ("37%" on a bar over
// 37 % of the chart's width); the finished series takes it away.
TEST_F(TechViewTest, ALoadingSeriesShowsItsProgressOverTheTitleRow) {
    Open(cu);
    const plat::Rect c = view->chartRect;
    const int edge = c.left + (c.right - c.left) * 37 / 100;
    const QRgb bar = Px(DisplaySettings.colors[32]);
    plat::SendMessage(view->Handle(), WM_AGENT_UPDATE, 37, view->mainAgent);
    QImage shot = Save("tech_load_progress");
    EXPECT_EQ(shot.pixel(edge - 2, c.top + 16), bar);
    EXPECT_EQ(shot.pixel(c.left + 1, c.top + 1), bar);
    EXPECT_NE(shot.pixel(edge + 2, c.top + 16), bar);
    EXPECT_GT(CountColour(shot, QRect(c.left + 2, c.top + 3, 40, 14), Px(DisplaySettings.colors[0])), 10)
        << "the percentage written on the bar";
    plat::SendMessage(view->Handle(), WM_AGENT_UPDATE, 100, view->mainAgent);
    shot = Save("tech_load_done");
    EXPECT_EQ(CountColour(shot, QRect(c.left, c.top, edge - c.left, 18), bar), 0);
}

// The ex-rights tooltip explains the records of the bars within 3 pixels of the pointer: at one pixel a
// bar, a record three bars away is shown, four bars away it is not.
TEST_F(TechViewTest, TheExRightsTooltipCoversTheBarsWithinThreePixels) {
    Open(cu);
    view->SetZoomLevel(8);
    const auto g = view->PaneGeometries()[0];
    ASSERT_EQ(g.Pitch(), 1.0);
    const uint32_t bar = g.first + 20;
    WeightRecord w{};
    w.date = view->timeAxis[bar] & ~0x7FFu;
    w.dividend = 50;
    view->weights.push_back(w);
    const int y = view->paneRects[0].bottom - 5;
    struct Case {
        int offset;
        bool shown;
    };
    for (const Case c : {Case{0, true}, Case{3, true}, Case{-3, true}, Case{4, false}, Case{-4, false}}) {
        SCOPED_TRACE(c.offset);
        view->ShowTipAt(g.X(static_cast<int64_t>(bar) + c.offset), y);
        EXPECT_EQ(!view->tipText.empty(), c.shown) << view->tipText;
    }
}

// An overlay on a scale of its own is hit where it is painted, inside the margins of the main pane: the
// top of its candle at the lowest low of the page is selected by a click, not the chart's own bars under
// it.
TEST_F(TechViewTest, ARelativeOverlayIsHitWhereItIsPainted) {
    Open(cu);
    view->AddOverlay(cu2, true, true);
    ASSERT_EQ(view->OverlayListCount(), 1);
    Settle();
    const auto g = view->PaneGeometries()[0];
    uint32_t low = g.first;
    for (uint32_t i = g.first; i < g.first + g.visible && i + 1 < view->barCount; ++i)
        if (view->bars[i].low < view->bars[low].low) low = i;
    // The overlay runs as the chart's own bars do, 1000 lower: on its own scale it lies right over them.
    const double divisor = view->securityInfo->divisor ? view->securityInfo->divisor : 1;
    const QPoint top(g.X(low), g.Y(view->bars[low].high / divisor) + 1);
    Save("tech_overlay_relative_hit");
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, top);
    EXPECT_TRUE(static_cast<CQzIndex*>(view->overlays->indicators)->selected);
    EXPECT_FALSE(view->Chain(0)->selected);
}

// On the logarithmic price axis an overlay on the main pane's scale is hit where it is painted: the top of
// its candle at the bar nearest the middle of the range, where the logarithmic rows lie furthest from the
// linear ones.
TEST_F(TechViewTest, AnOverlayOnTheLogarithmicAxisIsHitWhereItIsPainted) {
    Open(cu);
    view->AddOverlay(cu2, false, true);
    view->SetAxisMode(2);
    Settle();
    const auto g = view->PaneGeometries()[0];
    ASSERT_TRUE(g.logarithmic);
    uint32_t n = 0;
    const void* rec = nullptr;
    int count = 0;
    ASSERT_TRUE(CDataAgent::GetRecords(view->overlays->barAgent, &rec, &count));
    const BAR* own = static_cast<const BAR*>(rec);
    n = static_cast<uint32_t>(count);
    const double divisor = view->securityInfo->divisor ? view->securityInfo->divisor : 1;
    const double middle = (g.minimum + g.maximum) / 2;
    uint32_t at = g.first, best = 0;
    double nearest = 1e300;
    for (uint32_t i = g.first; i + 1 < g.first + g.visible && i + 1 < g.timeCount; ++i) {
        const int32_t b = FindBarByTime(own, n, g.times[i]);
        if (b < 0) continue;
        const double d = std::fabs(own[b].high / divisor - middle);
        if (d < nearest) nearest = d, at = i, best = static_cast<uint32_t>(b);
    }
    const QPoint top(g.X(at), g.Y(own[best].high / divisor) + 1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, top);
    EXPECT_TRUE(static_cast<CQzIndex*>(view->overlays->indicators)->selected);
}

// A linked chart told of another security by a view that hands on its source list takes the list (its
// reference counted up by the sender), fills the order panel while it is the active pane, and Page Down
// steps through that list; a notice of its own security gives the reference back, and another security
// without a list lets the list go.
TEST_F(TechViewTest, ALinkedChartTakesTheSendersSourceListAndFillsTheOrderPanel) {
    Open(cu);
    const STKPTR cu3 = mk.Add(kNight, "cu2411", 1, 0);
    std::vector<uint32_t> filled;
    GetPaneFrameHooks().fillOrderPanelFromStock = [&](const STKPTR& s, int) { filled.push_back(s.GetKey()); };
    view->active = 1;
    const uint32_t list = StkListCreate({cu, cu2, cu3});
    StkListAddRef(list); // the list of the view that made it
    auto send = [&](STKPTR s, uint32_t withList, int index) {
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        a.stock = s;
        a.SetSource(withList, index);
        if (withList) StkListAddRef(withList); // counted up for the receiver
        view->Notify(NOTIFY_SHOW_STOCK, s, a.currentBlock, reinterpret_cast<intptr_t>(&a));
        Settle(20);
    };
    send(cu2, list, 1);
    EXPECT_EQ(view->attr.stock.GetKey(), cu2.GetKey());
    EXPECT_EQ(view->sourceList, list);
    EXPECT_EQ(view->sourceIndex, 1);
    EXPECT_EQ(StkListRefCount(list), 2);
    ASSERT_FALSE(filled.empty());
    EXPECT_EQ(filled.back(), cu2.GetKey());
    QTest::keyClick(view, Qt::Key_PageDown);
    Settle(20);
    EXPECT_EQ(view->attr.stock.GetKey(), cu3.GetKey()) << "the next of the sender's list";
    EXPECT_EQ(filled.back(), cu3.GetKey());
    send(cu3, list, 2);
    EXPECT_EQ(StkListRefCount(list), 2) << "the reference for a notice that changed nothing went back";
    send(cu, 0, 0);
    EXPECT_EQ(view->attr.stock.GetKey(), cu.GetKey());
    EXPECT_EQ(view->sourceList, 0u);
    EXPECT_EQ(StkListRefCount(list), 1);
    StkListRelease(list);
    GetPaneFrameHooks().fillOrderPanelFromStock = nullptr;
}

// The interval statistics show their ends in the reference zone (here UTC-6, the bars' market keeping
// UTC) and still find the bars: the first visible day bar, at 00:00 of its date, is 18:00 of the day
// before; stepping the start moves it to the next bar, shown the same way.
TEST_F(TechViewTest, IntervalStatisticsShowTheReferenceZoneAndFindTheBars) {
    const std::string zones = settings.Folder().User() + "zones.ini";
    {
        std::ofstream out(zones);
        out << "[Parameter]\nTotalNum=1\n[Refer1]\nTimeZone=-6\nName=CST\nbegin=0\nend=0\nbias=0\n";
    }
    ReferMgr().Load(zones.c_str(), (settings.Folder().User() + "nodaylight.ini").c_str());
    ReferMgr().SetCurrent(1);
    ASSERT_EQ(ReferMgr().ReferZone(), -6);
    struct Restore {
        ~Restore() { ReferMgr().SetCurrent(0); }
    } restore;
    Open(cu);
    const int32_t first = view->FirstVisibleBar();
    const int32_t last = static_cast<int32_t>(view->timeAxis.size()) - 1;
    auto dayBefore = [](uint32_t t) {
        PACKTIME d = t & ~0x7FFu;
        PrevPackedDay(d);
        char b[16];
        std::snprintf(b, sizeof b, "%04u-%02u-%02u", d >> 20, (d >> 16) & 0xF, (d >> 11) & 0x1F);
        return std::string(b);
    };
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<TZoneStatDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->startEdit->text().toStdString(), dayBefore(view->timeAxis[first]));
        EXPECT_EQ(dlg->endEdit->text().toStdString(), dayBefore(view->timeAxis[last]));
        EXPECT_EQ(dlg->stats.count, static_cast<uint32_t>(last - first + 1));
        EXPECT_EQ(dlg->stats.foundStart, view->timeAxis[first]);
        EXPECT_TRUE(dlg->Step(0, true));
        EXPECT_EQ(dlg->stats.foundStart, view->timeAxis[first + 1]);
        EXPECT_EQ(dlg->startEdit->text().toStdString(), dayBefore(view->timeAxis[first + 1]));
        EXPECT_EQ(dlg->stats.foundEnd, view->timeAxis[last]);
        checked = true;
        dlg->reject();
    });
    view->NZoneStatClick();
    EXPECT_TRUE(checked);
}

// Older history is asked for when the chart is scrolled or dragged past its oldest bar: Shift+Left within
// the series asks nothing, Ctrl+Left from the oldest bar asks, and so does the time axis dragged to the
// right there.
TEST_F(TechViewTest, ScrollingOrDraggingPastTheOldestBarAsksForOlderHistory) {
    struct Requests : SeriesRequester {
        int older = 0;
        void RequestTicks(int, int, uint32_t) override {}
        void RequestDetail(int, int, int, uint32_t) override {}
        void RequestTrend(int, int, uint32_t) override {}
        bool RequestBars(int, int, int, int, int, int isOlder, uint32_t) override {
            older += isOlder != 0;
            return true;
        }
        void RequestHistoryTrend(int, int, PACKTIME, uint32_t) override {}
    } requests;
    SeriesRequester* was = InfoSeriesRequester;
    InfoSeriesRequester = &requests;
    struct Restore {
        SeriesRequester* was;
        ~Restore() { InfoSeriesRequester = was; }
    } restore{was};
    Open(cu);
    int asked = requests.older;
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(requests.older, asked) << "half a page back stays inside the series";
    EXPECT_GT(view->firstVisible, 0);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(view->firstVisible, 0);
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_GT(requests.older, asked) << "Ctrl+Left at the oldest bar";
    EXPECT_EQ(view->firstVisible, 0);
    // The time axis dragged to the right: from the last page the first step holds the page where it
    // stands, the next ones move it; at the oldest bar the drag asks nothing.
    auto drag = [this](int from, std::initializer_list<int> to) {
        const int y = view->chartRect.bottom - 8;
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        EXPECT_TRUE(view->timeAxisDrag);
        int at = from;
        for (int x : to) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            at = x;
        }
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(at, y));
    };
    const plat::Rect plot = view->PaneGeometries()[0].plot;
    const double pitch = TechPitch(view->ZoomLevel());
    const int x = plot.left + 100;
    asked = requests.older;
    drag(x, {x + 40});
    EXPECT_EQ(view->firstVisible, 0);
    EXPECT_EQ(requests.older, asked) << "a drag at the oldest bar asks nothing";
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    const int32_t lastStart = view->FirstVisibleBar();
    ASSERT_GT(lastStart, 3);
    drag(x, {x + static_cast<int>(2 * pitch), x + static_cast<int>(4 * pitch)});
    EXPECT_EQ(view->firstVisible, lastStart - 2) << "the first step held the page, the second moved it";
    EXPECT_EQ(requests.older, asked);
    // From the last page a drag that reaches the oldest bar at once asks for older history.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_LT(x + (lastStart + 1) * pitch, plot.right);
    drag(x, {x + static_cast<int>((lastStart + 1) * pitch)});
    EXPECT_GT(requests.older, asked) << "the drag from the last page past the oldest bar";
}

// Zooming out: a first visible bar that the wider page would leave blank on the right goes back to the last
// page; a page larger than the series asks for older bars. Up and Down move the row of a tick list the user
// scrolled instead of zooming.
TEST_F(TechViewTest, ZoomingOutLeavesNoBlankStripAndTheScrolledTickListTakesTheArrows) {
    Open(cu);
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_GT(view->firstVisible, 0);
    const int32_t tc = static_cast<int32_t>(view->timeAxis.size());
    for (int k = 0; k < 4; ++k) {
        QTest::keyClick(view, Qt::Key_Down);
        const int32_t lastStart =
            TechFirstVisible(-1, view->PlotWidth(), view->ZoomLevel(), static_cast<uint32_t>(tc));
        EXPECT_LE(view->FirstVisibleBar(), lastStart) << "zoom level " << view->ZoomLevel();
    }
    if (!view->Panel1->isVisibleTo(view)) view->ToggleInfoPanelItem();
    ASSERT_TRUE(view->Panel1->isVisibleTo(view));
    view->gridSelectionOn = true; // as a double click on the list leaves it
    const uint32_t zoom = view->ZoomLevel();
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->ZoomLevel(), zoom) << "the arrows went to the tick list";
    view->gridSelectionOn = false;
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->ZoomLevel(), zoom + 1);
}

// The display options reach an open chart at once: the price axis on the right, hidden, and the information
// panel on the left.
TEST_F(TechViewTest, ChangedDisplayOptionsReachTheOpenChartAtOnce) {
    Open(cu);
    if (!view->Panel1->isVisibleTo(view)) view->ToggleInfoPanelItem();
    struct Case {
        const char* what;
        uint32_t flags;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"the axis on the right", PROP_AXIS_RIGHT,
         [&] {
             const plat::Rect p = view->PaneGeometries()[0].plot;
             return p.left == view->chartRect.left && p.right == view->chartRect.right - view->axisWidth;
         }},
        {"the axis hidden", PROP_AXIS_HIDDEN,
         [&] {
             const plat::Rect p = view->PaneGeometries()[0].plot;
             return p.left == view->chartRect.left && p.right == view->chartRect.right;
         }},
        {"the information panel on the left", PROP_PANEL_LEFT,
         [&] { return view->Panel1->x() == 0 && view->chartRect.left == view->Panel1->width(); }},
        {"back to the defaults", 0,
         [&] {
             const plat::Rect p = view->PaneGeometries()[0].plot;
             return view->chartRect.left == 0 && p.left == view->axisWidth;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigureMgr::Instance()->SetInt(CFG_DEFUI, "UI", "Property", static_cast<int>(c.flags));
        plat::SendMessage(view->Handle(), WM_VIEW_PROPERTY_CHANGED_MSG, 0, 0);
        Settle(20);
        EXPECT_TRUE(c.shown());
    }
}

// The main pane of an arbitrage chart is drawn on the pair's scale: the moving average chained after the
// main indicator (over the partner's prices) neither widens it nor is drawn; the value axis is back to
// 数值坐标.
TEST_F(TechViewTest, TheArbitrageMainPaneIsOnThePairsScale) {
    Open(cu);
    ASSERT_NE(view->Chain(0)->next, nullptr); // MA on K
    view->SetAxisMode(1);
    view->StartArbitrage(cu2, 3, 1, true);
    ASSERT_TRUE(view->IsArbitrage());
    Save("tech_arbitrage_scale");
    EXPECT_EQ(view->axisMode, 0);
    // The two contracts run 1000 apart: the range is about that difference (a flat line gets a span of its
    // own), far below the prices of about 70000.
    EXPECT_GT(view->paneRanges[0][0], 500);
    EXPECT_LT(view->paneRanges[0][1], 5000);
}

// The stock-index futures' overlay menu offers the CSI 300 index of the Shanghai market wherever that
// market stands in the table (here third, after two futures markets), then the futures themselves.
TEST(IndexFamily, TheCsi300IndexIsFoundByItsMarketsCode) {
    ChartMarkets mk;
    const STKPTR futures = mk.Add(kIndexFutures, "IF2409", 10, 1);
    mk.Add(kStocks, "600000", 100, 2, 1);
    const STKPTR index = mk.Add(kStocks, "000300", 100, 2, 0);
    ASSERT_NE(kStocks, 0);
    EXPECT_EQ(FindCsi300Index(), index.GetInfo());
    QMenu menu;
    OverlayMenuItems items(menu, [](STKPTR) { return false; });
    items.AddIndexFamily();
    ASSERT_EQ(items.Count(), 2u);
    std::vector<STKPTR> offered;
    for (QAction* a : menu.actions()) {
        STKPTR s;
        bool on = false;
        if (items.Picked(a, &s, &on)) offered.push_back(s);
    }
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].GetKey(), index.GetKey());
    EXPECT_EQ(offered[1].GetKey(), futures.GetKey());
}

} // namespace
