// Every change of a K-line chart's state leaves a right picture. A day chart with MA and BOLL on its main
// pane gets another contract overlaid, and the overlay goes again in each way a user takes it off (Esc,
// 取消叠加 and the overlay's own item in the 商品叠加 link's menu, its caption selected and Delete), with
// and without the period changed to 周线 while it was shown, and after the page saved with the overlay
// comes back at the next start: the main pane's indicators then show what a fresh chart of the contract
// and period shows, and their lines are drawn. An arbitrage chart of two contracts is drawn on the scale of
// their difference and names the partner in capitals; 属性 → 坐标置于右侧 moves the axis of the open chart at
// once (its frame with it); zooming out at the oldest bar fetches older bars and leaves no blank strip,
// dragging the time strip there asks for nothing. One of two overlays taken off in the link's menu leaves the
// other its colour; a hot key pressed in a dialog of the chart leaves the chart as it is; a share's ex-rights
// record is asked for, marked, explained and adjusted for.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "FrameSteps.h"

#include "chart/Techfm.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xplistbox.h"
#include "controls/Xpradiobutton.h"
#include "formula/IndexLibrary.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/EToolTip.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "mainframe/Quoteoption.h"
#include "platform/Ini.h"
#include "marketdata/DataAgent.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Selstock.h"
#include "views/Cview.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

// A point in the middle of the main pane's plot (UI thread).
QPoint InMain(TTechForm* v) {
    const plat::Rect p = v->PaneGeometries()[0].plot;
    return QPoint((p.left + p.right) / 2, (p.top + p.bottom) / 2);
}

// The day chart of a futures contract with the server's history.
TTechForm* OpenChart(e2e::Driver& d, TMFrame* f) {
    STKPTR picked{};
    TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
    if (v && !d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); })) return nullptr;
    return v;
}

// The program logged in with the day chart of a futures contract open; body works it.
void WithADayChart(const std::function<void(e2e::Driver&, TMFrame*, TTechForm*)>& body) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TTechForm* v = OpenChart(d, f);
        ASSERT_NE(v, nullptr);
        body(d, f, v);
    });
}

// In the security picker that is open, clicks the first row of another contract than the chart's and its
// overlays', and then the picker's OK button; false when no row offers one.
bool PickAnotherContract(e2e::Driver& d, TTechForm* v) {
    TSelStockDlg* picker = nullptr;
    if (!d.WaitFor("the security picker", [&] {
            return (picker = dynamic_cast<TSelStockDlg*>(QApplication::activeModalWidget())) != nullptr;
        }))
        return false;
    if (!d.WaitFor("the picker's rows", [&] { return picker->ListBox1->count() > 1; })) return false;
    const int rows = d.Ui([&] { return picker->ListBox1->count(); });
    for (int r = 0; r < rows; ++r) {
        const QRect item = d.Ui([&] { return picker->ListBox1->visualItemRect(picker->ListBox1->item(r)); });
        d.Click(picker->ListBox1->viewport(), item.center());
        if (d.Ui([&] {
                for (COverlappedStock* o = v->overlays; o; o = o->next)
                    if (o->stock.GetKey() == picker->picked.GetKey()) return false;
                return picker->picked.GetInfo() && picker->picked.GetKey() != v->attr.stock.GetKey();
            })) {
            d.ClickLater(picker->Button1);
            return true;
        }
    }
    ADD_FAILURE() << "no other contract in the picker";
    return false;
}

// Ctrl+O, another contract from the picker: one overlay more on the chart, with its bars.
void AddOverlay(e2e::Driver& d, TTechForm* v) {
    const int shown = d.Ui([&] { return v->OverlayListCount(); });
    d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(PickAnotherContract(d, v));
    ASSERT_TRUE(d.WaitFor("the overlay with its bars", [&] {
        const COverlappedStock* o = v->overlays;
        while (o && o->next)
            o = o->next;
        const void* rec = nullptr;
        int count = 0;
        return v->OverlayListCount() == shown + 1 && o->indicators &&
               CDataAgent::GetRecords(o->barAgent, &rec, &count) && count > 0 &&
               QApplication::activeModalWidget() == nullptr;
    }));
}

// Clicks the 商品叠加 link of the title row and, in its menu, the item whose caption starts with item.
void ChooseInOverlayMenu(e2e::Driver& d, TTechForm* v, const QString& item) {
    ASSERT_TRUE(d.WaitFor("the 商品叠加 link", [&] { return v->overlayLink.right > v->overlayLink.left; }));
    const QPoint link = d.Ui([&] {
        return QPoint((v->overlayLink.left + v->overlayLink.right) / 2,
                      (v->overlayLink.top + v->overlayLink.bottom) / 2);
    });
    d.ClickLater(v, link);
    QMenu* menu = nullptr;
    ASSERT_TRUE(d.WaitFor("the link's menu", [&] {
        return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
    }));
    const QRect r = d.Ui([&] {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text().startsWith(item)) return menu->actionGeometry(a);
        return QRect();
    });
    ASSERT_FALSE(r.isEmpty()) << item.toStdString() << " in the link's menu";
    d.ClickLater(menu, r.center());
}

// The values the main pane's captions show for its further indicators against those a fresh chart of the
// security and period shows: each indicator copied afresh from the library with the period's parameters
// and calculated over the chart's bars. Compared at the two bars before the last (the last one follows the
// quotes). Empty when they agree, else what differs (UI thread).
std::string CaptionsDiffer(TTechForm* v) {
    const AgentKindParam kp = CycleToAgentKind(v->attr.period, static_cast<uint32_t>(v->attr.topRowOrDays));
    if (v->barCount < 3) return "too few bars";
    std::string out;
    int indicators = 0;
    for (CQzIndex* c = v->Chain(0) ? v->Chain(0)->next : nullptr; c; c = c->next) {
        if (!c->name[0]) continue;
        ++indicators;
        CQzIndex fresh;
        if (!IndexLibrary.GetIndexCopy(c->name, &fresh)) {
            out += std::string(" ") + c->name + " not in the library";
            continue;
        }
        fresh.LoadParamValues(v->attr.period);
        fresh.Calculate(v->Handle(), v->securityName, kp.kind, static_cast<int32_t>(kp.param),
                        v->securityInfo, v->bars.data(), v->barCount, false, false);
        for (uint32_t i = v->barCount - 3; i + 1 < v->barCount; ++i) {
            const CQzIndexVariable* f = fresh.lines;
            for (const CQzIndexVariable* l = c->lines; l && f; l = l->next, f = f->next) {
                if (!(l->flags & LINE_DRAWN)) continue;
                const double shown = i < c->calcCount ? l->GetValue(i) : NAN;
                const double want = i < fresh.calcCount ? f->GetValue(i) : NAN;
                if (std::isnan(shown) && std::isnan(want)) continue;
                if (std::fabs(shown - want) <= 1e-6 * std::max(1.0, std::fabs(want))) continue;
                char b[160];
                std::snprintf(b, sizeof b, " %s.%s at bar %u: %.4f, fresh %.4f", c->name, l->name, i, shown,
                              want);
                out += b;
            }
        }
    }
    return indicators ? out : "no further indicator on the main pane";
}

// Each further indicator of the main pane drawn: where its first line runs over the last bars of the page
// (the last bar left out), the rendered chart has the line's colour at 5 of 8 bars or more (other lines may
// cross it). Empty when all are drawn, else which are not (UI thread).
std::string LinesMissing(TTechForm* v) {
    const TechPaneGeometry g = v->PaneGeometries()[0];
    IndexPanel panel({g.plot.left, g.plot.top - kTechCaptionHeight, g.plot.right, g.plot.bottom}, g.first,
                     g.visible, g.times, g.timeCount, g.bars, g.barCount, g.reversed);
    panel.minimum = v->paneRanges[0][0];
    panel.maximum = v->paneRanges[0][1];
    const uint32_t end = std::min(g.first + g.visible, g.timeCount);
    if (end < g.first + 10) return "too few bars shown";
    std::string out;
    for (CQzIndex* c = v->Chain(0) ? v->Chain(0)->next : nullptr; c; c = c->next) {
        const CQzIndexVariable* l = c->lines;
        while (l && !(l->flags & LINE_DRAWN))
            l = l->next;
        if (!c->name[0] || !l) continue;
        const plat::Color colour = (l->flags & LINE_SCHEME_COLOR)
                                       ? static_cast<plat::Color>(DisplaySettings.colors[l->color])
                                       : static_cast<plat::Color>(l->color);
        int drawn = 0;
        for (uint32_t i = end - 9; i + 1 < end; ++i)
            drawn += i < c->calcCount && v->Surface().GetPixel(g.X(i), panel.Row(l->GetValue(i))) == colour;
        if (drawn < 5) out += std::string(" ") + c->name + " (" + std::to_string(drawn) + " of 8)";
    }
    return out;
}

void ExpectAFreshChartsCaptionsAndLines(e2e::Driver& d, TTechForm* v, const std::string& shot) {
    std::string differ, missing;
    EXPECT_TRUE(d.WaitFor(
        "the captions of a fresh chart", [&] { return (differ = CaptionsDiffer(v)).empty(); }, 15000))
        << differ;
    EXPECT_TRUE(d.WaitFor(
        "the indicators' lines drawn", [&] { return (missing = LinesMissing(v)).empty(); }, 15000))
        << missing;
    d.SaveShot(v, shot);
}

enum class Removal { Escape, CancelAll, ItsItem, Delete };

struct Row {
    const char* what;
    Removal removal;
    bool weekBetween; // 周线 while the overlay is shown
};

void TakeTheOverlayOff(e2e::Driver& d, TTechForm* v, Removal how) {
    switch (how) {
    case Removal::Escape:
        d.Key(v, Qt::Key_Escape);
        break;
    case Removal::CancelAll:
        ChooseInOverlayMenu(d, v, QString::fromUtf8("取消叠加"));
        break;
    case Removal::ItsItem:
        ChooseInOverlayMenu(d, v, d.Ui([&] {
            const STKINFO* info = v->overlays->info;
            return QString::fromStdString(
                plat::GbkToUtf8(std::string(info->name, strnlen(info->name, sizeof info->name))));
        }));
        break;
    case Removal::Delete: {
        ASSERT_TRUE(d.WaitFor("the overlay's caption", [&] {
            return v->overlays && v->overlays->captionRect.right > v->overlays->captionRect.left;
        }));
        const QPoint at = d.Ui([&] {
            const plat::Rect r = v->overlays->captionRect;
            return QPoint(r.left + 3, (r.top + r.bottom) / 2);
        });
        d.Click(v, at);
        ASSERT_TRUE(d.WaitFor("the overlay selected", [&] {
            return v->overlays && static_cast<CQzIndex*>(v->overlays->indicators)->selected;
        }));
        d.Key(v, Qt::Key_Delete);
        break;
    }
    }
}

} // namespace

E2E_TEST_RUNS(TechChartState, AnOverlayTakenOffLeavesTheMainPanesIndicatorsOfAFreshChart, 2) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (!first) {
            // The page saved with an overlay: the chart comes back with it, then Esc takes it off.
            TTechForm* v = nullptr;
            ASSERT_TRUE(d.WaitFor("the saved chart with its overlay and the server's history", [&] {
                v = TechPane(d);
                return v && v->ready && v->OverlayListCount() == 1 && HoldsServerHistory(v);
            }));
            d.SaveShot(f, "tech_state_restored_with_overlay");
            d.Key(v, Qt::Key_Escape);
            ASSERT_TRUE(d.WaitFor("the overlay gone", [&] { return v->overlays == nullptr; }));
            ExpectAFreshChartsCaptionsAndLines(d, v, "tech_state_restored_then_esc");
            return;
        }
        TTechForm* v = OpenChart(d, f);
        ASSERT_NE(v, nullptr);
        // The window made wider, so that the title row has room for the 商品叠加 link after its quote line.
        d.Ui([&] {
            f->setGeometry(0, 0, 1400, 900);
            return 0;
        });
        ASSERT_TRUE(
            d.WaitFor("the 商品叠加 link", [&] { return v->overlayLink.right > v->overlayLink.left; }));
        ASSERT_TRUE(
            ChooseTechMenuItem(d, v, d.Ui([&] { return InMain(v); }), {"技术分析", "路径指标", "BOLL"}));
        ASSERT_TRUE(d.WaitFor("MA and BOLL on the main pane", [&] {
            std::string names;
            for (CQzIndex* c = v->Chain(0)->next; c; c = c->next)
                names += std::string(c->name) + " ";
            return names == "MA BOLL ";
        }));
        ExpectAFreshChartsCaptionsAndLines(d, v, "tech_state_before");

        const Row rows[] = {
            {"Esc", Removal::Escape, false},
            {"周线, then Esc", Removal::Escape, true},
            {"取消叠加", Removal::CancelAll, false},
            {"周线, then 取消叠加", Removal::CancelAll, true},
            {"its item in the link's menu", Removal::ItsItem, false},
            {"周线, then its item in the link's menu", Removal::ItsItem, true},
            {"its caption and Delete", Removal::Delete, false},
            {"周线, then its caption and Delete", Removal::Delete, true},
        };
        int k = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            AddOverlay(d, v);
            if (row.weekBetween) {
                PressPeriod(d, f, "Cycle2");
                ASSERT_TRUE(d.WaitFor("week bars with the overlay", [&] {
                    return v->attr.period == CYCLE_WEEK && v->barCount > 20 && v->OverlayListCount() == 1;
                }));
            }
            TakeTheOverlayOff(d, v, row.removal);
            ASSERT_TRUE(d.WaitFor("the overlay gone", [&] { return v->overlays == nullptr; }));
            ExpectAFreshChartsCaptionsAndLines(d, v, "tech_state_row_" + std::to_string(k++));
            if (row.weekBetween) {
                PressPeriod(d, f, "Cycle1");
                ASSERT_TRUE(d.WaitFor("day bars again",
                                      [&] { return v->attr.period == CYCLE_DAY && HoldsServerHistory(v); }));
            }
        }
        // The page saved with an overlay shown, for the next start.
        AddOverlay(d, v);
        e2e::frame::SavePageAndQuit(d, f, "叠加页面");
    });
}

// 套利分析 of two contracts by their difference, the main pane showing MA as well: the pane's range is that
// of the difference line and no line of the price level is drawn in it; the value axis is back to values.
E2E_TEST(TechChartState, AnArbitrageChartIsDrawnOnTheScaleOfTheDifference) {
    WithADayChart([&](e2e::Driver& d, TMFrame* f, TTechForm* v) {
        ASSERT_TRUE(d.Ui([&] { return v->Chain(0)->next && std::string(v->Chain(0)->next->name) == "MA"; }));
        const QPoint at = d.Ui([&] { return InMain(v); });
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"主图坐标", "百分比坐标"}));
        ASSERT_TRUE(d.WaitFor("the percentage scale", [&] { return v->axisMode == 1; }));
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"套利分析"}));
        TSelStockDlg* picker = nullptr;
        ASSERT_TRUE(d.WaitFor("the arbitrage picker", [&] {
            return (picker = dynamic_cast<TSelStockDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        d.Click(picker->RadioButton3); // 差价（D1 - D2）
        ASSERT_TRUE(d.Ui([&] { return picker->RadioButton3->isChecked(); }));
        ASSERT_TRUE(PickAnotherContract(d, v));
        struct Span {
            double lo = 0, hi = 0, dmin = 0, dmax = 0;
            int values = 0;
        };
        auto span = [&] {
            Span sp;
            uint32_t n = 0;
            const void* rec = nullptr;
            int count = 0;
            if (!v->IsArbitrage() || !CDataAgent::GetRecords(v->overlays->barAgent, &rec, &count) ||
                count <= 0)
                return sp;
            n = static_cast<uint32_t>(count);
            const auto* partner = static_cast<const BAR*>(rec);
            const CQzIndex* head = v->Chain(0);
            const TechPaneGeometry g = v->PaneGeometries()[0];
            for (uint32_t i = g.first; i < g.first + g.visible && i < g.timeCount; ++i) {
                const int32_t j = FindBarByTime(partner, n, g.times[i]);
                if (j < 0 || static_cast<uint32_t>(j) >= head->calcCount) continue;
                const double x = head->lines->GetValue(static_cast<uint32_t>(j));
                if (!std::isfinite(x)) continue;
                sp.dmin = sp.values ? std::min(sp.dmin, x) : x;
                sp.dmax = sp.values ? std::max(sp.dmax, x) : x;
                ++sp.values;
            }
            sp.lo = v->paneRanges[0][0];
            sp.hi = v->paneRanges[0][1];
            return sp;
        };
        Span sp;
        ASSERT_TRUE(d.WaitFor("the difference line on the chart", [&] {
            sp = d.Ui(span);
            return sp.values > 10;
        }));
        EXPECT_EQ(d.Ui([&] { return v->axisMode; }), 0) << "数值坐标 again";
        // The partner goes by its code in capitals, as an overlaid contract does.
        d.Ui([&] {
            const STKTRADECODE* tc = v->overlays->stock.GetTradeCode();
            const STKINFO* info = v->overlays->stock.GetInfo();
            const char* own = tc && tc->code[0] ? tc->code : info->code;
            std::string capitals(own, strnlen(own, 21));
            for (char& c : capitals)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_NE(capitals, std::string(own, strnlen(own, 21))) << "a contract with small letters";
            EXPECT_EQ(std::string(v->overlays->code), capitals);
        });
        // The range holds the difference line with the pane's margins, and not much more.
        EXPECT_TRUE(d.WaitFor("the range of the difference line",
                              [&] {
                                  sp = d.Ui(span);
                                  const double width = std::max(sp.dmax - sp.dmin, 1.0);
                                  return sp.lo <= sp.dmin && sp.hi >= sp.dmax && sp.hi - sp.lo <= 2 * width;
                              }))
            << "range " << sp.lo << " .. " << sp.hi << ", difference " << sp.dmin << " .. " << sp.dmax;
        // No line of the moving average (the price level): its colours do not show in the plot.
        const int maPixels = d.Ui([&] {
            const plat::Rect p = v->PaneGeometries()[0].plot;
            std::vector<plat::Color> colours;
            for (CQzIndex* c = v->Chain(0)->next; c; c = c->next)
                for (const CQzIndexVariable* l = c->lines; l; l = l->next)
                    if ((l->flags & LINE_DRAWN) && l->color != v->Chain(0)->lines->color)
                        colours.push_back(static_cast<plat::Color>(l->color));
            int n = 0;
            for (int y = p.top; y < p.bottom; ++y)
                for (int x = p.left; x < p.right; ++x)
                    for (plat::Color c : colours)
                        n += v->Surface().GetPixel(x, y) == c;
            return n;
        });
        EXPECT_LT(maPixels, 20) << "pixels of the moving average's colours in the main pane";
        d.SaveShot(f, "tech_arbitrage_difference");
    });
}

// 属性 → 坐标置于右侧 → 确定: the open chart's price axis moves to the right at once.
E2E_TEST(TechChartState, TheAxisPutOnTheRightInThePropertiesMovesAtOnce) {
    WithADayChart([&](e2e::Driver& d, TMFrame* f, TTechForm* v) {
        auto axisLeft = [&] {
            const plat::Rect p = v->PaneGeometries()[0].plot;
            return p.left == v->chartRect.left + v->axisWidth && p.right == v->chartRect.right;
        };
        auto axisRight = [&] {
            const plat::Rect p = v->PaneGeometries()[0].plot;
            return p.left == v->chartRect.left && p.right == v->chartRect.right - v->axisWidth;
        };
        ASSERT_TRUE(d.Ui(axisLeft)) << "the axis starts on the left";
        ASSERT_TRUE(ChooseTechMenuItem(d, v, d.Ui([&] { return InMain(v); }), {"属性"}));
        TQuoteOptionDlg* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the display options", [&] {
            return (dlg = dynamic_cast<TQuoteOptionDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        ASSERT_FALSE(d.Ui([&] { return dlg->XPCheckBox4->isChecked(); }));
        d.Click(dlg->XPCheckBox4);
        ASSERT_TRUE(d.Ui([&] { return dlg->XPCheckBox4->isChecked(); }));
        d.SaveShot(dlg, "tech_state_axis_option");
        d.ClickLater(dlg->XPButton1);
        ASSERT_TRUE(
            d.WaitFor("the options closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_TRUE(d.WaitFor("the axis on the right", axisRight, 5000));
        // The scale's numbers are drawn in the axis column on the right.
        const int inks = d.Ui([&] {
            const plat::Color background = static_cast<plat::Color>(DisplaySettings.colors[0]);
            const plat::Rect p = v->PaneGeometries()[0].plot;
            int n = 0;
            for (int y = p.top; y < p.bottom; ++y)
                for (int x = p.right + 2; x < v->chartRect.right - 2; ++x)
                    n += v->Surface().GetPixel(x, y) != background;
            return n;
        });
        EXPECT_GT(inks, 50) << "the scale's numbers on the right";
        // The frame lines in their colour (COLOR14); the active pane's axis column, on the right now, framed
        // in COLOR15.
        const QImage shown = d.Grab(v);
        const std::pair<QPoint, QPoint> at = d.Ui([&] {
            const plat::Rect last = v->paneRects[v->PaneCount() - 1], active = v->paneRects[v->activePane];
            return std::pair(QPoint((last.left + last.right) / 2, last.bottom),
                             QPoint(active.right - v->axisWidth + 1, (active.top + active.bottom) / 2));
        });
        ASSERT_GT(d.Ui([&] { return v->activePane; }), 0);
        EXPECT_EQ(PixelAt(shown, at.first.x(), at.first.y()), d.Ui([] { return DisplayColor(14); }));
        EXPECT_EQ(PixelAt(shown, at.second.x(), at.second.y()), d.Ui([] { return DisplayColor(15); }));
        d.SaveShot(f, "tech_state_axis_right");
    });
}

// 属性 → 确定 without a change leaves the chart's settings as they were: the candles stay filled, and
// nothing is written for the hollow-candle choice the dialog showed.
E2E_TEST(TechChartState, ThePropertiesClosedWithoutAChangeLeaveTheCandlesAsTheyWere) {
    WithADayChart([&](e2e::Driver& d, TMFrame* f, TTechForm* v) {
        // The pixels of the rising colour in the main pane: filled candles have many.
        auto rising = [&] {
            const plat::Color colour = DisplayColor(3);
            const plat::Rect p = v->PaneGeometries()[0].plot;
            int n = 0;
            for (int y = p.top; y < p.bottom; ++y)
                for (int x = p.left; x < p.right; ++x)
                    n += v->Surface().GetPixel(x, y) == colour;
            return n;
        };
        const int before = d.Ui(rising);
        ASSERT_GT(before, 0);
        ASSERT_EQ(d.Ui([] { return TTechForm::KLineMode; }), 0) << "filled candles by default";
        ASSERT_TRUE(ChooseTechMenuItem(d, v, d.Ui([&] { return InMain(v); }), {"属性"}));
        TQuoteOptionDlg* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the display options", [&] {
            return (dlg = dynamic_cast<TQuoteOptionDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_FALSE(d.Ui([&] { return dlg->XPCheckBox8->isChecked(); })) << "空心 K 线 shown as the chart draws";
        const int64_t renders = d.Ui([&] { return v->Renders(); });
        d.ClickLater(dlg->XPButton1);
        ASSERT_TRUE(
            d.WaitFor("the options closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(d.WaitFor("the chart drawn again", [&] { return v->Renders() > renders; }));
        EXPECT_EQ(d.Ui([] { return TTechForm::KLineMode; }), 0);
        EXPECT_EQ(d.Ui([] { return ConfigureMgr::Instance()->GetInt(kKLineMode); }), 0);
        const std::string written = plat::IniReadString(
            "Parameter", "KLineMode", "none", d.Ui([] { return ConfigureMgr::GetUserPath(CFG_CHART); }));
        EXPECT_TRUE(written == "none" || written == "0") << written << ": only the mode the chart draws with";
        EXPECT_EQ(d.Ui(rising), before) << "the candles as they were";
        d.SaveShot(f, "tech_state_properties_unchanged");
    });
}

// Zooming out: from half a page back, each level out leaves no more blank on the right than the last page
// does; at the oldest bar, zooming out until every bar fits fetches older bars from the server, and the
// chart is filled to its last bar.
E2E_TEST(TechChartState, ZoomingOutAtTheOldestBarFetchesOlderBarsAndLeavesNoBlankStrip) {
    WithADayChart([&](e2e::Driver& d, TMFrame* f, TTechForm* v) {
        auto lastStart = [&] {
            return TechFirstVisible(-1, v->PlotWidth(), v->ZoomLevel(),
                                    static_cast<uint32_t>(v->timeAxis.size()));
        };
        auto zoomOut = [&] {
            const uint32_t zoom = d.Ui([&] { return v->ZoomLevel(); });
            d.Key(v, Qt::Key_Down);
            return d.WaitFor("one level out", [&] { return v->ZoomLevel() + 1 == zoom; });
        };
        d.Key(v, Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_TRUE(d.WaitFor("half a page back", [&] { return v->firstVisible > 0; }));
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(zoomOut());
            EXPECT_TRUE(d.Ui([&] { return v->FirstVisibleBar() <= lastStart(); }))
                << "level " << d.Ui([&] { return v->ZoomLevel(); }) << ": first bar "
                << d.Ui([&] { return v->FirstVisibleBar(); }) << " past the last page's " << d.Ui(lastStart);
        }
        d.SaveShot(f, "tech_state_zoomed_out");

        // The levels out may have asked for older bars already: their answer comes first.
        auto answered = [&] {
            return v->mainAgent >= 0 && !g_DataAgents.GetData()[v->mainAgent].historyWanted;
        };
        ASSERT_TRUE(d.WaitFor("the server's answer to what was asked", answered));
        d.Key(v, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("the oldest bar first", [&] { return v->firstVisible == 0; }));
        const uint32_t before = d.Ui([&] { return v->barCount; });
        while (d.Ui([&] {
            return TechPageBars(v->PlotWidth(), v->ZoomLevel()) <= static_cast<int32_t>(before) &&
                   v->ZoomLevel() > 0;
        }))
            ASSERT_TRUE(zoomOut());
        ASSERT_GT(d.Ui([&] { return TechPageBars(v->PlotWidth(), v->ZoomLevel()); }),
                  static_cast<int32_t>(before))
            << "every bar fits the page";
        ASSERT_TRUE(d.WaitFor("older bars from the server", [&] { return v->barCount > before; }));
        EXPECT_TRUE(d.WaitFor("the chart filled to its last bar", [&] {
            const int32_t first = v->FirstVisibleBar();
            return first <= lastStart() &&
                   first + v->VisibleBarCount() == static_cast<int32_t>(v->timeAxis.size());
        }));
        // The last bar is drawn near the right of the plot: its column shows the bars' colours.
        const bool lastDrawn = d.Ui([&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            const plat::Color background = static_cast<plat::Color>(DisplaySettings.colors[0]);
            const int x = g.X(static_cast<int64_t>(g.timeCount) - 1);
            int n = 0;
            for (int y = g.plot.top; y < g.plot.bottom; ++y)
                n += v->Surface().GetPixel(x, y) != background;
            return x > g.plot.left + (g.plot.right - g.plot.left) * 85 / 100 && n > 2;
        });
        EXPECT_TRUE(lastDrawn);
        d.SaveShot(f, "tech_state_older_bars");
    });
}

// Of two overlays, the first unchecked in the 商品叠加 link's menu goes; the second keeps its colour, and
// nothing stays selected.
E2E_TEST(TechChartState, TheLinkMenuTakesOneOverlayOffAndTheOtherKeepsItsColour) {
    WithADayChart([&](e2e::Driver& d, TMFrame* f, TTechForm* v) {
        // Wide enough that the quote line leaves room for the link.
        d.Ui([&] {
            f->resize(1200, f->height());
            return 0;
        });
        AddOverlay(d, v);
        AddOverlay(d, v);
        auto colourOfSecond = [&] {
            const auto* oi = static_cast<CQzIndex*>(v->overlays->next ? v->overlays->next->indicators
                                                                      : v->overlays->indicators);
            return oi->lines->color;
        };
        const uint32_t colour = d.Ui(colourOfSecond);
        ASSERT_TRUE(d.WaitFor("the second overlay's caption", [&] {
            const plat::Rect r = v->overlays->next->captionRect;
            return r.right > r.left;
        }));
        const QPoint caption = d.Ui([&] {
            const plat::Rect r = v->overlays->next->captionRect;
            return QPoint(r.left + 3, (r.top + r.bottom) / 2);
        });
        d.Click(v, caption);
        ASSERT_TRUE(d.WaitFor("the second overlay selected",
                              [&] { return static_cast<CQzIndex*>(v->overlays->next->indicators)->selected; }));
        ChooseInOverlayMenu(d, v, d.Ui([&] {
            const STKINFO* info = v->overlays->info;
            return QString::fromStdString(
                plat::GbkToUtf8(std::string(info->name, strnlen(info->name, sizeof info->name))));
        }));
        ASSERT_TRUE(d.WaitFor("one overlay left", [&] { return v->OverlayListCount() == 1; }));
        EXPECT_EQ(d.Ui(colourOfSecond), colour) << "the overlay left keeps its colour";
        EXPECT_FALSE(d.Ui([&] { return static_cast<CQzIndex*>(v->overlays->indicators)->selected; }));
        d.SaveShot(v, "tech_state_one_overlay_off");
    });
}

// The market's tables are loaded anew while the overlay picker is open (测试工具 → 模拟市场开盘 of the
// chart's exchange): the security clicked once in the picker stays picked, and 确定 overlays it.
E2E_TEST(TechChartState, ThePickersChoiceOutlivesAReloadOfTheMarketsTables) {
    e2e::Session s({.chinaTime = kDaySession});
    // 测试工具 in the 工具 menu.
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Debug]\r\n");
        return at == std::string::npos ? t + "\r\n[Debug]\r\nEnableTestTools=1\r\n"
                                        : t.insert(at + 9, "EnableTestTools=1\r\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TTechForm* v = OpenChart(d, f);
        ASSERT_NE(v, nullptr);
        const int market = d.Ui([&] { return int{v->attr.stock.market}; });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "模拟市场开盘(&O)"}));
        TMarketSelectDlg* markets = nullptr;
        ASSERT_TRUE(d.WaitFor("the market chooser", [&] { return (markets = d.Find<TMarketSelectDlg>()) != nullptr; }));
        const QRect row = d.Ui([&] {
            for (int i = 0; i < markets->XPListView1->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = markets->XPListView1->topLevelItem(i);
                if (item->data(0, Qt::UserRole).toInt() == market) return markets->XPListView1->visualItemRect(item);
            }
            return QRect();
        });
        ASSERT_FALSE(row.isNull());
        d.Click(markets->XPListView1->viewport(), row.center());
        d.Click(markets->findChild<QPushButton*>(QStringLiteral("XPButton1")));
        ASSERT_TRUE(d.WaitFor("the chooser closed", [&] { return d.Find<TMarketSelectDlg>() == nullptr; }));
        // Ctrl+O: the picker, and a single click on its fourth security.
        d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
        TSelStockDlg* picker = nullptr;
        ASSERT_TRUE(d.WaitFor("the overlay picker", [&] { return (picker = d.Find<TSelStockDlg>()) != nullptr; }));
        ASSERT_TRUE(d.WaitFor("the picker's rows", [&] { return picker->ListBox1->count() > 4; }));
        const QRect item = d.Ui([&] { return picker->ListBox1->visualItemRect(picker->ListBox1->item(3)); });
        d.Click(picker->ListBox1->viewport(), item.center());
        const STKPTR chosen = d.Ui([&] { return picker->picked; });
        ASSERT_TRUE(d.Ui([&] { return chosen.GetInfo() != nullptr && chosen.GetKey() != v->attr.stock.GetKey(); }));
        const QString block = d.Ui([&] { return picker->XPTreeView1->currentItem()->text(0); });
        // The rows as listed now carry a mark of the test's: a list built anew carries none.
        constexpr int kMark = Qt::UserRole + 77;
        d.Ui([&] {
            for (int i = 0; i < picker->ListBox1->count(); ++i)
                picker->ListBox1->item(i)->setData(kMark, 1);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the picker listed anew after the market's tables were reloaded", [&] {
            QListWidgetItem* first = picker->ListBox1->item(0);
            return !first || !first->data(kMark).isValid();
        }));
        EXPECT_EQ(d.Ui([&] { return picker->XPTreeView1->currentItem() ? picker->XPTreeView1->currentItem()->text(0)
                                                                        : QString(); }),
                  block);
        EXPECT_EQ(d.Ui([&] { return picker->ListBox1->currentRow(); }), 3);
        d.ClickLater(picker->Button1);
        ASSERT_TRUE(d.WaitFor("the security overlaid", [&] {
            return d.Find<TSelStockDlg>() == nullptr && v->overlays && v->overlays->stock.GetKey() == chosen.GetKey();
        }));
        d.SaveShot(v, "tech_state_overlay_after_reload");
    });
}

// A share's day chart asks the info server for its ex-rights records: the one dated on the Saturday before
// the tenth trading day back is marked under the bar of the Monday after; the pointer resting on the mark
// shows its texts; 前复权 brings the bars before it down by the dividend and the bonus share.
E2E_TEST(TechChartState, AShareIsMarkedAdjustedAndExplainedForItsExRightsRecord) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return FuturesList(d) != nullptr; }));
        TTechForm* v = OpenDayChartOfAShare(d, f, "600000");
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the share's ex-rights record", [&] { return v->weights.size() == 1; }));
        const uint32_t date = d.Ui([&] { return v->weights[0].date; });
        // The bar after the record's date, on the chart's page.
        const int32_t bar = d.Ui([&] {
            for (size_t i = 0; i < v->timeAxis.size(); ++i)
                if ((v->timeAxis[i] & ~0x7FFu) > date) return static_cast<int32_t>(i);
            return int32_t{-1};
        });
        ASSERT_GT(bar, 0);
        const TechPaneGeometry g = d.Ui([&] { return v->PaneGeometries()[0]; });
        ASSERT_GE(bar, static_cast<int32_t>(g.first));
        const int x = g.X(bar), bottom = d.Ui([&] { return v->paneRects[0].bottom; });
        const plat::Color mark = d.Ui([] { return static_cast<plat::Color>(DisplaySettings.colors[19]); });
        EXPECT_TRUE(d.WaitFor("the mark under the bar", [&] {
            return v->Surface().GetPixel(x, bottom - 4) == mark &&
                   v->Surface().GetPixel(x - 3, bottom - 4) == mark;
        }));
        d.SaveShot(v, "tech_state_ex_rights_mark");

        char day[16];
        std::snprintf(day, sizeof day, "%04u-%02u-%02u", date >> 20, (date >> 16) & 0xF, (date >> 11) & 0x1F);
        d.Ui([&] {
            QTest::mouseMove(v, QPoint(x, bottom - 5));
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the tooltip of the mark", [&] {
            return v->tipText == std::string("除权日 ") + day + "\r\n每10股送1.000股\r\n每10股送红利2.00元";
        })) << d.Ui([&] { return v->tipText; });

        // 前复权: p' = trunc((10p - D) / (10 + B)) before the date, the bars from it on as they came.
        ASSERT_TRUE(ChooseTechMenuItem(d, v, d.Ui([&] { return InMain(v); }), {"除权状态", "N27"}));
        ASSERT_TRUE(d.WaitFor("forward adjusted", [&] { return v->adjustMode == 1; }));
        // The closes of the bar before the record's date and of the bar after it: as adjusted, as they came. Read once
        // the chart has drawn the records as they stand (bars still coming in are drawn on the next tick).
        std::vector<int32_t> closes;
        EXPECT_TRUE(d.WaitFor("the chart's bars on its records", [&] {
            const void* rec = nullptr;
            int count = 0;
            closes.clear();
            if (!CDataAgent::GetRecords(v->mainAgent, &rec, &count)) return false;
            const auto* raw = static_cast<const BAR*>(rec);
            // Found by the record's date on the records as they stand now (more history may have come in
            // since the mark was found on the screen, moving the bars' places).
            int32_t k = -1;
            for (int32_t i = 0; i < count && k < 0; ++i)
                if ((raw[i].time & ~0x7FFu) > date) k = i - 1;
            if (k < 0 || k + 1 >= count || static_cast<size_t>(k + 1) >= v->bars.size() ||
                v->bars[k].time != raw[k].time || v->bars[k + 1].time != raw[k + 1].time)
                return false;
            for (const BAR* b :
                 std::initializer_list<const BAR*>{&v->bars[k], &raw[k], &v->bars[k + 1], &raw[k + 1]})
                closes.push_back(static_cast<int32_t>(b->close));
            return true;
        }));
        ASSERT_EQ(closes.size(), 4u);
        const double divisor = d.Ui([&] { return double(v->securityInfo->divisor); });
        EXPECT_EQ(closes[0], static_cast<int32_t>((10.0 * closes[1] - 2 * divisor) / 11));
        EXPECT_EQ(closes[2], closes[3]);
        d.SaveShot(v, "tech_state_forward_adjusted");

        // The tip goes with its chart: the pointer on the mark again, F5 puts the minute trend in the pane.
        d.Ui([&] {
            QTest::mouseMove(v, QPoint(x + 1, bottom - 5));
            return 0;
        });
        auto tipShown = [&] {
            const QWidget* tip = f->Tooltip ? plat::GetWidget(f->Tooltip->GetHandle()) : nullptr;
            return tip && tip->isVisible();
        };
        ASSERT_TRUE(
            d.WaitFor("the tooltip of the mark again", [&] { return !v->tipText.empty() && tipShown(); }));
        const QPointer<QWidget> chart = v; // the pane may delete the chart
        d.Key(v, Qt::Key_F5);
        ASSERT_TRUE(d.WaitFor("the minute trend in the pane", [&] { return !chart || !chart->isVisible(); }));
        EXPECT_TRUE(d.WaitFor("the chart's tip gone with it", [&] { return !tipShown(); }));
    });
}

// F8 (the period cycle) pressed in a dialog of the chart that takes input runs no command: the chart under
// 区间统计 or under the 任意分 prompt keeps its period; pressed on the chart once the dialog is gone, it
// steps the period.
E2E_TEST(TechChartState, AHotKeyPressedInTheChartsDialogsLeavesTheChartAsItIs) {
    WithADayChart([&](e2e::Driver& d, TMFrame*, TTechForm* v) {
        struct Case {
            const char* what;
            std::vector<std::string> path;
        };
        const Case cases[] = {{"区间统计", {"区间统计"}}, {"任意分", {"变换周期", "N22"}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(ChooseTechMenuItem(d, v, d.Ui([&] { return InMain(v); }), c.path));
            QDialog* dlg = nullptr;
            ASSERT_TRUE(d.WaitFor("the dialog", [&] {
                return (dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr;
            }));
            d.Key(d.Ui([&] { return QApplication::focusWidget() ? QApplication::focusWidget() : dlg; }),
                  Qt::Key_F8);
            // A command the key would have posted runs before this look.
            EXPECT_EQ(d.Ui([&] { return int(v->attr.period); }), int(CYCLE_DAY))
                << "the period under the dialog";
            d.Ui([&] {
                dlg->reject();
                return 0;
            });
            ASSERT_TRUE(
                d.WaitFor("the dialog gone", [&] { return QApplication::activeModalWidget() == nullptr; }));
        }
        d.Key(v, Qt::Key_F8);
        EXPECT_TRUE(
            d.WaitFor("F8 on the chart steps the period", [&] { return v->attr.period != CYCLE_DAY; }));
    });
}
