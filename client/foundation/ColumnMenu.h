// A pop-up menu in the menu skin whose items run down in columns of a fixed number of rows: the item
// after each full column starts the next column to the right, behind a thin separator line. For lists
// too long for one column (the block menu of a typed block group).
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QEventLoop;

class CColumnMenu : public QWidget {
public:
    explicit CColumnMenu(int rowsPerColumn, QWidget* parent = nullptr);
    ~CColumnMenu() override;

    // An item with its id and UTF-8 text; a checked item shows a check mark.
    void AddItem(int id, const std::string& utf8, bool checked);
    // Shows the menu with its top-left corner at a screen point (moved in to stay on the screen) and
    // waits for the user: the chosen item's id, or -1 when the menu closed without a choice (Esc, a
    // press outside it).
    int Exec(const QPoint& screenPoint);

    int Count() const { return static_cast<int>(items_.size()); }
    int RowsPerColumn() const { return rows_; }
    // Item i's rectangle in the menu's coordinates.
    QRect ItemRect(int i) const;
    // The item under a point of the menu, or -1.
    int ItemAt(const QPoint& p) const;
    // The highlighted item (mouse or keys), or -1.
    int HotItem() const { return hot_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct Item {
        int id;
        QString text;
        bool checked;
    };
    void Layout();
    void Choose(int i);
    void SetHot(int i);
    int rows_;
    std::vector<Item> items_;
    int itemHeight_ = 0, columnWidth_ = 0;
    int hot_ = -1;
    int chosen_ = -1;
    bool pressedInside_ = false;
    QEventLoop* loop_ = nullptr;
};
