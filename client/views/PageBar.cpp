// The page bar's rebuild from the page list, its button layout and its owner drawing.
#include "views/PageBar.h"

#include "platform/Text.h"
#include "views/PageCommands.h"
#include "views/PageList.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace {

const char* const kMyPages = "\xCE\xD2\xB5\xC4\xD2\xB3\xC3\xE6"; // 我的页面 in GBK

QString Text(const std::string& gbk) {
    return QString::fromStdString(plat::GbkToUtf8(gbk));
}

} // namespace

TPageBar::TPageBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    buttons.resize(kSystemButtons);
    other.caption = kMyPages;
    other.tag = 0;
}

void TPageBar::Rebuild(int value) {
    const PageList& l = GetPageList();
    if (value == -1) {
        std::string last = ReadLastPage();
        int tag = last.size() > 10 ? PageListTag(last) : 0;
        if (tag > 0) value = tag;
    }
    for (Button& b : buttons)
        b = Button{};
    userTags.clear();
    size_t used = 0;
    for (int i = 0; i < l.count; ++i) {
        const CPageData& e = l.entries[i];
        if (!e.path[0]) continue;
        std::string name(e.name, strnlen(e.name, 64));
        if (IsSystemPage(e) && used < buttons.size()) {
            Button& b = buttons[used++];
            b.caption = name;
            b.tag = i + 1;
            b.down = b.tag == value;
            continue;
        }
        userTags.push_back(i + 1);
        if (i + 1 == value) otherCaption = name.substr(0, 28);
    }
    bool anyDown = false;
    for (const Button& b : buttons)
        anyDown |= b.down;
    other.caption = value == -2 || otherCaption.empty() ? std::string(kMyPages) : otherCaption;
    other.down = !anyDown;
    other.tag = other.down ? 1 : 0;
    Layout();
    update();
}

void TPageBar::Layout() {
    int x = 0;
    QFontMetrics fm(font());
    for (Button& b : buttons) {
        if (b.tag < 0) {
            b.rect = QRect();
            continue;
        }
        int w = std::max(64, fm.horizontalAdvance(Text(b.caption)) + 16);
        b.rect = QRect(x, 0, w, height());
        x += w;
    }
    other.rect = QRect(x, 0, std::max(90, fm.horizontalAdvance(Text(other.caption + " ")) + 30), height());
}

void TPageBar::resizeEvent(QResizeEvent*) {
    Layout();
}

void TPageBar::Gradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom) {
    int h = r.height();
    for (int y = 0; y < h; ++y) {
        double t = h > 1 ? double(y) / (h - 1) : 0.0;
        auto ch = [t](int a, int b) { return int(a - (a - b) * t); };
        p.setPen(QColor(ch(top.red(), bottom.red()), ch(top.green(), bottom.green()),
                        ch(top.blue(), bottom.blue())));
        p.drawLine(r.left(), r.top() + y, r.right(), r.top() + y);
    }
}

void TPageBar::DrawButton(QPainter& p, const Button& b, bool hot, bool isOther) {
    if (hot) Gradient(p, b.rect, colors.selectedTop, colors.selectedBottom);
    p.setPen(hot ? colors.hotText : colors.text);
    std::string caption = b.caption.substr(0, 61);
    QRect textRect = b.rect;
    if (isOther) textRect.setRight(b.rect.right() - 14);
    QString t = fontMetrics().elidedText(Text(caption), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignCenter, t);
    if (!isOther) return;
    int m = b.rect.top() + b.rect.height() / 2, x0 = b.rect.right() - 10;
    const int widths[4] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i)
        p.drawLine(x0 - widths[i] / 2, m - 1 + i, x0 + widths[i] / 2, m - 1 + i);
}

void TPageBar::paintEvent(QPaintEvent*) {
    QImage img(size(), QImage::Format_RGB888);
    {
        QPainter p(&img);
        p.setFont(font());
        Gradient(p, rect(), colors.top, colors.bottom);
        for (const Button& b : buttons)
            if (b.tag >= 0) DrawButton(p, b, b.down || b.rect.contains(cursor), false);
        DrawButton(p, other, other.down || other.rect.contains(cursor), true);
    }
    QPainter(this).drawImage(0, 0, img);
}

void TPageBar::mousePressEvent(QMouseEvent* e) {
    QPoint pt = e->position().toPoint();
    for (const Button& b : buttons)
        if (b.tag > 0 && b.rect.contains(pt)) {
            if (onOpenPage) onOpenPage(b.tag);
            return;
        }
    if (!other.rect.contains(pt)) return;
    bool onMark = pt.x() >= other.rect.right() - 18;
    if (!onMark && other.tag != 1 && other.caption != kMyPages) {
        // the remembered user page: the first user entry of that name
        const PageList& l = GetPageList();
        for (int i = 0; i < l.count; ++i)
            if (!IsSystemPage(l.entries[i]) && strnlen(l.entries[i].name, 64) == other.caption.size() &&
                std::memcmp(l.entries[i].name, other.caption.data(), other.caption.size()) == 0) {
                if (onOpenPage) onOpenPage(i + 1);
                return;
            }
        return;
    }
    if (onOtherMenu) onOtherMenu(mapToGlobal(other.rect.bottomLeft()));
}

void TPageBar::mouseMoveEvent(QMouseEvent* e) {
    cursor = e->position().toPoint();
    update();
}

void TPageBar::leaveEvent(QEvent*) {
    cursor = QPoint(-1, -1);
    update();
}
