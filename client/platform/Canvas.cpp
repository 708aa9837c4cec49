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

#include <QPolygon>
#include <QRegion>

#include <algorithm>

#include <map>
#include <mutex>
#include <vector>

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
        {"宋体", "WenQuanYi Micro Hei"},
        {"新宋体", "WenQuanYi Micro Hei"},
        {"黑体", "WenQuanYi Micro Hei"},
        {"楷体", "WenQuanYi Micro Hei"},
        {"楷体_GB2312", "WenQuanYi Micro Hei"},
        {"仿宋", "WenQuanYi Micro Hei"},
        {"微软雅黑", "WenQuanYi Micro Hei"},
        {"simsun", "WenQuanYi Micro Hei"},
        {"nsimsun", "WenQuanYi Micro Hei"},
        {"simhei", "WenQuanYi Micro Hei"},
        {"microsoft yahei", "WenQuanYi Micro Hei"},
        {"tahoma", "DejaVu Sans"},
        {"arial", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},
        {"ms sans serif", "DejaVu Sans"},
        {"system", "DejaVu Sans"},
        {"courier new", "DejaVu Sans Mono"},
        {"courier", "DejaVu Sans Mono"},
        {"fixedsys", "DejaVu Sans Mono"},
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
        while (px > 1 && QFontMetrics(q).height() > h)
            q.setPixelSize(--px);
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

Font FontFromQFont(const QFont& font) {
    Font f;
    auto d = std::make_shared<Font::Data>();
    d->spec.face = font.family().toStdString();
    d->spec.height = font.pixelSize() > 0 ? -font.pixelSize() : -((font.pointSize() * 96 + 36) / 72);
    d->spec.weight = font.bold() ? 700 : 400;
    d->spec.italic = font.italic();
    d->spec.underline = font.underline();
    d->spec.strikeOut = font.strikeOut();
    d->qfont = font;
    d->qfont.setStyleStrategy(QFont::NoAntialias);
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
    Color brushColor = Rgb(255, 255, 255);
    int brushStyle = BS_SOLID;
    Point pos;
    struct Saved {
        Font font;
        Color textColor, bkColor, penColor, brushColor;
        int bkMode, penWidth, penStyle, rop, brushStyle;
    };
    std::vector<Saved> saved;

    void ApplyBrush() {
        if (brushStyle == BS_NULL)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(ToQColor(brushColor));
    }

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
            case PS_DASH:
                pen.setStyle(Qt::DashLine);
                break;
            case PS_DOT:
                pen.setStyle(Qt::DotLine);
                break;
            case PS_DASHDOT:
                pen.setStyle(Qt::DashDotLine);
                break;
            default:
                pen.setStyle(Qt::SolidLine);
                break;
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
    d_->ApplyBrush();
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

Size TextExtent(const Font& font, std::string_view gbkText) {
    QImage probe(1, 1, QImage::Format_RGB32);
    Canvas dc(&probe);
    dc.SelectFont(font);
    return dc.GetTextExtent(gbkText);
}

int Canvas::GetTextHeight() {
    return QFontMetrics(d_->CurrentFont()).height();
}

void Canvas::SetTextColor(Color c) {
    d_->textColor = c;
}
void Canvas::SetBkColor(Color c) {
    d_->bkColor = c;
}
void Canvas::SetBkMode(int mode) {
    d_->bkMode = mode;
}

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

void Canvas::MoveTo(int x, int y) {
    d_->pos = Point{x, y};
}

void Canvas::LineTo(int x, int y) {
    Point a = d_->pos;
    d_->pos = Point{x, y};
    if ((a.x == x && a.y == y) || d_->penStyle == PS_NULL) return;
    // Flat caps on a cosmetic pen leave out the end point, as GDI lines do.
    d_->painter.drawLine(a.x, a.y, x, y);
}

Point Canvas::CurrentPosition() const {
    return d_->pos;
}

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
    if (!d_->image || x < 0 || y < 0 || x >= d_->image->width() || y >= d_->image->height())
        return 0xFFFFFFFF;
    QRgb v = d_->image->pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

void Canvas::SetClip(const Rect* r) {
    if (!r)
        d_->painter.setClipping(false);
    else
        d_->painter.setClipRect(QRect(r->left, r->top, r->Width(), r->Height()));
}

void Canvas::ExcludeClipRect(const Rect& r) {
    QPainter& p = d_->painter;
    QRegion all = p.hasClipping() ? p.clipRegion() : QRegion(0, 0, Width(), Height());
    p.setClipRegion(all.subtracted(QRegion(r.left, r.top, r.Width(), r.Height())));
}

void Canvas::SaveDC() {
    d_->saved.push_back(Impl::Saved{d_->font, d_->textColor, d_->bkColor, d_->penColor, d_->brushColor,
                                    d_->bkMode, d_->penWidth, d_->penStyle, d_->rop, d_->brushStyle});
    d_->painter.save();
}

void Canvas::RestoreDC() {
    if (d_->saved.empty()) return;
    Impl::Saved s = d_->saved.back();
    d_->saved.pop_back();
    d_->painter.restore();
    d_->font = s.font;
    d_->textColor = s.textColor;
    d_->bkColor = s.bkColor;
    d_->penColor = s.penColor;
    d_->brushColor = s.brushColor;
    d_->bkMode = s.bkMode;
    d_->penWidth = s.penWidth;
    d_->penStyle = s.penStyle;
    d_->rop = s.rop;
    d_->brushStyle = s.brushStyle;
    d_->painter.setFont(d_->CurrentFont());
    d_->ApplyPen();
    d_->ApplyBrush();
}

void Canvas::SetBrush(Color c, int style) {
    d_->brushColor = c;
    d_->brushStyle = style;
    d_->ApplyBrush();
}

void Canvas::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return;
    QPainter& p = d_->painter;
    if (d_->brushStyle != BS_NULL) {
        int inset = d_->penStyle == PS_NULL ? 0 : 1;
        Rect in{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
        if (!in.IsEmpty()) FillRect(in, d_->brushColor);
    }
    if (d_->penStyle == PS_NULL) return;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    p.restore();
}

void Canvas::RoundRect(const Rect& r, int cw, int ch) {
    if (r.IsEmpty()) return;
    d_->painter.drawRoundedRect(QRectF(r.left, r.top, r.Width() - 1, r.Height() - 1), cw / 2.0, ch / 2.0);
}

void Canvas::Ellipse(const Rect& r) {
    if (r.IsEmpty()) return;
    d_->painter.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void Canvas::Polygon(const Point* points, int count) {
    if (!points || count < 2) return;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    d_->painter.drawPolygon(poly, Qt::OddEvenFill);
}

void Canvas::GradientFill(const Rect& r, Color from, Color to, bool horizontal) {
    if (r.IsEmpty()) return;
    int n = horizontal ? r.Width() : r.Height();
    for (int i = 0; i < n; ++i) {
        // Channel values step linearly from the first colour at 0 to the last at n-1.
        auto mix = [&](int a, int b) { return n == 1 ? a : a + (b - a) * i / (n - 1); };
        Color c =
            Rgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to)));
        if (horizontal)
            FillRect(Rect{r.left + i, r.top, r.left + i + 1, r.bottom}, c);
        else
            FillRect(Rect{r.left, r.top + i, r.right, r.top + i + 1}, c);
    }
}

void Canvas::DrawFocusRect(const Rect& r) {
    if (r.IsEmpty()) return;
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Every other pixel of the outline, on the checkerboard of the surface, inverted.
    QRegion dots;
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) dots += QRect(x, y, 1, 1);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    for (const QRect& q : dots)
        p.fillRect(q, QColor(255, 255, 255));
    p.restore();
}

namespace {

// Removes the "&" prefix marks: "&&" stands for one ampersand.
QString StripPrefix(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace

int Canvas::DrawText(std::string_view gbkText, Rect* r, uint32_t flags) {
    if (!r) return 0;
    QString s = QString::fromStdString(GbkToUtf8(gbkText));
    if (!(flags & DT_NOPREFIX)) s = StripPrefix(s);
    QFontMetrics fm(d_->CurrentFont());
    QRect box(r->left, r->top, r->Width(), r->Height());
    int align = (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    bool single = (flags & DT_SINGLELINE) != 0;
    if (single) {
        align |= (flags & DT_VCENTER)  ? Qt::AlignVCenter
                 : (flags & DT_BOTTOM) ? Qt::AlignBottom
                                       : Qt::AlignTop;
        if (flags & DT_END_ELLIPSIS) s = fm.elidedText(s, Qt::ElideRight, std::max(0, box.width()));
    } else {
        align |= Qt::AlignTop;
        if (flags & DT_WORDBREAK) align |= Qt::TextWordWrap;
    }
    QRect need =
        single ? QRect(box.left(), box.top(), fm.horizontalAdvance(s), fm.height())
               : fm.boundingRect(QRect(box.left(), box.top(), std::max(1, box.width()), 100000), align, s);
    if (flags & DT_CALCRECT) {
        r->right = r->left + need.width();
        r->bottom = r->top + need.height();
        return need.height();
    }
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(flags & DT_NOCLIP)) p.setClipRect(box, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    QRect drawn;
    if (d_->bkMode == BK_OPAQUE) {
        drawn = fm.boundingRect(box, align, s);
        p.fillRect(drawn, Impl::ToQColor(d_->bkColor));
    }
    p.setPen(Impl::ToQColor(d_->textColor));
    p.drawText(box, align, s, &drawn);
    p.restore();
    return single ? fm.height() : need.height();
}

void Canvas::BitBlt(int x, int y, int w, int h, const Canvas& src, int sx, int sy) {
    if (src.d_->image) BitBlt(x, y, w, h, *src.d_->image, sx, sy);
}

void Canvas::BitBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy) {
    if (w <= 0 || h <= 0) return;
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(x, y), src, QRect(sx, sy, w, h));
    p.restore();
}

void Canvas::TransparentBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy, int sw, int sh,
                            Color transparent) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    QImage part = src.copy(sx, sy, sw, sh).convertToFormat(QImage::Format_ARGB32);
    if (sw != w || sh != h) part = part.scaled(w, h);
    QRgb key = qRgb(RedOf(transparent), GreenOf(transparent), BlueOf(transparent));
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
            if ((line[col] & 0xFFFFFF) == (key & 0xFFFFFF)) line[col] = 0;
    }
    QPainter& p = d_->painter;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(x, y), part);
    p.restore();
}

const QImage* Canvas::Image() const {
    return d_->image;
}

Bitmap::Bitmap(int width, int height) {
    if (width > 0 && height > 0) image = std::make_unique<QImage>(width, height, QImage::Format_RGB888);
    if (image && image->isNull()) image.reset();
    if (image) image->fill(Qt::black);
}
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
bool Bitmap::IsNull() const {
    return !image;
}
int Bitmap::Width() const {
    return image ? image->width() : 0;
}
int Bitmap::Height() const {
    return image ? image->height() : 0;
}

int Canvas::Width() const {
    return d_->image ? d_->image->width() : 0;
}
int Canvas::Height() const {
    return d_->image ? d_->image->height() : 0;
}
QPainter* Canvas::Painter() {
    return &d_->painter;
}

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
