// Panes, their command boxes and the shared view routines.
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Only the address travels in the message. The object must still exist when a posted message is
// handled.
plat::LParam P(const void* p) {
    return static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(p));
}

class PanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf.UseUserFolder();
        // Box colours depend on this background entry, so it is black before the page builds its
        // first pane.
        DisplaySettings.colors[0] = 0;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(600, 400);
        page->show();
        plat::ProcessPendingMessages();
    }
    // The page goes first, while the services are still installed. The fresh ViewServices then
    // drops the callbacks a test has set, some of which refer to its local variables.
    void TearDown() override {
        page.reset();
        GetViewServices() = ViewServices();
    }
    TMultiViewChild* Pane(int i) { return page->panes.GetAt(i); }

    ProgramFolder pf;
    // Declared after the folder, so it would also be destroyed before it.
    std::unique_ptr<TMultiViewMain> page;
};

// A page that logs the page messages instead of acting on them.
class LoggingPage : public TMultiViewMain {
public:
    LoggingPage() : TMultiViewMain(nullptr, 1, "") {}
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
        // This relies on the numeric order of the message ids. WM_PANE_READY lies inside the range
        // but is let through to the base page. Logged messages end here, so a close or split
        // command leaves the pane under test as it was.
        if ((msg >= WM_PAGE_MAXIMIZE_PANE && msg <= WM_PAGE_STEP_FORWARD && msg != WM_PANE_READY) ||
            msg == WM_PAGE_SHOW_TQUOTE) {
            got.emplace_back(msg, l);
            return 0;
        }
        return TMultiViewMain::WndProc(msg, w, l);
    }
    std::vector<std::pair<uint32_t, plat::LParam>> got;
};

// A pane that logs what is posted to it.
class LogPane : public TMultiViewChild {
public:
    // With null state, history and node the base class makes its own pane data, and the pane stays
    // outside the page's node tree.
    explicit LogPane(TMultiViewMain* page) : TMultiViewChild(page, nullptr, nullptr, nullptr) {}
    // Nothing else frees the two records of a pane that has no node, so the pane does it here.
    ~LogPane() override {
        delete paneData;
        delete history;
    }
    // Unlike LoggingPage, this logs and then passes each message on, so the pane still behaves
    // normally.
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
        if (msg == WM_PANE_TOGGLE_INFO || msg == WM_PANE_PERIOD_MENU) got.emplace_back(msg, l);
        if (msg == plat::WM_KEYDOWN) keys.push_back(static_cast<uint32_t>(w));
        return TMultiViewChild::WndProc(msg, w, l);
    }
    std::vector<std::pair<uint32_t, plat::LParam>> got;
    std::vector<uint32_t> keys;
};

} // namespace

TEST_F(PanesTest, CommandBoxWidthsHoverAndClicks) {
    TMultiViewChild* p = Pane(0);
    const int32_t chart[] = {8, -1, 5, 6, 7};
    TMVCmdBox box(p, chart, 5);
    // The first button, code 8, takes 31 pixels and each other entry 17, the gap included: 31 + 4
    // x 17 = 99. The window is one pixel narrower.
    EXPECT_EQ(box.BoxWidth(), 99);
    QWidget* w = plat::GetWidget(box.GetHandle());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(98, 14));
    // Pairs on both sides of a border: 30 is the last pixel of the first button, 31 the first of
    // the gap. Position 98 lies just outside the 98-pixel window but still counts as the last
    // button.
    const struct {
        int x, index;
    } hits[] = {{0, 0}, {30, 0}, {31, 1}, {47, 1}, {48, 2}, {64, 2}, {65, 3}, {97, 4}, {98, 4}, {99, -1}};
    for (auto h : hits)
        EXPECT_EQ(box.ButtonAt(h.x), h.index) << h.x;

    // The gap draws nothing; hovering a button draws it in the hot colour; leaving clears it.
    QTest::mouseMove(w, QPoint(50, 5));
    plat::ProcessPendingMessages();
    EXPECT_EQ(box.HoverIndex(), 2);
    // Pixel 48 is the left edge of button 2, which spans 48 to 64, so the hover colour must fill
    // the button from its first column.
    EXPECT_EQ(box.Image()->pixel(48, 0), qRgb(255, 150, 63));
    EXPECT_EQ(box.Image()->pixel(31, 0), qRgb(0, 0, 0)) << "the gap stays background";
    // The leave message is sent directly, so the result does not hang on where the real pointer
    // is.
    plat::SendMessage(box.GetHandle(), plat::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(box.HoverIndex(), -1);
    EXPECT_EQ(box.Image()->pixel(48, 0), qRgb(127, 191, 255));

    // A click and a double click both post the button's command; the gap does nothing.
    page->MaximizePane(p, 0);
    // 40 lies in the gap (31 to 47), while 50 lies in the button that starts at 48. The posted
    // commands are not pumped here; CommandBoxPostsItsCommands checks them.
    plat::SendMessage(box.GetHandle(), plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakeLParam(40, 5));
    plat::SendMessage(box.GetHandle(), plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakeLParam(50, 5));
    plat::SendMessage(box.GetHandle(), plat::WM_LBUTTONDBLCLK, plat::MK_LBUTTON, plat::MakeLParam(50, 5));
    EXPECT_EQ(page->activePane, p);
}

// The dark limit is sharp: grey 127 still gets the light glyph, and one more step of red alone
// gives the dark one.
TEST_F(PanesTest, CommandBoxGlyphColourFollowsTheBackground) {
    const struct {
        plat::Color back, glyph;
    } rows[] = {
        {plat::Rgb(0, 0, 0), plat::Rgb(127, 191, 255)},
        {plat::Rgb(255, 255, 255), plat::Rgb(11, 95, 135)},
        {plat::Rgb(127, 127, 127), plat::Rgb(127, 191, 255)}, // 1000 x 127 still counts as dark
        {plat::Rgb(128, 127, 127), plat::Rgb(11, 95, 135)},
    };
    TMVCmdBox* box = Pane(0)->CmdBox();
    for (auto r : rows) {
        DisplaySettings.colors[0] = static_cast<int32_t>(r.back);
        // Changing the settings does not recolour the box by itself; it takes the new background
        // in this call.
        box->UpdateColors();
        EXPECT_EQ(box->GlyphColor(), r.glyph) << std::hex << r.back;
    }
    // The settings are global, so the black background is restored for whatever runs next.
    DisplaySettings.colors[0] = 0;
}

TEST_F(PanesTest, CommandBoxPostsItsCommands) {
    // The pane is built on the real page, and only its owner pointer is then switched to the
    // logging page.
    LogPane pane(page.get());
    LoggingPage logPage;
    pane.ownerPage = &logPage; // page messages go to the log
    const int32_t all[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
    // The first box gets codes 0 to 7, so index and code are the same in the loop. The second gets
    // the last two entries, 8 and the gap.
    TMVCmdBox box(&pane, all, 8);
    TMVCmdBox period(&pane, all + 8, 2);
    for (int i = 0; i < 8; ++i)
        box.Click(i, {10, 20});
    period.Click(0, {30, 40});
    period.Click(1, {30, 40}); // the gap
    // Click only posts its command, so both logs stay empty until the queue is run.
    plat::ProcessPendingMessages();
    const uint32_t pageMsgs[] = {WM_PAGE_CLOSE_PANE,  WM_PAGE_MAXIMIZE_PANE, WM_PAGE_RESTORE_PANE,
                                 WM_PAGE_SPLIT_H,     WM_PAGE_SPLIT_V,       WM_PAGE_STEP_BACK,
                                 WM_PAGE_STEP_FORWARD};
    // Nine buttons were clicked, eight in the loop and the period button: seven commands go to the
    // page and two to the pane itself. The click on the gap adds none.
    ASSERT_EQ(logPage.got.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(logPage.got[i].first, pageMsgs[i]) << i;
        EXPECT_EQ(logPage.got[i].second, P(&pane)) << i;
    }
    ASSERT_EQ(pane.got.size(), 2u);
    EXPECT_EQ(pane.got[0].first, WM_PANE_TOGGLE_INFO);
    EXPECT_EQ(pane.got[1].first, WM_PANE_PERIOD_MENU);
    // The period command carries the click point instead of a pane address, so that the menu can
    // open there.
    EXPECT_EQ(pane.got[1].second, plat::MakeLParam(30, 40));
    // logPage is destroyed before pane, being declared later. Without this the pane would reach
    // its destructor with an owner that no longer exists.
    pane.ownerPage = page.get();
}

TEST_F(PanesTest, EmptyPanePromptAndMenu) {
    EXPECT_EQ(TMultiViewChild::PromptRect(170).right, 140);
    EXPECT_EQ(TMultiViewChild::PromptRect(181).right, 150);
    TMultiViewChild* p = Pane(0);
    p->MVCPM1Popup();
    QAction* web = nullptr;
    // The search goes by object name, so it does not depend on the text or the position of the
    // item.
    for (QAction* a : p->PaneMenu()->findChildren<QAction*>())
        if (a->objectName() == "NMVCWeb") web = a;
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(web->isVisible()) << "no web page item without EnableCreateWebPage";
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Option", "EnableCreateWebPage", 1);
    // The setting is read each time the menu is prepared, so the same pane shows the item without
    // being built again.
    p->MVCPM1Popup();
    EXPECT_TRUE(web->isVisible());
}

TEST_F(PanesTest, NewPaneDataTakesTheListAndChartDefaults) {
    // Placement 1 accepts a name for the main chart and -1 rejects it. From "K,MA, X ,BOLL" only
    // MA and BOLL remain, moved up into slots 0 and 1 with an empty slot as the end.
    GetViewServices().indexPlacement = [](const std::string& n) { return n == "MA" || n == "BOLL" ? 1 : -1; };
    ConfigureMgr::Instance()->SetString(CFG_DEFUI, "UI", "MainGraph", "K,MA, X ,BOLL");
    // The constructor fills the data, so the service and the setting above must be in place before
    // this line.
    TMultiViewChild pane(page.get(), nullptr, nullptr, nullptr);
    VIEW_ATTR_15 list;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &list);
    EXPECT_EQ(pane.paneData->tabCount, list.tabCount);
    EXPECT_EQ(pane.paneData->columnCount, 16u);
    EXPECT_EQ(std::memcmp(pane.paneData->columnIds, list.columnIds, 16), 0);
    EXPECT_EQ(pane.paneData->trendPaneCount, 2u);
    EXPECT_EQ(pane.paneData->chartPaneCount, 1u);
    EXPECT_EQ(pane.paneData->infoPanelVisible, 1);
    EXPECT_STREQ(pane.paneData->mainChartIndicators[0], "MA");
    EXPECT_STREQ(pane.paneData->mainChartIndicators[1], "BOLL");
    EXPECT_EQ(pane.paneData->mainChartIndicators[2][0], 0);
    EXPECT_TRUE(IsOverlayEnd(pane.paneData->overlays[0]));
    // Request tags advance by 16 for each pane. The sum holds because no other pane is made
    // between the constructor and this call.
    EXPECT_EQ(pane.requestTag + 16, TMultiViewChild::NextRequestTag());
    // The pane has no node, so its data and history are freed by hand, as ~LogPane does.
    delete pane.paneData;
    delete pane.history;
}

TEST_F(PanesTest, CellTextsAlignOrShowStars) {
    plat::PostMessage(page->Handle(), WM_PAGE_SHOW_REPORT, 0, P(Pane(0)));
    plat::ProcessPendingMessages();
    // Showing another view replaces the pane object, so the pane is fetched again after the queue
    // has run; the earlier pointer may not be used.
    auto* view = dynamic_cast<TChildView*>(Pane(0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->zoomStep, 1);
    // Each call starts with the same black bitmap, font and text colour, so two results are equal
    // only when the same pixels were drawn.
    auto draw = [&](auto&& paint) {
        plat::Bitmap bmp(120, 40);
        plat::Canvas dc(bmp.image.get());
        dc.FillRect({0, 0, 120, 40}, 0);
        dc.SetTextColor(plat::Rgb(255, 255, 255));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SelectFont(plat::CreateFont({"Tahoma", -12}));
        paint(dc);
        return *bmp.image;
    };
    plat::Rect cell{0, 0, 100, 30};
    QImage left1 = draw([&](plat::Canvas& dc) { view->DrawCellText(dc, cell, "1234", 1, 1); });
    QImage left5 = draw([&](plat::Canvas& dc) { view->DrawCellText(dc, cell, "1234", 5, 7); });
    QImage at3 = draw([&](plat::Canvas& dc) { dc.TextOut(3, 3, "1234"); });
    EXPECT_EQ(left1, left5);
    EXPECT_EQ(left1, at3) << "any code but 0 and 2 aligns left and top at 3 pixels";

    QImage stars = draw([&](plat::Canvas& dc) { dc.TextOut(2, 2, "***"); });
    plat::Size ext{};
    // Measured on a canvas with the same font as the drawings; the picture itself is dropped.
    draw([&](plat::Canvas& dc) { ext = dc.GetTextExtent("1234"); });
    // Five spare pixels are not enough for the text and its margins, so the cell must show stars
    // at (2, 2) instead of cut digits.
    plat::Rect tight{0, 0, ext.cx + 5, 30};
    EXPECT_EQ(draw([&](plat::Canvas& dc) { view->DrawCellText(dc, tight, "1234", 0, 0); }), stars);

    plat::Size a{}, b{}, sep{};
    draw([&](plat::Canvas& dc) {
        a = dc.GetTextExtent("12");
        b = dc.GetTextExtent("34");
        sep = dc.GetTextExtent(" / ");
    });
    // The pieces are measured one by one, as the pair consists of two texts with the separator
    // between them.
    plat::Rect pairCell{0, 0, a.cx + b.cx + sep.cx + 5, 30};
    EXPECT_EQ(draw([&](plat::Canvas& dc) {
                  view->DrawCellTextPair(dc, pairCell, plat::Rgb(255, 255, 255), plat::Rgb(255, 255, 255),
                                         "12", "34", 0, 0);
              }),
              stars)
        << "a pair that needs 6 spare pixels and has 5 shows stars";
}

TEST_F(PanesTest, BlockPagingWrapsAndPriceColours) {
    // Builds a security from its four stored bytes: market, a zero, then the index with its low
    // byte first.
    auto mk = [](uint8_t m, uint16_t i) {
        STKPTR s;
        uint8_t raw[4] = {m, 0, static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
        std::memcpy(static_cast<void*>(&s), raw, 4);
        return s;
    };
    // Two members share index 10 in different markets. A search by index alone would take (2, 10)
    // for the first member and go on to 11, instead of wrapping to (1, 10).
    std::vector<STKPTR> members = {mk(1, 10), mk(1, 11), mk(2, 10)};
    // Returns false for other ids, which is how a missing block is reported.
    GetViewServices().blockMembers = [&](int32_t id, std::vector<STKPTR>* m) {
        if (id == 5) *m = members;
        if (id == 6) *m = {members[0]};
        return id == 5 || id == 6;
    };
    EXPECT_EQ(NextStockInBlock(5, mk(2, 10)).index, 10);
    EXPECT_EQ(NextStockInBlock(5, mk(2, 10)).market, 1) << "the last member goes to the first";
    EXPECT_EQ(PrevStockInBlock(5, mk(1, 10)).market, 2) << "the first member goes to the last";
    EXPECT_EQ(NextStockInBlock(5, mk(1, 10)).index, 11);
    EXPECT_EQ(NextStockInBlock(6, mk(1, 10)).index, 10) << "a one-member block stays";
    EXPECT_EQ(NextStockInBlock(9, mk(3, 3)).index, 3) << "a missing block stays";
    EXPECT_EQ(NextStockInBlock(5, mk(3, 3)).market, 3) << "a security not in the block stays";

    // Entries 18, 19 and 20 colour a falling, an unchanged and a rising price. A price of 0 also
    // takes entry 19 and does not count as a fall.
    DisplaySettings.colors[18] = 0x00FF00;
    DisplaySettings.colors[19] = 0xFFFFFF;
    DisplaySettings.colors[20] = 0x0000FF;
    EXPECT_EQ(GetPriceColor(100, 100), 0xFFFFFFu);
    EXPECT_EQ(GetPriceColor(0, 100), 0xFFFFFFu);
    EXPECT_EQ(GetPriceColor(101, 100), 0x0000FFu);
    EXPECT_EQ(GetPriceColor(99, 100), 0x00FF00u);
    EXPECT_EQ(GetPriceColor(INT32_MIN, 100), 0xFFFFFFu) << "the no-value mark counts as 0";
}

TEST_F(PanesTest, BidAskFontFollowsTheZoomSetting) {
    // Writes the fifth font slot. The face is stored in GBK and cleared first, so that no bytes of
    // a longer name remain behind a shorter one.
    auto setFont5 = [](const char* face, int size) {
        std::memset(DisplaySettings.fonts[4].face, 0, sizeof(DisplaySettings.fonts[4].face));
        std::string gbk = plat::Utf8ToGbk(face);
        std::memcpy(DisplaySettings.fonts[4].face, gbk.data(), gbk.size());
        DisplaySettings.fonts[4].size = size;
        DisplaySettings.fonts[4].style = 0;
    };
    setFont5("宋体", 12);
    ConfigureMgr::Instance()->SetInt(CFG_DEFUI, "UI", "BSZoom1", 0);
    CreateViewFonts();
    EXPECT_EQ(SharedBidAskFont.Internal(), SharedViewFont5.Internal()) << "no enlargement: the same handle";
    ConfigureMgr::Instance()->SetInt(CFG_DEFUI, "UI", "BSZoom1", 6);
    CreateViewFonts();
    // 12 from the font setting plus 6 from the zoom gives 18; the minus sign asks for character
    // height.
    EXPECT_EQ(SharedBidAskFont.Spec().height, -18);
    setFont5("Fixedsys", 12);
    CreateViewFonts();
    // The same 12 and 6 give 21 here, three more than with the other face, and Arial takes the
    // place of Fixedsys.
    EXPECT_EQ(SharedBidAskFont.Spec().height, -21);
    EXPECT_EQ(SharedBidAskFont.Spec().face, "Arial");
}

TEST_F(PanesTest, LinkedViewsAndPostedRecords) {
    TMultiViewChild* a = Pane(0);
    plat::PostMessage(page->Handle(), WM_PAGE_SPLIT_V, 0, P(a));
    plat::ProcessPendingMessages();
    // Nodes are kept rather than panes: the two show commands below replace the pane objects,
    // while each node leads to its present pane.
    PaneNode* na = a->node;
    PaneNode* nb = Pane(1)->node;
    plat::PostMessage(page->Handle(), WM_PAGE_SHOW_KLINE, 0, P(a));
    plat::PostMessage(page->Handle(), WM_PAGE_SHOW_F10, 0, P(nb->pane));
    plat::ProcessPendingMessages();
    VIEW_ATTR_15 show;
    show.viewType = VIEW_TYPE_TECH;
    EXPECT_EQ(page->ShowInLinkedViews(show, 0), 0) << "no linked pane served";
    na->pane->linked = 1;
    EXPECT_EQ(page->ShowInLinkedViews(show, 0), 1) << "the chart served last";
    nb->pane->linked = 1;
    // The list order need not follow the order in which the panes were made. If the F10 pane
    // stands last, it cannot serve a chart and the result is 0; otherwise the chart stands last
    // and gives 1.
    int lastIsF10 = page->panes.GetAt(1) == nb->pane ? 0 : 1;
    EXPECT_EQ(page->ShowInLinkedViews(show, 1), lastIsF10) << "the last pane in list order decides";
    plat::ProcessPendingMessages();
    EXPECT_EQ(page->maximizedPane, page->panes.GetAt(0)) << "only the first linked pane is maximised";

    // A posted record is a copy the message owns: the sender's record may change at once.
    struct Sink {
        std::unique_ptr<VIEW_ATTR_15> got;
    } sink;
    plat::WndHandle rx = plat::CreateReceiver([&](plat::WndHandle, uint32_t, plat::WParam, plat::LParam l) {
        // TakePostedViewAttr hands over the copy that came with the message, and the unique_ptr
        // frees it.
        sink.got = TakePostedViewAttr(l);
        return plat::LResult(0);
    });
    {
        VIEW_ATTR_15 onStack;
        onStack.viewType = VIEW_TYPE_F10;
        ASSERT_TRUE(PostViewAttr(rx, plat::WM_USER + 1, 0, onStack));
        // Altered after posting but before delivery: a message that held only the address would
        // deliver VIEW_TYPE_NEWS.
        onStack.viewType = VIEW_TYPE_NEWS;
    }
    plat::ProcessPendingMessages();
    ASSERT_TRUE(sink.got);
    EXPECT_EQ(sink.got->viewType, VIEW_TYPE_F10);
    plat::DestroyWindow(rx);
    EXPECT_FALSE(PostViewAttr(rx, plat::WM_USER + 1, 0, show)) << "no receiver: nothing left behind";
}

TEST_F(PanesTest, PageKeysGoOnToTheActivePane) {
    LogPane pane(page.get());
    page->SetActivePane(&pane);
    QTest::keyClick(page.get(), Qt::Key_F7);
    plat::ProcessPendingMessages();
    ASSERT_EQ(pane.keys.size(), 1u);
    EXPECT_EQ(pane.keys[0], 0x76u); // F7
    // The page outlives this local pane and must not keep it as its active one.
    page->activePane = nullptr;
}

namespace {

// A content view that a view subsystem registers for its type.
class RegisteredView : public TMultiViewChild {
public:
    // The parameters are those the factory passes on. The base class takes no attributes, so they
    // are copied in the body when there are any.
    RegisteredView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* d, EArray<VIEW_ATTR_15>* h,
                   PaneNode* n)
        : TMultiViewChild(page, d, h, n) {
        if (a) attr = *a;
    }
};

} // namespace

TEST_F(PanesTest, RegisteredViewClassesAreBuiltByTheFactory) {
    RegisterViewClass(VIEW_TYPE_NEWS,
                      [](TMultiViewMain* p, const VIEW_ATTR_15* a, MVCDATA_16* d, EArray<VIEW_ATTR_15>* h,
                         PaneNode* n) -> TMultiViewChild* { return new RegisteredView(p, a, d, h, n); });
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
    // The node is reached through the active pane each time, because every replacement puts a new
    // pane object into it.
    TMultiViewChild* v = page->ReplaceView(page->activePane->node, a, 0, 0, 0);
    EXPECT_NE(dynamic_cast<RegisteredView*>(v), nullptr);
    // A type nobody registered still gets the pane that names the missing view.
    SetDefaultViewAttr(VIEW_TYPE_F10, &a);
    v = page->ReplaceView(page->activePane->node, a, 0, 0, 0);
    EXPECT_NE(dynamic_cast<TUnavailableView*>(v), nullptr);
    // The registration is shared by the whole process; a null maker removes it, so that later
    // tests do not get this class.
    RegisterViewClass(VIEW_TYPE_NEWS, nullptr);
}
