// TXPListView: extended styles at first show, double-click and scroll events, flat header painting.
#include "Xplistview.h"
#include "platform/QtText.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace controls {

namespace {

// Gives a tree widget flat headers and lets callbacks take over its scrolling and double clicks.
// UseFlatHeader installs the filter on a header's viewport, where it replaces the paint event with
// the two static header routines, drawn through a bitmap. Scroll bar actions and the wheel both
// ask OnVScroll or OnHScroll first, and a callback that sets handled stops the movement. inWheel_
// links the two paths, so that one wheel turn is not reported twice.
class FlatHeaderFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        // The cast relies on the filter being installed on a header's viewport, whose parent is
        // the QHeaderView.
        auto* header = static_cast<QHeaderView*>(static_cast<QWidget*>(obj)->parentWidget());
        QWidget* vp = static_cast<QWidget*>(obj);
        plat::Bitmap bmp(vp->width(), vp->height());
        if (bmp.IsNull()) return true;
        {
            plat::Canvas c(bmp.image.get());
            // The background has to come first, since it fills the whole area and would cover the
            // captions.
            TXPListView::OnHeaderEraseBkgnd(header, c);
            TXPListView::OnHeaderPaint(header, c);
        }
        QPainter p(vp);
        p.drawImage(0, 0, *bmp.image);
        // Returning true keeps the event from the header, which would otherwise paint its own
        // look.
        return true;
    }
};

} // namespace

TXPListView::TXPListView(QWidget* parent) : QTreeWidget(parent) {
    ApplyFlatFrame(this);
    setRootIsDecorated(false);
    // A scroll handler that reports handled keeps the bar where it is.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
            // The callback is looked up at each action, so it may be assigned or replaced after
            // construction.
            auto& handler = bar->orientation() == Qt::Vertical ? OnVScroll : OnHScroll;
            if (!handler || inWheel_) return; // the wheel asked already
            bool handled = false;
            // At this point sliderPosition() is the position asked for and value() still the old
            // one. For a step from 10 to 11 the handler gets 11, and if it reports handled the
            // slider goes back to 10.
            handler(ScrollCodeOf(action), static_cast<uint32_t>(bar->sliderPosition()), bar, handled);
            if (handled) bar->setSliderPosition(bar->value());
        });
    }
}

void TXPListView::showEvent(QShowEvent* e) {
    QTreeWidget::showEvent(e);
    // Runs once, so column or selection settings changed later survive hiding and showing the
    // list.
    if (extended_) return;
    // Movable columns and full-row selection, once.
    extended_ = true;
    header()->setSectionsMovable(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
}

void TXPListView::mouseDoubleClickEvent(QMouseEvent* e) {
    // An assigned callback replaces the base handling, so QTreeWidget's own reaction to the double
    // click does not take place.
    if (OnLButtonDblClk) {
        OnLButtonDblClk(MouseX(e), MouseY(e));
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

void TXPListView::wheelEvent(QWheelEvent* e) {
    bool vertical = e->angleDelta().y() != 0;
    auto& handler = vertical ? OnVScroll : OnHScroll;
    if (handler) {
        bool handled = false;
        int delta = vertical ? e->angleDelta().y() : e->angleDelta().x();
        QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
        // Passes the position before the scroll, unlike the scroll bar path, which passes the one
        // asked for. A positive delta is reported as SB_LINEUP on the horizontal bar too.
        handler(delta > 0 ? SB_LINEUP : SB_LINEDOWN, static_cast<uint32_t>(bar->value()), bar, handled);
        if (handled) {
            e->accept();
            return;
        }
    }
    // The base class scrolls by moving the bar, which triggers its action; the flag stops that
    // from asking the handler a second time.
    inWheel_ = true;
    QTreeWidget::wheelEvent(e);
    inWheel_ = false;
}

void TXPListView::OnHeaderEraseBkgnd(QHeaderView* header, plat::Canvas& dc) {
    int W = header->viewport()->width(), H = header->viewport()->height();
    dc.FillRect(plat::Rect{0, 0, W, H}, plat::Rgb(255, 255, 255));
    Line(dc, 0, H - 1, W, H - 1, kFlatFrame);
}

void TXPListView::OnHeaderPaint(QHeaderView* header, plat::Canvas& dc) {
    int n = header->count();
    if (n <= 0) return;
    dc.SaveDC();
    dc.SetPen(kFlatFrame);
    dc.SelectFont(plat::FontFromQFont(header->font()));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(ColorToRGB(clBtnText));
    int H = header->viewport()->height();
    QAbstractItemModel* model = header->model();
    for (int i = 0; i < n; ++i) {
        if (header->isSectionHidden(i)) continue;
        // The index i is logical, and this call turns it into a place on screen, taking moved
        // columns and sideways scrolling into account.
        int left = header->sectionViewportPosition(i);
        int right = left + header->sectionSize(i);
        QString text = model ? model->headerData(i, header->orientation()).toString() : QString();
        // A model without an alignment for the section yields 0, which leaves the caption at the
        // left.
        int align = model ? model->headerData(i, header->orientation(), Qt::TextAlignmentRole).toInt() : 0;
        uint32_t flags = plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_NOPREFIX | plat::DT_END_ELLIPSIS;
        if (align & Qt::AlignHCenter) flags |= plat::DT_CENTER;
        if (align & Qt::AlignRight) flags |= plat::DT_RIGHT;
        // Leaves 6 pixels on either side: a section at 100 with a width of 80 has its text from
        // 106 to 174 and its separator at 180.
        plat::Rect r{left + 6, 0, right - 6, H};
        dc.DrawText(plat::QStringToGbk(text), &r, flags);
        dc.MoveTo(right, -1);
        dc.LineTo(right, H);
    }
    dc.RestoreDC();
}

void TXPListView::UseFlatHeader(QHeaderView* header) {
    // The header owns the filter as its parent. Each call adds another one, so call this once per
    // header.
    header->viewport()->installEventFilter(new FlatHeaderFilter(header));
}

} // namespace controls
