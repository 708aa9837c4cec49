// Steps of the end-to-end tests of the options: the login that waits for the option chains, and the
// T-quote board from the page menu.
#pragma once

#include "E2eHarness.h"
#include "mainframe/Mainform.h"
#include "options/OptionsDataCenter.h"
#include "options/gui/Repttstlform.h"

namespace e2e::options {

// The T-quote board once it is loaded with rows; null before.
inline TReportTStl* Board(e2e::Driver& d) {
    return d.Find<TReportTStl>([](TReportTStl* b) { return b->loaded && b->model.RowCount() > 0; });
}

// Logs in and waits for the frame and the option chains; the frame (null, with a failure, without them).
inline TMFrame* LogInToTheOptionChains(e2e::Driver& d) {
    d.Login("demo", "demo123");
    TMFrame* f = d.WaitForFrame();
    if (!f || !d.WaitFor("the option chains", [&] {
            return GetOptionsDataCenter() && !GetOptionsDataCenter()->GetUnderlyingNames().empty();
        }))
        return nullptr;
    return f;
}

// The board from the page menu (页面 → 期权报价); null, with a failure, when it does not come.
inline TReportTStl* OpenBoard(e2e::Driver& d, TMFrame* f) {
    TReportTStl* board = nullptr;
    if (!d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}) ||
        !d.WaitFor("the T-quote board", [&] { return (board = Board(d)) != nullptr; }))
        return nullptr;
    return board;
}

} // namespace e2e::options
