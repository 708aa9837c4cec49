// A page with one quote list pane over the test markets, with colours that tell the cell roles apart.
#pragma once

#include "QuoteListFixture.h"
#include "foundation/UtilData.h"
#include "platform/Window.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QImage>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qlt {

// Rebuilds the colour channel by channel. qRgb sets alpha to 255, so the result can be compared
// directly with a pixel of the RGB32 image that Shot returns.
inline QRgb Px(plat::Color c) {
    return qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

// Colour numbers count from 1 and the table from 0: Colour(25) reads colors[24], which
// SetListColours fills with pure blue. The mask keeps the three colour bytes.
inline plat::Color Colour(int n) {
    return static_cast<plat::Color>(DisplaySettings.colors[n - 1]) & 0xFFFFFF;
}

// Distinct colours for the roles the list paints with; black and white stay free for text.
inline void SetListColours() {
    const std::vector<std::pair<int, plat::Color>> roles = {
        {17, plat::Rgb(0, 0, 40)},      {18, plat::Rgb(200, 200, 0)},   {19, plat::Rgb(0, 220, 0)},
        {20, plat::Rgb(230, 230, 230)}, {21, plat::Rgb(255, 60, 60)},   {22, plat::Rgb(180, 180, 255)},
        {23, plat::Rgb(255, 255, 0)},   {25, plat::Rgb(0, 0, 255)},     {26, plat::Rgb(60, 60, 60)},
        {34, plat::Rgb(50, 50, 80)},    {36, plat::Rgb(0, 255, 255)},   {37, plat::Rgb(255, 0, 255)},
        {38, plat::Rgb(255, 128, 0)},   {39, plat::Rgb(128, 255, 128)}, {42, plat::Rgb(255, 255, 254)},
        {47, plat::Rgb(255, 220, 120)}, {48, plat::Rgb(120, 220, 255)}, {49, plat::Rgb(200, 160, 255)},
        {50, plat::Rgb(160, 255, 160)}, {63, plat::Rgb(0, 0, 60)},      {64, plat::Rgb(40, 40, 120)}};
    for (auto [n, c] : roles)
        DisplaySettings.colors[n - 1] = c;
    // Unlike the colour numbers above, these font numbers index the table directly, with no step
    // down by one.
    for (int f : {11, 12, 13}) {
        FontEntry& e = DisplaySettings.fonts[f];
        e = FontEntry{};
        // Copies the six letters without a closing null; the end of the name rests on the entry
        // having been reset just before.
        std::memcpy(e.face, "SimSun", 6);
        e.size = 14;
    }
}

// A drop-down block group of `count` blocks named T01, T02, ..., block i holding member i (in turn) of the
// block `from`; their ids, fewer when the block table is full.
inline std::vector<int> AddDropDownGroup(int count, int from) {
    // The new group takes the first free slot, and its id equals that slot's index because the
    // count is raised only as the id is read.
    BLOCKGROUP& group = g_BlockGroups[g_BlockGroupCount];
    std::memset(&group, 0, sizeof(group));
    group.id = static_cast<int16_t>(g_BlockGroupCount++);
    group.kind = GROUP_TYPED;
    // The block must exist and have at least one member, since its count is the divisor when
    // members are dealt out below.
    const BLOCKINFO* all = TBlockGroup::FindBlock(from);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        BLOCKINFO* b = TBlockGroup::NewBlock();
        if (!b) break;
        b->groupId = group.id;
        b->kind = BLOCK_TYPED;
        b->position = static_cast<int16_t>(i);
        std::snprintf(b->name, sizeof(b->name), "T%02d", i + 1);
        // Members are dealt out in turn: from a block of four, the fifth new block (i = 4) holds
        // member 0 again.
        b->members[0] = all->members[i % all->Count()];
        b->memberCount = 1;
        b->market = all->market;
        group.blockIds[group.count++] = b->blockId;
        ids.push_back(b->blockId);
    }
    return ids;
}

// Owns the page and the receiver window that stands in for the frame. The report pointer belongs
// to the page and dies with it. Settings, layouts and hooks are global, so a second page built
// while one lives takes over the frame hook.
class ReportPage {
public:
    // A page whose one pane shows a quote list with the given tabs, the first one current.
    ReportPage(const std::vector<int>& tabs, int width = 640, int height = 300) {
        SetListColours();
        SelectedRowParam = 1;
        BSZoom2Value = 0;
        CurrentRowZoom = 1.0f;
        // Layouts are shared between lists, so those left by an earlier page are dropped before
        // this one loads.
        FreeColumnLayouts();
        RegisterQuoteListViews();
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam) {
            if (msg == WM_UPDATE_SUBSCRIPTION) ++subscriptionUpdates;
            return plat::LResult(0);
        });
        // Set before the page exists, so that updates posted while the list loads reach the
        // counter too.
        GetPaneFrameHooks().frame = frame_;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(width, height);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        a.Clear();
        a.viewType = VIEW_TYPE_REPORT;
        a.stock = STKPTR();
        a.zoom = 1;
        a.topRowOrDays = -1;
        a.tabCount = static_cast<uint32_t>(tabs.size());
        for (size_t i = 0; i < tabs.size(); ++i)
            a.tabBlockIds[i] = static_cast<uint16_t>(tabs[i]);
        a.currentBlock = tabs.empty() ? 0 : tabs[0];
        TMultiViewChild* first = page->panes.GetAt(0);
        first->paneData->tabCount = 0;
        first->paneData->columnCount = 0;
        report = dynamic_cast<TReport*>(page->ReplaceView(first->node, a, 0, 0, 0));
        // Loading finishes through the message loop, hence the wait of up to two seconds. The cast
        // above gives null for another kind of view, so the pointer is tested first.
        plat::RunUntil([this] { return report && report->ready; }, 2000);
        plat::ProcessPendingMessages();
    }
    // The page goes first, while its hooks and frame window still exist. The hooks are cleared
    // before the window is destroyed, so they never name a dead handle.
    ~ReportPage() {
        page.reset();
        GetPaneFrameHooks() = PaneFrameHooks();
        GetReportFrameHooks() = ReportFrameHooks();
        plat::DestroyWindow(frame_);
        FreeColumnLayouts();
    }
    QImage Shot() const {
        // The grid keeps an image of itself; invalidating it first makes the shot show the present
        // values.
        report->DrawGrid1->Invalidate();
        return report->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The middle left of a cell, in the pane's coordinates.
    QPoint CellPoint(int col, int row) const {
        // Two pixels inside the left edge, so that a pixel read here tends to hit the cell's
        // ground and not its text.
        int x = report->DrawGrid1->ColLeft(col), y = report->DrawGrid1->RowTop(row);
        return QPoint(x + 2, y + report->DrawGrid1->RowHeights(row) / 2);
    }
    // Gives the position in the page's column order, which is also the grid column, or -1 when the
    // list lacks that column.
    int ColumnOf(int id) const {
        for (uint32_t i = 0; i < report->attr.columnCount; ++i)
            if (report->attr.columnIds[i] == id) return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<TMultiViewMain> page;
    TReport* report = nullptr;
    int subscriptionUpdates = 0;

private:
    plat::WndHandle frame_ = 0;
};

} // namespace qlt
