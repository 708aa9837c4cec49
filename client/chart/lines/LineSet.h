// The drawn lines of one chart (at most kMaxDrawnLines): the line table, the line being placed or moved,
// and the chart's mouse steps that concern lines (place with a tool, grab, follow, drop, delete), their
// painting and their file. The chart supplies each pane's CLineContext and the first indicator name of
// each pane; everything else about lines lives here.
#pragma once

#include "chart/lines/Line.h"
#include "chart/lines/LineFile.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLineSet {
public:
    enum EditState { EDIT_IDLE = 0, EDIT_PLACING = 1, EDIT_MOVING = 2 };
    // What a click with a tool did.
    enum PlaceResult { PLACE_IGNORED = 0, PLACE_PENDING = 1, PLACE_DONE = 2, PLACE_REFUSED = 3 };

    std::vector<std::unique_ptr<TLine>> Lines;
    int Edited = -1; // index of the line being placed or moved, -1 none
    int State = EDIT_IDLE;
    // Stored lines of this chart that no pane shows now (their indicator is not on the chart): kept and
    // written back with every save, so they are never lost without the user deleting them.
    std::vector<LKEEPER> Hidden;

    int Count() const { return static_cast<int>(Lines.size()); }
    bool Full() const { return Count() >= kMaxDrawnLines; }
    TLine* EditedLine() const { return Edited >= 0 && Edited < Count() ? Lines[Edited].get() : nullptr; }

    // The first line hit at pt (list order): its index and the hit part (anchor index or LINE_HIT_BODY).
    int HitTest(plat::Point pt, int* part) const;
    // Placed lines through Paint, the one being placed or moved through Draw.
    void PaintAll(plat::Canvas* dc);
    // Gives every line its pane's mapping.
    void UpdateContexts(const std::function<const CLineContext*(int pane)>& contextOf);

    void Delete(int index);
    // Every line, the hidden ones too.
    void DeleteAll();
    void DeletePaneLines(int pane);

    // A left click with a drawing tool (kind code) armed in a pane with that mapping.
    PlaceResult Place(int tool, const CLineContext& context, int x, int y, plat::Canvas* dc);
    // A left click without a tool: grabs the line under the point (true), or drops the one being moved
    // (true; *dropped set). False when the click concerns no line.
    bool GrabOrDrop(int x, int y, plat::Canvas* dc, bool* dropped);
    // A mouse move while a line is placed or moved; true when the chart is to be presented again (the
    // level kinds and shapes are redrawn by the chart rather than with XOR).
    bool Follow(int x, int y, plat::Canvas* dc);
    // Ends any placing or moving: a line being placed is dropped, a moved one goes back to its anchors.
    void Cancel();

    // The file: the lines of key replaced by this set's (indexNameOf gives a pane's first indicator).
    bool Save(const std::string& path, const LineFileKey& key,
              const std::function<std::string(int pane)>& indexNameOf, std::string* error) const;
    // Replaces the set by the key's lines; a line goes into the first pane (paneOf) that shows its
    // indicator, and is skipped when none does.
    void Load(const std::string& path, const LineFileKey& key,
              const std::function<int(const char* indexName)>& paneOf,
              const std::function<const CLineContext*(int pane)>& contextOf);
};
