/*
 * Turns mouse input on the chart's panes into changes of one set of drawn lines and keeps that set
 * on disk. Load has to come first, since it fixes the key under which later saves are made. A
 * press places, grabs, drops or deletes a line, moves in between make the edited line follow the
 * pointer, and each finished change is saved at once. The caller passes the current pane
 * rectangles to the calls that need them, and a line is tied to its pane by the index in its
 * context.
 */
#include "chart/lines/LineLayer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Rows above a pane's chart area that PaneAt still counts as that pane: with top at 100, presses
// from row 83 on belong to it.
constexpr int kCaptionHeight = 17;

} // namespace

std::string TLineLayer::FilePath() const {
    return Path.empty() ? DrawnLineFilePath() : Path;
}

void TLineLayer::Load(const LineFileKey& key, const std::vector<CLineContext>& panes) {
    Key = key;
    Loaded = true;
    Set.Load(
        FilePath(), key,
        [&](const char* name) {
            // The first pane that shows an indicator of that name takes the line.
            for (size_t p = 0; p < panes.size(); ++p) {
                // When this callback is set it alone decides; the name comparison below is used
                // only without it.
                if (paneShowsIndex) {
                    if (paneShowsIndex(static_cast<int>(p), name)) return static_cast<int>(p);
                    continue;
                }
                const std::string shown = indexNameOf ? indexNameOf(static_cast<int>(p)) : std::string();
                if (!shown.empty() && strcasecmp(shown.c_str(), name) == 0) return static_cast<int>(p);
            }
            // No pane shows the indicator.
            return -1;
        },
        [&](int pane) {
            return pane >= 0 && pane < static_cast<int>(panes.size()) ? &panes[pane] : nullptr;
        });
}

bool TLineLayer::Save() {
    // Before Load there is no valid key, so nothing is written.
    if (!Loaded) return false;
    std::string error;
    const bool ok = Set.Save(FilePath(), Key, indexNameOf, &error);
    if (!ok && report) report(error, "错误");
    return ok;
}

void TLineLayer::Paint(plat::Canvas& dc, const std::vector<CLineContext>& panes) {
    // Contexts are refreshed before painting so that lines follow panes that were resized or
    // scrolled.
    Set.UpdateContexts([&](int pane) {
        return pane >= 0 && pane < static_cast<int>(panes.size()) ? &panes[pane] : nullptr;
    });
    Set.PaintAll(&dc);
}

int TLineLayer::PaneAt(int x, int y, const std::vector<CLineContext>& panes) const {
    for (size_t p = 0; p < panes.size(); ++p) {
        const plat::Rect& r = panes[p].Chart;
        if (x >= r.left && x <= r.right && y >= r.top - kCaptionHeight && y < r.bottom + 3)
            return static_cast<int>(p);
    }
    return -1;
}

void TLineLayer::Disarm() {
    const LineHooks& h = GetLineHooks();
    if (h.releaseToolButton) h.releaseToolButton();
    SetCurrentLineTool(-1);
}

// Returns true when the press was used up. PressMode tells what it began: -1 nothing, 0 an action
// already finished, 1 a placement still going on, 2 no line being moved after the grab or drop, 3
// a line held by its body, 6 a line held elsewhere.
bool TLineLayer::MouseDown(int x, int y, const std::vector<CLineContext>& panes) {
    PressMode = -1;
    const int pane = PaneAt(x, y, panes);
    if (pane < 0) return false;
    int tool = PlacingLineTool();
    // A line still being placed after its tool was raised keeps being placed.
    if (tool < 0 && Set.State == TLineSet::EDIT_PLACING && Set.EditedLine()) tool = Set.EditedLine()->Type;
    const bool deleteTool = CurrentLineTool() == LINE_TOOL_DELETE && GetLineHooks().toolBoxExists &&
                            GetLineHooks().toolBoxExists();
    if (tool < 0 && Set.Count() > 0) {
        // While a line is being edited the hit test is skipped, so a press anywhere in a pane
        // reaches GrabOrDrop and can drop it.
        if (Set.State == TLineSet::EDIT_IDLE) {
            const int hit = Set.HitTest({x, y}, nullptr);
            if (hit < 0) {
                for (auto& l : Set.Lines)
                    l->Selected = 0;
                return false;
            }
            if (deleteTool) {
                Set.Delete(hit);
                Save();
                Disarm();
                PressMode = 0;
                return true;
            }
            for (auto& l : Set.Lines)
                l->Selected = 0;
            Set.Lines[hit]->Selected = 1;
        }
        bool dropped = false;
        if (!Set.GrabOrDrop(x, y, nullptr, &dropped)) return false;
        if (dropped) Save();
        const TLine* grabbed = Set.State == TLineSet::EDIT_MOVING ? Set.EditedLine() : nullptr;
        PressMode = grabbed ? (grabbed->Current == LINE_HIT_BODY ? 3 : 6) : 2;
        return true;
    }
    // A full set takes no new line, but a placement already under way may go on.
    if (tool < 0 || (Set.Full() && Set.State != TLineSet::EDIT_PLACING)) return false;
    // These two kinds need the main pane, no overlays, and K, BAR or TWR as its indicator; without
    // indexNameOf the name is empty and they are refused. A refusal uses up the press but leaves
    // the tool armed for another try.
    if (tool == LINE_LRZONE || tool == LINE_LRCHANNEL) {
        const char* message = nullptr;
        const std::string main = indexNameOf ? indexNameOf(0) : std::string();
        if (pane != 0)
            message = "线性回归带和回归通道只能在主图上绘制。  ";
        else if ((overlaysShown && overlaysShown()) ||
                 (strcasecmp(main.c_str(), "K") != 0 && strcasecmp(main.c_str(), "BAR") != 0 &&
                  strcasecmp(main.c_str(), "TWR") != 0))
            message = "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ";
        if (message) {
            if (report) report(message, "提示");
            return true;
        }
    }
    // A copy, because the caller's panes are const and the pane index has to be filled in.
    CLineContext context = panes[pane];
    context.Pane = pane;
    switch (Set.Place(tool, context, x, y, nullptr)) {
    case TLineSet::PLACE_DONE:
        Disarm();
        Save();
        PressMode = 0;
        break;
    case TLineSet::PLACE_REFUSED:
        Disarm();
        PressMode = 0;
        break;
    case TLineSet::PLACE_PENDING:
        PressMode = 1;
        break;
    default:
        break;
    }
    return true;
}

bool TLineLayer::MouseMove(int x, int y, const std::vector<CLineContext>& panes) {
    (void)panes;
    if (Set.State == TLineSet::EDIT_IDLE) return false;
    // The pointer stays inside the line's pane for this move (and a moved line keeps its anchors there).
    if (const TLine* line = Set.EditedLine()) {
        const plat::Rect b = line->PointerBounds();
        // The bounds exclude right and bottom, so 10 to 200 allows x up to 199. Empty bounds are
        // skipped, since std::clamp requires its low limit not to exceed the high one.
        if (b.right > b.left && b.bottom > b.top) {
            x = std::clamp(x, b.left, b.right - 1);
            y = std::clamp(y, b.top, b.bottom - 1);
        }
    }
    Set.Follow(x, y, nullptr);
    return true;
}

bool TLineLayer::HitTest(int x, int y) const {
    return LineAt(x, y) >= 0;
}

int TLineLayer::LineAt(int x, int y) const {
    return Set.HitTest({x, y}, nullptr);
}

void TLineLayer::DeleteLine(int index) {
    // Takes the -1 that LineAt returns for no hit and does nothing.
    if (index < 0 || index >= Set.Count()) return;
    Set.Delete(index);
    Save();
}

void TLineLayer::DeletePane(int pane) {
    // Lines of the removed pane must go before the renumbering: with pane 2 removed, lines of pane
    // 3 become pane 2 and would otherwise be deleted too.
    Set.DeletePaneLines(pane);
    for (auto& l : Set.Lines)
        if (l->Context.Pane > pane) --l->Context.Pane;
    Save();
}

void TLineLayer::DeleteAll() {
    Set.DeleteAll();
    Save();
}

bool TLineLayer::DeleteAt(int x, int y) {
    const int hit = Set.HitTest({x, y}, nullptr);
    if (hit < 0) return false;
    // Another line being moved goes back where it was before the table closes up.
    if (Set.State == TLineSet::EDIT_MOVING && Set.Edited != hit) Set.Cancel();
    DeleteLine(hit);
    return true;
}

// Marks the line under the pointer as selected and clears the others, but not while a tool is
// placing or a line is being edited. True means at least one mark changed.
bool TLineLayer::Hover(int x, int y) {
    if (PlacingLineTool() >= 0 || Set.State != TLineSet::EDIT_IDLE) return false;
    const int hit = Set.HitTest({x, y}, nullptr);
    bool changed = false;
    for (int i = 0; i < Set.Count(); ++i) {
        const uint8_t want = i == hit ? 1 : 0;
        if (Set.Lines[i]->Selected != want) {
            Set.Lines[i]->Selected = want;
            changed = true;
        }
    }
    return changed;
}
