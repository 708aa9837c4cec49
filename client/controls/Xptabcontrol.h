// TXPTabControl and TXPPageControl: tab and page controls painted in the pack's light look (white page,
// soft grey frame with shadow, orange-topped hot and selected tabs).
#pragma once

#include "Controlpack.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace controls {

// The tab logic both controls share: the tab list, the selection, OnChanging/OnChange and the tab
// rectangles.
class TXPTabBase : public QWidget {
public:
    explicit TXPTabBase(QWidget* parent = nullptr);

    QStringList Tabs() const { return tabs_; }
    void SetTabs(const QStringList& tabs);
    int AddTab(const QString& caption);
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int i);
    // Left and top inclusive, right and bottom exclusive.
    plat::Rect TabRect(int i) const;
    // The bottom of the last row of tabs.
    int TabsBottom() const;
    // The page area below the tabs.
    plat::Rect DisplayRect() const;
    std::function<void(TXPTabBase*, bool& AllowChange)> OnChanging;
    std::function<void(TXPTabBase*)> OnChange;

    // The look; hot tabs are those under the pointer at paint time.
    void OnPaint(plat::Canvas& dc);
    // The fraction n/d of the way from the smaller to the larger channel of the parent colour and k.
    static plat::Color Mix(plat::Color parent, plat::Color k, int n, int d);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    virtual void SelectionChanged() {}

private:
    void Select(int i);
    int TabHeight() const;
    QStringList tabs_;
    int tabIndex_ = -1;
};

class TXPTabControl : public TXPTabBase {
public:
    explicit TXPTabControl(QWidget* parent = nullptr) : TXPTabBase(parent) {}
    static void Register() { RegisterComponent("TXPTabControl"); }
    // The tab the user last pressed, -1 before any.
    int TabClicking() const { return fGetTabClicking(); }
    int fGetTabClicking() const { return lastPressed_ - 1; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    int lastPressed_ = 0; // index + 1
};

class TXPPageControl : public TXPTabBase {
public:
    explicit TXPPageControl(QWidget* parent = nullptr) : TXPTabBase(parent) {}
    static void Register() { RegisterComponent("TXPPageControl"); }
    // Adds a page shown while its tab is selected; the control takes ownership.
    int AddPage(QWidget* page, const QString& caption);
    QWidget* ActivePage() const;

protected:
    void SelectionChanged() override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<QWidget*> pages_;
};

} // namespace controls
