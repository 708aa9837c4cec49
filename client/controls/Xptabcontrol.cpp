// TXPTabControl and TXPPageControl: tab geometry, selection and the painting of page, tabs and corners.
#include "Xptabcontrol.h"
#include "platform/QtText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

namespace controls {

namespace {
using plat::Rgb;
// The greys and blues draw frames and edges; orange and yellow mark the top of a hot or selected
// tab. The two inner colours fill the pixels just inside the rounded corners, kInnerLit for hot
// and selected tabs alike.
constexpr plat::Color kFrameGrey = Rgb(145, 155, 156);
constexpr plat::Color kTabEdge = Rgb(145, 167, 180);
constexpr plat::Color kOrange = Rgb(230, 139, 44);
constexpr plat::Color kYellow = Rgb(255, 199, 60);
constexpr plat::Color kInnerOrdinary = Rgb(227, 233, 236);
constexpr plat::Color kInnerLit = Rgb(249, 185, 56);
constexpr plat::Color kWhite = Rgb(255, 255, 255);
} // namespace

TXPTabBase::TXPTabBase(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so OnPaint has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Tab focus only: a click switches tabs without taking the keyboard focus from another
    // control.
    setFocusPolicy(Qt::TabFocus);
    resize(289, 193);
}

// Works per channel in whole numbers, rounding down, and the order of the two colours makes no
// difference. For channels 236 and 145 at 2/3 the result is 145 + 2 * 91 / 3 = 205. Where the
// parent is the lighter one, a larger fraction therefore means closer to the parent.
plat::Color TXPTabBase::Mix(plat::Color parent, plat::Color k, int n, int d) {
    auto ch = [n, d](int p, int q) {
        int lo = std::min(p, q), hi = std::max(p, q);
        return lo + n * (hi - lo) / d;
    };
    return Rgb(ch(plat::RedOf(parent), plat::RedOf(k)), ch(plat::GreenOf(parent), plat::GreenOf(k)),
               ch(plat::BlueOf(parent), plat::BlueOf(k)));
}

// The selection is kept by index, not by caption. An index past the new end falls back to the
// first tab, and an empty list leaves -1. SelectionChanged runs even if the index stays, since new
// captions can change the number of rows and with it the page area. OnChanging and OnChange are
// not raised.
void TXPTabBase::SetTabs(const QStringList& tabs) {
    tabs_ = tabs;
    if (tabIndex_ >= tabs_.size()) tabIndex_ = -1;
    if (tabIndex_ < 0 && !tabs_.isEmpty()) tabIndex_ = 0;
    SelectionChanged();
    update();
}

int TXPTabBase::AddTab(const QString& caption) {
    tabs_.append(caption);
    // The first tab added becomes the selected one, without OnChange.
    if (tabIndex_ < 0) {
        tabIndex_ = 0;
        SelectionChanged();
    }
    update();
    return static_cast<int>(tabs_.size()) - 1;
}

// Selection from code: no veto and no events, unlike Select. -1 is accepted and clears the
// selection; other values out of range are ignored.
void TXPTabBase::SetTabIndex(int i) {
    if (i < -1 || i >= tabs_.size() || i == tabIndex_) return;
    tabIndex_ = i;
    SelectionChanged();
    update();
}

int TXPTabBase::TabHeight() const {
    return QFontMetrics(font()).height() + 6;
}

// Walks from the first tab on each call, because a tab's place depends on the widths before it.
// The loop has no end test of its own and relies on the range check on i.
plat::Rect TXPTabBase::TabRect(int i) const {
    if (i < 0 || i >= tabs_.size()) return plat::Rect{};
    // Tabs that do not fit beside each other go on in a further row, as a multi-line tab control's do.
    QFontMetrics fm(font());
    int x = 2, y = 2;
    for (int k = 0;; ++k) {
        const int w = fm.horizontalAdvance(tabs_[k]) + 12;
        // The x > 2 test keeps a tab wider than the control in its own row instead of leaving an
        // empty row above it. At width 200 with tabs 80 wide, the third would end at 242, past
        // 198, and so starts the next row at 2.
        if (x > 2 && x + w > width() - 2) {
            x = 2;
            y += TabHeight();
        }
        if (k == i) return plat::Rect{x, y, x + w, y + TabHeight()};
        x += w;
    }
}

int TXPTabBase::TabsBottom() const {
    return tabs_.isEmpty() ? 0 : TabRect(static_cast<int>(tabs_.size()) - 1).bottom;
}

// Leaves three white pixels between the page frame and its content on each side; the two shadow
// lines take up the rest on the right and bottom.
plat::Rect TXPTabBase::DisplayRect() const {
    int b0 = TabsBottom();
    return plat::Rect{4, b0 + 4, width() - 6, height() - 6};
}

// Selection by the user, from mouse or keys. OnChanging can refuse it before anything changes;
// OnChange comes last, when the index, the pages and the picture are already up to date.
void TXPTabBase::Select(int i) {
    if (i == tabIndex_ || i < 0 || i >= tabs_.size()) return;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return;
    tabIndex_ = i;
    SelectionChanged();
    repaint();
    if (OnChange) OnChange(this);
}

// The order matters: page first, then the unselected tabs, then the selected tab, which reaches
// beyond its own rectangle and must lie over its neighbours and the page frame.
void TXPTabBase::OnPaint(plat::Canvas& dc) {
    int W = width(), H = height();
    plat::Color P = ParentBrushColor(this);
    if (tabs_.isEmpty()) {
        dc.FillRect(plat::Rect{0, 0, W, H}, P);
        return;
    }
    int b0 = TabsBottom();
    dc.FillRect(plat::Rect{0, 0, W, b0}, P);
    dc.FrameRect(plat::Rect{0, b0, W - 2, H - 2}, kFrameGrey);
    // Two shadow lines right of and below the frame. On a parent channel of 236 against 145 the
    // near line gets 205 and the far one 222, so the shadow fades outwards.
    plat::Color far = Mix(P, kFrameGrey, 17, 20), near = Mix(P, kFrameGrey, 2, 3);
    Line(dc, W - 1, b0, W - 1, H, far);
    Line(dc, 0, H - 1, W, H - 1, far);
    Line(dc, W - 2, b0, W - 2, H - 1, near);
    Line(dc, 0, H - 2, W - 1, H - 2, near);
    dc.FillRect(plat::Rect{1, b0 + 1, W - 3, H - 3}, kWhite);
    dc.SaveDC();
    dc.SelectFont(plat::FontFromQFont(font()));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(isEnabled() ? FontColor(this) : kDisabledText);
    QPoint cursor = mapFromGlobal(QCursor::pos());
    // The position alone is not enough, as another window may cover the control at that point.
    bool under = underMouse();
    for (int i = 0; i < tabs_.size(); ++i) {
        if (i == tabIndex_) continue;
        plat::Rect r = TabRect(i);
        int l = r.left, t = r.top, rr = r.right, b = r.bottom;
        // The right edge is drawn at rr - 2, so column rr - 1 keeps the parent colour as a gap
        // before the next tab.
        dc.FillRect(plat::Rect{l + 1, t + 2, rr - 2, b}, kWhite);
        bool hot = under && r.Contains(plat::Point{cursor.x(), cursor.y()});
        Line(dc, l, b - 1, l, t + 1, kTabEdge);
        Line(dc, l, t + 1, rr - 2, t + 1, hot ? kOrange : kTabEdge);
        Line(dc, rr - 2, t + 1, rr - 2, b, kTabEdge);
        if (hot) {
            Line(dc, l + 2, t + 3, rr - 3, t + 3, kYellow);
            Line(dc, l + 3, t + 2, rr - 4, t + 2, kYellow);
        }
        plat::Color K = hot ? kOrange : kTabEdge, inner = hot ? kInnerLit : kInnerOrdinary;
        plat::Color m23 = Mix(P, K, 2, 3), m13 = Mix(P, K, 1, 3);
        // Rounds the two upper corners by overwriting pixels of the finished edges, so it must
        // follow the lines. The corner pixel becomes the parent colour, and the next diagonals
        // step through the two mixes to the inner colour.
        for (auto [x, y] : {std::pair{l, t + 1}, {rr - 2, t + 1}})
            dc.SetPixel(x, y, P);
        for (auto [x, y] : {std::pair{l + 1, t + 1}, {l, t + 2}, {rr - 3, t + 1}, {rr - 2, t + 2}})
            dc.SetPixel(x, y, m23);
        for (auto [x, y] : {std::pair{l + 2, t + 1},
                            {l + 1, t + 2},
                            {l, t + 3},
                            {rr - 4, t + 1},
                            {rr - 3, t + 2},
                            {rr - 2, t + 3}})
            dc.SetPixel(x, y, m13);
        for (auto [x, y] : {std::pair{l + 2, t + 2}, {l + 1, t + 3}, {rr - 4, t + 2}, {rr - 3, t + 3}})
            dc.SetPixel(x, y, inner);
        dc.TextOut(l + 5, t + 4, plat::QStringToGbk(tabs_[i]));
    }
    if (tabIndex_ >= 0 && tabIndex_ < tabs_.size()) {
        plat::Rect r = TabRect(tabIndex_);
        // The selected tab grows two pixels to the left and one up. The first tab's rectangle
        // starts at 2, 2, so its left edge lands on 0, in line with the page frame.
        int L = r.left - 2, T = r.top - 1, R = r.right, B = r.bottom;
        // Reaching to B + 1 wipes out the frame's top line under a tab in the last row, so the tab
        // opens into the page.
        dc.FillRect(plat::Rect{L + 1, T + 3, R, B + 1}, kWhite);
        Line(dc, L, B - 1, L, T + 2, kFrameGrey);
        Line(dc, R, T + 3, R, B, kFrameGrey);
        Line(dc, L + 2, T + 2, R - 1, T + 2, kYellow);
        Line(dc, L + 3, T + 1, R - 2, T + 1, kYellow);
        Line(dc, L + 3, T, R - 2, T, kOrange);
        plat::Color m23 = Mix(P, kOrange, 2, 3), m13 = Mix(P, kOrange, 1, 3);
        for (auto [x, y] : {std::pair{L, T}, {R, T}})
            dc.SetPixel(x, y, P);
        for (auto [x, y] : {std::pair{L + 1, T}, {L, T + 1}, {R - 1, T}, {R, T + 1}})
            dc.SetPixel(x, y, m23);
        for (auto [x, y] :
             {std::pair{L + 2, T}, {L + 1, T + 1}, {L, T + 2}, {R - 2, T}, {R - 1, T + 1}, {R, T + 2}})
            dc.SetPixel(x, y, m13);
        for (auto [x, y] : {std::pair{L + 2, T + 1}, {L + 1, T + 2}, {R - 2, T + 1}, {R - 1, T + 2}})
            dc.SetPixel(x, y, kInnerLit);
        dc.TextOut(L + 5, T + 3, plat::QStringToGbk(tabs_[tabIndex_]));
    }
    dc.RestoreDC();
}

void TXPTabBase::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { OnPaint(c); });
}

void TXPTabBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    plat::Point pt{MouseX(e), MouseY(e)};
    // Returns straight from the hit, so the loop does not go on over a tab list that an event
    // handler may have changed.
    for (int i = 0; i < tabs_.size(); ++i)
        if (TabRect(i).Contains(pt)) return Select(i);
}

// The look of a tab under the pointer is taken at paint time; moving repaints the strip.
void TXPTabBase::mouseMoveEvent(QMouseEvent*) {
    update();
}
void TXPTabBase::leaveEvent(QEvent*) {
    update();
}

void TXPTabBase::keyPressEvent(QKeyEvent* e) {
    // The arrow keys stop at the ends because Select refuses -1 and the count. Ctrl+Tab wraps:
    // with three tabs, index 2 gives 3 % 3 = 0.
    if (e->key() == Qt::Key_Left) return Select(tabIndex_ - 1);
    if (e->key() == Qt::Key_Right) return Select(tabIndex_ + 1);
    if (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ControlModifier) && !tabs_.isEmpty())
        return Select((tabIndex_ + 1) % static_cast<int>(tabs_.size()));
    QWidget::keyPressEvent(e);
}

void TXPTabControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        plat::Point pt{MouseX(e), MouseY(e)};
        for (int i = 0; i < Tabs().size(); ++i)
            if (TabRect(i).Contains(pt)) {
                // Stored before the base class selects, so OnChanging and OnChange handlers
                // already read the new value. It is also stored when the change is refused or the
                // tab is already selected.
                lastPressed_ = i + 1;
                break;
            }
    }
    TXPTabBase::mousePressEvent(e);
}

// Page k belongs to tab k, so the two lists must grow together. The page is stored before AddTab,
// which calls SelectionChanged for the first tab and must find it there. The second call places
// and hides a page added later.
int TXPPageControl::AddPage(QWidget* page, const QString& caption) {
    page->setParent(this);
    pages_.push_back(page);
    int i = AddTab(caption);
    SelectionChanged();
    return i;
}

QWidget* TXPPageControl::ActivePage() const {
    int i = TabIndex();
    return (i >= 0 && i < static_cast<int>(pages_.size())) ? pages_[static_cast<size_t>(i)] : nullptr;
}

// Hidden pages are moved as well, so each has the right size when it is shown. With index -1 no
// page is visible.
void TXPPageControl::SelectionChanged() {
    plat::Rect r = DisplayRect();
    for (size_t k = 0; k < pages_.size(); ++k) {
        pages_[k]->setGeometry(r.left, r.top, r.Width(), r.Height());
        pages_[k]->setVisible(static_cast<int>(k) == TabIndex());
    }
}

void TXPPageControl::resizeEvent(QResizeEvent*) {
    // A new width can wrap the tabs into more or fewer rows, which moves the top of the page area.
    SelectionChanged();
}

} // namespace controls
