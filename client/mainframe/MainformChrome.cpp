// Frame chrome: the skin, the tool bar and page bar arrangement, the status-bar background, tool
// groups, full screen and the frame's own border.
#include "mainframe/Mainform.h"

#include <QMouseEvent>
#include <QPainter>

TFrameToolBar::TFrameToolBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameToolButton* TFrameToolBar::Add(const std::string& name, const std::string& hint, int image,
                                    std::function<void()> click) {
    FrameToolButton b;
    b.name = name;
    b.hint = hint;
    b.imageIndex = image;
    b.onClick = std::move(click);
    buttons_.push_back(std::move(b));
    return &buttons_.back();
}

FrameToolButton* TFrameToolBar::AddSeparator(const std::string& name) {
    FrameToolButton b;
    b.name = name;
    b.separator = true;
    buttons_.push_back(std::move(b));
    return &buttons_.back();
}

FrameToolButton* TFrameToolBar::Find(const std::string& name) {
    for (FrameToolButton& b : buttons_)
        if (b.name == name) return &b;
    return nullptr;
}

void TFrameToolBar::Relayout() {
    int x = 0, y = 0;
    for (FrameToolButton& b : buttons_) {
        if (!b.visible) {
            b.rect = QRect();
            continue;
        }
        int w = b.separator ? 6 : ButtonWidth;
        b.rect = QRect(x, y, w, ButtonHeight);
        if (Vertical)
            y += ButtonHeight;
        else
            x += w;
    }
    update();
}

const FrameToolButton* TFrameToolBar::HotButton() const {
    return hot_ >= 0 && hot_ < static_cast<int>(buttons_.size()) ? &buttons_[hot_] : nullptr;
}

void TFrameToolBar::paintEvent(QPaintEvent*) {
    QImage img(size(), QImage::Format_RGB32);
    plat::Canvas dc(&img);
    if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(dc, plat::Rect{0, 0, width(), height()});
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        const FrameToolButton& b = buttons_[i];
        if (!b.visible || b.separator || b.rect.isEmpty()) continue;
        if (OnAdvancedCustomDrawButton) OnAdvancedCustomDrawButton(dc, b, i == hot_, i == pressed_);
    }
    QPainter(this).drawImage(0, 0, img);
}

void TFrameToolBar::mouseMoveEvent(QMouseEvent* e) {
    int h = -1;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
        if (buttons_[i].visible && !buttons_[i].separator &&
            buttons_[i].rect.contains(e->position().toPoint()))
            h = i;
    if (h != hot_) {
        hot_ = h;
        if (h >= 0 && OnHint) OnHint(buttons_[h], e->globalPosition().toPoint());
        update();
    }
}

void TFrameToolBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = hot_;
    update();
}

void TFrameToolBar::mouseReleaseEvent(QMouseEvent* e) {
    int p = pressed_;
    pressed_ = -1;
    update();
    if (p >= 0 && p == hot_ && buttons_[p].onClick) buttons_[p].onClick();
}

void TFrameToolBar::leaveEvent(QEvent*) {
    hot_ = -1;
    update();
}

void TFrameToolBar::resizeEvent(QResizeEvent*) {
    Relayout();
}

TFrameSplitter::TFrameSplitter(QWidget* parent, bool vertical) : QWidget(parent), vertical_(vertical) {
    setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TFrameSplitter::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(plat::RedOf(Color), plat::GreenOf(Color), plat::BlueOf(Color)));
}

void TFrameSplitter::mousePressEvent(QMouseEvent* e) {
    start_ = vertical_ ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
}

void TFrameSplitter::mouseMoveEvent(QMouseEvent*) {}

void TFrameSplitter::mouseReleaseEvent(QMouseEvent* e) {
    if (start_ < 0) return;
    int now = vertical_ ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
    int d = now - start_;
    start_ = -1;
    if (d && OnMoved) OnMoved(d);
}

void TMFrame::ApplySkinLayout() {
    ToolBar1->Vertical = SkinLayout == 0;
    ToolBar1->Relayout();
    if (SkinLayout == 0) {
        ToolBar1->resize(ToolBar1->ButtonWidth + 4, ToolBar1->height());
        PagePanel->resize(PagePanel->width(), 26);
    } else {
        ToolBar1->resize(ToolBar1->width(), ToolBar1->ButtonHeight + 4);
        PagePanel->resize(26, PagePanel->height());
    }
    if (MenuBar) MenuBar->RecalcLayout();
}

void TMFrame::ApplySkin() {
    Panel9->resize(Panel9->width(), 26);
    StatusBar->resize(StatusBar->width(), 22);
}

void TMFrame::StatusBarResize() {
    Panel2->resize(
        StatusBar->width() > 803 ? 686 : std::max(0, StatusBar->width() - Panel6->width() - Panel5->width()),
        Panel2->height());
}

void TMFrame::SetToolGroupVisible(bool show, int group) {}

void TMFrame::MenuItem95Click() {}

void TMFrame::MenuItem100Click() {
    ToolBar1->setVisible(!ToolBar1->isVisible());
    LayoutChildren();
}

void TMFrame::MenuItem103Click() {
    StatusBar->setVisible(!StatusBar->isVisible());
    LayoutChildren();
}

void TMFrame::Panel9Resize() {
    if (MenuBar && MenuBar->GetHandle()) MenuBar->Resize(Panel9->width(), Panel9->height());
}

void TMFrame::ToolBar1AdvancedCustomDraw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, SkinColors.toolBarTop);
}

void TMFrame::ToolBar1AdvancedCustomDrawButton(plat::Canvas& dc, const FrameToolButton& b, bool hot,
                                               bool pressed) {}

int TMFrame::NcHitTest(int x, int y) const {
    return 1;
}

void TMFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::darkGray);
}

void TMFrame::mousePressEvent(QMouseEvent*) {}

void TMFrame::mouseMoveEvent(QMouseEvent*) {}
