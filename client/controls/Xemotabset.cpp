// TXemoTabSet: tab widths, overflow and pull-back, hit-testing, hot tracking and the scroll buttons.
#include "Xemotabset.h"
#include "platform/QtText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

namespace controls {

// Lays out a one-row strip of tabs from StartMargin, beginning at FFirstVisible, and paints it
// through the owner's events or a plain fallback. Painting, hit-testing and hot tracking all add
// up the same TabWidth values, so they agree on where a tab lies. FOverflow must be current before
// UsableWidth or ShownEnd is read, because it takes 28 pixels off for the two scroll buttons;
// SetTabs, SetTabIndex, resizing and painting therefore measure first. The scroll buttons clear
// followSelection_ so that the next paint does not undo the scroll, and SetTabIndex sets it again.
TXemoTabSet::TXemoTabSet(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 21);
}

void TXemoTabSet::Register() {
    RegisterComponent("TXemoTabSet");
}

void TXemoTabSet::SetTabs(const QStringList& tabs) {
    Tabs = tabs;
    // A shorter list moves the selection to its last tab: index 4 with three new tabs becomes 2,
    // and an empty list gives -1, no selection. OnChange is not raised for this.
    if (tabIndex_ >= Tabs.size()) tabIndex_ = static_cast<int>(Tabs.size()) - 1;
    if (FFirstVisible >= Tabs.size()) FFirstVisible = 0;
    MeasureOverflow();
    if (followSelection_) ShowSelectedTab();
    update();
}

void TXemoTabSet::SetTab(int index, const QString& caption) {
    if (index < 0 || index >= Tabs.size()) return;
    Tabs[index] = caption;
    // Nothing is measured here: OnPaint measures the overflow again before it lays out the tabs,
    // so the new caption's width counts from that paint on.
    update();
}

void TXemoTabSet::SetTabIndex(int index) {
    // -1 is accepted and clears the selection. Any other index outside the list leaves the
    // selection and the scroll position as they were.
    if (index < -1 || index >= Tabs.size()) return;
    tabIndex_ = index;
    followSelection_ = true;
    MeasureOverflow();
    ShowSelectedTab();
    update();
}

void TXemoTabSet::MeasureOverflow() {
    FOverflow = 0;
    int sum = StartMargin;
    for (int i = 0; i < Tabs.size() && !FOverflow; ++i) {
        sum += TabWidth(i);
        // The test uses the full width, as the scroll buttons take room only once there is
        // overflow. At width 185 and margin 0, three 48-pixel tabs make 144 and fit, while a
        // fourth makes 192 and sets the flag.
        if (sum > width()) FOverflow = 1;
    }
}

void TXemoTabSet::ShowSelectedTab() {
    // When everything fits there are no scroll buttons, so a tab left hidden on the left could not
    // be reached.
    if (!FOverflow) {
        FFirstVisible = 0;
        return;
    }
    if (tabIndex_ < 0 || tabIndex_ >= Tabs.size()) return;
    if (tabIndex_ < FFirstVisible) FFirstVisible = tabIndex_;
    // One more tab from the left at a time; a tab wider than the strip is shown from its own left edge.
    while (FFirstVisible < tabIndex_ && tabIndex_ >= ShownEnd())
        ++FFirstVisible;
}

int TXemoTabSet::TabWidth(int index) const {
    if (index < 0 || index >= Tabs.size()) return 0;
    // The width comes from the encoded bytes, not from the font: two Chinese characters are four
    // GBK bytes and give 48 pixels, the same as four Latin letters.
    return 6 * static_cast<int>(plat::QStringToGbk(Tabs[index]).size()) + 24;
}

int TXemoTabSet::ShownEnd() const {
    int x = StartMargin;
    int usable = UsableWidth();
    int i = FFirstVisible;
    for (; i < Tabs.size(); ++i) {
        // Only tabs that fit whole are counted; one that would be cut by the scroll buttons ends
        // the row.
        if (x + TabWidth(i) > usable) break;
        x += TabWidth(i);
    }
    return i;
}

bool TXemoTabSet::GetItemRect(int index, plat::Rect* rect) const {
    if (index < FFirstVisible || index >= Tabs.size() || index >= ShownEnd()) return false;
    int x = StartMargin;
    for (int i = FFirstVisible; i < index; ++i)
        x += TabWidth(i);
    if (rect) *rect = plat::Rect{x, 0, x + TabWidth(index), height()};
    return true;
}

int TXemoTabSet::ItemAtPosI(int x, int y, int* offset) const {
    if (x < StartMargin || y < 0 || y >= height()) return kNoItem;
    int left = StartMargin;
    int end = ShownEnd();
    for (int i = FFirstVisible; i < end; ++i) {
        int right = left + TabWidth(i);
        // A tab owns its left edge but not its right one, so neighbours never both match. The
        // offset counts back from the right edge: for a tab from 0 to 48, x = 40 gives 8.
        if (right > x) {
            if (offset) *offset = right - x;
            return i;
        }
        left = right;
    }
    if (!FOverflow) return kNoItem;
    // The right button is tested first because its range also passes the left button's test. At
    // width 185, x from 171 is the right button and 157 to 170 the left.
    if (x >= width() - 14) return kScrollRight;
    if (x >= width() - 28) return kScrollLeft;
    return kNoItem;
}

void TXemoTabSet::OnPaint(plat::Canvas& dc) {
    int W = width(), H = height();
    int n = static_cast<int>(Tabs.size());
    // Tabs and StartMargin are public and can change without a setter, so the overflow and the
    // first tab are checked again on each paint.
    MeasureOverflow();
    if (FFirstVisible >= n) FFirstVisible = n > 0 ? n - 1 : 0;
    if (!FOverflow) {
        FFirstVisible = 0;
    } else if (FFirstVisible > 0) {
        // Pull hidden tabs back in from the left while the end of the row is in view.
        int sum = StartMargin;
        int i = FFirstVisible;
        while (i < n && sum + TabWidth(i) <= W - 28)
            sum += TabWidth(i++);
        // With width 185 and five 48-pixel tabs scrolled to index 3, the visible sum is 96. One
        // more tab gives 144 and is pulled in; the next would give 192, over 157, so the first tab
        // becomes 2.
        if (i == n) {
            for (int j = FFirstVisible - 1; j >= 0 && sum + TabWidth(j) <= W - 28; --j) {
                sum += TabWidth(j);
                --FFirstVisible;
            }
        }
    }
    // A narrower strip keeps the selected tab shown, unless the user has scrolled it.
    if (followSelection_) ShowSelectedTab();
    plat::Rect all{0, 0, W, H};
    if (!OnDrawBackGround) {
        DrawPlain(dc);
        return;
    }
    OnDrawBackGround(this, dc, &all);
    if (!OnDrawItem) return;
    // Saving and restoring the canvas state keeps the font and background mode chosen here from
    // outlasting the tab drawing.
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont(plat::FontSpec{"宋体", -12, 400}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    int end = ShownEnd();
    int x = StartMargin;
    for (int i = FFirstVisible; i < end; ++i) {
        plat::Rect r{x, 0, x + TabWidth(i), H};
        OnDrawItem(this, dc, &r, plat::QStringToGbk(Tabs[i]), i == tabIndex_, i == FHotItem);
        x = r.right;
    }
    // The owner paints the buttons through the same event as the tabs, told apart by the "<" or
    // ">" caption and never marked selected.
    if (FOverflow) {
        plat::Rect left{W - 28, 0, W - 14, H}, right{W - 14, 0, W, H};
        OnDrawItem(this, dc, &left, "<", false, FHotItem == kScrollLeft);
        OnDrawItem(this, dc, &right, ">", false, FHotItem == kScrollRight);
    }
    dc.RestoreDC();
}

// Without the background event the strip paints as a plain tab set would, on the same geometry.
void TXemoTabSet::DrawPlain(plat::Canvas& dc) {
    int W = width(), H = height();
    dc.FillRect(plat::Rect{0, 0, W, H}, ParentBrushColor(this));
    dc.SetPen(plat::Rgb(0, 0, 0));
    dc.MoveTo(0, 0);
    dc.LineTo(W, 0);
    dc.SelectFont(plat::FontFromQFont(font()));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(FontColor(this));
    int end = ShownEnd();
    int x = StartMargin;
    for (int i = FFirstVisible; i < end; ++i) {
        plat::Rect r{x, 0, x + TabWidth(i), H - 1};
        if (i == tabIndex_) dc.FillRect(plat::Rect{r.left, 0, r.right, H - 1}, plat::Rgb(255, 255, 255));
        Line(dc, r.right - 1, 1, r.right - 1, H - 1, plat::Rgb(128, 128, 128));
        dc.DrawText(plat::QStringToGbk(Tabs[i]), &r,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
        x = r.right;
    }
}

plat::Rect TXemoTabSet::HotRect(int item) const {
    if (item == kScrollLeft) return plat::Rect{width() - 28, 0, width() - 14, height()};
    if (item == kScrollRight) return plat::Rect{width() - 14, 0, width(), height()};
    plat::Rect r;
    // The area reaches one pixel into the tab on the left. An index scrolled out of view, like
    // kNoItem, gives an empty rectangle.
    if (item >= 0 && GetItemRect(item, &r)) return plat::Rect{r.left - 1, 0, r.right, height()};
    return plat::Rect{};
}

QRegion TXemoTabSet::ItemRegion(int item) const {
    plat::Rect r = HotRect(item);
    return r.IsEmpty() ? QRegion() : QRegion(r.left, r.top, r.Width(), r.Height());
}

void TXemoTabSet::OnMouseMove(uint32_t, int x, int y) {
    if (!FMouseOver) FMouseOver = 1; // the widget's leave event ends the hover
    int n = ItemAtPosI(x, y);
    if (n == FHotItem) return;
    // Only the old and the new hot item are drawn again, at once.
    QRegion dirty = ItemRegion(FHotItem) + ItemRegion(n);
    // repaint() paints before it returns, so the new hot item must be stored first. Both regions
    // were taken beforehand, while the old item was still known.
    FHotItem = n;
    if (!dirty.isEmpty()) repaint(dirty);
}

void TXemoTabSet::OnMouseLeave() {
    FMouseOver = 0;
    if (FHotItem == kNoItem) return;
    FHotItem = kNoItem;
    repaint();
}

void TXemoTabSet::ScrollLeft() {
    if (FFirstVisible <= 0) return;
    followSelection_ = false;
    --FFirstVisible;
    repaint();
}

void TXemoTabSet::ScrollRight() {
    if (ShownEnd() >= Tabs.size()) return;
    followSelection_ = false;
    ++FFirstVisible;
    repaint();
}

void TXemoTabSet::OnLButtonDownI(int x, int y) {
    int offset = 0;
    int n = ItemAtPosI(x, y, &offset);
    if (n >= 0) {
        if (OnLButtonDown) OnLButtonDown(this, n, offset);
    } else if (n == kScrollLeft) {
        ScrollLeft();
    } else if (n == kScrollRight) {
        ScrollRight();
    }
}

void TXemoTabSet::OnLButtonDblClk(int x, int y) {
    // Qt reports the second press of a quick pair as a double click, not as a press, so the scroll
    // buttons must act here too to keep up with fast clicking.
    int n = ItemAtPosI(x, y);
    if (n == kScrollLeft) ScrollLeft();
    if (n == kScrollRight) ScrollRight();
}

void TXemoTabSet::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { OnPaint(c); });
}

void TXemoTabSet::mouseMoveEvent(QMouseEvent* e) {
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
    QWidget::mouseMoveEvent(e);
}

void TXemoTabSet::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // With this handler set the owner decides what a press on a tab means: the strip neither
    // changes the selection nor raises OnChange.
    if (OnLButtonDown) {
        OnLButtonDownI(MouseX(e), MouseY(e));
        return;
    }
    // The plain tab set: a press on a tab selects it, the scroll buttons scroll.
    int n = ItemAtPosI(MouseX(e), MouseY(e));
    if (n >= 0 && n != tabIndex_) {
        // The handler may clear allow to keep the old tab; while it runs, TabIndex() still returns
        // that old one.
        bool allow = true;
        if (OnChange) OnChange(this, n, allow);
        if (allow) SetTabIndex(n);
    } else if (n == kScrollLeft) {
        ScrollLeft();
    } else if (n == kScrollRight) {
        ScrollRight();
    }
}

void TXemoTabSet::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonDblClk(MouseX(e), MouseY(e));
}

// A narrower strip keeps the selected tab shown, unless the user has scrolled it.
void TXemoTabSet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    MeasureOverflow();
    if (followSelection_) ShowSelectedTab();
}

void TXemoTabSet::leaveEvent(QEvent* e) {
    OnMouseLeave();
    QWidget::leaveEvent(e);
}

} // namespace controls
