// A page of four empty panes with their command boxes, rendered offscreen and checked by its pixels.
#include "ProgramFolder.h"
#include "foundation/UtilData.h"
#include "platform/Window.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

QRgb Rgb(plat::Color c) {
    return qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

} // namespace

TEST(PageScreenshot, FourEmptyPanesWithCommandBoxes) {
    ProgramFolder pf;
    // The skin of the default layout and skin ([UI] Layout=1, Skin=1).
    pf.Write("prog/bin/skin/1/1/skin.ini",
             "[Color]\nActiveSubWndBorder=4227327\nSubWndBorder=8421504\nSubWndBorderInner=4210752\n");
    DisplaySettings.colors[0] = 0; // black page background
    TMultiViewMain page(nullptr, 1, "");
    page.resize(640, 400);
    page.show();
    plat::ProcessPendingMessages();
    plat::PostMessage(page.Handle(), WM_PAGE_SPLIT_V, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(page.panes.GetAt(0))));
    plat::ProcessPendingMessages();
    for (int i = 0; i < 2; ++i)
        plat::PostMessage(page.Handle(), WM_PAGE_SPLIT_H, 0,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(page.panes.GetAt(i))));
    plat::ProcessPendingMessages();
    ASSERT_EQ(page.panes.GetCount(), 4);

    QImage shot = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    shot.save(QStringLiteral(XEMO_SHOT_DIR "/page4.png"));

    const QRgb glyph = Rgb(plat::Rgb(127, 191, 255)); // light blue on a dark background
    const QRgb prompt = qRgb(255, 255, 255);          // inverted background
    for (int i = 0; i < 4; ++i) {
        TMultiViewChild* p = page.panes.GetAt(i);
        QRect g = p->geometry();
        TMVCmdBox* box = p->CmdBox();
        ASSERT_NE(box, nullptr);
        // The box sits in the pane's top-right corner: its frame's top-left pixel is glyph coloured.
        int bx = g.x() + g.width() - box->BoxWidth();
        EXPECT_EQ(shot.pixel(bx, g.y() + 1), glyph) << "command box of pane " << i;
        EXPECT_EQ(shot.pixel(bx + 16 - 1, g.y() + 1 + 13), glyph) << "box frame corner of pane " << i;
        // The prompt is framed 10 pixels from the pane's corner.
        EXPECT_EQ(shot.pixel(g.x() + 10, g.y() + 10), prompt) << "prompt frame of pane " << i;
        EXPECT_EQ(shot.pixel(g.x() + g.width() / 2, g.y() + g.height() - 10), qRgb(0, 0, 0))
            << "background " << i;
    }
    // The active pane's node is framed in the active border colour.
    PaneNode* n = page.activePane->node;
    EXPECT_EQ(shot.pixel(n->left, n->top + n->height / 2), Rgb(4227327)) << "active border";

    // A pane whose view is not part of this build says so and keeps its command box.
    TMultiViewChild* first = page.panes.GetAt(0);
    PaneNode* node = first->node;
    plat::PostMessage(page.Handle(), WM_PAGE_SHOW_KLINE, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(first)));
    plat::ProcessPendingMessages();
    ASSERT_EQ(node->pane->attr.viewType, VIEW_TYPE_TECH);
    QImage after = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    after.save(QStringLiteral(XEMO_SHOT_DIR "/page4-kline.png"));
    QRect g = node->pane->geometry();
    int lit = 0;
    for (int y = g.y() + 15; y < g.y() + 40; ++y)
        for (int x = g.x() + 15; x < g.x() + 200; ++x)
            lit += after.pixel(x, y) == prompt;
    EXPECT_GT(lit, 50) << "the unavailable view prints its notice";
    EXPECT_NE(after.pixel(g.x() + 10, g.y() + 10), prompt) << "no choice prompt frame: it has content";
    EXPECT_EQ(after.pixel(g.x() + g.width() - node->pane->CmdBox()->BoxWidth(), g.y() + 1), glyph);
}
