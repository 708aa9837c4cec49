// The page bar's rebuild from the page list, its button layout in either orientation and its owner
// drawing: the bar's gradient, horizontal buttons with a drop-down mark, vertical tabs with captions
// written top to bottom.
#include "views/PageBar.h"

#include "foundation/EDibBitmap.h"
#include "platform/Text.h"
#include "views/PageCommands.h"
#include "views/PageList.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

const char* const kMyPages = "\xCE\xD2\xB5\xC4\xD2\xB3\xC3\xE6"; // 我的页面 in GBK
const char* const kWideChar = "\xBB\xA6";                        // 沪: one column of a vertical caption

plat::Rect ToRect(const QRect& q) {
    return plat::Rect{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
}

// Fills the area around (x, y) up to the border colour, inside the clip rectangle.
void FloodFill(plat::Canvas& dc, int x, int y, plat::Color border, plat::Color fill, const plat::Rect& clip) {
    const plat::Rect c{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, dc.Width()),
                       std::min(clip.bottom, dc.Height())};
    if (!c.Contains(plat::Point{x, y}) || dc.GetPixel(x, y) == border) return;
    const int w = c.Width();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * c.Height(), 0);
    auto open = [&](int px, int py) {
        return c.Contains(plat::Point{px, py}) && !seen[(py - c.top) * w + (px - c.left)] &&
               dc.GetPixel(px, py) != border;
    };
    std::vector<plat::Point> stack{{x, y}};
    std::vector<plat::Rect> spans;
    while (!stack.empty()) {
        plat::Point p = stack.back();
        stack.pop_back();
        if (!open(p.x, p.y)) continue;
        int l = p.x, r = p.x;
        while (open(l - 1, p.y))
            --l;
        while (open(r + 1, p.y))
            ++r;
        for (int i = l; i <= r; ++i) {
            seen[(p.y - c.top) * w + (i - c.left)] = 1;
            for (int dy : {-1, 1})
                if (open(i, p.y + dy)) stack.push_back({i, p.y + dy});
        }
        spans.push_back(plat::Rect{l, p.y, r + 1, p.y + 1});
    }
    for (const plat::Rect& s : spans)
        dc.FillRect(s, fill);
}

void Line(plat::Canvas& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

} // namespace

void DrawWrappedTextW(plat::Canvas& dc, const char* text, int length, const plat::Rect& r) {
    if (!text || length <= 0) return;
    const QString wide =
        QString::fromStdString(plat::GbkToUtf8(std::string_view(text, strnlen(text, length)))).left(64);
    int x = r.left, offset = 0;
    for (QChar ch : wide) {
        const std::string one = plat::Utf8ToGbk(QString(ch).toStdString());
        const plat::Size s = dc.GetTextExtent(one);
        if (x + s.cx > r.right && x != r.left) {
            if (r.top + offset + 2 * s.cy > r.bottom) return;
            offset += s.cy;
            x = r.left;
        }
        dc.TextOut(x, r.top + offset, one);
        x += s.cx;
    }
}

TPageBar::TPageBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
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
        if (i + 1 == value) otherCaption = name.substr(0, plat::GbkTruncateLength(name, 28));
    }
    bool anyDown = false;
    for (const Button& b : buttons)
        anyDown |= b.down;
    // A page of the bar that is down leaves the other button's caption as it is: a remembered name put on it
    // then would make the button reopen that page instead of opening its menu.
    if (!anyDown) other.caption = value == -2 || otherCaption.empty() ? std::string(kMyPages) : otherCaption;
    other.down = !anyDown;
    other.tag = other.down ? 1 : 0;
    Layout();
    update();
}

void TPageBar::SetButtonSize(int width, int height) {
    buttonWidth = std::max(1, width);
    buttonHeight = std::max(1, height);
    Layout();
    update();
}

// The caption's room inside a button: an upright caption is written one character per row between the
// tab's top and its slanted bottom (and the other button's mark); a flat one is centred, clear of the mark.
int TPageBar::CaptionExtent(const Button& b, bool isOther) const {
    const std::string caption = b.caption.substr(0, plat::GbkTruncateLength(b.caption, 61));
    const QString text = QString::fromStdString(plat::GbkToUtf8(caption)).left(64);
    const QFontMetrics fm(font());
    if (Vertical()) return (isOther ? 10 + 19 : 14 + 11) + static_cast<int>(text.size()) * fm.height();
    return fm.horizontalAdvance(text) + (isOther ? 2 * 14 : 8);
}

bool TPageBar::CaptionFits(const Button& b, bool isOther) const {
    return CaptionExtent(b, isOther) <= (Vertical() ? b.rect.height() : b.rect.width());
}

// The visible buttons side by side, or one per row on a vertical bar; the other button last. A button is
// longer than the others where its caption needs it.
void TPageBar::Layout() {
    const bool vertical = Vertical();
    int at = 0;
    auto place = [&](Button& b, bool isOther) {
        const int length = std::max(vertical ? buttonHeight : buttonWidth, CaptionExtent(b, isOther));
        b.rect = vertical ? QRect(0, at, buttonWidth, length) : QRect(at, 0, length, buttonHeight);
        at += length;
    };
    for (Button& b : buttons) {
        if (b.tag < 0)
            b.rect = QRect();
        else
            place(b, false);
    }
    place(other, true);
}

void TPageBar::resizeEvent(QResizeEvent*) {
    Layout();
}

// The tab of a vertical bar: a top edge, a cut corner, the left edge and a slanted bottom edge towards
// the bar's right side, filled and outlined.
void TPageBar::DrawTab(plat::Canvas& dc, const plat::Rect& r, plat::Color fill) {
    const plat::Color border = colors.ctrlBorder;
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    dc.SetPen(border);
    Line(dc, l + 4, t, rt, t);
    dc.SetPixel(l + 3, t + 1, border);
    Line(dc, l + 2, t + 2, l + 2, b - 10);
    Line(dc, l + 2, b - 11, rt + 1, b);
    FloodFill(dc, l + 4, t + 1, border, fill, r);
    dc.SetPen(fill);
    Line(dc, l + 2, b - 11, rt + 1, b);
    DrawLineAA(&dc, l + 2, b - 11, rt + 1, b, border);
}

void TPageBar::DrawPageButton(plat::Canvas& dc, const Button& b, bool hot, bool isOther) {
    const plat::Rect r = ToRect(b.rect);
    const bool vertical = Vertical();
    if (vertical)
        DrawTab(dc, r, hot ? colors.selectedBottom : colors.normalTop);
    else if (hot)
        dc.GradientFill(r, colors.selectedTop, colors.selectedBottom, false);
    const plat::Color ink = hot ? colors.hotText : colors.text;
    std::string caption = b.caption.substr(0, plat::GbkTruncateLength(b.caption, 61));
    dc.SetTextColor(ink);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(plat::FontFromQFont(font()));
    if (!vertical) {
        if (isOther) caption += ' ';
        plat::Rect tr = r;
        dc.DrawText(caption, &tr,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
        if (!isOther) return;
        const int m = (r.top + r.bottom) / 2, x0 = r.right - 10;
        const int widths[4] = {7, 5, 3, 1};
        for (int i = 0; i < 4; ++i)
            dc.FillRect(plat::Rect{x0 - widths[i] / 2, m - 1 + i, x0 + widths[i] / 2 + 1, m + i}, ink);
        return;
    }
    const int column = dc.GetTextExtent(kWideChar).cx;
    const int left = r.left + (r.Width() - column - 2) / 2 + 3;
    const plat::Rect tr{left, r.top + (isOther ? 10 : 14), left + column, r.bottom - (isOther ? 19 : 11)};
    DrawWrappedTextW(dc, caption.c_str(), static_cast<int>(caption.size()), tr);
    if (!isOther) return;
    const int xc = left + column / 2, yc = r.bottom - 17;
    const int heights[4] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i)
        dc.FillRect(plat::Rect{xc - 2 + i, yc - heights[i] / 2, xc - 1 + i, yc + heights[i] / 2 + 1}, ink);
}

void TPageBar::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    plat::Bitmap bmp(width(), height());
    {
        plat::Canvas dc(bmp.image.get());
        dc.GradientFill(plat::Rect{0, 0, width(), height()}, colors.top, colors.bottom, false);
        for (const Button& b : buttons)
            if (b.tag >= 0) DrawPageButton(dc, b, b.down || b.rect.contains(cursor), false);
        DrawPageButton(dc, other, other.down || other.rect.contains(cursor), true);
    }
    QPainter(this).drawImage(0, 0, *bmp.image);
}

bool TPageBar::OnDropDownMark(const QRect& r, QPoint pt) const {
    const plat::Rect e = ToRect(r);
    return Vertical() ? pt.y() >= e.bottom - 24 : pt.x() >= e.right - 18;
}

void TPageBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint pt = e->position().toPoint();
    for (const Button& b : buttons)
        if (b.tag > 0 && b.rect.contains(pt)) {
            if (onOpenPage) onOpenPage(b.tag);
            return;
        }
    if (!other.rect.contains(pt)) return;
    if (!OnDropDownMark(other.rect, pt) && other.tag != 1 &&
        !plat::AsciiEqualNoCase(other.caption, kMyPages)) {
        // the remembered user page: the first user entry of that name
        const PageList& l = GetPageList();
        for (int i = 0; i < l.count; ++i) {
            const std::string name(l.entries[i].name, strnlen(l.entries[i].name, 64));
            if (!IsSystemPage(l.entries[i]) && plat::GbkCompareNoCase(name, other.caption) == 0) {
                if (onOpenPage) onOpenPage(i + 1);
                return;
            }
        }
        return;
    }
    const QPoint at = Vertical() ? QPoint(width(), other.rect.top()) : other.rect.bottomLeft() + QPoint(0, 1);
    if (onOtherMenu) onOtherMenu(mapToGlobal(at));
}

void TPageBar::mouseMoveEvent(QMouseEvent* e) {
    cursor = e->position().toPoint();
    update();
}

void TPageBar::leaveEvent(QEvent*) {
    cursor = QPoint(-1, -1);
    update();
}
