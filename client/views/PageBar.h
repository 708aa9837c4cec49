// The page bar: thirteen buttons for system pages and "我的页面" for the user's pages, owner drawn in
// the skin's colours, horizontal (buttons wider than tall) or vertical with tab-shaped buttons.
#pragma once

#include "platform/Canvas.h"
#include "platform/Types.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// The skin's page-bar colours; the frame sets them when it applies a skin.
struct PageBarColors {
    plat::Color top = 0xFFFFFF, bottom = 0xFFFFFF;                 // the bar's gradient
    plat::Color selectedTop = 0xFFFFFF, selectedBottom = 0xFFFFFF; // a hot button
    plat::Color normalTop = 0xFFFFFF;                              // a vertical bar's other tabs
    plat::Color text = 0, hotText = 0;
    plat::Color ctrlBorder = 0; // the tab outline
};

// Draws a text one character at a time from the rectangle's top-left corner, starting a new line
// where a character does not fit into the rest of the line; stops where a new line would end below
// the rectangle. The text is GBK; at most 64 characters are drawn.
void DrawWrappedTextW(plat::Canvas& dc, const char* text, int length, const plat::Rect& r);

class TPageBar : public QWidget {
public:
    static constexpr int kSystemButtons = 13;
    struct Button {
        std::string caption; // GBK
        int tag = -1;        // list position + 1; -1 hidden
        bool down = false;
        QRect rect;
    };

    explicit TPageBar(QWidget* parent = nullptr);

    // Rebuilds the buttons from the page list; value is the current page's list position + 1, 0 the
    // default page, -1 from LP3.DAT, -2 a new unsaved page. The user pages are returned for the menus.
    void Rebuild(int value);
    const std::vector<Button>& Buttons() const { return buttons; }
    // The current user page's name the other-pages button remembers (GBK, at most 28 bytes).
    const std::string& OtherCaption() const { return otherCaption; }
    const Button& Other() const { return other; }
    const std::vector<int>& UserPageTags() const { return userTags; }

    // The length along the bar a button needs for its whole caption (its height on a vertical bar, its
    // width on a horizontal one), and whether the button is that long.
    int CaptionExtent(const Button& b, bool isOther) const;
    bool CaptionFits(const Button& b, bool isOther) const;

    // Every button is this large (or longer, where its caption needs it); the bar is vertical when its
    // buttons are narrower than tall.
    void SetButtonSize(int width, int height);
    int ButtonWidth() const { return buttonWidth; }
    int ButtonHeight() const { return buttonHeight; }
    bool Vertical() const { return buttonWidth < buttonHeight; }

    // A page button chose the page with this tag; the other button asks for its menu (or a remembered
    // page): below the button on a horizontal bar, right of the bar level with it on a vertical one.
    std::function<void(int tag)> onOpenPage;
    std::function<void(QPoint at)> onOtherMenu;

    PageBarColors colors;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void Layout();
    void DrawPageButton(plat::Canvas& dc, const Button& b, bool hot, bool isOther);
    void DrawTab(plat::Canvas& dc, const plat::Rect& r, plat::Color fill);
    bool OnDropDownMark(const QRect& r, QPoint pt) const;

    std::vector<Button> buttons;
    Button other;
    std::string otherCaption; // the current user page's name
    std::vector<int> userTags;
    QPoint cursor{-1, -1};
    int buttonWidth = 80, buttonHeight = 26;
};
