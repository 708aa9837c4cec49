// Shared machinery of the control pack.
#include "Controlpack.h"

#include "platform/Messages.h"
#include "platform/Pixelfill.h"
#include "platform/Text.h"

#include <QAbstractSlider>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace controls {

namespace {
// Built on first use, so a registration made during static initialisation finds the list ready
// whatever order the files are initialised in.
std::vector<std::string>& Registry() {
    static std::vector<std::string> names;
    return names;
}
} // namespace

// A linear search drops a name already present, so names stay unique and in the order of first
// registration; RegisterAll can therefore run more than once.
void RegisterComponent(const char* className) {
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), className) == r.end()) r.emplace_back(className);
}

const std::vector<std::string>& RegisteredComponents() {
    return Registry();
}

void RegisterAll() {
    static const char* const kClasses[] = {
        "TXPButton",     "TXPCheckBox",     "TXPRadioButton", "TXPPushRadioButton", "TXemoTabSet",
        "TMsgDrawGrid",  "TOwnerDrawPanel", "TXemoScrollBar", "TQZPageTab",         "TXPEdit",
        "TXPPriceEdit",  "TXPMemo",         "TXPRichEdit",    "TXPListBox",         "TXPCheckListBox",
        "TXPTreeView",   "TXPListView",     "TXPComboBox",    "TXPDateTimePicker",  "TXPImgEdit",
        "TXPTabControl", "TXPPageControl",  "TXPStringGrid",  "TXPUpDown",
    };
    for (const char* c : kClasses)
        RegisterComponent(c);
}

plat::Color ColorToRGB(TColor c) {
    // A top byte of exactly 0x80 marks a system colour whose index is in the low byte: 0x8000000F
    // is index 15, the button face. Other values are plain colours and only lose their top byte.
    if ((c & 0xFF000000u) != 0x80000000u) return c & 0x00FFFFFFu;
    switch (c & 0xFF) {
    case 1:
        return plat::Rgb(0, 78, 152); // desktop
    case 5:
        return plat::Rgb(255, 255, 255); // window
    case 8:
        return plat::Rgb(0, 0, 0); // window text
    case 13:
        return plat::Rgb(49, 106, 197); // highlight
    case 14:
        return plat::Rgb(255, 255, 255); // highlight text
    case 15:
        return plat::Rgb(236, 233, 216); // button face
    case 16:
        return plat::Rgb(172, 168, 153); // button shadow
    case 17:
        return plat::Rgb(172, 168, 153); // grey text
    case 18:
        return plat::Rgb(0, 0, 0); // button text
    case 20:
        return plat::Rgb(255, 255, 255); // button highlight
    default:
        return plat::Rgb(212, 208, 200);
    }
}

plat::Color ToColor(const QColor& c) {
    return plat::Rgb(c.red(), c.green(), c.blue());
}
QColor ToQColor(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

TChangeLink::~TChangeLink() {
    if (images_) images_->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width), height_(height) {}

// Links may outlive the list: their back pointers are cleared here so that ~TChangeLink does not
// call into a destroyed list. The links themselves are not deleted.
TCustomImageList::~TCustomImageList() {
    for (TChangeLink* l : links_)
        l->images_ = nullptr;
}

int TCustomImageList::Add(const QImage& image) {
    images_.push_back(image.scaled(width_, height_));
    Change();
    return Count() - 1;
}

void TCustomImageList::Replace(int index, const QImage& image) {
    if (index < 0 || index >= Count()) return;
    images_[static_cast<size_t>(index)] = image.scaled(width_, height_);
    Change();
}

void TCustomImageList::Draw(plat::Canvas& canvas, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    const QImage& img = images_[static_cast<size_t>(index)];
    QPainter* p = canvas.Painter();
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (enabled)
        p->drawImage(x, y, img);
    else
        p->drawImage(x, y, img.convertToFormat(QImage::Format_Grayscale8));
    p->restore();
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end()) return;
    links_.push_back(link);
    link->images_ = this;
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    links_.erase(it);
    link->images_ = nullptr;
}

void TCustomImageList::Change() {
    // Walks a copy, since a handler may register or unregister links and that would invalidate
    // iterators into links_.
    for (TChangeLink* l : std::vector<TChangeLink*>(links_))
        if (l->OnChange) l->OnChange(this);
}

ImageListRef::ImageListRef(QWidget* owner) : owner_(owner) {
    // A changed list shows at the next repaint.
    link_.OnChange = [](TCustomImageList*) {};
}

ImageListRef::~ImageListRef() {
    // The connection's context is the owner widget, which can live longer than this object, while
    // its handler captures this. It has to be cut here, or destroying the list later would call
    // into freed memory.
    if (destroyed_) QObject::disconnect(destroyed_);
    if (list_) list_->UnRegisterChanges(&link_);
}

bool ImageListRef::Set(TCustomImageList* list) {
    // Returns false, without a repaint, when the list is already the current one. Null is accepted
    // and merely detaches the old list.
    if (list_.data() == list) return false;
    if (destroyed_) QObject::disconnect(destroyed_);
    if (list_) list_->UnRegisterChanges(&link_);
    list_ = list;
    if (list) {
        list->RegisterChanges(&link_);
        QWidget* owner = owner_;
        // Free notification: the control forgets a list that goes away before it.
        destroyed_ = QObject::connect(list, &QObject::destroyed, owner, [this, owner]() {
            // The list's own destructor has already detached link_ by the time destroyed is
            // emitted, so no UnRegisterChanges is needed.
            list_.clear();
            destroyed_ = {};
            owner->update();
        });
    }
    owner_->update();
    return true;
}

void ImageListRef::Draw(plat::Canvas& canvas, int index) const {
    if (list_) list_->Draw(canvas, 0, 0, index, true);
}

plat::Color ParentBrushColor(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    if (!p) return ToColor(w->palette().color(QPalette::Window));
    return ToColor(p->palette().color(p->backgroundRole()));
}

plat::Color FontColor(const QWidget* w) {
    return ToColor(w->palette().color(QPalette::WindowText));
}

namespace {

// The face buffer of a window: as large as the window (or the largest widget of it painted), made again
// when the window's size changes. Busy while a face is drawn in it: a face painted meanwhile (a widget
// rendered from inside another's drawing) gets a bitmap of its own.
struct FaceBuffer {
    QImage image;
    QSize windowSize;
    bool busy = false;
};

std::unordered_map<const QWidget*, FaceBuffer>& FaceBuffers() {
    // The map is never freed, so a window destroyed during program exit can still erase its entry.
    static auto* buffers = new std::unordered_map<const QWidget*, FaceBuffer>();
    return *buffers;
}

// Finds or creates the one buffer shared by the widgets of a window. Null means that an outer
// paint is using it or that it could not be allocated, and PaintFace then makes a private image.
FaceBuffer* BufferFor(QWidget* w) {
    QWidget* window = w->window();
    auto [it, added] = FaceBuffers().try_emplace(window);
    if (added) QObject::connect(window, &QObject::destroyed, [window] { FaceBuffers().erase(window); });
    FaceBuffer& b = it->second;
    if (b.busy) return nullptr;
    // The buffer has to cover both window and widget: a 900 x 50 widget in an 800 x 600 window
    // makes it 900 x 600.
    if (b.windowSize != window->size() || b.image.width() < w->width() || b.image.height() < w->height()) {
        b.image = QImage(window->size().expandedTo(w->size()), QImage::Format_RGB32);
        b.windowSize = window->size();
    }
    return b.image.isNull() ? nullptr : &b;
}

bool wholeFaces = false;

// The bands a copy is cut into: the painter hands copies of more than 96 lines to worker threads.
constexpr int kBandLines = 64;

void FillBlack(QImage& image, const QRect& r) {
    const QRect area = r & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        plat::FillPixels(line + area.left(), line + area.right() + 1, qRgb(0, 0, 0));
    }
}

} // namespace

void SetWholeFaces(bool on) {
    wholeFaces = on;
}

bool WholeFaces() {
    return wholeFaces;
}

void BlitRegion(QPainter& p, const QImage& image, const QRegion& region) {
    // A rectangle 200 lines high goes out as bands of 64, 64, 64 and 8. Source and target are the
    // same rectangle, so the image must share the painter's coordinates.
    for (const QRect& r : region)
        for (int top = r.top(); top <= r.bottom(); top += kBandLines) {
            const QRect band(r.left(), top, r.width(), std::min(kBandLines, r.bottom() + 1 - top));
            p.drawImage(band, image, band);
        }
}

// Runs draw on an off-screen image and copies the result to the widget, normally only for the
// region being repainted; a null event means the whole widget. The callback has to paint its
// complete background, as pixels it leaves alone come out black. A QPainter is opened on the
// widget, so the call belongs inside its paintEvent.
void PaintFace(QWidget* w, const QPaintEvent* e, const std::function<void(plat::Canvas&)>& draw) {
    if (w->width() <= 0 || w->height() <= 0) return;
    // Tells Qt not to erase the background first, since the copy covers every pixel of the region.
    if (!w->testAttribute(Qt::WA_OpaquePaintEvent)) w->setAttribute(Qt::WA_OpaquePaintEvent);
    if (wholeFaces) {
        QImage face(w->width(), w->height(), QImage::Format_RGB32);
        if (face.isNull()) return;
        face.fill(Qt::black);
        {
            plat::Canvas c(&face);
            draw(c);
        }
        QPainter p(w);
        p.drawImage(0, 0, face);
        return;
    }
    const QRegion region = e ? e->region() & w->rect() : QRegion(w->rect());
    if (region.isEmpty()) return;
    // Composed off-screen in the window's own pixel format, so the copy to the window converts nothing.
    FaceBuffer* buffer = BufferFor(w);
    QImage face;
    // Releases the buffer on every way out, including an exception from draw.
    struct Hold {
        FaceBuffer* b;
        ~Hold() {
            if (b) b->busy = false;
        }
    } hold{buffer};
    if (buffer) {
        // Wraps the buffer's memory without copying it: the widget's size with the buffer's
        // stride, starting at its top left corner.
        face = QImage(buffer->image.bits(), w->width(), w->height(), buffer->image.bytesPerLine(),
                      QImage::Format_RGB32);
        // Set before draw runs, so a nested PaintFace in this window gets null from BufferFor and
        // cannot overwrite or reallocate the pixels that face points to.
        buffer->busy = true;
    } else {
        face = QImage(w->width(), w->height(), QImage::Format_RGB32);
        if (face.isNull()) return;
    }
    // The shared buffer still holds what was last drawn in it. Pixels outside the region may stay
    // stale, as BlitRegion does not copy them.
    for (const QRect& r : region)
        FillBlack(face, r);
    {
        plat::Canvas c(&face);
        if (e) {
            const QRect bounds = region.boundingRect();
            // QRect's right and bottom are the last pixels inside, while this rectangle ends one
            // past them: columns 10 to 19 become 10 and 20.
            c.LimitTo(plat::Rect{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1});
        }
        draw(c);
    }
    QPainter p(w);
    BlitRegion(p, face, region);
}

QImage RenderFace(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Line(plat::Canvas& c, int x1, int y1, int x2, int y2, plat::Color colour) {
    c.SetPen(colour);
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

void DrawCaptionText(plat::Canvas& c, const QWidget* w, const std::string& gbkText, plat::Rect r,
                     uint32_t flags) {
    c.SaveDC();
    c.SelectFont(plat::FontFromQFont(w->font()));
    c.SetBkMode(plat::BK_TRANSPARENT);
    c.SetTextColor(w->isEnabled() ? FontColor(w) : kDisabledText);
    c.DrawText(gbkText, &r, flags);
    c.RestoreDC();
}

namespace {

// The look of the application's style with a password character of its own.
class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(char c) : c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return QLatin1Char(c_).unicode();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    char c_;
};

} // namespace

void SetPasswordChar(QLineEdit* edit, char c) {
    // One style per character, for the whole run (widgets never own the style they are given).
    static auto* styles = new std::map<char, PasswordCharStyle*>;
    // A reference into the map, so the style created below is kept for the next edit with the same
    // character.
    PasswordCharStyle*& style = (*styles)[c];
    if (!style) style = new PasswordCharStyle(c);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(style);
}

void ApplyFlatFrame(QFrame* frame) {
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::WindowText, ToQColor(kFlatFrame));
    frame->setPalette(pal);
}

void PaintFlatFrame(QWidget* w, bool inner) {
    QPainter p(w);
    p.setPen(ToQColor(kFlatFrame));
    // A one-pixel outline covers one pixel more than the size given, hence the - 1. The inner ring
    // starts one pixel in and so loses 3: at a width of 100 the outer sides lie at 0 and 99, the
    // inner ones at 1 and 98.
    p.drawRect(0, 0, w->width() - 1, w->height() - 1);
    if (!inner) return;
    p.setPen(w->palette().color(QPalette::Base));
    p.drawRect(1, 1, w->width() - 3, w->height() - 3);
}

uint32_t ScrollCodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    // An action without a scroll code of its own, SliderNoAction included, is reported as the end
    // of scrolling.
    default:
        return SB_ENDSCROLL;
    }
}

// buttons() gives the state after the event, so on a release the released button is not in the
// result.
uint32_t MouseKeys(const QMouseEvent* e) {
    uint32_t k = 0;
    if (e->buttons() & Qt::LeftButton) k |= plat::MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) k |= plat::MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) k |= plat::MK_MBUTTON;
    return k;
}
int MouseX(const QMouseEvent* e) {
    return static_cast<int>(e->position().x());
}
int MouseY(const QMouseEvent* e) {
    return static_cast<int>(e->position().y());
}

// True means that a flag changed. Entering with the left button held counts as pressed at once.
// Dragging out of an 80 x 20 button from (10, 10) to (85, 10) clears FMouseDown and returns true;
// coming back to (70, 10) with the button still held sets it again.
bool HoverPress::OnMouseMove(uint32_t keys, int x, int y, int w, int h) {
    bool inside = x >= 0 && x < w && y >= 0 && y < h;
    if (!FMouseOver) {
        // The pointer just entered: one leave notification is asked for by the widget.
        FMouseOver = 1;
        FMouseDown = (keys & plat::MK_LBUTTON) ? 1 : 0;
        return true;
    }
    if (FMouseDown) {
        if (inside) return false;
        FMouseDown = 0;
        return true;
    }
    if ((keys & plat::MK_LBUTTON) && inside) {
        FMouseDown = 1;
        return true;
    }
    return false;
}

bool HoverPress::OnMouseLeave() {
    if (!FMouseOver) return false;
    FMouseOver = 0;
    FMouseDown = 0;
    return true;
}

bool HoverPress::OnLButtonDown() {
    FMouseDown = 1;
    return true;
}

bool HoverPress::OnLButtonUp() {
    // FMouseOver is left alone, so the hover state survives the click.
    FMouseDown = 0;
    return true;
}

} // namespace controls
