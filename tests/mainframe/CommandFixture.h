// A started frame on the simulated market with its blocks, fake views of every view type but the quote
// list (which is the real one), message boxes and seams that write into one log, and a runner that
// turns what a command did into tokens.
#pragma once

#include "BlockSet.h"
#include "FakeViews.h"
#include "FrameFixture.h"
#include "marketdata/BlockGroup.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <map>

inline constexpr int kNoPane = -1;
// The name of the first user block (UTF-8).
inline std::string g_firstUserBlock;

inline constexpr int kFakeTypes[] = {VIEW_TYPE_TREND, VIEW_TYPE_TECH,     VIEW_TYPE_NEWS, VIEW_TYPE_F10,
                                     VIEW_TYPE_INTESORT, VIEW_TYPE_TSTL, VIEW_TYPE_EXINFO};

class CommandFixture : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        std::string error;
        ASSERT_TRUE(sim::WriteBlockSet(sim::Universe::Build(kDate), folder.Cfg(), folder.User(), &error)) << error;
        for (int type : kFakeTypes) {
            RegisterViewClass(type, [this, type](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                                                 EArray<VIEW_ATTR_15>* hist, PaneNode* node) -> TMultiViewChild* {
                return new FakeView(page, type, a, data, hist, node, &log);
            });
            recorded.push_back(type);
        }
        RegisterQuoteListViews();
        recorded.push_back(VIEW_TYPE_REPORT);
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t style) {
            std::string t = text;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            log.push_back("box:" + t);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }
            const uint32_t b = style & 0xF;
            return static_cast<int>(b == plat::MB_YESNOCANCEL ? plat::IDCANCEL : b == plat::MB_YESNO ? plat::IDNO : plat::IDOK);
        });
        FrameSeams& s = GetFrameSeams();
        s.setTrendTickMode = [this](TMultiViewChild* p, bool tick) {
            p->attr.viewFlags = tick ? (p->attr.viewFlags | 8u) : (p->attr.viewFlags & ~8u);
            log.push_back(std::string("tick:") + (tick ? "1" : "0"));
        };
        s.chooseUserBlock = [this](const std::string&) {
            log.push_back("seam:chooseUserBlock");
            return 7;
        };
        s.showAlarmList = [this] { log.push_back("seam:showAlarmList"); };
    }

    // The class blocks by their names, once the frame has loaded the blocks.
    void NameBlocks() {
        for (int i = 0; i < 6; ++i) {
            static const char* const kNames[6] = {"SHSE2", "SHSE3", "SHSE8", "SZSE2", "SZSE3", "SZSE10"};
            const int id = TBlockGroup::GetClassBlockId(i < 3 ? 1000 : 1001, kNames[i]);
            if (id >= 0) blockNames[id] = kNames[i];
        }
        g_firstUserBlock.clear();
        for (int i = 0; i < g_BlockCount && g_firstUserBlock.empty(); ++i)
            if (g_Blocks[i].inUse && g_Blocks[i].kind == BLOCK_USER)
                g_firstUserBlock = BlockName(&g_Blocks[i]);
        if (g_firstUserBlock.empty()) g_firstUserBlock = "我的板块";
    }

    std::string BlockName(const BLOCKINFO* b) {
        if (!b) return "none";
        auto it = blockNames.find(b->blockId);
        if (it != blockNames.end()) return it->second;
        return plat::GbkToUtf8(std::string(b->name, strnlen(b->name, sizeof b->name)));
    }

    // The default page with two panes: the active one shows a view of the type, the other is empty
    // (none: the page has no active pane).
    void PreparePage(int type) {
        TMultiViewMain* page = frame->PageContainer;
        page->LoadPage("", 2);
        plat::ProcessPendingMessages();
        while (page->panes.GetCount() > 1)
            page->ClosePane(page->panes.GetAt(page->panes.GetCount() - 1));
        TMultiViewChild* first = page->panes.GetAt(0);
        if (type != kNoPane) {
            VIEW_ATTR_15 a;
            SetDefaultViewAttr(type, &a);
            a.viewType = static_cast<int16_t>(type);
            a.viewFlags &= ~8u; // an intraday view starts on its minute trend
            first = page->ReplaceView(first->node, a, 1, 1, 0);
        }
        VIEW_ATTR_15 empty;
        empty.Clear();
        page->SplitPane(first->node, empty, 0.5f, 1);
        plat::ProcessPendingMessages();
        if (type != kNoPane)
            page->panes.GetAt(0)->Activate();
        else
            page->activePane = nullptr;
        plat::ProcessPendingMessages();
        QApplication::processEvents();
        log.clear();
    }

    // Runs one command and turns what happened into tokens.
    std::string Run(int command) {
        TMultiViewMain* page = frame->PageContainer;
        TMultiViewChild* before = page->activePane;
        const int beforeType = before ? before->attr.viewType : kNoPane;
        auto* beforeReport = dynamic_cast<TReport*>(before);
        const BLOCKINFO* beforeBlock = beforeReport ? beforeReport->currentBlock : nullptr;
        const int32_t beforeSort = beforeReport ? beforeReport->attr.sortColumn : -1;
        const int beforeTabs = beforeReport ? beforeReport->tabCount : 0;
        const std::string beforePage = page->pagePath;
        const bool beforeFull = frame->MenuItem95->isChecked();
        // Modal dialogs a command opens are noted and closed again.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                log.push_back("dialog:" + w->windowTitle().toStdString());
                w->close();
            }
        });
        closer.start(5);
        frame->ExecHotkeyCommand(static_cast<int8_t>(command));
        for (int i = 0; i < 3; ++i) {
            plat::ProcessPendingMessages();
            QApplication::processEvents();
        }
        closer.stop();
        std::vector<std::string> tokens;
        page = frame->PageContainer;
        // Another page replaces the whole page: that is all there is to say.
        if (page && page->pagePath != beforePage) {
            log.clear();
            return "page";
        }
        TMultiViewChild* after = page ? page->activePane : nullptr;
        if (after && (after != before || after->attr.viewType != beforeType))
            tokens.push_back(std::string("active:") + ShortName(after->attr.viewType));
        if (page && page->maximizedPane) tokens.push_back("max");
        if (frame->MenuItem95->isChecked() != beforeFull) {
            tokens.push_back("fullscreen");
            frame->MenuItem95->trigger();
        }
        if (auto* r = dynamic_cast<TReport*>(after)) {
            const int tabs = r == beforeReport ? r->tabCount - beforeTabs : 0;
            if (tabs) tokens.push_back(tabs > 0 ? "report.tabs+1" : "report.tabs-1");
            // After a tab is closed the list shows its neighbour, whichever that is.
            if ((r != beforeReport || r->currentBlock != beforeBlock) && tabs >= 0)
                tokens.push_back("report.block:" + BlockName(r->currentBlock));
            if (r->attr.sortColumn != beforeSort && r->attr.sortColumn == 11) tokens.push_back("report.sort:11");
        }
        tokens.insert(tokens.end(), log.begin(), log.end());
        log.clear();
        std::string out;
        for (const std::string& t : tokens)
            out += (out.empty() ? "" : " ") + t;
        return out;
    }

    std::vector<std::string> log;
    std::vector<int> answers; // the next message boxes' answers
    std::map<int, std::string> blockNames;
};
