// TXemoTabSet: a one-row tab strip whose geometry, scrolling and hot tracking the control owns and
// whose background and tabs the placing form paints through two events.
#pragma once

#include "Controlpack.h"

#include <QRegion>
#include <QStringList>
#include <QWidget>

namespace controls {

class TXemoTabSet : public QWidget {
public:
    explicit TXemoTabSet(QWidget* parent = nullptr);
    static void Register();

    // The tab set's own properties.
    QStringList Tabs;
    void SetTabs(const QStringList& tabs);
    // A tab's new caption, shown at once.
    void SetTab(int index, const QString& caption);
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int index);
    int StartMargin = 0;
    // The colour of the selected tab, for an owner that paints the tabs and shows it (the strip lays no
    // ground under the tabs it leaves to the owner).
    TColor SelectedColor = clBtnFace;
    // (new tab, allow change) before TabIndex changes by a click of the plain tab set.
    std::function<void(TXemoTabSet*, int newTab, bool& allowChange)> OnChange;

    std::function<void(TXemoTabSet*, plat::Canvas& dc, const plat::Rect* pRect)> OnDrawBackGround;
    std::function<void(TXemoTabSet*, plat::Canvas& dc, const plat::Rect* pRect, const std::string& strCaption,
                       bool bSelected, bool bHot)>
        OnDrawItem;
    std::function<bool(TXemoTabSet*, int iItem, int ixOffset)> OnLButtonDown;

    // Hot item codes besides tab indexes.
    enum : int { kNoItem = -1, kScrollLeft = -2, kScrollRight = -3 };
    uint32_t FMouseOver = 0;
    int FHotItem = -1;
    uint32_t FOverflow = 0;
    int FFirstVisible = 0;

    // 6 pixels per byte of the caption in the Chinese code page, plus 24.
    int TabWidth(int index) const;
    bool GetItemRect(int index, plat::Rect* rect) const;
    int ItemAtPosI(int x, int y, int* offset = nullptr) const;

    void OnPaint(plat::Canvas& dc);
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDownI(int x, int y);
    void OnLButtonUpI(int x, int y) {}
    void OnLButtonDblClk(int x, int y);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int UsableWidth() const { return FOverflow ? width() - 28 : width(); }
    // One past the last tab shown from FFirstVisible.
    int ShownEnd() const;
    plat::Rect HotRect(int item) const;
    QRegion ItemRegion(int item) const;
    void ScrollLeft();
    void ScrollRight();
    void DrawPlain(plat::Canvas& dc);
    // Whether the tabs overflow the strip, kept in FOverflow.
    void MeasureOverflow();
    // Scrolls the strip the least that shows the selected tab whole.
    void ShowSelectedTab();
    int tabIndex_ = -1;
    bool followSelection_ = true; // the strip keeps the selected tab shown until the user scrolls it
};

} // namespace controls
