// The quote list's block edits: finding a security among the tabs, appending the selected security to
// a user block, removing it, hiding codes of system blocks (HideCode.ini) and showing them again.
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxTabs = 64;
constexpr size_t kHideListRoom = 4096;

std::string HideCodeIni() {
    return std::string(UserDataPath) + "HideCode.ini";
}

bool SameStock(const BLOCKMEMBER& m, const STKPTR& s) {
    return m.market == s.market && static_cast<uint16_t>(m.index) == s.index;
}

void NotifyBlockChanged(const STKPTR& s, int blockId) {
    if (auto& notify = GetFrameQueries().notifyAllViews) notify(NOTIFY_BLOCK_CHANGED, s, blockId, 0);
}

// Whether a comma-separated list holds the code as a whole item.
bool ListHolds(std::string_view list, std::string_view code) {
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        if (list.substr(start, comma - start) == code) return true;
        start = comma + 1;
    }
    return false;
}

} // namespace

std::string AppendHiddenCode(const std::string& list, const std::string& code, bool* full) {
    *full = false;
    if (code.empty() || ListHolds(list, code)) return list;
    std::string out = list.empty() ? code : list + "," + code;
    if (out.size() >= kHideListRoom) {
        *full = true;
        return list;
    }
    return out;
}

// ---- the tab strip

void TReport::ShowTabsFullMessage() {
    plat::MessageBox(Handle(), "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ",
                     plat::kTitleInfo, plat::MB_ICONINFORMATION);
}

// ---- finding a security

void TReport::SelectStockRow(const STKPTR& s) {
    const int i = FindRowOf(s);
    if (i < 0) return;
    SelectGridRow(i + 1);
    DrawGrid1->SetTopRow(TopRowShowing(i + 1));
    attr.stock = s;
    DrawGrid1->Invalidate();
    DrawGrid1->update();
}

void TReport::LocateStock(STKPTR s) {
    if (tabCount <= 0 || !s.GetInfo()) return;
    if (FindRowOf(s) >= 0) {
        const int oldRow = DrawGrid1->Row();
        SelectGridRow(FindRowOf(s) + 1);
        attr.stock = s;
        if (DrawGrid1->TopRow() > DrawGrid1->Row() ||
            DrawGrid1->Row() >= DrawGrid1->TopRow() + DrawGrid1->VisibleRowCount()) {
            DrawGrid1->SetTopRow(TopRowShowing(DrawGrid1->Row()));
            DrawGrid1->Invalidate();
            DrawGrid1TopLeftChanged();
        } else {
            RepaintRows(DrawGrid1->Row(), oldRow);
        }
        return;
    }
    // A tab is selected and loaded as it stands: a drop-down group's tab offers no other block here.
    auto show = [this](int t) {
        Tabs->SetTabIndex(t);
        bool allow = true;
        TabsChange(false, t, allow);
    };
    auto load = [this, &s, &show](int t) {
        attr.stock = s;
        show(t);
        SelectStockRow(s);
        PostSubscriptionUpdate();
    };
    for (int t = 0; t < tabCount; ++t) {
        if (t == Tabs->TabIndex() && Tabs->TabIndex() >= 0) continue;
        const BLOCKINFO* b = TBlockGroup::FindBlock(tabBlockIds[t]);
        if (!b || !b->members) continue;
        for (int i = 0; i < b->Count(); ++i)
            if (SameStock(b->members[i], s)) {
                load(t);
                return;
            }
    }
    const int id = TBlockGroup::FindBlockOfStock(s);
    BLOCKINFO* b = id >= 0 ? TBlockGroup::FindBlock(id) : nullptr;
    if (!b) return;
    if (tabCount >= kMaxTabs) {
        // The last tab makes room; the first tab is shown meanwhile.
        show(0);
        --tabCount;
        attr.tabCount = static_cast<uint32_t>(tabCount);
        QStringList list = Tabs->Tabs;
        list.removeLast();
        Tabs->SetTabs(list);
    }
    tabBlockIds[tabCount] = attr.tabBlockIds[tabCount] = b->blockId;
    ++tabCount;
    attr.tabCount = static_cast<uint32_t>(tabCount);
    QStringList list = Tabs->Tabs;
    list << QString::fromUtf8(plat::GbkToUtf8(TabCaption(*b)).c_str());
    Tabs->SetTabs(list);
    load(tabCount - 1);
}

// ---- user blocks

void TReport::AddSelectedToBlock(int blockId) {
    const int r = DrawGrid1->Row();
    BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
    if (r < 1 || r > rowCount || !b || !b->members) return;
    const STKPTR s = RowStock(rows[r - 1]);
    bool present = false;
    for (int i = 0; i < b->Count() && !present; ++i)
        present = SameStock(b->members[i], s);
    // A full block takes no more members, quietly.
    if (!present && b->Count() < kMaxBlockMembers) {
        BLOCKMEMBER& m = b->members[b->Count()];
        std::memset(&m, 0, sizeof(m));
        m.market = s.market;
        m.cls = s.cls;
        m.index = static_cast<int16_t>(s.index);
        m.position = static_cast<uint16_t>(b->Count());
        b->memberCount = static_cast<int16_t>(b->Count() + 1);
        TBlockGroup::SaveUserBlocks();
    }
    // The views are told in every case: a list of the block shows it as it stands.
    NotifyBlockChanged(s, blockId);
}

void TReport::N9Click() {
    const int r = DrawGrid1->Row();
    if (!currentBlock || currentBlock->kind <= 4 || r < 1 || r > rowCount || !currentBlock->members) return;
    const STKPTR s = RowStock(rows[r - 1]);
    BLOCKINFO& b = *currentBlock;
    for (int i = 0; i < b.Count(); ++i) {
        if (!SameStock(b.members[i], s)) continue;
        std::memmove(&b.members[i], &b.members[i + 1],
                     sizeof(BLOCKMEMBER) * static_cast<size_t>(b.Count() - i - 1));
        b.memberCount = static_cast<int16_t>(b.Count() - 1);
        for (int k = 0; k < b.Count(); ++k)
            b.members[k].position = static_cast<uint16_t>(k);
        TBlockGroup::SaveUserBlocks();
        break;
    }
    const uint16_t seq = rows[r - 1].seq;
    std::memmove(&rows[r - 1], &rows[r], sizeof(ReportRow) * static_cast<size_t>(rowCount - r));
    --rowCount;
    for (int i = 0; i < rowCount; ++i)
        if (rows[i].seq > seq) --rows[i].seq;
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    if (rowCount > 0) {
        SelectGridRow(std::max(r - 1, 1));
        SetSecurityFromSelection();
        if (active) SendStockToOrderPanel();
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        PostSubscriptionUpdate();
    }
    ++requestCounter;
    DrawGrid1->Invalidate();
    DrawGrid1->update();
}

// ---- hidden codes

void TReport::H1Click() {
    const int r = DrawGrid1->Row();
    if (!currentBlock || currentBlock->kind > 4 || r < 1 || r > rowCount) return;
    const STKINFO* s = RowStock(rows[r - 1]).GetInfo();
    if (!s) return;
    const std::string name(currentBlock->name, strnlen(currentBlock->name, sizeof(currentBlock->name)));
    char hidden[kHideListRoom] = {};
    plat::IniReadString("Hide", name.c_str(), "", hidden, sizeof(hidden), HideCodeIni());
    bool full = false;
    const std::string list =
        AppendHiddenCode(hidden, std::string(s->code, strnlen(s->code, sizeof(s->code))), &full);
    // A full list is not extended; the row leaves the list all the same, until the tab is loaded again.
    if (!full && list != hidden) plat::IniWriteString("Hide", name.c_str(), list.c_str(), HideCodeIni());
    std::memmove(&rows[r - 1], &rows[r], sizeof(ReportRow) * static_cast<size_t>(rowCount - r));
    --rowCount;
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    SelectGridRow(std::min(r, std::max(rowCount, 1)));
    UpdateVertScrollBar();
    DrawGrid1->Invalidate();
    DrawGrid1->update();
    PostSubscriptionUpdate();
}

void TReport::W1Click() {
    if (!currentBlock || currentBlock->kind > 4) return;
    const std::string name(currentBlock->name, strnlen(currentBlock->name, sizeof(currentBlock->name)));
    plat::IniWriteString("Hide", name.c_str(), "", HideCodeIni());
    // The current tab is loaded again as it stands: a drop-down group's tab offers no other block here.
    bool allow = true;
    TabsChange(false, currentTab, allow);
}
