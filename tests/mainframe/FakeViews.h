// Content views for the frame's command tests: a view of any type that writes every operation the
// frame asks of it into a log.
#pragma once

#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <string>
#include <vector>

// These short names become part of the tokens that tests compare, as the prefix of a fake view's
// log entries and in the active-view token. A type without a name gives a question mark.
inline const char* ShortName(int type) {
    switch (type) {
    case VIEW_TYPE_TREND: return "trend";
    case VIEW_TYPE_TECH: return "tech";
    case VIEW_TYPE_REPORT: return "report";
    case VIEW_TYPE_NEWS: return "news";
    case VIEW_TYPE_F10: return "f10";
    case VIEW_TYPE_INTESORT: return "rank";
    case VIEW_TYPE_TSTL: return "tquote";
    case VIEW_TYPE_EXINFO: return "exinfo";
    case VIEW_TYPE_NONE: return "empty";
    default: return "?";
    }
}

// A content view of one type with every operation the frame may ask of it, each written to the log.
class FakeView : public TChildView, public FrameCommandTarget {
public:
    FakeView(TMultiViewMain* page, int type, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
             PaneNode* node, std::vector<std::string>* log)
        : TChildView(page, a, data, hist, node), log_(log) {
        // The attributes may be null, in which case the base class's state stays. The type is set
        // afterwards either way, so the view always reports the type it was registered for.
        if (a) attr = *a;
        attr.viewType = static_cast<int16_t>(type);
        name_ = ShortName(type);
    }
    int Notify(int code, STKPTR, int, intptr_t) override {
        // Only these two notifications are logged. The others are swallowed, so they do not
        // clutter the expected tokens.
        if (code == NOTIFY_SHOW_STOCK || code == NOTIFY_INFO_MINE) Log("notify:" + std::to_string(code));
        return 0;
    }
    // The answer is true even when the view has no stock, so a caller has to look at the pointer
    // itself.
    bool SelectedStock(STKPTR* s) const override {
        *s = attr.stock;
        return true;
    }
    bool BackToNewsList() override { return Log("BackToNewsList"); }
    bool ExecCommand(int c) override { return Log("ExecCommand:" + std::to_string(c)); }
    bool RefreshData() override { return Log("RefreshData"); }
    bool AddToBlock(int32_t b) override { return Log("AddToBlock:" + std::to_string(b)); }
    bool ToggleInfoPanel() override { return Log("ToggleInfoPanel"); }
    bool ToggleOverlay() override { return Log("ToggleOverlay"); }
    // The period code is a byte, but to_string widens it to int, so the log shows a number and not
    // a character.
    bool ChangePeriod(uint8_t c) override { return Log("ChangePeriod:" + std::to_string(c)); }
    bool Arbitrage() override { return Log("Arbitrage"); }
    bool ToggleLineTool() override { return Log("ToggleLineTool"); }
    bool IndexManager() override { return Log("IndexManager"); }
    bool ToggleFlipAxis() override { return Log("ToggleFlipAxis"); }
    bool SetAdjustMode(int t) override { return Log("SetAdjustMode:" + std::to_string(t)); }
    bool HistoryRecall(int t) override { return Log("HistoryRecall:" + std::to_string(t)); }
    bool AddIndicator(const std::string& n) override { return Log("AddIndicator:" + n); }
    bool ShowPriceVolume() override { return Log("ShowPriceVolume"); }
    bool DeleteAllLines() override { return Log("DeleteAllLines"); }
    bool SetLineToolChecked(bool on) override { return Log(std::string("LineTool:") + (on ? "1" : "0")); }
    // SetAdjustMode only logs and does not change this value. A test that needs another mode sets
    // the field directly.
    int AdjustMode() const override { return adjustMode; }
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
        // Messages are noted first and then still passed to the base class, so the view behaves as
        // usual.
        if (msg == plat::WM_NCMOUSEMOVE) Log("ncmousemove");
        if (msg == plat::WM_KEYDOWN && (w < 16 || w > 18)) Log("keydown:" + std::to_string(w)); // not modifiers
        return TChildView::WndProc(msg, w, l);
    }
    int adjustMode = 0;

private:
    // Returning true lets each override log and report success in one expression. A trend view
    // asked for period 3 writes trend.ChangePeriod:3.
    bool Log(const std::string& what) {
        log_->push_back(name_ + "." + what);
        return true;
    }
    // The log is borrowed from the creator and shared by the views, so it must outlive them. Its
    // order is the order of the calls across all of them.
    std::vector<std::string>* log_;
    std::string name_;
};

