// Frame chrome: the skin, the tool bar and page bar arrangement, the status-bar background, tool
// groups, full screen, the tool-bar and status-bar toggles and the frame's own border and resize zones.
#include "mainframe/Mainform.h"

#include "controls/Controlpack.h"

#include "foundation/Configure.h"
#include "foundation/SkinMenu.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/PageBar.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// The pixels of the borderless frame that its hit test counts as border on each side.
constexpr int kBorder = 2;
// The form's colour (clBtnShadow), which shows wherever no child covers the frame.
constexpr plat::Color kFrameFace = plat::Rgb(172, 168, 153);
// The status bar's own colour (clBtnFace), used where a skin piece is missing.
constexpr plat::Color kStatusFace = plat::Rgb(236, 233, 216);

// The tool buttons that wrap, one per row, when the tool bar stands at the left.
const char* const kWrappingButtons[] = {"ToolButton1",  "ToolButton2",  "ToolButton3",  "ToolButton4",
                                        "ToolButton5",  "ToolButton14", "ToolButton9",  "ToolButton6",
                                        "ToolButton7",  "ToolButton15", "ToolButton23", "LineBtn",
                                        "ToolButton19", "ToolButton18", "ToolButton17"};

// The conversion goes channel by channel, so nothing here depends on how plat::Color and QRgb pack
// their bytes.
QColor ToQ(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

plat::Color FromQ(QRgb v) {
    return plat::Rgb(qRed(v), qGreen(v), qBlue(v));
}

// Per channel: from - trunc((from - to) * step / steps), truncating toward zero.
plat::Color Blend(plat::Color from, plat::Color to, int step, int steps) {
    // A gap of one pixel or less gives steps of 0 or below; returning the start colour avoids the
    // division by zero.
    if (steps <= 0) return from;
    // Works in both directions: from 200 to 100, step 1 of 3 gives 200 - 33 = 167; from 100 to 200
    // it gives 100 + 33 = 133. At step == steps the result is exactly the end colour.
    auto ch = [&](int a, int b) { return a - (a - b) * step / steps; };
    return plat::Rgb(ch(plat::RedOf(from), plat::RedOf(to)), ch(plat::GreenOf(from), plat::GreenOf(to)),
                     ch(plat::BlueOf(from), plat::BlueOf(to)));
}

std::string SkinIni() {
    return plat::ResolvePath(SkinFolder() + "skin.ini");
}

// A missing or unreadable file gives a null image, which each caller has to test for. RGB32
// carries no alpha, so transparency comes only from the mask colour given when a piece is drawn.
QImage LoadSkinBitmap(const char* name) {
    QImage img(QString::fromStdString(plat::ResolvePath(SkinFolder() + name)));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
}

// A missing key gives def. The mask keeps the low 24 bits, so an entry of -1 reads as 0xFFFFFF.
plat::Color IniColor(const std::string& ini, const char* key, plat::Color def) {
    return static_cast<plat::Color>(plat::IniReadInt("Color", key, static_cast<int32_t>(def), ini)) &
           0xFFFFFF;
}

int IniUi(const std::string& ini, const char* key, int def) {
    return plat::IniReadInt("UI", key, def, ini);
}

// The status-bar background: the two end pieces, and between them per row a blend from the left
// piece's last column to the right piece's first column.
QImage BuildStatusBackground(int w, int h, const QImage& left, const QImage& right) {
    QImage bmp(w, h, QImage::Format_RGB32);
    // Filled first, because a piece may be lower than the bar: the rows it does not reach keep
    // this colour.
    bmp.fill(ToQ(kStatusFace));
    if (left.isNull() && right.isNull()) return bmp;
    const int L = left.isNull() ? 0 : left.width(), R = right.isNull() ? 0 : right.width();
    {
        // The block ends the painter before the pixels below are read and written directly.
        QPainter p(&bmp);
        if (!left.isNull()) p.drawImage(0, 0, left);
        // Drawn second, so on a bar too narrow for both pieces the right one covers the left.
        if (!right.isNull()) p.drawImage(w - R, 0, right);
    }
    // The blend needs both pieces; with one of them missing the status bar's own colour stays.
    if (left.isNull() || right.isNull()) return bmp;
    // The gap runs from column L to w - R - 1, and steps is the distance between those two. With w
    // = 800, L = 100 and R = 50 it is 649, so column 100 has the left colour and column 749
    // exactly the right one.
    const int steps = w - R - L - 1;
    // Only the rows of the left piece are blended, as the row's starting colour comes from its
    // last column.
    for (int y = 0; y < left.height() && y < h; ++y) {
        const plat::Color a = FromQ(bmp.pixel(L - 1, y));
        // A right piece wider than the bar has its first column outside the bitmap; the row then
        // keeps the left colour throughout.
        const plat::Color b = w - R >= 0 && w - R < w ? FromQ(bmp.pixel(w - R, y)) : a;
        auto* line = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = std::max(L, 0); x <= w - R - 1 && x < w; ++x) {
            const plat::Color c = Blend(a, b, x - L, steps);
            line[x] = qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
        }
    }
    return bmp;
}

// What each resize zone of the border moves, and the cursor it shows.
struct ResizeZone {
    int hit;
    Qt::Edges edges;
    Qt::CursorShape cursor;
};
// Holds the eight border codes that NcHitTest can return. HTCLIENT is left out on purpose: ZoneOf
// then gives null, which the mouse handlers take as "no resize here".
const ResizeZone kResizeZones[] = {
    {controls::HTLEFT, Qt::LeftEdge, Qt::SizeHorCursor},
    {controls::HTRIGHT, Qt::RightEdge, Qt::SizeHorCursor},
    {controls::HTTOP, Qt::TopEdge, Qt::SizeVerCursor},
    {controls::HTBOTTOM, Qt::BottomEdge, Qt::SizeVerCursor},
    {controls::HTTOPLEFT, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
    {controls::HTBOTTOMRIGHT, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
    {controls::HTTOPRIGHT, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
    {controls::HTBOTTOMLEFT, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
};

const ResizeZone* ZoneOf(int hit) {
    for (const ResizeZone& z : kResizeZones)
        if (z.hit == hit) return &z;
    return nullptr;
}

} // namespace

// ---- the tool bar

TFrameToolBar::TFrameToolBar(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and neither the hot button nor
    // its hint would follow the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole bar
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The new button has no rectangle until the next Relayout, and until then it is neither drawn nor
// hit. The returned pointer lets the caller set the remaining fields.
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

// A separator only takes up space: the paint and mouse loops both skip it, so it can never become
// hot or be clicked.
FrameToolButton* TFrameToolBar::AddSeparator(const std::string& name) {
    FrameToolButton b;
    b.name = name;
    b.separator = true;
    buttons_.push_back(std::move(b));
    return &buttons_.back();
}

// Returns the first button of that name, or null. Callers test the result, so a name that is not
// on the bar is simply passed over.
FrameToolButton* TFrameToolBar::Find(const std::string& name) {
    for (FrameToolButton& b : buttons_)
        if (b.name == name) return &b;
    return nullptr;
}

// Gives each visible button its rectangle, in list order. A vertical bar starts a new row after
// every button; a horizontal one does so only after a button with wrap set. Call it after any
// change to visibility, wrap, direction or button size, since painting and hit testing both rely
// on these rectangles.
void TFrameToolBar::Relayout() {
    constexpr int kSeparator = 6;
    // Buttons are centred across the bar and start 2 pixels in along it: a vertical bar 32 wide
    // with 28-pixel buttons gives x0 = 2. The max keeps a bar narrower than its buttons from
    // starting at a negative position.
    const int x0 = Vertical ? std::max(0, (width() - ButtonWidth) / 2) : 2;
    const int y0 = Vertical ? 2 : std::max(0, (height() - ButtonHeight) / 2);
    int x = x0, y = y0;
    for (FrameToolButton& b : buttons_) {
        if (!b.visible) {
            // The old rectangle is cleared and x and y stay put, so the next button closes the
            // gap.
            b.rect = QRect();
            continue;
        }
        // A separator is thin only along the bar's direction; across it, it is as large as a
        // button.
        const int w = b.separator && !Vertical ? kSeparator : ButtonWidth;
        const int h = b.separator && Vertical ? kSeparator : ButtonHeight;
        b.rect = QRect(x, y, w, h);
        if (Vertical || b.wrap) {
            x = x0;
            y += h;
        } else {
            x += w;
        }
    }
    update();
}

void TFrameToolBar::paintEvent(QPaintEvent* e) {
    controls::PaintFace(this, e, [this](plat::Canvas& dc) {
        if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(dc, plat::Rect{0, 0, width(), height()});
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
            const FrameToolButton& b = buttons_[i];
            if (!b.visible || b.separator || b.rect.isEmpty()) continue;
            if (OnAdvancedCustomDrawButton) OnAdvancedCustomDrawButton(dc, b, i == hot_, i == pressed_);
        }
    });
}

void TFrameToolBar::mouseMoveEvent(QMouseEvent* e) {
    // Starts at -1, which stands for no button, so moving onto a separator or an empty part clears
    // the hot button and the tip.
    int h = -1;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
        if (buttons_[i].visible && !buttons_[i].separator &&
            buttons_[i].rect.contains(e->position().toPoint()))
            h = i;
    // Leaves early while the pointer stays on the same button, which spares a repaint for each
    // move.
    if (h == hot_) return;
    hot_ = h;
    // The hot button's hint is the bar's tool tip.
    setToolTip(h >= 0 ? QString::fromUtf8(buttons_[h].hint.c_str()) : QString());
    update();
}

void TFrameToolBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The button under the press, also when no move came before it (a touch, a pen, a window just shown).
    mouseMoveEvent(e);
    // May be -1 when the press hits no button; the release then runs nothing.
    pressed_ = hot_;
    update();
}

void TFrameToolBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The pressed state is cleared before the handler runs, so the bar does not stay drawn as
    // pressed if the handler takes long or opens a dialog.
    const int p = pressed_;
    pressed_ = -1;
    update();
    // Runs only if the pointer is still on the button where the press began; dragging off it
    // before the release cancels the click.
    if (p >= 0 && p == hot_ && buttons_[p].onClick) buttons_[p].onClick();
}

void TFrameToolBar::leaveEvent(QEvent*) {
    hot_ = -1;
    update();
}

void TFrameToolBar::resizeEvent(QResizeEvent*) {
    // The centring depends on the bar's size, so each resize needs new rectangles.
    Relayout();
}

// ---- the splitters

TFrameSplitter::TFrameSplitter(QWidget* parent, bool vertical) : QWidget(parent), vertical_(vertical) {
    // A vertical bar is dragged sideways, hence the horizontal split cursor.
    setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TFrameSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQ(Color));
    if (Notice.isEmpty()) return;
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(13); // a 15-pixel cell
    p.setFont(f);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(2, 0, std::max(0, width() - 4), height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Notice);
}

void TFrameSplitter::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Taken in screen coordinates, so the distance does not depend on where the splitter lies in
    // its parent.
    start_ = vertical_ ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
}

// Deliberately empty: QWidget's own handler would ignore the event and pass it on to the parent,
// while this one keeps it here.
void TFrameSplitter::mouseMoveEvent(QMouseEvent*) {}

// The bar is moved once, where the button is released.
void TFrameSplitter::mouseReleaseEvent(QMouseEvent* e) {
    if (start_ < 0 || e->button() != Qt::LeftButton) return;
    const int now = vertical_ ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
    const int d = now - start_;
    start_ = -1;
    // The distance is signed: a press at 400 released at 430 reports 30, to the right or down. A
    // click without movement reports nothing.
    if (d && OnMoved) OnMoved(d);
}

// ---- skin

void TMFrame::ApplySkinLayout() {
    // Any layout value other than 0 and 1 keeps the present arrangement, but the menu bar, tool
    // group and child layout are still refreshed below.
    const bool left = SkinLayout == 0, top = SkinLayout == 1;
    if (left || top) {
        for (const char* name : kWrappingButtons)
            if (FrameToolButton* b = ToolBar1->Find(name)) b->wrap = left;
        for (const char* name : {"ToolButton2", "ToolButton3"})
            if (FrameToolButton* b = ToolBar1->Find(name)) b->visible = left;
        ToolBar1->Vertical = left;
    }
    if (left) {
        // The 4 extra pixels leave 2 on each side of the centred buttons. This replaces a width
        // that ApplySkin took from the skin, so the order of the two calls decides which one
        // stays.
        ToolBar1->resize(ToolBar1->ButtonWidth + 4, ToolBar1->height());
        PagePanel->resize(PagePanel->width(), 26);
        PageBar->SetButtonSize(80, 26);
    } else if (top) {
        ToolBar1->resize(ToolBar1->width(), ToolBar1->ButtonHeight + 4);
        PagePanel->resize(26, PagePanel->height());
        PageBar->SetButtonSize(26, 82);
    }
    // The child layout comes last, after the bars have their new sizes and the buttons their
    // visibility.
    if (MenuBar) MenuBar->RecalcLayout();
    const int type =
        PageContainer && PageContainer->activePane ? PageContainer->activePane->attr.viewType : 0;
    SetToolGroupVisible(type == VIEW_TYPE_TREND || type == VIEW_TYPE_TECH || type == VIEW_TYPE_REPORT ||
                            type == VIEW_TYPE_TSTL,
                        2);
    ToolBar1->Relayout();
    LayoutChildren();
}

void TMFrame::ApplySkin() {
    const std::string ini = SkinIni();
    // The menu bar's pieces, colours and fonts; the tool-button images; the menu bar's height
    if (MenuBar) MenuBar->LoadSkin(SkinFolder());
    ToolBarBitmap = LoadSkinBitmap("toolbar.bmp");
    // LoadSkin has to run before this, because the height is that of the left piece it loads.
    // Without that piece the panel shrinks to 0.
    Panel9->resize(Panel9->width(), MenuBar && !MenuBar->bmpLeft.isNull() ? MenuBar->bmpLeft.height() : 0);
    // The quote lists' tab strips, the pop-up menus and the page's pane borders
    SkinTabColors.tabSet = IniColor(ini, "TabSet", 0);
    SkinTabColors.tabSetLight = IniColor(ini, "TabSetLight", 0xFFFFFF);
    SkinTabColors.tabSetCaption = IniColor(ini, "TabSetCaption", 0xFFFFFF);
    SkinTabColors.tabSetCol = IniColor(ini, "TabSetCol", 0xFFFFFF);
    SkinTabColors.tabSetHot = IniColor(ini, "TabSetHot", 0xFFFFFF);
    SkinTabColors.tabSetHotLight = IniColor(ini, "TabSetHotLight", 0);
    SkinTabColors.tabSetHotCaption = IniColor(ini, "TabSetHotCaption", 0);
    SetMenuSkinColors(IniColor(ini, "MenuDark", 8937485), IniColor(ini, "MenuLight", 13680799));
    if (PageContainer) {
        PageContainer->activeSubWndBorder = IniColor(ini, "ActiveSubWndBorder", 0);
        PageContainer->subWndBorder = IniColor(ini, "SubWndBorder", 0);
        PageContainer->subWndBorderInner = IniColor(ini, "SubWndBorderInner", 0);
    }
    // The frame's own colours
    FrameSkinColors& c = SkinColors;
    c.toolBarTop = IniColor(ini, "ToolBarTop", 0xFFFFFF);
    c.toolBarBottom = IniColor(ini, "ToolBarBottom", 0xFFFFFF);
    c.toolBarMask = IniColor(ini, "ToolBarMask", 0xFFFFFF);
    c.pageBarTop = IniColor(ini, "PageBarTop", 0xFFFFFF);
    c.pageBarBottom = IniColor(ini, "PageBarBottom", 0xFFFFFF);
    c.pageBarSelectedTop = IniColor(ini, "PageBarSelectedTop", 0xFFFFFF);
    c.pageBarSelectedBottom = IniColor(ini, "PageBarSelectedBottom", 0xFFFFFF);
    c.pageBarNormalTop = IniColor(ini, "PageBarNormalTop", 0xFFFFFF);
    c.pageBarNormalBottom = IniColor(ini, "PageBarNormalBottom", 0xFFFFFF);
    c.pageBarText = IniColor(ini, "PageBarText", 0);
    c.pageBarHotText = IniColor(ini, "PageBarHotText", 0);
    c.statusCol = IniColor(ini, "StatusCol", 0);
    c.statusText = IniColor(ini, "StatusText", 0);
    c.statusTextRed = IniColor(ini, "StatusTextRed", 0);
    c.statusTextGreen = IniColor(ini, "StatusTextGreen", 0);
    c.statusTextYellow = IniColor(ini, "StatusTextYellow", 0);
    c.splitter = IniColor(ini, "Splitter", 0xFFFFFF);
    c.windowBorderOuter = IniColor(ini, "WindowBorderOuter", 0);
    c.windowBorderMiddle = IniColor(ini, "WindowBorderMiddle", 0xFFFFFF);
    c.windowBorderInner = IniColor(ini, "WindowBorderInner", 0xFFFFFF);
    c.hotBackground = IniColor(ini, "HotBackground", 13041111);
    c.ctrlBorder = IniColor(ini, "CtrlBorder", 0);
    // The page bar has a copy of its own, so these lines must follow the reads above; a colour
    // changed later in SkinColors alone does not reach it.
    PageBarColors& pc = PageBar->colors;
    pc.top = c.pageBarTop;
    pc.bottom = c.pageBarBottom;
    pc.selectedTop = c.pageBarSelectedTop;
    pc.selectedBottom = c.pageBarSelectedBottom;
    pc.normalTop = c.pageBarNormalTop;
    pc.text = c.pageBarText;
    pc.hotText = c.pageBarHotText;
    pc.ctrlBorder = c.ctrlBorder;
    // The border is repainted below; the splitters
    Splitter1->Color = c.splitter;
    Splitter2->Color = c.splitter;
    // Tool bar and page bar sizes; zero keeps the current size
    const bool leftLayout = SkinLayout == 0;
    if (int w = IniUi(ini, "ToolBarWidth", 0)) ToolBar1->resize(w, ToolBar1->height());
    if (int h = IniUi(ini, "ToolBarHeight", 0)) ToolBar1->resize(ToolBar1->width(), h);
    ToolBar1->ButtonWidth = IniUi(ini, "ToolBarButtonWidth", 28);
    ToolBar1->ButtonHeight = IniUi(ini, "ToolBarButtonHeight", 22);
    ToolBarImageWidth = IniUi(ini, "ToolBarImageWidth", 16);
    ToolBarImageHeight = IniUi(ini, "ToolBarImageHeight", 16);
    // The buttons take both sizes from the skin, but the panel takes only its thickness: the width
    // here when the strip stands upright, the height below when it lies flat.
    if (int w = IniUi(ini, "PageBarWidth", 0)) {
        if (!leftLayout) PagePanel->resize(w, PagePanel->height());
        PageBar->SetButtonSize(w, PageBar->ButtonHeight());
    }
    if (int h = IniUi(ini, "PageBarHeight", 0)) {
        if (leftLayout) PagePanel->resize(PagePanel->width(), h);
        PageBar->SetButtonSize(PageBar->ButtonWidth(), h);
    }
    // The status bar: a new height rebuilds the background with the new size
    StatusBarBitmap = QImage();
    // The bitmap was dropped just above even if the height stays the same, since another skin may
    // have other pieces of equal size, and StatusBarResize compares sizes only.
    if (int h = IniUi(ini, "StatusBarHeight", 0); h && h != StatusBar->height())
        StatusBar->resize(StatusBar->width(), h);
    // Laid out before the two resize steps, which read the sizes of the status bar and Panel9.
    LayoutChildren();
    StatusBarResize();
    Panel9Resize();
    ToolBar1->Relayout();
    // Repaint what the skin paints
    for (QWidget* w :
         {static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel5),
          static_cast<QWidget*>(Panel6), static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(PageBar)})
        w->update();
    if (PageContainer) PageContainer->update();
    if (MenuBar && MenuBar->GetHandle()) MenuBar->Repaint();
    update();
}

// Keeps the background bitmap as long as its size matches the bar, and otherwise builds it again
// from the skin's two end pieces. With a zero width or height no bitmap is made.
void TMFrame::StatusBarResize() {
    const int w = StatusBar->width(), h = StatusBar->height();
    if (!StatusBarBitmap.isNull() && (StatusBarBitmap.width() != w || StatusBarBitmap.height() != h))
        StatusBarBitmap = QImage();
    if (StatusBarBitmap.isNull() && w > 0 && h > 0)
        StatusBarBitmap =
            BuildStatusBackground(w, h, LoadSkinBitmap("leftbottom.bmp"), LoadSkinBitmap("rightbottom.bmp"));
    // Above 803 pixels Panel2 has a fixed width of 686. Below that it gets what Panel6 and Panel5
    // leave: if they take 117 together, a bar of 800 gives it 683. It never goes below 0.
    Panel2->resize(w > 803 ? 686 : std::max(0, w - Panel6->width() - Panel5->width()), Panel2->height());
}

// ---- tool groups

void TMFrame::SetToolGroupVisible(bool show, int group) {
    // In the top layout some buttons ignore show or need it as well, so the layout is read here
    // and a layout change has to call this again, as ApplySkinLayout does.
    const bool top = SkinLayout == 1;
    // A menu whose subsystem has not filled it stays off the bar rather than open empty.
    auto showMenu = [](QMenu* m, bool on) { m->menuAction()->setVisible(on && !m->isEmpty()); };
    auto refreshMenuBar = [this] {
        // Needed by the groups that show or hide a whole menu; group 2 changes tool buttons only
        // and does without it.
        if (!MenuBar) return;
        MenuBar->RecalcLayout();
        if (MenuBar->GetHandle()) MenuBar->Repaint();
    };
    switch (group) {
    case 0:
        // The top layout keeps this button on the bar whatever show says; only the menu follows
        // show there.
        if (FrameToolButton* b = ToolBar1->Find("LineBtn")) b->visible = top || show;
        showMenu(MenuItem117, show);
        refreshMenuBar();
        break;
    case 2: {
        // Depends on the layout alone. The buttons below need both the top layout and show, and
        // are found by the start of their name, so a new button whose name begins with Cycle joins
        // the group.
        if (FrameToolButton* b = ToolBar1->Find("ToolButton16")) b->visible = top;
        // CycleReport, CycleTrend, CycleTick and Cycle1 to Cycle14
        for (FrameToolButton& b : ToolBar1->Buttons())
            if (b.name.rfind("Cycle", 0) == 0) b.visible = top && show;
        break;
    }
    case 3:
        showMenu(N2, show);
        refreshMenuBar();
        break;
    default:
        // An unknown group changes nothing, so the new button layout is skipped too.
        return;
    }
    ToolBar1->Relayout();
}

// ---- full screen, tool bar and status bar toggles

void TMFrame::MenuItem95Click(bool on) {
    // Both menu entries are set before the early return, so they agree with each other even when
    // the mode does not change.
    MenuItem95->setChecked(on);
    N4->setChecked(on);
    if (on == fullScreen_) return;
    if (on) {
        // The desktop's own panels stay: the frame only covers the screen.
        fullScreenSavedState_ = windowState();
        // While the frame is maximized or minimized, geometry() is not the rectangle it would be
        // restored to, so normalGeometry() is saved instead if it is valid.
        const bool restored = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
        fullScreenSaved_ = restored || !normalGeometry().isValid() ? geometry() : normalGeometry();
        fullScreen_ = true; // not a restore by the user
        // The maximized state is dropped first, so that the screen rectangle is applied to a
        // normal window.
        setWindowState(Qt::WindowNoState);
        QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
        if (sc) setGeometry(sc->geometry());
    } else {
        fullScreen_ = false;
        // The rectangle goes back before the state: a frame that was maximized then has its old
        // normal size to return to when the user restores it.
        setGeometry(fullScreenSaved_);
        setWindowState(fullScreenSavedState_);
    }
    raise();
    activateWindow();
}

void TMFrame::MenuItem100Click(bool on) {
    MenuItem100->setChecked(on);
    N5->setChecked(on);
    ToolBar1->setVisible(on);
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "ToolBar", on ? 1 : 0);
    // Runs after the visibility change, so the other children can take up or give back the bar's
    // space.
    LayoutChildren();
}

void TMFrame::MenuItem103Click(bool on) {
    MenuItem103->setChecked(on);
    // Unlike MenuItem103, this entry may not exist.
    if (N6) N6->setChecked(on);
    StatusBar->setVisible(on);
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "StatusBar", on ? 1 : 0);
    LayoutChildren();
}

void TMFrame::Panel9Resize() {
    // The window's size message lays the bar out again.
    if (MenuBar && MenuBar->GetHandle())
        plat::MoveWindow(MenuBar->GetHandle(), 0, 0, Panel9->width(), Panel9->height(), false);
}

// ---- tool-bar painting

// Per row: top - trunc((top - bottom) * (row - top) / (height - 1)), the canvas's vertical ramp.
void TMFrame::ToolBar1AdvancedCustomDraw(plat::Canvas& dc, const plat::Rect& r) {
    dc.GradientFill(r, SkinColors.toolBarTop, SkinColors.toolBarBottom, false);
}

void TMFrame::ToolBar1AdvancedCustomDrawButton(plat::Canvas& dc, const FrameToolButton& b, bool hot,
                                               bool pressed) {
    // QRect::right() is left + width - 1, while plat::Rect ends one past the last pixel, so the
    // edges are computed from the width and height: left 2 and width 28 give right 30.
    const plat::Rect r{b.rect.left(), b.rect.top(), b.rect.left() + b.rect.width(),
                       b.rect.top() + b.rect.height()};
    // A button the bar's width cuts off is left blank.
    if (r.right > ToolBar1->width()) return;
    // A button that is down keeps the highlight without the mouse; only a real press also shifts
    // the image below.
    if (pressed || b.down || hot) {
        dc.SetPen(SkinColors.ctrlBorder);
        dc.SetBrush(SkinColors.hotBackground);
        dc.RoundRect(r, 5, 5);
    }
    const int iw = ToolBarImageWidth, ih = ToolBarImageHeight;
    // The images lie side by side in one strip, so index 3 at 16 pixels wide needs a strip of at
    // least 64. If the image is missing, the button still has its highlight but no picture.
    if (ToolBarBitmap.isNull() || b.imageIndex < 0 || (b.imageIndex + 1) * iw > ToolBarBitmap.width()) return;
    // Centres the image: a button from 2 to 30 across and 2 to 24 down puts a 16 by 16 image at 8,
    // 5. The + 1 rounds an odd vertical remainder downwards on the screen.
    int x = (r.left + r.right - iw) >> 1, y = (r.top + r.bottom - ih + 1) >> 1;
    if (pressed) {
        ++x;
        ++y;
    }
    dc.TransparentBlt(x, y, iw, ih, ToolBarBitmap, b.imageIndex * iw, 0, iw, ih, SkinColors.toolBarMask);
}

// ---- the frame's border, resize zones and size rules

int TMFrame::NcHitTest(int x, int y) const {
    // A maximized frame has no resize zones.
    if (isMaximized()) return controls::HTCLIENT;
    const int W = width(), H = height();
    // x and y count from inside the border, so callers subtract kBorder first and the left border
    // is negative. The inner width is W - 4, so for W = 800 the right zone starts at 796, which is
    // pixel 798 of the widget.
    const int col = x < 0 ? 0 : x >= W - 4 ? 2 : 1;
    const int row = y < 0 ? 0 : y >= H - 4 ? 2 : 1;
    // Indexed by column first, then row, so each line of the table is one vertical strip of the
    // frame from top to bottom.
    static const int kZones[3][3] = {
        {controls::HTTOPLEFT, controls::HTLEFT, controls::HTBOTTOMLEFT},
        {controls::HTTOP, controls::HTCLIENT, controls::HTBOTTOM},
        {controls::HTTOPRIGHT, controls::HTRIGHT, controls::HTBOTTOMRIGHT},
    };
    return kZones[col][row];
}

int TMFrame::NcHitTestScreen(plat::LParam point) const {
    // The point is in screen coordinates; once mapped, it takes the same border offset as in the
    // mouse handlers, so both ways give the same zone.
    const QPoint local = mapFromGlobal(QPoint(plat::GetXParam(point), plat::GetYParam(point)));
    return NcHitTest(local.x() - kBorder, local.y() - kBorder);
}

FrameSizeRules GetFrameSizeRules(const QRect& work, bool restoredOnce) {
    FrameSizeRules r;
    // Two pixels larger on each side, which puts the kBorder pixels outside the work area: 1920 by
    // 1040 at 0, 0 becomes 1924 by 1044 at -2, -2.
    r.maximized = QRect(work.left() - 2, work.top() - 2, work.width() + 4, work.height() + 4);
    // The same work area centres the 640 by 460 rectangle at 640, 290.
    r.firstRestore =
        QRect(work.left() + (work.width() - 640) / 2, work.top() + (work.height() - 460) / 2, 640, 460);
    // The larger minimum holds until the frame has been restored once. ApplyMinMaxInfo has to run
    // again after restoredOnce_ changes for the smaller one to take effect.
    r.minimum = restoredOnce ? QSize(250, 275) : QSize(640, 460);
    return r;
}

void TMFrame::ApplyMinMaxInfo() {
    // Process-wide: only the first frame gets the centred restored rectangle.
    static bool firstPlacementDone = false;
    QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen, a work area of exactly the first size is assumed, which puts the frame at
    // 0, 0.
    const QRect work = sc ? sc->availableGeometry() : QRect(0, 0, 640, 460);
    const FrameSizeRules rules = GetFrameSizeRules(work, restoredOnce_);
    setMinimumSize(rules.minimum);
    // A frame already on screen is not moved, and it does not use up the one placement either.
    if (!firstPlacementDone && !isVisible()) {
        firstPlacementDone = true;
        setGeometry(rules.firstRestore);
    }
}

void TMFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(QRect(3, 3, w - 6, h - 6), ToQ(kFrameFace));
    const plat::Color lines[3] = {SkinColors.windowBorderOuter, SkinColors.windowBorderMiddle,
                                  SkinColors.windowBorderInner};
    // Draws three nested one-pixel rings, from the outside in. The hit test counts only the outer
    // two as border; the innermost already belongs to the client area.
    for (int i = 0; i < 3; ++i) {
        const QColor c = ToQ(lines[i]);
        const int iw = w - 2 * i, ih = h - 2 * i;
        // On a very small frame the inner rings have no room left, and their sizes would turn
        // negative.
        if (iw <= 0 || ih <= 0) break;
        p.fillRect(QRect(i, i, iw, 1), c);
        p.fillRect(QRect(i, h - 1 - i, iw, 1), c);
        p.fillRect(QRect(i, i, 1, ih), c);
        p.fillRect(QRect(w - 1 - i, i, 1, ih), c);
    }
}

void TMFrame::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    const ResizeZone* zone = ZoneOf(NcHitTest(pt.x() - kBorder, pt.y() - kBorder));
    // The window system carries out the drag from here on. A press in the client area has no zone,
    // and without a native window there is nothing to resize.
    if (zone && windowHandle()) windowHandle()->startSystemResize(zone->edges);
}

void TMFrame::mouseMoveEvent(QMouseEvent* e) {
    // The frame itself gets the mouse only over its border: its non-client area.
    WMNCMouseMove();
    // While a button is held the cursor stays as it was, so it does not change in the middle of a
    // drag.
    if (e->buttons() != Qt::NoButton) return;
    const QPoint pt = e->position().toPoint();
    const ResizeZone* zone = ZoneOf(NcHitTest(pt.x() - kBorder, pt.y() - kBorder));
    // The arrow has to be set explicitly, or the last resize cursor would remain after the pointer
    // leaves the zone.
    setCursor(zone ? zone->cursor : Qt::ArrowCursor);
}
