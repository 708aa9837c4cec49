// A main frame on a temporary program folder with two small markets, message boxes answered by the
// test, and logging panes that record what the frame tells them.
#pragma once

#include "ProgramFolder.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "marketdata/DateTime.h"
#include "marketdata/MarketData.h"
#include "network/LoginThread.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef XEMO_CFG_DIR
// Used only when the build defines no folder. It is relative, so it resolves against the working
// directory, and the copies in SetUp throw when the files are not found there.
#define XEMO_CFG_DIR "cfg"
#endif

// A content view that logs the frame's calls and collects the securities it is given.
class LoggingPane : public TMultiViewChild {
public:
    // A null a leaves attr as the base constructor set it.
    LoggingPane(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* d, EArray<VIEW_ATTR_15>* h,
                PaneNode* n)
        : TMultiViewChild(page, d, h, n) {
        if (a) attr = *a;
    }
    // The entry is written before onTimer runs, so anything the callback logs comes after it. The
    // name is read at each call: a pane renamed later logs under its new name from then on.
    int Notify(int code, STKPTR stock, int param, intptr_t extra) override {
        if (log)
            log->push_back(name + (code == NOTIFY_QUOTE   ? ":quote"
                                   : code == NOTIFY_TIMER ? ":timer"
                                                          : ":other"));
        if (code == NOTIFY_TIMER && onTimer) onTimer(param);
        if (code == NOTIFY_QUOTE) ++quotes;
        return 0;
    }
    // Keeps the quotes of a turn as they came (and hands them to Notify as the base does).
    void NotifyQuotes(const QuoteTurn& turn) override {
        // Copied before the base passes the turn on, so heard already holds the whole turn when
        // Notify runs for its quotes.
        heard.insert(heard.end(), turn.begin(), turn.end());
        TMultiViewChild::NotifyQuotes(turn);
    }
    // The limit counts what is already in the list, not this pane's share: a list that arrives
    // with 256 entries gets nothing from here.
    void CollectSubscriptions(EArray<STKMS>* list) override {
        for (const STKPTR& s : shows) {
            if (list->GetCount() >= 256) return;
            TMFrame::AddSubscription(list, s);
        }
    }
    std::string name;
    // Not owned: the vector has to outlive the pane, and null turns logging off.
    std::vector<std::string>* log = nullptr;
    std::function<void(int)> onTimer;
    std::vector<STKPTR> shows;
    std::vector<QuoteChange> heard;
    int quotes = 0;
};

// SetUp builds no frame; a test calls StartFrame when its settings are in place. The message box
// hook and the view factory capture the fixture, so TearDown has to take both back before it goes.
class FrameCoreFixture : public ::testing::Test {
protected:
    struct Box {
        std::string text, title;
        uint32_t style;
    };

    void SetUp() override {
        pf.UseUserFolder();
        for (const char* f : {"qzpage0.qpg", "Default.qpg", "Setting.ini", "defui.ini", "clrfont.ini"})
            std::filesystem::copy_file(std::string(XEMO_CFG_DIR) + "/" + f, pf.Cfg() + f,
                                       std::filesystem::copy_options::overwrite_existing);
        // Both caches outlast a single test. They are dropped after the copies so that the next
        // read comes from this test's folder.
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        SetMarketUserPath(pf.User());
        InstallMarkets();
        plat::SetMessageBoxHook([this](const std::string& text, const std::string& title, uint32_t style) {
            boxes.push_back({text, title, style});
            // Scripted answers are used up from the front, one per box, whatever buttons the box
            // has.
            if (!answers.empty()) {
                int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }
            // The low four bits of the style name the button set, so icon flags do not disturb the
            // comparison. Without a scripted answer a yes/no question gets No and the rest get OK.
            const uint32_t b = style & 0xF;
            return b == plat::MB_YESNO || b == plat::MB_YESNOCANCEL ? int(plat::IDNO) : int(plat::IDOK);
        });
        RegisterViewClass(VIEW_TYPE_REPORT,
                          [this](TMultiViewMain* p, const VIEW_ATTR_15* a, MVCDATA_16* d,
                                 EArray<VIEW_ATTR_15>* h, PaneNode* n) -> TMultiViewChild* {
                              auto* v = new LoggingPane(p, a, d, h, n);
                              // Taken when the pane is created, so a paneLog set later does not
                              // reach this pane by itself. timerLog is looked up at each timer
                              // call and may be set at any time.
                              v->log = paneLog;
                              v->onTimer = [this](int sub) {
                                  if (timerLog) timerLog(sub);
                              };
                              return v;
                          });
    }

    void TearDown() override {
        // The frame goes first, while the clients and markets it works with still exist.
        StopFrame();
        RegisterViewClass(VIEW_TYPE_REPORT, nullptr);
        GetFrameSeams() = FrameSeams();
        plat::SetMessageBoxHook({});
        DeleteInfoClient();
        DeletePushClient();
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 0;
        // Comes after the clients are deleted, because a link's reading thread may look at the
        // clock until then. A clock set by a test must live until this point.
        plat::SetClockSource(nullptr);
    }

    // Market 0: futures (type 1, code 7000) with six contracts; market 1: type 2 (code 1000), two.
    void InstallMarkets() {
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 2;
        MarketTable.info[0] = Info(7000, 1, "TF");
        MarketTable.info[1] = Info(1000, 2, "SH");
        // Each market is given a pointer to its table entry, so the entries are filled in first.
        for (int i = 0; i < 2; ++i)
            MarketTable.markets[i] = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        for (const char* code : {"CU2601", "CU2602", "AL2601", "ZN2601", "AU2606", "AG2606"})
            Add(0, code);
        for (const char* code : {"600000", "600001"})
            Add(1, code);
        for (int i = 0; i < 2; ++i)
            MarketTable.markets[i]->status = 2;
    }
    static MKINFO Info(int16_t code, uint8_t type, const char* shortName) {
        MKINFO m{};
        m.marketCode = code;
        m.marketType = type;
        std::strncpy(m.name, shortName, sizeof(m.name) - 1);
        std::memcpy(m.shortName, shortName, std::strlen(shortName));
        m.zoneHours = 8;
        m.capacity = 16;
        // As minutes of the day, 540 is 9:00 and 900 is 15:00; the single class segment below
        // covers the same span.
        m.openMinute = 540;
        m.closeMinute = 900;
        std::memcpy(m.ext, "qz", 2);
        // Takes slot 0 and leaves classCount at 1; the classIndex 0 that Add writes refers to this
        // class.
        STKCLASS& k = m.classes[m.classCount++];
        k.classCode = 100;
        k.segmentCount = 1;
        k.segmentStart[0] = 540;
        k.segmentEnd[0] = 900;
        return m;
    }
    // Appends at the market's current count, so the market must exist already. The index is stored
    // before the count moves on: ZN2601, the fourth contract added, gets 3.
    static void Add(int market, const char* code) {
        TMarketData& md = *MarketTable.markets[market];
        STKINFO& s = md.stkInfo[md.count];
        s.classIndex = 0;
        std::strncpy(s.code, code, sizeof(s.code) - 1);
        std::strncpy(s.name, code, sizeof(s.name) - 1);
        s.divisor = 100;
        s.marketIndex = static_cast<uint8_t>(market);
        s.securityIndex = md.count;
        ++md.count;
    }

    void StartFrame(bool show = true) {
        FrameStartOptions o;
        o.title = "测试终端";
        o.unattended = true;
        // Stands in for the login and leaves the loader untouched. loginResult is read when the
        // login runs, so a test sets it before StartFrame.
        o.runLogin = [this](QWidget*, int, std::unique_ptr<TDataIO>*) { return loginResult; };
        frame = std::make_unique<TMFrame>(o);
        frame->FormCreate();
        if (show && !frame->ClosingSilently) {
            frame->show();
            plat::ProcessPendingMessages();
        }
        // Drops the boxes of the start-up, so a test sees only its own. Answers they used up are
        // not put back.
        boxes.clear();
    }
    // Does nothing without a frame, so a derived fixture may call it before TearDown does so
    // again.
    void StopFrame() {
        if (!frame) return;
        // Leftover answers must not reach a box raised during destruction; it gets the default
        // reply instead.
        answers.clear();
        frame->ClosingSilently = true;
        frame.reset();
    }

    // The page becomes n logging quote-list panes (pane0 ... in the page's pane order), all ready.
    void ShowLoggingPanes(int n) {
        TMultiViewMain* page = frame->PageContainer;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        page->LoadPage("", 1);
        page->ReplaceView(page->panes.GetAt(0)->node, a, 0, 0, 0);
        // Splits the last pane until there are n: for n = 4, three splits after the first
        // replacement. An n below 1 still leaves one pane.
        while (page->panes.GetCount() < n)
            page->SplitPane(page->panes.GetAt(page->panes.GetCount() - 1)->node, a, 0.5f, 1);
        plat::ProcessPendingMessages();
        for (int i = 0; i < page->panes.GetCount(); ++i) {
            auto* p = dynamic_cast<LoggingPane*>(page->panes.GetAt(i));
            // A failed assertion leaves only this function; the calling test runs on.
            ASSERT_NE(p, nullptr);
            p->name = "pane" + std::to_string(i);
            p->ready = 1;
            p->log = paneLog;
        }
    }
    // Null when the pane at i holds another kind of view.
    LoggingPane* Pane(int i) { return dynamic_cast<LoggingPane*>(frame->PageContainer->panes.GetAt(i)); }
    // Panes without a view get a logging quote list.
    void FillEmptyPanes() {
        // Views already in place stay. Unlike ShowLoggingPanes, this gives the new panes no name
        // and does not mark them ready.
        TMultiViewMain* page = frame->PageContainer;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        for (int i = 0; i < page->panes.GetCount(); ++i)
            if (page->panes.GetAt(i)->attr.viewType == VIEW_TYPE_NONE)
                page->ReplaceView(page->panes.GetAt(i)->node, a, 0, 0, 0);
    }

    // Declared before the frame, so it is destroyed after it.
    ProgramFolder pf;
    std::unique_ptr<TMFrame> frame;
    int loginResult = 1;
    std::vector<Box> boxes;
    std::vector<int> answers;
    std::vector<std::string>* paneLog = nullptr;
    std::function<void(int)> timerLog;
};
