// The page container: splitting, closing, maximising, border drags, activation and each pane's history.
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a shown page window with posted commands and mouse events, then checks the pane list, the
// node rectangles and the active pane. A command carries its pane as a pointer packed into the
// message parameter and takes effect when the queue is run, which Post does before it returns.
// Nodes form the split tree and hold the areas; panes are the windows placed in them. A command
// that changes the view puts a new pane object into the same node, so tests fetch the pane again
// instead of using the old pointer.
plat::LParam P(TMultiViewChild* p) {
    return static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(p));
}

// A node's area in page coordinates, before the inset that leaves room for the pane's border.
struct Box {
    int left, top, width, height;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the page exists so that each message is caught; the refusal tests read the
        // texts from boxes.
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return plat::IDOK;
        });
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(799, 599); // top node 800 x 600
        page->show();
        Settle();
    }
    void TearDown() override {
        // The page goes first, while the message box hook is still in place for whatever its
        // destruction may trigger.
        page.reset();
        plat::SetMessageBoxHook({});
    }
    void Settle() { plat::ProcessPendingMessages(); }
    // The pane may be gone when this returns, since closing it or changing its view replaces it.
    // Use Pane or the node afterwards.
    void Post(uint32_t msg, TMultiViewChild* p) {
        plat::PostMessage(page->Handle(), msg, 0, P(p));
        Settle();
    }
    TMultiViewChild* Pane(int i) { return page->panes.GetAt(i); }
    static Box NodeBox(const TMultiViewChild* p) {
        return {p->node->left, p->node->top, p->node->width, p->node->height};
    }
    // Checks the node and the pane window together, as a layout could compute the right area and
    // still not move the window. A node of 800 x 600 at the origin gives a pane at 2, 2 of 795 x
    // 595.
    static void ExpectBox(const TMultiViewChild* p, Box b, const char* what) {
        Box n = NodeBox(p);
        EXPECT_EQ(n.left, b.left) << what;
        EXPECT_EQ(n.top, b.top) << what;
        EXPECT_EQ(n.width, b.width) << what;
        EXPECT_EQ(n.height, b.height) << what;
        // the pane sits 2 pixels inside on the left and top, 3 on the right and bottom
        EXPECT_EQ(p->geometry(), QRect(b.left + 2, b.top + 2, b.width - 5, b.height - 5)) << what;
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, from);
        // The move is built by hand so that it reports the left button as held down; a drag is a
        // move with the button pressed.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), page->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &move);
        QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, to);
        Settle();
    }

    ProgramFolder pf;
    std::vector<std::string> boxes;
    std::unique_ptr<TMultiViewMain> page;
};

} // namespace

TEST_F(PageTest, SplitsLayOutPanesFromTheTree) {
    ASSERT_EQ(page->panes.GetCount(), 1);
    TMultiViewChild* a = Pane(0);
    ExpectBox(a, {0, 0, 800, 600}, "one pane");
    EXPECT_TRUE(a->ready) << "placed panes get ready";
    EXPECT_EQ(page->activePane, a);

    // The asking pane keeps its place in the list and the new one is appended, so the new pane is
    // found at the last index.
    Post(WM_PAGE_SPLIT_V, a);
    ASSERT_EQ(page->panes.GetCount(), 2);
    TMultiViewChild* b = Pane(1);
    Post(WM_PAGE_SPLIT_H, b);
    ASSERT_EQ(page->panes.GetCount(), 3);
    TMultiViewChild* c = Pane(2);
    page->resize(700, 500); // top node 701 x 501
    Settle();

    // The page is an odd 701 pixels wide, so half is 350.5 and rounds to 351. The second part also
    // gets 351 and starts at 350, which makes it end exactly at 701 with one column shared. The
    // height works the same way: 501 gives 251 and a start at 250.
    struct Row {
        TMultiViewChild* pane;
        Box box;
        const char* what;
    } rows[] = {
        {a, {0, 0, 351, 501}, "left part: nearest(0.5 x 701)"},
        {b, {350, 0, 351, 251}, "right part ends at the page's edge"},
        {c, {350, 250, 351, 251}, "bottom part ends at the page's bottom"},
    };
    for (const Row& r : rows)
        ExpectBox(r.pane, r.box, r.what);
    EXPECT_EQ(page->activePane, b) << "the pane that asked for the split stays active";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Pane(i)->ready);
}

TEST_F(PageTest, TooSmallPaneIsNotSplit) {
    page->resize(199, 99); // node 200 x 100
    Settle();
    Post(WM_PAGE_SPLIT_H, Pane(0));
    EXPECT_EQ(page->panes.GetCount(), 2) << "exactly 100 pixels high splits";
    // The node is now 199 wide, one short of the 200 that two panes of 100 need. The height of 300
    // is no obstacle, so the refusal comes from the width alone.
    page->resize(198, 299);
    Settle();
    Post(WM_PAGE_SPLIT_V, Pane(0));
    EXPECT_EQ(page->panes.GetCount(), 2);
    // One box in all shows that the split at exactly 100 pixels went through without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "已有窗口太小，无法切分。  ");
}

TEST_F(PageTest, ClosingAPaneGivesItsAreaToTheSibling) {
    TMultiViewChild* a = Pane(0);
    Post(WM_PAGE_SPLIT_V, a);
    TMultiViewChild* b = Pane(1);
    // Makes sure that the pane to be closed is the active one, so the page has to choose a new
    // active pane.
    a->Activate();
    Post(WM_PAGE_CLOSE_PANE, a);
    ASSERT_EQ(page->panes.GetCount(), 1);
    EXPECT_EQ(Pane(0), b);
    EXPECT_EQ(page->activePane, b) << "closing the first, active pane activates the second";
    ExpectBox(b, {0, 0, 800, 600}, "the survivor fills the page");
    Post(WM_PAGE_CLOSE_PANE, b);
    EXPECT_EQ(page->panes.GetCount(), 1) << "the last pane is never closed";
    // The message holds a bare pointer, so it has to be looked up among the page's panes before
    // use; reading through 0x10 would crash.
    Post(WM_PAGE_CLOSE_PANE, reinterpret_cast<TMultiViewChild*>(0x10)); // a stale pane does nothing
    EXPECT_EQ(page->panes.GetCount(), 1);
}

TEST_F(PageTest, MaximiseAndRestore) {
    TMultiViewChild* a = Pane(0);
    Post(WM_PAGE_SPLIT_V, a);
    TMultiViewChild* b = Pane(1);
    Post(WM_PAGE_MAXIMIZE_PANE, b);
    EXPECT_EQ(page->maximizedPane, b);
    // This is the whole page of 800 x 600 less the pane inset, although the pane's own node is
    // half as wide.
    EXPECT_EQ(b->geometry(), QRect(2, 2, 795, 595));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(page->activePane, b);
    EXPECT_EQ(b->CmdBox()->buttons[0], MVCMD_RESTORE);
    Post(WM_PAGE_SPLIT_H, b);
    Post(WM_PAGE_CLOSE_PANE, b);
    EXPECT_EQ(page->panes.GetCount(), 2) << "no splits and no closing while maximised";

    Post(WM_PAGE_RESTORE_PANE, b);
    EXPECT_EQ(page->maximizedPane, nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(b->CmdBox()->buttons[0], MVCMD_MAXIMIZE);
    // Maximising leaves the node's area alone, which is why restoring can bring back the old place
    // without storing it elsewhere.
    ExpectBox(b, {400, 0, 400, 600}, "restored to its node");
}

TEST_F(PageTest, DraggingABorderStopsAtTheMinimumSize) {
    TMultiViewChild* a = Pane(0);
    Post(WM_PAGE_SPLIT_V, a);
    TMultiViewChild* b = Pane(1);
    // The border moves by the distance dragged, here 100 pixels to the left, so the left part goes
    // from 400 to 300.
    Drag({399, 300}, {299, 300});
    ExpectBox(a, {0, 0, 300, 600}, "border moved left by 100");
    ExpectBox(b, {300, 0, 500, 600}, "border moved left by 100");
    // Moving 491 pixels to the right would leave the right pane 9 wide. The border stops at 700,
    // where 100 remain, and the pane window inside is 100 - 5 = 95.
    Drag({299, 300}, {790, 300});
    ExpectBox(b, {700, 0, 100, 600}, "the shrinking pane keeps 100 pixels");
    EXPECT_EQ(b->width(), 95);

    // A shrinking side of two panes side by side keeps 200.
    Post(WM_PAGE_SPLIT_V, a); // a: 700 wide -> 350 + 350
    // The minimum is counted over the panes standing side by side, so two of them need 200. The
    // full drag would have left 51.
    Drag({699, 300}, {50, 300});
    EXPECT_EQ(a->node->parent->width, 200);
}

TEST_F(PageTest, DraggingThePageEdgeInwardAddsAPane) {
    Drag({0, 300}, {150, 300});
    ASSERT_EQ(page->panes.GetCount(), 2);
    // A pane added at the left edge is still appended to the list, so index order does not tell
    // the position on the page.
    TMultiViewChild* added = Pane(1);
    ExpectBox(added, {0, 0, 150, 600}, "new area on the left");
    ExpectBox(Pane(0), {150, 0, 650, 600}, "old area on the right");

    // Too narrow for two panes: the new area is dropped again.
    page->resize(198, 599); // top node 199
    // Starts over with a single pane laid out for the new width; the two panes of the previous
    // drag would otherwise still be there.
    page->LoadPage("", 1);
    Settle();
    Drag({0, 300}, {20, 300});
    EXPECT_EQ(page->panes.GetCount(), 1);
    page->resize(199, 599); // top node 200
    page->LoadPage("", 1);
    Settle();
    // The drag asks for 20 pixels, which is raised to the minimum of 100. At a width of 200 the
    // old pane keeps its own 100, so the new one may stay.
    Drag({0, 300}, {20, 300});
    ASSERT_EQ(page->panes.GetCount(), 2);
    EXPECT_EQ(Pane(1)->node->width, 100) << "a too small area becomes exactly 100 wide";
}

TEST_F(PageTest, ActivationMovesBetweenPanes) {
    TMultiViewChild* a = Pane(0);
    Post(WM_PAGE_SPLIT_V, a);
    TMultiViewChild* b = Pane(1);
    std::vector<int> tools;
    // Called when another pane becomes active, so the length of tools counts the changes of
    // activation.
    GetPaneFrameHooks().showToolsFor = [&](int t) { tools.push_back(t); };
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(page->activePane, b);
    EXPECT_TRUE(b->active);
    EXPECT_FALSE(a->active);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(tools.size(), 1u) << "clicking the active pane again only refocuses it";
    // A click on the command box activates its pane and posts its button's command.
    QWidget* box = plat::GetWidget(a->CmdBox()->GetHandle());
    ASSERT_NE(box, nullptr);
    // The click lands on button 0, which is the maximise button here. Activation happens within
    // the click itself, while the command is queued, so maximizedPane is checked after Settle.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(page->activePane, a);
    Settle();
    EXPECT_EQ(page->maximizedPane, a);
    // The hooks are global and refer to the local tools, so they are cleared before it goes away.
    GetPaneFrameHooks() = PaneFrameHooks();
}

TEST_F(PageTest, BackHistoryOfAPane) {
    TMultiViewChild* p = Pane(0);
    Post(WM_PAGE_SHOW_REPORT, p);
    TMultiViewChild* list = Pane(0);
    ASSERT_EQ(list->attr.viewType, VIEW_TYPE_REPORT);
    // Changed on the live pane, so the history must take the attributes at the moment of switching
    // and not those the pane was opened with.
    list->attr.columnCount = 5; // what the user changed in the list
    Post(WM_PAGE_SHOW_KLINE, list);
    TMultiViewChild* chart = Pane(0);
    ASSERT_EQ(chart->attr.viewType, VIEW_TYPE_TECH);
    ASSERT_EQ(chart->history->GetCount(), 2); // empty pane, quote list
    Post(WM_PAGE_BACK, chart);
    TMultiViewChild* back = Pane(0);
    EXPECT_EQ(back->attr.viewType, VIEW_TYPE_REPORT);
    EXPECT_EQ(back->attr.columnCount, 5u) << "the list returns as it was";
    EXPECT_EQ(back->history->GetCount(), 1) << "the history is back to before the chart";

    // A K-line pane with an empty history goes to a quote list and leaves the history empty.
    back->history->Clear();
    // Switching to the chart records the list again, so the history is cleared a second time to
    // reach the case without entries.
    Post(WM_PAGE_SHOW_KLINE, back);
    Pane(0)->history->Clear();
    Post(WM_PAGE_BACK, Pane(0));
    EXPECT_EQ(Pane(0)->attr.viewType, VIEW_TYPE_REPORT);
    EXPECT_EQ(Pane(0)->history->GetCount(), 0);
    Post(WM_PAGE_BACK, Pane(0));
    EXPECT_EQ(Pane(0)->attr.viewType, VIEW_TYPE_REPORT) << "nothing to go back to from a list";

    // A full history drops its five oldest entries before the next one.
    EArray<VIEW_ATTR_15>* h = Pane(0)->history;
    // The history is empty at this point, so these entries bring it to 20. The next switch drops
    // five and adds the pane being left: 20 - 5 + 1 = 16.
    for (int i = 0; i < 20; ++i) {
        VIEW_ATTR_15 e;
        e.viewType = VIEW_TYPE_F10;
        e.zoom = i;
        h->Add(e);
    }
    Post(WM_PAGE_SHOW_NEWS, Pane(0));
    EXPECT_EQ(Pane(0)->history->GetCount(), 16);
}

// A pane switched to a web page asks for the address only when the setting allows web pages; the
// answer becomes the news pane's address, a cancel gives the news pane's own start page.
TEST_F(PageTest, AWebPageAsksForItsAddressWhenWebPagesAreEnabled) {
    pf.UseUserFolder(); // the setting is the user's
    int asked = 0;
    std::string answer = "http://127.0.0.1/news/1.html";
    // Counts the calls and answers like a dialog: an empty answer returns false and stands for a
    // cancel.
    GetFrameQueries().askWebAddress = [&](std::string* address) {
        ++asked;
        *address = answer;
        return !answer.empty();
    };
    Post(WM_PAGE_SHOW_WEB, Pane(0));
    EXPECT_EQ(asked, 0) << "web pages are off by default";
    EXPECT_EQ(Pane(0)->attr.viewType, VIEW_TYPE_NEWS);
    EXPECT_EQ(Pane(0)->attr.webUrl[0], 0);
    Post(WM_PAGE_SHOW_WEB, Pane(0));
    EXPECT_EQ(asked, 0) << "a news pane stays as it is";

    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Option", "EnableCreateWebPage", 1);
    // Goes back to a quote list first, because a news pane ignores the web command and the
    // question would never be asked.
    Post(WM_PAGE_SHOW_REPORT, Pane(0));
    Post(WM_PAGE_SHOW_WEB, Pane(0));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Pane(0)->attr.viewType, VIEW_TYPE_NEWS);
    EXPECT_STREQ(Pane(0)->attr.webUrl, answer.c_str());
    answer.clear(); // cancelled
    Post(WM_PAGE_SHOW_REPORT, Pane(0));
    Post(WM_PAGE_SHOW_WEB, Pane(0));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Pane(0)->attr.viewType, VIEW_TYPE_NEWS);
    EXPECT_EQ(Pane(0)->attr.webUrl[0], 0);
    // The query refers to local variables and the setting belongs to a shared instance, so both
    // are put back before the test ends.
    GetFrameQueries().askWebAddress = nullptr;
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Option", "EnableCreateWebPage", 0);
}

TEST_F(PageTest, RequestTagsAndLinkFlagStayWithTheNode) {
    TMultiViewChild* p = Pane(0);
    int32_t tag = p->requestTag;
    Post(WM_PAGE_SPLIT_V, p);
    // Each new pane's tag lies 16 above the previous one. A new view in the same node keeps the
    // tag of the pane it replaces.
    EXPECT_EQ(Pane(1)->requestTag, tag + 16);
    p->linked = 1;
    // The node outlives the pane, so it is kept to find the replacement after the switch; p must
    // not be used from then on.
    PaneNode* node = p->node;
    Post(WM_PAGE_SHOW_TREND, p);
    TMultiViewChild* trend = node->pane;
    EXPECT_EQ(trend->attr.viewType, VIEW_TYPE_TREND);
    EXPECT_EQ(trend->requestTag, tag);
    EXPECT_EQ(trend->linked, 1);
    EXPECT_EQ(page->FindView(VIEW_TYPE_TREND, 0), trend);
}

TEST_F(PageTest, EdgesBelongToTheOutermostNodeAndHorizontalBordersDrag) {
    TMultiViewChild* a = Pane(0);
    Post(WM_PAGE_SPLIT_H, a);
    TMultiViewChild* b = Pane(1);
    Post(WM_PAGE_SPLIT_V, a); // the top part split again: both top panes share the page's left edge
    int edge = 0;
    // The left edge at this height belongs to the root, the top part and a at once. The outermost
    // must win, as dragging the page's edge adds a pane instead of moving a border.
    EXPECT_EQ(page->HitTestEdge(page->rootNode, 0, 100, &edge), page->rootNode);
    EXPECT_EQ(edge, 1);
    EXPECT_EQ(page->HitTestEdge(page->rootNode, 300, 299, &edge), a->node->parent)
        << "bottom of the top part";
    EXPECT_EQ(edge, 4);
    // A point well inside a pane is on no edge.
    EXPECT_EQ(page->HitTestEdge(page->rootNode, 300, 150, &edge), nullptr);

    EXPECT_EQ(TMultiViewMain::CountPanes(page->rootNode->firstChild, 1), 2);
    EXPECT_EQ(TMultiViewMain::CountPanes(page->rootNode->firstChild, 2), 2);

    Drag({300, 299}, {300, 10});
    // The drag would leave 11 pixels of 300. The two top panes stand side by side, so they share
    // one minimum height of 50 and do not add up to 100.
    EXPECT_EQ(a->node->height, 50) << "the top panes keep 50 pixels";
    ExpectBox(b, {0, 50, 800, 550}, "the bottom pane takes the rest");

    // While a pane is maximised no drag starts and the cursor is the arrow.
    Post(WM_PAGE_MAXIMIZE_PANE, b);
    // The same drag on a page that is not maximised would add a fourth pane at the left edge.
    Drag({0, 300}, {150, 300});
    EXPECT_EQ(page->panes.GetCount(), 3);
}
