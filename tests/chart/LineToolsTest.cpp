// The line tool box and the line dialogs under the offscreen platform with synthetic input, and a
// picture of every line kind painted on a price chart.
#include "LineFixture.h"
#include "ProgramFolder.h"
#include "TempDir.h"

#include "chart/lines/Line.h"
#include "chart/lines/LineLayer.h"
#include "chart/lines/LineSet.h"
#include "chart/lines/Linemenu.h"
#include "chart/lines/Lineproperty.h"
#include "chart/lines/Linetool.h"
#include "chart/lines/Luoli.h"
#include "chart/lines/Textline.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Line hooks, display settings and the current tool are global state shared by the tests, so they
// are put back to a known start before each test. The hooks and the message box are cleared again
// afterwards.
class LineToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.UseUserFolder();
        // Colours carry red in the low byte: 0x00C000 is green, 0x3030FF a light red, 0x00FFFF
        // yellow. Entry 0 is the background against which the text dialog test expects a
        // contrasting text colour.
        DisplaySettings.colors[0] = 0x000000;
        DisplaySettings.colors[1] = 0x00C000;
        DisplaySettings.colors[2] = 0x3030FF;
        DisplaySettings.colors[34] = 0x00FFFF;
        GetLineHooks() = LineHooks{};
        SetCurrentLineTool(-1);
    }
    void TearDown() override {
        // The hooks set in the tests capture locals of the test body by reference. Those locals
        // are gone by now, so a hook left in place would write through dangling references at the
        // next message box.
        plat::SetMessageBoxHook(nullptr);
        GetLineHooks() = LineHooks{};
    }
    // googletest builds a new fixture object for each test, so the folder lives through the test
    // body and TearDown and is then destroyed.
    ProgramFolder folder_;
};

// Sends press and release synchronously to the middle of the widget, so the button's handler has
// run by the time this returns and the caller can check the result at once.
void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

} // namespace

TEST_F(LineToolsTest, ToolButtonsArmOneToolAtATime) {
    TLineToolBox box(nullptr);
    box.show();
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("画线"));
    EXPECT_EQ(PlacingLineTool(), -1);
    // Buttons is indexed by tool number minus one, while ButtonDown and the current tool take the
    // tool number itself.
    Click(box.Buttons[LINE_DDLINE - 1]);
    EXPECT_EQ(CurrentLineTool(), LINE_DDLINE);
    EXPECT_EQ(PlacingLineTool(), LINE_DDLINE);
    Click(box.Buttons[LINE_GOLDLINE - 1]);
    EXPECT_EQ(CurrentLineTool(), LINE_GOLDLINE);
    // The click on the second button must also raise the first one, or two tools would look armed
    // while one is current.
    EXPECT_FALSE(box.ButtonDown(LINE_DDLINE));
    // Pressing the pressed button raises it.
    Click(box.Buttons[LINE_GOLDLINE - 1]);
    EXPECT_EQ(CurrentLineTool(), -1);
    EXPECT_FALSE(box.ButtonDown(LINE_GOLDLINE));
    // The delete-one tool is armed but places nothing.
    Click(box.Buttons[LINE_TOOL_DELETE - 1]);
    EXPECT_EQ(CurrentLineTool(), LINE_TOOL_DELETE);
    EXPECT_EQ(PlacingLineTool(), -1);
    // A placed line raises the tool's button.
    GetLineHooks().releaseToolButton();
    // The lines reach the box through this hook, without knowing the widget. It has to raise
    // whichever button is down, here the delete tool's.
    EXPECT_FALSE(box.ButtonDown(LINE_TOOL_DELETE));
    EXPECT_EQ(box.Buttons[LINE_TOOL_DELETE_ALL - 1]->width(), 51);
}

TEST_F(LineToolsTest, DeleteAllAsksOnlyOnAChart) {
    TLineToolBox box(nullptr);
    // Captured by reference, so setting it to true further down changes the answer of
    // activeIsChart without installing a new callback.
    bool chart = false;
    int deleted = 0, asked = 0;
    box.activeIsChart = [&] { return chart; };
    box.deleteAllLines = [&] { ++deleted; };
    // Answers in place of the modal box, which would otherwise wait for a user. The cast makes the
    // lambda return a plain int, as a message box result.
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t) {
        ++asked;
        EXPECT_EQ(text, "删除所有的自画线吗？  ");
        EXPECT_EQ(title, "确认");
        return static_cast<int>(plat::IDYES);
    });
    box.show();
    // A tool is armed first, so that the check for -1 below shows the delete-all click clearing it
    // and not merely a tool that was never set.
    Click(box.Buttons[LINE_DDLINE - 1]);
    Click(box.Buttons[LINE_TOOL_DELETE_ALL - 1]);
    EXPECT_EQ(asked, 0); // a quote list is active: nothing asked, the tool cleared
    EXPECT_EQ(CurrentLineTool(), -1);
    chart = true;
    Click(box.Buttons[LINE_TOOL_DELETE_ALL - 1]);
    EXPECT_EQ(asked, 1);
    // The counter was not reset after the first click, so 1 also proves that nothing was deleted
    // while a quote list was active.
    EXPECT_EQ(deleted, 1);
    // 螺历 switches the chart's time-cycle box.
    bool luoli = false;
    box.setLuoli = [&](bool on) { luoli = on; };
    Click(box.Buttons[LINE_TOOL_LUOLI - 1]);
    EXPECT_TRUE(luoli);
    // The button is a toggle: the first click passes true to setLuoli and the second passes false.
    Click(box.Buttons[LINE_TOOL_LUOLI - 1]);
    EXPECT_FALSE(luoli);
}

TEST_F(LineToolsTest, SnapSettingIsKeptInTheUserSettings) {
    {
        // The first box lives in its own block. It must be destroyed before the hook is checked
        // for emptiness and before a second box reads the stored setting back.
        TLineToolBox box(nullptr);
        box.show();
        EXPECT_TRUE(box.XPCheckBox1->isChecked());
        EXPECT_TRUE(GetLineHooks().snap());
        Click(box.XPCheckBox1);
        EXPECT_FALSE(GetLineHooks().snap());
        // The fallback passed here is 1, so a setting that was not written would read as 1 and
        // fail. Only a stored 0 passes.
        EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_DEFUI, "UI", "LineSnap", 1), 0);
    }
    // This tests whether the hook itself is empty and does not call it, unlike the two checks
    // above, which look at the box's answer.
    EXPECT_FALSE(GetLineHooks().snap); // no box: snapping is on again for the lines
    TLineToolBox again(nullptr);
    EXPECT_FALSE(again.XPCheckBox1->isChecked());
    bool closed = false;
    again.closed = [&] { closed = true; };
    again.show();
    // A tool is armed before closing, because closing the box has to drop the current tool and
    // raise its button as well as report through closed.
    Click(again.Buttons[LINE_ARCLINE - 1]);
    again.close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(CurrentLineTool(), -1);
    EXPECT_FALSE(again.ButtonDown(LINE_ARCLINE));
}

TEST_F(LineToolsTest, TextDialogFillsTheLabelOrCancelsOnEmptyText) {
    // Run on black and on white: a new label must start in the opposite colour, white on black and
    // black on white, or its text could not be seen.
    for (uint32_t background : {0x000000u, 0xFFFFFFu}) {
        DisplaySettings.colors[0] = static_cast<int32_t>(background);
        auto line = CreateLineTool(LINE_TEXT);
        TTextLineDlg dlg(*line, nullptr);
        EXPECT_EQ(line->Color, background ? 0u : 0xFFFFFFu);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("请输入文字"));
        // Stands in for the font dialog. It changes the font and colour through the pointers and
        // returns true, as if the user had confirmed the choice.
        dlg.FontDialog = [](QFont* f, QColor* c) {
            f->setBold(true);
            f->setPixelSize(20);
            *c = QColor(255, 0, 0);
            return true;
        };
        dlg.show();
        Click(dlg.Button3);
        // Bit 0 of FontStyle is bold; the other bits are left out of the comparison.
        EXPECT_EQ(line->FontStyle & 1, 1u);
        EXPECT_EQ(line->FontSize, 20);
        // Qt's pure red arrives as 0x0000FF, since the line stores red in the low byte.
        EXPECT_EQ(line->Color, 0x0000FFu);
        // These characters have no key code of their own, so each is sent as an unknown key whose
        // event text carries the character.
        for (QChar ch : QString::fromUtf8("压力位"))
            QTest::sendKeyEvent(QTest::Click, dlg.Edit1, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        Click(dlg.Button1);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The edit holds Unicode but the line stores GBK, two bytes a character: three characters
        // give the six bytes compared here.
        EXPECT_STREQ(line->Text, "\xD1\xB9\xC1\xA6\xCE\xBB"); // GBK
        EXPECT_GT(line->TextWidth, 20);
        EXPECT_GT(line->TextHeight, 10);
    }
    // A second line without any text. Confirming with the edit empty has to end as Rejected, so
    // that a caller can drop the label just as it does on a cancel.
    auto line = CreateLineTool(LINE_TEXT);
    TTextLineDlg dlg(*line, nullptr);
    dlg.show();
    Click(dlg.Button1);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(LineToolsTest, PropertyDialogShowsAndTakesTheEndPoints) {
    FakePane pane;
    // With snapping off the anchor keeps the price under the mouse, 125.4. Otherwise it could jump
    // to a price of the bar and the texts below would not match.
    GetLineHooks().snap = [] { return false; };
    auto one = CreateLineTool(LINE_HORIZONTAL);
    one->Context = pane.ctx;
    const plat::Point p = pane.At(10, 125.4);
    one->AddPoint(p.x, p.y, nullptr);
    {
        // The second argument gives the decimals shown: 2 turns 125.4 into "125.40", while -1
        // further down gives four. A line with one anchor hides the second price edit and gets the
        // lower dialog.
        TLinePropertyDlg dlg(nullptr, 2, *one);
        dlg.show();
        EXPECT_EQ(dlg.height(), 158);
        EXPECT_FALSE(dlg.Edit2->isVisible());
        EXPECT_EQ(dlg.Edit1->text(), "125.40");
        EXPECT_EQ(dlg.DateTimePicker1->date(), QDate(2026, 1, 11));
    }
    auto two = CreateLineTool(LINE_DDLINE);
    two->Context = pane.ctx;
    const plat::Point a = pane.At(10, 120), b = pane.At(30, 140);
    two->AddPoint(a.x, a.y, nullptr);
    two->AddPoint(b.x, b.y, nullptr);
    TLinePropertyDlg dlg(nullptr, -1, *two);
    // The colour is handed back with its top byte set, as 0xFF00FF00. The dialog must keep the low
    // three bytes, 0x00FF00, because line colours have no alpha part.
    dlg.ColorDialog1 = [](uint32_t* c) {
        *c = 0xFF00FF00;
        return true;
    };
    dlg.show();
    EXPECT_EQ(dlg.height(), 200);
    EXPECT_TRUE(dlg.Edit2->isVisible());
    EXPECT_EQ(dlg.Edit2->text(), "140.0000"); // no security: four decimals
    Click(dlg.XPButton1);
    EXPECT_EQ(dlg.LineColor, 0x00FF00u);
    dlg.Edit1->setText("131.25");
    // Text that is not a number is taken as price 0 and does not keep the dialog from being
    // accepted.
    dlg.Edit2->setText("abc");
    dlg.DateTimePicker3->setDate(QDate(2026, 2, 14)); // a date between bars: the next bar on a day chart
    dlg.DateTimePicker4->setTime(QTime(14, 30));
    Click(dlg.XPButton2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dlg.Anchor1.Price, 131.25f);
    EXPECT_FLOAT_EQ(dlg.Anchor2.Price, 0.0f);
    // The dialog collects the values and this call carries them into the line. The anchors' pixel
    // positions have to follow, so the Y of the first one is compared with where 131.25 stands on
    // the pane.
    ApplyLineProperties(dlg, *two, true);
    EXPECT_EQ(two->Color, 0x00FF00u);
    // The expected time holds the date alone: the 14:30 entered above does not show up in the
    // anchor.
    EXPECT_EQ(two->Anchors[1].Time, MakePackedTime(2026, 2, 14));
    EXPECT_EQ(two->Anchors[0].Y, pane.At(10, 131.25).y);
}

// Every kind on a candle chart; the picture is saved for a look.
TEST_F(LineToolsTest, EveryKindPaintedOnAPriceChart) {
    GetLineHooks().snap = [] { return false; };
    // Replaces the text dialog for the label kind: it fills the GBK text and the size that dialog
    // would measure. The space after the last escape matters, as a hex escape runs on over any
    // following hex digit.
    GetLineHooks().editText = [](TLine& l) {
        std::strcpy(l.Text, "\xD6\xA7\xB3\xC5 support"); // 支撑
        l.TextWidth = 90;
        l.TextHeight = 16;
        return true;
    };
    const unsigned kinds[] = {1,  2,  3,  4,  5,  6,  29, 7,  8,  9,  10, 11, 12,
                              13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27};
    const int cols = 4, cellW = 700, cellH = 360;
    // The row count is rounded up: 26 kinds in 4 columns give (26 + 3) / 4 = 7 rows, so the last
    // row has two cells free.
    QImage sheet(cols * cellW, ((std::size(kinds) + cols - 1) / cols) * cellH, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    for (size_t n = 0; n < std::size(kinds); ++n) {
        // Each fifth picture, at n = 4, 9, 14 and so on, uses an inverted price axis, so that
        // painting is also seen with higher prices further down.
        FakePane pane(n % 5 == 4 ? FakePane::INVERTED : FakePane::LINEAR);
        QImage img(cellW, cellH, QImage::Format_RGB32);
        img.fill(Qt::black);
        {
            // The painter lives in its own block because an image takes one painter at a time: it
            // must be finished before the canvas below opens the same image.
            QPainter p(&img);
            p.setPen(QColor(80, 80, 80));
            p.drawRect(pane.ctx.Chart.left, pane.ctx.Chart.top, 600, 300);
            for (int i = 0; i < 60; ++i) {
                const KLineBar& b = pane.bars[i];
                const int x = pane.ctx.BarCentre(i);
                const QColor c = b.close >= b.open ? QColor(255, 60, 60) : QColor(0, 200, 0);
                p.setPen(c);
                p.drawLine(x, pane.At(i, b.high / 100.0).y, x, pane.At(i, b.low / 100.0).y);
                const int y1 = pane.At(i, b.open / 100.0).y, y2 = pane.At(i, b.close / 100.0).y;
                // The smaller y is the top of the body on either kind of axis. A bar that opens
                // and closes at one price still gets a body one pixel high.
                p.fillRect(x - 4, std::min(y1, y2), 8, std::max(1, std::abs(y1 - y2)), c);
            }
            p.setPen(Qt::white);
            p.drawText(8, 18,
                       QString("%1 %2%3")
                           .arg(kinds[n])
                           .arg(QString::fromUtf8(LineToolHint(kinds[n])))
                           .arg(n % 5 == 4 ? QString::fromUtf8(" (坐标反转)") : QString()));
        }
        TLineSet set;
        const plat::Point a = pane.At(12, 118), b = pane.At(32, 142);
        // A kind that needs two points answers pending after the first click and takes the second.
        // A kind complete after one click skips it, and a further Place would begin another line.
        if (set.Place(kinds[n], pane.ctx, a.x, a.y, nullptr) == TLineSet::PLACE_PENDING)
            EXPECT_EQ(set.Place(kinds[n], pane.ctx, b.x, b.y, nullptr), TLineSet::PLACE_DONE);
        ASSERT_EQ(set.Count(), 1);
        set.Lines[0]->Selected = 1;
        {
            plat::Canvas dc(&img);
            set.PaintAll(&dc);
        }
        img.save(QString(XEMO_SHOT_DIR) + QString("/line_kind_%1.png").arg(kinds[n]));
        QPainter(&sheet).drawImage((n % cols) * cellW, (n / cols) * cellH, img);
    }
    {
        DisplaySettings.colors[12] = 0x808080; // frame of the time-cycle box
        DisplaySettings.colors[29] = 0xE0E0E0; // its text
        DisplaySettings.fonts[9].size = 12;
        plat::Canvas dc(&sheet);
        // Drawn into the two cells left free in the last row: with a sheet of 2800 by 2520 pixels
        // the box starts at x 1460, y 2200.
        DrawLuoliTable(&dc, sheet.width() - 2 * cellW + 60, sheet.height() - cellH + 40, 20061215);
    }
    ASSERT_TRUE(sheet.save(QString(XEMO_SHOT_DIR) + "/line_kinds.png"));
}

// The dates of the time-cycle box stay in their columns whatever face stands in for the display font:
// one blank pixel column before each next date, and the last column inside the box's frame.
TEST_F(LineToolsTest, TimeCycleDatesKeepToTheirColumns) {
    // SetUp does not reset the fonts, so the entry is saved here and put back at the end for the
    // tests that follow.
    const FontEntry saved = DisplaySettings.fonts[9];
    DisplaySettings.colors[12] = 0x808080;
    DisplaySettings.colors[29] = 0xE0E0E0;
    const QRgb ink = qRgb(0xE0, 0xE0, 0xE0);
    for (const int size : {12, 14, 16}) {
        SCOPED_TRACE(size);
        DisplaySettings.fonts[9].size = size;
        // Column width q and row height h follow from the font size. At size 12 they are 53 and
        // 13, so the box reaches from 10 to 220 across and from 10 to 153 down.
        const int q = 4 * size + 5, h = size + 1, left = 10, top = 10;
        QImage img(4 * q + 40, 11 * h + 40, QImage::Format_RGB32);
        img.fill(Qt::black);
        plat::Rect box;
        {
            plat::Canvas dc(&img);
            box = DrawLuoliTable(&dc, left, top, 20061215);
        }
        EXPECT_EQ(box.right, left + 4 * q - 2);
        EXPECT_EQ(box.bottom, top + 11 * h);
        // Counts pixels of exactly the text colour. Blended glyph edges and the grey frame do not
        // match it, so they are not taken for text.
        auto inkIn = [&](int x0, int x1, int y0, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += img.pixel(x, y) == ink;
            return n;
        };
        for (int r = 2; r <= 10; ++r) {
            // The last row is cut one pixel short of the box's bottom, which keeps the lower edge
            // out of the count.
            const int y0 = top + r * h, y1 = std::min(top + (r + 1) * h, box.bottom - 1);
            for (int j = 0; j < 4; ++j)
                EXPECT_GT(inkIn(left + 2 + j * q, left + 2 + j * q + q / 2, y0, y1), 0) << "row " << r << " column " << j;
            for (int j = 1; j < 4; ++j)
                EXPECT_EQ(inkIn(left + 1 + j * q, left + 2 + j * q, y0, y1), 0)
                    << "row " << r << ": the date of column " << j - 1 << " runs into the next";
            EXPECT_EQ(inkIn(box.right - 1, img.width(), y0, y1), 0) << "row " << r << " leaves the box";
        }
        if (size == 12) img.save(QString(XEMO_SHOT_DIR) + "/line_luoli_box.png");
    }
    DisplaySettings.fonts[9] = saved;
}

TEST_F(LineToolsTest, ToolBoxPicture) {
    TLineToolBox box(nullptr);
    box.show();
    Click(box.Buttons[LINE_GUNSLINE - 1]);
    ASSERT_TRUE(box.grab().save(QString(XEMO_SHOT_DIR) + "/line_toolbox.png"));
    // The line has no points yet; the dialog is pictured as it opens on it.
    auto line = CreateLineTool(LINE_DDLINE);
    TLinePropertyDlg dlg(nullptr, 2, *line);
    dlg.show();
    ASSERT_TRUE(dlg.grab().save(QString(XEMO_SHOT_DIR) + "/line_property.png"));
}

// Shown as a child over a black chart, the box paints its own face: nothing of the chart shows through
// between its flat buttons.
TEST_F(LineToolsTest, ToolBoxOverAChartPaintsItsOwnFace) {
    QWidget chart;
    chart.resize(400, 400);
    QPalette dark = chart.palette();
    dark.setColor(QPalette::Window, Qt::black);
    chart.setPalette(dark);
    chart.setAutoFillBackground(true);
    auto* box = new TLineToolBox(&chart);
    // Plain widget flags make the box an embedded child: grabbing the chart paints child widgets
    // but not separate windows. Changing the parent also hides a widget, hence the show further
    // down.
    box->setParent(&chart, Qt::Widget);
    box->move(300, 20);
    chart.show();
    box->show();
    const QImage shot = chart.grab().toImage();
    ASSERT_TRUE(shot.save(QString(XEMO_SHOT_DIR) + "/line_toolbox_on_chart.png"));
    // Between two buttons of the first row and in the box's lower margin the face colour shows.
    const QColor face = box->palette().color(QPalette::Window);
    EXPECT_EQ(shot.pixelColor(300 + 25, 20 + 12), face);
    EXPECT_EQ(shot.pixelColor(300 + 90, 20 + 250), face);
    // A child can inherit its parent's palette. If the box had taken over the chart's black, the
    // two pixel checks above would pass without proving anything.
    EXPECT_NE(face, QColor(Qt::black));
}

TEST_F(LineToolsTest, AGrabbedLineDraggedFarOutsideKeepsItsAnchorsInThePane) {
    TempDir dir;
    FakePane pane;
    std::vector<CLineContext> panes{pane.ctx};
    GetLineHooks().toolBoxExists = [] { return true; };
    TLineLayer layer;
    layer.Path = dir.File("linerec.dat");
    layer.indexNameOf = [](int) { return std::string("K"); };
    layer.Load({"SHFE", "cu2605", 8}, panes);
    // The tool has to be armed before the first click. The click at a, the move and the click at b
    // then place the line and raise the tool.
    SetCurrentLineTool(LINE_DOT_DOT);
    const plat::Point a = pane.At(10, 120), b = pane.At(30, 140);
    layer.MouseDown(a.x, a.y, panes);
    layer.MouseMove(b.x, b.y, panes);
    layer.MouseDown(b.x, b.y, panes);
    ASSERT_EQ(layer.Set.Count(), 1);
    ASSERT_EQ(layer.Set.State, TLineSet::EDIT_IDLE);
    ASSERT_LT(CurrentLineTool(), 0) << "the tool is raised once the line is placed";
    // The body grabbed and the mouse taken far up and left of the pane, then dropped there.
    const plat::Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    ASSERT_TRUE(layer.MouseDown(m.x, m.y, panes));
    ASSERT_EQ(layer.Set.State, TLineSet::EDIT_MOVING);
    layer.MouseMove(-5000, -5000, panes);
    const plat::Rect chart = pane.ctx.Chart;
    for (const LINEANCHOR& k : layer.Set.Lines[0]->Anchors) {
        EXPECT_GE(k.X, chart.left);
        EXPECT_GE(k.Y, chart.top);
    }
    // The pointer held at the corner of where it may go is where the drop click comes.
    const plat::Rect held = layer.Set.Lines[0]->PointerBounds();
    layer.MouseDown(held.left, held.top, panes);
    EXPECT_EQ(layer.Set.State, TLineSet::EDIT_IDLE);
    const TLine& l = *layer.Set.Lines[0];
    // Dropped inside the pane, its left anchor on one of the first bars, the higher one near the top.
    const double pitch = pane.ctx.Pitch();
    for (const LINEANCHOR& k : l.Anchors) {
        EXPECT_GE(k.X, chart.left);
        EXPECT_LT(k.X, chart.right);
        EXPECT_GE(k.Y, chart.top);
        EXPECT_LT(k.Y, chart.bottom);
    }
    // Being inside the pane would also hold for a line that had not moved. These limits show that
    // it went as far to the upper left as the pane allows.
    EXPECT_LT(std::min(l.Anchors[0].X, l.Anchors[1].X), chart.left + 2 * pitch);
    EXPECT_LT(std::min(l.Anchors[0].Y, l.Anchors[1].Y), chart.top + 10);
}

TEST_F(LineToolsTest, LineMenuDeletesOneOrAllAndEditsProperties) {
    TempDir dir;
    FakePane pane;
    std::vector<CLineContext> panes{pane.ctx};
    GetLineHooks().toolBoxExists = [] { return true; };
    TLineLayer layer;
    layer.Path = dir.File("linerec.dat");
    layer.indexNameOf = [](int) { return std::string("K"); };
    layer.Load({"SHFE", "cu2605", 8}, panes);
    // Gives three lines at 110, 120 and 130. The tool is armed again in each round because placing
    // a line raises it.
    for (int bar : {10, 20, 30}) {
        SetCurrentLineTool(LINE_HORIZONTAL);
        const plat::Point p = pane.At(bar, 100 + bar);
        layer.MouseDown(p.x, p.y, panes);
    }
    ASSERT_EQ(layer.Set.Count(), 3);
    // Index 1 is the line at 120, so after the deletion the one at 130 moves up to index 1. Its
    // price was read back from a pixel row, hence the tolerance.
    EXPECT_TRUE(ApplyLineMenuChoice(nullptr, layer, 1, LINE_MENU_DELETE, true));
    EXPECT_EQ(layer.Set.Count(), 2);
    EXPECT_NEAR(layer.Set.Lines[1]->Anchors[0].Price, 130, 0.2);
    // Properties: a new price and colour, saved.
    RunLinePropertyDialog = [](TLinePropertyDlg& dlg) {
        dlg.Edit1->setText("150.5");
        dlg.LineColor = 0x00FF00;
        dlg.XPButton2Click();
        return static_cast<int>(QDialog::Accepted);
    };
    EXPECT_TRUE(ApplyLineMenuChoice(nullptr, layer, 0, LINE_MENU_PROPERTIES, true));
    // Read back from the file and not from the layer, so this shows that the change was saved.
    const auto stored = LoadDrawnLines(layer.Path, layer.Key);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FLOAT_EQ(stored[0].Prices[0], 150.5f);
    EXPECT_EQ(stored[0].Color, 0x00FF00u);
    // All deleted only after Yes.
    int answer = plat::IDNO;
    plat::SetMessageBoxHook([&](const std::string&, const std::string&, uint32_t) { return answer; });
    // After No the call returns false and both lines stay; the same call after Yes empties the
    // layer and the file.
    EXPECT_FALSE(ApplyLineMenuChoice(nullptr, layer, 0, LINE_MENU_DELETE_ALL, true));
    EXPECT_EQ(layer.Set.Count(), 2);
    answer = plat::IDYES;
    EXPECT_TRUE(ApplyLineMenuChoice(nullptr, layer, 0, LINE_MENU_DELETE_ALL, true));
    EXPECT_EQ(layer.Set.Count(), 0);
    EXPECT_TRUE(LoadDrawnLines(layer.Path, layer.Key).empty());
}
