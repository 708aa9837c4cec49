// The quote board: one card per member of a chosen block at the right edge of the frame.
#include "mainframe/Mainform.h"

void TMFrame::MeasureQuoteBoard() {
    QuoteBoardColWidth = 120;
    QuoteBoardRowHeight = 80;
}
void TMFrame::LayoutQuoteBoard(bool fitWidth) {}
void TMFrame::RedrawQuoteBoardStock(uint32_t key) {}
void TMFrame::RefillQuoteBoard() {}
void TMFrame::DrawGrid1DrawCell(int col, int row, const plat::Rect& r, plat::Canvas& dc) {}
void TMFrame::DrawGrid1Click() {}
void TMFrame::DrawGrid1DblClick() {}
void TMFrame::N34Click() {}
void TMFrame::N110Click(int columns) {}
void TMFrame::Q1Click() {}
void TMFrame::N41Click() {}
void TMFrame::Splitter1Moved() {}
int TMFrame::QuoteBoardColumns() const {
    return DrawGrid1->ColCount();
}
