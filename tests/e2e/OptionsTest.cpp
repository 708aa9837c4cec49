// Options as a user meets them: after a login the option markets' definitions are downloaded and the
// data centre fills with chains and live volatilities and Greeks; the page menu turns the quote list into
// a T-quote board, whose series, selection and order a user changes with the mouse; screening from the
// tools menu stores its options as a block of the user's.
#include "E2eHarness.h"
#include "OptionsSteps.h"
#include "QuoteListSteps.h"

#include "MarketModel.h"

#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "network/LoginThread.h"
#include "network/TRealDataClnt.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "options/gui/Optionfilterform.h"
#include "options/gui/Repttstlform.h"
#include "quotelist/Reptform.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpedit.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace {

using e2e::options::Board;
using e2e::options::LogInToTheOptionChains;
using e2e::options::OpenBoard;

constexpr int kDaySession = 101000;

int OptionXmlFiles(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        n += e.is_regular_file() && e.path().filename() == "option.xml";
    return n;
}

struct Figures {
    double iv = 0, delta = 0, gamma = 0, vega = 0, theta = 0;
    bool operator==(const Figures&) const = default;
};

// Volatility and Greeks of the options of a series (UI thread).
std::map<uint32_t, Figures> SeriesFigures(const std::vector<STKPTR>& options) {
    std::map<uint32_t, Figures> out;
    for (const STKPTR& o : options)
        if (const OptionsData* od = GetOptionsDataCenter()->GetOptionsData(o))
            out[o.GetKey()] = {od->ImpliedVolatility, od->Delta, od->Gamma, od->Vega, od->Theta};
    return out;
}

std::vector<uint32_t> Volumes(const std::vector<STKPTR>& options) {
    std::vector<uint32_t> out;
    for (const STKPTR& o : options)
        out.push_back(o.GetQuote() ? o.GetQuote()->volume : 0);
    return out;
}

QPoint CellCentre(controls::TGridBase* g, int col, int row) {
    const plat::Rect r = g->CellRect(col, row);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

E2E_TEST(Options, DefinitionsChainsGreeksAndTheTQuoteBoard) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    const int shipped = OptionXmlFiles(s.Folder());
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);

        // The option markets' definitions are in the user's folder and the chains are built from them.
        EXPECT_GT(OptionXmlFiles(s.Folder()), shipped) << "no option.xml was downloaded";
        std::vector<STKPTR> series;
        ASSERT_TRUE(d.WaitFor("chains per underlying and expiry", [&] {
            const OptionsCalculator* calc = GetOptionsCalculator();
            if (!calc) return false;
            const std::vector<std::string> names = GetOptionsDataCenter()->GetUnderlyingNames();
            if (names.empty()) return false;
            for (const std::string& name : names) {
                const std::vector<std::string> months = calc->GetMonthsOf(name);
                if (months.empty() || calc->GetSeriesOptions(name, months.front()).empty()) return false;
            }
            series = calc->GetSeriesOptions(names.front(), calc->GetMonthsOf(names.front()).front());
            return true;
        }));

        // The board from the page menu, on the first series of the first underlying.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}));
        TReportTStl* board = nullptr;
        ASSERT_TRUE(d.WaitFor("the T-quote board", [&] { return (board = Board(d)) != nullptr; }));
        const std::vector<STKPTR> shown = d.Ui([&] {
            const OptionsCalculator* calc = GetOptionsCalculator();
            return calc->GetSeriesOptions(plat::Utf8ToGbk(board->XPComboBox2->currentText().toStdString()),
                                          plat::Utf8ToGbk(board->XPComboBox1->currentText().toStdString()));
        });
        ASSERT_FALSE(shown.empty());

        // Implied volatility and Greeks as the push server sends them with the options' quotes.
        std::map<uint32_t, Figures> first;
        ASSERT_TRUE(d.WaitFor("implied volatility and Greeks of the board's options", [&] {
            first = SeriesFigures(shown);
            return std::any_of(first.begin(), first.end(),
                               [](const auto& e) { return e.second.iv > 0 && e.second.delta != 0; });
        }));
        // The figures are a market's: no option of the board stands below its intrinsic value, and one
        // with time value has its product's volatility in the local market as its implied volatility, to
        // what one tick of its price is worth (the push server's vega). The quotes of an option and of its
        // underlying arrive one after the other: the check is taken when they tell the same moment.
        const sim::Universe universe =
            sim::Universe::Build(sim::ToZone(sim::SimClock(s.ClockOffsetMs()).NowMs(), 8).ymd);
        std::map<std::string, const sim::Instrument*> simOptions;
        for (const sim::MarketDef& m : universe.Markets())
            for (const sim::Instrument& in : m.instruments)
                if (in.kind == sim::InstrumentKind::Option) simOptions[in.code] = &in;
        std::string fault;
        EXPECT_TRUE(d.WaitFor(
            "the board's options at or above their intrinsic values, with time value at their "
            "product's volatility",
            [&] {
                fault.clear();
                const OptionsCalculator* calc = GetOptionsCalculator();
                int priced = 0;
                for (const STKPTR& o : shown) {
                    const STKINFO* info = o.GetInfo();
                    const std::string code(info->code, strnlen(info->code, sizeof(info->code)));
                    const sim::Instrument* in = simOptions[code];
                    double intrinsic = 0, iv = 0, vega = 0;
                    if (!in || !o.GetQuote() || !o.GetQuote()->last ||
                        !calc->GetIntrinsicValue(o, intrinsic)) {
                        fault = code + ": no price or no intrinsic value";
                        return false;
                    }
                    const double price = static_cast<double>(o.GetQuote()->last) / info->divisor;
                    if (price < intrinsic - 1e-9) {
                        fault = code + " at " + std::to_string(price) + " below its intrinsic value " +
                                std::to_string(intrinsic);
                        return false;
                    }
                    if (price - intrinsic <= 2 * in->tick) continue; // on a floor
                    if (!calc->GetImpliedVolatility(o, iv) || !calc->GetVega(o, vega) || vega <= 0) {
                        fault = code + ": no implied volatility";
                        return false;
                    }
                    if (std::abs(iv - 100 * in->volatility) > in->tick / vega) {
                        fault = code + " at " + std::to_string(price) + ": implied volatility " +
                                std::to_string(iv) + "% for " + std::to_string(100 * in->volatility) + "%";
                        return false;
                    }
                    ++priced;
                }
                return priced >= 3;
            }))
            << fault;

        // The simulated options trade a few times a minute each: a trade pushed afterwards reaches the board.
        const std::vector<uint32_t> volumes = d.Ui([&] { return Volumes(shown); });
        EXPECT_TRUE(d.WaitFor(
            "the board's options to trade", [&] { return Volumes(shown) != volumes; }, 60000));
        d.SaveShot(f, "options_tquote_board");

        // Another underlying and another expiry, as picked in the selectors.
        const int underlyings = d.Ui([&] { return board->XPComboBox2->count(); });
        if (underlyings > 1) {
            const int before = d.Ui([&] { return board->underlyingTag; });
            d.Ui([&] {
                board->XPComboBox2->setFocus();
                return 0;
            });
            d.Key(board->XPComboBox2, Qt::Key_Down);
            EXPECT_TRUE(d.WaitFor("another underlying on the board", [&] {
                return board->underlyingTag != before && board->model.RowCount() > 0;
            }));
        }
        const int months = d.Ui([&] { return board->XPComboBox1->count(); });
        if (months > 1) {
            const int before = d.Ui([&] { return board->monthTag; });
            d.Key(board->XPComboBox1, Qt::Key_Down);
            EXPECT_TRUE(d.WaitFor("another expiry on the board",
                                  [&] { return board->monthTag != before && board->model.RowCount() > 0; }));
        }

        // A call picked on the left, a put on the right: the pane's security follows.
        d.Click(board->DrawGrid1, d.Ui([&] { return CellCentre(board->DrawGrid1, 1, 2); }));
        EXPECT_TRUE(d.WaitFor("a call chosen", [&] {
            return board->SelectedRow == 2 && GetOptionsCalculator()->GetCallPut(board->attr.stock) < 0;
        }));
        d.Click(board->DrawGrid2, d.Ui([&] { return CellCentre(board->DrawGrid2, 1, 3); }));
        EXPECT_TRUE(d.WaitFor("a put chosen", [&] {
            return board->SelectedRow == 3 && GetOptionsCalculator()->GetCallPut(board->attr.stock) > 0;
        }));

        // A double click on a column title orders the rows by it.
        const int column = d.Ui([&] { return board->ColumnIds[2]; });
        d.DoubleClick(board->DrawGrid1, d.Ui([&] { return CellCentre(board->DrawGrid1, 2, 0); }));
        EXPECT_TRUE(
            d.WaitFor("the rows ordered by the column", [&] { return board->SortColumnId() == column; }));
    });
}

// On its last trading day a series is still on the board: the copper options of January 2027 trade
// until 25 December 2026, and their board shows that day as their expiry.
// The quote list, the board (期权报价) and the list again (报价画面): the list shows the board's option in
// the tab of the option market, a tab whose caption no other tab of the list has; each tab's caption names
// one block, so that a page saved with the tabs finds each one again.
E2E_TEST(Options, TheListBackFromTheBoardTellsItsTabsApart) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        auto list = [&]() -> TReport* {
            for (TMultiViewChild* p : d.Panes())
                if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->rowCount > 0) return r;
            return nullptr;
        };
        ASSERT_TRUE(d.WaitFor("the quote list", [&] { return list() != nullptr; }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}));
        TReportTStl* board = nullptr;
        ASSERT_TRUE(d.WaitFor("the board", [&] { return (board = Board(d)) != nullptr; }));
        const STKPTR option = d.Ui([&] { return board->attr.stock; });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "报价画面(&P)"}));
        TReport* back = nullptr;
        ASSERT_TRUE(d.WaitFor("the list again, on the board's option", [&] {
            back = list();
            return back && back->ready && back->attr.stock.GetKey() == option.GetKey();
        }));
        d.Ui([&] {
            std::set<std::string> captions;
            for (int i = 0; i < back->Tabs->Tabs.size(); ++i) {
                const std::string caption = back->Tabs->Tabs[i].toStdString();
                EXPECT_TRUE(captions.insert(caption).second) << "two tabs read " << caption;
            }
            // No two markets have blocks of one name.
            std::map<std::string, int> marketOf;
            for (int b = 0; b < g_BlockCount; ++b) {
                const BLOCKINFO& block = g_Blocks[b];
                if (!block.inUse || block.kind != BLOCK_MARKET || !block.name[0]) continue;
                const std::string name(block.name, strnlen(block.name, sizeof(block.name)));
                const auto [at, added] = marketOf.emplace(name, block.market);
                EXPECT_TRUE(added || at->second == block.market)
                    << "the blocks of two markets are named " << plat::GbkToUtf8(name);
            }
            return 0;
        });
        d.SaveShot(f, "options_list_back_from_the_board");
    });
}

E2E_TEST(Options, TheExpiringSeriesIsOnTheBoardOnItsLastTradingDay) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261225});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}));
        TReportTStl* board = nullptr;
        ASSERT_TRUE(d.WaitFor("the T-quote board", [&] { return (board = Board(d)) != nullptr; }));
        // 沪铜 in the underlying selector, as the keys reach it.
        const QString copper = QString::fromUtf8("沪铜");
        d.Ui([&] {
            board->XPComboBox2->setFocus();
            return 0;
        });
        for (int i = 0; i < 20 && d.Ui([&] { return board->XPComboBox2->currentText(); }) != copper; ++i)
            d.Key(board->XPComboBox2, i < 10 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(d.WaitFor("the copper series on the board", [&] {
            return board->XPComboBox2->currentText() == copper && board->model.RowCount() > 0;
        }));
        EXPECT_EQ(d.Ui([&] { return board->XPComboBox1->itemText(0).toStdString(); }), "沪铜2701");
        PACKTIME expiry = 0;
        ASSERT_TRUE(d.Ui([&] {
            return GetOptionsCalculator()->GetSeriesExpireDate(plat::Utf8ToGbk("沪铜"),
                                                               plat::Utf8ToGbk("沪铜2701"), expiry);
        }));
        EXPECT_EQ((expiry >> 20) * 10000 + ((expiry >> 16) & 0xF) * 100 + ((expiry >> 11) & 0x1F), 20261225u);
    });
}

E2E_TEST(Options, ScreeningFromTheToolsMenuStoresABlock) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "期权筛选(&O)"}));
        TOptionFilterForm* form = nullptr;
        ASSERT_TRUE(d.WaitFor("the screening dialog", [&] {
            form = OptionFilterFormInstance();
            return form && form->isVisible() && form->XPCheckListBox1->count() > 0;
        }));
        // Only the CSI 300 options; calls within one strike of the index, stored as 平值购板块 (a name that
        // already ends in 板块, which the message does not repeat).
        d.Ui([&] {
            for (int i = 0; i < form->XPCheckListBox1->count(); ++i)
                form->XPCheckListBox1->SetChecked(i, form->XPCheckListBox1->item(i)->text() == "IO");
            return 0;
        });
        d.Click(form->XPCheckBox4);
        if (d.Ui([&] { return form->XPCheckBox4->isChecked(); })) d.Click(form->XPCheckBox4);
        if (!d.Ui([&] { return form->XPCheckBox7->isChecked(); })) d.Click(form->XPCheckBox7);
        d.Ui([&] {
            form->XPEdit3->selectAll();
            return 0;
        });
        d.Type(form->XPEdit3, QStringLiteral("1"));
        d.Ui([&] {
            form->XPComboBox1->lineEdit()->selectAll();
            return 0;
        });
        d.Type(form->XPComboBox1->lineEdit(), QString::fromUtf8("平值购板块"));
        d.SaveShot(form, "options_screening");
        d.ClickLater(form->XPButton1);

        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the screening's message",
            [&] {
                box = d.Find<QMessageBox>();
                return box != nullptr;
            },
            60000));
        const std::string text = d.Ui([&] { return box->text().toStdString(); });
        EXPECT_NE(text.find("并成功存储到平值购板块"), std::string::npos) << text;
        EXPECT_EQ(text.find("板块板块"), std::string::npos) << text;
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));

        const std::set<uint32_t> stored = d.Ui([&] {
            std::set<uint32_t> out;
            if (BLOCKINFO* b = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("平值购板块").c_str()))
                for (int i = 0; i < b->Count(); ++i)
                    out.insert(STKPTR(b->members[i].market, b->members[i].cls, b->members[i].index).GetKey());
            return out;
        });
        ASSERT_FALSE(stored.empty());
        d.Ui([&] {
            for (uint32_t key : stored) {
                const STKPTR o = STKPTR(key);
                EXPECT_TRUE(GetOptionsCalculator()->IsOption(o));
                EXPECT_LT(GetOptionsCalculator()->GetCallPut(o), 0) << "only calls were asked for";
            }
            return 0;
        });
        EXPECT_NE(text.find("筛选到" + std::to_string(stored.size()) + "个期权品种"), std::string::npos)
            << text;
    });
}

// Screening with its first settings stores its options in the first user block, 我的板块; the quote list
// shows that block with every option's code whole: no code cell is too narrow for its code, so none reads
// *** (a column's width is the layout's, whatever the pane's).
E2E_TEST(Options, ScreenedOptionsShowTheirCodesWholeInTheUserBlock) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "期权筛选(&O)"}));
        TOptionFilterForm* form = nullptr;
        ASSERT_TRUE(d.WaitFor("the screening dialog", [&] {
            form = OptionFilterFormInstance();
            return form && form->isVisible() && form->XPCheckListBox1->count() > 0;
        }));
        ASSERT_EQ(d.Ui([&] { return form->XPComboBox1->currentText(); }), QStringLiteral("我的板块"));
        d.ClickLater(form->XPButton1);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the screening's message", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }, 60000));
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return !form->isVisible(); }));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (auto* r = dynamic_cast<TReport*>(p); r && r->ready && r->isVisible() && r->rowCount > 0)
                    list = r;
            return list != nullptr;
        }));
        ASSERT_TRUE(e2e::quotelist::ShowUserBlock(d, f, list, "我的板块", 4));
        const int options = d.Ui([&] {
            int n = 0;
            for (int i = 0; i < list->rowCount; ++i)
                n += GetOptionsCalculator()->IsOption(RowStock(list->rows[i]));
            return n;
        });
        ASSERT_GT(options, 0) << "the screened options are in the block";
        int checked = 0;
        std::vector<std::string> narrow;
        d.Ui([&] {
            for (const std::string& cell : e2e::quotelist::CellsTooNarrow(list, &checked))
                if (cell.find("column id " + std::to_string(COL_CODE) + ":") != std::string::npos)
                    narrow.push_back(cell);
            return 0;
        });
        EXPECT_GE(checked, options);
        std::string report;
        for (size_t i = 0; i < narrow.size() && i < 10; ++i)
            report += "\n  " + narrow[i];
        EXPECT_TRUE(narrow.empty()) << narrow.size() << " codes drawn as ***:" << report;
        d.SaveShot(list, "user_block_options");
    });
}

// The push client's subscription holds every option on the board's rows in view (UI thread).
bool RowsInViewSubscribed(TReportTStl* board) {
    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    const EArray<STKMS>* list = push ? push->GetSubscription() : nullptr;
    if (!list) return false;
    auto subscribed = [list](const BLKSTKPTR& e) {
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetAt(i).market == e.market && list->GetAt(i).index == e.index) return true;
        return false;
    };
    const int top = board->DrawGrid1->TopRow();
    for (int j = std::max(1, top);
         j < top + board->DrawGrid1->VisibleRowCount() && j <= board->model.RowCount(); ++j) {
        const TStlStk* row = board->model.RowAt(j);
        if ((row->callPresent && !subscribed(row->call)) || (row->putPresent && !subscribed(row->put)))
            return false;
    }
    return true;
}

// After the login, the board from the page menu in a window too low for every strike, so that its row bar
// shows; null (with a failure) when it does not come.
TReportTStl* LogInToALowBoard(e2e::Driver& d) {
    TMFrame* f = LogInToTheOptionChains(d);
    TReportTStl* board = f ? OpenBoard(d, f) : nullptr;
    if (!board) return nullptr;
    d.Ui([&] {
        f->window()->resize(900, 420);
        return 0;
    });
    return d.WaitFor("the row bar", [&] { return board->ScrollBar2->isVisible(); }) ? board : nullptr;
}

// The board's row bar held with the left button steps the rows and lets the subscription follow them
// when it is let go; the bar's menu (the right button, whose release goes to the menu) holds nothing
// back, so rows the keys scroll into view afterwards get their quotes too.
E2E_TEST(Options, TheRowBarLetsTheSubscriptionFollowTheRowsInView) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInToALowBoard(d);
        ASSERT_NE(board, nullptr);
        QWindow* window = d.Ui([&] { return board->ScrollBar2->window()->windowHandle(); });
        auto onBar = [&](int fromBottom) {
            return d.Ui([&] {
                const QSize size = board->ScrollBar2->size();
                return board->ScrollBar2->mapTo(board->ScrollBar2->window(),
                                                QPoint(size.width() / 2, size.height() - fromBottom));
            });
        };
        auto mouse = [&](bool press, Qt::MouseButton button, QPoint at) {
            d.Ui([&] {
                if (press)
                    QTest::mousePress(window, button, {}, at);
                else
                    QTest::mouseRelease(window, button, {}, at);
                return 0;
            });
        };

        // The down arrow held: the rows step while the subscription waits, and follows them once let go.
        const QPoint arrow = onBar(4);
        const int top = d.Ui([&] { return board->DrawGrid1->TopRow(); });
        mouse(true, Qt::LeftButton, arrow);
        EXPECT_TRUE(d.WaitFor("the held arrow to step the rows",
                              [&] { return board->DrawGrid1->TopRow() >= top + 2; }));
        EXPECT_EQ(d.Ui([&] { return int(StockPagingActive); }), 1);
        mouse(false, Qt::LeftButton, arrow);
        EXPECT_TRUE(d.WaitFor("the rows in view subscribed after the arrow is let go",
                              [&] { return StockPagingActive == 0 && RowsInViewSubscribed(board); }));

        // The bar's menu, let go over the menu and closed with Esc.
        const QPoint middle = onBar(board->ScrollBar2->height() / 2);
        d.Ui([&] {
            QTimer::singleShot(0, [&, middle] { QTest::mousePress(window, Qt::RightButton, {}, middle); });
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the row bar's menu", [&] { return d.Find<QMenu>() != nullptr; }));
        mouse(false, Qt::RightButton, middle);
        if (QMenu* menu = d.Find<QMenu>()) d.Key(menu, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the menu closed", [&] { return d.Find<QMenu>() == nullptr; }));

        // Rows the keys bring into view afterwards are subscribed.
        d.Click(board->DrawGrid1,
                d.Ui([&] { return CellCentre(board->DrawGrid1, 1, board->DrawGrid1->TopRow()); }));
        const int before = d.Ui([&] { return board->DrawGrid1->TopRow(); });
        for (int i = 0; i < 40 && d.Ui([&] { return board->DrawGrid1->TopRow(); }) == before; ++i)
            d.Key(board->DrawGrid1, Qt::Key_Up);
        ASSERT_NE(d.Ui([&] { return board->DrawGrid1->TopRow(); }), before);
        EXPECT_TRUE(d.WaitFor("the rows the keys brought into view subscribed",
                              [&] { return RowsInViewSubscribed(board); }));
        EXPECT_EQ(d.Ui([&] { return int(StockPagingActive); }), 0);
    });
}

// The page keys, which the board leaves to the grid they reach, scroll the calls, the strikes and the puts
// together, so every row keeps showing its own strike's options.
E2E_TEST(Options, KeysLeftToAGridKeepTheBoardsRowsTogether) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInToALowBoard(d);
        ASSERT_NE(board, nullptr);
        d.Click(board->DrawGrid1, d.Ui([&] { return CellCentre(board->DrawGrid1, 1, 1); }));
        auto inStep = [&] {
            return board->DrawGrid2->TopRow() == board->DrawGrid1->TopRow() &&
                   board->DrawMidGrid1->TopRow() == board->DrawGrid1->TopRow();
        };
        const int top = d.Ui([&] { return board->DrawGrid1->TopRow(); });
        d.Key(board->DrawGrid1, Qt::Key_PageDown);
        d.Key(board->DrawGrid1, Qt::Key_PageDown);
        EXPECT_TRUE(d.WaitFor("the rows paged down together",
                              [&] { return board->DrawGrid1->TopRow() > top && inStep(); }));
        const int paged = d.Ui([&] { return board->DrawGrid1->TopRow(); });
        d.Key(board->DrawMidGrid1, Qt::Key_PageUp);
        EXPECT_TRUE(d.WaitFor("the rows paged up together",
                              [&] { return board->DrawGrid1->TopRow() < paged && inStep(); }));
        d.SaveShot(board, "options_tquote_keys_in_step");
    });
}

} // namespace

// The board's 到期日 is the day the program's own rule gives on its holiday calendar: the soybean-meal
// options of March 2027 last trade on the fifteenth trading day of February, which after the Spring
// Festival holidays is its last one, 26 February 2027 (the fifteenth weekday would be the 19th).
E2E_TEST(Options, TheBoardsExpiryIsTheLastTradingDayOnTheHolidayCalendar) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261225});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}));
        TReportTStl* board = nullptr;
        ASSERT_TRUE(d.WaitFor("the T-quote board", [&] { return (board = Board(d)) != nullptr; }));
        const QString meal = QString::fromUtf8("豆粕"), march = QString::fromUtf8("豆粕2703");
        d.Ui([&] {
            board->XPComboBox2->setFocus();
            return 0;
        });
        for (int i = 0; i < 20 && d.Ui([&] { return board->XPComboBox2->currentText(); }) != meal; ++i)
            d.Key(board->XPComboBox2, i < 10 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(d.WaitFor("the soybean-meal series on the board", [&] {
            return board->XPComboBox2->currentText() == meal && board->model.RowCount() > 0;
        }));
        d.Ui([&] {
            board->XPComboBox1->setFocus();
            return 0;
        });
        for (int i = 0; i < 10 && d.Ui([&] { return board->XPComboBox1->currentText(); }) != march; ++i)
            d.Key(board->XPComboBox1, Qt::Key_Down);
        ASSERT_TRUE(d.WaitFor("the March series on the board", [&] {
            return board->XPComboBox1->currentText() == march && board->model.RowCount() > 0;
        }));
        // The day the board's 到期日 shows for the series.
        PACKTIME expiry = 0;
        ASSERT_TRUE(d.Ui([&] {
            return GetOptionsCalculator()->GetSeriesExpireDate(plat::Utf8ToGbk("豆粕"),
                                                               plat::Utf8ToGbk("豆粕2703"), expiry);
        }));
        EXPECT_EQ((expiry >> 20) * 10000 + ((expiry >> 16) & 0xF) * 100 + ((expiry >> 11) & 0x1F), 20270226u);
    });
}
