// The keyboard search pop-up 智能键盘: a typed code, name, pinyin initials, hot-key text, indicator or
// page number lists what matches; Enter (or a double click) picks the selected entry for the frame.
#pragma once

#include "controls/Gridbase.h"
#include "controls/Xpedit.h"
#include "quotelist/SmartSearch.h"
#include "views/ViewRecords.h"

#include <QDialog>

#include <functional>

// What the frame reads after the pop-up closes.
struct _op_rlt_ {
    bool accepted = false;
    uint16_t action = 0;    // 1 show a security or apply an indicator, 2 open a page, 3 run a hot key
    uint16_t entryKind = 0; // SmartEntryKind of the chosen entry
    int32_t index = 0;      // hot-key row or page number
    VIEW_ATTR_15 attr{};    // view type in; the chosen security or indicator name out
};

class TSmartKB : public QDialog {
public:
    explicit TSmartKB(QWidget* frame);

    bool Search(const std::string& textGbk);
    // Starts a showing: an empty edit that receives the typed character.
    void Begin(uint32_t character);

    controls::TXPEdit* Edit1 = nullptr;
    controls::TGridBase* DrawGrid1 = nullptr;
    _op_rlt_ result;
    InitialsTable initials;
    SmartResult found;
    // The lists besides the market store (the frame's hot-key table, the indicator library, the pages).
    std::function<SmartSources()> sources;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Edit1Change();
    bool Edit1KeyDown(int key);
    void Accept();
    void FitColumns();
    void DrawGrid1DrawCell(int col, int row, const plat::Rect& r, uint32_t state, plat::Canvas& dc);
    std::string CellText(int col, int row) const;
    SmartSources current_;
    // Set while a list key is handed to the list (Edit1KeyDown).
    bool handingToList_ = false;
};

// The pop-up the frame made at start-up (null before and after).
TSmartKB*& KeyboardSearchPopup();
