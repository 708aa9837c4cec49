// Menus whose items run down in columns: an item with a bar break starts the next column to the right,
// behind a thin separator line. A menu's items are shown either in a pop-up of their own (the block menu
// of a quote list's typed group) or as the one item of a sub-menu of a pop-up menu (the frame's block
// menus of typed groups, built from a source menu whose items carry the bar-break mark).
#pragma once

#include <QMenu>
#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QEventLoop;
class QWidgetAction;
class CColumnSubMenu;

// The block menus of typed groups run sixteen items to a column: items 17, 33, 49 ... break.
inline constexpr int kMenuColumnRows = 16;
inline bool StartsMenuColumn(int itemsBefore) {
    return itemsBefore > 0 && itemsBefore % kMenuColumnRows == 0;
}

// The bar-break mark of an item of a source menu, carried over to the pop-up menus built from it.
void SetMenuBarBreak(QAction* a, bool on);
bool MenuBarBreak(const QAction* a);

class CColumnMenu : public QWidget {
public:
    // A pop-up of its own, framed in the menu skin.
    explicit CColumnMenu(QWidget* parent = nullptr);
    ~CColumnMenu() override;

    // An item with its id and UTF-8 text; a checked item shows a check mark; an item with a bar break
    // (not the first) starts a new column.
    void AddItem(int id, const std::string& utf8, bool checked, bool barBreak);
    // Shows the pop-up with its top-left corner at a screen point (moved in to stay on the screen) and
    // waits for the user: the chosen item's id, or -1 when the menu closed without a choice (Esc, a
    // press outside it).
    int Exec(const QPoint& screenPoint);

    int Count() const { return static_cast<int>(items_.size()); }
    QString ItemText(int i) const { return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].text : QString(); }
    bool ItemChecked(int i) const { return i >= 0 && i < Count() && items_[static_cast<size_t>(i)].checked; }
    int Columns() const { return columns_; }
    // Item i's rectangle in the widget's coordinates.
    QRect ItemRect(int i) const;
    // The item under a point of the widget, or -1.
    int ItemAt(const QPoint& p) const;
    // The highlighted item (mouse or keys), or -1.
    int HotItem() const { return hot_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    friend class CColumnSubMenu;
    // The items of a sub-menu, shown as its one item.
    explicit CColumnMenu(CColumnSubMenu* host);
    struct Item {
        int id;
        QString text;
        bool checked;
        bool barBreak;
    };
    void Layout();
    // The item an arrow key moves the highlight to; -1 when there is no column on that side.
    int Step(int key) const;
    void Choose(int i);
    void SetHot(int i);
    CColumnSubMenu* host_ = nullptr;
    std::vector<Item> items_;
    std::vector<QRect> rects_;
    std::vector<int> columnStarts_;
    QSize size_;
    int columns_ = 0;
    int hot_ = -1;
    int chosen_ = -1;
    bool pressedInside_ = false;
    QEventLoop* loop_ = nullptr;
};

// A sub-menu of a pop-up menu whose items run in columns; a choice closes the menus as a menu item's
// does, the chosen item's id being the data of the action that the pop-up reports.
class CColumnSubMenu : public QMenu {
public:
    explicit CColumnSubMenu(QWidget* parent = nullptr);
    void AddItem(int id, const std::string& utf8, bool checked, bool barBreak);
    CColumnMenu* Items() const { return items_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class CColumnMenu;
    void Choose(int id);
    CColumnMenu* items_ = nullptr;
    QWidgetAction* action_ = nullptr;
};
