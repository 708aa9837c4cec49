// Skinned pop-up menus: every menu window the UI thread shows gets a white frame with a one-pixel
// border in the skin's dark menu colour and a 5-pixel stripe down its left side shading from the dark
// to the light menu colour; the items move 5 pixels right to make room for it.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <map>

#include <QMetaObject>

class QMenu;
class QStyle;
class QWidget;

class CSkinMenu {
public:
    explicit CSkinMenu(QMenu* window);
    int32_t selectedItem = -2;
    QMenu* menu = nullptr;       // the pop-up menu shown in this window
    CSkinMenu* parent = nullptr; // the skin menu this sub-menu was opened from
    uint32_t menuAnimation = 0;
    uint32_t firstPaintPending = 1;
    QStyle* previousStyle = nullptr;
    QWidget* window = nullptr;
    int previousLeftMargin = 0;
    QMetaObject::Connection destroyedLink;

    void SetMenu(QMenu* m, CSkinMenu* parentMenu);
    // The frame: white ground, dark border, gradient stripe; the item area is left alone.
    void DrawFrame(plat::Canvas& dc);
    // Window rectangle (origin 0, 0) and the item area inside it.
    void GetFrameRects(plat::Rect* window, plat::Rect* client) const;
};

// Installs the menu skin for the UI thread once; returns 1.
int InstallMenuSkinHook();
// A menu window: a pop-up menu widget.
bool IsMenuWindow(QWidget* w);
bool AttachSkinMenu(QWidget* w);
int DetachSkinMenu(QWidget* w);
// The attached skin menus by window.
const std::map<QWidget*, CSkinMenu*>& SkinMenuMap();
CSkinMenu* FindParentSkinMenu(QMenu* menu);

// The two skin colours of menus (skin.ini [Color] MenuDark and MenuLight).
plat::Color MenuDarkColor();
plat::Color MenuLightColor();
void SetMenuSkinColors(plat::Color dark, plat::Color light);

// Drawing helpers of the skin.
void FillSolid(plat::Canvas& dc, const plat::Rect& r, plat::Color c);
void FillSolidXYWH(plat::Canvas& dc, int x, int y, int w, int h, plat::Color c);
void DrawBorder(plat::Canvas& dc, int x, int y, int w, int h, plat::Color topLeft, plat::Color bottomRight);
bool FillGradient(plat::Canvas& dc, const plat::Rect& r, plat::Color from, plat::Color to, bool horizontal);
void FillMenuStripe(plat::Canvas& dc, const plat::Rect& r);

// Width of the stripe and of the shift of the items.
inline constexpr int kMenuStripeWidth = 5;
