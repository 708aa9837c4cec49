// The company information service's pieces: the request with its encoded values, cache folders that stay
// inside the user folder, the day's cache, the XML replies (titles without Title or ID, pages without
// Content, text that is not UTF-8), the settings, and the local service answering only its user.
#include "../../sim/httppeer/HttpPeer.h"
#include "../../sim/httppeer/SitePages.h"
#include "ProgramFolder.h"
#include "info/F10Data.h"
#include "info/F10form.h"
#include "info/InfoText.h"
#include "platform/Window.h"
#include "views/Mvmain.h"
#include "views/PaneInterface.h"

#include "network/HttpGet.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The two full addresses cover both request kinds. With true the type is idx and page 0 adds
// nothing at the end; with false the type is txt and page 3 closes the address as no=3.
TEST(F10Test, RequestCarriesItsKeysInOrderWithEncodedValues) {
    EXPECT_EQ(F10Request("demo", "XEMO-2026-0001", true, 1, "RB2601", 0),
              "MsgClient//"
              "MsgWebClient.aspx?user=demo&license=XEMO-2026-0001&type=idx&subtype=0&market=1&code=RB2601");
    // Values are encoded so that a separator inside one cannot split the query: in "a b&c" the
    // space becomes %20 and the ampersand %26, and in "x=y" the equals sign becomes %3D.
    EXPECT_EQ(F10Request("a b&c", "x=y", false, 4, "IF2601", 3),
              "MsgClient//"
              "MsgWebClient.aspx?user=a%20b%26c&license=x%3Dy&type=txt&subtype=0&market=4&code=IF2601&no=3");
    // The user name alone fills 200 characters, so the limit is passed whatever the rest adds. The
    // result is empty as a whole, not a shortened address that would name something else.
    EXPECT_EQ(F10Request(std::string(200, 'u'), "l", true, 1, "X", 0), "") << "longer than 199 characters";
}

TEST(F10Test, CacheFoldersStayInsideTheUserFolder) {
    struct Case {
        const char* market;
        const char* code;
        // Empty when the pair is refused. Parent folders, either slash, a drive colon, an empty
        // market and a ten-character code all end here, while the six-character codes pass.
        const char* folder;
    } cases[] = {
        {"SQS", "RB2601", "U\\Data\\SQS\\base\\RB2601\\"},
        {"SQS", "CU2702", "U\\Data\\SQS\\base\\CU2702\\"},
        {"SQS", "CU2706", "U\\Data\\SQS\\base\\CU2706\\"},
        {"SH", "600000", "U\\Data\\SH\\base\\600000\\"},
        {"..", "600000", ""},
        {"SH", "..", ""},
        {"SH", "../x", ""},
        {"SH", "a\\b", ""},
        {"S/H", "1", ""},
        {"SH", "/etc", ""},
        {"SH", "C:", ""},
        {"", "1", ""},
        {"SH", "0123456789", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F10CacheFolder("U\\", c.market, c.code), c.folder) << c.market << " " << c.code;
}

TEST(F10Test, RepliesAndTheDaysCache) {
    ProgramFolder folder;
    const std::string bin = folder.Bin();
    // Three entries, each probing one case: the first is complete, the second has an ID but no
    // Title, the third a Title but no ID. Two titles therefore remain, and the third entry lands
    // at t[1].
    folder.Write(
        "prog/bin/tit.ids",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Indexes><Index ID=\"7\"><Title>概况</Title></Index>"
        "<Index ID=\"8\"></Index><Index><Title>规则 &amp; 交割</Title></Index></Indexes>");
    std::vector<F10Title> t;
    ASSERT_TRUE(ReadF10Index("tit.ids", &t));
    ASSERT_EQ(t.size(), 2u) << "an Index without Title takes no box";
    // The file is UTF-8 but the titles are held in GBK, so they are converted back before
    // comparing with the literals.
    EXPECT_EQ(plat::GbkToUtf8(t[0].title), "概况");
    EXPECT_EQ(t[0].page, 7);
    EXPECT_EQ(plat::GbkToUtf8(t[1].title), "规则 & 交割");
    EXPECT_EQ(t[1].page, 0) << "no ID: page 0";
    // The XML breaks off inside Title, and the reader reports failure for the reply as a whole.
    folder.Write("prog/bin/bad.ids", "<Indexes><Index ID=\"1\"><Title>");
    t.clear();
    EXPECT_FALSE(ReadF10Index("bad.ids", &t));
    folder.Write("prog/bin/p.ids", "<News><Other>x</Other></News>");
    // Starts non-empty so that the check below proves the reader overwrote it; an untouched string
    // would still read "old".
    std::string text = "old";
    ASSERT_TRUE(ReadF10Page("p.ids", &text));
    EXPECT_EQ(text, "") << "no Content: an empty text";
    ConVertUtf8ToChar conv;
    // 0xB8 is a continuation byte in UTF-8 and cannot begin a character, so the conversion fails
    // at the first byte.
    EXPECT_FALSE(conv.Convert("\xB8\xC5\xBF\xF6")) << "GBK bytes are not UTF-8";
    EXPECT_TRUE(conv.Convert("概况"));

    // The file was written moments ago, so it counts as today's. A missing file counts as stale,
    // which lets a caller use this one check to decide whether to fetch.
    EXPECT_FALSE(IsFileStale("p.ids"));
    EXPECT_TRUE(IsFileStale("missing.ids"));
    // Access and modification time both go back 172800 seconds. Two full days put the file on an
    // earlier date at whatever hour the test runs.
    struct utimbuf yesterday {
        time(nullptr) - 86400 * 2, time(nullptr) - 86400 * 2
    };
    ASSERT_EQ(utime((bin + "p.ids").c_str(), &yesterday), 0);
    EXPECT_TRUE(IsFileStale("p.ids"));
}

TEST(F10Test, SettingsMapMarketsAndPickTheNetworksServer) {
    ProgramFolder folder;
    // Address0 belongs to network 2 and Address1 names no network. Key 2000 appears twice, first
    // with 1 and then with 5.
    folder.Write("prog/cfg/F10Info.ini", "[MktMap]\n2000=1\n2100=0\n2000=5\n[Server]\nAddress0=10.0.0.1\n"
                                         "Network0=2\nAddress1=10.0.0.2\n");
    plat::IniFlushCache();
    F10Option o;
    o.Load(1);
    EXPECT_EQ(o.serverAddress, "10.0.0.2") << "Network defaults to 1";
    EXPECT_EQ(o.marketMap.count(2100), 0u) << "a number 0 adds nothing";
    EXPECT_EQ(o.marketMap.at(2000), 5) << "a market named twice keeps the later number";
    // The same object is loaded again on purpose: no entry names network 3, so the address found
    // by Load(1) has to survive.
    o.Load(3);
    EXPECT_EQ(o.serverAddress, "10.0.0.2") << "no server for the network keeps the one before";
}

TEST(F10Test, LocalServiceAnswersOnlyItsUserAndACutReplyFails) {
    ProgramFolder folder;
    sim::HttpPeer peer;
    // The licence holds a space, so a request succeeds only if the encoding in F10Request and the
    // decoding in the service agree.
    sim::AddF10Service(peer, "demo", "L 1");
    ASSERT_TRUE(peer.Start());
    const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
    // HttpGetFile gives 1 once the reply is stored and 0 on failure. The bare name t.ids is then
    // read back by ReadF10Index under the same name.
    ASSERT_EQ(HttpGetFile(host.c_str(), F10Request("demo", "L 1", true, 1, "RB2601", 0).c_str(), "t.ids",
                          3000, false),
              1);
    std::vector<F10Title> t;
    ASSERT_TRUE(ReadF10Index("t.ids", &t));
    EXPECT_EQ(t.size(), static_cast<size_t>(sim::kF10Chapters));
    EXPECT_EQ(HttpGetFile(host.c_str(), F10Request("demo", "L 2", true, 1, "RB2601", 0).c_str(), "u.ids",
                          3000, false),
              0);
    // Set after the good request, so that the licence and address are known to work and the
    // failure below comes from the shortened reply.
    peer.SetFault(sim::HttpFault::EndsEarly);
    EXPECT_EQ(HttpGetFile(host.c_str(), F10Request("demo", "L 1", false, 1, "RB2601", 2).c_str(), "p.ids",
                          3000, false),
              0);
    EXPECT_FALSE(folder.Exists("prog/bin/p.ids")) << "a cut reply leaves no file";
}

} // namespace

namespace {

// A page of one pane, shown, that makes company-information panes.
void ShowPage(TMultiViewMain& page) {
    // The view type has to be registered before a test calls ReplaceView with VIEW_TYPE_F10, or
    // the page would have no maker for the pane.
    RegisterF10Views();
    page.resize(600, 300);
    page.show();
    plat::ProcessPendingMessages();
}

// The addresses of a text, as a rich edit's detection finds them.
TEST(F10Test, AddressesOfATextAreFoundAsTheirLinks) {
    struct Case {
        QString text;
        QStringList addresses;
    } cases[] = {
        {QStringLiteral("详见 https://example.com/f10 & 交易所公告。"), {QStringLiteral("https://example.com/f10")}},
        {QStringLiteral("网站：www.example.com，电话"), {QStringLiteral("http://www.example.com")}},
        {QStringLiteral("(see http://a.example/b?c=1&d=2)."), {QStringLiteral("http://a.example/b?c=1&d=2")}},
        {QStringLiteral("HTTPS://X.EXAMPLE/Y 与 http://z.example/"),
         {QStringLiteral("HTTPS://X.EXAMPLE/Y"), QStringLiteral("http://z.example/")}},
        {QStringLiteral("无地址 ftp://files.example/ https:// www."), {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const TextLink& l : FindTextLinks(c.text)) {
            found << l.address;
            EXPECT_TRUE(l.address.endsWith(c.text.mid(l.start, l.length))) << c.text.toStdString();
        }
        EXPECT_EQ(found, c.addresses) << c.text.toStdString();
    }
}

// The text is shown as it is, its address a link; a click on the link runs the click routine, which
// refuses an address of more than 511 characters.
TEST(F10Test, AClickOnALinkOfTheTextOpensItOrSaysWhyNot) {
    QTextBrowser box;
    box.resize(700, 300);
    OpenLinksOnClick(&box);
    // The prefix has 20 characters and 492 more make 512, one past the limit of 511.
    const QString address = QStringLiteral("https://example.com/") + QString(492, QLatin1Char('a'));
    ShowTextWithLinks(&box, QStringLiteral("第一行\r\n详见 ") + address + QStringLiteral(" 。\r\n末行"));
    box.show();
    EXPECT_EQ(box.toPlainText(), QStringLiteral("第一行\n详见 ") + address + QStringLiteral(" 。\n末行"));
    QTextCursor c = box.document()->find(QStringLiteral("https://"));
    // Three characters in, the point lies inside the link and not on its edge. Setting the
    // position also drops the selection that find left. The rectangle is in viewport coordinates,
    // which is why the click goes to the viewport.
    c.setPosition(c.selectionStart() + 3);
    const QPoint at = box.cursorRect(c).center();
    EXPECT_EQ(box.anchorAt(at), address);
    std::vector<std::string> boxes;
    // The hook answers in place of a real box, which would wait for a user. It is removed right
    // after the click because it refers to the local vector.
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t) {
        boxes.push_back(title + ":" + text);
        return plat::IDOK;
    });
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at);
    plat::SetMessageBoxHook(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"错误:链接地址太长。  "});
    // The next page (the click left the cursor in the link): only its own address is a link, the rest
    // of its text is plain.
    ShowTextWithLinks(&box, QStringLiteral("合约代码 CU2702\r\n见 https://example.com/b 。"));
    QTextCursor plain = box.document()->find(QStringLiteral("合约代码"));
    EXPECT_FALSE(plain.charFormat().isAnchor()) << "the new text took the clicked link's format";
    QTextCursor link = box.document()->find(QStringLiteral("https://"));
    EXPECT_EQ(link.charFormat().anchorHref(), QStringLiteral("https://example.com/b"));
}

TEST(F10PaneTest, SavesItsTextAndKeepsItsZoomInRange) {
    ProgramFolder folder;
    TMultiViewMain page(nullptr, 1, "");
    ShowPage(page);
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_F10, &a);
    auto* f10 = dynamic_cast<TTextForm*>(page.ReplaceView(page.panes.GetAt(0)->node, a, 0, 0, 0));
    ASSERT_NE(f10, nullptr);
    EXPECT_TRUE(f10->titles.empty()) << "a pane without a security loads nothing";
    f10->RichEdit1->setPlainText(QStringLiteral("合约概况\n第二行"));
    // Without an extension the name gets .txt. The text is written in GBK, each line break becomes
    // CR LF, and the last line is closed with one too.
    ASSERT_TRUE(f10->SaveText(folder.Root() + "/notes"));
    EXPECT_EQ(plat::GbkToUtf8(folder.Read("notes.txt")), "合约概况\r\n第二行\r\n");
    ASSERT_TRUE(f10->SaveText(folder.Root() + "/notes.log"));
    EXPECT_TRUE(folder.Exists("notes.log")) << "a name with an extension is kept";
    // Twelve steps outnumber the range of 0 to 10, so both loops run into their end and the
    // surplus steps must leave zoomStep there.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f10->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0), 1);
    EXPECT_EQ(f10->zoomStep, 10);
    for (int i = 0; i < 12; ++i)
        f10->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(f10->zoomStep, 0);
}

// The pane pages through the list it came with (PageDown after the last goes to the first), lets the
// list go when another security is shown, scrolls a page on the page tick and keeps wide text indented.
TEST(F10PaneTest, PagesThroughItsListScrollsOnThePageTickAndIndentsWideText) {
    ProgramFolder folder;
    TMultiViewMain page(nullptr, 1, "");
    ShowPage(page);
    const std::vector<STKPTR> items = {STKPTR(0, 0, 0), STKPTR(0, 0, 1), STKPTR(0, 0, 2)};
    const uint32_t list = StkListCreate(items);
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_F10, &a);
    a.stock = items[2];
    // Starting on the last of three items makes the first PageDown wrap from index 2 to 0, and the
    // PageUp after it wrap back to 2.
    a.SetSource(list, 2);
    auto* f10 = dynamic_cast<TTextForm*>(page.ReplaceView(page.panes.GetAt(0)->node, a, 0, 0, 0));
    ASSERT_NE(f10, nullptr);
    EXPECT_EQ(f10->sourceList, list);
    EXPECT_EQ(f10->attr.GetSourceList(), 0u) << "the attribute no longer holds the list";
    int32_t position = -1;
    // The browse list is a separate list with its own handle, which the caller has to release. The
    // pane's list stays in place for the paging below.
    const uint32_t copy = f10->BuildBrowseList(&position);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(position, 2);
    ASSERT_EQ(StkListItems(copy)->size(), items.size());
    EXPECT_EQ((*StkListItems(copy))[1].GetKey(), items[1].GetKey());
    StkListRelease(copy);
    QTest::keyClick(f10, Qt::Key_PageDown);
    EXPECT_EQ(f10->attr.stock.GetKey(), items[0].GetKey());
    EXPECT_EQ(f10->sourceIndex, 0);
    QTest::keyClick(f10, Qt::Key_PageUp);
    EXPECT_EQ(f10->attr.stock.GetKey(), items[2].GetKey());
    // Another security without a list: the list is let go.
    f10->Notify(NOTIFY_SHOW_STOCK, items[1], 0, 0);
    // The security shown is one of the list's items, yet it came without a list, so the pane drops
    // its hold. The test holds none of its own, which makes the pane's the last.
    EXPECT_EQ(f10->sourceList, 0u);
    EXPECT_EQ(StkListRefCount(list), -1) << "freed with its last holder";

    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("第%1行\n").arg(i);
    f10->RichEdit1->setPlainText(text);
    // Lets the layout catch up with the 400 lines, so that the scroll bar has its range before its
    // value is read.
    plat::ProcessPendingMessages();
    const int before = f10->RichEdit1->verticalScrollBar()->value();
    // The tick is delivered by hand, so the test does not wait for a timer.
    f10->Notify(NOTIFY_TIMER, STKPTR(), TIMER_PAGE, 0);
    EXPECT_GT(f10->RichEdit1->verticalScrollBar()->value(), before) << "one page on";

    EXPECT_EQ(f10->RightIndent(), 0) << "a narrow pane keeps the whole width";
    page.resize(1200, 300);
    plat::ProcessPendingMessages();
    const int width = f10->RichEdit1->width();
    // Guards the formula below, which applies from 782 pixels on; a narrower box would make its
    // result zero or negative.
    ASSERT_GT(width, 781);
    // Integer arithmetic, multiplied before dividing: a width of 1190 gives 408 * 25 / 34 = 300,
    // and 782 gives 0, so the indent grows from nothing without a jump.
    EXPECT_EQ(f10->RightIndent(), (width - 782) * 25 / 34);
}

} // namespace
