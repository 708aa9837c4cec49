// The column menus: laid out before they are shown, painted in the menu skin (white ground; the pop-up
// with its dark border and the shaded stripe down its left side), worked with the mouse and the arrow keys.
#include "ColumnMenu.h"

#include "SkinMenu.h"
#include "platform/Canvas.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidgetAction>

#include <algorithm>

namespace {

constexpr int kFrame = 3;                        // the frame around the items of the pop-up
constexpr int kLeft = kFrame + kMenuStripeWidth; // its items start right of the stripe
constexpr int kColumnGap = 7;                    // between two columns, the separator line in its middle
constexpr int kCheckWidth = 20;                  // room for the check mark left of the text
constexpr const char* kBarBreak = "menuBarBreak";

QColor Colour(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

} // namespace

void SetMenuBarBreak(QAction* a, bool on) {
    if (a) a->setProperty(kBarBreak, on);
}

bool MenuBarBreak(const QAction* a) {
    return a && a->property(kBarBreak).toBool();
}

CColumnMenu::CColumnMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QApplication::font("QMenu"));
}

CColumnMenu::CColumnMenu(CColumnSubMenu* host) : QWidget(host), host_(host) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(QApplication::font("QMenu"));
}

CColumnMenu::~CColumnMenu() {
    if (loop_) loop_->quit();
}

void CColumnMenu::AddItem(int id, const std::string& utf8, bool checked, bool barBreak) {
    items_.push_back({id, QString::fromUtf8(utf8.c_str()), checked, barBreak});
    Layout();
}

void CColumnMenu::Layout() {
    const QFontMetrics fm(font());
    const int itemHeight = std::max(fm.height() + 6, 19);
    int text = 0;
    for (const Item& it : items_)
        text = std::max(text, fm.horizontalAdvance(it.text));
    const int columnWidth = kCheckWidth + text + 24;
    const QPoint origin = host_ ? QPoint(0, 0) : QPoint(kLeft, kFrame);
    rects_.clear();
    columnStarts_.clear();
    int column = -1, row = 0, rows = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i == 0 || items_[i].barBreak) {
            ++column;
            row = 0;
            columnStarts_.push_back(static_cast<int>(i));
        }
        rects_.emplace_back(origin.x() + column * (columnWidth + kColumnGap), origin.y() + row * itemHeight,
                            columnWidth, itemHeight);
        rows = std::max(rows, ++row);
    }
    columns_ = std::max(column + 1, 1);
    rows = std::max(rows, 1);
    const int w = columns_ * columnWidth + (columns_ - 1) * kColumnGap, h = rows * itemHeight;
    size_ = host_ ? QSize(w, h) : QSize(kLeft + w + kFrame, kFrame + h + kFrame);
    resize(size_);
    updateGeometry();
}

QSize CColumnMenu::sizeHint() const {
    return size_;
}

QRect CColumnMenu::ItemRect(int i) const {
    return i >= 0 && i < static_cast<int>(rects_.size()) ? rects_[static_cast<size_t>(i)] : QRect();
}

int CColumnMenu::ItemAt(const QPoint& p) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemRect(i).contains(p)) return i;
    return -1;
}

int CColumnMenu::Step(int key) const {
    const int n = Count();
    if (n == 0) return -1;
    switch (key) {
    case Qt::Key_Down:
        return hot_ < 0 ? 0 : (hot_ + 1) % n;
    case Qt::Key_Up:
        return hot_ < 0 ? n - 1 : (hot_ + n - 1) % n;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (hot_ < 0) return 0;
        // The same row of the column beside, or that column's last item when it is shorter.
        const auto it = std::upper_bound(columnStarts_.begin(), columnStarts_.end(), hot_);
        const int column = static_cast<int>(it - columnStarts_.begin()) - 1;
        const int target = column + (key == Qt::Key_Right ? 1 : -1);
        if (target < 0 || target >= static_cast<int>(columnStarts_.size())) return -1;
        const int start = columnStarts_[static_cast<size_t>(target)];
        const int end = target + 1 < static_cast<int>(columnStarts_.size())
                            ? columnStarts_[static_cast<size_t>(target) + 1]
                            : n;
        return std::min(start + (hot_ - columnStarts_[static_cast<size_t>(column)]), end - 1);
    }
    default:
        return -1;
    }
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
    // The menu may go with its owner while it waits (the program ends under it): no choice then.
    const QPointer<CColumnMenu> self(this);
    if (isVisible()) loop.exec();
    if (!self) return -1;
    loop_ = nullptr;
    return chosen_;
}

void CColumnMenu::Choose(int i) {
    if (i < 0 || i >= Count()) return;
    const int id = items_[static_cast<size_t>(i)].id;
    if (host_) return host_->Choose(id);
    chosen_ = id;
    hide();
}

void CColumnMenu::SetHot(int i) {
    if (i == hot_) return;
    hot_ = i;
    update();
}

void CColumnMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (host_) {
        p.fillRect(rect(), Qt::white);
    } else {
        QImage frame(width(), height(), QImage::Format_RGB32);
        {
            plat::Canvas dc(&frame);
            const plat::Rect all{0, 0, width(), height()};
            FillSolid(dc, all, plat::Rgb(255, 255, 255));
            DrawBorder(dc, 0, 0, width(), height(), MenuDarkColor(), MenuDarkColor());
            FillMenuStripe(dc, plat::Rect{kFrame, kFrame, kFrame + kMenuStripeWidth, height() - kFrame});
        }
        p.drawImage(0, 0, frame);
    }
    p.setFont(font());
    p.setPen(Colour(MenuLightColor()));
    for (size_t c = 1; c < columnStarts_.size(); ++c) {
        const int x = rects_[static_cast<size_t>(columnStarts_[c])].left() - kColumnGap / 2 - 1;
        const int top = host_ ? 2 : kFrame + 2, bottom = host_ ? height() - 3 : height() - kFrame - 3;
        p.drawLine(x, top, x, bottom);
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
    // A press outside closes the pop-up (the pop-up's own rule); inside it arms the release.
    pressedInside_ = rect().contains(e->position().toPoint());
    if (host_) return;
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
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (const int next = Step(e->key()); next >= 0) SetHot(next);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void CColumnMenu::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (loop_) loop_->quit();
}

CColumnSubMenu::CColumnSubMenu(QWidget* parent) : QMenu(parent) {
    items_ = new CColumnMenu(this);
    action_ = new QWidgetAction(this);
    action_->setDefaultWidget(items_);
    addAction(action_);
}

void CColumnSubMenu::AddItem(int id, const std::string& utf8, bool checked, bool barBreak) {
    items_->AddItem(id, utf8, checked, barBreak);
    // The menu takes the items' new size at its next layout.
    removeAction(action_);
    addAction(action_);
}

void CColumnSubMenu::Choose(int id) {
    // The menus close as for a chosen item, and the pop-up reports the action with the item's id.
    action_->setData(id);
    setActiveAction(action_);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QMenu::keyPressEvent(&enter);
}

void CColumnSubMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left from the first column goes back to the menu this one came from.
        if (const int next = items_->Step(e->key()); next >= 0) return items_->SetHot(next);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (items_->HotItem() >= 0) return items_->Choose(items_->HotItem());
        return;
    default:
        break;
    }
    QMenu::keyPressEvent(e);
}
