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

class TMultiViewMain;
class TMVCmdBox;
class QMenu;
struct PaneNode;

// What a pane asks of the main frame. The frame fills these in; an empty entry is skipped.
struct PaneFrameHooks {
    plat::WndHandle frame = 0; // receives WM_UPDATE_SUBSCRIPTION
    std::function<void(const STKPTR& stock, int flag)> fillOrderPanelFromStock;
    std::function<void()> releasePeriodButtons;     // tool buttons up, period menu items unchecked
    std::function<void(int viewType)> showToolsFor; // tool groups and line tool box for the active view
};
PaneFrameHooks& GetPaneFrameHooks();

class TMultiViewChild : public QWidget {
public:
    TMultiViewChild(TMultiViewMain* page, MVCDATA_16* paneData, EArray<VIEW_ATTR_15>* history,
                    PaneNode* node);
    ~TMultiViewChild() override;

    // The pane interface, in slot order.
    virtual int Notify(int code, STKPTR stock, int param, intptr_t extra);
    virtual void Print();
    virtual void LoadView();
    virtual void ApplyDisplaySettings();
    virtual void CollectSubscriptions(EArray<STKMS>* list);
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void UpdateHotkeyCaptions();
    virtual void SendStockToOrderPanel();
    virtual void SyncPeriodButtons();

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
