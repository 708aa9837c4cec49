// Steps of the end-to-end tests that go through the kinds of pane: what each kind is called, the menu path
// that turns the active pane into it, whether a pane is of it, and the first quote list's rows waited for.
#pragma once

#include "E2eHarness.h"

#include "chart/Dynform.h"
#include "views/Mvchild.h"

#include <string>
#include <vector>

namespace e2e::panes {

enum class Kind { List, Trend, Tick, KLine, TQuote, News };

inline const char* KindName(Kind k) {
    switch (k) {
    case Kind::List:
        return "quote list";
    case Kind::Trend:
        return "intraday chart";
    case Kind::Tick:
        return "tick chart";
    case Kind::KLine:
        return "K-line chart";
    case Kind::TQuote:
        return "T-quote board";
    case Kind::News:
        return "news pane";
    }
    return "";
}

// What the user does to bring the active pane to a kind.
inline std::vector<std::string> RecipeOf(Kind k) {
    switch (k) {
    case Kind::List:
        return {"页面", "报价画面(&P)"};
    case Kind::Trend:
        return {"页面", "分时图(&M)"};
    case Kind::Tick:
        return {"页面", "闪电图(&T)"};
    case Kind::KLine:
        return {"页面", "K 线图(&K)"};
    case Kind::TQuote:
        return {"页面", "期权报价(&O)"};
    case Kind::News:
        return {"新闻", "即时新闻"};
    }
    return {};
}

inline bool IsKind(TMultiViewChild* p, Kind k) {
    if (!p) return false;
    switch (k) {
    case Kind::List:
        return p->attr.viewType == VIEW_TYPE_REPORT;
    case Kind::Trend:
    case Kind::Tick: {
        auto* t = dynamic_cast<TRendForm*>(p);
        if (!t) return false;
        return k == Kind::Tick ? t->TickChartShown() : t->attr.viewFlags == 0;
    }
    case Kind::KLine:
        return p->attr.viewType == VIEW_TYPE_TECH;
    case Kind::TQuote:
        return p->attr.viewType == VIEW_TYPE_TSTL;
    case Kind::News:
        return p->attr.viewType == VIEW_TYPE_NEWS;
    }
    return false;
}

// Waits (bounded) for a shown quote list with its rows; false (and a failure) when none comes.
inline bool WaitForAQuoteList(e2e::Driver& d) {
    return d.WaitFor("a quote list with its rows", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (p->isVisible() && p->attr.viewType == VIEW_TYPE_REPORT && p->ready) return true;
        return false;
    });
}

} // namespace e2e::panes
