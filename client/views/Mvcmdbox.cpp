// Pane command box: renders its buttons into a bitmap once per change and posts the page messages.
#include "views/Mvcmdbox.h"

#include "foundation/UtilData.h"
#include "platform/Window.h"
#include "views/Mvchild.h"
#include "views/PaneInterface.h"

namespace {

// Each cell carries one spare pixel after its 16-pixel frame, so the sum is one more than the
// visible width: three plain buttons give 51 and show as 50.
int SumAdvances(const int32_t* codes, int n) {
    int w = 0;
    for (int i = 0; i < n; ++i)
        w += TMVCmdBox::Advance(codes[i]);
    return w;
}

struct Pt {
    int x, y;
};

// Draws an open line through the points, shifted right by x0. The list must hold at least one
// point, and a closed shape has to repeat its first point at the end.
void Poly(plat::Canvas& c, int x0, std::initializer_list<Pt> pts) {
    auto it = pts.begin();
    c.MoveTo(x0 + it->x, it->y);
    for (++it; it != pts.end(); ++it)
        c.LineTo(x0 + it->x, it->y);
}

} // namespace

// The bitmap is built before the body runs, so the limit of eight codes is applied here as well as
// below. With no codes the sum less one is negative, and the width falls back to 1.
TMVCmdBox::TMVCmdBox(TMultiViewChild* p, const int32_t* codes, int count)
    : pane(p),
      bitmap(SumAdvances(codes, count < 8 ? count : 8) - 1 > 0 ? SumAdvances(codes, count < 8 ? count : 8) - 1
                                                               : 1,
             14) {
    // The buttons array has eight slots; further codes are dropped and a negative count becomes an
    // empty box.
    buttonCount = count < 0 ? 0 : (count > 8 ? 8 : count);
    for (int i = 0; i < buttonCount; ++i)
        buttons[i] = codes[i];
    boxWidth = SumAdvances(buttons, buttonCount);
    // Colours come first because Render draws with them, and Render comes before Create so that
    // the bitmap is already filled when the window first paints.
    UpdateColors();
    Render();
    plat::Rect r{};
    plat::GetClientRect(pane->Handle(), &r);
    // For a client width of 400 and three plain buttons, boxWidth is 51: the window starts at 346,
    // is 50 wide and ends 4 pixels short of the right edge.
    Create(0, plat::WS_CHILD | plat::WS_VISIBLE, r.right - boxWidth - 3, r.top + 3, boxWidth - 1, boxHeight,
           pane->Handle());
}

TMVCmdBox::~TMVCmdBox() {
    Destroy();
}

// Changes the stored colours but not the bitmap, so a Redraw has to follow before the new colours
// show.
void TMVCmdBox::UpdateColors() {
    backColor = static_cast<plat::Color>(DisplaySettings.colors[0]) & 0xFFFFFF;
    // The weights add up to 1000, so the brightness runs from 0 to 255000. A grey of 127 gives
    // 127000 and gets the light glyphs; a grey of 128 gives 128000 and gets the dark ones.
    long sum =
        299L * plat::RedOf(backColor) + 587L * plat::GreenOf(backColor) + 114L * plat::BlueOf(backColor);
    glyphColor = sum < 127001 ? plat::Rgb(127, 191, 255) : plat::Rgb(11, 95, 135);
}

// Paint merely copies the bitmap, so a changed code, hover or colour must be rendered before the
// repaint is asked for.
void TMVCmdBox::Redraw() {
    Render();
    Repaint();
}

void TMVCmdBox::MoveTo(int x, int y) {
    if (!handle) return;
    plat::MoveWindow(handle, x, y, boxWidth - 1, boxHeight, true);
    plat::ShowWindow(handle, plat::SW_SHOWNA);
    // Raising keeps the strip above sibling widgets that would otherwise cover it.
    if (QWidget* w = plat::GetWidget(handle)) w->raise();
}

// Walks the right edges and takes the first one beyond x. With plain buttons x = 16 still hits
// button 0 and x = 17 hits button 1; past the last edge the result is -1. A gap cell is also
// reported, but Click has no case for it.
int TMVCmdBox::ButtonAt(int x) const {
    int right = 0;
    for (int i = 0; i < buttonCount; ++i) {
        right += Advance(buttons[i]);
        if (right > x) return i;
    }
    return -1;
}

void TMVCmdBox::Render() {
    if (bitmap.IsNull()) return;
    plat::Canvas c(bitmap.image.get());
    // The width was fixed in the constructor, so a code written into buttons later should have the
    // same advance as the one it replaces, or the cells no longer fit the bitmap.
    c.FillRect({0, 0, boxWidth - 1, boxHeight}, backColor);
    int x = 0;
    for (int i = 0; i < buttonCount; ++i) {
        plat::Color col = i == hoverIndex ? hotColor : glyphColor;
        c.SetPen(col);
        int32_t code = buttons[i];
        if (code != MVCMD_GAP) DrawGlyph(c, code, x);
        // The period cell is wider than this frame and draws its own shape, and a gap stays blank.
        if (code != MVCMD_GAP && code != MVCMD_PERIOD) c.FrameRect({x, 0, x + 16, 14}, col);
        x += Advance(code);
    }
}

// Uses the pen that Render has set. Coordinates are relative to the cell's left edge, and a code
// without a case leaves the cell empty.
void TMVCmdBox::DrawGlyph(plat::Canvas& c, int32_t code, int x) {
    switch (code) {
    case MVCMD_CLOSE:
        // Both diagonals are drawn twice, one pixel apart, to make the cross two pixels thick.
        Poly(c, x, {{4, 3}, {11, 10}});
        Poly(c, x, {{5, 3}, {12, 10}});
        Poly(c, x, {{4, 9}, {11, 2}});
        Poly(c, x, {{5, 9}, {12, 2}});
        break;
    case MVCMD_MAXIMIZE:
        Poly(c, x, {{3, 2}, {13, 2}});
        Poly(c, x, {{3, 3}, {13, 3}});
        Poly(c, x, {{3, 4}, {3, 10}, {12, 10}, {12, 3}});
        break;
    case MVCMD_RESTORE:
        Poly(c, x, {{6, 2}, {13, 2}});
        Poly(c, x, {{6, 3}, {13, 3}});
        Poly(c, x, {{6, 4}, {6, 6}});
        Poly(c, x, {{12, 4}, {12, 8}});
        Poly(c, x, {{12, 7}, {8, 7}});
        Poly(c, x, {{3, 6}, {10, 6}});
        Poly(c, x, {{3, 7}, {10, 7}});
        Poly(c, x, {{3, 8}, {3, 11}, {9, 11}, {9, 7}});
        break;
    case MVCMD_SPLIT_H:
        Poly(c, x, {{4, 6}, {14, 6}});
        Poly(c, x, {{4, 7}, {14, 7}});
        break;
    case MVCMD_SPLIT_V:
        Poly(c, x, {{8, 2}, {8, 12}});
        Poly(c, x, {{9, 2}, {9, 12}});
        break;
    case MVCMD_STEP_BACK:
        Poly(c, x, {{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}});
        break;
    case MVCMD_STEP_FORWARD:
        Poly(c, x, {{13, 6}, {9, 2}, {9, 4}, {2, 4}, {2, 8}, {9, 8}, {9, 10}, {13, 6}});
        break;
    case MVCMD_INFO:
        Poly(c, x, {{1, 8}, {10, 8}});
        Poly(c, x, {{10, 1}, {10, 13}});
        for (int y : {3, 5, 7, 9})
            Poly(c, x, {{12, y}, {14, y}});
        break;
    case MVCMD_PERIOD:
        // 周: an open frame with 土 and 口 inside
        Poly(c, x, {{3, 12}, {4, 11}, {4, 2}, {12, 2}, {12, 12}, {10, 12}});
        Poly(c, x, {{6, 4}, {11, 4}});
        Poly(c, x, {{8, 3}, {8, 7}});
        Poly(c, x, {{6, 6}, {11, 6}});
        Poly(c, x, {{6, 8}, {10, 8}, {10, 11}, {6, 11}, {6, 8}});
        // 期: 其 on the left, 月 on the right
        Poly(c, x, {{15, 4}, {21, 4}});
        Poly(c, x, {{16, 2}, {16, 10}});
        Poly(c, x, {{20, 2}, {20, 10}});
        Poly(c, x, {{16, 6}, {20, 6}});
        Poly(c, x, {{16, 8}, {20, 8}});
        Poly(c, x, {{15, 10}, {22, 10}});
        Poly(c, x, {{17, 11}, {15, 13}});
        Poly(c, x, {{19, 11}, {21, 13}});
        Poly(c, x, {{22, 12}, {23, 11}, {23, 2}, {26, 2}, {26, 12}, {25, 12}});
        Poly(c, x, {{23, 5}, {26, 5}});
        Poly(c, x, {{23, 8}, {26, 8}});
        Poly(c, x, {{3, 13}, {28, 13}});
        break;
    default:
        break;
    }
}

void TMVCmdBox::Paint() {
    plat::Rect area{};
    plat::Canvas* dc = plat::BeginPaint(handle, &area);
    if (dc && !bitmap.IsNull()) dc->BitBlt(0, 0, boxWidth - 1, boxHeight, *bitmap.image, 0, 0);
    // EndPaint closes the paint even when there was nothing to copy.
    plat::EndPaint(handle, dc);
}

// The messages are posted, not sent: closing or replacing the pane deletes it together with this
// box, which must not happen while the box is still inside its own mouse handler. The page checks
// the pane pointer again on arrival.
void TMVCmdBox::Click(int index, plat::Point screen) {
    if (index < 0 || index >= buttonCount) return;
    plat::WndHandle page = pane->PageHandle();
    auto self = static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(pane));
    switch (buttons[index]) {
    case MVCMD_CLOSE:
        plat::PostMessage(page, WM_PAGE_CLOSE_PANE, 0, self);
        break;
    case MVCMD_MAXIMIZE:
        plat::PostMessage(page, WM_PAGE_MAXIMIZE_PANE, 0, self);
        break;
    case MVCMD_RESTORE:
        plat::PostMessage(page, WM_PAGE_RESTORE_PANE, 0, self);
        break;
    case MVCMD_SPLIT_H:
        plat::PostMessage(page, WM_PAGE_SPLIT_H, 0, self);
        break;
    case MVCMD_SPLIT_V:
        plat::PostMessage(page, WM_PAGE_SPLIT_V, 0, self);
        break;
    case MVCMD_STEP_BACK:
        plat::PostMessage(page, WM_PAGE_STEP_BACK, 0, self);
        break;
    case MVCMD_STEP_FORWARD:
        plat::PostMessage(page, WM_PAGE_STEP_FORWARD, 0, self);
        break;
    case MVCMD_INFO:
        // This command and the period menu concern the pane's own content, so they go to the pane
        // and not to the page.
        plat::PostMessage(pane->Handle(), WM_PANE_TOGGLE_INFO, 0, 0);
        break;
    case MVCMD_PERIOD:
        plat::PostMessage(pane->Handle(), WM_PANE_PERIOD_MENU, 0, plat::MakeLParam(screen.x, screen.y));
        break;
    default:
        break;
    }
}

plat::LResult TMVCmdBox::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_PAINT:
        Paint();
        return 0;
    case plat::WM_MOUSEMOVE: {
        tracking = 1;
        int hit = ButtonAt(plat::GetXParam(lParam));
        // Mouse moves within one button change nothing, so the bitmap is rendered again only when
        // the hit differs.
        if (hit != hoverIndex) {
            hoverIndex = hit;
            Redraw();
        }
        break;
    }
    case plat::WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling it like a press keeps
    // fast clicking from losing commands.
    case plat::WM_LBUTTONDBLCLK: {
        pane->Activate();
        int hit = ButtonAt(plat::GetXParam(lParam));
        if (hit >= 0) {
            // Adds up the cells to the left to find where the button begins, so a menu opens under
            // its lower left corner. After two plain buttons start is 34.
            int start = 0;
            for (int i = 0; i < hit; ++i)
                start += Advance(buttons[i]);
            plat::Point pt{start, 14};
            plat::ClientToScreen(handle, &pt);
            Click(hit, pt);
        }
        break;
    }
    case plat::WM_MOUSELEAVE:
        tracking = 0;
        // No button is hot once the mouse has left; without this the last one would stay
        // highlighted.
        hoverIndex = -1;
        Redraw();
        break;
    default:
        break;
    }
    return EWnd::WndProc(msg, wParam, lParam);
}
