// What the stop dialog edits: a private copy of one position's stop list, topped up with rows without
// prices for the lots no entry covers, cell edits checked against the last price, saved back into the
// shared list. The dialog's widgets show it (StopOrderDialog).
#pragma once

#include "trading/orders/StopOrders.h"

#include <string>
#include <vector>

// Warnings of the dialog (the texts of StopDialogWarningText).
enum StopDialogWarning {
    STOPWARN_NONE = 0,
    STOPWARN_STOP_BELOW = 1,
    STOPWARN_STOP_ABOVE = 2,
    STOPWARN_PROFIT_ABOVE = 3,
    STOPWARN_PROFIT_BELOW = 4,
    STOPWARN_NO_LAST = 5,
    STOPWARN_TRIMMED = 6,
    STOPWARN_ADDED = 8,
};
const char* StopDialogWarningText(int warning);

enum StopDialogUnit { STOPUNIT_AUTO = 0, STOPUNIT_ONE = 1, STOPUNIT_DEFAULT = 2 };

class StopDialogModel {
public:
    StopDialogModel();
    ~StopDialogModel();
    StopDialogModel(const StopDialogModel&) = delete;
    StopDialogModel& operator=(const StopDialogModel&) = delete;

    // Binds the row and copies its list; the unit becomes automatic and the copy is topped up.
    void SetPosition(InvestorPosition_Lite* row);
    InvestorPosition_Lite* Row() const { return row_; }
    void Rebind(InvestorPosition_Lite* row) { row_ = row; }
    double tick = 0;
    int defaultUnit = 0;
    StopDialogUnit unit = STOPUNIT_AUTO;

    // The position's lots (every row of its security, direction and hedge).
    int PositionQuantity() const;
    double LastPrice() const;
    int Decimals() const;
    // Top-up: placeholder rows for the uncovered lots (removeEmpty: empty rows go first).
    void TopUp(bool removeEmpty);
    const StopOrderPointer& Copy() const { return *copy_; }
    StopOrder* EntryAt(int index) const;
    // The six cells of an entry as shown.
    std::vector<std::string> Cells(const StopOrder& e) const;
    std::string Title() const;

    // Cell edits of the entry at index; the warning that refused one (STOPWARN_NONE when taken).
    void SetQuantity(int index, int quantity);
    int MaxQuantity(int index) const;
    int SetStop(int index, double price);
    int SetTrailing(int index, double distance);
    int SetProfit(int index, double price);
    void SetValidity(int index, bool dayOnly);
    // A price step from the editor's value (up d = +1, down -1); trailing steps do not start at the last.
    double Step(double value, int d, bool fromLast) const;

    // Save: the error text (UTF-8) when a price stands on the wrong side of the last price, else empty
    // after the entries went into the shared list and its file.
    std::string Save();
    void DeleteAll();
    // A fill of a position while the dialog is open: false when it is not the dialog's; close is set when
    // the dialog must close; warning is what to show; refill (when given) is set when the copy changed, so
    // that the list is refilled and an open cell edit abandoned.
    bool FillList(const InvestorPosition_Lite& row, const StopOrder* added, bool* close, int* warning,
                  bool* refill = nullptr);

private:
    InvestorPosition_Lite* row_ = nullptr;
    StopOrderPointer* copy_ = nullptr;
};

// The dialog open now, null while none is.
StopDialogModel* OpenStopDialog();
void SetOpenStopDialog(StopDialogModel* model);
