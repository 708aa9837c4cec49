// The quote list's keys, mouse and pop-up menu: moving and paging the selection (with the jump to the
// most active contract of the next product), Enter opening a chart, the tab strip by keyboard, the
// menu's commands and how they are enabled.
#include "foundation/CheckItems.h"
#include "foundation/UtilData.h"
#include "network/PushRecords.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cstring>

namespace {

// The ground of a tab the keyboard moved the strip to, while another tab's block is shown (teal).
constexpr controls::TColor kKeyTabColor = 0x00808000;

// N1Click refuses another tab at this count, while LocateStock in ReptformBlocks.cpp gives up the
// last tab instead. That file has its own constant of the same value, and the two must agree.
constexpr int kMaxTabs = 64;

QString Q(const std::string& gbk) {
    return QString::fromUtf8(plat::GbkToUtf8(gbk).c_str());
}

// The length is bounded by strnlen because a code may fill its field without a terminating zero. A
// row whose security is unknown gives an empty string.
std::string CodeOf(const ReportRow& r) {
    const STKINFO* s = RowStock(r).GetInfo();
    return s ? std::string(s->code, strnlen(s->code, sizeof(s->code))) : std::string();
}

// Open interest and volume of a contract; a code whose fifth character is "2" weighs nothing.
double Weight(const ReportRow& r) {
    // The size test protects the read of code[4]: a code of four characters or fewer goes on to
    // its quote.
    const std::string code = CodeOf(r);
    if (code.size() > 4 && code[4] == '2') return 0;
    const STKQUOTE* q = RowStock(r).GetQuote();
    // The cast comes before the addition, so the sum is made in double. A contract without a quote
    // weighs 0 and loses to one with any positive weight.
    return q ? static_cast<double>(q->openInterest) + q->volume : 0;
}

// Codes shorter than four bytes are compared whole, so two rows with unknown securities count as
// the same product.
bool SamePrefix(const ReportRow& a, const ReportRow& b) {
    return CodeOf(a).substr(0, 4) == CodeOf(b).substr(0, 4);
}

} // namespace

// ---- selection

void TReport::RepaintRows(int newRow, int oldRow) {
    // Repainting two rows is enough while the new row lies above the lower edge and either has the
    // default height or the columns are not scrolled sideways. Otherwise the whole grid is drawn
    // again.
    const int last = DrawGrid1->TopRow() + DrawGrid1->VisibleRowCount();
    if ((DrawGrid1->RowHeights(newRow) == DefaultRowHeight() ||
         DrawGrid1->LeftCol() == DrawGrid1->FixedCols) &&
        newRow < last) {
        RedrawRow(oldRow, true);
        RedrawRow(newRow, true);
    } else {
        DrawGrid1->Invalidate();
        DrawGrid1->update();
    }
}

// Moves the selection for keys and mouse alike. Both arguments are grid rows, where 0 is the title
// and data starts at 1; a topRow below 1 leaves the scrolling to the grid.
void TReport::MoveSelection(int gridRow, int topRow) {
    // Both are read before the selection moves: oldRow is needed to wipe the old highlight and
    // oldTop to notice scrolling.
    const int oldRow = DrawGrid1->Row(), oldTop = DrawGrid1->TopRow();
    SelectGridRow(gridRow);
    if (topRow >= 1) DrawGrid1->SetTopRow(topRow);
    SetSecurityFromSelection();
    if (active) SendStockToOrderPanel();
    // The grid's own top row is compared, not the argument, so a scroll caused by selecting the
    // row is noticed too.
    if (DrawGrid1->TopRow() != oldTop) {
        DrawGrid1->Invalidate();
        DrawGrid1TopLeftChanged();
        DrawGrid1->update();
    } else {
        RepaintRows(DrawGrid1->Row(), oldRow);
    }
}

// The top row that shows a row, the current top row when it already does.
int TReport::TopRowShowing(int gridRow) const {
    // With top row 5 and 10 visible rows, rows 5 to 14 are in view. Row 15 then gives 15 - 10 + 1
    // = 6, row 3 gives 3, and row 9 keeps 5.
    const int visible = std::max(DrawGrid1->VisibleRowCount(), 1), top = DrawGrid1->TopRow();
    if (gridRow < top) return gridRow;
    if (gridRow >= top + visible) return std::max(gridRow - visible + 1, 1);
    return top;
}

// ---- keys

void TReport::DrawGrid1KeyDown2(uint32_t vk, bool* handled) {
    *handled = false;
    restoreTopRow = 0; // the user moves on from where the page came back
    // The four paging keys are handled here, even in an empty list. Other keys go to
    // DrawGrid1KeyDown, which decides itself whether it has used them.
    if (vk != plat::VK_PRIOR && vk != plat::VK_NEXT && vk != plat::VK_UP && vk != plat::VK_DOWN) {
        DrawGrid1KeyDown(vk, handled);
        return;
    }
    *handled = true;
    RevertTabHighlight();
    if (rowCount <= 0) return;
    // Stays set until DrawGrid1KeyUp2 clears it on release and asks for the subscription update.
    StockPagingActive = 1;
    const int row = DrawGrid1->Row(), top = DrawGrid1->TopRow();
    const int visible = std::max(DrawGrid1->VisibleRowCount(), 1);
    if (vk == plat::VK_UP || vk == plat::VK_DOWN) {
        // The selection wraps at both ends: in a list of 20 rows, Down from row 20 goes to 1 and
        // Up from row 1 goes to 20.
        int next = row + (vk == plat::VK_DOWN ? 1 : -1);
        if (next > rowCount) next = 1;
        if (next < 1) next = rowCount;
        MoveSelection(next, TopRowShowing(next));
        return;
    }
    const bool down = vk == plat::VK_NEXT;
    if (ByProduct()) {
        // NextProductRow counts rows from 0 and the grid counts data rows from 1, hence the shift
        // by one each way.
        const int chosen = NextProductRow(row - 1, down) + 1;
        // A product not wholly in view is scrolled so that its chosen contract stands in the middle.
        int first = chosen - 1, last = chosen - 1;
        while (first > 0 && SamePrefix(rows[first - 1], rows[chosen - 1]))
            --first;
        while (last + 1 < rowCount && SamePrefix(rows[last + 1], rows[chosen - 1]))
            ++last;
        int newTop = top;
        // first and last count from 0 and top from 1. With 20 visible rows and row 50 chosen, the
        // new top is 50 - 10 = 40; near the start of the list it stays at 1.
        if (first + 1 < top || last + 1 >= top + visible) newTop = std::max(1, chosen - visible / 2);
        MoveSelection(chosen, newTop);
        return;
    }
    int newTop = top;
    // With 50 rows and 20 visible, Page Down takes the top from 1 to 21, then to 31 so that the
    // last page is full, then back to 1. Page Up from 31 goes to 11, to 1 and round to 31.
    if (down) {
        if (top + visible <= rowCount)
            newTop = std::min(top + visible, std::max(rowCount - visible + 1, 1));
        else
            newTop = 1;
    } else {
        if (top > 1)
            newTop = std::max(top - visible, 1);
        else
            newTop = std::max(rowCount - visible + 1, 1);
    }
    // The selection keeps its place on the screen: row 25 under top 21 is 4 down, so top 31
    // selects row 35. The clamp holds it to a data row when the list is shorter than the view.
    MoveSelection(std::clamp(newTop + (row - top), 1, rowCount), newTop);
}

// Ends what the key press began: the paging flag is cleared and the subscription update posted,
// unless deferredSubscription holds it back. Releases of other keys are left to the grid.
void TReport::DrawGrid1KeyUp2(uint32_t vk, bool* handled) {
    *handled = vk == plat::VK_PRIOR || vk == plat::VK_NEXT || vk == plat::VK_UP || vk == plat::VK_DOWN;
    if (!*handled) return;
    StockPagingActive = 0;
    if (!deferredSubscription) PostSubscriptionUpdate();
}

// Tells whether paging goes by product: the option is on, the block belongs to a futures market,
// and the list is sorted by a column that can keep a product's rows together. NextProductRow finds
// products as unbroken runs, so other sort orders page normally. The check of the selected row
// also guards its index into rows.
bool TReport::ByProduct() const {
    if (!(attr.propertyFlags & PROP_WHEEL_NEXT_PRODUCT) || !currentBlock || rowCount < 1) return false;
    if (DrawGrid1->Row() < 1 || DrawGrid1->Row() > rowCount) return false;
    // The index is checked before the table is read, since a block's market may lie outside it. A
    // slot in range can still be empty, which the test of md covers.
    TMarketData* md = currentBlock->market >= 0 && currentBlock->market < GetMarketCount()
                          ? MarketTable.markets[currentBlock->market].get()
                          : nullptr;
    if (!md || md->info.marketType != MARKET_TYPE_FUTURES) return false;
    return attr.sortColumn == COL_SEQ || attr.sortColumn == COL_NAME || attr.sortColumn == COL_CODE;
}

// Takes and returns row indexes from 0; from must be a valid row. With prefixes A A B B B and
// weights 10, 30, 20 for the B rows, going down from row 0 finds the run at 2 and returns 3. On
// equal weights the contract met first wins: the upper one going down, the lower one going up.
int TReport::NextProductRow(int from, bool down) const {
    // A product is a run of rows whose codes share their first four bytes; its most active contract wins.
    int best = 0;
    if (down) {
        // Stays 0 when no other product follows, so going down from the last product wraps to the
        // first.
        int start = 0;
        for (int i = from + 1; i < rowCount; ++i)
            if (!SamePrefix(rows[i], rows[from])) {
                start = i;
                break;
            }
        best = start;
        for (int i = start + 1; i < rowCount && SamePrefix(rows[i], rows[start]); ++i)
            if (Weight(rows[i]) > Weight(rows[best])) best = i;
    } else {
        // Stays at the last row when no other product precedes, so going up from the first product
        // wraps to the last.
        int end = rowCount - 1;
        for (int i = from - 1; i >= 0; --i)
            if (!SamePrefix(rows[i], rows[from])) {
                end = i;
                break;
            }
        best = end;
        for (int i = end - 1; i >= 0 && SamePrefix(rows[i], rows[end]); --i)
            if (Weight(rows[i]) > Weight(rows[best])) best = i;
    }
    return best;
}

// keyTab_ is the tab the arrow keys stand on, -1 when there is none. Dropping it puts the strip
// back on the tab whose block is shown, or on no tab if currentTab is out of range.
void TReport::RevertTabHighlight() {
    if (keyTab_ < 0) return;
    keyTab_ = -1;
    Tabs->SelectedColor = controls::clBtnFace;
    Tabs->SetTabIndex(currentTab < tabCount ? currentTab : -1);
}

void TReport::DrawGrid1KeyDown(uint32_t vk, bool* handled) {
    const bool alt = DrawGrid1->lastModifiers & Qt::AltModifier;
    // Enter and the arrows still need keyTab_, and Escape reverts it in its own case. Any other
    // key ends the choosing of a tab.
    if (vk != plat::VK_RETURN && vk != plat::VK_LEFT && vk != plat::VK_RIGHT && keyTab_ >= 0 &&
        !(vk == plat::VK_ESCAPE))
        RevertTabHighlight();
    switch (vk) {
    case plat::VK_RETURN:
        Tabs->SelectedColor = controls::clBtnFace;
        // Enter loads the tab chosen with the arrows, or opens a chart when none is chosen apart
        // from the current one. keyTab_ is cleared first, so a RevertTabHighlight during the load
        // does nothing.
        if (keyTab_ >= 0 && keyTab_ != currentTab) {
            const int t = keyTab_;
            keyTab_ = -1;
            Tabs->SetTabIndex(-1);
            SetTabsIndexPublic(t);
        } else {
            keyTab_ = -1;
            OpenChartOfSelection();
        }
        break;
    case 'Z':
        // Returning here skips the line that sets *handled, so Z without Alt passes on as
        // unhandled.
        if (!alt || rowCount <= 0) return;
        AddSelectedToChosenBlock();
        break;
    case plat::VK_ESCAPE:
        RevertTabHighlight();
        plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        break;
    case plat::VK_LEFT:
    case plat::VK_RIGHT: {
        // The arrows go on from the tab they last stood on and stop at the ends of the strip. The
        // list keeps its block until Enter.
        int t = keyTab_ >= 0 ? keyTab_ : Tabs->TabIndex();
        t = vk == plat::VK_LEFT ? std::max(t - 1, 0) : std::min(t + 1, tabCount - 1);
        if (t >= 0) {
            keyTab_ = t;
            // The tab the keyboard stands on shows apart from the tab the list shows.
            Tabs->SelectedColor = t == currentTab ? controls::clBtnFace : kKeyTabColor;
            Tabs->SetTabIndex(t);
        }
        break;
    }
    case plat::VK_DELETE:
        // N9Click acts just on blocks of kind above 4. In other lists Delete changes nothing but
        // still counts as handled.
        N9Click();
        break;
    default:
        return;
    }
    *handled = true;
    DrawGrid1->Invalidate();
    DrawGrid1->update();
}

bool TReport::TabsLButtonDown(int t, int offsetFromRight) {
    restoreTopRow = 0;
    Activate();
    // This must come before the comparison below: it puts the strip back on the shown tab, so the
    // test is against that tab and not the one the arrows reached.
    RevertTabHighlight();
    if (t == Tabs->TabIndex()) {
        // A second click on a tab of a drop-down group offers the group's blocks again.
        bool typed = false;
        // The shown block is matched to its group by id. Without a block, or with an empty one,
        // typed stays false and the second click does nothing.
        for (int i = 0; currentBlock && currentBlock->Count() > 0 && i < g_BlockGroupCount; ++i)
            typed = typed ||
                    (g_BlockGroups[i].id == currentBlock->groupId && g_BlockGroups[i].kind == GROUP_TYPED);
        if (typed) {
            bool allow = true;
            TabsChange(true, t, allow);
        }
    } else if (t >= 0) {
        // Left of a drop-down tab's mark the tab's block is simply loaded; on the mark the list is offered.
        const std::string caption = plat::QStringToGbk(Tabs->Tabs[t]);
        // Both kinds of click make the same call below, so the index of -1 is what tells them
        // apart. The mark is taken to be the rightmost 16 pixels.
        if (!caption.empty() && caption[0] == '^' && offsetFromRight > 16) Tabs->SetTabIndex(-1);
        SetTabsIndexPublic(t);
    }
    return true;
}

// TabsChange gets allow by reference and may clear it. The strip then stays as it was, so it does
// not name a block that was not loaded.
void TReport::SetTabsIndexPublic(int t) {
    bool allow = true;
    TabsChange(true, t, allow);
    if (allow) Tabs->SetTabIndex(t);
}

void TReport::OpenChartOfSelection() {
    if (rowCount <= 0 || DrawGrid1->Row() < 1 || DrawGrid1->Row() > rowCount) return;
    // One record for every request: the frame reads it when the posted message arrives.
    static VIEW_ATTR_15 chart;
    // Without a trendPreferred hook the chart is VIEW_TYPE_TECH.
    auto& trend = GetFrameQueries().trendPreferred;
    const int type = trend && trend() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH;
    SetDefaultViewAttr(type, &chart);
    chart.viewType = static_cast<int16_t>(type);
    chart.stock = RowStock(rows[DrawGrid1->Row() - 1]);
    chart.currentBlock = attr.currentBlock;
    // The chart gets all the list's securities in their present order, along with the selected
    // one's place counted from 0.
    std::vector<STKPTR> list;
    list.reserve(static_cast<size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i)
        list.push_back(RowStock(rows[i]));
    chart.SetSource(StkListCreate(list), DrawGrid1->Row() - 1);
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::PostMessage(frame, WM_DATA_NOTIFY, DATA_OPEN_VIEW,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(&chart)));
}

// ---- mouse

void TReport::DrawGrid1LButtonDown(int x, int y, bool* handled) {
    // The press decides what the next move and release mean through dragState_: 1 on a data row,
    // which may be dragged; -1 on empty ground, where nothing follows; 0 on the title, which is
    // left to the grid.
    int c = 0, r = 0;
    *handled = false;
    restoreTopRow = 0;
    DrawGrid1->setFocus();
    if (!DrawGrid1->MouseToCell(x, y, &c, &r)) {
        // Within the title row's height right of the last column: its right edge is grabbed there to size
        // it, as every other column's edge is.
        if (y >= 0 && y < DrawGrid1->RowHeights(0)) {
            dragState_ = 0;
            Activate();
            return;
        }
        DrawGrid1->setProperty("dragState", -1);
        dragState_ = -1;
        Activate();
        *handled = true;
        return;
    }
    if (r == 0) {
        dragState_ = 0;
        Activate();
        return; // the grid sizes and moves columns
    }
    *handled = true;
    // An empty list still has one blank grid row below the title, and a press there must not reach
    // rows.
    if (r > rowCount) {
        dragState_ = -1;
        Activate();
        return;
    }
    dragState_ = 1;
    // A press on the selected row fills the order panel directly. On another row MoveSelection
    // does the sending, and 0 as top row keeps the list from being scrolled to a new top.
    if (r == DrawGrid1->Row()) {
        if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(RowStock(rows[r - 1]), 1);
    } else {
        MoveSelection(r, 0);
    }
    Activate();
}

// A non-zero state means the press was taken here, so its release is kept from the grid as well.
// After a title press the grid gets the release, and the scroll bar is updated because the columns
// may have changed width.
void TReport::DrawGrid1LButtonUp(int, int, bool* handled) {
    if (dragState_ != 0) {
        dragState_ = 0;
        *handled = true;
        return;
    }
    *handled = false;
    UpdateHorzScrollBar();
    DrawGrid1->Invalidate();
}

// The row is selected at the press, so the menu's commands, which work on the selected row, apply
// to the row under the pointer.
void TReport::DrawGrid1RButtonDown(int x, int y, bool* handled) {
    int c = 0, r = 0;
    *handled = false;
    if (DrawGrid1->MouseToCell(x, y, &c, &r) && r >= 1 && r <= rowCount && r != DrawGrid1->Row())
        MoveSelection(r, 0);
    Activate();
}

void TReport::DrawGrid1DataDblClick() {
    // A double click on a row acts as Enter.
    if (rowCount <= 0) return;
    bool handled = false;
    DrawGrid1KeyDown(plat::VK_RETURN, &handled);
}

// ---- menu

void TReport::BuildPopupMenu() {
    // The object names given to the items are the keys by which MenuItem and PopupMenu1Popup find
    // them again. A name changed here must be changed there too.
    PopupMenu1 = std::make_unique<QMenu>();
    // Commands that switch the page are posted to the page's window with this list's address, so
    // the menu's handler returns before the page acts.
    auto post = [this](uint32_t msg) {
        return [this, msg] {
            plat::PostMessage(PageHandle(), msg, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        };
    };
    auto add = [](QMenu* m, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        QObject::connect(a, &QAction::triggered, std::move(f));
        return a;
    };
    QMenu* p1 = PopupMenu1->addMenu(QString::fromUtf8("变换画面(&P)"));
    p1->menuAction()->setObjectName(QStringLiteral("P1"));
    add(p1, "RPToO1", "期权报价(&O)", post(WM_PAGE_SHOW_TQUOTE));
    add(p1, "T1", "闪电图(&T)", post(WM_PAGE_SHOW_TICK));
    add(p1, "M1", "分时图(&M)", post(WM_PAGE_SHOW_TREND));
    add(p1, "KK1", "K线图(&K)", post(WM_PAGE_SHOW_KLINE));
    p1->addSeparator();
    add(p1, "N6", "新闻资讯      F9", post(WM_PAGE_SHOW_NEWS));
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N1", "添加板块      Ctrl+M", [this] { N1Click(); });
    add(PopupMenu1.get(), "N3", "关闭板块      Ctrl+C", [this] { N3Click(); });
    add(PopupMenu1.get(), "N12", "板块设置(&B)", [] {
        if (auto& f = GetReportFrameHooks().openBlockSettings) f();
    });
    PopupMenu1->addSeparator();
    QMenu* a1 = PopupMenu1->addMenu(QString::fromUtf8("加入自选      Ctrl+Z"));
    // The submenu and the action that opens it carry different names: PopupMenu1Popup looks up the
    // menu as A1Menu to fill it.
    a1->setObjectName(QStringLiteral("A1Menu"));
    a1->menuAction()->setObjectName(QStringLiteral("A1"));
    add(PopupMenu1.get(), "N8", "加入预警(&A)", [this] { N8Click(); });
    add(PopupMenu1.get(), "N9", "删除(&D)", [this] { N9Click(); });
    add(PopupMenu1.get(), "H1", "隐藏(&H)", [this] { H1Click(); });
    add(PopupMenu1.get(), "W1", "取消隐藏(&W)", [this] { W1Click(); });
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N10", "编辑栏目(&E)", [this] { N10Click(); });
    // 联动 takes the item's new check (foundation/CheckItems.h).
    QAction* sync = PopupMenu1->addAction(QString::fromUtf8("联动(&S)"));
    sync->setObjectName(QStringLiteral("NSync"));
    OnCheckItem(sync, false, this, [this](bool on) {
        // Switching the link off also calls the frame's uncheckLinkMenu hook; switching it on sets
        // just this list's flag.
        linked = on ? 1 : 0;
        if (!on)
            if (auto& f = GetReportFrameHooks().uncheckLinkMenu) f();
    });
    sync->setVisible(false);
    add(PopupMenu1.get(), "N11", "打印(&P)", [this] { Print(); });
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "O1", "属性(&O)", [this] { O1Click(); });
    // The user blocks and the state of the items are brought up to date each time the menu is
    // about to open.
    QObject::connect(PopupMenu1.get(), &QMenu::aboutToShow, [this] { PopupMenu1Popup(); });
}

// Gives null when the menu is not built or has no item of that name, so callers test the result.
QAction* TReport::MenuItem(const char* name) const {
    return PopupMenu1 ? PopupMenu1->findChild<QAction*>(QString::fromUtf8(name)) : nullptr;
}

void TReport::PopupMenu1Popup() {
    if (QMenu* a1 = PopupMenu1->findChild<QMenu*>(QStringLiteral("A1Menu"))) {
        // The submenu is rebuilt from the block table at each opening, so blocks added, renamed or
        // deleted since then show correctly. Without the clear the entries would pile up.
        a1->clear();
        for (int i = 0; i < kMaxBlocks; ++i) {
            const BLOCKINFO& b = g_Blocks[i];
            if (!b.inUse || b.kind != BLOCK_USER) continue;
            QAction* item = a1->addAction(Q(std::string(b.name, strnlen(b.name, sizeof(b.name)))));
            // The id is captured, not the block: AddSelectedToBlock looks it up again and does
            // nothing if the block is gone.
            const int id = b.blockId;
            item->setData(id);
            QObject::connect(item, &QAction::triggered, [this, id] { AddToUserBlock(id); });
        }
    }
    // The same limit of 4 is tested in N9Click, H1Click and W1Click. Deleting is offered for user
    // blocks, hiding and showing again for the others.
    const bool user = currentBlock && currentBlock->kind > 4;
    // The last remaining tab cannot be closed from the menu.
    if (QAction* a = MenuItem("N3")) a->setEnabled(tabCount > 1);
    if (QAction* a = MenuItem("N9")) a->setVisible(user);
    if (QAction* a = MenuItem("H1")) a->setVisible(!user);
    if (QAction* a = MenuItem("W1")) a->setVisible(!user);
    if (QAction* a = MenuItem("NSync")) a->setChecked(linked != 0);
}

void TReport::AddToUserBlock(int blockId) {
    AddSelectedToBlock(blockId);
}

void TReport::AddSelectedToChosenBlock() {
    auto& choose = GetReportFrameHooks().chooseUserBlock;
    if (!choose) return;
    const int id = choose(this);
    // A negative id means that no block was chosen.
    if (id >= 0) AddSelectedToBlock(id);
}

void TReport::N8Click() {
    auto& add = GetReportFrameHooks().addAlarm;
    if (!add || !attr.stock.GetInfo()) return;
    const bool added = add(this, attr.stock);
    if (added) PostSubscriptionUpdate();
}

void TReport::O1Click() {
    auto& show = GetFrameQueries().showDisplayOptions;
    if (!show) return;
    const bool changed = show(this, attr.stock, VIEW_TYPE_REPORT);
    if (!changed) return;
    // The frame is told before the repaint below, so that the list is drawn with the properties
    // already read again.
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::SendMessage(frame, plat::WM_USER + 1606, 0, 0); // the panes re-read their properties
    DrawGrid1->Invalidate();
    update();
}

void TReport::N1Click() {
    // The limit is tested before the user is asked to choose. OpenBlockTab can still refuse the
    // chosen block, and the same message is shown then.
    if (tabCount >= kMaxTabs) {
        ShowTabsFullMessage();
        return;
    }
    auto& choose = GetReportFrameHooks().chooseBlock;
    if (!choose) return;
    const int id = choose(this);
    if (id >= 0 && !OpenBlockTab(id)) ShowTabsFullMessage();
}

// ---- the grid's events

void TReportGrid::keyPressEvent(QKeyEvent* e) {
    // Stored before the base class passes the key on, because the key handlers receive just the
    // key code and DrawGrid1KeyDown looks here for Alt.
    lastModifiers = e->modifiers();
    TMsgDrawGrid::keyPressEvent(e);
}

void TReportGrid::mouseMoveEvent(QMouseEvent* e) {
    // Moves without the left button held are not passed to the drag handler.
    if ((e->buttons() & Qt::LeftButton) && OnDragMove) OnDragMove(controls::MouseX(e), controls::MouseY(e));
    TMsgDrawGrid::mouseMoveEvent(e);
}

// Connects the grid's events to this list's methods. The lambdas hold this, so the grid must not
// raise events after the list is gone.
void TReport::InstallInputHandlers() {
    DrawGrid1->OnKeyDown2 = [this](controls::TMsgDrawGrid*, uint32_t vk, bool* handled) {
        DrawGrid1KeyDown2(vk, handled);
    };
    DrawGrid1->OnKeyUp2 = [this](controls::TMsgDrawGrid*, uint32_t vk, bool* handled) {
        DrawGrid1KeyUp2(vk, handled);
    };
    DrawGrid1->OnLButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        DrawGrid1LButtonDown(x, y, handled);
    };
    DrawGrid1->OnLButtonUp = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        DrawGrid1LButtonUp(x, y, handled);
    };
    DrawGrid1->OnRButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        DrawGrid1RButtonDown(x, y, handled);
    };
    DrawGrid1->OnRButtonUp = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        // The menu comes with the button's release, where the press left the selection.
        *handled = true;
        if (PopupMenu1) PopupMenu1->popup(DrawGrid1->mapToGlobal(QPoint(x, y)));
    };
    // The menu already opens on the right button's release above; a context menu handler would be
    // a second way to it.
    DrawGrid1->OnContextMenu = nullptr;
    DrawGrid1->OnDragMove = [this](int x, int y) { DrawGrid1MouseMove(x, y); };
    // Without this Qt delivers no drag events to the widget, and dropEvent would not be called.
    setAcceptDrops(true);
}
