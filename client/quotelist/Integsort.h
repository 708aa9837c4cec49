// TInteSort: the composite ranking pane. For one stock class block it shows nine rankings at once in a
// 3 by 3 grid of boxes (risers and fallers of the day and of five minutes, order ratios, amplitude,
// volume ratio, turnover). The figures come from the information server, one file per ranking kind,
// asked for one kind after another; the view ranks the block's members and fills the boxes.
#pragma once

#include "foundation/EWnd.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/InteSortRanking.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <QMenu>

#include <array>
#include <memory>
#include <string>
#include <vector>

class TInteSort;

// The style the nine boxes share.
struct InteSortShared {
    plat::Font font;
    int32_t rowsPerBox = 0;
    int32_t rowHeight = 0;
    int32_t nameWidth = 0;
};

// One ranking box.
class InteSortChild : public EWnd {
public:
    InteSortChild(InteSortShared* shared, const char* titleUtf8, TInteSort* owner, int index);
    ~InteSortChild() override;
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    void Paint();
    // The row under a y coordinate of the box: the title and the first row give row 0, anything below
    // the last row the last row.
    int RowAt(int y) const;
    void Invalidate();
    QWidget* Widget() const;

    InteSortShared* shared;
    std::vector<ISCI> items;
    std::string title; // GBK
    TInteSort* owner;
    int32_t index;
    int32_t selected = -1;
};

class TInteSort : public TChildView, public FrameCommandTarget {
public:
    TInteSort(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
              PaneNode* node);
    ~TInteSort() override;

    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void NotifyQuotes(const QuoteTurn&) override {} // quotes change nothing here
    void LoadView() override;
    void ApplyDisplaySettings() override;
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;
    bool SelectedStock(STKPTR* stock) const override;

    // Asks the information server for today's change; the other kinds follow each answer.
    void RequestRanking();
    void ShowBlock(int blockId);
    void ReadRankingFile(const std::string& path, int kind);
    void FormResize();
    void KeyDown(uint32_t vk);
    // Makes a box current with a row selected, clearing the old box's selection.
    void SelectBox(int box, int row);
    void OpenChartOfSelection();
    void PopupMenu1Popup();
    void NISS1Click(bool on); // 联动, with the item's new check
    void ShowPopupMenu(QPoint global);

    int RankedBlock() const { return attr.tabBlockIds[0]; }
    // The six stock class blocks a ranking serves (ids; -1 when the market has no such class).
    static std::array<int, 6> ClassBlocks();

    std::array<std::unique_ptr<InteSortChild>, kRankingBoxCount> boxes;
    std::vector<STKPTR> members;
    std::vector<double> values;
    int32_t memberCount = 0;
    int32_t currentBox = 0;
    InteSortShared shared;
    bool laidOut = false;
    int32_t fontHeight = 0;
    std::unique_ptr<QMenu> PopupMenu1;
    int requestsSent = 0; // ranking chains started (tests read it)

protected:
    void FormPaint(plat::Canvas& c) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void TakeMembers(const BLOCKINFO& b);
    void QueueKind(int kind);
};

void RegisterInteSortViews();
