/*
 * Carries the chart's lines through their life: clicks add points until a line is placed, later
 * clicks grab and drop it, moves drag it, and records take it to and from the file. Edited and
 * State describe the one line in work and change together. Each line holds its own copy of its
 * pane's mapping, and its pixels follow from the anchors' time and price through that copy.
 */
#include "chart/lines/LineSet.h"

#include <algorithm>
#include <cstdint>

// The search runs from the front of the list, so of two crossing lines the older one answers. On a
// miss *part keeps what it held; part may be null.
int TLineSet::HitTest(plat::Point pt, int* part) const {
    for (int i = 0; i < Count(); ++i) {
        const int r = Lines[i]->HitTest(pt);
        if (r != -1) {
            if (part) *part = r;
            return i;
        }
    }
    return -1;
}

void TLineSet::PaintAll(plat::Canvas* dc) {
    for (auto& l : Lines) {
        if (l->State == LINE_STATE_PLACED)
            l->Paint(dc, l->Selected != 0);
        else
            l->Draw(dc, false);
    }
}

void TLineSet::UpdateContexts(const std::function<const CLineContext*(int pane)>& contextOf) {
    // A line whose pane gets no mapping keeps its old one. The copy replaces Pane as well, so the
    // mapping returned must carry the pane number it was asked for.
    for (auto& l : Lines)
        if (const CLineContext* c = contextOf(l->Context.Pane)) l->Context = *c;
}

void TLineSet::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    Lines.erase(Lines.begin() + index);
    Edited = -1;
    State = EDIT_IDLE;
}

void TLineSet::DeleteAll() {
    Lines.clear();
    Hidden.clear();
    Edited = -1;
    State = EDIT_IDLE;
}

void TLineSet::DeletePaneLines(int pane) {
    // Hidden records stay, as no pane shows them.
    std::erase_if(Lines, [pane](const std::unique_ptr<TLine>& l) { return l->Context.Pane == pane; });
    Edited = -1;
    State = EDIT_IDLE;
}

TLineSet::PlaceResult TLineSet::Place(int tool, const CLineContext& context, int x, int y, plat::Canvas* dc) {
    TLine* line = EditedLine();
    // A click continues the pending line only while the tool matches its kind; with another tool
    // the pending line is dropped and a new one begun.
    if (State != EDIT_PLACING || !line || line->Type != tool) {
        Cancel();
        // Tested after Cancel, so that the slot of a half-placed line just dropped counts as free.
        if (Full()) return PLACE_IGNORED;
        std::unique_ptr<TLine> made = CreateLineTool(static_cast<unsigned>(tool));
        if (!made) return PLACE_IGNORED;
        Lines.push_back(std::move(made));
        Edited = Count() - 1;
        line = Lines.back().get();
    }
    // The mapping is renewed at each click, because the chart may have scrolled or been rescaled
    // between two points of one line.
    line->Context = context;
    plat::Point pt{x, y};
    const bool outside = line->ClipToChart(pt, false);
    const bool acceptsOutside = tool == LINE_DDLINE || tool == LINE_DOT_DOT || tool == LINE_PLINE ||
                                tool == LINE_GUNSLINE || tool == LINE_SRLINE;
    if (outside && !acceptsOutside) {
        // A line still at anchor 0 is taken out again, which undoes the push above; one further
        // along stays and waits for a click inside.
        if (line->Current == 0 && line->State == LINE_STATE_PLACING) Delete(Edited);
        return PLACE_IGNORED;
    }
    if (!line->AddPoint(x, y, dc)) {
        // A refused point costs the whole line, its earlier points included.
        Delete(Edited);
        return PLACE_REFUSED;
    }
    if (line->State == LINE_STATE_PLACED) {
        Edited = -1;
        State = EDIT_IDLE;
        return PLACE_DONE;
    }
    State = EDIT_PLACING;
    return PLACE_PENDING;
}

bool TLineSet::GrabOrDrop(int x, int y, plat::Canvas* dc, bool* dropped) {
    if (dropped) *dropped = false;
    if (State == EDIT_MOVING) {
        TLine* line = EditedLine();
        if (!line) {
            State = EDIT_IDLE;
            return false;
        }
        // The drop is a further AddPoint. If it leaves the line unplaced, the move goes on, but
        // the click still counts as used.
        line->AddPoint(x, y, dc);
        if (line->State == LINE_STATE_PLACED) {
            Edited = -1;
            State = EDIT_IDLE;
            if (dropped) *dropped = true;
        }
        return true;
    }
    if (State != EDIT_IDLE) return false;
    int part = -1;
    const int i = HitTest({x, y}, &part);
    if (i < 0) return false;
    Edited = i;
    // Current must name the part hit before AddPoint, which starts the drag from it.
    Lines[i]->Current = part;
    Lines[i]->AddPoint(x, y, dc);
    State = EDIT_MOVING;
    return true;
}

bool TLineSet::Follow(int x, int y, plat::Canvas* dc) {
    TLine* line = EditedLine();
    if (!line || State == EDIT_IDLE) return false;
    const uint16_t t = line->Type;
    const bool levels =
        t == LINE_GOLDLINE || t == LINE_PERLINE || t == LINE_COMPLEXPERLINE || t == LINE_FABCYCLELINE;
    // Only dragging is handled here; level kinds still being placed fall through to the steps
    // below.
    if (levels && line->State != LINE_STATE_PLACING) {
        if (line->State == LINE_STATE_DRAGGING) {
            if (line->DragPart == 2) {
                line->MoveBy(x, y);
            } else if (line->Current >= 0 && line->Current < line->AnchorCount) {
                // Only pixels are written; Time and Price stay as they were, and Cancel needs them
                // to bring the anchor back.
                LINEANCHOR& a = line->Anchors[line->Current];
                a.X = x;
                a.Y = y;
                a.State = ANCHOR_MOVING;
            }
            line->RebuildPoints();
        }
        return true;
    }
    if (line->IsShapeKind()) {
        if (line->State == LINE_STATE_DRAGGING) line->MoveBy(x, y);
        return true;
    }
    // MoveTo has the canvas and draws the change itself, hence false: no new presentation is asked
    // for.
    line->MoveTo(x, y, dc);
    return false;
}

void TLineSet::Cancel() {
    TLine* line = EditedLine();
    if (line && line->State == LINE_STATE_PLACING) {
        Delete(Edited);
    } else if (line && line->State == LINE_STATE_DRAGGING) {
        for (LINEANCHOR& a : line->Anchors) {
            // Projecting the stored time and price again overwrites the pixels the drag left.
            line->Context.AnchorToScreen(a);
            a.State = ANCHOR_SET;
        }
        line->State = LINE_STATE_PLACED;
        line->DragPart = 0;
        line->Current = 0;
    }
    Edited = -1;
    State = EDIT_IDLE;
}

bool TLineSet::Save(const std::string& path, const LineFileKey& key,
                    const std::function<std::string(int pane)>& indexNameOf, std::string* error) const {
    std::vector<LKEEPER> records;
    for (const auto& l : Lines) {
        // An unfinished line is not stored; one being dragged is.
        if (l->State == LINE_STATE_PLACING) continue;
        const std::string name = indexNameOf ? indexNameOf(l->Context.Pane) : std::string();
        records.push_back(MakeLineRecord(*l, name.c_str(), key));
    }
    records.insert(records.end(), Hidden.begin(), Hidden.end());
    return SaveDrawnLines(path, key, records, error);
}

void TLineSet::Load(const std::string& path, const LineFileKey& key,
                    const std::function<int(const char* indexName)>& paneOf,
                    const std::function<const CLineContext*(int pane)>& contextOf) {
    DeleteAll();
    for (const LKEEPER& r : LoadDrawnLines(path, key, SIZE_MAX)) {
        // One byte more than the field, so that a name filling all 16 bytes still ends in a zero.
        char name[17] = {};
        std::copy(r.IndexName, r.IndexName + 16, name);
        const int pane = paneOf ? paneOf(name) : 0;
        std::unique_ptr<TLine> line = pane >= 0 ? LineFromRecord(r) : nullptr;
        // Records without a pane, of a kind that yields no line, or beyond the limit go to Hidden,
        // so the next Save writes them back.
        if (!line || Full()) {
            Hidden.push_back(r);
            continue;
        }
        if (const CLineContext* c = contextOf ? contextOf(pane) : nullptr) line->Context = *c;
        // Set after the copy, which overwrites Pane. The anchors need the finished context, and
        // RebuildPoints needs the projected anchors.
        line->Context.Pane = pane;
        for (LINEANCHOR& a : line->Anchors)
            line->Context.AnchorToScreen(a);
        line->RebuildPoints();
        Lines.push_back(std::move(line));
    }
}
