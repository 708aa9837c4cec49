// The news pane offscreen: headlines of the index by type and branch with day separators and the
// highlight star, search and its history, showing one item, the busy index, web mode against the local
// web-news site (a cut reply and links of other schemes refused) and the type dialog.
#include "../../sim/httppeer/HttpPeer.h"
#include "../../sim/httppeer/SitePages.h"
#include "ProgramFolder.h"
#include "controls/Qzpagetab.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "info/Msgeform.h"
#include "info/NewsBrowser.h"
#include "info/Qqmsg.h"
#include "mainframe/Mainform.h"
#include "marketdata/NewsIndex.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Packs one headline the way the index stores it. The type sits above the star bit, so type 1 with
// a star is 3 and type 2 without one is 4. The date fills the low 20 bits of dateTime and the time
// the 12 bits above, which hold values up to 4095 and so also 2359.
NEWS_ENTRY Entry(int type, bool star, int mmdd, int hhmm, uint32_t id, const char* utf8Title) {
    NEWS_ENTRY e{};
    e.type = (type << 1) | (star ? 1 : 0);
    e.dateTime = static_cast<uint32_t>(mmdd) | (static_cast<uint32_t>(hhmm) << 20);
    e.sortKey = id;
    const std::string t = plat::Utf8ToGbk(utf8Title);
    // The entry starts zeroed and one byte is held back, so a title that is too long is cut but
    // still ends in a zero.
    std::strncpy(e.title, t.c_str(), sizeof(e.title) - 1);
    return e;
}

// Oldest first: two days, types 1 and 2, one highlighted item.
void SeedIndex() {
    // NewsIndex is global and SetUp runs for each test, so without this flag every further test
    // would insert the five items again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    NewsIndex.Insert(Entry(1, false, 1213, 400, 101, "沪铜期货小幅上涨"));
    NewsIndex.Insert(Entry(2, false, 1213, 410, 102, "国债期货收盘持平"));
    NewsIndex.Insert(Entry(1, true, 1214, 400, 103, "原油库存意外下降"));
    NewsIndex.Insert(Entry(1, false, 1214, 405, 104, "螺纹钢社会库存回落"));
    NewsIndex.Insert(Entry(2, false, 1214, 410, 105, "交易所调整豆粕保证金"));
    NewsIndex.dirty = 0; // nothing to write at exit
}

class NewsPane {
public:
    // Builds a page with one pane and puts the news view into it. The frame hook is set before the
    // page exists, and the pane is usable only once the form reports ready, so the constructor
    // runs the message loop until then. The caller has to write its settings and drop the caches
    // first, because the form chooses between list and web mode while it is being built.
    explicit NewsPane(const char* webUrl = nullptr) {
        RegisterNewsViews();
        // A bare receiver plays the main frame and answers 0 to whatever the panes send it.
        frame_ = plat::CreateReceiver(
            [](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return plat::LResult(0); });
        GetPaneFrameHooks().frame = frame_;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(560, 320);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
        if (webUrl) std::strncpy(a.webUrl, webUrl, sizeof(a.webUrl) - 1);
        TMultiViewChild* first = page->panes.GetAt(0);
        // The cast gives null if the factory returns another kind of view. The wait below then
        // runs to its limit, and the first list test reports the null form.
        form = dynamic_cast<TMsgForm*>(page->ReplaceView(first->node, a, 0, 1, 0));
        plat::RunUntil([this] { return form && form->ready; }, 2000);
        plat::ProcessPendingMessages();
    }
    // The page goes first, while the hooks and the frame it may still call exist; then the hooks
    // are reset, and only then is the window they named destroyed.
    ~NewsPane() {
        page.reset();
        GetPaneFrameHooks() = PaneFrameHooks();
        plat::DestroyWindow(frame_);
    }
    // Reads the number behind each row: the item's id for a headline, or kNewsRowDay or
    // kNewsRowNotice for a row that is no headline. One comparison thus checks order, filtering
    // and separators together.
    std::vector<int> Objects() const {
        std::vector<int> v;
        for (int i = 0; i < form->NewsList->count(); ++i)
            v.push_back(form->NewsList->item(i)->data(Qt::UserRole).toInt());
        return v;
    }
    std::string Row(int i) const { return form->NewsList->item(i)->text().toStdString(); }
    std::unique_ptr<TMultiViewMain> page;
    TMsgForm* form = nullptr;

private:
    plat::WndHandle frame_ = 0;
};

class NewsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.UseUserFolder();
        // WebNews=0 keeps the pane in list mode; without the key it would open the web site, which
        // the web test relies on.
        folder.Write("prog/cfg/Setting.ini", "[News]\nWebNews=0\n");
        folder.Write(
            "prog/cfg/NewsType.INI",
            "[NEWSTYPE]\nFilter=3,0,0,0\nID1=要闻\nID1_BRANCH1=能源,原油,燃料油\nID1_BRANCH2=钢铁,螺纹\n"
            "ID2=期货\n",
            true);
        // Both caches are dropped after the files are written and before a pane is built, or the
        // settings of the previous test would still apply.
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        SeedIndex();
        // The shipped dark scheme's list colours and list font.
        for (auto [n, c] : {std::pair{27, 0x282828u},
                            {28, 0x808080u},
                            {57, 0x96u},
                            {58, 0xFFFFFFu},
                            {59, 0x282828u},
                            {60, 0xFFFFFFu}})
            DisplaySettings.colors[n - 1] = c;
        // The entry is reset first because the copy below takes the six letters of "SimSun"
        // without a terminator; a longer face left over would show through behind them.
        DisplaySettings.fonts[1] = FontEntry{};
        std::memcpy(DisplaySettings.fonts[1].face, "SimSun", 6);
        DisplaySettings.fonts[1].size = 14;
    }
    ProgramFolder folder;
};

TEST_F(NewsViewTest, ListsHeadlinesNewestFirstWithDaySeparatorsAndTheStar) {
    NewsPane p;
    ASSERT_NE(p.form, nullptr);
    EXPECT_FALSE(p.form->webMode);
    EXPECT_EQ(p.form->typeTabs, (std::vector<int>{0, 1, 2}));
    // The separator stands between 103 of 1214 and 102 of 1213, so it appears only where the day
    // changes and not above the newest item. The notice row closes the list.
    EXPECT_EQ(p.Objects(), (std::vector<int>{105, 104, 103, kNewsRowDay, 102, 101, kNewsRowNotice}));
    EXPECT_NE(p.Row(2).find("★"), std::string::npos) << p.Row(2);
    EXPECT_EQ(p.Row(2).find("★"), 0u);
    // rfind with position 0 can match only at the start, so this tests the prefix and not blanks
    // further along.
    EXPECT_EQ(p.Row(0).rfind("  ", 0), 0u) << "an ordinary row starts with two blanks";
    EXPECT_NE(p.Row(3).find("--- "), std::string::npos);
    EXPECT_EQ(p.Row(6), "◇ 查看更多新闻...");
    p.form->grab().save(QString(XEMO_SHOT_DIR) + "/news_list.png");
}

TEST_F(NewsViewTest, TypeAndBranchTabsFilterTheList) {
    NewsPane p;
    p.form->SearchPageTab->SetActiveTabItem(1);
    // The handler is called directly, so the check does not depend on whether setting the active
    // tab also signals the change.
    p.form->SearchPageTabChange(1);
    EXPECT_EQ(p.form->branchTabs.size(), 3u) << " 全部 and two branches";
    EXPECT_EQ(p.form->BranchPageTab->Titles().value(1).toStdString(), " 能源 ");
    EXPECT_EQ(p.Objects(), (std::vector<int>{104, 103, kNewsRowDay, 101, kNewsRowNotice}));
    // Branch 1 of type 1 looks for 原油 or 燃料油, and of 101, 103 and 104 only the title of 103
    // contains one of them. With a single day left there is no separator either.
    p.form->BranchPageTabTitleChange(1);
    EXPECT_EQ(p.Objects(), (std::vector<int>{103, kNewsRowNotice}));
    p.form->SearchPageTabChange(2);
    EXPECT_EQ(p.form->branchTabs.size(), 1u) << "a type without branches has only  全部 ";
    EXPECT_EQ(p.Objects(), (std::vector<int>{105, kNewsRowDay, 102, kNewsRowNotice}));
}

TEST_F(NewsViewTest, SearchKeepsAFiveEntryHistoryMostRecentFirst) {
    NewsPane p;
    // Goes the user's way, typing into the box and pressing Return, so the search and the update
    // of the history are tested together.
    auto search = [&](const char* text) {
        p.form->ComboBox1->setEditText(QString::fromUtf8(text));
        QTest::keyClick(p.form->ComboBox1->lineEdit(), Qt::Key_Return);
    };
    search("库存");
    // Both titles with 库存 are of the same day, hence no separator.
    EXPECT_EQ(p.Objects(), (std::vector<int>{104, 103})) << "search results have no closing row";
    // After "d" the history is d, c, b, a, 库存. Searching 库存 again moves it to the front, giving
    // 库存, d, c, b, a; then "e" pushes out "a" and leaves e, 库存, d, c, b.
    for (const char* t : {"a", "b", "c", "d", "库存", "e"})
        search(t);
    EXPECT_EQ(p.form->searchHistory[0], "e");
    EXPECT_EQ(plat::GbkToUtf8(p.form->searchHistory[1]), "库存") << "a repeated text moves up, kept once";
    EXPECT_EQ(p.form->searchHistory[4], "b") << "the oldest distinct text drops out";
    EXPECT_EQ(p.form->ComboBox1->count(), 5);
    // The keys count from 1, so NewsSearch1 holds entry 0, the most recent text.
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(CFG_SETTING, "MRU", "NewsSearch1", ""), "e");
}

TEST_F(NewsViewTest, ShowItemPicksTheTypeTabAndTheRowAndABusyIndexWaits) {
    NewsPane p;
    // The message carries the type first and the item's id second.
    plat::SendMessage(p.form->Handle(), WM_NEWS_SHOW_ITEM, 2, 102);
    EXPECT_EQ(p.form->SearchPageTab->ActiveIndex(), 2);
    // This has to stop the test on failure, because currentItem() is null without a current row
    // and the next line dereferences it.
    ASSERT_GE(p.form->NewsList->currentRow(), 0);
    EXPECT_EQ(p.form->NewsList->currentItem()->data(Qt::UserRole).toInt(), 102);
    // No tab has type 9, so the form falls back to the tab of all types, where item 101 can still
    // be found and selected.
    plat::SendMessage(p.form->Handle(), WM_NEWS_SHOW_ITEM, 9, 101);
    EXPECT_EQ(p.form->SearchPageTab->ActiveIndex(), 0) << "a type without a tab shows 所有类型";
    EXPECT_EQ(p.form->NewsList->currentItem()->data(Qt::UserRole).toInt(), 101);
    // The flag is set by hand to imitate an index that is being completed. It is cleared right
    // after the fill because the other tests share the same index.
    NewsIndex.completing = 1;
    p.form->FillNewsList();
    NewsIndex.completing = 0;
    EXPECT_EQ(p.Objects(), (std::vector<int>{kNewsRowNotice}));
    EXPECT_EQ(p.Row(0), "◇ 正在补全新闻，请稍候...");
}

TEST_F(NewsViewTest, ZoomStopsAtItsEnds) {
    NewsPane p;
    // Fifteen steps are more than the whole range from 0 to 10, so each loop has to run into its
    // end and stay there.
    for (int i = 0; i < 15; ++i)
        p.form->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(p.form->zoomStep, 10);
    for (int i = 0; i < 15; ++i)
        p.form->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(p.form->zoomStep, 0);
}

TEST_F(NewsViewTest, TypeDialogWritesTheFilterOfTheSelectedList) {
    TSelNewsTypes dlg(nullptr);
    EXPECT_EQ(dlg.ListBox1->count(), 2);
    // Each call moves one type from the first list to the second. Two calls empty the list of two,
    // and the third has to do nothing. Move(true) brings one back.
    dlg.Move(false);
    dlg.Move(false);
    dlg.Move(false); // nothing left to move
    EXPECT_TRUE(dlg.changed);
    EXPECT_EQ(dlg.ListBox2->count(), 2);
    EXPECT_TRUE(dlg.ids1.empty());
    dlg.Move(true);
    EXPECT_EQ(dlg.ids1.size(), 1u);
}

TEST_F(NewsViewTest, WebAddressComposition) {
    // The address comes from two files: the site from the program's Setting.ini and the OEM name
    // from the user's settings. "abc" is put before "Index.html" under /Index/, and the missing
    // scheme is filled in.
    folder.Write("prog/cfg/Setting.ini", "[News]\nURL=127.0.0.1:9\n");
    folder.Write("user/usersetting.ini", "[News]\nOEM=abc\n");
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    EXPECT_EQ(TMsgForm::WebNewsAddress(), "http://127.0.0.1:9/Index/abcIndex.html");
}

// The news panes and the message windows take the site's address by one rule: "http://" before an address
// that names no web scheme; one that names its own keeps it.
TEST_F(NewsViewTest, TheNewsSiteAddressIsReadByOneRule) {
    folder.Write("user/usersetting.ini", "[News]\nOEM=abc\n");
    const struct {
        const char* url;
        const char* site;
    } cases[] = {
        {"127.0.0.1:9", "http://127.0.0.1:9"},
        {"http://news.example.com", "http://news.example.com"},
        {"https://news.example.com", "https://news.example.com"},
        {"HTTPS://news.example.com", "HTTPS://news.example.com"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        folder.Write("prog/cfg/Setting.ini", std::string("[News]\nURL=") + c.url + "\n");
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        EXPECT_EQ(InfoServerWebAddress(), c.site);
        // Without a site there is no page address to compare, so the empty case checks only the
        // site.
        if (*c.url) EXPECT_EQ(TMsgForm::WebNewsAddress(), std::string(c.site) + "/Index/abcIndex.html");
    }
}

// Web mode against the local site: the start page, a link followed inside, a cut reply and a link of
// another scheme refused.
TEST_F(NewsViewTest, WebModeShowsTheSiteAndRefusesWhatItMustNot) {
    sim::HttpPeer peer;
    sim::AddSitePages(peer);
    ASSERT_TRUE(peer.Start());
    const std::string site = "127.0.0.1:" + std::to_string(peer.Port());
    // This replaces the file of SetUp, and with it WebNews=0; the pane has to be built after the
    // caches are dropped to see that.
    folder.Write("prog/cfg/Setting.ini", "[News]\nURL=" + site + "\n");
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    NewsPane p;
    ASSERT_TRUE(p.form->webMode) << "WebNews defaults to the web site";
    NewsBrowser* b = p.form->WebNewsBrowser;
    // Waiting for loads and failures together ends the wait as soon as the request is settled
    // either way; the check after it tells which one it was. The later waits count on from here,
    // to 2 and then 3.
    ASSERT_TRUE(plat::RunUntil([&] { return b->Loaded() + b->Failed() >= 1; }, 10000));
    EXPECT_EQ(b->Loaded(), 1);
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("财经新闻")));
    std::vector<std::string> refused;
    b->onLinkRefused = [&](const std::string& l) { refused.push_back(l); };
    // Emitting the signal stands for a click on a link and takes the same path through the
    // browser's checks.
    emit b->anchorClicked(QUrl(QStringLiteral("news/3.html")));
    ASSERT_TRUE(plat::RunUntil([&] { return b->Loaded() + b->Failed() >= 2; }, 10000));
    EXPECT_EQ(b->Url(), "http://" + site + "/news/3.html");
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("第3篇")));
    p.form->grab().save(QString(XEMO_SHOT_DIR) + "/news_item.png");
    for (const char* l : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://x/y"})
        emit b->anchorClicked(QUrl(QString::fromUtf8(l)));
    EXPECT_EQ(refused.size(), 4u);
    // The count is taken before the cut reply, so that the last check can show one request and no
    // second try.
    const int requests = peer.Requests();
    peer.SetFault(sim::HttpFault::EndsEarly);
    b->Navigate("http://" + site + "/news/4.html");
    ASSERT_TRUE(plat::RunUntil([&] { return b->Loaded() + b->Failed() >= 3; }, 10000));
    EXPECT_EQ(b->Failed(), 1) << "a cut reply is a failure";
    // The part that did arrive must not be displayed as if it were the article.
    EXPECT_FALSE(b->toPlainText().contains(QStringLiteral("第4篇")));
    EXPECT_EQ(peer.Requests(), requests + 1);
}

TEST(NewsBrowserTest, AddressesAndLinks) {
    std::string host, path;
    // The host keeps its port, and the path loses its leading slash.
    EXPECT_TRUE(SplitHttpUrl("http://127.0.0.1:80/a/b.html", &host, &path));
    EXPECT_EQ(host, "127.0.0.1:80");
    EXPECT_EQ(path, "a/b.html");
    for (const char* bad : {"https://x/", "file:///x", "http:///x", "http://user@host/x", "ftp://h/"})
        EXPECT_FALSE(SplitHttpUrl(bad, &host, &path)) << bad;
    // A plain name replaces the last part of the page's path, while one with a leading slash
    // starts again at the host.
    EXPECT_EQ(ResolvePageLink("http://h:1/a/b.html", "c.html"), "http://h:1/a/c.html");
    EXPECT_EQ(ResolvePageLink("http://h:1/a/b.html", "/c.html"), "http://h:1/c.html");
    // An https link is resolved although SplitHttpUrl refuses it, so a resolved link is not
    // necessarily one the splitter accepts. A refused link comes back as an empty string.
    EXPECT_EQ(ResolvePageLink("http://h:1/a/b.html", "https://e.com/"), "https://e.com/");
    EXPECT_EQ(ResolvePageLink("http://h:1/a/b.html", "javascript:x()"), "");
    EXPECT_EQ(ResolvePageLink("http://h:1/a/b.html", "//other/x"), "");
}

} // namespace
