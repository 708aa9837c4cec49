// EMenuBar: the skinned title strip of the main frame: top-level items of the frame's main menu,
// the caption, and the minimise, maximise/restore and close buttons; it opens the items' sub-menus,
// and moves, maximises, restores and closes the frame.
#pragma once

#include "EArray.h"
#include "EWnd.h"

#include <QImage>

#include <functional>
#include <string>

class QAction;
class QMenu;

// The skin folder numbers: ".\skin\<SkinLayout>\<SkinNumber>\".
extern int SkinLayout;
extern int SkinNumber;
// ".\skin\%i\%i\" of the current numbers.
std::string SkinFolder();
// Makes these the current numbers; a skin that is not there falls back to the layout's skin 1, then to
// the default skin 1 of layout 1, then to 0 and 0.
void SelectSkin(int layout, int skin);

inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t WM_START_SERVICE = 0x0400 + 1507;

// Converts the visible sub-items of a menu into a pop-up menu with ids from id (a sub-menu item gets
// its id after all of its children); returns the next free id. Items with sub-items announce
// themselves first (aboutToShow) so that they can update.
int BuildPopupMenu(QMenu* popup, QMenu* source, int id);
// Fires the sub-item whose number is id in the same numbering; 0 when one was fired, else the next id.
int ClickMenuItemById(QMenu* source, int id, int counter);

class EMenuBar : public EWnd {
public:
    // Takes the skin numbers from defui.ini [UI] Layout and Skin (default 1 and 1).
    explicit EMenuBar(QMenu* mainMenu);
    // Both numbers become 0 when that skin's skin.ini does not exist.
    EMenuBar(QMenu* mainMenu, int layout, int skin);
    ~EMenuBar() override;

    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;
    void SetCaption(const char* text);
    const char* GetCaption() const { return caption; }
    void RecalcLayout();
    void Resize(int w, int h);
    int HitTest(int x, int y) const;
    int HitTestMenuIndex(int x, int y) const;
    void Paint(plat::Canvas* dc);
    // Reads the skin's bitmaps, colours and fonts from a skin folder (what the frame's loader does).
    void LoadSkin(const std::string& folder);

    // Skin values.
    QImage bmpLeft, bmpRight, bmpMin, bmpMax, bmpRestore, bmpClose;
    plat::Color clrMenuText = 0, clrHighlightText = 0, clrHotBackground = 0xC6FDD7, clrCtrlBorder = 0,
                clrCaptionText = 255;
    char menuFontName[32] = "宋体";
    int32_t menuFontSize = 12;
    char captionFontName[32] = "隶书";
    int32_t captionFontSize = 14;
    int32_t captionFontStyle = 0;

    int32_t GetHotItem() const { return hotItem; }
    int32_t GetVisibleCount() const { return visibleCount; }
    const EArray<plat::Rect>& ItemRects() const { return itemRects; }
    // How the bar shows a pop-up menu and returns the chosen id (0 none); replaceable for tests.
    std::function<int(QMenu* popup, plat::Point screen)> TrackPopupMenu;
    // The frame the bar moves and commands: its parent's parent.
    plat::WndHandle Frame() const;

private:
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void InvalidateItem(int i);
    bool FrameMaximized() const;
    QAction* VisibleItem(int position) const;
    void BuildBackground(int w, int h);

    QMenu* mainMenu;
    char caption[64] = {};
    int32_t tracking = 0;
    int32_t dragX = -1;
    int32_t dragY = -1;
    int32_t hotItem = -1;
    int32_t visibleCount = 0;
    QImage cache;
    int32_t cacheW = 0, cacheH = 0;
    EArray<plat::Rect> itemRects;
};
