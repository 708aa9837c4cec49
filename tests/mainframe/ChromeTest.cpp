// The frame's chrome: skin loading with its defaults, the two layouts, the status-bar background, tool
// groups, full screen, the tool-bar and status-bar toggles, tool-bar painting, the border and its
// resize zones, the size rules, and screenshots of both layouts.
#include "FrameFixture.h"

#include "foundation/SkinMenu.h"
#include "platform/Ini.h"
#include "views/PageBar.h"

#include <QScreen>
#include <QTest>

#include <cmath>
#include <ostream>

namespace {

// A skin piece of one colour per row, written as the skin's BMP file.
void WritePiece(const std::string& path, int width, const std::vector<QColor>& rows) {
    // The image is as tall as the list of rows is long, so a piece with four colours is four
    // pixels high.
    QImage img(width, static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < width; ++x)
            img.setPixelColor(x, y, rows[y]);
    // A failed assertion here returns only from this helper. The calling test is marked as failed
    // but carries on, so a piece that could not be written also shows up in the checks that
    // follow.
    ASSERT_TRUE(img.save(QString::fromStdString(path), "BMP"));
}

// The result is const because these lookups only read a button's state. A test that changes a
// button calls Find on the bar itself.
const FrameToolButton* Button(TMFrame& f, const char* name) {
    return f.ToolBar1->Find(name);
}

// The tool bar's colour of a row: ToolBarTop - trunc((ToolBarTop - ToolBarBottom) * row / (height - 1)).
QColor Ramp(const FrameSkinColors& c, int row, int height) {
    // Integer division cuts towards zero, so rising and falling channels both lag behind the exact
    // ramp. With height 30, row 1 of a fall from 250 to 3 gives 250 - 247 / 29 = 242, and a rise
    // from 10 to 250 gives 10 + 8 = 18. The last row gives z exactly. A height of 1 would divide
    // by zero.
    auto ch = [&](int a, int z) { return a - (a - z) * row / (height - 1); };
    return QColor(ch(plat::RedOf(c.toolBarTop), plat::RedOf(c.toolBarBottom)),
                  ch(plat::GreenOf(c.toolBarTop), plat::GreenOf(c.toolBarBottom)),
                  ch(plat::BlueOf(c.toolBarTop), plat::BlueOf(c.toolBarBottom)));
}

class ChromeTest : public FrameFixture {};

TEST_F(ChromeTest, MissingSkinKeysTakeTheirDefaults) {
    // The folder and its file must exist before the frame starts, since a skin that is not there
    // is replaced by the default one. The section is left empty so that each key read from it is
    // missing.
    std::filesystem::create_directories(SkinDir(1, 5));
    folder.Write("prog/bin/skin/1/5/skin.ini", "[Color]\r\n");
    ChooseSkin(1, 5);
    TMFrame& f = Start();
    // These two assertions rule out a fallback to the default skin, whose own values would make
    // the checks below meaningless.
    ASSERT_EQ(SkinLayout, 1);
    ASSERT_EQ(SkinNumber, 5);
    const FrameSkinColors& c = f.SkinColors;
    const plat::Color white = 0xFFFFFF;
    for (plat::Color v : {c.toolBarTop, c.toolBarBottom, c.toolBarMask, c.pageBarTop, c.pageBarBottom,
                          c.pageBarSelectedTop, c.pageBarSelectedBottom, c.pageBarNormalTop,
                          c.pageBarNormalBottom, c.splitter, c.windowBorderMiddle, c.windowBorderInner})
        EXPECT_EQ(v, white);
    for (plat::Color v : {c.pageBarText, c.pageBarHotText, c.statusCol, c.statusText, c.statusTextRed,
                          c.statusTextGreen, c.statusTextYellow, c.windowBorderOuter, c.ctrlBorder})
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(c.hotBackground, 13041111u);
    EXPECT_EQ(f.MenuBar->clrHotBackground, 13041111u);
    EXPECT_EQ(f.MenuBar->clrCaptionText, 255u);
    EXPECT_STREQ(f.MenuBar->menuFontName, "\xCB\xCE\xCC\xE5"); // 宋体
    EXPECT_EQ(f.MenuBar->captionFontSize, 14);
    EXPECT_EQ(SkinTabColors.tabSet, 0u);
    EXPECT_EQ(SkinTabColors.tabSetLight, white);
    EXPECT_EQ(SkinTabColors.tabSetHotCaption, 0u);
    EXPECT_EQ(MenuDarkColor(), 8937485u);
    EXPECT_EQ(MenuLightColor(), 13680799u);
    EXPECT_EQ(f.ToolBar1->ButtonWidth, 28);
    EXPECT_EQ(f.ToolBar1->ButtonHeight, 22);
    EXPECT_EQ(f.ToolBarImageWidth, 16);
    EXPECT_EQ(f.ToolBarImageHeight, 16);
    EXPECT_TRUE(f.ToolBarBitmap.isNull());
    EXPECT_GT(f.Panel9->height(), 0) << "no lefttop.bmp: the menu bar keeps a height of its own";
    EXPECT_EQ(f.PageBar->ButtonWidth(), 26);
    EXPECT_EQ(f.PageBar->ButtonHeight(), 82);
    // Without its end pieces the status bar shows its own face colour.
    ASSERT_FALSE(f.StatusBarBitmap.isNull());
    // The sample is taken at half the width, well away from both ends.
    EXPECT_EQ(f.StatusBarBitmap.pixelColor(f.StatusBarBitmap.width() / 2, 5), QColor(236, 233, 216));
}

TEST_F(ChromeTest, ASkinThatIsNotShippedFallsBackToTheDefaultSkin) {
    // Number 9 has no folder. The layout asked for is kept and only the number changes, to 1.
    ChooseSkin(1, 9);
    TMFrame& f = Start();
    EXPECT_EQ(SkinLayout, 1);
    EXPECT_EQ(SkinNumber, 1);
    const std::string ini = folder.Bin() + "skin/1/1/skin.ini";
    // The value is read with the same default the frame uses, and the mask keeps the 24 colour
    // bits, so the comparison holds whether or not the shipped file has the key.
    EXPECT_EQ(f.SkinColors.toolBarTop,
              static_cast<plat::Color>(plat::IniReadInt("Color", "ToolBarTop", 0xFFFFFF, ini)) & 0xFFFFFF);
}

TEST_F(ChromeTest, WithoutAnySkinTheFrameTakesTheDefaultColours) {
    // With the whole skin tree gone, skin 1 of the layout is missing as well. There is nothing
    // left to fall back on, and both numbers become 0.
    std::filesystem::remove_all(folder.Bin() + "skin");
    ChooseSkin(1, 9);
    TMFrame& f = Start();
    EXPECT_EQ(SkinLayout, 0);
    EXPECT_EQ(SkinNumber, 0);
    EXPECT_EQ(f.SkinColors.toolBarTop, 0xFFFFFFu);
    EXPECT_EQ(f.SkinColors.statusText, 0u);
}

TEST_F(ChromeTest, ShippedSkinIsReadIntoTheFrameAndItsBars) {
    ChooseSkin(1, 1);
    TMFrame& f = Start();
    const std::string ini = SkinDir(1, 1) + "skin.ini";
    auto color = [&](const char* key) {
        // The default of -1 turns into 0xFFFFFFFF, which is no 24-bit colour. A key missing from
        // the shipped file therefore fails the comparison instead of matching the frame's own
        // default.
        return static_cast<plat::Color>(plat::IniReadInt("Color", key, -1, ini));
    };
    EXPECT_EQ(f.SkinColors.statusText, color("StatusText"));
    EXPECT_EQ(f.SkinColors.toolBarTop, color("ToolBarTop"));
    EXPECT_EQ(f.SkinColors.windowBorderOuter, color("WindowBorderOuter"));
    EXPECT_EQ(f.PageBar->colors.selectedBottom, color("PageBarSelectedBottom"));
    EXPECT_EQ(f.PageBar->colors.ctrlBorder, color("CtrlBorder"));
    EXPECT_EQ(f.Splitter1->Color, color("Splitter"));
    EXPECT_EQ(SkinTabColors.tabSetHot, color("TabSetHot"));
    EXPECT_EQ(MenuDarkColor(), color("MenuDark"));
    EXPECT_EQ(f.MenuBar->clrMenuText, color("MenuText"));
    EXPECT_EQ(f.ToolBar1->height(), 30);
    EXPECT_EQ(f.ToolBar1->ButtonHeight, 26);
    EXPECT_EQ(f.StatusBar->height(), 22);
    EXPECT_EQ(f.Panel9->height(), f.MenuBar->bmpLeft.height());
    // The images lie side by side, 16 pixels each, so image i starts at x = i * 16 and 33 of them
    // need 528 pixels.
    EXPECT_EQ(f.ToolBarBitmap.width(), 33 * 16) << "one image per tool-button image index";
}

TEST_F(ChromeTest, SwitchingTheSkinRereadsItsFilesAndRepaintsTheBorder) {
    ChooseSkin(1, 1);
    TMFrame& f = StartShown(800, 600);
    // The second skin is written only after the frame has started, so its values can reach the
    // frame only through ApplySkin below.
    std::filesystem::create_directories(SkinDir(1, 2));
    folder.Write("prog/bin/skin/1/2/skin.ini",
                 "[Color]\r\nWindowBorderOuter=255\r\nStatusText=65280\r\n[UI]\r\nToolBarButtonWidth=40\r\n");
    // ApplySkin takes no argument and goes by the current layout and number, so the number has to
    // be set first.
    SkinNumber = 2;
    f.ApplySkin();
    EXPECT_EQ(f.SkinColors.windowBorderOuter, 255u);
    EXPECT_EQ(f.SkinColors.statusText, 65280u);
    EXPECT_EQ(f.SkinColors.toolBarTop, 0xFFFFFFu) << "a key the new skin lacks takes its default";
    EXPECT_EQ(f.ToolBar1->ButtonWidth, 40);
    EXPECT_TRUE(f.ToolBarBitmap.isNull()) << "the new folder has no toolbar.bmp";
    // A colour value holds red in its lowest byte, so the 255 in the file is pure red and not
    // blue. The picture is taken of the whole frame, whose column 0 is the outermost border line.
    EXPECT_EQ(Shot(&f).pixelColor(0, 300), QColor(255, 0, 0));
    // The number is shared state outside the frame, so the test puts it back to the skin it began
    // with.
    SkinNumber = 1;
}

// One row of the layout table: the layout to choose and what the frame must look like with it. The
// flag toolBarLeft also selects which set of geometry checks the test runs.
struct LayoutCase {
    int layout;
    bool toolBarLeft;
    int pageButtonWidth, pageButtonHeight;
};

// GoogleTest finds this overload by the argument's type and uses it to name the case in a failure
// message. Without it the case would be printed as raw bytes.
void PrintTo(const LayoutCase& k, std::ostream* os) {
    *os << "layout " << k.layout;
}

// The second base supplies GetParam, so the same frame fixture can be run once for each row of the
// table.
class LayoutTest : public FrameFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, ToolBarAndPageBarTakeTheirSides) {
    const LayoutCase& k = GetParam();
    ChooseSkin(k.layout, 1);
    TMFrame& f = StartShown(1000, 700);
    // If the skin folder were missing, the frame could have switched to another layout, and the
    // geometry below would be judged against the wrong expectations.
    ASSERT_EQ(SkinLayout, k.layout);
    const QRect tb = f.ToolBar1->geometry(), pp = f.PagePanel->geometry(), client = f.ClientArea->geometry();
    EXPECT_EQ(f.ToolBar1->Vertical, k.toolBarLeft);
    EXPECT_EQ(Button(f, "ToolButton2")->visible, k.toolBarLeft);
    EXPECT_EQ(Button(f, "ToolButton3")->visible, k.toolBarLeft);
    EXPECT_EQ(Button(f, "ToolButton4")->wrap, k.toolBarLeft);
    EXPECT_EQ(f.PageBar->ButtonWidth(), k.pageButtonWidth);
    EXPECT_EQ(f.PageBar->ButtonHeight(), k.pageButtonHeight);
    if (k.toolBarLeft) {
        EXPECT_EQ(tb.width(), 34);
        EXPECT_GT(tb.height(), 400);
        EXPECT_EQ(pp.height(), 26);
        // QRect::right() is the last column inside the rectangle, left + width - 1, hence the + 1
        // for a neighbour that touches without a gap. A bar at x 3 with width 34 ends at 36, and
        // the page must start at 37.
        EXPECT_EQ(client.left(), tb.right() + 1) << "the page beside the tool bar";
        EXPECT_EQ(pp.left(), f.contentsRect().left()) << "the page bar spans the frame";
        EXPECT_EQ(tb.top(), pp.bottom() + 1) << "the tool bar under the page bar";
        EXPECT_EQ(f.PageLeftPanel->width(), tb.width()) << "the corner above the tool bar";
        // One button per row down the bar.
        EXPECT_EQ(Button(f, "ToolButton4")->rect.top(), Button(f, "ToolButton3")->rect.bottom() + 1);
        EXPECT_EQ(Button(f, "ToolButton4")->rect.left(), Button(f, "ToolButton3")->rect.left());
    } else {
        // The horizontal bar keeps its height of 30 and takes the frame's width. The width is only
        // bounded from below, as it depends on the borders.
        EXPECT_EQ(tb.height(), 30);
        EXPECT_GT(tb.width(), 900);
        EXPECT_EQ(pp.width(), 26);
        EXPECT_EQ(pp.top(), tb.bottom() + 1) << "the page bar under the tool bar";
        EXPECT_EQ(client.left(), pp.right() + 1);
        EXPECT_EQ(Button(f, "ToolButton4")->rect.top(), Button(f, "ToolButton1")->rect.top());
    }
    // The menu bar window fills its host.
    EXPECT_EQ(plat::GetWidget(f.MenuBar->GetHandle())->size(), f.Panel9->size());
    const QImage shot = Shot(&f);
    // The picture is kept for looking at, and the result of saving it is not checked.
    shot.save(QString::fromStdString(std::string(XEMO_SHOT_DIR) + "/frame-layout" + std::to_string(k.layout) +
                                     ".png"));
    // The tool bar's top row carries the skin's ToolBarTop.
    EXPECT_EQ(shot.pixelColor(tb.left() + tb.width() - 1, tb.top()), ToQ(f.SkinColors.toolBarTop));
}

// The page buttons change their proportions with the bar's direction: wide and low, 80 x 26, along
// the top, and narrow and tall, 26 x 82, down the side.
INSTANTIATE_TEST_SUITE_P(BothLayouts, LayoutTest,
                         ::testing::Values(LayoutCase{0, true, 80, 26}, LayoutCase{1, false, 26, 82}));

// Between the end pieces every row runs from the left piece's last colour to the right piece's first:
// A - trunc((A - B) * (x - L) / (W - R - L - 1)) per channel.
TEST_F(ChromeTest, StatusBarBackgroundBlendsTheEndPiecesPixelByPixel) {
    // The rows cover different kinds of blend: channels that fall, rise and differ by one in the
    // first row, black to white in the second, an unchanged red of 77 in the third, and one
    // constant colour in the last.
    const std::vector<QColor> left = {QColor(250, 10, 128), QColor(0, 0, 0), QColor(77, 200, 3),
                                      QColor(12, 34, 56)};
    const std::vector<QColor> right = {QColor(3, 250, 129), QColor(255, 255, 255), QColor(77, 0, 200),
                                       QColor(12, 34, 56)};
    ChooseSkin(1, 1);
    // Both pieces replace the skin's files before Start, because the frame reads them while it
    // loads the skin.
    WritePiece(SkinDir(1, 1) + "leftbottom.bmp", 5, left);
    WritePiece(SkinDir(1, 1) + "rightbottom.bmp", 3, right);
    TMFrame& f = Start();
    f.StatusBar->resize(201, 22);
    // The picture made so far is thrown away, so the one checked below must come from the call
    // that follows, at the new width.
    f.StatusBarBitmap = QImage();
    f.StatusBarResize();
    const QImage& b = f.StatusBarBitmap;
    ASSERT_EQ(b.width(), 201);
    const int L = 5, R = 3, W = 201;
    // Only four rows are compared, because the test pieces are four pixels high while the bar is
    // 22.
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(b.pixelColor(0, y), left[y]);
        EXPECT_EQ(b.pixelColor(W - 1, y), right[y]);
        for (int x = L; x < W - R; ++x) {
            auto ch = [&](int a, int c) {
                // The divisor is 201 - 3 - 5 - 1 = 192, so x = 5 gives the left colour and x = 197
                // the right one exactly. In row 0 at x = 101, red is 250 - trunc(247 * 96 / 192) =
                // 250 - 123 = 127. Rising green at x = 6 is 10 + trunc(1.25) = 11.
                return a - static_cast<int>(std::trunc((a - c) * double(x - L) / (W - R - L - 1)));
            };
            const QColor want(ch(left[y].red(), right[y].red()), ch(left[y].green(), right[y].green()),
                              ch(left[y].blue(), right[y].blue()));
            // An assertion stops at the first wrong pixel. An expectation could report hundreds of
            // them for one mistake in the formula.
            ASSERT_EQ(b.pixelColor(x, y), want) << "x " << x << " y " << y;
        }
    }
}

TEST_F(ChromeTest, IndexStripWidthDependsOnTheStatusBarWidth) {
    TMFrame& f = Start();
    // The widths of the two neighbouring panels are taken from the started frame, so the test does
    // not depend on their exact values.
    const int others = f.Panel6->width() + f.Panel5->width();
    f.StatusBar->resize(803, 22);
    f.StatusBarResize();
    // 803 is the last width at which the strip takes whatever the other two panels leave. One
    // pixel more, at 804, it has the fixed width 686.
    EXPECT_EQ(f.Panel2->width(), 803 - others);
    f.StatusBar->resize(804, 22);
    f.StatusBarResize();
    EXPECT_EQ(f.Panel2->width(), 686);
}

// One combination of layout and active view type, and whether the period buttons are expected to
// show for it.
struct GroupCase {
    int layout;
    int viewType;
    bool periods;
};

void PrintTo(const GroupCase& k, std::ostream* os) {
    *os << "layout " << k.layout << " view 0x" << std::hex << k.viewType;
}

class ToolGroupTest : public FrameFixture, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ToolGroupTest, PeriodButtonsFollowTheLayoutAndTheActivePane) {
    const GroupCase& k = GetParam();
    ChooseSkin(k.layout, 1);
    TMFrame& f = StartShown();
    ASSERT_NE(f.PageContainer, nullptr);
    VIEW_ATTR_15 a;
    // The type's defaults are filled in first and the type is then set explicitly, so the
    // attributes carry it whatever the defaults leave in that field.
    SetDefaultViewAttr(k.viewType, &a);
    a.viewType = static_cast<int16_t>(k.viewType);
    f.PageContainer->ReplaceView(f.PageContainer->activePane->node, a, 1, 1, 1);
    // The pane must really hold the wanted type before the layout is applied, otherwise the button
    // checks would describe some other view.
    ASSERT_EQ(f.PageContainer->activePane->attr.viewType, k.viewType);
    // The layout is applied again after the view was replaced, so the button states checked below
    // are worked out for the new active pane.
    f.ApplySkinLayout();
    for (const char* name : {"CycleReport", "CycleTrend", "CycleTick", "Cycle1", "Cycle14"})
        EXPECT_EQ(Button(f, name)->visible, k.periods) << name;
    // This button depends on the layout alone. It has the same state for each view type in the
    // table.
    EXPECT_EQ(Button(f, "ToolButton16")->visible, k.layout == 1);
    // Whatever the pane asks for, the left tool bar has no period buttons.
    f.SetToolGroupVisible(true, 2);
    // In layout 1 the direct call overrides the pane's choice: the news and F10 cases, which had
    // their period buttons hidden above, now expect this one to show.
    EXPECT_EQ(Button(f, "Cycle5")->visible, k.layout == 1);
}

// Layout 0 expects no period buttons for any type listed. Layout 1 expects them except for news
// and F10.
INSTANTIATE_TEST_SUITE_P(
    LayoutsAndPanes, ToolGroupTest,
    ::testing::Values(GroupCase{0, VIEW_TYPE_TREND, false}, GroupCase{0, VIEW_TYPE_TECH, false},
                      GroupCase{0, VIEW_TYPE_REPORT, false}, GroupCase{1, VIEW_TYPE_TREND, true},
                      GroupCase{1, VIEW_TYPE_TECH, true}, GroupCase{1, VIEW_TYPE_REPORT, true},
                      GroupCase{1, VIEW_TYPE_TSTL, true}, GroupCase{1, VIEW_TYPE_NEWS, false},
                      GroupCase{1, VIEW_TYPE_F10, false}));

TEST_F(ChromeTest, LineToolAndMenusOfTheGroups) {
    ChooseSkin(0, 1);
    TMFrame& f = Start();
    // The group is first hidden and then shown, so the result does not depend on the state the
    // frame starts in.
    f.SetToolGroupVisible(false, 0);
    EXPECT_FALSE(Button(f, "LineBtn")->visible) << "layout 0 shows the line tool only with its group";
    f.SetToolGroupVisible(true, 0);
    EXPECT_TRUE(Button(f, "LineBtn")->visible);
    // The menu is given an entry first, so its visibility is not tested on an empty menu.
    f.N2->addAction(QStringLiteral("x"));
    f.SetToolGroupVisible(true, 3);
    EXPECT_TRUE(f.N2->menuAction()->isVisible());
    f.SetToolGroupVisible(false, 3);
    EXPECT_FALSE(f.N2->menuAction()->isVisible());
}

TEST_F(ChromeTest, FullScreenCoversTheScreenAndRestoresAMaximisedFrame) {
    TMFrame& f = StartShown();
    f.setWindowState(Qt::WindowMaximized);
    // Window state changes take effect through events, so the queue is run before the state is
    // relied on.
    QApplication::processEvents();
    ASSERT_TRUE(f.isMaximized());
    f.MenuItem95->trigger();
    EXPECT_TRUE(f.MenuItem95->isChecked());
    EXPECT_TRUE(f.N4->isChecked());
    // Full screen is made by giving a non-maximised window the screen's rectangle, so the
    // maximised state has to be remembered apart from the geometry and brought back on the second
    // trigger.
    EXPECT_FALSE(f.isMaximized());
    // This is the screen's full geometry, not the available part that leaves out desktop panels.
    EXPECT_EQ(f.geometry(), f.screen()->geometry());
    f.MenuItem95->trigger();
    EXPECT_FALSE(f.MenuItem95->isChecked());
    EXPECT_FALSE(f.N4->isChecked());
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
}

TEST_F(ChromeTest, FullScreenRestoresANormalFrameToItsRectangle) {
    TMFrame& f = StartShown(700, 500);
    // The frame is moved away from the corner, so that restoring is tested for the position as
    // well as the size.
    f.setGeometry(20, 30, 700, 500);
    // The rectangle is read back instead of reusing the numbers above, as the window system may
    // adjust what was asked for.
    const QRect before = f.geometry();
    f.MenuItem95->trigger();
    EXPECT_EQ(f.geometry(), f.screen()->geometry());
    f.MenuItem95->trigger();
    EXPECT_EQ(f.geometry(), before);
    EXPECT_FALSE(f.isMaximized());
}

TEST_F(ChromeTest, ToolBarToggleHidesTheBarAndStoresTheChoice) {
    TMFrame& f = StartShown();
    const std::string setting = folder.User() + "Setting.ini";
    f.MenuItem100->trigger();
    EXPECT_FALSE(f.ToolBar1->isVisible());
    EXPECT_FALSE(f.MenuItem100->isChecked());
    EXPECT_FALSE(f.N5->isChecked());
    // The file is read directly below, so pending settings have to be written out first. The
    // default of -1 tells a missing key from a stored 0.
    FlushSettings();
    EXPECT_EQ(plat::IniReadInt("Parameter", "ToolBar", -1, setting), 0);
    f.MenuItem100->trigger();
    EXPECT_TRUE(f.ToolBar1->isVisible());
    EXPECT_TRUE(f.N5->isChecked());
    FlushSettings();
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "ToolBar", -1), 1);
}

TEST_F(ChromeTest, StatusBarToggleHidesTheBarAndStoresTheChoice) {
    TMFrame& f = StartShown();
    // The bottom edge is remembered while the bar is showing. It must move down when the bar goes
    // and return to exactly this value when it comes back.
    const int pageBottom = f.ClientArea->geometry().bottom();
    f.MenuItem103->trigger();
    EXPECT_FALSE(f.StatusBar->isVisible());
    EXPECT_FALSE(f.N6->isChecked()) << "the pop-up item follows";
    EXPECT_GT(f.ClientArea->geometry().bottom(), pageBottom) << "the page takes the room";
    FlushSettings();
    EXPECT_EQ(plat::IniReadInt("Parameter", "StatusBar", -1, folder.User() + "Setting.ini"), 0);
    f.MenuItem103->trigger();
    EXPECT_TRUE(f.StatusBar->isVisible());
    EXPECT_EQ(f.ClientArea->geometry().bottom(), pageBottom);
}

// The bar's rows: ToolBarTop - trunc((ToolBarTop - ToolBarBottom) * row / (height - 1)); a hot button
// gets a rounded highlight in HotBackground framed in CtrlBorder with its image on top.
TEST_F(ChromeTest, ToolBarGradientAndHotButtonPixels) {
    ChooseSkin(1, 1);
    TMFrame& f = StartShown(1000, 700);
    TFrameToolBar* bar = f.ToolBar1;
    const FrameSkinColors& c = f.SkinColors;
    const FrameToolButton* b = Button(f, "ToolButton4");
    // The pointer must be over the button before the picture is taken, since that is what makes
    // the button hot.
    QTest::mouseMove(bar, b->rect.center());
    const QImage img = Shot(bar);
    img.save(QStringLiteral(XEMO_SHOT_DIR "/toolbar-hot.png"));
    const int h = bar->height();
    auto ramp = [&](int row) { return Ramp(c, row, h); };
    const int freeX = bar->width() - 1; // right of the last button
    for (int row = 0; row < h; ++row)
        ASSERT_EQ(img.pixelColor(freeX, row), ramp(row)) << "row " << row;
    // The highlight of the hot button, and the neighbour left plain.
    EXPECT_EQ(img.pixelColor(b->rect.center().x(), b->rect.top()), ToQ(c.ctrlBorder));
    // Three pixels in from the corner lies past the frame line and its rounding, and still to the
    // left of the image.
    EXPECT_EQ(img.pixelColor(b->rect.left() + 3, b->rect.top() + 3), ToQ(c.hotBackground));
    const FrameToolButton* n = Button(f, "ToolButton5");
    EXPECT_EQ(img.pixelColor(n->rect.left() + 3, n->rect.top() + 3), ramp(n->rect.top() + 3));
    // The image: its opaque pixels copied, the mask colour left out.
    const int ix = (b->rect.left() + b->rect.left() + b->rect.width() - 16) >> 1;
    // The image is centred, and the + 1 rounds an odd remainder down the bar, while the horizontal
    // formula rounds to the left. With top 2 and height 25, the result is (4 + 25 - 16 + 1) >> 1 =
    // 7, where 6 would come out without it.
    const int iy = (b->rect.top() + b->rect.top() + b->rect.height() - 16 + 1) >> 1;
    int copied = 0, masked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor src = f.ToolBarBitmap.pixelColor(b->imageIndex * 16 + x, y);
            if (src == ToQ(c.toolBarMask)) {
                // The comparison adds 0 or 1. Mask pixels are counted and not asserted one by one,
                // and the total is judged after the loop.
                masked += img.pixelColor(ix + x, iy + y) == ToQ(c.hotBackground);
            } else {
                ASSERT_EQ(img.pixelColor(ix + x, iy + y), src) << x << "," << y;
                ++copied;
            }
        }
    // These lower limits prove that both branches ran. An image made up of mask colour alone would
    // otherwise pass the loop without one copied pixel being compared.
    EXPECT_GT(copied, 20);
    EXPECT_GT(masked, 100);
}

TEST_F(ChromeTest, AButtonCutOffByTheBarIsLeftBlank) {
    ChooseSkin(1, 1);
    TMFrame& f = StartShown(1000, 700);
    TFrameToolBar* bar = f.ToolBar1;
    FrameToolButton* b = bar->Find("ToolButton9");
    b->down = true; // a checked button would be highlighted
    // The bar now ends in the middle of the button, so only its left half would fit. Each visible
    // pixel from the button's left edge on must be plain gradient.
    bar->resize(b->rect.left() + b->rect.width() / 2, bar->height());
    bar->Relayout();
    const QImage img = Shot(bar);
    for (int y = 0; y < bar->height(); ++y)
        for (int x = b->rect.left(); x < bar->width(); ++x)
            ASSERT_EQ(img.pixelColor(x, y), Ramp(f.SkinColors, y, bar->height())) << x << "," << y;
    // A wholly shown checked button is highlighted.
    FrameToolButton* whole = bar->Find("ToolButton4");
    whole->down = true;
    // The flag was set directly on the button, so the bar is asked to repaint before the next
    // picture.
    bar->update();
    const QImage again = Shot(bar);
    EXPECT_EQ(again.pixelColor(whole->rect.left() + 3, whole->rect.top() + 3),
              ToQ(f.SkinColors.hotBackground));
}

TEST_F(ChromeTest, BorderIsThreeLinesOfTheSkin) {
    ChooseSkin(1, 1);
    TMFrame& f = StartShown(800, 600);
    const QImage img = Shot(&f);
    const FrameSkinColors& c = f.SkinColors;
    // The points are the middles of the left, top, right and bottom edges. In an 800 x 600 picture
    // the last column is 799 and the last row 599.
    for (QPoint p : {QPoint(0, 300), QPoint(400, 0), QPoint(799, 300), QPoint(400, 599)})
        EXPECT_EQ(img.pixelColor(p), ToQ(c.windowBorderOuter));
    EXPECT_EQ(img.pixelColor(1, 300), ToQ(c.windowBorderMiddle));
    EXPECT_EQ(img.pixelColor(798, 300), ToQ(c.windowBorderMiddle));
    EXPECT_EQ(img.pixelColor(2, 300), ToQ(c.windowBorderInner));
    // Row 597 is the third line counted from the bottom edge, 599 being the outer line and 598 the
    // middle one.
    EXPECT_EQ(img.pixelColor(400, 597), ToQ(c.windowBorderInner));
}

struct HitCase {
    int x, y; // client coordinates of a 800 x 600 frame
    int hit;
};

void PrintTo(const HitCase& k, std::ostream* os) {
    *os << "(" << k.x << ", " << k.y << ")";
}

class HitTestTest : public FrameFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTestTest, ZonesOfTheBorder) {
    TMFrame& f = StartShown(800, 600);
    EXPECT_EQ(f.NcHitTest(GetParam().x, GetParam().y), GetParam().hit);
}

// The cases sit on both sides of each limit: negative coordinates belong to the left and top
// zones, and values from 796 and 596 on to the right and bottom. Where two zones meet, the corner
// wins, so (796, 595) is right but (796, 596) is bottom right.
INSTANTIATE_TEST_SUITE_P(
    Table, HitTestTest,
    ::testing::Values(HitCase{-1, -1, controls::HTTOPLEFT}, HitCase{-1, 300, controls::HTLEFT},
                      HitCase{-2, 596, controls::HTBOTTOMLEFT}, HitCase{0, -1, controls::HTTOP},
                      HitCase{795, -1, controls::HTTOP}, HitCase{400, 300, controls::HTCLIENT},
                      HitCase{0, 0, controls::HTCLIENT}, HitCase{795, 595, controls::HTCLIENT},
                      HitCase{400, 596, controls::HTBOTTOM}, HitCase{796, -1, controls::HTTOPRIGHT},
                      HitCase{796, 0, controls::HTRIGHT}, HitCase{796, 595, controls::HTRIGHT},
                      HitCase{796, 596, controls::HTBOTTOMRIGHT}));

TEST_F(ChromeTest, HitTestTakesSignedScreenCoordinates) {
    TMFrame& f = StartShown(800, 600);
    f.move(-1000, 100);
    QApplication::processEvents();
    const QPoint origin = f.mapToGlobal(QPoint(0, 0));
    // Without a negative x the test would prove nothing. Packed into 16 bits, -1000 reads as 64536
    // when the sign is lost, which would land far to the right of the frame.
    ASSERT_LT(origin.x(), 0);
    // The left border, a point with a negative screen x packed as the message carries it.
    EXPECT_EQ(f.NcHitTestScreen(plat::MakeLParam(origin.x() + 1, origin.y() + 300)), controls::HTLEFT);
    EXPECT_EQ(f.NcHitTestScreen(plat::MakeLParam(origin.x() + 400, origin.y() + 300)), controls::HTCLIENT);
    EXPECT_EQ(f.NcHitTestScreen(plat::MakeLParam(origin.x() + 799, origin.y() + 599)),
              controls::HTBOTTOMRIGHT);
    // A maximised frame has no resize zones.
    f.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    // The same point is the top left corner zone in the table for a normal frame.
    EXPECT_EQ(f.NcHitTest(-1, -1), controls::HTCLIENT);
}

TEST_F(ChromeTest, SizeRulesOfAWorkArea) {
    const FrameSizeRules r = GetFrameSizeRules(QRect(0, 0, 1600, 1000), false);
    // The maximised rectangle is the work area grown by 2 pixels on each side, which pushes part
    // of the border out of view: 1600 + 4 by 1000 + 4, starting at -2.
    EXPECT_EQ(r.maximized, QRect(-2, -2, 1604, 1004));
    // The first restored size is centred in the work area: (1600 - 640) / 2 = 480 and (1000 - 460)
    // / 2 = 270.
    EXPECT_EQ(r.firstRestore, QRect(480, 270, 640, 460));
    EXPECT_EQ(r.minimum, QSize(640, 460));
    EXPECT_EQ(GetFrameSizeRules(QRect(0, 0, 1600, 1000), true).minimum, QSize(250, 275));
}

TEST_F(ChromeTest, MinimumSizeIsLoweredByTheFirstRestore) {
    TMFrame& f = Start();
    // The state is set before the frame is shown, so it has never been in its normal state when
    // the first minimum is read.
    f.setWindowState(Qt::WindowMaximized);
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.minimumSize(), QSize(640, 460));
    f.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(f.minimumSize(), QSize(250, 275));
}

TEST_F(ChromeTest, MenuBarWindowFillsAMaximisedFrame) {
    TMFrame& f = Start();
    f.show();
    QApplication::processEvents();
    // Nothing here asks for the maximised state: the frame must take it by itself when first
    // shown.
    ASSERT_TRUE(f.isMaximized());
    EXPECT_EQ(plat::GetWidget(f.MenuBar->GetHandle())->size(), f.Panel9->size());
    const QImage shot = Shot(&f);
    // The close button's piece is drawn at the right end, not the frame's own face.
    EXPECT_NE(shot.pixelColor(f.width() - 10, 10), QColor(172, 168, 153));
}

TEST_F(ChromeTest, ScreenshotsOfBothLayoutsWithTheShippedSkin) {
    for (int layout : {0, 1}) {
        ChooseSkin(layout, 1);
        TMFrame& f = StartShown(1280, 800);
        f.BrandText = "xemo";
        f.Panel5Tag = 2;
        const QImage shot = Shot(&f);
        const QString name = QStringLiteral(XEMO_SHOT_DIR "/frame-%1.png").arg(layout);
        ASSERT_TRUE(shot.save(name));
        // The status bar is dark with the skin: its background is not the face colour.
        EXPECT_NE(shot.pixelColor(f.StatusBar->geometry().center()), QColor(236, 233, 216));
        // The frame is destroyed before the next pass, so the other layout is built from a fresh
        // start. The reference f is dead from here on.
        frame.reset();
    }
}

} // namespace
