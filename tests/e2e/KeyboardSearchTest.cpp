// End-to-end: the keyboard search typed over the panes of the live page, one kind of text after another:
// a futures code, a futures code without its year digit, three digits of a share code, the pinyin
// initials of a Chinese name, a hot key's text, an indicator's name and a page number. Each time the
// entry listed first is the one the text names, and Enter carries it out in the active pane. Keys typed
// faster than the search comes up all reach its edit.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "chart/Techfm.h"
#include "foundation/UtilData.h"
#include "formula/IndexLibrary.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvmain.h"
#include "views/PageList.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using e2e::chart::FuturesList;

std::string CodeOf(const STKINFO& i) {
    return std::string(i.code, strnlen(i.code, sizeof i.code));
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Two letters and four digits: a contract whose code can be typed without its year digit.
bool TwoLetterContract(const std::string& code) {
    if (code.size() != 6) return false;
    for (size_t i = 0; i < 6; ++i)
        if (i < 2 ? !std::isalpha(static_cast<unsigned char>(code[i]))
                  : !std::isdigit(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

TMultiViewChild* ActivePane(TMFrame* f) {
    return f->PageContainer ? f->PageContainer->activePane : nullptr;
}

int TypeOf(const TMultiViewChild* p) {
    return p ? p->attr.viewType : -1;
}

bool IsChart(const TMultiViewChild* p) {
    return p && (p->attr.viewType == VIEW_TYPE_TECH || p->attr.viewType == VIEW_TYPE_TREND);
}

bool HasIndicator(const TMultiViewChild* p, const std::string& name) {
    for (const auto& n : p->attr.paneIndicators)
        if (std::string(n, strnlen(n, sizeof n)) == name) return true;
    return false;
}

// One typed text: what the first entry must be, and what Enter must leave in the active pane.
struct Case {
    std::string what;
    std::string typed;
    uint16_t kind;
    std::function<bool(const SmartResult&)> firstIsRight;
    std::function<bool()> carriedOut;
};

// The view types of the page's panes, first to last (UI thread).
std::string PaneTypes(e2e::Driver& d) {
    std::string out;
    for (TMultiViewChild* p : d.Panes())
        out += (out.empty() ? "" : ",") + std::to_string(p->attr.viewType);
    return out;
}

std::string Describe(const SmartResult& r) {
    std::string out = std::to_string(r.entries.size()) + " entries:";
    for (size_t i = 0; i < r.entries.size() && i < 8; ++i) {
        out += " " + std::to_string(r.entries[i].kind) + "/" + std::to_string(r.entries[i].index);
        if (r.entries[i].kind == SMART_STOCK && r.entries[i].index < r.stocks.size())
            out += "=" + CodeOf(r.stocks[r.entries[i].index]);
    }
    return out;
}

} // namespace

E2E_TEST(KeyboardSearchE2e, EveryKindOfTypedTextOpensWhatItNamesInTheActivePane) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = FuturesList(d)) != nullptr; }));

        // Two contracts of two-letter products from the list, and the shares of the exchanges' markets.
        const std::vector<STKPTR> contracts = d.Ui([&] {
            std::vector<STKPTR> out;
            for (int i = 0; i < list->rowCount && out.size() < 2; ++i) {
                const STKPTR p = RowStock(list->rows[i]);
                if (p.GetInfo() && TwoLetterContract(CodeOf(*p.GetInfo()))) out.push_back(p);
            }
            return out;
        });
        ASSERT_EQ(contracts.size(), 2u) << "two contracts of two-letter products in the futures list";
        const std::string full = d.Ui([&] { return Lower(CodeOf(*contracts[0].GetInfo())); });
        const std::string second = d.Ui([&] { return Lower(CodeOf(*contracts[1].GetInfo())); });
        const std::string withoutYear = second.substr(0, 2) + second.substr(3);

        // The active pane shows the security whose code is given, in a chart.
        auto chartOf = [&](const std::string& code) {
            return [&, code] {
                TMultiViewChild* p = ActivePane(f);
                const STKINFO* i = p ? p->attr.stock.GetInfo() : nullptr;
                return IsChart(p) && p->ready && i && Lower(CodeOf(*i)) == code;
            };
        };
        auto firstStock = [](const std::string& code) {
            return [code](const SmartResult& r) {
                return !r.entries.empty() && r.entries.front().kind == SMART_STOCK &&
                       Lower(CodeOf(r.stocks[r.entries.front().index])) == code;
            };
        };

        // An indicator the chart does not show yet, a hot key that is a text followed by Enter (周线),
        // and a page of the page list other than the one on screen.
        const std::string indicator = d.Ui([&] {
            for (const char* n : {"KDJ", "RSI", "WR", "CCI", "DMI"})
                if (const CQzIndex* i = IndexLibrary.FindIndex(n); i && (i->flags & INDEX_PLACEMENT_MASK) == 0)
                    return std::string(n);
            return std::string();
        });
        ASSERT_FALSE(indicator.empty()) << "a sub-chart indicator in the library";
        const int weekAt = d.Ui([&] {
            for (int i = 0; i < kHotkeyCount; ++i)
                if (const HotkeyEntry& e = DisplaySettings.hotkeys[i]; e.commandId == 11 && e.keyFlags == 8 && e.key[0])
                    return i;
            return -1;
        });
        ASSERT_GE(weekAt, 0) << "周线 has a typed hot key";
        const HotkeyEntry week = d.Ui([&] { return DisplaySettings.hotkeys[weekAt]; });
        const std::string weekText(week.key, strnlen(week.key, sizeof week.key));
        // A page of the page list: another page is opened; the shipped page on screen is opened again,
        // as 自动保存页面 kept it (the user's copy keeps the panes changed since).
        const std::string current = d.Ui([&] { return f->PageContainer->pagePath; });
        const int page = d.Ui([&] {
            const PageList& l = GetPageList();
            int found = -1;
            for (int n = 0; n < l.count && n < 10; ++n) {
                const std::string path(l.entries[n].path, strnlen(l.entries[n].path, 260));
                if (path.empty()) continue;
                if (!plat::AsciiEqualNoCase(path, current)) return n;
                if (found < 0 && IsSystemPage(l.entries[n])) found = n;
            }
            return found;
        });
        ASSERT_GE(page, 0) << "a page in the page list";
        const std::string pagePath = d.Ui([&] {
            return std::string(GetPageList().entries[page].path, strnlen(GetPageList().entries[page].path, 260));
        });

        const std::vector<Case> cases = {
            {"a futures code", full, SMART_STOCK, firstStock(full), chartOf(full)},
            {"a futures code without its year digit", withoutYear, SMART_STOCK, firstStock(second),
             chartOf(second)},
            {"three digits of a share code", "036", SMART_STOCK, firstStock("600036"), chartOf("600036")},
            {"pinyin initials of a name", "gzmt", SMART_STOCK, firstStock("600519"), chartOf("600519")},
            {"a hot key's text", weekText, SMART_HOTKEY,
             [&](const SmartResult& r) {
                 return !r.entries.empty() && r.entries.front().kind == SMART_HOTKEY &&
                        r.entries.front().index == weekAt;
             },
             [&] {
                 TMultiViewChild* p = ActivePane(f);
                 return p && p->attr.viewType == VIEW_TYPE_TECH && p->attr.period == CYCLE_WEEK;
             }},
            {"an indicator's name", indicator, SMART_INDICATOR,
             [&](const SmartResult& r) {
                 return !r.entries.empty() && r.entries.front().kind == SMART_INDICATOR &&
                        IndexLibrary.GetIndexAt(r.entries.front().index) &&
                        std::string(IndexLibrary.GetIndexAt(r.entries.front().index)->name) == indicator;
             },
             [&] {
                 TMultiViewChild* p = ActivePane(f);
                 return p && p->attr.viewType == VIEW_TYPE_TECH && HasIndicator(p, indicator);
             }},
            {"a page number", "." + std::to_string(page), SMART_PAGE,
             [&](const SmartResult& r) {
                 return !r.entries.empty() && r.entries.front().kind == SMART_PAGE &&
                        r.entries.front().index == page;
             },
             [&] {
                 return plat::AsciiEqualNoCase(f->PageContainer->pagePath, pagePath);
             }},
        };

        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + " \"" + c.typed + "\"");
            if (c.kind == SMART_INDICATOR) {
                // Indicators go to a K-line chart: the hot key before made the active pane the week chart.
                ASSERT_TRUE(d.WaitFor("a K-line chart in the active pane", [&] {
                    TMultiViewChild* p = ActivePane(f);
                    return p && p->attr.viewType == VIEW_TYPE_TECH && p->ready && !HasIndicator(p, indicator);
                })) << d.Ui([&] {
                    TMultiViewChild* p = ActivePane(f);
                    std::string out = "active pane type " + std::to_string(TypeOf(p)) + ", indicators";
                    if (p)
                        for (const auto& n : p->attr.paneIndicators)
                            out += " " + std::string(n, strnlen(n, sizeof n));
                    return out;
                });
            }
            QWidget* over = d.Ui([&]() -> QWidget* { return ActivePane(f); });
            ASSERT_NE(over, nullptr);
            d.TypeLater(over, QString::fromStdString(c.typed.substr(0, 1)));
            TSmartKB* kb = nullptr;
            ASSERT_TRUE(d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
            if (c.typed.size() > 1) d.Type(kb->Edit1, QString::fromStdString(c.typed.substr(1)));
            ASSERT_TRUE(d.WaitFor("the entry it names listed first", [&] {
                return kb->Edit1->text() == QString::fromStdString(c.typed) && c.firstIsRight(kb->found);
            })) << d.Ui([&] { return Describe(kb->found); });
            if (c.kind == SMART_STOCK && &c == &cases.front()) d.SaveShot(kb, "keyboard_search_code");
            d.Key(kb->Edit1, Qt::Key_Return);
            ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
            EXPECT_TRUE(d.WaitFor("what it names in the active pane", c.carriedOut));
        }
        d.SaveShot(f, "keyboard_search_page");
    });
}

namespace {

// The product and year of two contracts of two-letter products ("cu27"), a whole contract code and a share
// code: texts whose first hit each of their keys changes.
std::vector<std::string> FastTexts(e2e::Driver& d, TReport* list) {
    return d.Ui([&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->rowCount && out.size() < 2; ++i) {
            const STKPTR p = RowStock(list->rows[i]);
            if (!p.GetInfo() || !TwoLetterContract(CodeOf(*p.GetInfo()))) continue;
            const std::string code = Lower(CodeOf(*p.GetInfo()));
            if (out.empty()) {
                out.push_back(code);
            } else if (out.front().substr(0, 2) != code.substr(0, 2)) {
                out.push_back(code.substr(0, 4));
            }
        }
        out.push_back("600036");
        return out;
    });
}

// The search is up with every key of text in its edit, in order, and lists what the text names first.
bool SearchHolds(TSmartKB* kb, const std::string& text) {
    return kb && kb->isVisible() && kb->Edit1->text() == QString::fromStdString(text) &&
           !kb->found.entries.empty() && kb->found.entries.front().kind == SMART_STOCK &&
           Lower(CodeOf(kb->found.stocks[kb->found.entries.front().index])).starts_with(text);
}

std::string SearchShows(e2e::Driver& d) {
    return d.Ui([&] {
        TSmartKB* kb = KeyboardSearchPopup();
        return kb ? "the edit reads \"" + kb->Edit1->text().toStdString() + "\" (" +
                        (kb->isVisible() ? "shown" : "hidden") + "), " + Describe(kb->found)
                  : std::string("no search");
    });
}

// Closes the search with Esc and waits until the list has the keys again.
void CloseTheSearch(e2e::Driver& d, TMFrame* f, TReport* list) {
    TSmartKB* kb = d.Ui([] { return KeyboardSearchPopup(); });
    ASSERT_NE(kb, nullptr);
    d.KeyLater(kb->Edit1, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
    d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
    ASSERT_TRUE(d.WaitFor("the list with the keys", [&] {
        return f->focusWidget() == list->DrawGrid1 && !QApplication::activePopupWidget() &&
               !QApplication::activeModalWidget();
    }));
}

} // namespace

// Keys typed quickly over the quote list: the window system hands each key to the window that had the keys
// when it was typed, so the keys after the first reach the main window before the search has come up. All
// of them are queued at once, before the program's loop runs; the search's edit reads every one, in order,
// and lists what they name. The list has the keys again after each search.
E2E_TEST(KeyboardSearchE2e, KeysTypedBeforeTheSearchIsUpAllReachItsEdit) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = FuturesList(d)) != nullptr; }));
        const std::vector<std::string> typed = FastTexts(d, list);
        ASSERT_EQ(typed.size(), 3u) << "contracts of two two-letter products in the futures list";
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
        for (const std::string& text : typed) {
            SCOPED_TRACE("typed \"" + text + "\"");
            ASSERT_TRUE(d.WaitFor("the list with the keys", [&] {
                return f->focusWidget() == list->DrawGrid1 && !QApplication::activePopupWidget() &&
                       !QApplication::activeModalWidget();
            }));
            d.Ui([&] {
                QWindow* window = f->windowHandle();
                for (const char c : text)
                    QMetaObject::invokeMethod(
                        qApp, [window, c] { QTest::keyClick(window, c); }, Qt::QueuedConnection);
                return 0;
            });
            EXPECT_TRUE(d.WaitFor("the search with every key typed", [&] {
                return SearchHolds(KeyboardSearchPopup(), text);
            })) << SearchShows(d);
            CloseTheSearch(d, f, list);
        }
    });
}

// The same with a real keyboard's keys: xdotool types into the X display the program runs on, each key
// 0, 1 and 5 ms after the one before; the search's edit reads every key.
E2E_TEST(KeyboardSearchE2e, KeysTypedByAnotherXClientAtAnySpeedAllReachItsEdit) {
    e2e::Session s({.chinaTime = 101500, .xDisplay = true});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = FuturesList(d)) != nullptr; }));
        const std::vector<std::string> typed = FastTexts(d, list);
        ASSERT_EQ(typed.size(), 3u) << "contracts of two two-letter products in the futures list";
        const std::string window =
            std::to_string(d.Ui([&] { return static_cast<unsigned long long>(f->winId()); }));
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
        for (const char* delay : {"0", "1", "5"})
            for (const std::string& text : typed) {
                SCOPED_TRACE("typed \"" + text + "\" " + delay + " ms apart");
                ASSERT_EQ(s.RunOnDisplay({"xdotool", "windowfocus", "--sync", window}), 0);
                ASSERT_TRUE(d.WaitFor("the list with the keys", [&] {
                    return f->focusWidget() == list->DrawGrid1 && QApplication::activeWindow() == f &&
                           !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
                }));
                ASSERT_EQ(s.RunOnDisplay({"xdotool", "type", "--delay", delay, text}), 0);
                EXPECT_TRUE(d.WaitFor("the search with every key typed", [&] {
                    return SearchHolds(KeyboardSearchPopup(), text);
                })) << SearchShows(d);
                CloseTheSearch(d, f, list);
            }
    });
}

// The list keys typed into the search (Up, Down, PgUp, PgDn, with or without Shift or Ctrl) move its list
// and nothing else, whether the list is empty (a text that names nothing) or at its first entry: each time
// the search is still up with its text and the program answers; Esc then closes it.
E2E_TEST(KeyboardSearchE2e, ListKeysInTheSearchOverAnEmptyListOrAtItsEndLeaveTheSearchUp) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = FuturesList(d)) != nullptr; }));
        const std::vector<std::string> typed = FastTexts(d, list);
        ASSERT_FALSE(typed.empty());
        struct Text {
            std::string typed;
            bool listsNothing;
        };
        const Text texts[] = {{"zzzzzz", true}, {typed.front(), false}};
        const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_PageDown};
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
        for (const Text& t : texts) {
            SCOPED_TRACE("typed \"" + t.typed + "\"");
            ASSERT_TRUE(d.WaitFor("the list with the keys", [&] {
                return f->focusWidget() == list->DrawGrid1 && !QApplication::activePopupWidget() &&
                       !QApplication::activeModalWidget();
            }));
            d.TypeLater(list->DrawGrid1, QString::fromStdString(t.typed.substr(0, 1)));
            TSmartKB* kb = nullptr;
            ASSERT_TRUE(d.WaitFor("the keyboard search",
                                  [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
            d.Type(kb->Edit1, QString::fromStdString(t.typed.substr(1)));
            ASSERT_TRUE(d.WaitFor("the text in the search, its list as the text names", [&] {
                return kb->Edit1->text() == QString::fromStdString(t.typed) &&
                       kb->found.entries.empty() == t.listsNothing;
            })) << SearchShows(d);
            for (const Qt::KeyboardModifiers m : mods)
                for (const Qt::Key k : keys) {
                    SCOPED_TRACE(
                        d.Ui([&] { return QKeySequence(static_cast<int>(m) | k).toString().toStdString(); }));
                    d.KeyLater(kb->Edit1, k, m);
                    ASSERT_TRUE(d.WaitFor("the search still up with its text", [&] {
                        return e2e::ProgramAlive() && kb->isVisible() &&
                               kb->Edit1->text() == QString::fromStdString(t.typed);
                    })) << SearchShows(d);
                }
            CloseTheSearch(d, f, list);
        }
    });
}
