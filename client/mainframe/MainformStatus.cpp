// The status bar's panels: index strip, news ticker, page name, connection indicator and clock; and the
// frame's resize handling of the windows that depend on its size.
#include "mainframe/Mainform.h"

void TMFrame::Panel2Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, 0);
}
void TMFrame::Panel1Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, 0);
}
void TMFrame::Panel3Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, 0);
}
void TMFrame::Panel5Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, 0);
}
void TMFrame::Panel6Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, 0);
}
void TMFrame::DrawIndexSlot(int slot, plat::Canvas& dc, const plat::Rect& r) {}
void TMFrame::Panel2DblClick(int x) {}
void TMFrame::Panel1DblClick(int x) {}
void TMFrame::Panel3Click() {}
void TMFrame::FormResize() {}
