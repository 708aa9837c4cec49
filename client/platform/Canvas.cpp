// GDI-like drawing over QPainter.
#include "Canvas.h"

#include "Messages.h"
#include "Text.h"
#include "Window.h"
#include "WindowInternal.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <map>
#include <mutex>

namespace plat {

struct Font::Data {
    FontSpec spec;
    QFont qfont;
};

const FontSpec& Font::Spec() const {
    static const FontSpec kDefault;
    return data_ ? data_->spec : kDefault;
}

std::string MapFaceName(std::string_view face) {
    static const std::map<std::string, std::string> kMap = {
        {"宋体", "WenQuanYi Micro Hei"},       {"新宋体", "WenQuanYi Micro Hei"},
        {"黑体", "WenQuanYi Micro Hei"},       {"楷体", "WenQuanYi Micro Hei"},
        {"楷体_GB2312", "WenQuanYi Micro Hei"}, {"仿宋", "WenQuanYi Micro Hei"},
        {"微软雅黑", "WenQuanYi Micro Hei"},   {"simsun", "WenQuanYi Micro Hei"},
        {"nsimsun", "WenQuanYi Micro Hei"},    {"simhei", "WenQuanYi Micro Hei"},
        {"microsoft yahei", "WenQuanYi Micro Hei"},
        {"tahoma", "DejaVu Sans"},             {"arial", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},            {"ms sans serif", "DejaVu Sans"},
        {"system", "DejaVu Sans"},             {"courier new", "DejaVu Sans Mono"},
        {"courier", "DejaVu Sans Mono"},       {"fixedsys", "DejaVu Sans Mono"},
        {"times new roman", "DejaVu Serif"},
    };
    std::string key(face);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto it = kMap.find(key);
    if (it != kMap.end()) return it->second;
    return key.empty() ? std::string("WenQuanYi Micro Hei") : std::string(face);
}

Font CreateFont(const FontSpec& spec) {
    Font f;
    auto d = std::make_shared<Font::Data>();
    d->spec = spec;
    QFont q(QString::fromStdString(MapFaceName(spec.face)));
    int h = spec.height == 0 ? -12 : spec.height;
    if (h < 0) {
        q.setPixelSize(-h);
    } else {
        // A positive height is the cell height: shrink the character size until the cell fits.
        int px = h;
        q.setPixelSize(px);
        while (px > 1 && QFontMetrics(q).height() > h) q.setPixelSize(--px);
    }
    q.setWeight(spec.weight >= 600 ? QFont::Bold : QFont::Normal);
    q.setItalic(spec.italic);
    q.setUnderline(spec.underline);
    q.setStrikeOut(spec.strikeOut);
    q.setHintingPreference(QFont::PreferFullHinting);
    q.setStyleStrategy(QFont::NoAntialias);
    d->qfont = q;
    f.data_ = d;
    return f;
}

struct Canvas::Impl {
    QImage* image = nullptr;
    QPainter painter;
    Font font;
    Color textColor = 0;
    Color bkColor = Rgb(255, 255, 255);
    int bkMode = BK_OPAQUE;
    Color penColor = 0;
    int penWidth = 1;
    int penStyle = PS_SOLID;
    int rop = R2_COPYPEN;
    Point pos;

    QFont CurrentFont() const {
        if (!font.IsNull()) return font.Internal()->qfont;
        static Font kDefault = CreateFont(FontSpec{"宋体", -12});
        return kDefault.Internal()->qfont;
    }
    static QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

    void ApplyPen() {
        QPen pen;
        if (penStyle == PS_NULL) {
            pen.setStyle(Qt::NoPen);
        } else {
            pen.setColor(rop == R2_NOT ? QColor(255, 255, 255) : ToQColor(penColor));
            pen.setWidth(penWidth <= 1 ? 0 : penWidth);
            switch (penStyle) {
            case PS_DASH: pen.setStyle(Qt::DashLine); break;
            case PS_DOT: pen.setStyle(Qt::DotLine); break;
            case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
            default: pen.setStyle(Qt::SolidLine); break;
            }
        }
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setCompositionMode((rop == R2_XORPEN || rop == R2_NOT)
                                       ? QPainter::RasterOp_SourceXorDestination
                                       : QPainter::CompositionMode_SourceOver);
    }
};

Canvas::Canvas(QImage* target) : d_(std::make_unique<Impl>()) {
    d_->image = target;
    d_->painter.begin(target);
    d_->painter.setRenderHint(QPainter::Antialiasing, false);
    d_->painter.setRenderHint(QPainter::TextAntialiasing, false);
    d_->painter.setFont(d_->CurrentFont());
    d_->ApplyPen();
}

Canvas::~Canvas() {
    if (d_->painter.isActive()) d_->painter.end();
}

Font Canvas::SelectFont(const Font& font) {
    Font old = d_->font;
    d_->font = font;
    d_->painter.setFont(d_->CurrentFont());
    return old;
}

Size Canvas::GetTextExtent(std::string_view gbkText) {
    QFontMetrics fm(d_->CurrentFont());
    QString s = QString::fromStdString(GbkToUtf8(gbkText));
    return Size{fm.horizontalAdvance(s), fm.height()};
}

int Canvas::GetTextHeight() { return QFontMetrics(d_->CurrentFont()).height(); }

void Canvas::SetTextColor(Color c) { d_->textColor = c; }
void Canvas::SetBkColor(Color c) { d_->bkColor = c; }
void Canvas::SetBkMode(int mode) { d_->bkMode = mode; }

void Canvas::SetPen(Color c, int width, int style) {
    d_->penColor = c;
    d_->penWidth = width;
    d_->penStyle = style;
    d_->ApplyPen();
}

int Canvas::SetRop2(int op) {
    int old = d_->rop;
    d_->rop = op;
    d_->ApplyPen();
    return old;
}

void Canvas::MoveTo(int x, int y) { d_->pos = Point{x, y}; }

void Canvas::LineTo(int x, int y) {
    Point a = d_->pos;
    d_->pos = Point{x, y};
    if ((a.x == x && a.y == y) || d_->penStyle == PS_NULL) return;
    // Flat caps on a cosmetic pen leave out the end point, as GDI lines do.
    d_->painter.drawLine(a.x, a.y, x, y);
}

Point Canvas::CurrentPosition() const { return d_->pos; }

void Canvas::FillRect(const Rect& r, Color c) {
    if (r.IsEmpty()) return;
    d_->painter.save();
    d_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    d_->painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Impl::ToQColor(c));
    d_->painter.restore();
}

void Canvas::FrameRect(const Rect& r, Color c) {
    if (r.IsEmpty()) return;
    QColor q = Impl::ToQColor(c);
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(QRect(r.left, r.top, r.Width(), 1), q);
    p.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), q);
    p.fillRect(QRect(r.left, r.top, 1, r.Height()), q);
    p.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), q);
    p.restore();
}

void Canvas::TextOut(int x, int y, std::string_view gbkText) {
    QString s = QString::fromStdString(GbkToUtf8(gbkText));
    QFontMetrics fm(d_->CurrentFont());
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (d_->bkMode == BK_OPAQUE)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), Impl::ToQColor(d_->bkColor));
    p.setPen(Impl::ToQColor(d_->textColor));
    p.drawText(x, y + fm.ascent(), s);
    p.restore();
}

void Canvas::SetPixel(int x, int y, Color c) {
    if (!d_->image || x < 0 || y < 0 || x >= d_->image->width() || y >= d_->image->height()) return;
    d_->painter.save();
    d_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    d_->painter.fillRect(QRect(x, y, 1, 1), Impl::ToQColor(c));
    d_->painter.restore();
}

Color Canvas::GetPixel(int x, int y) const {
    if (!d_->image || x < 0 || y < 0 || x >= d_->image->width() || y >= d_->image->height()) return 0xFFFFFFFF;
    QRgb v = d_->image->pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

void Canvas::SetClip(const Rect* r) {
    if (!r)
        d_->painter.setClipping(false);
    else
        d_->painter.setClipRect(QRect(r->left, r->top, r->Width(), r->Height()));
}

int Canvas::Width() const { return d_->image ? d_->image->width() : 0; }
int Canvas::Height() const { return d_->image ? d_->image->height() : 0; }
QPainter* Canvas::Painter() { return &d_->painter; }

namespace {

QImage* ScratchImage() {
    thread_local QImage img(16, 16, QImage::Format_RGB32);
    return &img;
}

} // namespace

Canvas* GetDC(WndHandle wnd) {
    QImage* img = wnd ? detail::BackingImage(wnd) : nullptr;
    return new Canvas(img ? img : ScratchImage());
}

void ReleaseDC(WndHandle wnd, Canvas* canvas) {
    delete canvas;
    if (wnd) detail::BackingChanged(wnd);
}

Canvas* BeginPaint(WndHandle wnd, Rect* paintArea) {
    Rect area;
    bool erase = false;
    bool painting = detail::PaintArea(wnd, &area, &erase);
    QImage* img = detail::BackingImage(wnd);
    auto* c = new Canvas(img ? img : ScratchImage());
    if (painting) {
        c->SetClip(&area);
        if (erase) SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WParam>(c), 0);
    } else {
        area = Rect{};
    }
    if (paintArea) *paintArea = area;
    return c;
}

void EndPaint(WndHandle wnd, Canvas* canvas) {
    delete canvas;
    detail::EndPaintArea(wnd);
}

} // namespace plat
