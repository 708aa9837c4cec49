// Every text whole, at the screen sizes users have: the main window, the display options (each page),
// and the docked trading panel at 1280x800 and 1600x1000, each checked for labels,
// buttons, check boxes and column titles that are cut or covered, with a picture of each. The docked
// trading panel grows when the bar above it is dragged up, and keeps its height for the next start.
#include "E2eHarness.h"
#include "TextFit.h"
#include "TradingSteps.h"

#include "controls/Xplistbox.h"
#include "mainframe/Mainform.h"
#include "mainframe/Quoteoption.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/TradePanelForm.h"
#include "views/PageBar.h"

#include <QListWidget>
#include <QTest>

#include <functional>
#include <string>

namespace {

using namespace e2e::trading;

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize kSizes[] = {{1280, 800}, {1600, 1000}};

std::string SizeName(const ScreenSize& z) {
    return std::to_string(z.width) + "x" + std::to_string(z.height);
}

// The frame as the user leaves it after sizing it.
void SizeFrame(e2e::Driver& d, TMFrame* f, const ScreenSize& z) {
    d.Ui([&] {
        f->showNormal();
        f->setGeometry(0, 0, z.width, z.height);
        return 0;
    });
    d.WaitFor("the frame sized", [&] { return f->width() == z.width && f->height() == z.height; });
}

// The faults of a window, with its picture saved.
void ExpectWhole(e2e::Driver& d, QWidget* w, const std::string& name) {
    d.SaveShot(w, "layout_" + name);
    const std::vector<e2e::TextFault> faults = d.Ui([&] { return e2e::TextFaults(w); });
    EXPECT_TRUE(faults.empty()) << name << ":\n" << e2e::Describe(faults);
}

// A window of the table: opened from the frame, checked, closed.
struct WindowCase {
    const char* name;
    std::function<void(e2e::Driver&, TMFrame*, const std::string& size)> walk;
};

void OptionsPages(e2e::Driver& d, TMFrame* f, const std::string& size) {
    ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "选项(&O)"}));
    TQuoteOptionDlg* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the display options", [&] { return (dialog = d.Find<TQuoteOptionDlg>()) != nullptr; }));
    for (int page = 0; page < 4; ++page) {
        QListWidget* list = dialog->XPListBox1;
        const QRect r = d.Ui([&] { return list->visualItemRect(list->item(page)); });
        d.Click(list->viewport(), r.center());
        ExpectWhole(d, dialog, "options_page" + std::to_string(page) + "_" + size);
    }
    d.Key(dialog, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the options closed", [&] { return d.Find<TQuoteOptionDlg>() == nullptr; }));
}

void MainWindow(e2e::Driver& d, TMFrame* f, const std::string& size) {
    ExpectWhole(d, f, "frame_" + size);
    // The page bar's captions are drawn by the bar: each button is wide (or, upright, tall) enough.
    const std::vector<std::string> cut = d.Ui([&] {
        std::vector<std::string> out;
        const QFontMetrics fm(f->PageBar->font());
        for (const TPageBar::Button& b : f->PageBar->Buttons()) {
            if (b.rect.isEmpty()) continue;
            const QString t = QString::fromStdString(plat::GbkToUtf8(b.caption));
            if (f->PageBar->Vertical() ? !f->PageBar->CaptionFits(b, false) : fm.horizontalAdvance(t) + 4 > b.rect.width())
                out.push_back(t.toStdString());
        }
        const QString other = QString::fromStdString(plat::GbkToUtf8(f->PageBar->Other().caption));
        if (!f->PageBar->Other().rect.isEmpty() && !f->PageBar->CaptionFits(f->PageBar->Other(), true))
            out.push_back(other.toStdString());
        return out;
    });
    for (const std::string& c : cut) ADD_FAILURE() << "page bar caption cut: " << c;
}

const WindowCase kWindows[] = {
    {"main window", MainWindow},
    {"display options", OptionsPages},
};

} // namespace

E2E_TEST(ScreenLayout, EveryTextWholeAtTheCommonScreenSizes) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        for (const ScreenSize& z : kSizes) {
            SizeFrame(d, f, z);
            const std::string size = SizeName(z);
            for (const WindowCase& w : kWindows) {
                SCOPED_TRACE(std::string(w.name) + " at " + size);
                w.walk(d, f, size);
            }
            SCOPED_TRACE("docked trading panel at " + size);
            TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
            ASSERT_NE(panel, nullptr);
            ExpectWhole(d, panel, "trading_panel_" + size);
        }
    });
}

E2E_TEST(ScreenLayout, DockedTradingPanelSizedByItsBarAndKept) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    int grown = 0;
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        SizeFrame(d, f, kSizes[0]);
        const int before = d.Ui([&] { return f->Panel7->height(); });
        // The bar above the panel dragged 120 pixels up.
        QWidget* bar = f->Splitter2;
        ASSERT_TRUE(d.Ui([&] { return bar->isVisible(); }));
        d.Ui([&] {
            const QPoint at = bar->rect().center();
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseMove(bar, at - QPoint(0, 120));
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 120));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the panel taller", [&] { return f->Panel7->height() == before + 120; }))
            << d.Ui([&] { return f->Panel7->height(); }) << " from " << before;
        grown = d.Ui([&] { return f->Panel7->height(); });
        d.SaveShot(f, "trading_panel_grown");
    });
    // The next start shows it as tall.
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        SizeFrame(d, f, kSizes[0]);
        EXPECT_TRUE(d.WaitFor("the panel as tall as it was left", [&] { return f->Panel7->height() == grown; }))
            << d.Ui([&] { return f->Panel7->height(); });
    });
}
