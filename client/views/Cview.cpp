// Content-view base: text zoom step, shared view fonts, block paging, price colours and cell texts.
#include "views/Cview.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Supplies what the content views draw with: shared fonts, scheme colours, figures turned into
// text and cell texts, and also block paging, the pane for an unavailable view and black-and-white
// printing. CreateViewFonts fills these shared fonts from DisplaySettings, and the TChildView
// constructor calls it, so building one view remakes the fonts for all of them. Colours are looked
// up in DisplaySettings on each call, so a changed scheme takes effect at the next paint.
plat::Font SharedViewFont3, SharedViewFont4, SharedViewFont5, SharedBidAskFont;

plat::FontSpec DisplayFontSpec(const FontEntry& e, int extra, const char* face) {
    plat::FontSpec s;
    char name[16] = {};
    // At most 15 bytes are copied into the zeroed 16, so the name is terminated even when the
    // entry's face field is full.
    std::memcpy(name, e.face, sizeof(e.face) < 15 ? sizeof(e.face) : 15);
    s.face = face ? face : plat::GbkToUtf8(name);
    // By the Windows font convention a negative height means character height, not cell height.
    // Size 12 with extra 3 gives -15.
    s.height = -(e.size + extra);
    s.weight = (e.style & 1) ? 700 : 400;
    s.italic = (e.style & 2) != 0;
    s.underline = (e.style & 4) != 0;
    s.strikeOut = (e.style & 8) != 0;
    return s;
}

plat::Color DisplayColor(int n) {
    // n counts from 1 and the array from 0, so n = 0 would read before its start. The mask keeps
    // the 24 colour bits.
    return static_cast<plat::Color>(DisplaySettings.colors[n - 1]) & 0xFFFFFF;
}

std::string FixedFigure(double v, int decimals, bool plus) {
    // The largest double has 309 digits before the point, which leaves room for about 400
    // decimals.
    char buf[720];
    char* p = buf;
    // The sign bit is tested instead of v < 0, so that -0.0 gets no plus, just as printf writes
    // it.
    if (plus && !std::signbit(v)) *p++ = '+';
    auto r = std::to_chars(p, buf + sizeof(buf), v, std::chars_format::fixed, decimals);
    // Reached when the text does not fit or decimals is negative; printf takes a negative
    // precision as none given and writes six decimals.
    if (r.ec != std::errc() || decimals < 0) {
        std::snprintf(buf, sizeof(buf), plus ? "%+.*f" : "%.*f", decimals, v);
        return buf;
    }
    return std::string(buf, r.ptr);
}

std::string WithoutNegativeZero(std::string text) {
    // Only zeros and points may follow the minus: "-0.00" loses it, "-0.05" keeps it because of
    // the 5. The size test leaves a lone "-" as it is.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string ScaledFigure(double v, const char* smallFormat) {
    auto fmt = [](const char* f, double x) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), f, x);
        return std::string(buf);
    };
    // The unit is chosen by magnitude, so -25000 becomes "-2.50万". The choice comes before
    // rounding: 9999.999 with "%.2f" prints "10000.00" without a unit.
    const double a = std::fabs(v);
    if (a >= 1e12) return fmt("%.2f", v * 1e-12) + plat::Utf8ToGbk("万亿");
    if (a >= 1e8) return fmt("%.2f", v * 1e-8) + plat::Utf8ToGbk("亿");
    if (a >= 10000) return fmt("%.2f", v * 1e-4) + plat::Utf8ToGbk("万");
    return fmt(smallFormat, v);
}

namespace {

// Step through a block's members; the class byte is not compared.
STKPTR StepInBlock(int32_t blockId, const STKPTR& s, int step) {
    auto& members = GetViewServices().blockMembers;
    std::vector<STKPTR> m;
    // With no block service, an unknown block or an empty one the security comes back unchanged,
    // so paging stays where it is.
    if (!members || !members(blockId, &m) || m.empty()) return s;
    int n = static_cast<int>(m.size());
    for (int i = 0; i < n; ++i) {
        if (m[i].market != s.market || m[i].index != s.index) continue;
        // Adding n keeps the index from going negative and wraps at both ends: with 5 members,
        // stepping back from 0 gives (0 - 1 + 5) % 5 = 4. The first match counts if a security is
        // listed twice.
        return STKPTR(m[(i + step + n) % n].market, 0, m[(i + step + n) % n].index);
    }
    return s;
}

// Code 0 centres, 2 aligns to the far edge, and other codes to the near edge, with 3 pixels of
// margin. For an extent of 100 and a text of 40 the offsets are 30, 57 and 3.
int Offset(int extent, int textExtent, int code) {
    if (code == 0) return (extent - textExtent) / 2;
    if (code == 2) return extent - textExtent - 3;
    return 3;
}

} // namespace

void CreateViewFonts() {
    SharedViewFont3 = SharedViewFont4 = SharedViewFont5 = SharedBidAskFont = plat::Font();
    int z = ConfigureMgr::Instance()->GetInt(kBSZoom1);
    SharedViewFont3 = plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[2], 0, nullptr));
    SharedViewFont4 = plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[3], 0, nullptr));
    SharedViewFont5 = plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[4], 0, nullptr));
    // Without a zoom the bid/ask font is simply font 5; only a step of 1 or more gives it a font
    // of its own.
    SharedBidAskFont = SharedViewFont5;
    if (z < 1) return;
    const FontEntry& f5 = DisplaySettings.fonts[4];
    char name[16] = {};
    std::memcpy(name, f5.face, sizeof(f5.face) < 15 ? sizeof(f5.face) : 15);
    // System and Fixedsys are bitmap fonts that do not scale freely, so Arial stands in, 3 units
    // larger. Size 16 with zoom 4 then gives height -23.
    bool system = strcasecmp(name, "System") == 0 || strcasecmp(name, "Fixedsys") == 0;
    SharedBidAskFont =
        plat::CreateFont(DisplayFontSpec(f5, z + (system ? 3 : 0), system ? "Arial" : nullptr));
}

STKPTR NextStockInBlock(int32_t blockId, const STKPTR& s) {
    return StepInBlock(blockId, s, 1);
}
STKPTR PrevStockInBlock(int32_t blockId, const STKPTR& s) {
    return StepInBlock(blockId, s, -1);
}

plat::Color GetPriceColor(int32_t price, int32_t reference) {
    // The index from GetPriceColorIndex is used as it is, without the minus one of DisplayColor.
    return static_cast<plat::Color>(DisplaySettings.colors[GetPriceColorIndex(price, reference)]) & 0xFFFFFF;
}

// ---- TChildView

TChildView::TChildView(TMultiViewMain* page, const VIEW_ATTR_15*, MVCDATA_16* data,
                       EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TMultiViewChild(page, data, hist, node) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    CreateViewFonts();
    RemovePaneMenu();
}

TChildView::~TChildView() = default;

int TChildView::Notify(int, STKPTR, int, intptr_t) {
    return 0;
}

void TChildView::UpdateHotkeyCaptions() {
    TMultiViewChild::UpdateHotkeyCaptions();
}

void TChildView::DrawCellText(plat::Canvas& dc, const plat::Rect& r, std::string_view text, int h, int v) {
    plat::Size sz = dc.GetTextExtent(text);
    // The 6 are 3 pixels of margin on either side. A text that does not fit is replaced as a
    // whole, so a cut-off figure never appears.
    if (r.Width() < sz.cx + 6 || r.Height() < sz.cy + 6) {
        dc.TextOut(r.left + 2, r.top + 2, "***");
        return;
    }
    dc.TextOut(r.left + Offset(r.Width(), sz.cx, h), r.top + Offset(r.Height(), sz.cy, v), text);
}

void TChildView::DrawCellTextPair(plat::Canvas& dc, const plat::Rect& r, plat::Color c1, plat::Color c2,
                                  std::string_view t1, std::string_view t2, int h, int v) {
    plat::Size s1 = dc.GetTextExtent(t1), s2 = dc.GetTextExtent(t2), sep = dc.GetTextExtent(" / ");
    int total = s1.cx + s2.cx + sep.cx;
    // Both texts share one line and one font, so the height of the first stands for both.
    if (r.Width() < total + 6 || r.Height() < s1.cy + 6) {
        dc.TextOut(r.left + 2, r.top + 2, "***");
        return;
    }
    int x = r.left + Offset(r.Width(), total, h), y = r.top + Offset(r.Height(), s1.cy, v);
    dc.SetTextColor(c1);
    dc.TextOut(x, y, t1);
    dc.SetTextColor(DisplayColor(47));
    dc.TextOut(x + s1.cx, y, " / ");
    dc.SetTextColor(c2);
    dc.TextOut(x + s1.cx + sep.cx, y, t2);
}

// ---- TUnavailableView

TUnavailableView::TUnavailableView(TMultiViewMain* page, int viewType, const VIEW_ATTR_15* a,
                                   MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    if (a) attr = *a;
    // Set after the copy, which would otherwise overwrite it with the type stored in the
    // attribute.
    attr.viewType = static_cast<int16_t>(viewType);
    attr.LoadPropertyFlags();
    // A chart or F10 view takes over the list it was handed (one reference) and clears the fields.
    if (viewType != VIEW_TYPE_REPORT && viewType != VIEW_TYPE_INTESORT && viewType != VIEW_TYPE_TSTL) {
        heldList = attr.GetSourceList();
        attr.SetSource(0, 0);
    }
    ApplyDisplaySettings();
    UpdateHotkeyCaptions();
}

TUnavailableView::~TUnavailableView() {
    // Gives back the reference taken over in the constructor; 0 means no list was held.
    if (heldList) StkListRelease(heldList);
}

std::string TUnavailableView::ViewName(int t) {
    switch (t) {
    case VIEW_TYPE_TREND:
        return "分时图";
    case VIEW_TYPE_TECH:
        return "K线图";
    case VIEW_TYPE_INTESORT:
        return "综合排名";
    case VIEW_TYPE_REPORT:
        return "报价画面";
    case VIEW_TYPE_NEWS:
        return "新闻画面";
    case VIEW_TYPE_F10:
        return "背景资料";
    case VIEW_TYPE_TSTL:
        return "期权报价";
    default:
        return "画面";
    }
}

void TUnavailableView::FormPaint(plat::Canvas& c) {
    plat::Color back = DisplayColor(1);
    // The base class declares the widget opaque to Qt, so the whole area has to be filled here.
    c.FillRect({0, 0, width(), height()}, back);
    std::string text = plat::Utf8ToGbk(ViewName(attr.viewType) + "在本版本中尚未提供。");
    plat::Rect r{15, 15, width() > 180 ? 300 : width() - 30, 40};
    c.SetBkMode(plat::BK_TRANSPARENT);
    c.SetTextColor(~back & 0xFFFFFF);
    c.SelectFont(plat::FontFromQFont(font()));
    c.DrawText(text, &r, plat::DT_WORDBREAK);
}

bool PrintPaneImage(QPaintDevice& device, const QImage& screen,
                    const std::function<bool(QRgb pixel, bool turned)>& isWhite, const std::string& caption,
                    bool* documentRefused) {
    if (documentRefused) *documentRefused = false;
    const int w = screen.width(), h = screen.height();
    if (w <= 0 || h <= 0) return false;
    QPainter p;
    if (!p.begin(&device)) {
        if (documentRefused) *documentRefused = true;
        return false;
    }
    const int W = device.width(), H = device.height();
    const int mx = W / 20, my = H / 20, W1 = W - 2 * mx, H1 = H - 2 * my;
    // Turning helps only when neither the print area nor the image is square and one is upright
    // while the other is wide.
    const bool rotate = W1 != H1 && w != h && (W1 > H1) != (h < w);
    // Example: a 1000 x 1400 page has margins 50 and 70 and a print area of 900 x 1260. An 840 x
    // 400 image is turned, s = min(1260/840, 900/400) = 1.5, and the picture becomes 599 x 1259.
    float s = rotate ? std::min(static_cast<float>(H1) / w, static_cast<float>(W1) / h)
                     : std::min(static_cast<float>(W1) / w, static_cast<float>(H1) / h);
    const int pw = rotate ? static_cast<int>(h * s) - 1 : static_cast<int>(w * s) - 1;
    const int ph = rotate ? static_cast<int>(w * s) - 1 : static_cast<int>(h * s) - 1;
    QImage mono(rotate ? h : w, rotate ? w : h, QImage::Format_RGB32);
    if (mono.isNull()) {
        p.end();
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha is forced to opaque, so isWhite can compare whole pixel values.
            const QRgb px = screen.pixel(x, y) | 0xFF000000u;
            const QRgb out = isWhite(px, rotate) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // A clockwise quarter turn: the top left pixel (0, 0) lands at (h - 1, 0), the top
            // right.
            if (rotate)
                mono.setPixel(h - 1 - y, x, out);
            else
                mono.setPixel(x, y, out);
        }
    if (!caption.empty()) {
        QFont f(QString::fromUtf8(plat::MapFaceName("宋体").c_str()));
        f.setPixelSize(48);
        p.setFont(f);
        p.setPen(Qt::black);
        // drawText takes the baseline, hence the 48 added for the font's height. With my = 70 it
        // lies at 14 + 48 = 62, above the picture; a small margin cannot push it above 48.
        p.drawText(mx, std::max(0, my - 56) + 48, QString::fromUtf8(caption.c_str()));
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(mx - 1, my - 1, pw + 3, ph + 3);
    // The fast transformation picks existing pixels; a smooth one would blend in greys.
    p.drawImage(QRect(mx, my, pw, ph), mono.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return p.end();
}
