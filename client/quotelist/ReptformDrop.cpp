// Dragging a security out of a quote list and dropping one into a user block of a list.
#include "platform/DragDrop.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "quotelist/StockDrop.h"
#include "views/FrameServices.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <cstring>

// A press on a data row leaves dragState_ at 1, and the first move after it starts the drag. The
// state is cleared before DoDragDrop so that further moves cannot start a second one. The text is
// made from attr.stock, not from the row under the pointer.
void TReport::DrawGrid1MouseMove(int, int) {
    if (dragState_ != 1) return;
    dragState_ = 0;
    const int r = DrawGrid1->Row();
    if (r < 1 || r > rowCount) return;
    const std::string text = StockDragText(attr.stock);
    if (text.empty()) return;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(plat::GbkToUtf8(text)));
    plat::DoDragDrop(DrawGrid1, data, Qt::CopyAction);
    dragState_ = 0;
}

void TReport::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
}

void TReport::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
}

void TReport::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasText()) return;
    const std::string text = plat::Utf8ToGbk(e->mimeData()->text().toStdString());
    // The drop's number starts from the event's address with the top bit cleared. It goes in by
    // pointer, so the message carries whatever WriteStockDrop leaves in n.
    uint32_t n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e) & 0x7FFFFFFF);
    if (!WriteStockDrop(text, &n, 64)) return;
    // Screen coordinates keep their sign: screens may lie left of or above the primary one.
    const QPoint p = mapToGlobal(e->position().toPoint());
    // y goes in the high 16 bits and x in the low 16. The cast through uint16_t keeps a negative x
    // out of y's half: x = -10 and y = 5 give 0x0005FFF6.
    const auto lp = static_cast<plat::LParam>((static_cast<uint32_t>(static_cast<uint16_t>(p.y())) << 16) |
                                              static_cast<uint16_t>(p.x()));
    plat::PostMessage(Handle(), WM_DROP_STOCK, n, lp);
    e->acceptProposedAction();
}

// Returns -1 when the list cannot take the drop: unknown security, no block, a block of kind 4 or
// below, or a full one. A drop that changes no order still returns 0.
int TReport::DropStockIntoList(uint32_t n, int x, int y) {
    const STKPTR s = ReadStockDrop(n);
    if (!s.GetInfo() || !currentBlock) return -1;
    const QPoint local = DrawGrid1->mapFromGlobal(QPoint(x, y));
    int c = 0, r = 0;
    BLOCKINFO& b = *currentBlock;
    int dropRow = -1;
    // The title row and the first data row both give 0. A point outside the cells or below the
    // last member leaves -1.
    if (DrawGrid1->MouseToCell(local.x(), local.y(), &c, &r) && r <= b.Count()) dropRow = r == 0 ? 0 : r - 1;
    if (b.kind <= 4 || !b.members) return -1;
    const int count = b.Count();
    const bool seqOrder = attr.sortColumn == COL_SEQ;
    // Where the drop row lands among the members: the list shows them in member order, or reversed.
    auto destination = [&](int ifNone) {
        // ifNone is also the upper limit: count - 1 for a move, count for an insertion. Of 5
        // members, drop row 1 gives index 1 when descending and 5 - 1 - 1 = 3 otherwise.
        if (sortDescending) return dropRow < 0 ? ifNone : std::min(dropRow, ifNone);
        const int p = count - 1 - dropRow;
        return p >= count ? 0 : std::clamp(p, 0, ifNone);
    };
    int t = -1;
    for (int i = 0; i < count && t < 0; ++i)
        if (b.members[i].market == s.market && static_cast<uint16_t>(b.members[i].index) == s.index) t = i;
    if (t >= 0) {
        attr.stock = s;
        // Under another sort column the member order is not what the list shows, so the security
        // is just selected.
        if (!seqOrder) {
            PlaceSelection();
            DrawGrid1->Invalidate();
            DrawGrid1->update();
            PostSubscriptionUpdate();
            return 0;
        }
        const int p = destination(count - 1);
        if (p == t) return 0;
        // The member is copied out first because the shift overwrites its slot. From t = 4 to p =
        // 1, members 1 to 3 move up to 2 to 4 and slot 1 is free.
        const BLOCKMEMBER moved = b.members[t];
        if (p < t)
            std::memmove(&b.members[p + 1], &b.members[p], sizeof(BLOCKMEMBER) * static_cast<size_t>(t - p));
        else
            std::memmove(&b.members[t], &b.members[t + 1], sizeof(BLOCKMEMBER) * static_cast<size_t>(p - t));
        b.members[p] = moved;
    } else {
        // This test must come before the shift below, which writes to members[count].
        if (count >= kMaxBlockMembers) {
            plat::MessageBox(Handle(), "自选品种数量太多，请加至其它自选板块。  ", plat::kTitleError,
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
            return -1;
        }
        const int f = seqOrder ? destination(count) : count;
        std::memmove(&b.members[f + 1], &b.members[f], sizeof(BLOCKMEMBER) * static_cast<size_t>(count - f));
        BLOCKMEMBER& m = b.members[f];
        std::memset(&m, 0, sizeof(m));
        m.market = s.market;
        m.cls = s.cls;
        m.index = static_cast<int16_t>(s.index);
        b.memberCount = static_cast<int16_t>(count + 1);
        attr.stock = s;
    }
    for (int i = 0; i < b.Count(); ++i)
        b.members[i].position = static_cast<uint16_t>(i);
    TBlockGroup::SaveUserBlocks();
    // The rows follow the block's members; the sort puts them in the list's order again.
    rowCount = std::min(b.Count(), kMaxReportRows);
    for (int i = 0; i < rowCount; ++i) {
        // The copy relies on a row starting with the same layout as a member. stamp and flags are
        // the row's own and are reset afterwards.
        std::memcpy(&rows[i], &b.members[i], sizeof(ReportRow));
        rows[i].stamp = 0;
        rows[i].flags = 0;
    }
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    resetPosition = 0;
    SortRows(false);
    DrawGrid1->Invalidate();
    DrawGrid1->update();
    if (active) SendStockToOrderPanel();
    return 0;
}
