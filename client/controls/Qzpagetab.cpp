// TQZPageTab: layout of the sheet tabs, their drawing, spin-button scrolling and activation.
#include "Qzpagetab.h"

#include "platform/QtText.h"
#include "platform/Text.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace controls {

// Lays out, draws and scrolls a row of tabs between two spin buttons, on an off-screen image that
// paintEvent copies to the widget. A full redraw runs ComputeSpinGeometry, CalculateTitlesWidth,
// CalculateTabRects and PaintTitles in that order, since each uses what the earlier ones stored;
// setters and input run only the steps they need. The row shows titles from firstVisible_ up to
// but not including end_, and the title just before firstVisible_ is reduced to a corner triangle
// beside the left button. active_ indexes the whole list, so the active tab may be scrolled out of
// sight.
TQZPageTab::TQZPageTab(QWidget* parent) : QWidget(parent) {
    font_ = QFont(QString::fromStdString(plat::MapFaceName("Tahoma")));
    font_.setPixelSize(12); // size 9 on a 96-dpi screen
    font_.setBold(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(188, 24);
    ComputeSpinGeometry();
}

void TQZPageTab::Register() {
    RegisterComponent("TQZPageTab");
}

int TQZPageTab::FontHeight() const {
    // A font set in points has no pixel size, so it is converted at 96 dpi: 9 points give (864 +
    // 36) / 72 = 12.
    return font_.pixelSize() > 0 ? font_.pixelSize() : (font_.pointSize() * 96 + 36) / 72;
}

plat::Color TQZPageTab::Lighten(plat::Color c, int p) {
    p = std::clamp(p, 0, 100);
    // A channel of 192 at 50 percent becomes 192 + 63 * 50 / 100 = 223. With p clamped, the result
    // stays at or below 255.
    auto up = [p](int v) { return v + (255 - v) * p / 100; };
    return plat::Rgb(up(plat::RedOf(c)), up(plat::GreenOf(c)), up(plat::BlueOf(c)));
}

void TQZPageTab::EnsureCanvas() {
    if (canvas_.size() == size() && !canvas_.isNull()) return;
    // At least one pixel each way keeps the image valid for a widget of no size. A new image
    // starts black, so everything has to be drawn again after a change of size.
    canvas_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    canvas_.fill(Qt::black);
}

std::unique_ptr<plat::Canvas> TQZPageTab::Surface() {
    EnsureCanvas();
    return std::make_unique<plat::Canvas>(&canvas_);
}

void TQZPageTab::ComputeSpinGeometry() {
    int h = FontHeight(), W = width(), H = height();
    // Each button is as wide as the font is high. At 188 by 24 with a 12 pixel font the buttons
    // span 0 to 12 and 176 to 188, and the left arrow has its tip at (4, 12) and its base at x 8.
    leftButton_ = plat::Rect{0, 0, h, H};
    rightButton_ = plat::Rect{W - h, 0, W, H};
    int cx = leftButton_.left + (leftButton_.Width() >> 1), cy = leftButton_.top + (H >> 1);
    plat::Point left[3] = {{cx - 2, cy}, {cx + 2, cy - 4}, {cx + 2, cy + 4}};
    cx = rightButton_.right - (rightButton_.Width() >> 1);
    cy = rightButton_.top + (H >> 1);
    plat::Point right[3] = {{cx + 2, cy}, {cx - 2, cy - 4}, {cx - 2, cy + 4}};
    for (int k = 0; k < 3; ++k) {
        arrows_[0][k] = left[k];
        arrows_[1][k] = right[k];
        // The pressed arrows are the same shapes moved one pixel outwards.
        arrows_[2][k] = plat::Point{left[k].x - 1, left[k].y};
        arrows_[3][k] = plat::Point{right[k].x + 1, right[k].y};
    }
}

void TQZPageTab::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    PaintTitles();
}

void TQZPageTab::SetFont(const QFont* font, TColor colour) {
    if (!font) return;
    font_ = *font;
    fontColor_ = colour;
    CalculateTitlesWidth();
    PaintTitles();
}

void TQZPageTab::SetFontColor(TColor c) {
    fontColor_ = c;
    PaintTitles();
}

void TQZPageTab::SetActiveFontColor(TColor c) {
    if (c == activeFontColor_) return;
    activeFontColor_ = c;
    if (active_ >= firstVisible_ && active_ < end_) PaintActiveTitle();
}

void TQZPageTab::SetBorderColor(TColor c) {
    if (c == borderColor_) return;
    borderColor_ = c;
    Paint();
}

void TQZPageTab::SetArrowColor(TColor c) {
    if (c == arrowColor_) return;
    arrowColor_ = c;
    PaintSpinButtons();
}

void TQZPageTab::SetButtonColor(TColor c) {
    if (c == buttonColor_) return;
    buttonColor_ = c;
    Paint();
}

void TQZPageTab::SetActiveButtonColor(TColor c) {
    if (c == activeButtonColor_) return;
    activeButtonColor_ = c;
    // The range starts one earlier than for the font colour, because the corner triangle is filled
    // with this colour but carries no text.
    if (active_ >= firstVisible_ - 1 && active_ < end_) PaintActiveTitle();
}

void TQZPageTab::SetSlope(int s) {
    if (s == slope_) return;
    slope_ = s;
    PaintTitles();
}

void TQZPageTab::SetTitles(const QStringList* titles) {
    if (!titles) return;
    // The width and rectangle tables hold 128 titles; the rest of a longer list is dropped.
    titles_ = titles->mid(0, kMaxTitles);
    // The old indices could lie past the end of the new list, so they are reset before anything is
    // measured. OnTitleChange is not called.
    firstVisible_ = end_ = active_ = 0;
    CalculateTitlesWidth();
    PaintTitles();
}

void TQZPageTab::AddTitle(const char* gbkText) {
    if (!gbkText || titles_.size() >= kMaxTitles) return;
    titles_.append(QString::fromStdString(plat::GbkToUtf8(gbkText)));
    CalculateTitlesWidth();
    PaintTitles();
}

void TQZPageTab::ClearTitle() {
    titles_.clear();
    firstVisible_ = end_ = active_ = 0;
    CalculateTitlesWidth();
    PaintTitles();
}

// Titles are measured in GBK, the form in which DrawTitleText draws them, so that widths and drawn
// text agree.
void TQZPageTab::CalculateTitlesWidth() {
    auto c = Surface();
    c->SelectFont(plat::FontFromQFont(font_));
    for (int i = 0; i < titles_.size(); ++i)
        widths_[i] = c->GetTextExtent(plat::QStringToGbk(titles_[i])).cx;
    c.reset();
    CalculateTabRects();
}

// Places the tabs from firstVisible_ on side by side, each as wide as its text plus 4 slopes plus
// 8. With slope 4 and a left button ending at 12, a first title 30 wide gets 16 to 70, and the
// next one starts at 70.
void TQZPageTab::CalculateTabRects() {
    int s = slope_, L = leftButton_.right, R = rightButton_.left, H = height();
    int n = static_cast<int>(titles_.size());
    end_ = n;
    for (int i = firstVisible_ - 1; i < n; ++i) {
        if (i < 0) continue;
        plat::Rect& r = tabRects_[i];
        if (i == firstVisible_ - 1) {
            r.left = L;
            r.right = L + s;
        } else {
            r.left = i == firstVisible_ ? L + s : tabRects_[i - 1].right;
            r.right = r.left + widths_[i] + 4 * s + 8;
        }
        r.top = 0;
        r.bottom = H;
        // The first tab to run past the limit is cut there and closes the row. Rectangles from
        // end_ on keep old values, so readers have to stay below end_.
        if (R - s < r.right) {
            r.right = R - s;
            end_ = i + 1;
            return;
        }
    }
}

void TQZPageTab::DrawTitleText(plat::Canvas& c, int i, int x, int y, const plat::Rect& clip,
                               plat::Color colour) {
    // Saving and restoring the state confines the clip to this one title; the clip keeps the text
    // of a cut tab inside its rectangle.
    c.SaveDC();
    c.SetClip(&clip);
    c.SetBkMode(plat::BK_TRANSPARENT);
    c.SetTextColor(colour);
    c.TextOut(x, y, plat::QStringToGbk(titles_[i]));
    c.RestoreDC();
}

void TQZPageTab::PaintSpinButtons() {
    auto c = Surface();
    // Pens and brushes take the colour values as they are.
    c->SetPen(borderColor_ & 0xFFFFFF);
    c->SetBrush(buttonColor_ & 0xFFFFFF);
    c->Rectangle(leftButton_);
    c->Rectangle(rightButton_);
    c->SetPen(arrowColor_ & 0xFFFFFF);
    c->SetBrush(arrowColor_ & 0xFFFFFF);
    // pressedSpin_ is 0 for the left button and 1 for the right one; any other value draws both
    // arrows at rest.
    c->Polygon(arrows_[pressedSpin_ == 0 ? 2 : 0], 3);
    c->Polygon(arrows_[pressedSpin_ == 1 ? 3 : 1], 3);
    Flush();
}

void TQZPageTab::PaintTitles() {
    auto c = Surface();
    int s = slope_, L = leftButton_.right, R = rightButton_.left, H = height(), h = FontHeight();
    c->FillRect(plat::Rect{L, 0, R, H}, ColorToRGB(color_));
    c->SelectFont(plat::FontFromQFont(font_));
    for (int i = firstVisible_ - 1; i < end_; ++i) {
        // The active tab is left out here and drawn last, so that its slanted sides lie over its
        // neighbours.
        if (i < 0 || i == active_ || i >= titles_.size()) continue;
        c->SetPen(ColorToRGB(borderColor_));
        c->SetBrush(ColorToRGB(buttonColor_));
        if (i == firstVisible_ - 1) {
            // Without a slope the triangle would have no width.
            if (s == 0) continue;
            plat::Point tri[3] = {{L, 0}, {L + 2 * s, 0}, {L, H}};
            c->Polygon(tri, 3);
            continue;
        }
        const plat::Rect& r = tabRects_[i];
        // The sides lean across the edges of the rectangle: 16 to 70 with slope 4 is drawn from 12
        // to 74 at the top and from 20 to 66 at the bottom.
        plat::Point quad[4] = {
            {r.left - s, r.top}, {r.right + s, r.top}, {r.right - s, r.bottom}, {r.left + s, r.bottom}};
        c->Polygon(quad, 4);
        DrawTitleText(*c, i, r.left + 2 * s + 4, r.top + ((r.Height() - h) >> 1), r, ColorToRGB(fontColor_));
    }
    // This canvas is released before PaintActiveTitle opens its own on the same image.
    c.reset();
    if (active_ >= firstVisible_ - 1 && active_ < end_) PaintActiveTitle();
    Flush();
}

void TQZPageTab::PaintActiveTitle() {
    // An empty list still has active_ at 0, so the index is checked against the title count as
    // well.
    if (!(active_ >= firstVisible_ - 1 && active_ < end_) || active_ < 0 || active_ >= titles_.size()) return;
    auto c = Surface();
    int s = slope_, L = leftButton_.right, h = FontHeight();
    plat::Color fill = ColorToRGB(activeButtonColor_);
    c->SetPen(fill);
    c->SetBrush(fill);
    if (active_ == firstVisible_ - 1) {
        plat::Point tri[3] = {{L, 0}, {L + 2 * s, 0}, {L, height()}};
        c->Polygon(tri, 3);
        Flush();
        return;
    }
    const plat::Rect& r = tabRects_[active_];
    plat::Point quad[4] = {
        {r.left - s, r.top}, {r.right + s, r.top}, {r.right - s, r.bottom}, {r.left + s, r.bottom}};
    c->Polygon(quad, 4);
    // Upright tabs are shaded over the fill: the middle row takes the button colour and the rows
    // grow lighter towards both edges. With a height of 24 the middle is row 12, and row 1 is
    // lightened by 11 * 80 / 24 = 36 percent. The height test also keeps the division from meeting
    // zero.
    if (s == 0 && r.Height() > 0) {
        plat::Color base = ColorToRGB(buttonColor_);
        int m = (r.bottom + r.top) / 2, span = r.Height();
        for (int y = m; y >= r.top + 1; --y)
            Line(*c, r.left, y, r.right, y, Lighten(base, (m - y) * 80 / span));
        for (int y = m; y <= r.bottom - 1; ++y)
            Line(*c, r.left, y, r.right, y, Lighten(base, (y - m) * 80 / span));
    }
    c->SelectFont(plat::FontFromQFont(font_));
    // Centring uses the full text width, so in a tab cut narrower than its text the title starts
    // left of the tab and is clipped on both sides.
    DrawTitleText(*c, active_, r.left + ((r.Width() - widths_[active_]) >> 1),
                  r.top + ((r.Height() - h) >> 1), r, ColorToRGB(activeFontColor_));
    Flush();
}

void TQZPageTab::Paint() {
    ComputeSpinGeometry();
    PaintSpinButtons();
    CalculateTitlesWidth();
    PaintTitles();
}

void TQZPageTab::paintEvent(QPaintEvent*) {
    // Redraws the image if a paint arrives at a size it was not drawn for; otherwise the stored
    // picture is simply copied.
    if (canvas_.size() != size()) Paint();
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
}

void TQZPageTab::resizeEvent(QResizeEvent*) {
    Paint();
}

// Chooses the first visible title so that title index ends the row.
void TQZPageTab::FitTo(int index) {
    int s = slope_, L = leftButton_.right, R = rightButton_.left;
    // Walks back from index, taking each title's room off the row. With buttons at 12 and 176,
    // slope 4 and titles 40 wide, x goes from 168 to 112, 56 and 0; the third title does not fit,
    // so for index 5 the row starts at 4.
    int x = R - 2 * s;
    int j = index;
    for (; j >= 0; --j) {
        x -= widths_[j] + 4 * s;
        if (x < L) break;
    }
    // The minimum keeps index itself in the row when even that title alone is too wide.
    firstVisible_ = std::min(j + 1, index);
    if (j < 0) firstVisible_ = 0;
}

void TQZPageTab::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    plat::Point pt{MouseX(e), MouseY(e)};
    int s = slope_, R = rightButton_.left;
    if (leftButton_.Contains(pt)) {
        pressedSpin_ = 0;
        PaintSpinButtons();
        if (firstVisible_ >= 1) {
            --firstVisible_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    if (rightButton_.Contains(pt)) {
        pressedSpin_ = 1;
        PaintSpinButtons();
        // Scrolls only while the last shown title wants more room than is left before the right
        // button, and stops once the last title is the first visible one. Testing end_ first keeps
        // end_ - 1 from going negative on an empty list.
        if (end_ >= 1 && firstVisible_ < titles_.size() - 1 &&
            tabRects_[end_ - 1].left + widths_[end_ - 1] + 9 * s > R) {
            ++firstVisible_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    for (int i = firstVisible_ - 1; i < end_; ++i) {
        if (i < 0 || !tabRects_[i].Contains(pt)) continue;
        if (i == active_) return;
        active_ = i;
        // A click on the corner triangle brings that title into the row as its first tab; a click
        // on a last tab that is cut off moves the row so that it fits.
        if (i == firstVisible_ - 1)
            firstVisible_ = i;
        else if (i == end_ - 1 && tabRects_[i].left + widths_[i] + 5 * s > R)
            FitTo(i);
        CalculateTabRects();
        PaintTitles();
        // The handler runs last, when layout and image already show the new tab.
        if (OnTitleChange) OnTitleChange(this, active_);
        return;
    }
}

void TQZPageTab::mouseReleaseEvent(QMouseEvent*) {
    pressedSpin_ = 255;
    PaintSpinButtons();
}

void TQZPageTab::keyPressEvent(QKeyEvent* e) {
    int s = slope_, R = rightButton_.left;
    // The arrow keys scroll the row and leave the active tab as it is.
    if (e->key() == Qt::Key_Left) {
        if (firstVisible_ > 0) {
            --firstVisible_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    if (e->key() == Qt::Key_Right) {
        if (end_ >= 1 && firstVisible_ < titles_.size() - 1 &&
            tabRects_[end_ - 1].left + widths_[end_ - 1] + 5 * s > R) {
            ++firstVisible_;
            CalculateTabRects();
            PaintTitles();
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void TQZPageTab::contextMenuEvent(QContextMenuEvent* e) {
    if (popupMenu_) popupMenu_->popup(e->globalPos());
}

void TQZPageTab::SetActiveTabItem(int n) {
    if (n == active_ || n < 0 || n >= titles_.size()) return;
    active_ = n;
    // This also refreshes end_, which the choice below depends on.
    CalculateTitlesWidth();
    if (n < firstVisible_)
        firstVisible_ = n;
    else if (n >= end_)
        FitTo(n);
    // The handler runs before the row is laid out again, so TabRect and EndIndex still describe
    // the previous position inside it, while ActiveIndex is already the new one.
    if (OnTitleChange) OnTitleChange(this, n);
    CalculateTabRects();
    PaintTitles();
}

} // namespace controls
