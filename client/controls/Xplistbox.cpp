// TXPListBox: owner drawing through a canvas per item, and scroll notifications.
#include "Xplistbox.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace controls {

namespace {

// Lets callbacks draw the items of a list, lays the items out in columns and reports scrolling.
// The delegate asks its box for the style, the callbacks and the item size each time it paints or
// measures, so the settings live in TXPListBox alone. Its setters change a field and then request
// a repaint or a new layout, which brings the view back to the delegate. Scroll bar actions are
// passed on through the event loop, after the bar has moved.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(TXPListBox* box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Owner drawing needs both a style other than lbStandard and a callback; OnDrawItem2 wins
        // if both are assigned, and without either the item is drawn the standard way.
        bool drawn2 = box_->Style() != lbStandard && box_->OnDrawItem2;
        bool drawn = box_->Style() != lbStandard && box_->OnDrawItem;
        if (!drawn2 && !drawn) return QStyledItemDelegate::paint(painter, option, index);
        QRect r = option.rect;
        // The callback draws into an image of the item's size, with 0, 0 as its top left corner.
        // The image holds just the base colour, so showing selection or focus is up to the
        // callback.
        QImage img(r.size(), QImage::Format_RGB32);
        img.fill(box_->palette().color(QPalette::Base));
        TOwnerDrawState state = 0;
        // The bits add up: a selected item with the focus in an enabled list gives 0x1 | 0x10 =
        // 0x11.
        if (option.state & QStyle::State_Selected) state |= odSelected;
        if (option.state & QStyle::State_HasFocus) state |= odFocused;
        if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
        {
            // The inner scope ends the canvas before the image is drawn to the list.
            plat::Canvas c(&img);
            plat::Rect local{0, 0, r.width(), r.height()};
            if (drawn2)
                box_->OnDrawItem2(box_, c, index.row(), local, state);
            else
                box_->OnDrawItem(box_, index.row(), local, state, c);
        }
        painter->drawImage(r.topLeft(), img);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return box_->ItemSize(QStyledItemDelegate::sizeHint(option, index));
    }

private:
    TXPListBox* box_;
};

} // namespace

TXPListBox::TXPListBox(QWidget* parent) : QListWidget(parent) {
    ApplyFlatFrame(this);
    // The view does not take ownership of a delegate; the box is passed as its parent and deletes
    // it.
    setItemDelegate(new OwnerDrawDelegate(this));
    // After the list has scrolled: the code of the action and the new position.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Qt emits actionTriggered before the bar takes its new value, so the zero timer reads it
        // afterwards. With this as context, the call is dropped if the box is destroyed first.
        QScrollBar* bar = verticalScrollBar();
        QTimer::singleShot(0, this, [this, bar, action]() {
            if (OnVScroll) OnVScroll(this, ScrollCodeOf(action), static_cast<uint32_t>(bar->value()));
        });
    });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        QScrollBar* bar = horizontalScrollBar();
        QTimer::singleShot(0, this, [this, bar, action]() {
            if (OnHScroll) OnHScroll(this, ScrollCodeOf(action), static_cast<uint32_t>(bar->value()));
        });
    });
}

void TXPListBox::SetStyle(TListBoxStyle s) {
    style_ = s;
    viewport()->update();
}

void TXPListBox::SetColumns(int n) {
    // One column or fewer is stored as 0, so Columns() returns 0 after SetColumns(1).
    columns_ = n > 1 ? n : 0;
    setFlow(QListView::TopToBottom);
    setWrapping(columns_ != 0);
    setVerticalScrollBarPolicy(columns_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    LayOutColumns();
}

void TXPListBox::SetItemHeight(int h) {
    itemHeight_ = h > 0 ? h : 0;
    setUniformItemSizes(itemHeight_ > 0);
    LayOutColumns();
}

void TXPListBox::resizeEvent(QResizeEvent* e) {
    QListWidget::resizeEvent(e);
    LayOutColumns();
}

QSize TXPListBox::ItemSize(const QSize& natural) const {
    // The division rounds down so that the columns fit: 200 pixels in 3 columns give 66 each, 198
    // in all. The minimum of 1 keeps a width when the list has fewer pixels than columns.
    return QSize(columns_ > 1 ? std::max(viewport()->width() / columns_, 1) : natural.width(),
                 itemHeight_ > 0 ? itemHeight_ : natural.height());
}

// The items take their sizes anew: each column a share of the list's width.
void TXPListBox::LayOutColumns() {
    // The layout is delayed until control returns to the event loop, so a run of resize events
    // does not lay the items out each time.
    if (columns_ > 1 || itemHeight_ > 0) scheduleDelayedItemsLayout();
}

} // namespace controls
