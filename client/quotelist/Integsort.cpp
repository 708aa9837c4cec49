/*
 * Runs a pane of nine ranking boxes as a chain of requests: RequestRanking asks for today's
 * change, the answer arrives as WM_SORT_RESULT, and ReadRankingFile turns that file into box rows
 * and queues the next kind. A timer notice, a switch of block or the first layout starts a chain.
 * The boxes are child windows that draw their own items but take font, row height and row count
 * from one shared record, which FormResize fills. Clicks in a box and keys in the pane both change
 * currentBox and that box's selected row, from which the chart to open is found.
 */
#include "quotelist/Integsort.h"

#include "foundation/CheckItems.h"
#include "marketdata/BlockGroup.h"
#include "network/InfoDispatch.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"
#include "views/Mvcmdbox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>

namespace {

// Flips the 24 colour bits and masks off the rest, so 0x000000 gives 0xFFFFFF; the lines and title
// thus stand out from the background.
plat::Color Inverse(plat::Color c) {
    return ~c & 0xFFFFFF;
}

// The equal flag is tested before the none flag, so it wins when both are set. Without either, a
// clear up flag means falling.
plat::Color PriceColor(uint32_t f) {
    if (f & ISCI_PRICE_EQUAL) return DisplayColor(20);
    if (f & ISCI_PRICE_NONE) return DisplayColor(48);
    return DisplayColor(f & ISCI_PRICE_UP ? 21 : 19);
}

plat::Color ValueColor(uint32_t f) {
    if (f & ISCI_VALUE_FLAT) return DisplayColor(20);
    if (f & ISCI_VALUE_NEUTRAL) return DisplayColor(48);
    return DisplayColor(f & ISCI_VALUE_UP ? 21 : 19);
}

} // namespace

// ---- InteSortChild

InteSortChild::InteSortChild(InteSortShared* s, const char* titleUtf8, TInteSort* o, int i)
    : shared(s), title(plat::Utf8ToGbk(titleUtf8)), owner(o), index(i) {
    // RankIntoBox fills 20 rows even when fewer fit, as long as the block has that many members.
    items.reserve(20);
    // The 10 by 10 size is a placeholder until FormResize moves the box to its cell.
    Create(0, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10, o->Handle());
}

InteSortChild::~InteSortChild() {
    Destroy();
}

QWidget* InteSortChild::Widget() const {
    return plat::GetWidget(GetHandle());
}

void InteSortChild::Invalidate() {
    if (QWidget* w = Widget()) w->update();
}

// Row i is taken to start at (i + 1) * h. With a row height of 20, y = 45 gives 45 / 20 - 1 = 1,
// and any y below 40 gives 0. The result may lie past the last item, so users of the row must
// check it against items.
int InteSortChild::RowAt(int y) const {
    const int h = std::max(shared->rowHeight, 1), last = std::max(shared->rowsPerBox - 1, 0);
    if (y < 2 * h) return 0;
    return std::min(y / h - 1, last);
}

void InteSortChild::Paint() {
    plat::Rect area{};
    plat::Canvas* dc = plat::BeginPaint(GetHandle(), &area);
    if (!dc) return;
    QWidget* w = Widget();
    // Without a widget the size is zero.
    const int width = w ? w->width() : 0, height = w ? w->height() : 0;
    const plat::Color back = DisplayColor(17), line = Inverse(back);
    const int rh = shared->rowHeight, nameW = shared->nameWidth;
    dc->FillRect({0, 0, width, height}, back);
    dc->FrameRect({0, 0, width, height}, line);
    dc->SetPen(line);
    dc->MoveTo(0, rh);
    dc->LineTo(width, rh);
    dc->SetBkMode(plat::BK_TRANSPARENT);
    if (!shared->font.IsNull()) dc->SelectFont(shared->font);
    dc->SetTextColor(line);
    plat::Rect t{0, 1, width, rh};
    dc->DrawText(title, &t, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_NOPREFIX);
    // The width beside the names is split 19 to 29 between price and value. A box 300 wide with 60
    // for names leaves 240: 95 for the price and 145 for the value.
    const int priceW = (width - nameW) * 19 / 48, valueW = (width - nameW) * 29 / 48;
    // Both limits are needed: items may hold more rows than fit, and a small block has fewer items
    // than rows.
    for (int i = 0; i < shared->rowsPerBox && i < static_cast<int>(items.size()); ++i) {
        const ISCI& item = items[static_cast<size_t>(i)];
        // The title takes the first row height, so with rows of 20 the first item starts at 22.
        const int top = rh * (i + 1) + 2;
        plat::Rect name{0, top, nameW, top + rh};
        dc->SetTextColor(DisplayColor(47));
        // strnlen stops at the end of the array, so the read stays inside the name even if no NUL
        // is found.
        dc->DrawText(std::string_view(item.name, strnlen(item.name, sizeof item.name)), &name,
                     plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
        std::string price = RankingPriceText(item.price);
        // A number cut off at the edge would read as a different number, so one that is too wide
        // becomes a star.
        if (dc->GetTextExtent(price).cx > priceW) price = "*";
        plat::Rect pr{nameW, top, nameW + priceW, top + rh};
        dc->SetTextColor(PriceColor(item.flags));
        dc->DrawText(price, &pr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
        // The box index goes along because the number of decimals depends on the box.
        std::string value = RankingValueText(index, item.value);
        if (dc->GetTextExtent(value).cx > valueW) value = "*";
        plat::Rect vr{nameW + priceW, top, width - 4, top + rh};
        dc->SetTextColor(ValueColor(item.flags));
        dc->DrawText(value, &vr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    }
    // The frame follows the selected row alone, so it is drawn even where the box has no item.
    if (selected >= 0) {
        const int top = rh * (selected + 1) + 2;
        dc->FrameRect({2, top, width - 2, top + rh - 1}, DisplayColor(26));
    }
    plat::EndPaint(GetHandle(), dc);
    // The pane's command box sits over the top right box.
    if (index == 2 && owner->CmdBox()) owner->CmdBox()->Redraw();
}

plat::LResult InteSortChild::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_PAINT:
        Paint();
        return 0;
    case plat::WM_LBUTTONDOWN: {
        owner->Activate();
        // The old box must be known before currentBox is overwritten, or its selection frame could
        // not be cleared.
        const int old = owner->currentBox;
        // A click below the last item still selects a row; SelectedStock turns such a row down.
        selected = RowAt(plat::GetYParam(lParam));
        if (old != index && old >= 0 && old < kRankingBoxCount && owner->boxes[static_cast<size_t>(old)]) {
            owner->boxes[static_cast<size_t>(old)]->selected = -1;
            owner->boxes[static_cast<size_t>(old)]->Invalidate();
        }
        owner->currentBox = index;
        Invalidate();
        return 0;
    }
    case plat::WM_LBUTTONDBLCLK:
        // Posting Return to the pane sends a double click down the same path as the keyboard,
        // including the check in KeyDown that the selected row has an item.
        plat::PostMessage(owner->Handle(), plat::WM_KEYDOWN, plat::VK_RETURN, 0);
        return 0;
    case plat::WM_RBUTTONUP: {
        plat::Point p{plat::GetXParam(lParam), plat::GetYParam(lParam)};
        // The mouse position is relative to the box, while the menu is placed in screen
        // coordinates.
        plat::ClientToScreen(GetHandle(), &p);
        owner->ShowPopupMenu(QPoint(p.x, p.y));
        return 0;
    }
    default:
        break;
    }
    return EWnd::WndProc(msg, wParam, lParam);
}

// ---- TInteSort

TInteSort::TInteSort(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* history, PaneNode* node)
    : TChildView(page, a, data, history, node) {
    // A pane made without saved attributes starts from the defaults. The view type is set after
    // either branch, so a copied record cannot carry another type.
    if (a)
        attr = *a;
    else
        SetDefaultViewAttr(VIEW_TYPE_INTESORT, &attr);
    attr.viewType = VIEW_TYPE_INTESORT;
    attr.LoadPropertyFlags();
    if (attr.tabCount < 1) attr.tabCount = 1;
    setFocusPolicy(Qt::StrongFocus);
    // Both arrays get their full size once, so members and values can be written by index;
    // memberCount says how many entries count.
    members.resize(kRankingMaxMembers);
    values.resize(kRankingMaxMembers);
    PopupMenu1 = std::make_unique<QMenu>();
    QAction* sync = PopupMenu1->addAction(QString::fromUtf8("联动(&S)"));
    sync->setObjectName(QStringLiteral("NISS1"));
    OnCheckItem(sync, false, this, [this](bool on) { NISS1Click(on); });
    QObject::connect(PopupMenu1.get(), &QMenu::aboutToShow, [this] { PopupMenu1Popup(); });
    // The boxes are made all nine together or not at all. That is why other methods test boxes[0]
    // alone before they use any of them.
    const BLOCKINFO* b = TBlockGroup::FindBlock(RankedBlock());
    if (b && b->Count() > 0) {
        TakeMembers(*b);
        for (int i = 0; i < kRankingBoxCount; ++i)
            boxes[static_cast<size_t>(i)] =
                std::make_unique<InteSortChild>(&shared, kRankingBoxes[i].title, this, i);
        currentBox = 0;
        boxes[0]->selected = 0;
    }
    attr.currentBlock = RankedBlock();
    if (CmdBox()) {
        CmdBox()->UpdateColors();
        CmdBox()->Redraw();
    }
}

// The boxes hold a pointer to shared, which is declared after them and would therefore be
// destroyed first. Releasing them here ends them while shared and the pane's own members still
// exist.
TInteSort::~TInteSort() {
    for (auto& b : boxes)
        b.reset();
}

// Only the market and name table is static; the ids are looked up again on each call.
std::array<int, 6> TInteSort::ClassBlocks() {
    static const struct {
        int market;
        const char* name;
    } kBlocks[6] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                    {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};
    std::array<int, 6> ids{};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = TBlockGroup::GetClassBlockId(kBlocks[i].market, kBlocks[i].name);
    return ids;
}

// Copies the members in block order, which the records of a result file follow. A block of 8000
// members is cut to the first 7168, the size of the arrays.
void TInteSort::TakeMembers(const BLOCKINFO& b) {
    memberCount = std::min(b.Count(), kRankingMaxMembers);
    for (int i = 0; i < memberCount; ++i) {
        const BLOCKMEMBER& m = b.members[i];
        members[static_cast<size_t>(i)] = STKPTR(m.market, m.cls, m.index);
    }
}

// For NOTIFY_SHOW_STOCK, param is a block id. The pane switches only when it differs from the
// ranked block and is one of the six class blocks; other notices are ignored, and the answer is 1
// in each case.
int TInteSort::Notify(int code, STKPTR, int param, intptr_t) {
    if (code == NOTIFY_TIMER && param == TIMER_SORT) {
        RequestRanking();
    } else if (code == NOTIFY_SHOW_STOCK && param != RankedBlock()) {
        const std::array<int, 6> ids = ClassBlocks();
        if (std::find(ids.begin(), ids.end(), param) != ids.end()) ShowBlock(param);
    }
    return 1;
}

// The chain ends here: NextRankingKind gives 0 after the last kind, 0 has no data code, and so
// nothing is queued.
void TInteSort::QueueKind(int kind) {
    if (!QueueClient || !RankingDataCode(kind)) return;
    QueueClient->RequestData(static_cast<uint32_t>(kind), RankingDataCode(kind), RankedBlock(), nullptr,
                             Handle(), 0);
}

// Starts a chain only if the ranked block is one of the class blocks, is known and its market is
// open to the user. Otherwise it returns quietly and the boxes keep their rows.
void TInteSort::RequestRanking() {
    if (!QueueClient) return;
    for (int id : ClassBlocks()) {
        if (id < 0 || id != RankedBlock()) continue;
        const BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || !HasMarketRight(b->market, b->cls)) return;
        // Counted per chain, not per kind: the later requests come from ReadRankingFile and leave
        // the counter alone.
        ++requestsSent;
        QueueKind(RANK_CHANGE);
        return;
    }
}

// An unknown or empty block changes nothing. The new id must be stored before RequestRanking,
// which reads it back through RankedBlock. The boxes go on showing the old rows until the first
// answer is read.
void TInteSort::ShowBlock(int blockId) {
    const BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
    if (!b || b->Count() <= 0) return;
    attr.tabBlockIds[0] = static_cast<uint16_t>(blockId);
    attr.currentBlock = blockId;
    TakeMembers(*b);
    RequestRanking();
}

void TInteSort::ReadRankingFile(const std::string& path, int kind) {
    if (kind < 1 || kind > 6) return;
    const BLOCKINFO* b = TBlockGroup::FindBlock(RankedBlock());
    if (!b || b->Count() <= 0 || !boxes[0]) return;
    // The previous kind's ranking left members in sorted order, while the new file's records
    // follow the block's order. Without this fresh copy the values would go to the wrong
    // securities.
    TakeMembers(*b);
    // A file that cannot be opened leaves the boxes as they are and ends the chain here: the next
    // ranking round starts it again. The members past a short file have no record: they keep the
    // kind's "else" value and follow the ranked ones.
    const int ranked = ReadRankingValues(path, kind, members.data(), memberCount, values.data());
    if (ranked < 0) return;
    const int first = RankingFirstBox(kind), second = RankingSecondBox(kind);
    InteSortChild& box = *boxes[static_cast<size_t>(first)];
    RankIntoBox(kind, members.data(), values.data(), memberCount, ranked, shared.rowsPerBox,
                kRankingBoxes[first].descending, &box.items);
    box.Invalidate();
    // A kind with two boxes ranks the same members twice, each time in the direction of that box.
    if (second >= 0) {
        // The ranked members stay in front after the first sort; today's falling box ranks their
        // quotes, and a member without a record shows no value there either.
        if (kind == RANK_CHANGE)
            for (int i = 0; i < memberCount; ++i)
                values[static_cast<size_t>(i)] =
                    i < ranked ? QuoteChangeValue(members[static_cast<size_t>(i)]) : kRankingNoValue;
        InteSortChild& other = *boxes[static_cast<size_t>(second)];
        RankIntoBox(kind, members.data(), values.data(), memberCount, ranked, shared.rowsPerBox,
                    kRankingBoxes[second].descending, &other.items);
        other.Invalidate();
    }
    // The next kind is asked for only after this file has been ranked, since both steps use the
    // same members and values arrays.
    QueueKind(NextRankingKind(kind));
}

void TInteSort::LoadView() {
    FormResize();
}

void TInteSort::FormResize() {
    // Resizing can come before the pane is ready, and a pane without boxes has nothing to lay out.
    if (!ready || !boxes[0]) return;
    const int w = width(), h = height();
    // The font follows the box width, held between 15 and 25: a pane 900 wide gives (300 - 4) / 13
    // = 22, one 1200 wide gives 30 and is held at 25.
    const int fh = std::clamp((w / 3 - 4) / 13, 15, 25);
    // Row height and name width depend on the font alone, so they are measured again only when its
    // height changes. fontHeight starts at 0, so the first layout always gets here.
    if (fh != fontHeight) {
        fontHeight = fh;
        plat::FontSpec spec;
        spec.face = "Arial";
        spec.height = fh;
        spec.weight = 100;
        shared.font = plat::CreateFont(spec);
        // Four Chinese characters serve as the sample for the name column's width.
        const plat::Size s = plat::TextExtent(shared.font, plat::Utf8ToGbk("上证指数"));
        shared.rowHeight = s.cy + 1;
        shared.nameWidth = s.cx + 4;
    }
    // Three title rows come off the height and the rest is shared by three boxes: 700 high with
    // rows of 20 gives (700 - 60) / 60 = 10. A pane too low for rows gets 0, not a negative count.
    shared.rowsPerBox = std::max((h - 3 * shared.rowHeight) / (3 * std::max(shared.rowHeight, 1)), 0);
    // Up to 20 rows are already in the items, so a taller layout within that needs no new data.
    // Beyond 20 the boxes must be ranked again to fill the added rows.
    if (!laidOut || shared.rowsPerBox > 20) RequestRanking();
    laidOut = true;
    InteSortChild& cur = *boxes[static_cast<size_t>(currentBox)];
    // With no room for rows this gives -1, which means no selection.
    if (cur.selected >= shared.rowsPerBox) cur.selected = shared.rowsPerBox - 1;
    for (int i = 0; i < kRankingBoxCount; ++i) {
        InteSortChild& box = *boxes[static_cast<size_t>(i)];
        // The remainder of i / 3 is the column and the quotient the row, so box 5 lands in the
        // third column of the second row.
        plat::MoveWindow(box.GetHandle(), w / 3 * (i % 3), h / 3 * (i / 3), w / 3, h / 3, true);
        box.Invalidate();
    }
    if (CmdBox()) CmdBox()->MoveTo(w - CmdBox()->BoxWidth(), 1);
    update();
}

void TInteSort::ApplyDisplaySettings() {
    for (auto& b : boxes)
        if (b) b->Invalidate();
    TChildView::ApplyDisplaySettings();
}

// Fails for a selected row without an item, which can happen because clicks and arrow keys move by
// visible rows.
bool TInteSort::SelectedStock(STKPTR* stock) const {
    if (currentBox < 0 || currentBox >= kRankingBoxCount || !boxes[static_cast<size_t>(currentBox)])
        return false;
    const InteSortChild& box = *boxes[static_cast<size_t>(currentBox)];
    if (box.selected < 0 || box.selected >= static_cast<int>(box.items.size())) return false;
    *stock = box.items[static_cast<size_t>(box.selected)].stock;
    return true;
}

void TInteSort::OpenChartOfSelection() {
    STKPTR s;
    if (!SelectedStock(&s)) return;
    // One record for every request: the frame reads it when the posted message arrives, and this pane
    // may be gone by then.
    static VIEW_ATTR_15 chart;
    // The hook may be unset; the technical chart is then used.
    auto& trend = GetFrameQueries().trendPreferred;
    const int type = trend && trend() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH;
    SetDefaultViewAttr(type, &chart);
    chart.viewType = static_cast<int16_t>(type);
    chart.stock = s;
    chart.currentBlock = RankedBlock();
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::PostMessage(frame, WM_DATA_NOTIFY, DATA_OPEN_VIEW,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(&chart)));
}

// The row is taken as given, without a check against the items. When the box stays the same, only
// its row changes, and its old selection needs no clearing.
void TInteSort::SelectBox(int box, int row) {
    if (box < 0 || box >= kRankingBoxCount || !boxes[static_cast<size_t>(box)]) return;
    InteSortChild& old = *boxes[static_cast<size_t>(currentBox)];
    if (box != currentBox) {
        old.selected = -1;
        old.Invalidate();
    }
    currentBox = box;
    boxes[static_cast<size_t>(box)]->selected = row;
    boxes[static_cast<size_t>(box)]->Invalidate();
}

void TInteSort::KeyDown(uint32_t vk) {
    // Without boxes Escape still works, so the user can leave an empty pane.
    if (!boxes[0]) {
        if (vk == plat::VK_ESCAPE)
            plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        return;
    }
    InteSortChild& cur = *boxes[static_cast<size_t>(currentBox)];
    // At least one row is assumed so that rows - 1 is a valid row, and a box without a selection
    // counts as being on row 0 for sideways moves.
    const int rows = std::max(shared.rowsPerBox, 1), b = currentBox, row = std::max(cur.selected, 0);
    switch (vk) {
    case plat::VK_RETURN:
        if (cur.selected >= 0 && cur.selected < static_cast<int>(cur.items.size())) OpenChartOfSelection();
        break;
    case plat::VK_UP:
        // From the top row the selection goes to the bottom row of the box above, wrapping within
        // the column: box 1 leads to box 7.
        if (cur.selected > 0)
            SelectBox(b, cur.selected - 1);
        else
            SelectBox(b >= 3 ? b - 3 : b + 6, rows - 1);
        break;
    case plat::VK_DOWN:
        // The reverse of the Up key: from the bottom row of box 7 it goes to the top row of box 1.
        if (cur.selected < rows - 1)
            SelectBox(b, cur.selected + 1);
        else
            SelectBox(b < 6 ? b + 3 : b - 6, 0);
        break;
    case plat::VK_LEFT:
        // Sideways moves keep the row and wrap within a line of boxes: left from box 3 leads to
        // box 5, and right from box 5 back to box 3.
        SelectBox(b % 3 ? b - 1 : b + 2, row);
        break;
    case plat::VK_RIGHT:
        SelectBox(b % 3 != 2 ? b + 1 : b - 2, row);
        break;
    case plat::VK_ESCAPE:
        plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        break;
    default:
        break;
    }
}

plat::LResult TInteSort::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_SORT_RESULT: {
        // The file's name is the number alone, so the path stays inside the temporary folder.
        const std::string path = SortResultPath(static_cast<uint32_t>(wParam));
        if (plat::FileExists(path)) ReadRankingFile(path, static_cast<int>(lParam));
        // The file is removed whether or not it could be used, and only after ReadRankingFile has
        // finished with it.
        std::remove(path.c_str());
        return 0;
    }
    case plat::WM_KEYDOWN:
        KeyDown(static_cast<uint32_t>(wParam));
        return 0;
    default:
        break;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

void TInteSort::PopupMenu1Popup() {
    // The tick is set from linked each time the menu opens, so it shows the current state.
    if (auto* a = PopupMenu1->findChild<QAction*>(QStringLiteral("NISS1"))) a->setChecked(linked != 0);
}

void TInteSort::NISS1Click(bool on) {
    linked = on ? 1 : 0;
    // Only switching off is passed on to the report frame, and only if it has set the hook.
    if (!on)
        if (auto& f = GetReportFrameHooks().uncheckLinkMenu) f();
}

void TInteSort::ShowPopupMenu(QPoint global) {
    PopupMenu1->popup(global);
}

void TInteSort::FormPaint(plat::Canvas& c) {
    // This shows where the boxes do not reach, such as the pixels left over when the pane's size
    // does not divide by three.
    c.FillRect({0, 0, width(), height()}, DisplayColor(1));
}

void TInteSort::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    FormResize();
}

void TInteSort::keyPressEvent(QKeyEvent* e) {
    const uint32_t vk = plat::KeyEventVirtualKey(e);
    // Keys without a virtual key code give 0 and are dropped.
    if (vk) KeyDown(vk);
}

void TInteSort::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    ShowPopupMenu(e->globalPos());
}

void RegisterInteSortViews() {
    RegisterViewClass(
        VIEW_TYPE_INTESORT,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TInteSort(page, a, data, history, node); });
}
