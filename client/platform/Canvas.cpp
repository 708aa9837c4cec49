// GDI-like drawing over QPainter.
#include "Canvas.h"

#include "Messages.h"
#include "Pixelfill.h"
#include "Text.h"
#include "Window.h"
#include "WindowInternal.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRawFont>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

void FillPixels(uint32_t* p, uint32_t* end, uint32_t value) {
#if defined(__SSE2__)
    while (p < end && (reinterpret_cast<uintptr_t>(p) & 15) != 0)
        *p++ = value;
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; end - p >= 8; p += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), four);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), four);
    }
    for (; end - p >= 4; p += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    while (p < end)
        *p++ = value;
}

namespace {

// A text shaped once: its glyph runs placed from the baseline at x = 0, and its width as
// QFontMetrics measures it.
struct ShapedText {
    QList<QGlyphRun> runs;
    int width = 0;

    // The pixels the glyphs set, as runs of a row relative to where the text is drawn: the painter's
    // own rendering, taken once. Without antialiasing a pixel is either set or left alone, so the runs
    // filled with the text colour are what drawing the glyphs there gives.
    struct Span {
        int16_t y, x0, x1;
    };
    bool maskTaken = false;
    bool maskUsable = false;
    std::vector<Span> mask;

    void TakeMask(int height, int ascent) {
        maskTaken = true;
        const int margin = std::max(height, 8);
        QImage img(width + 2 * margin, height + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        if (img.isNull()) return;
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.setPen(QColor(255, 255, 255));
            for (const QGlyphRun& run : runs)
                p.drawGlyphRun(QPointF(margin, margin + ascent), run);
        }
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width();) {
                const int alpha = qAlpha(line[x]);
                if (alpha == 0) {
                    ++x;
                    continue;
                }
                // A blended pixel, or glyphs that reach the edge of the margin: the painter draws it.
                if (alpha != 255 || y == 0 || x == 0 || y == img.height() - 1) return;
                int end = x;
                while (end < img.width() && qAlpha(line[end]) == 255)
                    ++end;
                if (end == img.width() || qAlpha(line[end]) != 0) return;
                mask.push_back(Span{static_cast<int16_t>(y - margin), static_cast<int16_t>(x - margin),
                                    static_cast<int16_t>(end - margin)});
                x = end;
            }
        }
        maskUsable = true;
    }
};

// A lock for the short critical sections of a font's caches.
class SpinLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire))
            flag_.wait(true, std::memory_order_relaxed);
    }
    void unlock() {
        flag_.clear(std::memory_order_release);
        flag_.notify_one();
    }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// Hashes std::string and std::string_view alike, so that a lookup needs no copy of the text.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Characters of figures (prices, volumes, times, percentages) that a font draws with the same advance
// wherever they stand: such a text is placed glyph by glyph without shaping it.
constexpr char kFigureChars[] = "0123456789.,+-%:/ *";

struct FigureGlyphs {
    bool usable = false;
    QRawFont raw;
    quint32 glyph[128] = {};
    qreal advance[128] = {};
    bool has[128] = {};

    // The glyphs and advances of the figure characters, kept only when a layout of every ordered pair
    // of them places each glyph at the sum of the advances before it (no kerning, one font).
    void Build(const QFont& font) {
        QString pairs;
        const int n = static_cast<int>(sizeof(kFigureChars) - 1);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                pairs += QLatin1Char(kFigureChars[a]);
                pairs += QLatin1Char(kFigureChars[b]);
            }
        QTextLayout layout(pairs, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid()) return;
        const QList<QGlyphRun> runs = line.glyphRuns();
        if (runs.size() != 1) return;
        const QList<quint32> glyphs = runs[0].glyphIndexes();
        const QList<QPointF> at = runs[0].positions();
        if (glyphs.size() != pairs.size() || at.size() != pairs.size()) return;
        for (int i = 0; i + 1 < pairs.size(); ++i) {
            const int c = pairs[i].unicode();
            const qreal step = at[i + 1].x() - at[i].x();
            if (has[c] && (glyph[c] != glyphs[i] || advance[c] != step)) return;
            has[c] = true;
            glyph[c] = glyphs[i];
            advance[c] = step;
            if (at[i].y() != at[0].y()) return;
        }
        qreal total = 0;
        for (const QChar ch : pairs)
            total += advance[ch.unicode()];
        if (qRound(total) != QFontMetrics(font).horizontalAdvance(pairs)) return;
        raw = runs[0].rawFont();
        usable = raw.isValid();
    }

    bool Covers(std::string_view text) const {
        if (!usable || text.empty()) return false;
        for (char c : text) {
            auto u = static_cast<unsigned char>(c);
            if (u >= 128 || !has[u]) return false;
        }
        return true;
    }

    ShapedText Place(std::string_view text) const {
        QList<quint32> glyphs;
        QList<QPointF> at;
        glyphs.reserve(static_cast<qsizetype>(text.size()));
        at.reserve(static_cast<qsizetype>(text.size()));
        qreal x = 0;
        for (char c : text) {
            auto u = static_cast<unsigned char>(c);
            glyphs.push_back(glyph[u]);
            at.push_back(QPointF(x, 0));
            x += advance[u];
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(at);
        ShapedText t;
        t.runs.push_back(run);
        t.width = qRound(x);
        return t;
    }
};

} // namespace

struct Font::Data {
    FontSpec spec;
    QFont qfont;

    // Metrics and shaped texts of this font, filled on first use.
    struct Cache {
        Cache();
        ~Cache();
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;
        // Drops the shaped texts and the figure glyphs: they hold the application's font engines.
        void DropShaped();

        // Texts are measured and drawn on the thread that paints; the lock only guards against another.
        SpinLock mutex;
        bool metrics = false;
        int height = 0, ascent = 0;
        bool figuresBuilt = false;
        FigureGlyphs figures;
        std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>> texts;
    };
    std::unique_ptr<Cache> cache = std::make_unique<Cache>();

    // Underlined and struck-out text keeps the painter's own text drawing, which adds the lines.
    bool Shapes() const { return !qfont.underline() && !qfont.strikeOut(); }

    void Metrics(int* h, int* a) {
        std::lock_guard<SpinLock> lock(cache->mutex);
        if (!cache->metrics) {
            QFontMetrics fm(qfont);
            cache->height = fm.height();
            cache->ascent = fm.ascent();
            cache->metrics = true;
        }
        *h = cache->height;
        *a = cache->ascent;
    }

    // Runs use on the shaped text, under the cache's lock (texts are shaped once and kept while the
    // cache keeps them).
    template <class Use> void WithShaped(std::string_view gbk, Use use) {
        std::lock_guard<SpinLock> lock(cache->mutex);
        auto it = cache->texts.find(gbk);
        if (it == cache->texts.end()) {
            // Figures of a busy list change all the time: the cache is bounded, not kept forever.
            if (cache->texts.size() >= 4096) cache->texts.clear();
            it = cache->texts.emplace(std::string(gbk), Shape(gbk)).first;
        }
        use(it->second);
    }

private:
    ShapedText Shape(std::string_view gbk) {
        if (!cache->figuresBuilt) {
            cache->figures.Build(qfont);
            cache->figuresBuilt = true;
        }
        if (cache->figures.Covers(gbk)) return cache->figures.Place(gbk);
        ShapedText t;
        const QString s = QString::fromStdString(GbkToUtf8(gbk));
        QTextLayout layout(s, qfont);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (line.isValid()) {
            t.runs = line.glyphRuns();
            for (QGlyphRun& run : t.runs) {
                QList<QPointF> at = run.positions();
                for (QPointF& p : at)
                    p.ry() -= line.ascent();
                run.setPositions(at);
            }
        }
        t.width = QFontMetrics(qfont).horizontalAdvance(s);
        return t;
    }
};

namespace {

// Every font's cache. The glyph runs of shaped texts hold the font engines of the application they were
// shaped under, and those engines' faces are released with it: a text kept past the application's end
// would be drawn from a released face once the program's entry runs again in the same process. So the
// shaped texts go when the application ends, while its engines are still whole, and are shaped again
// under the next one.
struct CacheRegistry {
    std::mutex mutex;
    std::unordered_set<Font::Data::Cache*> caches;
};

CacheRegistry& Caches() {
    static auto* registry = new CacheRegistry; // fonts kept in static objects outlive any order of exit
    return *registry;
}

void DropShapedTexts() {
    CacheRegistry& r = Caches();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Font::Data::Cache* c : r.caches)
        c->DropShaped();
}

void DropShapedTextsAtTheEnd() {
    qAddPostRoutine(DropShapedTexts);
}

} // namespace

// Each application, as it starts, has the shaped texts dropped at its end.
Q_COREAPP_STARTUP_FUNCTION(DropShapedTextsAtTheEnd)

Font::Data::Cache::Cache() {
    CacheRegistry& r = Caches();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.caches.insert(this);
}

Font::Data::Cache::~Cache() {
    CacheRegistry& r = Caches();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.caches.erase(this);
}

void Font::Data::Cache::DropShaped() {
    std::lock_guard<SpinLock> lock(mutex);
    texts.clear();
    figures = FigureGlyphs();
    figuresBuilt = false;
}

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
    // The clip as SetClip and ExcludeClipRect left it: none, one rectangle, or anything else (an
    // excluded area, or a painter handed out to draw on directly).
    enum ClipKind { NO_CLIP, RECT_CLIP, OTHER_CLIP };
    ClipKind clipKind = NO_CLIP;
    QRect clipRect;
    // The area being painted (LimitTo); every clip is cut to it.
    bool limited = false;
    QRect limit;
    Point pos;
    struct Saved {
        Font font;
        Color textColor, bkColor, penColor, brushColor;
        int bkMode, penWidth, penStyle, rop, brushStyle;
        ClipKind clipKind;
        QRect clipRect;
    };
    std::vector<Saved> saved;

    void ApplyBrush() {
        if (brushStyle == BS_NULL)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(ToQColor(brushColor));
    }

    Font::Data& CurrentData() const {
        if (!font.IsNull()) return *font.Internal();
        static Font kDefault = CreateFont(FontSpec{"宋体", -12});
        return *kDefault.Internal();
    }
    QFont CurrentFont() const { return CurrentData().qfont; }
    static QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

    // The image's pixels to write into. While the painter is active (on this canvas or another) the
    // image's data is its own: Qt detaches it when a painter begins and copies it whole while it is
    // painted, so this takes no copy and the painter and the direct writes share the same pixels. A
    // canvas whose painter could not begin may see data that a copy still shares; bits() detaches it
    // first, so that the copy keeps its pixels.
    uchar* Pixels() { return image->bits(); }

    // Fills the spans at (x, y) with the colour straight into the image, where the image's format
    // and the clip allow it; false when the painter must draw.
    template <class Span> bool FillSpans(int x, int y, const std::vector<Span>& spans, Color c) {
        if (!image || clipKind == OTHER_CLIP) return false;
        const QImage::Format format = image->format();
        const bool wide = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                          format == QImage::Format_ARGB32_Premultiplied;
        if (!wide && format != QImage::Format_RGB888) return false;
        QRect bounds(0, 0, image->width(), image->height());
        if (clipKind == RECT_CLIP) bounds &= clipRect;
        uchar* bits = Pixels();
        const qsizetype stride = image->bytesPerLine();
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(RedOf(c)) << 16 |
                              static_cast<uint32_t>(GreenOf(c)) << 8 | static_cast<uint32_t>(BlueOf(c));
        for (const Span& s : spans) {
            const int py = y + s.y;
            if (py < bounds.top() || py > bounds.bottom()) continue;
            const int x0 = std::max(x + s.x0, bounds.left()), x1 = std::min(x + s.x1, bounds.right() + 1);
            if (x0 >= x1) continue;
            uchar* line = bits + stride * py;
            if (wide) {
                FillPixels(reinterpret_cast<uint32_t*>(line) + x0, reinterpret_cast<uint32_t*>(line) + x1, argb);
            } else {
                for (uchar* px = line + 3 * x0; px < line + 3 * x1; px += 3) {
                    px[0] = static_cast<uchar>(RedOf(c));
                    px[1] = static_cast<uchar>(GreenOf(c));
                    px[2] = static_cast<uchar>(BlueOf(c));
                }
            }
        }
        return true;
    }

    // Fills r (already in image coordinates) with the opaque colour straight into the image, as a
    // source-over fill of the painter would, where the format and the clip allow it; false when the
    // painter must draw.
    bool FillDirect(QRect r, Color c) {
        if (!image || clipKind == OTHER_CLIP) return false;
        const QImage::Format format = image->format();
        const bool wide = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                          format == QImage::Format_ARGB32_Premultiplied;
        if (!wide && format != QImage::Format_RGB888) return false;
        r &= QRect(0, 0, image->width(), image->height());
        if (clipKind == RECT_CLIP) r &= clipRect;
        if (r.isEmpty()) return true;
        uchar* bits = Pixels();
        const qsizetype stride = image->bytesPerLine();
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(RedOf(c)) << 16 |
                              static_cast<uint32_t>(GreenOf(c)) << 8 | static_cast<uint32_t>(BlueOf(c));
        for (int py = r.top(); py <= r.bottom(); ++py) {
            uchar* line = bits + stride * py;
            if (wide) {
                FillPixels(reinterpret_cast<uint32_t*>(line) + r.left(),
                           reinterpret_cast<uint32_t*>(line) + r.right() + 1, argb);
            } else {
                for (uchar* px = line + 3 * r.left(); px < line + 3 * (r.right() + 1); px += 3) {
                    px[0] = static_cast<uchar>(RedOf(c));
                    px[1] = static_cast<uchar>(GreenOf(c));
                    px[2] = static_cast<uchar>(BlueOf(c));
                }
            }
        }
        return true;
    }

    // Copies a block of an image of the same 32-bit format straight into the image, row by row, as the
    // painter's source copy would (whose large copies go through worker threads); false when the
    // painter must draw.
    bool CopyDirect(int x, int y, int w, int h, const QImage& src, int sx, int sy) {
        if (!image || clipKind == OTHER_CLIP || src.format() != image->format()) return false;
        const QImage::Format format = image->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
            format != QImage::Format_ARGB32_Premultiplied)
            return false;
        if (!painter.worldTransform().isIdentity() || painter.opacity() < 1.0) return false;
        // The part of the block that lies on both images and inside the clip.
        QRect to(x, y, w, h);
        to &= QRect(0, 0, src.width(), src.height()).translated(x - sx, y - sy);
        to &= QRect(0, 0, image->width(), image->height());
        if (clipKind == RECT_CLIP) to &= clipRect;
        if (to.isEmpty()) return true;
        uchar* bits = Pixels();
        const qsizetype stride = image->bytesPerLine();
        const size_t bytes = static_cast<size_t>(to.width()) * 4;
        for (int py = to.top(); py <= to.bottom(); ++py) {
            const uchar* from = src.constScanLine(py - y + sy) + static_cast<size_t>(to.left() - x + sx) * 4;
            std::memcpy(bits + stride * py + static_cast<size_t>(to.left()) * 4, from, bytes);
        }
        return true;
    }

    // The painter takes the selected font and the line pen only when something draws with them: text
    // is drawn from shaped glyphs with a pen of its own colour.
    bool fontSynced = false;
    bool penSynced = false;
    void SyncFont() {
        if (fontSynced) return;
        painter.setFont(CurrentFont());
        fontSynced = true;
    }
    void SyncPen() {
        if (!penSynced) ApplyPen();
    }

    void ApplyPen() {
        penSynced = true;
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
    d_->SyncFont();
    d_->ApplyPen();
    d_->ApplyBrush();
}

Canvas::~Canvas() {
    if (d_->painter.isActive()) d_->painter.end();
}

bool Canvas::HasFont(const Font& font) const {
    return d_->font.Internal() == font.Internal();
}

Font Canvas::SelectFont(const Font& font) {
    Font old = std::move(d_->font);
    if (old.Internal() != font.Internal()) d_->fontSynced = false;
    d_->font = font;
    return old;
}

namespace {

Size MeasureText(Font::Data& f, std::string_view gbkText) {
    int height = 0, ascent = 0;
    f.Metrics(&height, &ascent);
    if (gbkText.empty()) return Size{0, height};
    if (!f.Shapes())
        return Size{QFontMetrics(f.qfont).horizontalAdvance(QString::fromStdString(GbkToUtf8(gbkText))),
                    height};
    int width = 0;
    f.WithShaped(gbkText, [&](const ShapedText& t) { width = t.width; });
    return Size{width, height};
}

} // namespace

Size Canvas::GetTextExtent(std::string_view gbkText) {
    return MeasureText(d_->CurrentData(), gbkText);
}

Size TextExtent(const Font& font, std::string_view gbkText) {
    if (font.IsNull()) {
        QImage probe(1, 1, QImage::Format_RGB32);
        Canvas dc(&probe);
        return dc.GetTextExtent(gbkText);
    }
    return MeasureText(*font.Internal(), gbkText);
}

int Canvas::GetTextHeight() {
    int height = 0, ascent = 0;
    d_->CurrentData().Metrics(&height, &ascent);
    return height;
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
    d_->penSynced = false;
}

int Canvas::SetRop2(int op) {
    int old = d_->rop;
    d_->rop = op;
    d_->penSynced = false;
    return old;
}

void Canvas::MoveTo(int x, int y) {
    d_->pos = Point{x, y};
}

void Canvas::LineTo(int x, int y) {
    Point a = d_->pos;
    d_->pos = Point{x, y};
    if ((a.x == x && a.y == y) || d_->penStyle == PS_NULL) return;
    // A solid one-pixel pen on a plain copy: a vertical or horizontal line is a one-pixel fill of the
    // pixels the painter's line covers (the lower end in, the upper end out, whichever way it runs).
    if (d_->penStyle == PS_SOLID && d_->penWidth <= 1 && d_->rop == R2_COPYPEN && (a.x == x || a.y == y)) {
        const QRect r = a.x == x ? QRect(x, std::min(a.y, y), 1, std::abs(y - a.y))
                                 : QRect(std::min(a.x, x), y, std::abs(x - a.x), 1);
        if (d_->FillDirect(r, d_->penColor)) return;
    }
    d_->SyncPen();
    // Flat caps on a cosmetic pen leave out the end point, as GDI lines do.
    d_->painter.drawLine(a.x, a.y, x, y);
}

Point Canvas::CurrentPosition() const {
    return d_->pos;
}

void Canvas::FillRect(const Rect& r, Color c) {
    if (r.IsEmpty()) return;
    // A fill ignores pen and brush; only an exclusive-or pen's raster operation is set aside.
    if (d_->FillDirect(QRect(r.left, r.top, r.Width(), r.Height()), c)) return;
    QPainter& p = d_->painter;
    const QPainter::CompositionMode mode = p.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Impl::ToQColor(c));
    if (mode != QPainter::CompositionMode_SourceOver) p.setCompositionMode(mode);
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
    Font::Data& f = d_->CurrentData();
    QPainter& p = d_->painter;
    if (!f.Shapes()) {
        QString s = QString::fromStdString(GbkToUtf8(gbkText));
        QFontMetrics fm(f.qfont);
        d_->SyncFont();
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (d_->bkMode == BK_OPAQUE)
            p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), Impl::ToQColor(d_->bkColor));
        p.setPen(Impl::ToQColor(d_->textColor));
        p.drawText(x, y + fm.ascent(), s);
        p.restore();
        return;
    }
    // The text's glyphs as shaped before, drawn where the painter's own text drawing puts them.
    int height = 0, ascent = 0;
    f.Metrics(&height, &ascent);
    if (gbkText.empty()) return;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver)
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    f.WithShaped(gbkText, [&](ShapedText& t) {
        if (d_->bkMode == BK_OPAQUE) p.fillRect(QRect(x, y, t.width, height), Impl::ToQColor(d_->bkColor));
        if (!t.maskTaken) t.TakeMask(height, ascent);
        if (t.maskUsable && d_->FillSpans(x, y, t.mask, d_->textColor)) return;
        p.setPen(Impl::ToQColor(d_->textColor));
        for (const QGlyphRun& run : t.runs)
            p.drawGlyphRun(QPointF(x, y + ascent), run);
        d_->penSynced = false; // the line pen and its raster operation come back when a line is drawn
    });
}

void Canvas::SetPixel(int x, int y, Color c) {
    if (!d_->image || x < 0 || y < 0 || x >= d_->image->width() || y >= d_->image->height()) return;
    if (d_->FillDirect(QRect(x, y, 1, 1), c)) return;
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
    if (!r && !d_->limited) {
        d_->painter.setClipping(false);
        d_->clipKind = Impl::NO_CLIP;
        return;
    }
    d_->clipRect = r ? QRect(r->left, r->top, r->Width(), r->Height()) : d_->limit;
    if (d_->limited) d_->clipRect &= d_->limit;
    d_->painter.setClipRect(d_->clipRect);
    d_->clipKind = Impl::RECT_CLIP;
}

void Canvas::ExcludeClipRect(const Rect& r) {
    d_->clipKind = Impl::OTHER_CLIP;
    QPainter& p = d_->painter;
    QRegion all = p.hasClipping() ? p.clipRegion() : QRegion(d_->limited ? d_->limit : QRect(0, 0, Width(), Height()));
    p.setClipRegion(all.subtracted(QRegion(r.left, r.top, r.Width(), r.Height())));
}

void Canvas::LimitTo(const Rect& r) {
    d_->limited = true;
    d_->limit = QRect(r.left, r.top, r.Width(), r.Height());
    SetClip(nullptr);
}

void Canvas::SaveDC() {
    d_->SyncFont();
    d_->SyncPen();
    d_->saved.push_back(Impl::Saved{d_->font, d_->textColor, d_->bkColor, d_->penColor, d_->brushColor,
                                    d_->bkMode, d_->penWidth, d_->penStyle, d_->rop, d_->brushStyle,
                                    d_->clipKind, d_->clipRect});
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
    d_->clipKind = s.clipKind;
    d_->clipRect = s.clipRect;
    d_->fontSynced = false;
    d_->SyncFont();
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
    d_->SyncPen();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    p.restore();
}

void Canvas::RoundRect(const Rect& r, int cw, int ch) {
    if (r.IsEmpty()) return;
    d_->SyncPen();
    d_->painter.drawRoundedRect(QRectF(r.left, r.top, r.Width() - 1, r.Height() - 1), cw / 2.0, ch / 2.0);
}

void Canvas::Ellipse(const Rect& r) {
    if (r.IsEmpty()) return;
    d_->SyncPen();
    d_->painter.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void Canvas::Polygon(const Point* points, int count) {
    if (!points || count < 2) return;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    d_->SyncPen();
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
    d_->SyncFont();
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
    if (d_->CopyDirect(x, y, w, h, src, sx, sy)) return;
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
    d_->SyncFont();
    d_->SyncPen();
    d_->clipKind = Impl::OTHER_CLIP; // whatever is done with it is not known here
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
