// Skinned pop-up menus: an application event filter attaches a CSkinMenu to every menu window when it
// is shown and detaches it when it is hidden or destroyed; a proxy style paints the frame.
#include "SkinMenu.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <memory>

namespace {

plat::Color g_menuDark = 0x88600D;
plat::Color g_menuLight = 0xD0C09F;
// Set while MenuHook handles an event: attaching changes style, margins, size and position, which
// can send further events through the same filter, and those must not attach or detach again.
bool g_busy = false;
QMenu* g_pendingMenu = nullptr;
// Points into the map without owning; cleared on every detach and when the menu it belongs to is
// destroyed.
CSkinMenu* g_current = nullptr;

// Owns the CSkinMenu objects through raw pointers: AttachSkinMenu adds an entry, and either
// DetachSkinMenu or the menu's destroyed handler removes and deletes it.
std::map<QWidget*, CSkinMenu*>& Map() {
    static std::map<QWidget*, CSkinMenu*> map;
    return map;
}

// Paints the frame of a skinned menu in place of the style's menu panel and frame.
class SkinMenuStyle : public QProxyStyle {
public:
    // The base style is created anew from its name, because a QProxyStyle given a style object
    // takes ownership of it, and the application's own style must not be taken over.
    SkinMenuStyle() : QProxyStyle(QApplication::style()->name()) {}
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        if ((pe == PE_PanelMenu || pe == PE_FrameMenu) && w) {
            auto it = Map().find(const_cast<QWidget*>(w));
            if (it != Map().end()) {
                // The panel call paints the whole frame; the separate frame call is swallowed so
                // that the base style does not draw its own border over it.
                if (pe == PE_PanelMenu) DrawFrameOn(p, it->second);
                return;
            }
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        // Must agree with the 3 used in GetFrameRects and DrawFrame, or the items move off the
        // painted frame.
        if (m == PM_MenuPanelWidth) return 3; // the items sit inside a 3-pixel frame
        return QProxyStyle::pixelMetric(m, opt, w);
    }

private:
    static void DrawFrameOn(QPainter* p, CSkinMenu* sm) {
        plat::Rect W, C;
        sm->GetFrameRects(&W, &C);
        // Painted off screen first; the inner scope ends the canvas before the image is drawn to
        // the widget.
        QImage img(W.Width(), W.Height(), QImage::Format_RGB32);
        {
            plat::Canvas c(&img);
            sm->DrawFrame(c);
        }
        p->drawImage(0, 0, img);
    }
};

SkinMenuStyle* Style() {
    // One style serves all skinned menus, since QWidget::setStyle takes no ownership. The QPointer
    // turns null if the style is deleted, and the next call makes a new one.
    static QPointer<SkinMenuStyle> style;
    if (!style) style = new SkinMenuStyle;
    return style;
}

class MenuHook : public QObject {
public:
    // Sees the events of every object in the application, so it drops out early for all but menus.
    // It returns false in each case, so the menu still receives its event.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (g_busy || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!IsMenuWindow(w)) return false;
        g_busy = true;
        switch (e->type()) {
        case QEvent::Show:
            AttachSkinMenu(w);
            break;
        case QEvent::Hide:
            DetachSkinMenu(w);
            break;
        default:
            break;
        }
        g_busy = false;
        return false;
    }
};

} // namespace

CSkinMenu::CSkinMenu(QMenu* w) : window(w) {
    menuAnimation = QApplication::isEffectEnabled(Qt::UI_AnimateMenu) ? 1 : 0;
}

// A menu already set is not replaced by another: the call is ignored until SetMenu(nullptr) has
// cleared it.
void CSkinMenu::SetMenu(QMenu* m, CSkinMenu* parentMenu) {
    if (menu && m) return;
    menu = m;
    parent = parentMenu;
}

// The window in its own coordinates, and the item area right of the stripe. A 200 by 100 menu
// gives 0,0 to 200,100 and 3 + kMenuStripeWidth,3 to 197,97. Either pointer may be null.
void CSkinMenu::GetFrameRects(plat::Rect* w, plat::Rect* c) const {
    int W = window ? window->width() : 0, H = window ? window->height() : 0;
    if (w) *w = plat::Rect{0, 0, W, H};
    if (c) *c = plat::Rect{3 + kMenuStripeWidth, 3, W - 3, H - 3};
}

void CSkinMenu::DrawFrame(plat::Canvas& dc) {
    plat::Rect W, C;
    GetFrameRects(&W, &C);
    plat::Rect stripe{W.left + 3, W.top + 3, W.left + 3 + kMenuStripeWidth, W.bottom - 3};
    FillMenuStripe(dc, stripe);
    dc.SaveDC();
    // The white fill covers the whole window, so the stripe painted before it is cut out of the
    // clip; the restore brings the old clip back.
    dc.ExcludeClipRect(stripe);
    FillSolid(dc, W, plat::Rgb(255, 255, 255));
    DrawBorder(dc, 0, 0, W.Width(), W.Height(), g_menuDark, g_menuDark);
    dc.RestoreDC();
}

// Needs an existing QApplication, which owns the filter as its parent. Further calls install
// nothing and also return 1.
int InstallMenuSkinHook() {
    static MenuHook* hook = nullptr;
    if (!hook) {
        hook = new MenuHook;
        hook->setParent(qApp);
        qApp->installEventFilter(hook);
    }
    return 1;
}

bool IsMenuWindow(QWidget* w) {
    return w && qobject_cast<QMenu*>(w) != nullptr;
}

const std::map<QWidget*, CSkinMenu*>& SkinMenuMap() {
    return Map();
}

// Looks through the menus attached at this moment for one with an action that opens this menu, so
// a parent is found only while it is itself skinned; a top-level menu gives null.
CSkinMenu* FindParentSkinMenu(QMenu* menu) {
    if (!menu) return nullptr;
    for (auto& [w, sm] : Map()) {
        if (!sm->menu || sm->menu == menu) continue;
        const auto actions = sm->menu->actions();
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if ((*it)->menu() == menu) return sm;
    }
    return nullptr;
}

bool AttachSkinMenu(QWidget* w) {
    if (!IsMenuWindow(w)) return false;
    // A second attach must stop here, or the stripe would be added to the left margin twice.
    if (Map().count(w)) return true;
    auto* m = static_cast<QMenu*>(w);
    auto sm = std::make_unique<CSkinMenu>(m);
    sm->previousStyle = w->style();
    // Read before the margin is widened below, as DetachSkinMenu puts this value back.
    sm->previousLeftMargin = w->contentsMargins().left();
    g_current = sm.get();
    // The menu window is the pop-up menu itself: pair them at once.
    sm->SetMenu(m, FindParentSkinMenu(m));
    g_pendingMenu = nullptr;
    CSkinMenu* raw = sm.release();
    Map()[w] = raw;
    w->setStyle(Style());
    QMargins mg = w->contentsMargins();
    // Makes room for the stripe; the window is then resized so that the items do not lose that
    // width.
    w->setContentsMargins(mg.left() + kMenuStripeWidth, mg.top(), mg.right(), mg.bottom());
    w->adjustSize();
    // A sub-menu that opens to the right sits flush with its parent's item area.
    if (raw->parent && raw->parent->window) {
        QWidget* pw = raw->parent->window;
        int parentLeft = pw->mapToGlobal(QPoint(0, 0)).x();
        // Overlaps the parent's 3-pixel frame: a parent at 100 that is 180 wide puts the sub-menu
        // at 277. One that opened at or left of the parent's left edge stays where it is.
        if (parentLeft < w->x()) w->move(parentLeft + pw->width() - 3, w->y());
    }
    // Covers a menu destroyed without a detach. The widget is already being torn down here, so w
    // serves only as the map key and is not dereferenced.
    raw->destroyedLink = QObject::connect(w, &QObject::destroyed, [w]() {
        auto it = Map().find(w);
        if (it == Map().end()) return;
        if (g_current == it->second) g_current = nullptr;
        delete it->second;
        Map().erase(it);
    });
    return true;
}

// Returns 1 for a window that is not attached too. Ownership passes from the map to the local
// pointer, which frees the object on return, and the destroyed handler is disconnected as its work
// is done.
int DetachSkinMenu(QWidget* w) {
    g_current = nullptr;
    g_pendingMenu = nullptr;
    auto it = Map().find(w);
    if (it == Map().end()) return 1;
    std::unique_ptr<CSkinMenu> sm(it->second);
    Map().erase(it);
    QObject::disconnect(sm->destroyedLink);
    QMargins mg = w->contentsMargins();
    w->setContentsMargins(sm->previousLeftMargin, mg.top(), mg.right(), mg.bottom());
    // A null style returns the menu to the application's style.
    w->setStyle(nullptr);
    return 1;
}

plat::Color MenuDarkColor() {
    return g_menuDark;
}
plat::Color MenuLightColor() {
    return g_menuLight;
}
// Only stores the colors; an open menu shows them at its next paint.
void SetMenuSkinColors(plat::Color dark, plat::Color light) {
    g_menuDark = dark;
    g_menuLight = light;
}

void FillSolid(plat::Canvas& dc, const plat::Rect& r, plat::Color c) {
    dc.FillRect(r, c);
}

void FillSolidXYWH(plat::Canvas& dc, int x, int y, int w, int h, plat::Color c) {
    dc.FillRect(plat::Rect{x, y, x + w, y + h}, c);
}

// Right and bottom lines come last, so the top-right and bottom-left corners take br. With x 0 and
// w 200 the right line is at 199, inside the rectangle.
void DrawBorder(plat::Canvas& dc, int x, int y, int w, int h, plat::Color tl, plat::Color br) {
    FillSolidXYWH(dc, x, y, w, 1, tl);
    FillSolidXYWH(dc, x, y, 1, h, tl);
    FillSolidXYWH(dc, x + w - 1, y, 1, h, br);
    FillSolidXYWH(dc, x, y + h - 1, w, 1, br);
}

bool FillGradient(plat::Canvas& dc, const plat::Rect& r, plat::Color from, plat::Color to, bool horizontal) {
    dc.GradientFill(r, from, to, horizontal);
    return true;
}

void FillMenuStripe(plat::Canvas& dc, const plat::Rect& r) {
    if (r.IsEmpty()) return;
    // Equal colors need no gradient and get the solid fill.
    if (g_menuDark == g_menuLight || !FillGradient(dc, r, g_menuDark, g_menuLight, false))
        FillSolid(dc, r, g_menuDark);
}
