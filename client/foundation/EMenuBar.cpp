// EMenuBar: item layout, hit-testing, hot tracking, pop-up menus, frame commands and dragging, and the
// painting of the skinned strip.
#include "EMenuBar.h"

#include "ColumnMenu.h"
#include "Configure.h"
#include "EDibBitmap.h"

#include "foundation/SettingDefaults.h"
#include "platform/Ini.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs a skinned menu bar whose items mirror the visible actions of a QMenu. The two skin globals
// choose the folder; LoadSkin has to come before RecalcLayout, which measures with the skin's font
// and sets the item boxes, and Resize then counts how many fit left of the right-hand bitmap.
// Painting and hit-testing both work on that count. A click copies the item's sub-menu into a
// numbered pop-up and replays the chosen number on the source menu, so building and clicking must
// count alike. Clicks on the right-hand bitmap are posted to the frame as commands.
int SkinLayout = 0;
int SkinNumber = 0;

std::string SkinFolder() {
    char buf[64];
    std::snprintf(buf, sizeof(buf), ".\\skin\\%i\\%i\\", SkinLayout, SkinNumber);
    return buf;
}

namespace {

std::vector<QAction*> VisibleActions(QMenu* m) {
    std::vector<QAction*> out;
    if (!m) return out;
    for (QAction* a : m->actions())
        if (a->isVisible()) out.push_back(a);
    return out;
}

// A top-level item takes a place on the bar when it is visible and its caption is not empty.
std::vector<QAction*> LaidOutItems(QMenu* m) {
    // The position in this list is also the index into itemRects, so RecalcLayout has to run again
    // when the visible items or captions change.
    std::vector<QAction*> out;
    for (QAction* a : VisibleActions(m))
        if (!a->isSeparator() && !a->text().isEmpty()) out.push_back(a);
    return out;
}

// A menu shown in columns: one of its items has a bar break, and none of them opens a menu of its own.
bool HoldsColumns(QMenu* m) {
    bool breaks = false;
    for (QAction* a : VisibleActions(m)) {
        if (a->menu()) return false;
        breaks = breaks || MenuBarBreak(a);
    }
    return breaks;
}

// A bitmap that failed to load counts as 0 x 0, which lets the layout sums go on without it.
plat::Size BitmapSize(const QImage& img) {
    return img.isNull() ? plat::Size{0, 0} : plat::Size{img.width(), img.height()};
}

} // namespace

// Returns the next unused number. A sub-menu's items are numbered before the entry that opens it,
// and separators take a number too: from 1, Open, View with A and B, and Exit become Open 1, A 2,
// B 3, View 4, Exit 5.
int BuildPopupMenu(QMenu* popup, QMenu* source, int id) {
    if (!popup || !source) return id;
    for (QAction* a : VisibleActions(source)) {
        QMenu* sub = nullptr;
        if (a->menu()) {
            // Has to come before the sub-menu is examined and copied, since both steps read its
            // items.
            a->trigger(); // lets the item update its sub-items
            if (HoldsColumns(a->menu())) {
                // Its items run in columns, each bar break starting one; they are numbered as any others.
                auto* columns = new CColumnSubMenu(popup);
                for (QAction* item : VisibleActions(a->menu())) {
                    if (!item->isSeparator())
                        columns->AddItem(id, item->text().left(127).toStdString(), item->isChecked(),
                                         MenuBarBreak(item));
                    // A separator is left out of the columns but still uses up its number, because
                    // ClickMenuItemById counts it.
                    ++id;
                }
                sub = columns;
            } else {
                sub = new QMenu(popup);
                id = BuildPopupMenu(sub, a->menu(), id);
            }
        }
        QAction* entry = nullptr;
        if (a->isSeparator()) {
            entry = popup->addSeparator();
        } else if (sub) {
            sub->setTitle(a->text().left(127));
            entry = popup->addMenu(sub);
        } else {
            entry = popup->addAction(a->text().left(127));
        }
        entry->setObjectName(a->objectName());
        entry->setCheckable(a->isCheckable());
        entry->setChecked(a->isChecked());
        entry->setEnabled(a->isEnabled());
        // The number travels in the action's data, where the default TrackPopupMenu reads it back.
        entry->setData(id);
        ++id;
    }
    return id;
}

// Walks the source in the numbering order of BuildPopupMenu and returns 0 once the item is
// triggered, else the next number; counting therefore has to start above 0. Parent items passed on
// the way are not triggered, so the sub-items stay as they were numbered.
int ClickMenuItemById(QMenu* source, int id, int counter) {
    if (!source) return counter;
    for (QAction* a : VisibleActions(source)) {
        if (a->menu()) {
            int r = ClickMenuItemById(a->menu(), id, counter);
            if (r == 0) return 0;
            counter = r;
        }
        if (counter == id) {
            a->trigger();
            return 0;
        }
        ++counter;
    }
    return counter;
}

void SelectSkin(int layout, int skin) {
    SkinLayout = layout;
    SkinNumber = skin;
    // A skin that is not shipped falls back to the layout's first skin, then to the default skin.
    const int tries[3][2] = {{layout, 1}, {1, 1}, {0, 0}};
    // Each round tests the current choice before moving to the next fallback: 2/5 without a
    // skin.ini leads to 2/1, then 1/1, then 0/0, which is taken without a test.
    for (const auto& t : tries) {
        if (plat::FileExists(plat::ResolvePath(SkinFolder() + "skin.ini"))) break;
        SkinLayout = t[0];
        SkinNumber = t[1];
    }
}

EMenuBar::EMenuBar(QMenu* menu)
    : EMenuBar(menu, ConfigureMgr::Instance()->GetInt(kSkinLayout),
               ConfigureMgr::Instance()->GetInt(kSkinNumber)) {}

EMenuBar::EMenuBar(QMenu* menu, int layout, int skin) : mainMenu(menu), itemRects(32) {
    autoDelete = 0;
    SelectSkin(layout, skin);
    // The default runs the pop-up until it closes. A dismissed menu gives 0, which cannot be
    // confused with an item because numbering starts at 1.
    TrackPopupMenu = [](QMenu* popup, plat::Point pt) {
        QAction* a = popup->exec(QPoint(pt.x, pt.y));
        return a ? a->data().toInt() : 0;
    };
}

EMenuBar::~EMenuBar() = default;

plat::WndHandle EMenuBar::Frame() const {
    // The bar sits on a panel and the panel on the frame, hence two steps up.
    plat::WndHandle panel = plat::GetParent(handle);
    if (plat::WndHandle frame = plat::GetParent(panel)) return frame;
    // A panel that is a form's widget knows its parent through the widget tree.
    QWidget* w = plat::GetWidget(panel);
    return (w && w->parentWidget()) ? plat::WindowFromWidget(w->parentWidget()) : 0;
}

bool EMenuBar::FrameMaximized() const {
    QWidget* w = plat::GetWidget(Frame());
    return w && w->isMaximized();
}

void EMenuBar::LoadSkin(const std::string& folder) {
    auto bmp = [&](const char* name) {
        return QImage(QString::fromStdString(plat::ResolvePath(folder + name)));
    };
    bmpLeft = bmp("lefttop.bmp");
    bmpRight = bmp("righttop.bmp");
    bmpMin = bmp("minnormal.bmp");
    bmpMax = bmp("maxnormal.bmp");
    bmpRestore = bmp("restorenormal.bmp");
    bmpClose = bmp("closenormal.bmp");
    std::string ini = plat::ResolvePath(folder + "skin.ini");
    clrMenuText = static_cast<plat::Color>(plat::IniReadInt("Color", "MenuText", 0, ini));
    clrHighlightText = static_cast<plat::Color>(plat::IniReadInt("Color", "HighLightText", 0, ini));
    clrHotBackground = static_cast<plat::Color>(plat::IniReadInt("Color", "HotBackground", 0xC6FDD7, ini));
    clrCtrlBorder = static_cast<plat::Color>(plat::IniReadInt("Color", "CtrlBorder", 0, ini));
    clrCaptionText = static_cast<plat::Color>(plat::IniReadInt("Color", "CaptionText", 255, ini));
    // Font names are kept as GBK bytes and converted to UTF-8 when the font is created.
    plat::IniReadString("Font", "Name", "\xCB\xCE\xCC\xE5", menuFontName, sizeof(menuFontName), ini);
    menuFontSize = plat::IniReadInt("Font", "Size", 12, ini);
    plat::IniReadString("CaptionFont", "Name", "\xC1\xA5\xCA\xE9", captionFontName, sizeof(captionFontName),
                        ini);
    captionFontSize = plat::IniReadInt("CaptionFont", "Size", 14, ini);
    captionFontStyle = plat::IniReadInt("CaptionFont", "Style", 0, ini);
    // Paint ignores empty sizes, so a cached size of 0 cannot match and the next paint rebuilds
    // the background with the new bitmaps.
    cacheW = cacheH = 0;
}

void EMenuBar::SetCaption(const char* text) {
    size_t n = text ? std::min<size_t>(std::strlen(text), sizeof(caption) - 1) : 0;
    if (n) std::memcpy(caption, text, n);
    caption[n] = 0;
    if (handle) Repaint();
}

void EMenuBar::RecalcLayout() {
    // The highlighted index may belong to another item after the new layout.
    hotItem = -1;
    int margin = plat::IniReadInt("UI", "MenuBarMargin", 0, plat::ResolvePath(SkinFolder() + "skin.ini"));
    std::vector<QAction*> items = LaidOutItems(mainMenu);
    itemRects.SetSize(0);
    plat::Canvas* dc = plat::GetDC(0);
    dc->SelectFont(plat::CreateFont(plat::FontSpec{plat::GbkToUtf8(menuFontName), menuFontSize, 400}));
    int x = margin;
    for (QAction* a : items) {
        plat::Rect r{0, 0, 0, 0};
        dc->DrawText(plat::QStringToGbk(a->text().left(255)), &r, plat::DT_CALCRECT | plat::DT_SINGLELINE);
        // Boxes adjoin without gaps, with 24 pixels added to the text width: a margin of 10 and a
        // text of 40 give a box from 10 to 74, and the next starts at 74.
        plat::Rect item{x, 2, x + r.Width() + 24, height - 2};
        itemRects.Add(item);
        x = item.right;
    }
    plat::ReleaseDC(0, dc);
    Resize(width, height);
}

void EMenuBar::Resize(int w, int h) {
    int RW = BitmapSize(bmpRight).cx;
    visibleCount = 0;
    for (int i = 0; i < itemRects.GetCount(); ++i) {
        plat::Rect r = itemRects.GetAt(i);
        r.top = 2;
        r.bottom = h - 2;
        itemRects.SetAt(i, r);
        // Right edges grow from item to item, so those that fit come first and a count is enough
        // to describe them. With w 800 and a right bitmap of 200, a box ending at 599 is shown and
        // one ending at 600 is not.
        if (r.right < w - RW) ++visibleCount;
    }
}

int EMenuBar::HitTest(int x, int y) const {
    for (int i = 0; i < visibleCount && i < itemRects.GetCount(); ++i)
        if (itemRects.GetAt(i).Contains(plat::Point{x, y})) return i;
    return -1;
}

QAction* EMenuBar::VisibleItem(int position) const {
    std::vector<QAction*> items = LaidOutItems(mainMenu);
    return (position >= 0 && position < static_cast<int>(items.size())) ? items[static_cast<size_t>(position)]
                                                                        : nullptr;
}

// Converts a bar position to an index among the visible actions, which also include separators and
// items without a caption: with File, a separator and Edit, Edit is at bar position 1 but index 2.
int EMenuBar::HitTestMenuIndex(int x, int y) const {
    QAction* a = VisibleItem(HitTest(x, y));
    if (!a) return -1;
    std::vector<QAction*> visible = VisibleActions(mainMenu);
    auto it = std::find(visible.begin(), visible.end(), a);
    return it == visible.end() ? -1 : static_cast<int>(it - visible.begin());
}

void EMenuBar::InvalidateItem(int i) {
    // Ignoring -1 lets callers pass the old and the new hot item without testing them.
    if (i < 0 || i >= itemRects.GetCount()) return;
    plat::Rect r = itemRects.GetAt(i);
    plat::InvalidateRect(handle, &r, false);
}

plat::LResult EMenuBar::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    int x = plat::GetXParam(lParam), y = plat::GetYParam(lParam);
    switch (msg) {
    case plat::WM_SIZE:
        Resize(plat::LoWord(static_cast<uintptr_t>(lParam)), plat::HiWord(static_cast<uintptr_t>(lParam)));
        break;
    case plat::WM_PAINT: {
        plat::Canvas* dc = plat::BeginPaint(handle, nullptr);
        Paint(dc);
        plat::EndPaint(handle, dc);
        return 0;
    }
    case plat::WM_ERASEBKGND:
        // Reports the background as erased, because Paint covers the whole bar from the cache.
        return 1;
    case plat::WM_MOUSEMOVE:
        OnMouseMove(static_cast<uint32_t>(wParam), x, y);
        return 0;
    case plat::WM_LBUTTONDOWN:
        OnLButtonDown(x, y);
        return 0;
    case plat::WM_LBUTTONUP:
        // Ends a frame drag begun in OnLButtonDown.
        if (plat::GetCapture() == handle) plat::ReleaseCapture();
        return 0;
    case plat::WM_LBUTTONDBLCLK:
        OnLButtonDblClk(x, y);
        return 0;
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
        return 0;
    case plat::WM_MOUSELEAVE:
        tracking = 0;
        if (hotItem != -1) {
            InvalidateItem(hotItem);
            hotItem = -1;
            plat::UpdateWindow(handle);
        }
        return 0;
    default:
        break;
    }
    return EWnd::WndProc(msg, wParam, lParam);
}

void EMenuBar::OnMouseMove(uint32_t keys, int x, int y) {
    tracking = 1; // the window's leave notification ends it
    int hot = HitTest(x, y);
    if (hot != hotItem) {
        InvalidateItem(hotItem);
        InvalidateItem(hot);
        hotItem = hot;
        plat::UpdateWindow(handle);
    }
    // Dragging needs the capture as well as the button, and the capture is taken when the press
    // lands on an empty part of the bar.
    if (!(keys & plat::MK_LBUTTON) || plat::GetCapture() != handle || FrameMaximized()) return;
    plat::WndHandle frame = Frame();
    plat::Rect fr;
    if (!frame || !plat::GetWindowRect(frame, &fr)) return;
    // The coordinates are relative to the bar, which moves along with the frame. Grabbed at x 50
    // with the pointer now at 58, a frame at 100 moves to 108, and the pointer is over 50 again.
    plat::MoveWindow(frame, fr.left + x - dragX, fr.top + y - dragY, fr.Width(), fr.Height());
}

void EMenuBar::OnLButtonDown(int x, int y) {
    int W = width, RW = BitmapSize(bmpRight).cx;
    if (x < W - RW + 6) {
        int item = HitTest(x, y);
        if (item < 0) {
            plat::SetCapture(handle);
            dragX = x;
            dragY = y;
            return;
        }
        // Painted before the pop-up opens so that the item stays highlighted while it is up.
        hotItem = item;
        Repaint();
        QAction* a = VisibleItem(item);
        if (!a) return;
        a->trigger(); // the item updates its sub-items
        QMenu popup;
        BuildPopupMenu(&popup, a->menu(), 1);
        if (popup.isEmpty()) {
            // An item without sub-items has done its work on the click (a web menu's own address).
            hotItem = -1;
            Repaint();
            return;
        }
        plat::Rect r = itemRects.GetAt(item);
        plat::Point pt{r.left, r.bottom};
        plat::ClientToScreen(handle, &pt);
        int id = TrackPopupMenu ? TrackPopupMenu(&popup, pt) : 0;
        hotItem = -1;
        Repaint();
        // The start value 1 must match the one given to BuildPopupMenu above.
        if (id >= 1) ClickMenuItemById(a->menu(), id, 1);
        return;
    }
    // The buttons are tested from the right edge inwards with the same 2 pixel margin as in Paint.
    // With W 800 and widths of 20, close starts at 778, maximize at 758 and minimize at 738.
    // Presses below row 15 are ignored.
    int R = W - 2, CLOSEW = BitmapSize(bmpClose).cx, MAXW = BitmapSize(bmpMax).cx,
        MINW = BitmapSize(bmpMin).cx;
    plat::WndHandle frame = Frame();
    if (x >= R - CLOSEW) {
        if (y <= 15) plat::PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (x >= R - CLOSEW - MAXW) {
        if (y <= 15) plat::PostMessage(frame, WM_SYSCOMMAND, FrameMaximized() ? SC_RESTORE : SC_MAXIMIZE, 0);
    } else if (x >= R - CLOSEW - MAXW - MINW) {
        if (y <= 15) plat::PostMessage(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        // Two fields follow from the left edge of the right bitmap, columns below 79 and 83 to
        // 155; the columns between them do nothing.
        int D = W - RW;
        if (x < D + 79)
            plat::PostMessage(frame, WM_START_SERVICE, 1, 0);
        else if (x >= D + 83 && x < D + 156)
            plat::PostMessage(frame, WM_START_SERVICE, 0, 0);
    }
}

void EMenuBar::OnLButtonDblClk(int x, int y) {
    plat::WndHandle frame = Frame();
    // The leftmost strip closes the frame and is tested first, as it would otherwise count as
    // empty bar.
    if (x > 0 && x < 20 && y > 0 && y < height) {
        plat::PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    int RW = BitmapSize(bmpRight).cx;
    if (x < width - RW + 7 && HitTest(x, y) < 0)
        plat::PostMessage(frame, WM_SYSCOMMAND, FrameMaximized() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void EMenuBar::BuildBackground(int W, int H) {
    // The cache image grows but does not shrink, so it can be larger than the bar; cacheW and
    // cacheH hold the size that was painted.
    if (cache.isNull() || cache.width() < W || cache.height() < H) {
        int cw = std::max(cache.isNull() ? 0 : cache.width(), W),
            ch = std::max(cache.isNull() ? 0 : cache.height(), H);
        cache = QImage(std::max(1, cw), std::max(1, ch), QImage::Format_RGB32);
        cache.fill(Qt::black);
    }
    cacheW = W;
    cacheH = H;
    plat::Canvas c(&cache);
    int LW = BitmapSize(bmpLeft).cx, RW = BitmapSize(bmpRight).cx;
    if (!bmpLeft.isNull()) c.BitBlt(0, 0, bmpLeft.width(), bmpLeft.height(), bmpLeft, 0, 0);
    if (!bmpRight.isNull()) c.BitBlt(W - RW, 0, bmpRight.width(), bmpRight.height(), bmpRight, 0, 0);
    // The number of steps between the first and last blended column. With W 800, a left bitmap of
    // 100 and a right one of 200 it is 499, so x runs from 100 to 599 and t from 0 to exactly 1.
    int span = W - RW - LW - 1;
    if (bmpLeft.isNull() || bmpRight.isNull() || span <= 0) return;
    // Blend from the left bitmap's last column to the right bitmap's first column.
    for (int y = 0; y < bmpLeft.height() && y < H; ++y) {
        QRgb a = bmpLeft.pixel(LW - 1, y);
        QRgb b = bmpRight.pixel(0, std::min(y, bmpRight.height() - 1));
        for (int x = LW; x <= W - RW - 1; ++x) {
            double t = static_cast<double>(x - LW) / span;
            auto mix = [t](int ca, int cb) { return ca - static_cast<int>((ca - cb) * t); };
            c.SetPixel(x, y,
                       plat::Rgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
        }
    }
}

void EMenuBar::Paint(plat::Canvas* dc) {
    int W = width, H = height;
    if (W <= 0 || H <= 0) return;
    if (W != cacheW || H != cacheH || cache.isNull()) BuildBackground(W, H);
    dc->BitBlt(0, 0, W, H, cache, 0, 0);

    int MINW = BitmapSize(bmpMin).cx, MAXW = BitmapSize(bmpMax).cx, CLOSEW = BitmapSize(bmpClose).cx;
    auto blit = [&](const QImage& img, int x) {
        if (!img.isNull()) dc->BitBlt(x, (H - img.height()) / 2, img.width(), img.height(), img, 0, 0);
    };
    blit(bmpMin, W - 2 - MINW - MAXW - CLOSEW);
    // The restore picture is placed by the width of the maximize one, which is also what
    // OnLButtonDown measures with.
    blit(FrameMaximized() ? bmpRestore : bmpMax, W - 2 - MAXW - CLOSEW);
    blit(bmpClose, W - 2 - CLOSEW);

    dc->SaveDC();
    dc->SetBkMode(plat::BK_TRANSPARENT);
    dc->SelectFont(plat::CreateFont(plat::FontSpec{plat::GbkToUtf8(menuFontName), menuFontSize, 400}));
    std::vector<QAction*> items = LaidOutItems(mainMenu);
    int lastRight = itemRects.GetCount() > 0 ? itemRects.GetAt(0).right : 0;
    for (int i = 0; i < visibleCount && i < static_cast<int>(items.size()) && i < itemRects.GetCount(); ++i) {
        std::string text = plat::QStringToGbk(items[static_cast<size_t>(i)]->text().left(127));
        if (text.empty()) continue;
        plat::Rect r = itemRects.GetAt(i);
        if (i == hotItem) {
            dc->SetPen(clrCtrlBorder);
            dc->SetBrush(clrHotBackground);
            dc->RoundRect(r, 5, 5);
        }
        bool special = text == "\xCC\xD8\xC9\xAB\xB9\xA6\xC4\xDC"; // 特色功能
        // The special caption keeps its own colour even while it is the hot item.
        dc->SetTextColor(special ? clrHighlightText : i == hotItem ? clrCtrlBorder : clrMenuText);
        plat::Rect tr = r;
        tr.top += 1;
        // In a tall bar the text is centred in the upper part of its box: a height of 36 is cut to
        // 36 * 7 / 9 = 28.
        if (tr.Height() > 31) tr.bottom = tr.top + tr.Height() * 7 / 9;
        dc->DrawText(text, &tr, plat::DT_SINGLELINE | plat::DT_CENTER | plat::DT_VCENTER);
        lastRight = r.right;
    }
    if (caption[0]) {
        // Bit 0 of the style makes the caption bold and bit 1 makes it italic, so 3 gives both.
        plat::FontSpec spec{plat::GbkToUtf8(captionFontName), captionFontSize,
                            (captionFontStyle & 1) ? 700 : 400};
        spec.italic = (captionFontStyle & 2) != 0;
        dc->SelectFont(plat::CreateFont(spec));
        plat::Size s = dc->GetTextExtent(caption);
        int RW = BitmapSize(bmpRight).cx;
        // The caption is centred between the last item and the right bitmap, and left out when it
        // does not fit. With W 800, a bitmap of 200 and items ending at 300, a caption 100 wide
        // starts at 400.
        int space = W - RW - lastRight;
        if (s.cx <= space) {
            dc->SetTextColor(clrCaptionText);
            TextOutAA(dc, lastRight + (space - s.cx) / 2, (H - s.cy) / 2, caption,
                      static_cast<int>(std::strlen(caption)));
        }
    }
    dc->RestoreDC();
}
