// The scroll bar drawn by the style once for a look and copied on later paints of the same look.
#include "Cachedscrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace controls {

namespace {

bool keptFaces = true;

// True when every pixel of the picture is opaque: only then does its copy show what drawing over the
// window's own pixels would.
bool Opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

} // namespace

TCachedScrollBar::TCachedScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {}

void TCachedScrollBar::SetKeptFaces(bool on) {
    keptFaces = on;
}

TCachedScrollBar::Look TCachedScrollBar::LookOf(const QStyleOptionSlider& opt) const {
    Look k;
    k.rect = opt.rect;
    k.minimum = opt.minimum;
    k.maximum = opt.maximum;
    k.pageStep = opt.pageStep;
    k.singleStep = opt.singleStep;
    k.position = opt.sliderPosition;
    k.value = opt.sliderValue;
    k.orientation = opt.orientation;
    k.direction = opt.direction;
    k.state = static_cast<int>(opt.state);
    k.colourGroup = opt.palette.currentColorGroup();
    k.hover = opt.activeSubControls;
    k.upsideDown = opt.upsideDown;
    k.palette = opt.palette.cacheKey();
    k.style = style();
    k.generation = generation_;
    k.pixelRatio = devicePixelRatioF();
    return k;
}

// While a button is held on the bar the part it pressed is sunk, and a bar that shows only while it
// scrolls fades: those are drawn by the style each time (as everything while keeping is off).
bool TCachedScrollBar::AtRest() const {
    return keptFaces && !pressed_ && !isSliderDown() &&
           !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
}

bool TCachedScrollBar::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        // The bar lights the part the pointer was over at its last move, found as the bar finds it.
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_All;
        hover_ = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt,
                                                static_cast<QHoverEvent*>(e)->position().toPoint(), this);
        break;
    }
    default:
        break;
    }
    return QScrollBar::event(e);
}

void TCachedScrollBar::paintEvent(QPaintEvent* e) {
    if (!AtRest()) {
        ++styleDraws_;
        QScrollBar::paintEvent(e);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = static_cast<QStyle::SubControl>(hover_);
    const Look look = LookOf(opt);
    if (!faceKept_ || !(look == faceLook_)) {
        const qreal ratio = look.pixelRatio;
        QImage face((QSizeF(opt.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        {
            QPainter p(&face);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        }
        ++styleDraws_;
        if (face.isNull() || !Opaque(face)) {
            // Edges blended into what lies beneath: drawn over the window's pixels each time.
            faceKept_ = false;
            QScrollBar::paintEvent(e);
            return;
        }
        face.convertTo(QImage::Format_RGB32);
        face_ = std::move(face);
        faceLook_ = look;
        faceKept_ = true;
    }
    QPainter p(this);
    p.drawImage(opt.rect.topLeft(), face_);
}

void TCachedScrollBar::changeEvent(QEvent* e) {
    // Style, palette, font, direction, enabled state or window activation: drawn afresh.
    ++generation_;
    faceKept_ = false;
    QScrollBar::changeEvent(e);
}

void TCachedScrollBar::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    QScrollBar::mousePressEvent(e);
}

void TCachedScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!(e->buttons() & ~e->button())) pressed_ = false;
    QScrollBar::mouseReleaseEvent(e);
}

void TCachedScrollBar::hideEvent(QHideEvent* e) {
    pressed_ = false;
    QScrollBar::hideEvent(e);
}

} // namespace controls
