// Sorting a live market tab as a user does: a double click on a column's title orders the rows the list
// shows by that column, a second one turns the order round, and the title's arrow tells the order shown;
// the order is kept over a restart and the list is painted in it from its first frame.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "QuoteListSteps.h"

#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "network/LinkControl.h"
#include "network/LoginThread.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/Cview.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace e2e::quotelist;

namespace {

// Between the sessions the day's last quotes stand still, so an order once shown stays right.
constexpr int kBetweenSessions = 170500;

TReport* FuturesList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (r && r->isVisible() && r->currentBlock && r->currentBlock->market < GetMarketCount() &&
            MarketTable.markets[r->currentBlock->market]->info.marketType == MARKET_TYPE_FUTURES)
            return r;
    }
    return nullptr;
}

// Waits for a futures list whose first rows show the column's figures; null (and a failure) when none comes.
TReport* FuturesListShowing(e2e::Driver& d, int columnId) {
    TReport* list = nullptr;
    const bool shown = d.WaitFor("a futures list with figures in its rows", [&] {
        list = FuturesList(d);
        if (!list) return false;
        auto rows = RowsShown(list, columnId);
        return rows.size() > 3 && rows[0].has && rows[1].has;
    });
    return shown ? list : nullptr;
}

// Waits for the list to be sorted by the column with every row shown holding its figure and the rows in
// the order the title's arrow tells; false (and a failure saying what breaks the order) when that does not
// come.
bool StandsInItsOrder(e2e::Driver& d, TReport* list, int columnId, const std::string& what) {
    std::string why;
    const bool ordered = d.WaitFor(what, [&] {
        const std::vector<ShownRow> rows = RowsShown(list, columnId);
        for (const ShownRow& row : rows)
            if (!row.has) {
                why = row.code + " shows no figure yet";
                return false;
            }
        why = OrderBreak(rows, columnId, list->TitleShowsDescending());
        return why.empty() && list->attr.sortColumn == columnId;
    });
    if (!ordered) ADD_FAILURE() << why;
    return ordered;
}

// Logs in and waits for a futures list whose first rows show the column's figures.
TReport* LogInToAFuturesListShowing(e2e::Driver& d, int columnId) {
    d.Login("demo", "demo123");
    if (!d.WaitForFrame()) return nullptr;
    return FuturesListShowing(d, columnId);
}

E2E_TEST(QuoteSort, TitleDoubleClicksOrderTheRowsShownAsTheArrowTells) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, COL_LAST);
        ASSERT_NE(list, nullptr);
        for (int columnId : {COL_LAST, COL_CHANGE_PCT, COL_CODE}) {
            const std::string name = "column " + std::to_string(columnId);
            // The title's cell, as the list shows it now.
            const QPoint at = TitleCell(d, list, columnId);
            ASSERT_GE(at.x(), 0) << name << " is not shown";
            // Two double clicks: one order, then the other, each as the arrow tells.
            bool first = false;
            for (int turn = 0; turn < 2; ++turn) {
                d.DoubleClick(list->DrawGrid1, at);
                bool descending = false;
                std::string why;
                EXPECT_TRUE(d.WaitFor(name + " sorted, double click " + std::to_string(turn + 1), [&] {
                    if (list->attr.sortColumn != columnId) return false;
                    descending = list->TitleShowsDescending();
                    const std::vector<ShownRow> rows = RowsShown(list, columnId);
                    // The rows a sort brings into view get their quotes a moment later.
                    if (columnId != COL_CODE)
                        for (const ShownRow& row : rows)
                            if (!row.has) {
                                why = row.code + " shows no figure yet";
                                return false;
                            }
                    why = OrderBreak(rows, columnId, descending);
                    return why.empty() && (turn == 0 || descending != first);
                })) << why;
                if (turn == 0) first = descending;
                d.SaveShot(list->DrawGrid1,
                           "sort_" + std::to_string(columnId) + (descending ? "_down" : "_up"));
            }
        }
    });
}

// The quote links drop and come back (the push server restarts): a list sorted by a figure chosen with a
// title click asks for its order again and still stands in it.
namespace {
void SortsAgainWhenTheQuoteLinksComeBack(int column) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, column);
        ASSERT_NE(list, nullptr);
        const QPoint at = TitleCell(d, list, column);
        ASSERT_GE(at.x(), 0) << "the column is not shown";
        d.DoubleClick(list->DrawGrid1, at);
        ASSERT_TRUE(
            d.WaitFor("the list sorted by the column", [&] { return list->attr.sortColumn == column; }));
        const int32_t before = d.Ui([&] { return list->requestCounter; });

        s.Push().Stop();
        ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [&] { return !LinksUp(); }));
        d.Sleep(1000);
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.WaitFor("the links up again", [&] { return LinksUp(); }, 40000));
        EXPECT_TRUE(d.WaitFor("a new sort request of the list", [&] { return list->requestCounter > before; }, 5000));
        EXPECT_TRUE(StandsInItsOrder(d, list, column, "the rows still in the column's order"));
    });
}
} // namespace

E2E_TEST(QuoteSort, AListSortedByAFigureSortsAgainWhenTheQuoteLinksComeBack) {
    SortsAgainWhenTheQuoteLinksComeBack(COL_CHANGE_PCT);
}

E2E_TEST(QuoteSort, AListSortedByTheOpenInterestChangeSortsAgainWhenTheQuoteLinksComeBack) {
    SortsAgainWhenTheQuoteLinksComeBack(COL_OI_CHANGE);
}

// 系统 → 断开连接(&D), answered 是, takes the quote links down for good (no re-login follows); 连接主站(&C) and
// the login bring them back, and a list sorted by 涨幅 asks for its order again and still stands in it.
E2E_TEST(QuoteSort, AListSortedByAFigureSortsAgainAfterTheUserDisconnectsAndConnects) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, COL_CHANGE_PCT);
        ASSERT_NE(list, nullptr);
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const QPoint at = TitleCell(d, list, COL_CHANGE_PCT);
        ASSERT_GE(at.x(), 0) << "涨幅 is not shown";
        d.DoubleClick(list->DrawGrid1, at);
        ASSERT_TRUE(d.WaitFor("the list sorted by 涨幅", [&] { return list->attr.sortColumn == COL_CHANGE_PCT; }));
        ASSERT_TRUE(d.WaitFor("the links up", [] { return LinksUp(); }));

        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "断开连接(&D)"}));
        EXPECT_EQ(e2e::frame::AnswerYes(d), "断开与服务器的连接？  ");
        ASSERT_TRUE(d.WaitFor("the links down", [] { return !LinksUp(); }));
        EXPECT_EQ(d.Ui([&] { return f->Link->Countdown(); }), -1) << "no re-login follows";
        const int32_t before = d.Ui([&] { return list->requestCounter; });

        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "连接主站(&C)"}));
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitFor("the links up again", [] { return LinksUp(); }, 60000));
        EXPECT_TRUE(d.WaitFor("a new sort request of the list", [&] { return list->requestCounter > before; }, 5000));
        EXPECT_TRUE(StandsInItsOrder(d, list, COL_CHANGE_PCT, "the rows in the order of 涨幅"));
        d.SaveShot(f, "sorted_list_after_connect");
    });
}

// A list laid out again keeps its sort while the sort's column is still shown: the columns confirmed in
// 编辑栏目, the list zoomed in and out. Its rows stay in the order its title's arrow tells.
E2E_TEST(QuoteSort, TheSortStaysWhenTheListIsLaidOutAgain) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, COL_LAST);
        ASSERT_NE(list, nullptr);
        TMFrame* f = d.WaitForFrame();
        ASSERT_TRUE(SortByTitle(d, list, COL_LAST, 1));
        auto toolButton = [&](const char* name) {
            const QRect r = d.Ui([&] { return f->ToolBar1->Find(name)->rect; });
            d.Click(f->ToolBar1, r.center());
        };
        struct Change {
            const char* what;
            std::function<void()> act;
        };
        const std::vector<Change> changes = {
            {"编辑栏目 confirmed",
             [&] {
                 ChooseFromRowMenu(d, list, 1, "N10", true);
                 TAdjTitle* editor = nullptr;
                 ASSERT_TRUE(d.WaitFor("the column editor", [&] { return (editor = d.Find<TAdjTitle>()) != nullptr; }));
                 d.Click(editor->Button5);
                 ASSERT_TRUE(d.WaitFor("the editor closed", [&] { return d.Find<TAdjTitle>() == nullptr; }));
             }},
            {"放大",
             [&] {
                 const int zoom = d.Ui([&] { return int{list->attr.zoom}; });
                 toolButton("ToolButton6");
                 ASSERT_TRUE(d.WaitFor("the list zoomed in", [&] { return list->attr.zoom == zoom + 1; }));
             }},
            {"缩小",
             [&] {
                 const int zoom = d.Ui([&] { return int{list->attr.zoom}; });
                 toolButton("ToolButton7");
                 ASSERT_TRUE(d.WaitFor("the list zoomed out", [&] { return list->attr.zoom == zoom - 1; }));
             }},
        };
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            c.act();
            if (::testing::Test::HasFatalFailure()) return;
            std::string why;
            EXPECT_TRUE(d.WaitFor(std::string(c.what) + ": still sorted by 最新, high to low", [&] {
                if (list->attr.sortColumn != COL_LAST || !list->TitleShowsDescending()) {
                    why = "sort column " + std::to_string(list->attr.sortColumn);
                    return false;
                }
                why = OrderBreak(RowsShown(list, COL_LAST), COL_LAST, true);
                return why.empty();
            })) << why;
        }
        d.SaveShot(list->DrawGrid1, "sort_kept_after_layout");
    });
}

} // namespace

// ---- the restart: the saved order and no lit column from the first frame on

namespace {

// What one painted frame of the list showed: its sort, its top row, its rows, and how many of the shown
// 最新 cells were lit (by the list's state and by the cell's fill in the picture).
struct PaintedFrame {
    int sortColumn = 0;
    bool descending = false;
    int topRow = 0;
    bool held = false;       // the rows held back until their order is known
    int paintedInBody = 0;   // pixels of a held body in any colour but its background
    std::vector<ShownRow> rows;
    int litByState = 0, litByPixels = 0;
    qint64 ms = 0; // when it was painted, from the recorder's start
    QImage picture;
};

// Watches the list grids' paint events from the program's first frame on: each paint is taken down as the
// list stands then, with the picture the grid paints from it.
class FrameRecorder : public QObject {
public:
    std::vector<PaintedFrame> frames;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || grabbing_) return false;
        auto* grid = qobject_cast<QWidget*>(o);
        TReport* list = nullptr;
        for (QObject* p = o->parent(); p && !list; p = p->parent())
            list = dynamic_cast<TReport*>(p);
        if (!grid || !list || grid != list->DrawGrid1 || !list->currentBlock) return false;
        const int m = list->currentBlock->market;
        if (m < 0 || m >= GetMarketCount() || MarketTable.markets[m]->info.marketType != MARKET_TYPE_FUTURES)
            return false;
        PaintedFrame f;
        f.ms = clock_.elapsed();
        f.sortColumn = list->attr.sortColumn;
        f.descending = list->TitleShowsDescending();
        f.topRow = list->DrawGrid1->TopRow();
        f.rows = RowsShown(list, COL_LAST);
        grabbing_ = true;
        f.picture = grid->grab().toImage();
        grabbing_ = false;
        f.held = list->RowsHeld();
        if (f.held) {
            // A held body shows no row: every pixel of its cells is the list's background.
            const QRgb back = QColor(plat::RedOf(DisplayColor(17)), plat::GreenOf(DisplayColor(17)),
                                     plat::BlueOf(DisplayColor(17)))
                                  .rgb();
            const int cols = std::min(list->DrawGrid1->ColCount(),
                                      list->DrawGrid1->LeftCol() + list->DrawGrid1->VisibleColCount());
            for (int g = f.topRow; g < f.topRow + list->DrawGrid1->VisibleRowCount(); ++g)
                for (int c = 0; c < cols; ++c) {
                    const plat::Rect r = list->DrawGrid1->CellRect(c, g);
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x)
                            if (f.picture.valid(x, y) && f.picture.pixel(x, y) != back) ++f.paintedInBody;
                }
            frames.push_back(std::move(f));
            return false;
        }
        int column = -1;
        for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c)
            if (list->attr.columnIds[c] == COL_LAST) column = c;
        const QRgb lit = QColor(plat::RedOf(DisplayColor(25)), plat::GreenOf(DisplayColor(25)),
                                plat::BlueOf(DisplayColor(25)))
                             .rgb();
        for (int g = f.topRow; column >= 0 && g < f.topRow + static_cast<int>(f.rows.size()); ++g) {
            if (list->IsCellHighlighted(COL_LAST, g)) ++f.litByState;
            const plat::Rect r = list->DrawGrid1->CellRect(column, g);
            if (r.right > r.left && f.picture.valid(r.left + 2, r.top + 2) &&
                f.picture.pixel(r.left + 2, r.top + 2) == lit)
                ++f.litByPixels;
        }
        frames.push_back(std::move(f));
        return false;
    }

private:
    bool grabbing_ = false;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

// The rows with their figures, for a failure's message.
std::string CodesAndFigures(const std::vector<ShownRow>& rows) {
    std::string s;
    for (const ShownRow& r : rows)
        s += r.code + (r.has ? "=" + std::to_string(static_cast<long long>(r.value)) : "=-") + " ";
    return s;
}

} // namespace

// The list sorted by 最新 is saved with its page and left with 退出系统; at the next start, from the first frame the list paints
// on, its rows stand in that order and no 最新 cell lights up: between the sessions the quotes stand still,
// so no value changes and nothing may flash. Until their order is known the list may paint its titles over an
// empty body, but never a row out of order, and its top row never moves once rows are shown.
E2E_TEST_RUNS(QuoteSort, ARestartedListIsPaintedInItsSavedOrderWithoutAFlashFromItsFirstFrame, 2) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    if (e2e::RunNumber() == 0) {
        s.Run([&](e2e::Driver& d) {
            d.Login("demo", "demo123");
            TMFrame* f = d.WaitForFrame();
            ASSERT_NE(f, nullptr);
            TReport* list = FuturesListShowing(d, COL_LAST);
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(SortByTitle(d, list, COL_LAST, 1)) << "high to low";
            d.SaveShot(list->DrawGrid1, "restart_sorted_before");
            e2e::frame::SavePageAndQuit(d, f, "按最新排序");
        });
        return;
    }
    auto recorder = std::make_shared<FrameRecorder>();
    s.Run([&](e2e::Driver& d) {
        // Watching starts before the login window is answered: no frame of the list is missed.
        d.Ui([&] {
            qApp->installEventFilter(recorder.get());
            return 0;
        });
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        // The server's order of the whole block: every row shown has its price, high to low.
        ASSERT_TRUE(d.WaitFor("the list in its saved order with every price", [&] {
            list = FuturesList(d);
            if (!list || list->attr.sortColumn != COL_LAST) return false;
            const std::vector<ShownRow> rows = RowsShown(list, COL_LAST);
            for (const ShownRow& r : rows)
                if (!r.has) return false;
            return OrderBreak(rows, COL_LAST, true).empty();
        })) << d.Ui([&] { return list ? CodesAndFigures(RowsShown(list, COL_LAST)) : std::string("no list"); });
        d.SaveShot(list->DrawGrid1, "restart_sorted_after");
        // A few more ticks of the list's highlight timer: a late flash would show now.
        d.Sleep(2000);
        d.Ui([&] {
            qApp->removeEventFilter(recorder.get());
            return 0;
        });
        const std::vector<PaintedFrame>& frames = recorder->frames;
        ASSERT_FALSE(frames.empty()) << "no frame of the list was painted";
        ASSERT_FALSE(frames.back().held) << "the rows are still held back";
        // On a machine too busy for the server to answer within the list's two-second limit, the list shows
        // the figures it has and then takes the server's order: that is the limit doing its job, and this test
        // cannot judge the first frames then.
        for (size_t i = 0; i < frames.size(); ++i)
            if (!frames[i].held) {
                if (i > 0 && frames[i].ms - frames[0].ms >= 1900)
                    GTEST_SKIP() << "the server's order came after the list's two-second limit ("
                                 << frames[i].ms - frames[0].ms << " ms after the first held frame)";
                break;
            }
        const int top = frames.back().topRow;
        bool shown = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            const PaintedFrame& p = frames[i];
            SCOPED_TRACE("frame " + std::to_string(i + 1) + " of " + std::to_string(frames.size()) + ": " +
                         (p.held ? std::string("held") : CodesAndFigures(p.rows)));
            if (i < 3 || i + 1 == frames.size())
                p.picture.save(QString::fromStdString(e2e::ShotsFolder() + "/restart_frame" + std::to_string(i + 1) +
                                                      ".png"));
            EXPECT_EQ(p.sortColumn, COL_LAST);
            EXPECT_TRUE(p.descending);
            if (p.held) {
                // Rows held back only before the list first shows them, and then none of them painted.
                EXPECT_FALSE(shown) << "the rows were held back again after they were shown";
                EXPECT_EQ(p.paintedInBody, 0) << "a held list painted something in its body";
                continue;
            }
            shown = true;
            EXPECT_EQ(p.topRow, top) << "the list was scrolled after it was first shown";
            const std::string why = OrderBreak(p.rows, COL_LAST, true);
            EXPECT_TRUE(why.empty()) << "unsorted: " << why;
            EXPECT_EQ(p.litByState, 0) << "最新 cells lit though no value changed";
            EXPECT_EQ(p.litByPixels, 0) << "最新 cells painted lit though no value changed";
            if (!why.empty() || p.litByState || p.litByPixels) {
                p.picture.save(QString::fromStdString(e2e::ShotsFolder() + "/restart_fault_frame" +
                                                      std::to_string(i + 1) + ".png"));
                break;
            }
        }
    });
}

// A list sorted by 最新 low to high, at its top, saved with its page and left with 退出系统: at the next
// start it stands sorted the same way, the title's arrow pointing up, and shows from its first row.
E2E_TEST_RUNS(QuoteSort, ARestartedListKeepsItsAscendingOrderAndItsTopRow, 2) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    if (e2e::RunNumber() == 0) {
        s.Run([&](e2e::Driver& d) {
            d.Login("demo", "demo123");
            TMFrame* f = d.WaitForFrame();
            ASSERT_NE(f, nullptr);
            TReport* list = FuturesListShowing(d, COL_LAST);
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(SortByTitle(d, list, COL_LAST, 2)) << "low to high";
            ASSERT_EQ(d.Ui([&] { return list->DrawGrid1->TopRow(); }), 1) << "the list shows from its first row";
            d.SaveShot(list->DrawGrid1, "restart_ascending_before");
            e2e::frame::SavePageAndQuit(d, f, "按最新升序");
        });
        return;
    }
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        TReport* list = nullptr;
        std::string why;
        ASSERT_TRUE(d.WaitFor("the list sorted low to high by 最新, from its first row", [&] {
            list = FuturesList(d);
            if (!list || list->attr.sortColumn != COL_LAST) return false;
            const std::vector<ShownRow> rows = RowsShown(list, COL_LAST);
            for (const ShownRow& r : rows)
                if (!r.has) return false;
            why = OrderBreak(rows, COL_LAST, false);
            return !list->TitleShowsDescending() && why.empty() && list->DrawGrid1->TopRow() == 1;
        })) << why << " " << d.Ui([&] {
            return list ? "arrow " + std::string(list->TitleShowsDescending() ? "down" : "up") + ", top row " +
                              std::to_string(list->DrawGrid1->TopRow())
                        : std::string("no list");
        });
        d.SaveShot(list->DrawGrid1, "restart_ascending_after");
    });
}
