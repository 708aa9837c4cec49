// The column pop-up menu: laid out once before it is shown, painted in the menu skin (white ground, dark
// border, the shaded stripe down its left side), worked with the mouse and the arrow keys.
#include "ColumnMenu.h"

#include "SkinMenu.h"
#include "platform/Canvas.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kFrame = 3;                          // the frame around the items
constexpr int kLeft = kFrame + kMenuStripeWidth;   // the items start right of the stripe
constexpr int kColumnGap = 7;                      // between two columns, the separator line in its middle
constexpr int kCheckWidth = 20;                    // room for the check mark left of the text

QColor Colour(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

} // namespace

CColumnMenu::CColumnMenu(int rowsPerColumn, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), rows_(std::max(1, rowsPerColumn)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QApplication::font("QMenu"));
}

CColumnMenu::~CColumnMenu() {
    if (loop_) loop_->quit();
}

void CColumnMenu::AddItem(int id, const std::string& utf8, bool checked) {
    items_.push_back({id, QString::fromUtf8(utf8.c_str()), checked});
}

void CColumnMenu::Layout() {
    const QFontMetrics fm(font());
    itemHeight_ = std::max(fm.height() + 6, 19);
    int text = 0;
    for (const Item& it : items_)
        text = std::max(text, fm.horizontalAdvance(it.text));
    columnWidth_ = kCheckWidth + text + 24;
    const int n = std::max(Count(), 1);
    const int columns = (n + rows_ - 1) / rows_;
    const int rows = std::min(n, rows_);
    resize(kLeft + columns * columnWidth_ + (columns - 1) * kColumnGap + kFrame,
           kFrame + rows * itemHeight_ + kFrame);
}

QRect CColumnMenu::ItemRect(int i) const {
    if (i < 0 || i >= Count()) return {};
    const int column = i / rows_, row = i % rows_;
    return QRect(kLeft + column * (columnWidth_ + kColumnGap), kFrame + row * itemHeight_, columnWidth_,
                 itemHeight_);
}

int CColumnMenu::ItemAt(const QPoint& p) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemRect(i).contains(p)) return i;
    return -1;
}

int CColumnMenu::Exec(const QPoint& at) {
    Layout();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QPoint p = at;
    if (screen) {
        const QRect s = screen->availableGeometry();
        p.setX(std::max(s.left(), std::min(p.x(), s.right() + 1 - width())));
        p.setY(std::max(s.top(), std::min(p.y(), s.bottom() + 1 - height())));
    }
    move(p);
    chosen_ = -1;
    hot_ = -1;
    pressedInside_ = false;
    show();
    setFocus();
    QEventLoop loop;
    loop_ = &loop;
    if (isVisible()) loop.exec();
    loop_ = nullptr;
    return chosen_;
}

void CColumnMenu::Choose(int i) {
    if (i < 0 || i >= Count()) return;
    chosen_ = items_[static_cast<size_t>(i)].id;
    hide();
}

void CColumnMenu::SetHot(int i) {
    if (i == hot_) return;
    hot_ = i;
    update();
}

void CColumnMenu::paintEvent(QPaintEvent*) {
    QImage frame(width(), height(), QImage::Format_RGB32);
    {
        plat::Canvas dc(&frame);
        const plat::Rect all{0, 0, width(), height()};
        FillSolid(dc, all, plat::Rgb(255, 255, 255));
        DrawBorder(dc, 0, 0, width(), height(), MenuDarkColor(), MenuDarkColor());
        FillMenuStripe(dc, plat::Rect{kFrame, kFrame, kFrame + kMenuStripeWidth, height() - kFrame});
    }
    QPainter p(this);
    p.drawImage(0, 0, frame);
    p.setFont(font());
    const int columns = (std::max(Count(), 1) + rows_ - 1) / rows_;
    p.setPen(Colour(MenuLightColor()));
    for (int c = 1; c < columns; ++c) {
        const int x = kLeft + c * (columnWidth_ + kColumnGap) - kColumnGap / 2 - 1;
        p.drawLine(x, kFrame + 2, x, height() - kFrame - 3);
    }
    for (int i = 0; i < Count(); ++i) {
        const QRect r = ItemRect(i);
        const Item& it = items_[static_cast<size_t>(i)];
        const bool hot = i == hot_;
        if (hot) p.fillRect(r, palette().color(QPalette::Highlight));
        const QColor text = hot ? palette().color(QPalette::HighlightedText) : QColor(Qt::black);
        p.setPen(text);
        if (it.checked) {
            // A check mark drawn as two strokes, centred in its room.
            const int cx = r.left() + kCheckWidth / 2, cy = r.center().y();
            QPen pen(text, 2);
            p.setPen(pen);
            p.drawLine(cx - 4, cy, cx - 1, cy + 3);
            p.drawLine(cx - 1, cy + 3, cx + 4, cy - 3);
            p.setPen(text);
        }
        p.drawText(r.adjusted(kCheckWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, it.text);
    }
}

void CColumnMenu::mousePressEvent(QMouseEvent* e) {
    // A press outside closes the menu (the pop-up's own rule); inside it arms the release.
    pressedInside_ = rect().contains(e->position().toPoint());
    QWidget::mousePressEvent(e);
}

void CColumnMenu::mouseMoveEvent(QMouseEvent* e) {
    SetHot(ItemAt(e->position().toPoint()));
}

void CColumnMenu::mouseReleaseEvent(QMouseEvent* e) {
    // The release of the press that opened the menu chooses nothing.
    if (!pressedInside_) return;
    pressedInside_ = false;
    Choose(ItemAt(e->position().toPoint()));
}

void CColumnMenu::leaveEvent(QEvent*) {
    SetHot(-1);
}

void CColumnMenu::keyPressEvent(QKeyEvent* e) {
    const int n = Count();
    if (n == 0) {
        if (e->key() == Qt::Key_Escape) hide();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Choose(hot_);
        return;
    case Qt::Key_Down:
        SetHot(hot_ < 0 ? 0 : (hot_ + 1) % n);
        return;
    case Qt::Key_Up:
        SetHot(hot_ < 0 ? n - 1 : (hot_ + n - 1) % n);
        return;
    case Qt::Key_Right:
        SetHot(hot_ < 0 ? 0 : std::min(hot_ + rows_, n - 1));
        return;
    case Qt::Key_Left:
        SetHot(hot_ < 0 ? 0 : std::max(hot_ - rows_, hot_ % rows_));
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void CColumnMenu::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (loop_) loop_->quit();
}
