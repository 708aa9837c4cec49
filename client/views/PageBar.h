// The page bar: thirteen buttons for system pages and "我的页面" for the user's pages, owner drawn.
#pragma once

#include "platform/Types.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

struct PageBarColors {
    QColor top{0x3A, 0x3F, 0x4A}, bottom{0x1E, 0x21, 0x28};
    QColor selectedTop{0x5A, 0x7E, 0xB8}, selectedBottom{0x2C, 0x4A, 0x7C};
    QColor text{0xC8, 0xC8, 0xC8}, hotText{0xFF, 0xFF, 0xFF};
};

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
    const Button& Other() const { return other; }
    const std::vector<int>& UserPageTags() const { return userTags; }

    // A page button chose the page with this tag; the other button asks for its menu (or a remembered page).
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
    void DrawButton(QPainter& p, const Button& b, bool hot, bool isOther);
    void Gradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom);

    std::vector<Button> buttons;
    Button other;
    std::string otherCaption; // the current user page's name
    std::vector<int> userTags;
    QPoint cursor{-1, -1};
};
