// TXPUpDown: halves, hot and pressed states, stepping with auto-repeat, arrow keys, and the painting.
#include "Xpupdown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace controls {

namespace {
// A button held for one second steps at the press, at 400 ms and then each 100 ms, which makes
// eight steps.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;
} // namespace

TXPUpDown::TXPUpDown(QWidget* parent) : QWidget(parent), repeat_(new QTimer(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicking the buttons leaves the keyboard focus where it was, for instance in the associated
    // edit.
    setFocusPolicy(Qt::NoFocus);
    resize(16, 21);
    connect(repeat_, &QTimer::timeout, this, [this]() {
        // The timer starts with the long first delay; from the first timeout on it runs at the
        // short one.
        repeat_->setInterval(kRepeatMs);
        if (repeatHalf_) Step(repeatHalf_ == 1);
    });
}

TXPUpDown::~TXPUpDown() {
    if (associate_) associate_->removeEventFilter(this);
}

// Sorts the ends first, because std::clamp needs the lower bound first and Min may be above Max.
// With Min 100 and Max 0, 150 becomes 100. No events are raised.
void TXPUpDown::SetPosition(int p) {
    position_ = std::clamp(p, std::min(Min, Max), std::max(Min, Max));
    ShowPosition();
}

// Null only detaches. Otherwise the edit's text is replaced at once by the current position; the
// text is not read back as a number.
void TXPUpDown::SetAssociate(QLineEdit* edit) {
    if (associate_) associate_->removeEventFilter(this);
    associate_ = edit;
    if (!edit) return;
    edit->installEventFilter(this);
    // An up-down its owner has not placed becomes the buddy's right-hand neighbour, as high as the buddy
    // (where both share a parent); one placed already stays where it was put.
    if (edit->parentWidget() == parentWidget() && pos() == QPoint(0, 0))
        setGeometry(edit->x() + edit->width(), edit->y(), width(), edit->height());
    // Compares before clearing, so that the end of an earlier edit does not drop the one
    // associated since. This also keeps the pointer used in the destructor valid.
    connect(edit, &QObject::destroyed, this, [this, edit]() {
        if (associate_ == edit) associate_ = nullptr;
    });
    ShowPosition();
}

void TXPUpDown::ShowPosition() {
    if (!associate_) return;
    // A fixed locale keeps the comma whatever the system settings: 1250 shows as 1,250.
    QLocale loc(QLocale::English);
    associate_->setText(Thousands ? loc.toString(position_) : QString::number(position_));
}

// The common path for mouse, auto-repeat and arrow keys. OnChangingEx sees the proposed value
// while Position still returns the old one, and may refuse it. At an end without Wrap both events
// still run, but the result is false.
bool TXPUpDown::Step(bool up) {
    int lo = std::min(Min, Max), hi = std::max(Min, Max);
    // A reversed range counts the other way, as the base control does.
    bool increase = (Min <= Max) ? up : !up;
    // Computed in 64 bits so that a position near the limit of int cannot overflow before it is
    // limited.
    long long next = static_cast<long long>(position_) + (increase ? Increment : -Increment);
    // Wrapping goes exactly to the other end and drops the remainder. In 0 to 100, 98 plus 5 gives
    // 0 with Wrap and 100 without.
    if (next > hi) next = Wrap ? lo : hi;
    if (next < lo) next = Wrap ? hi : lo;
    bool allow = true;
    if (OnChangingEx) OnChangingEx(this, allow, static_cast<int>(next), up ? updUp : updDown);
    if (!allow) return false;
    bool changed = next != position_;
    position_ = static_cast<int>(next);
    if (changed) ShowPosition();
    if (OnClick) OnClick(this, up ? btNext : btPrev);
    return changed;
}

// At size 21, 0 to 9 is the first half, 10 the middle line and 11 to 20 the second; an even size
// has no middle line. Points outside are not rejected: -5 counts as the first half.
int TXPUpDown::HalfAt(int x, int y) const {
    int S = Orientation == udVertical ? height() : width();
    int c = Orientation == udVertical ? y : x;
    if (c < (S >> 1)) return 1;
    if (c >= S - (S >> 1)) return 2;
    return 0;
}

void TXPUpDown::OnMouseMove(uint32_t keys, int x, int y) {
    tracking_ = true;
    int half = HalfAt(x, y);
    // Bit 0 of keys, the left button, picks pressed (1, 2) over hot (3, 4). Repainting only on a
    // change spares a paint for each pixel moved.
    int s = half == 0 ? 0 : (keys & 1) ? half : half + 2;
    if (s == state_) return;
    state_ = s;
    repaint();
}

void TXPUpDown::OnLButtonDown(int x, int y) {
    state_ = HalfAt(x, y);
}

void TXPUpDown::OnLButtonUp(int x, int y) {
    // While the button is down the mouse stays grabbed, so the release can arrive from outside,
    // where HalfAt would still name a half.
    bool inside = x >= 0 && x < width() && y >= 0 && y < height();
    int half = HalfAt(x, y);
    state_ = !inside || half == 0 ? 0 : half + 2;
}

void TXPUpDown::OnMouseLeave() {
    if (!tracking_) return;
    tracking_ = false;
    state_ = 0;
    repaint();
}

void TXPUpDown::OnPaint(plat::Canvas& dc) {
    if (Orientation != udVertical) return;
    // Rounded up so that the two lit rectangles meet: at height 21 they run from 1 to 11 and from
    // 10 to 20, sharing the middle row.
    int W = width(), H = height(), h2 = (H + 1) >> 1;
    dc.FillRect(plat::Rect{0, 0, W, H}, plat::Rgb(183, 207, 251));
    dc.SetPen(kFlatFrame);
    dc.MoveTo(0, 0);
    dc.LineTo(W - 1, 0);
    dc.LineTo(W - 1, H - 1);
    // LineTo leaves out its end point, so going to -1 is what draws the pixel at 0. The left side
    // gets no line.
    dc.LineTo(-1, H - 1);
    if (state_ != 0) {
        bool hot = state_ >= 3;
        dc.SetPen(hot ? plat::Rgb(152, 177, 228) : plat::Rgb(133, 146, 217));
        dc.SetBrush(hot ? plat::Rgb(221, 239, 253) : plat::Rgb(138, 165, 244));
        bool upper = state_ == 1 || state_ == 3;
        dc.Rectangle(upper ? plat::Rect{0, 1, W - 1, h2} : plat::Rect{0, H - h2, W - 1, H - 1});
    }
    int cx = (W - 1) >> 1, ya = H >> 2, yb = H - ya - 1;
    plat::Color a = plat::Rgb(77, 97, 133);
    // Pixel offsets from the centre column for each arrow row; 99 ends a row. The lower arrow is
    // the same table mirrored: at height 21 the tips lie at 4 and 16.
    static const int kRows[4][7] = {
        {0, 99}, {-1, 0, 1, 99}, {-2, -1, 0, 1, 2, 99}, {-3, -2, -1, 1, 2, 3, 99}};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 7 && kRows[row][k] != 99; ++k) {
            dc.SetPixel(cx + kRows[row][k], ya - 1 + row, a);
            dc.SetPixel(cx + kRows[row][k], yb + 1 - row, a);
        }
}

void TXPUpDown::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) {
        // OnPaint draws nothing for a horizontal control, and Qt does not clear an opaque one, so
        // the background is filled here.
        if (Orientation != udVertical)
            c.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
        OnPaint(c);
    });
}

void TXPUpDown::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    OnLButtonDown(MouseX(e), MouseY(e));
    repeatHalf_ = HalfAt(MouseX(e), MouseY(e));
    if (repeatHalf_ == 0) return;
    // An event handler called by Step may delete this control, so members are touched again only
    // after the check.
    QPointer<TXPUpDown> self(this);
    Step(repeatHalf_ == 1);
    if (!self) return;
    repeat_->start(kFirstRepeatMs);
    update();
}

void TXPUpDown::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    repeat_->stop();
    repeatHalf_ = 0;
    OnLButtonUp(MouseX(e), MouseY(e));
    update();
}

// A double click is a second press.
void TXPUpDown::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends a double click in place of the second press; without this, fast clicking would lose
    // steps.
    mousePressEvent(e);
}

void TXPUpDown::mouseMoveEvent(QMouseEvent* e) {
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
}

void TXPUpDown::leaveEvent(QEvent*) {
    OnMouseLeave();
}

void TXPUpDown::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) return void(Step(true));
    if (e->key() == Qt::Key_Down) return void(Step(false));
    QWidget::keyPressEvent(e);
}

// The arrow keys in the associated edit step the position.
bool TXPUpDown::eventFilter(QObject* obj, QEvent* e) {
    if (obj == associate_ && ArrowKeys && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            Step(k->key() == Qt::Key_Up);
            // Swallows the key so that the edit does not handle it too.
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}

} // namespace controls
