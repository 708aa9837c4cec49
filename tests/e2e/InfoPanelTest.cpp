// The information panel of an intraday chart as a user works it: the contract's chart in a tall main
// window with its panel (Ctrl+L), 外盘 and 内盘 of the day, the tick grid with its time column, the
// big-amount filter set from the grid's title, the quote header's underline under a hovered price, the tab
// captions in their colour, and the related contracts' page under another display style.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Bgamount.h"
#include "chart/Dynform.h"
#include "controls/Xemotabset.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "quotelist/Reptform.h"
#include "views/Cview.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <string>

using e2e::chart::TabCentre;

namespace {

TRendForm* TrendPaneShowing(e2e::Driver& d, STKPTR s) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TRendForm*>(p);
            t && t->isVisible() && t->attr.stock.market == s.market && t->attr.stock.index == s.index)
            return t;
    return nullptr;
}

// The second contract of the futures list as its intraday chart, in a tall window, with its panel and
// more ticks than the grid shows; null (with a failure) when a step does not come.
TRendForm* OpenEnlargedTrendWithPanel(e2e::Driver& d, TMFrame* frame) {
    TReport* list = nullptr;
    if (!d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }))
        return nullptr;
    d.Click(list->DrawGrid1, d.Ui([&] {
        return QPoint(40, list->DrawGrid1->RowTop(2) + list->DrawGrid1->RowHeights(2) / 2);
    }));
    STKPTR picked{};
    if (!d.WaitFor("the row clicked", [&] {
            picked = STKPTR(list->rows[1].market, list->rows[1].cls, list->rows[1].index);
            return list->attr.stock.index == picked.index;
        }))
        return nullptr;
    d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("CycleTrend")->rect.center(); }));
    TRendForm* v = nullptr;
    if (!d.WaitFor("the contract's intraday chart",
                   [&] { return (v = TrendPaneShowing(d, picked)) && v->ready; }))
        return nullptr;
    // The user makes the main window tall, so that the panel has room for ticks below its quote header.
    d.Ui([&] {
        frame->showNormal();
        frame->resize(1000, 1500);
        return 0;
    });
    if (!d.Ui([&] { return v->Panel1->isVisible(); })) d.Key(v, Qt::Key_L, Qt::ControlModifier);
    if (!d.WaitFor("the panel with its tick grid", [&] {
            return v->Panel1->isVisible() && v->StringGrid1->isVisible() && v->StringGrid1->height() > 100 &&
                   v->StringGrid1->RowCount() * v->StringGrid1->DefaultRowHeight() > v->StringGrid1->height();
        })) {
        ADD_FAILURE() << d.SaveShot(frame, "info_panel_missing") << d.Ui([&] {
            return " panel " + std::to_string(v->Panel1->isVisible()) + " grid " +
                   std::to_string(v->StringGrid1->isVisible()) + " h " +
                   std::to_string(v->StringGrid1->height()) + " rows " +
                   std::to_string(v->StringGrid1->RowCount());
        });
        return nullptr;
    }
    return v;
}

QRgb Rgb(plat::Color c) {
    return qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

int PixelsOf(const QImage& shot, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < shot.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < shot.width(); ++x)
            n += shot.pixel(x, y) == colour;
    return n;
}

} // namespace

E2E_TEST(InfoPanel, TheTickGridKeepsItsTimesTheBigAmountFilterAndThePanelItsColour) {
    e2e::Session s({.chinaTime = 100500});
    // The tab captions' colour (COLOR30) set apart from the labels' (COLOR31), which share it as shipped.
    s.EditFile("cfg/clrfont.ini", [](std::string t) {
        const size_t at = t.find("COLOR30=");
        return at == std::string::npos ? t : t.replace(at, t.find('\n', at) - at, "COLOR30=255\r");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TRendForm* v = OpenEnlargedTrendWithPanel(d, frame);
        ASSERT_TRUE(v);

        // The tab captions in their own colour.
        EXPECT_GT(PixelsOf(d.Grab(v->TabChooser), QRect(0, 0, 200, 16), Rgb(DisplayColor(30))), 10)
            << "the captions of the tabs " << d.SaveShot(v->TabChooser, "info_panel_tabs");

        // The first column holds the time of every tick, in the label colour, and stays in view.
        const QImage grid = d.Grab(v->StringGrid1);
        const QRect times = d.Ui([&] {
            const int top = v->StringGrid1->RowHeights(0);
            return QRect(0, top, v->StringGrid1->ColWidths(0), v->StringGrid1->height() - top);
        });
        EXPECT_EQ(d.Ui([&] { return v->StringGrid1->LeftCol(); }), 0);
        EXPECT_GT(PixelsOf(grid, times, Rgb(DisplayColor(31))), 50)
            << "the tick times " << d.SaveShot(v->Panel1, "info_panel_ticks");

        // 外盘 and 内盘 share the day's volume (总手): the trades at the ask, at the bid, and half of each
        // trade between.
        d.Ui([&] {
            std::string text[3];
            int colour = 0;
            for (int i = 0; i < 3; ++i)
                v->FormatDetailValue(&text[i], &colour, i == 0 ? 6 : 11 + i);
            const double volume = std::stod(text[0]), sides = std::stod(text[1]) + std::stod(text[2]);
            EXPECT_GT(volume, 1000);
            EXPECT_NEAR(sides, volume, volume * 0.02)
                << "总手 " << text[0] << " 外盘 " << text[1] << " 内盘 " << text[2];
            return 0;
        });

        // The mouse over the bid price of the header: the hand cursor and the price underlined.
        const plat::Rect bid = d.Ui([&] { return v->headerHitRects[5]; });
        ASSERT_GT(bid.right, bid.left) << "the bid price is in the header";
        d.Ui([&] {
            const QPointF at((bid.left + bid.right) / 2, (bid.top + bid.bottom) / 2);
            QMouseEvent move(QEvent::MouseMove, at, v->MsgPage->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(v->MsgPage, &move);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the hand cursor",
                              [&] { return v->MsgPage->cursor().shape() == Qt::PointingHandCursor; }));
        const QImage header = d.Grab(v->MsgPage);
        const QRgb underline = d.Ui([] { return Rgb(DisplayColor(33)); });
        EXPECT_EQ(PixelsOf(header, QRect(bid.left, bid.bottom - 1, bid.right - bid.left, 1), underline),
                  bid.right - bid.left)
            << "the price underlined " << d.SaveShot(v->Panel1, "info_panel_hover");

        // A click on the title 现手 asks for the big-amount standard; 20 keeps the trades of 20 lots or more.
        const QPoint lots = d.Ui([&] {
            return QPoint(v->StringGrid1->ColWidths(0) + v->StringGrid1->ColWidths(1) + 5,
                          v->StringGrid1->RowHeights(0) / 2);
        });
        d.ClickLater(v->StringGrid1, lots);
        TBigAmount* dialog = nullptr;
        ASSERT_TRUE(d.WaitFor("大单提取", [&] { return (dialog = d.Find<TBigAmount>()) != nullptr; }));
        d.Ui([&] {
            dialog->Edit1->selectAll();
            return 0;
        });
        d.Type(dialog->Edit1, "20");
        d.Click(dialog->Button1);
        ASSERT_TRUE(d.WaitFor("only the big trades listed", [&] {
            const void* rec = nullptr;
            int n = 0;
            if (v->bigVolume != 20 || !CDataAgent::GetRecords(v->tickAgent, &rec, &n) || n == 0) return false;
            const uint32_t unit = v->attr.stock.GetInfo()->volumeUnit;
            int big = 0;
            for (int i = 0; i < n; ++i)
                big += static_cast<const TICK*>(rec)[i].volume >= 20.0 * (unit ? unit : 1);
            return big > 0 && big < n && v->StringGrid1->RowCount() == big + 1;
        }));
        EXPECT_EQ(d.Ui([] { return ConfigureMgr::Instance()->GetInt(CFG_DEFUI, "UI", "BigVol", 0); }), 20);

        // Under the light display style the strip between the related contracts and the tabs shows the
        // panel's own colour.
        const int theme = d.Ui([] { return LastTheme; });
        d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("ToolButton15")->rect.center(); }));
        ASSERT_TRUE(d.WaitFor("the next display style", [&] { return LastTheme != theme; }));
        const QPoint related = TabCentre(d, v, "权");
        ASSERT_GE(related.x(), 0) << "the contract has options";
        d.Click(v->TabChooser, related);
        ASSERT_TRUE(d.WaitFor("the related contracts", [&] { return v->StringGrid2->isVisible(); }));
        const QImage panel = d.Grab(v->Panel1);
        const QRect strip = d.Ui([&] {
            return QRect(0, v->StringGrid2->geometry().bottom() + 1, v->Panel1->width(),
                         v->TabChooser->geometry().top() - v->StringGrid2->geometry().bottom() - 1);
        });
        const QRgb background = d.Ui([] { return Rgb(DisplayColor(1)); });
        EXPECT_EQ(PixelsOf(panel, strip, background), strip.width() * std::max(0, strip.height()))
            << d.SaveShot(v->Panel1, "info_panel_strip");
    });
}

// The panel's tab strip as the user reads it: whichever tab is chosen (笔, 价, 权), the selected tab shows the
// panel's own ground under its caption, as the tabs beside it do, so its caption reads as theirs.
E2E_TEST(InfoPanel, TheSelectedTabReadsOnThePanelsGround) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TRendForm* v = OpenEnlargedTrendWithPanel(d, frame);
        ASSERT_TRUE(v);
        const QRgb ground = d.Ui([] { return Rgb(DisplayColor(1)); });
        const QRgb caption = d.Ui([] { return Rgb(DisplayColor(30)); });
        ASSERT_NE(ground, caption);
        // Every tab the panel offers: 笔, and 权 once the contract's options are known.
        ASSERT_TRUE(d.WaitFor("the 权 tab of a contract with options",
                              [&] { return v->TabChooser->Tabs.contains(QStringLiteral("权")); }, 10000));
        const QStringList captions = d.Ui([&] { return v->TabChooser->Tabs; });
        ASSERT_GE(captions.size(), 2);
        for (const QString& name : captions) {
            const std::string utf8 = name.toStdString();
            d.Click(v->TabChooser, TabCentre(d, v, utf8.c_str()));
            ASSERT_TRUE(d.WaitFor(utf8 + " selected", [&] {
                const int i = v->TabChooser->TabIndex();
                return i >= 0 && v->TabChooser->Tabs[i] == name;
            }));
            const QRect inner = d.Ui([&] {
                plat::Rect r{};
                v->TabChooser->GetItemRect(v->TabChooser->TabIndex(), &r);
                // Inside the tab's edges.
                return QRect(r.left + 2, r.top + 2, r.right - r.left - 4, r.bottom - r.top - 4);
            });
            const QImage strip = d.Grab(v->TabChooser).convertToFormat(QImage::Format_RGB32);
            const int area = inner.width() * inner.height();
            const int onGround = PixelsOf(strip, inner, ground);
            const int inCaption = PixelsOf(strip, inner, caption);
            EXPECT_GT(onGround + inCaption, area * 3 / 4)
                << utf8 << ": the selected tab's ground " << d.SaveShot(v->TabChooser, "info_panel_tab_" + std::to_string(captions.indexOf(name)));
            EXPECT_GT(inCaption, 5) << utf8 << ": its caption";
        }
        d.SaveShot(v->Panel1, "info_panel_selected_tab");
    });
}
