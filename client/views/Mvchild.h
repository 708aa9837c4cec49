// The pane form of a page: the empty pane that asks for its content, and the base of every content view.
#pragma once

#include "foundation/EArray.h"
#include "platform/Canvas.h"
#include "platform/Types.h"
#include "views/PaneInterface.h"
#include "views/ViewRecords.h"

#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TMultiViewMain;
class TMVCmdBox;
class QMenu;
struct PaneNode;

// What a pane asks of the main frame. The frame fills these in; an empty entry is skipped.
struct PaneFrameHooks {
    plat::WndHandle frame = 0; // receives WM_UPDATE_SUBSCRIPTION
    // What a pane shows changed (its size, or it was shown or hidden): the frame brings the real-time
    // subscription up to date once such changes have settled.
    std::function<void()> shownChanged;
    std::function<void(const STKPTR& stock, int flag)> fillOrderPanelFromStock;
    std::function<void()> releasePeriodButtons;     // tool buttons up, period menu items unchecked
    std::function<void(int viewType)> showToolsFor; // tool groups and line tool box for the active view
};
PaneFrameHooks& GetPaneFrameHooks();

// One security's quotes of a turn of the event loop as the panes hear of them: flags, every change bit
// any of them carried (QUOTE_FIRST_VALUE among them); last, the bits of the last of them that carried
// any, what a row lights up with.
struct QuoteChange {
    STKPTR stock;
    uint32_t flags;
    uint32_t last;
};

// The quotes of a turn: each changed security once, in the order of its first quote, and the look-up of
// a security's change through the frame's mark of every security (the turn it last changed in, its
// place among the changes). Without marks the look-up searches the changes.
class QuoteTurn {
public:
    struct Mark {
        uint32_t turn = 0;
        uint32_t slot = 0;
    };
    using Marks = std::vector<std::vector<Mark>>; // per market index, per security index

    QuoteTurn(const QuoteChange* changes, int count, const Marks* marks = nullptr, uint32_t turn = 0)
        : changes_(changes), count_(count), marks_(marks), turn_(turn) {
        for (int i = 0; i < count; ++i)
            anyFlags_ |= changes[i].flags;
    }
    int Count() const { return count_; }
    const QuoteChange* begin() const { return changes_; }
    const QuoteChange* end() const { return changes_ + count_; }
    // Every change bit of the turn.
    uint32_t AnyFlags() const { return anyFlags_; }
    // The change of a security this turn, or null.
    const QuoteChange* Find(int market, int index) const {
        if (market < 0 || index < 0) return nullptr;
        if (!marks_) {
            for (const QuoteChange& c : *this)
                if (c.stock.market == market && c.stock.index == index) return &c;
            return nullptr;
        }
        if (static_cast<size_t>(market) >= marks_->size()) return nullptr;
        const std::vector<Mark>& m = (*marks_)[static_cast<size_t>(market)];
        if (static_cast<size_t>(index) >= m.size()) return nullptr;
        const Mark& k = m[static_cast<size_t>(index)];
        return k.turn == turn_ && k.slot < static_cast<uint32_t>(count_) ? changes_ + k.slot : nullptr;
    }

private:
    const QuoteChange* changes_;
    int count_;
    const Marks* marks_;
    uint32_t turn_;
    uint32_t anyFlags_ = 0;
};

class TMultiViewChild : public QWidget {
public:
    TMultiViewChild(TMultiViewMain* page, MVCDATA_16* paneData, EArray<VIEW_ATTR_15>* history,
                    PaneNode* node);
    ~TMultiViewChild() override;

    // The pane interface, in slot order.
    virtual int Notify(int code, STKPTR stock, int param, intptr_t extra);
    // The quotes of a turn. The base hands each change to Notify as NOTIFY_QUOTE with its flags.
    virtual void NotifyQuotes(const QuoteTurn& turn);
    virtual void Print();
    virtual void LoadView();
    virtual void ApplyDisplaySettings();
    virtual void CollectSubscriptions(EArray<STKMS>* list);
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void UpdateHotkeyCaptions();
    virtual void SendStockToOrderPanel();
    virtual void SyncPeriodButtons();
    // True while Home and End move the view's own cursor: the hot keys on them stand aside.
    virtual bool TakesHomeAndEnd() const { return false; }

    virtual plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam);

    void Activate();
    void FormClose();
    plat::WndHandle Handle() const { return hwnd; }
    plat::WndHandle PageHandle() const;
    TMVCmdBox* CmdBox() const { return cmdBox.get(); }
    QMenu* PaneMenu() const { return paneMenu.get(); }
    // Prepares the pane menu for showing (zoom caption, web item).
    void MVCPM1Popup();
    // The prompt rectangle of an empty pane for a client width (before measuring).
    static plat::Rect PromptRect(int clientWidth);

    static int32_t NextRequestTag();

    TMultiViewMain* ownerPage;
    PaneNode* node;
    VIEW_ATTR_15 attr;
    uint8_t active = 0;
    uint8_t maximized = 0;
    uint8_t mouseTracking = 0;
    uint8_t linked = 0;
    EArray<VIEW_ATTR_15>* history;
    MVCDATA_16* paneData;
    uint8_t ready = 0;
    int32_t requestTag = 0;

protected:
    virtual void FormPaint(plat::Canvas& c);
    void RemovePaneMenu() { paneMenu.reset(); }
    // Every change of what the pane shows passes here, whatever the view and whoever caused it (a split
    // moved, a neighbour closed, the main window or the trading panel changed, a pane maximised).
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void BuildMenu();
    void PostToPage(uint32_t msg);

    plat::WndHandle hwnd = 0;
    std::unique_ptr<TMVCmdBox> cmdBox;
    std::unique_ptr<QMenu> paneMenu;
};
