// News and messages as a user meets them: the 新闻 tool button opens the news pane on the local
// web-news site (picked at the login from the news-server list) and a headline opens its article; with
// the web site switched off the pane lists the news types of NewsType.INI; the info server's real-time
// messages pop up at the bottom right and page.
#include "E2eHarness.h"
#include "KeySteps.h"
#include "QuoteListSteps.h"
#include "controls/Qzpagetab.h"
#include "foundation/UtilData.h"
#include "info/F10form.h"
#include "info/InfoText.h"
#include "info/Msgeform.h"
#include "info/NewsBrowser.h"
#include "info/Qqmsg.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "quotelist/QuoteSort.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

constexpr int kDaySession = 100500;

TMsgForm* NewsPaneOf(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* f = dynamic_cast<TMsgForm*>(p); f && f->isVisible()) return f;
    return nullptr;
}

// Clicks a tool button of the frame (the pointer comes over it first, as a mouse's would).
void ClickToolButton(e2e::Driver& d, TMFrame* f, const char* name) {
    const QRect r = d.Ui([&] { return f->ToolBar1->Find(name)->rect; });
    d.Ui([&] { QTest::mouseMove(f->ToolBar1, r.center()); });
    d.Click(f->ToolBar1, r.center());
}

// The first pane of the page, clicked so that it is the active one.
TMultiViewChild* ActivateFirstPane(e2e::Driver& d) {
    TMultiViewChild* first = nullptr;
    d.WaitFor("a pane on the page", [&] {
        const auto panes = d.Panes();
        first = panes.empty() ? nullptr : panes.front();
        return first && first->isVisible();
    });
    if (first) d.Click(first, QPoint(first->width() / 2, first->height() / 2));
    return first;
}

// The page's quote list once it holds rows (the list is built anew when the pane comes back to it).
TReport* FilledList(e2e::Driver& d) {
    TReport* list = nullptr;
    d.WaitFor("a filled futures list", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->rowCount > 2 && r->attr.stock.GetInfo())
                list = r;
        return list != nullptr;
    });
    return list;
}

// 背景资料 (the tool button) on data row `row` of the list: the company information pane.
TTextForm* OpenCompanyInfo(e2e::Driver& d, TMFrame* f, TReport* list, int row) {
    const bool shown = d.Ui([&] {
        const int top = list->DrawGrid1->TopRow();
        return row >= top && row < top + list->DrawGrid1->VisibleRowCount();
    });
    if (shown) {
        d.Click(list->DrawGrid1, QPoint(40, d.Ui([&] { return list->DrawGrid1->RowTop(row) + 3; })));
    } else {
        // A row out of view is reached with the arrow keys, as a user would.
        for (int guard = 0; guard < 1000 && d.Ui([&] { return list->DrawGrid1->Row(); }) != row; ++guard)
            d.Key(list->DrawGrid1, d.Ui([&] { return list->DrawGrid1->Row(); }) < row ? Qt::Key_Down : Qt::Key_Up);
    }
    ClickToolButton(d, f, "ToolButton14");
    TTextForm* f10 = nullptr;
    d.WaitFor("a company information pane", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (auto* t = dynamic_cast<TTextForm*>(p); t && t->isVisible()) f10 = t;
        return f10 != nullptr;
    });
    return f10;
}

// Waits until no company information pane is left on the page.
bool CompanyInfoGone(e2e::Driver& d) {
    return d.WaitFor("the quote list back", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (dynamic_cast<TTextForm*>(p)) return false;
        return true;
    });
}

// Clicks the 新闻 tool button of the frame and waits for the news pane.
TMsgForm* OpenNews(e2e::Driver& d, TMFrame* f) {
    ActivateFirstPane(d);
    ClickToolButton(d, f, "ToolButton5");
    TMsgForm* news = nullptr;
    d.WaitFor("a news pane on the page", [&] { return (news = NewsPaneOf(d)) != nullptr; });
    return news;
}

// The middle of the first occurrence of text on the page, in the browser's viewport.
QPoint TextPoint(NewsBrowser* b, const QString& text) {
    QTextCursor c = b->document()->find(text);
    if (c.isNull()) return QPoint(-1, -1);
    c.setPosition(c.selectionStart() + 1);
    return b->cursorRect(c).center();
}

int Requests(e2e::Session& s, const std::string& path) {
    const std::string log = s.ReadFile("bin/httppeer.log");
    int n = 0;
    for (size_t at = log.find("GET " + path + "\n"); at != std::string::npos;
         at = log.find("GET " + path + "\n", at + 1))
        ++n;
    return n;
}

} // namespace

E2E_TEST(News, NewsButtonOpensTheWebNewsSiteAndAHeadlineItsArticle) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        // The login picks the site that the news-server list names.
        ASSERT_TRUE(d.WaitFor("the web-news site picked", [&] {
            return s.ReadFile("cfg/Setting.ini").find("URL=127.0.0.1:" + std::to_string(s.Http().Port())) !=
                   std::string::npos;
        }));
        TMsgForm* news = OpenNews(d, f);
        ASSERT_NE(news, nullptr);
        EXPECT_TRUE(d.Ui([&] { return news->webMode; }));
        NewsBrowser* b = news->WebNewsBrowser;
        ASSERT_TRUE(d.WaitFor("the start page shown", [&] {
            return b->isVisible() && b->toPlainText().contains(QStringLiteral("财经新闻"));
        }));
        d.SaveShot(f, "news_site");
        const QPoint at = d.Ui([&] { return TextPoint(b, QStringLiteral("国债期货收盘全线上涨")); });
        ASSERT_GE(at.x(), 0);
        d.Click(b->viewport(), at);
        ASSERT_TRUE(d.WaitFor("the article shown",
                              [&] { return b->toPlainText().contains(QStringLiteral("第3篇")); }));
        EXPECT_EQ(Requests(s, "/news/3.html"), 1);
        d.SaveShot(f, "news_article");
        // A link to a local file is refused: the page stays.
        const QPoint file = d.Ui([&] { return TextPoint(b, QStringLiteral("本地文件")); });
        d.Click(b->viewport(), file);
        d.Sleep(300);
        EXPECT_TRUE(d.Ui([&] { return b->toPlainText().contains(QStringLiteral("第3篇")); }));
        // Esc goes back to the view before.
        d.Key(b->viewport(), Qt::Key_Escape);
        EXPECT_TRUE(d.WaitFor("the news pane replaced", [&] { return NewsPaneOf(d) == nullptr; }));
    });
}

// Esc in the web news page leaves it; the keys are the frame's: F5 opens the chart of the list's row, a
// typed letter opens the keyboard search, F9 the news again.
E2E_TEST(News, KeysActAgainOnceTheNewsPageIsLeft) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TMultiViewChild* list = ActivateFirstPane(d);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(d.WaitFor("a quote list active", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->attr.viewType == VIEW_TYPE_REPORT && p->ready;
        }));
        // The widget the keys go to: what has the focus, else the active pane.
        auto keyTarget = [&] {
            return d.Ui([&]() -> QWidget* {
                if (QWidget* w = QApplication::focusWidget()) return w;
                return f->PageContainer->activePane;
            });
        };
        d.Key(keyTarget(), Qt::Key_F9);
        TMsgForm* news = nullptr;
        ASSERT_TRUE(d.WaitFor("the news pane", [&] { return (news = NewsPaneOf(d)) != nullptr; }));
        NewsBrowser* b = news->WebNewsBrowser;
        ASSERT_TRUE(d.WaitFor("the web page shown", [&] {
            return b->isVisible() && b->toPlainText().contains(QStringLiteral("财经新闻"));
        }));
        // A click in the page, away from its links, then Esc: the list is back.
        d.Click(b->viewport(),
                d.Ui([&] { return QPoint(b->viewport()->width() - 4, b->viewport()->height() - 4); }));
        d.Key(b->viewport(), Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the news pane replaced", [&] { return NewsPaneOf(d) == nullptr; }));
        ASSERT_TRUE(d.WaitFor("the list active again", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->attr.viewType == VIEW_TYPE_REPORT;
        }));
        // F5: the chart of the list's row.
        d.Key(keyTarget(), Qt::Key_F5);
        EXPECT_TRUE(d.WaitFor("F5 opened the intraday chart", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->attr.viewType == VIEW_TYPE_TREND;
        }));
        // A letter: the keyboard search with it.
        d.TypeLater(d.Ui([&]() -> QWidget* { return f->PageContainer->activePane; }), QStringLiteral("c"));
        TSmartKB* kb = nullptr;
        ASSERT_TRUE(d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return kb->Edit1->text().toStdString(); }), "c");
        d.Key(kb->Edit1, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
        // F9: the news again.
        d.Key(keyTarget(), Qt::Key_F9);
        EXPECT_TRUE(d.WaitFor("F9 opened the news", [&] { return NewsPaneOf(d) != nullptr; }));
    });
}

// A click in the web news page, then one on the tool bar: the page keeps the keys it reads with, every
// other key is the frame's. F12 shows and hides the trading panel, a typed letter opens the keyboard
// search, Ctrl+C copies the page's text.
E2E_TEST(News, KeysActAfterAClickInTheWebPage) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(ActivateFirstPane(d), nullptr);
        d.Key(d.Ui([&]() -> QWidget* { return f->PageContainer->activePane; }), Qt::Key_F9);
        TMsgForm* news = nullptr;
        ASSERT_TRUE(d.WaitFor("the news pane", [&] { return (news = NewsPaneOf(d)) != nullptr; }));
        NewsBrowser* b = news->WebNewsBrowser;
        ASSERT_TRUE(d.WaitFor("the web page shown", [&] {
            return b->isVisible() && b->toPlainText().contains(QStringLiteral("财经新闻"));
        }));
        d.Click(b->viewport(),
                d.Ui([&] { return QPoint(b->viewport()->width() - 4, b->viewport()->height() - 4); }));
        d.Click(f->ToolBar1,
                d.Ui([&] { return QPoint(f->ToolBar1->width() - 3, f->ToolBar1->height() / 2); }));
        QWidget* keys = d.Ui([] { return QApplication::focusWidget(); });
        ASSERT_TRUE(keys);
        // F12, twice: the trading panel comes and goes.
        const bool shown = d.Ui([&] { return f->TradePanelShown(); });
        d.Key(keys, Qt::Key_F12);
        EXPECT_TRUE(d.WaitFor("F12 moved the trading panel", [&] { return f->TradePanelShown() != shown; }));
        keys = d.Ui([] { return QApplication::focusWidget(); });
        d.Key(keys, Qt::Key_F12);
        EXPECT_TRUE(d.WaitFor("F12 moved it back", [&] { return f->TradePanelShown() == shown; }));
        // A letter: the keyboard search with it.
        keys = d.Ui([&]() -> QWidget* {
            QWidget* w = QApplication::focusWidget();
            return w && w->window() == f ? w : static_cast<QWidget*>(b->viewport());
        });
        d.TypeLater(keys, QStringLiteral("c"));
        TSmartKB* kb = nullptr;
        ASSERT_TRUE(d.WaitFor("the keyboard search",
                              [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return kb->Edit1->text().toStdString(); }), "c");
        d.Key(kb->Edit1, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
        // The page's own keys: Ctrl+A and Ctrl+C select and copy its text (关闭板块 and 套利分析 elsewhere).
        d.Click(b->viewport(),
                d.Ui([&] { return QPoint(b->viewport()->width() - 4, b->viewport()->height() - 4); }));
        d.Ui([] {
            QApplication::clipboard()->clear();
            return 0;
        });
        d.Key(b, Qt::Key_A, Qt::ControlModifier);
        d.Key(b, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(d.WaitFor("the page's text copied", [] {
            return QApplication::clipboard()->text().contains(QStringLiteral("财经新闻"));
        }));
        EXPECT_NE(NewsPaneOf(d), nullptr);
    });
}

// The search box of the news list keeps every key while it has the focus: typed text goes into it, no hot
// key runs; a click in the list gives the keys back.
// The ways back from the news pane that F9 opened over the quote list: Esc typed where the focus is and
// the 后退 tool button, with the focus where F9 left it or on a control of the pane the user clicked.
enum class NewsFocus { AsOpened, Browser, List, SearchBox, TypeTab };
struct NewsBackCase {
    const char* what;
    NewsFocus focus;
    bool backButton; // 后退 rather than Esc
};

void LeaveTheNewsPaneEachWay(e2e::Driver& d, TMFrame* f, const std::vector<NewsBackCase>& cases) {
    for (const NewsBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        ActivateFirstPane(d);
        ASSERT_TRUE(d.WaitFor("a quote list active", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->attr.viewType == VIEW_TYPE_REPORT && p->ready;
        }));
        d.Key(e2e::keys::KeyTarget(d, f), Qt::Key_F9);
        TMsgForm* news = nullptr;
        ASSERT_TRUE(d.WaitFor("the news pane", [&] { return (news = NewsPaneOf(d)) != nullptr && news->ready; }));
        switch (c.focus) {
        case NewsFocus::AsOpened:
            break;
        case NewsFocus::Browser:
            d.Click(news->WebNewsBrowser->viewport(), d.Ui([&] {
                return QPoint(news->WebNewsBrowser->viewport()->width() - 4,
                              news->WebNewsBrowser->viewport()->height() - 4);
            }));
            break;
        case NewsFocus::List:
            ASSERT_TRUE(d.WaitFor("the list filled", [&] { return news->NewsList->count() >= 1; }));
            d.Click(news->NewsList->viewport(), QPoint(20, 8));
            break;
        case NewsFocus::SearchBox:
            d.Click(d.Ui([&] { return news->ComboBox1->lineEdit(); }));
            break;
        case NewsFocus::TypeTab: {
            const plat::Rect tab = d.Ui([&] { return news->SearchPageTab->TabRect(1); });
            d.Click(news->SearchPageTab, QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
            break;
        }
        }
        e2e::keys::Settle(d);
        if (c.backButton)
            ClickToolButton(d, f, "ToolButton1");
        else
            d.Key(e2e::keys::KeyTarget(d, f), Qt::Key_Escape);
        EXPECT_TRUE(d.WaitFor("the news pane left", [&] { return NewsPaneOf(d) == nullptr; }, 10000));
        EXPECT_TRUE(d.WaitFor("the quote list back", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->attr.viewType == VIEW_TYPE_REPORT;
        }));
    }
}

E2E_TEST(News, EscAndTheBackButtonLeaveTheWebNewsPane) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        LeaveTheNewsPaneEachWay(d, f,
                                {
                                    {"Esc as F9 left the focus", NewsFocus::AsOpened, false},
                                    {"后退 as F9 left the focus", NewsFocus::AsOpened, true},
                                    {"后退 after a click in the page", NewsFocus::Browser, true},
                                });
    });
}

E2E_TEST(News, EscAndTheBackButtonLeaveTheNewsList) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) { return t + "\r\n[News]\r\nWebNews=0\r\n"; });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        LeaveTheNewsPaneEachWay(d, f,
                                {
                                    {"Esc as F9 left the focus", NewsFocus::AsOpened, false},
                                    {"后退 as F9 left the focus", NewsFocus::AsOpened, true},
                                    {"后退 in the list", NewsFocus::List, true},
                                    {"Esc in the search box", NewsFocus::SearchBox, false},
                                    {"Esc after a type tab", NewsFocus::TypeTab, false},
                                    {"后退 after a type tab", NewsFocus::TypeTab, true},
                                });
    });
}

E2E_TEST(News, TheSearchBoxKeepsItsKeys) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) { return t + "\r\n[News]\r\nWebNews=0\r\n"; });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TMsgForm* news = OpenNews(d, f);
        ASSERT_NE(news, nullptr);
        ASSERT_TRUE(d.WaitFor("the list filled", [&] { return news->NewsList->count() >= 1; }));
        QLineEdit* box = d.Ui([&] { return news->ComboBox1->lineEdit(); });
        d.Click(box);
        QWidget* keys = nullptr;
        ASSERT_TRUE(d.WaitFor("the box has the keys", [&] {
            keys = QApplication::focusWidget();
            return keys == box || keys == news->ComboBox1;
        }));
        const bool shown = d.Ui([&] { return f->TradePanelShown(); });
        d.Type(keys, QStringLiteral("rb"));
        d.Key(keys, Qt::Key_F12);
        d.Key(keys, Qt::Key_F9);
        d.Ui([] { return 0; });
        EXPECT_EQ(d.Ui([&] { return box->text().toStdString(); }), "rb");
        EXPECT_EQ(d.Ui([&] { return f->TradePanelShown(); }), shown) << "F12 reached the frame";
        EXPECT_FALSE(d.Ui([] { return KeyboardSearchPopup() && KeyboardSearchPopup()->isVisible(); }));
        // A click in the list: the keys are the frame's again.
        d.Click(news->NewsList->viewport(), QPoint(20, 8));
        d.Key(d.Ui([] { return QApplication::focusWidget(); }), Qt::Key_F12);
        EXPECT_TRUE(d.WaitFor("F12 moved the trading panel", [&] { return f->TradePanelShown() != shown; }));
    });
}

E2E_TEST(News, NewsListShowsTheTypesOfNewsTypeIni) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) { return t + "\r\n[News]\r\nWebNews=0\r\n"; });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TMsgForm* news = OpenNews(d, f);
        ASSERT_NE(news, nullptr);
        EXPECT_FALSE(d.Ui([&] { return news->webMode; }));
        EXPECT_EQ(d.Ui([&] { return news->typeTabs; }), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(d.WaitFor("the list filled", [&] { return news->NewsList->count() >= 1; }));
        // The first type's branches as tabs.
        const plat::Rect tab = d.Ui([&] { return news->SearchPageTab->TabRect(1); });
        d.Click(news->SearchPageTab, QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
        ASSERT_TRUE(d.WaitFor("the branch tabs of 要闻", [&] { return news->branchTabs.size() == 4; }));
        EXPECT_EQ(d.Ui([&] { return news->BranchPageTab->Titles().value(1); }), QStringLiteral(" 金属 "));
        d.SaveShot(f, "news_list_types");
        // Ctrl+A over the list opens the type dialog, as the tab bar's menu item says.
        d.KeyLater(news->NewsList, Qt::Key_A, Qt::ControlModifier);
        TSelNewsTypes* types = nullptr;
        ASSERT_TRUE(d.WaitFor("the news type dialog", [&] {
            types = d.Find<TSelNewsTypes>();
            return types && types->isVisible();
        }));
        d.Ui([&] {
            types->reject();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TSelNewsTypes>() == nullptr; }));
        d.Key(news->NewsList, Qt::Key_Escape);
        EXPECT_TRUE(d.WaitFor("the news pane replaced", [&] { return NewsPaneOf(d) == nullptr; }));
    });
}

E2E_TEST(News, RealTimeMessagesPopUpAndPage) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("WebMessageEvery=0"), "WebMessageEvery=5");
    });
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Parameter\\]"), "[Parameter]\nEnableWebMsg=1");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TQQMsgDlg* pop = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the real-time message pop-up",
            [&] {
                pop = d.Find<TQQMsgDlg>();
                return pop && !pop->pages.empty();
            },
            60000));
        ASSERT_TRUE(d.WaitFor("the first message shown", [&] {
            return pop->CppWebBrowser1->toPlainText().contains(QStringLiteral("实时消息"));
        }));
        const int count = d.Ui([&] { return static_cast<int>(pop->pages.size()); });
        EXPECT_EQ(d.Ui([&] { return pop->Label1->text(); }), QStringLiteral("1/%1").arg(count));
        d.SaveShot(pop, "message_popup");
        if (count >= 2) {
            d.Click(pop->XPButton1);
            EXPECT_TRUE(d.WaitFor("the second message", [&] {
                return pop->Label1->text() == QStringLiteral("2/%1").arg(count) &&
                       pop->CppWebBrowser1->Url().find("/msg/") != std::string::npos &&
                       pop->XPButton2->isEnabled();
            }));
        }
        // The close mark hides it.
        d.Click(pop, QPoint(380, 10));
        EXPECT_TRUE(d.WaitFor("the pop-up closed", [&] { return !pop->isVisible(); }));
    });
}

// 背景资料 on a quote-list row shows the chapters of its security from the local service; the second
// opening of the day reads the cache and sends nothing.
E2E_TEST(News, CompanyInformationOfAQuoteListRowAndItsCache) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        auto openF10 = [&]() -> TTextForm* {
            TReport* list = FilledList(d);
            return list ? OpenCompanyInfo(d, f, list, 2) : nullptr;
        };
        TTextForm* f10 = openF10();
        ASSERT_NE(f10, nullptr);
        const std::string code = d.Ui([&] { return std::string(f10->attr.stock.GetInfo()->code); });
        ASSERT_TRUE(d.WaitFor("the chapters and the first one's text", [&] {
            return f10->titles.size() == 6 &&
                   f10->RichEdit1->toPlainText().contains(QString::fromStdString(code));
        }));
        // The third title box.
        d.Click(f10, QPoint(95 + 75 * 2 + 30, 12));
        ASSERT_TRUE(d.WaitFor("the third chapter", [&] {
            return f10->current == 2 && f10->RichEdit1->toPlainText().startsWith(QStringLiteral("交割制度"));
        }));
        d.SaveShot(f, "f10_chapter");
        const std::string log = s.ReadFile("bin/httppeer.log");
        EXPECT_NE(log.find("type=idx"), std::string::npos);
        EXPECT_NE(log.find("code=" + code), std::string::npos);
        // Back to the list, and the same security again: everything comes from today's files.
        d.Key(f10->RichEdit1, Qt::Key_Escape);
        ASSERT_TRUE(CompanyInfoGone(d));
        const size_t requests = s.ReadFile("bin/httppeer.log").size();
        f10 = openF10();
        ASSERT_NE(f10, nullptr);
        ASSERT_TRUE(d.WaitFor("the chapters from the cache", [&] {
            return f10->titles.size() == 6 &&
                   f10->RichEdit1->toPlainText().contains(QString::fromStdString(code));
        }));
        d.Sleep(500);
        EXPECT_EQ(s.ReadFile("bin/httppeer.log").size(), requests) << "no request reached the service";
        EXPECT_EQ(d.Ui([&] { return f10->fetches; }), 0);
        // PageDown pages through the rows of the list the pane was opened from.
        const std::vector<STKPTR>* rows = d.Ui([&] { return StkListItems(f10->sourceList); });
        ASSERT_NE(rows, nullptr);
        const int at = d.Ui([&] { return f10->sourceIndex; });
        const STKPTR next = d.Ui([&] { return (*rows)[static_cast<size_t>(at + 1) % rows->size()]; });
        d.Click(f10, QPoint(f10->width() / 2, 58));
        d.Key(f10, Qt::Key_PageDown);
        ASSERT_TRUE(d.WaitFor("the next row's security", [&] {
            return f10->attr.stock.GetKey() == next.GetKey() && f10->sourceIndex == at + 1;
        }));
        d.SaveShot(f, "f10_next_security");
    });
}

// The addresses in a chapter's text are links: a click on one hands it to the desktop's opener of
// addresses (here a program in its place on the search path, which writes down what it was given).
E2E_TEST(News, AnAddressInCompanyInformationOpensInTheBrowser) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string opener = s.Path("opener"), record = s.Path("opened.txt");
    std::filesystem::create_directories(opener);
    s.WriteFile("opener/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record + "\"\n");
    std::filesystem::permissions(opener + "/xdg-open", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const char* path = std::getenv("PATH");
    setenv("PATH", (opener + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = FilledList(d);
        ASSERT_NE(list, nullptr);
        int row = 0;
        for (int r = 1; r <= d.Ui([&] { return list->rowCount; }) && !row; ++r)
            if (d.Ui([&] { return std::string(RowStock(list->rows[r - 1]).GetInfo()->code); }) == "CU2701") row = r;
        ASSERT_NE(row, 0) << "CU2701 in the list";
        TTextForm* f10 = OpenCompanyInfo(d, f, list, row);
        ASSERT_NE(f10, nullptr);
        const QString address = QStringLiteral("https://example.com/f10");
        ASSERT_TRUE(d.WaitFor("the first chapter with its address",
                              [&] { return f10->RichEdit1->toPlainText().contains(address); }));
        // Where the address stands in the text box: it is a link there.
        const QPoint at = d.Ui([&] {
            QTextCursor c = f10->RichEdit1->document()->find(address);
            c.setPosition(c.selectionStart() + 6);
            return f10->RichEdit1->cursorRect(c).center();
        });
        EXPECT_EQ(d.Ui([&] { return f10->RichEdit1->anchorAt(at); }), address);
        // The text's character height is the font's size with the zoom step, less one; the link's colour
        // stands out from the skin's background.
        EXPECT_EQ(d.Ui([&] { return f10->RichEdit1->font().pixelSize(); }),
                  d.Ui([&] { return std::max(6, int(DisplaySettings.fonts[1].size) + f10->zoomStep - 1); }));
        const auto [link, base] = d.Ui([&] {
            QTextCursor c = f10->RichEdit1->document()->find(address);
            return std::pair(c.charFormat().foreground().color(),
                             f10->RichEdit1->palette().color(QPalette::Base));
        });
        EXPECT_GE(ColourContrast(link, base), 4.5)
            << link.name().toStdString() << " on " << base.name().toStdString();
        d.SaveShot(f, "f10_link");
        d.Click(f10->RichEdit1->viewport(), at);
        ASSERT_TRUE(d.WaitFor("the address handed to the browser",
                              [&] { return s.ReadFile("opened.txt").find("https://example.com/f10") != std::string::npos; }));
        EXPECT_EQ(s.ReadFile("opened.txt"), "https://example.com/f10\n");
    });
}

// The info server's news flashes fill the news index: the news list shows their headlines, the ticker
// scrolls them, and a double click on the ticker opens the news pane on the headline.
E2E_TEST(News, NewsFlashesFillTheListAndTheTickerOpensTheirItem) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("\\[Parameter\\]"), "[Parameter]\nEnableWebMsg=1");
        return t + "\r\n[News]\r\nWebNews=0\r\n";
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor(
            "the news flashes in the ticker", [&] { return f->TickerMessages.size() >= 5; }, 60000));
        TMsgForm* news = OpenNews(d, f);
        ASSERT_NE(news, nullptr);
        // 所有类型: every headline of the index, newest first, the important one starred.
        ASSERT_TRUE(d.WaitFor("the headlines listed", [&] { return news->NewsList->count() >= 6; }));
        const QStringList rows = d.Ui([&] {
            QStringList r;
            for (int i = 0; i < news->NewsList->count(); ++i)
                r << news->NewsList->item(i)->text();
            return r;
        });
        EXPECT_TRUE(rows.front().endsWith(QStringLiteral("交易所调整部分合约保证金")))
            << rows.join('\n').toStdString();
        // Under the default reference (the exchanges' own time) the newest headline shows the exchanges'
        // clock, 10:05 or a minute on, not UTC.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ +\\d+/\\d+ 10:0[5-7] ")).match(rows.front()).hasMatch())
            << rows.front().toStdString();
        EXPECT_TRUE(rows.filter(QStringLiteral("国债期货收盘全线上涨")).size() == 1);
        EXPECT_TRUE(
            rows.filter(QStringLiteral("沪铜主力合约午后震荡走强")).value(0).startsWith(QStringLiteral("★")));
        EXPECT_EQ(rows.back(), QStringLiteral("◇ 查看更多新闻..."));
        d.SaveShot(f, "news_list_headlines");
        // The 债券 tab keeps its one headline.
        const int bonds = d.Ui([&] {
            for (size_t i = 0; i < news->typeTabs.size(); ++i)
                if (news->typeTabs[i] == 3) return static_cast<int>(i);
            return -1;
        });
        ASSERT_GT(bonds, 0);
        const plat::Rect tab = d.Ui([&] { return news->SearchPageTab->TabRect(bonds); });
        d.Click(news->SearchPageTab, QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
        ASSERT_TRUE(d.WaitFor("the 债券 headlines", [&] { return news->NewsList->count() == 2; }));
        EXPECT_TRUE(d.Ui([&] {
                         return news->NewsList->item(0)->text();
                     }).endsWith(QStringLiteral("国债期货收盘全线上涨")));

        // A double click on the first message of the ticker: the news pane shows its headline.
        std::string first;
        int x = -1;
        ASSERT_TRUE(d.WaitFor("the first message inside the ticker", [&] {
            const TickerNode& n = f->TickerMessages.front();
            first = n.text;
            const int w = f->Panel1->width();
            x = std::min(w - 2, std::max(2, w - f->TickerOffset + 5));
            const int at = x + f->TickerOffset - w;
            return at > -16 && at < n.width + 15;
        }));
        d.DoubleClick(f->Panel1, QPoint(x, d.Ui([&] { return f->Panel1->height() / 2; })));
        ASSERT_TRUE(d.WaitFor("the headline of the message selected", [&] {
            QListWidgetItem* item = news->NewsList->currentItem();
            return item && item->text().endsWith(QString::fromStdString(plat::GbkToUtf8(first)));
        }));
        d.SaveShot(f, "news_ticker_item");
    });
}

// A burst of news flashes: the ticker keeps the message it scrolls and the newest ones, at most 20, so
// that the latest news is shown within minutes and not after every earlier flash has passed.
E2E_TEST(News, ABurstOfNewsFlashesKeepsTheTickerShort) {
    constexpr int kFlashes = 30; // one reply of the server holds them all
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Parameter\\]"), "[Parameter]\nEnableWebMsg=1");
    });
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Data\\]"), "[Data]\nNewsFlashes=" + std::to_string(kFlashes));
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::string newest = plat::Utf8ToGbk("快讯 " + std::to_string(100 + kFlashes - 1));
        ASSERT_TRUE(d.WaitFor(
            "the newest flash in the ticker",
            [&] { return !f->TickerMessages.empty() && f->TickerMessages.back().text == newest; }, 60000));
        const std::vector<std::string> shown = d.Ui([&] {
            std::vector<std::string> t;
            for (const TickerNode& n : f->TickerMessages)
                t.push_back(n.text);
            return t;
        });
        EXPECT_LE(shown.size(), 20u);
        // After the one on screen, the newest flashes in their order.
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], plat::Utf8ToGbk("快讯 " + std::to_string(100 + kFlashes - shown.size() + i)));
    });
}

// Two contracts of one product, each with its company information: the second shows its own code, not
// the first one's from the day's cache; Esc leaves the pane whether its text or the pane has the focus.
E2E_TEST(News, CompanyInformationOfTwoContractsOfOneProduct) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = FilledList(d);
        ASSERT_NE(list, nullptr);
        // Two rows whose codes share their first four characters: contracts of one product and year.
        auto codeOf = [&](int row) {
            return d.Ui([&] { return std::string(RowStock(list->rows[row - 1]).GetInfo()->code); });
        };
        int first = 0, second = 0;
        const int rows = d.Ui([&] { return list->rowCount; });
        for (int a = 1; a <= rows && !second; ++a)
            for (int b = a + 1; b <= rows && !second; ++b)
                if (codeOf(a).substr(0, 4) == codeOf(b).substr(0, 4) && codeOf(a) != codeOf(b)) {
                    first = a;
                    second = b;
                }
        ASSERT_NE(second, 0) << "no two contracts of one product in the list";
        const std::string codes[2] = {codeOf(first), codeOf(second)};
        for (int i = 0; i < 2; ++i) {
            // The list comes back built anew (and sorted by today's quotes): the contract's row there.
            list = FilledList(d);
            ASSERT_NE(list, nullptr);
            int row = 0;
            for (int r = 1; r <= d.Ui([&] { return list->rowCount; }) && !row; ++r)
                if (codeOf(r) == codes[i]) row = r;
            ASSERT_NE(row, 0) << codes[i];
            TTextForm* f10 = OpenCompanyInfo(d, f, list, row);
            ASSERT_NE(f10, nullptr);
            ASSERT_EQ(d.Ui([&] { return std::string(f10->attr.stock.GetInfo()->code); }), codes[i]);
            ASSERT_TRUE(d.WaitFor("the first chapter of " + codes[i], [&] {
                return f10->titles.size() == 6 &&
                       f10->RichEdit1->toPlainText().contains(QString::fromStdString(codes[i]));
            }));
            EXPECT_FALSE(d.Ui([&] {
                return f10->RichEdit1->toPlainText().contains(QString::fromStdString(codes[1 - i]));
            })) << "the other contract's text";
            d.SaveShot(f, i == 0 ? "f10_first_contract" : "f10_second_contract");
            // Esc with the focus on the text the first time, on the pane itself the second.
            if (i == 0) {
                d.Key(f10->RichEdit1, Qt::Key_Escape);
            } else {
                d.Click(f10, QPoint(f10->width() / 2, 58));
                d.Key(f10, Qt::Key_Escape);
            }
            ASSERT_TRUE(CompanyInfoGone(d));
        }
    });
}

// The security box and the previous/next box of the company information show whole names, however long
// (中证500股指 contracts): each box is as wide as its names need, the chapter boxes between them move over.
E2E_TEST(News, CompanyInformationBoxesShowWholeNames) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = FilledList(d);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(e2e::quotelist::ClickTab(d, list, "金融"));
        // A 中证500股指 contract between two others of its product.
        int row = 0;
        ASSERT_TRUE(d.WaitFor("the financial futures with three 中证500股指 contracts", [&] {
            row = 0;
            auto code = [&](int g) { return std::string(RowStock(list->rows[g - 1]).GetInfo()->code); };
            for (int g = 2; g < list->rowCount && !row; ++g)
                if (code(g - 1).rfind("0404", 0) == 0 && code(g).rfind("0404", 0) == 0 &&
                    code(g + 1).rfind("0404", 0) == 0)
                    row = g;
            return row != 0;
        }));
        TTextForm* f10 = OpenCompanyInfo(d, f, list, row);
        ASSERT_NE(f10, nullptr);
        d.Ui([&] {
            const TTextForm::TitleBoxes a = f10->TitleArea();
            auto width = [](const std::string& gbk) { return plat::TextExtent(TTextForm::TitleFont(), gbk).cx; };
            for (int step : {-1, 1}) {
                const std::string label = f10->NeighbourLabel(step);
                EXPECT_NE(plat::GbkToUtf8(label).find("中证500股指"), std::string::npos) << plat::GbkToUtf8(label);
                EXPECT_LE(width(label), a.neighbourRight - a.neighbourLeft - 2) << plat::GbkToUtf8(label);
            }
            const STKINFO* info = f10->attr.stock.GetInfo();
            EXPECT_LE(width(std::string(info->name, strnlen(info->name, sizeof(info->name)))), a.nameRight - 10 - 2);
            EXPECT_LE(a.nameRight, a.firstChapter);
            EXPECT_LE(a.firstChapter + 75 * a.perRow, a.neighbourLeft);
            EXPECT_LE(a.neighbourRight, f10->width());
            return 0;
        });
        d.SaveShot(f10, "f10_whole_names");
    });
}

// 放大 and 缩小 on the tool bar zoom the news list a step at a time: its font grows and shrinks by one, and
// a zoomed list's rows are the text's height and 12 pixels high.
E2E_TEST(News, TheZoomButtonsZoomTheNewsList) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) { return t + "\r\n[News]\r\nWebNews=0\r\n"; });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TMsgForm* news = OpenNews(d, f);
        ASSERT_NE(news, nullptr);
        ASSERT_TRUE(d.WaitFor("the list filled", [&] { return news->NewsList->count() >= 1; }));
        auto rowHeight = [&] {
            return d.Ui([&] { return news->NewsList->visualItemRect(news->NewsList->item(0)).height(); });
        };
        auto textHeight = [&] { return d.Ui([&] { return QFontMetrics(news->NewsList->font()).height(); }); };
        const int size = d.Ui([&] { return news->NewsList->font().pixelSize(); });
        const int step = d.Ui([&] { return news->zoomStep; });
        EXPECT_EQ(rowHeight(), static_cast<int>(textHeight() * 1.8));
        for (int k = 1; k <= 3; ++k) {
            ClickToolButton(d, f, "ToolButton6");
            ASSERT_TRUE(d.WaitFor("a step larger", [&] { return news->zoomStep == step + k; }));
            EXPECT_EQ(d.Ui([&] { return news->NewsList->font().pixelSize(); }), size + k);
            EXPECT_EQ(rowHeight(), textHeight() + 12) << "step " << k;
        }
        d.SaveShot(f, "news_list_zoomed");
        for (int k = 2; k >= 0; --k) {
            ClickToolButton(d, f, "ToolButton7");
            ASSERT_TRUE(d.WaitFor("a step smaller", [&] { return news->zoomStep == step + k; }));
            EXPECT_EQ(d.Ui([&] { return news->NewsList->font().pixelSize(); }), size + k);
            EXPECT_EQ(rowHeight(), textHeight() + 12) << "step " << k;
        }
    });
}
