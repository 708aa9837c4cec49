// What a user types into the number boxes reaches an order, a condition order or a setting only as the box
// allows: the panels' quantity boxes take digits only and every change of the panel's quantity reaches the
// quick-deal bar; the condition-order dialog hands OK what was typed and OK limits it to the range; 任意分
// takes ten digits as its limit, never wrapped; and seeded random text typed and pasted into the boxes
// crashes nothing, stores nothing past a range and sends no order for a quantity other than the box's
// digits.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "chart/Techfm.h"
#include "foundation/Configure.h"
#include "foundation/TypedNumber.h"
#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradePanelView.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace e2e::trading;

// The account sends without a confirmation box; the normal order panel.
void PrepareNormalPanel(e2e::Session& s) {
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    UseOrderInterface(s, "1");
    s.StartServers();
}

// The server's orders of a contract.
std::vector<CXemoOrderField> ServerOrders(e2e::TradeServerProbe& probe, const std::string& contract) {
    std::vector<CXemoOrderField> out;
    for (const CXemoOrderField& o : probe.Orders())
        if (contract == o.Contract) out.push_back(o);
    std::sort(out.begin(), out.end(), [](const CXemoOrderField& a, const CXemoOrderField& b) {
        return std::atoi(a.OrderRef) < std::atoi(b.OrderRef);
    });
    return out;
}

// Pastes a text into a box with Ctrl+V.
void Paste(e2e::Driver& d, QLineEdit* box, const std::string& text) {
    d.Ui([&] {
        QApplication::clipboard()->setText(QString::fromStdString(text));
        box->setFocus();
        return 0;
    });
    d.Key(box, Qt::Key_V, Qt::ControlModifier);
}

bool AllDigits(const std::string& t) {
    return t.find_first_not_of("0123456789") == std::string::npos;
}

// Opens the condition-order dialog from the normal panel, in its advanced mode.
TSetConditionOrderDlg* OpenConditionDialogFromThePanel(e2e::Driver& d) {
    d.ClickLater(Named<QPushButton>(d, "XPButton128"));
    if (!d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }))
        return nullptr;
    TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
    if (!d.Ui([&] { return dlg->Advanced(); }))
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); }));
    return d.WaitFor("the advanced mode", [&] { return dlg->Advanced(); }) ? dlg : nullptr;
}

QLineEdit* Field(e2e::Driver& d, QWidget* dlg, const char* name) {
    return d.Ui([&] { return dlg->findChild<QLineEdit*>(QString::fromLatin1(name)); });
}

} // namespace

// "3x5" typed into the normal panel's 数量 is 35, and a pasted "3x5" is not taken; the order goes for the
// digits the box holds. The quantity the program sets when another contract is chosen (its default volume)
// reaches the quick-deal bar as a typed one does, so the bar's order goes for the panel's quantity.
E2E_TEST(TypedNumbers, ThePanelsQuantityTakesDigitsAndEveryChangeReachesTheBar) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb"), cu = FirstContract(s, "cu");
    ASSERT_FALSE(rb.empty());
    ASSERT_FALSE(cu.empty());
    PrepareNormalPanel(s);
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, rb, "对手价");
        auto* qty = Named<QLineEdit>(d, "XPEdit1001");
        ASSERT_TRUE(qty);
        auto bar = [&] { return d.Ui([] { return TradeView().Text(TradeCtl::XPEdit12); }); };
        Edit(d, qty, "3x");
        EXPECT_EQ(d.Ui([&] { return qty->text().toStdString(); }), "3");
        Paste(d, qty, "x5");
        EXPECT_EQ(d.Ui([&] { return qty->text().toStdString(); }), "3");
        EXPECT_EQ(bar(), "3");
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        ASSERT_TRUE(d.WaitFor("the buy button shows the price",
                              [&] { return !TradeView().Text(TradeCtl::Hint1032).empty(); }));
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        std::vector<CXemoOrderField> orders;
        ASSERT_TRUE(d.WaitFor(
            "the order on the server", [&] { return !(orders = ServerOrders(probe, rb)).empty(); }, 60000));
        EXPECT_EQ(orders.back().Volume, 3);
        // Another contract: the panel takes its default volume, and so does the bar.
        FillPanel(d, cu, "对手价");
        EXPECT_TRUE(d.WaitFor("the bar holds the panel's quantity",
                              [&] {
                                  return qty->text() != QStringLiteral("3") &&
                                         TradeView().Text(TradeCtl::XPEdit12) == qty->text().toStdString();
                              }))
            << d.Ui([&] { return qty->text().toStdString(); }) << " | " << bar();
    });
}

// 12000 typed into the condition-order dialog's 数量 and 99999 into its seconds are stored as 9999 and
// 32767 (the ranges' tops), not as the 1200 and 9999 that a box refusing the last key would leave.
E2E_TEST(TypedNumbers, TheConditionDialogHandsOkWhatWasTyped) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    PrepareNormalPanel(s);
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, rb, "对手价");
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, rb) > 0; }, 60000));
        TSetConditionOrderDlg* dlg = OpenConditionDialogFromThePanel(d);
        ASSERT_TRUE(dlg);
        Edit(d, Field(d, dlg, "XPPriceEdit2"), Price(std::round(LastPrice(d, rb) * 2)));
        auto* cancel = d.Ui([&] { return dlg->findChild<QCheckBox*>("XPCheckBox8"); });
        ASSERT_TRUE(cancel);
        if (!d.Ui([&] { return cancel->isChecked(); })) d.Click(cancel);
        Edit(d, Field(d, dlg, "XPEdit3"), "12000");
        Edit(d, Field(d, dlg, "XPEdit14"), "99999");
        QLineEdit* volume = Field(d, dlg, "XPEdit3");
        EXPECT_EQ(d.Ui([&] { return volume->text().toStdString(); }), "12000");
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the order stored", [] {
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1;
        }));
        const ConditionOrder o = d.Ui([] { return ConditionOrders().GetData()[0]; });
        EXPECT_EQ(o.Volume, 9999);
        EXPECT_EQ(o.CancelAfter, 32767);
    });
}

// 任意分 with ten digits typed into its prompt: the chart takes 9999 minutes (the limit) and LastAnyMin keeps
// it, where reading the ten digits wrapped them to 1410065407.
E2E_TEST(TypedNumbers, AnyMinutesTakesTenDigitsAsItsLimit) {
    e2e::Session s;
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::chart::ShowTypedCode(d, f, FirstContract(s, "cu").c_str()) != nullptr);
        const QRect r = d.Ui([&] { return f->ToolBar1->Find("Cycle12")->rect; });
        d.ClickLater(f->ToolBar1, r.center());
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(d.WaitFor("the prompt for the minutes", [&] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            return dlg && (edit = dlg->findChild<QLineEdit*>()) != nullptr;
        }));
        d.Ui([&] {
            edit->selectAll();
            return 0;
        });
        d.Type(edit, QStringLiteral("9999999999"));
        d.Key(edit, Qt::Key_Return);
        EXPECT_TRUE(d.WaitFor("the chart of 9999 minutes", [&] {
            TTechForm* v = e2e::chart::TechPane(d);
            return v && v->attr.period == CYCLE_ANY_MINUTES && v->attr.topRowOrDays == 9999;
        }));
        EXPECT_EQ(
            d.Ui([] { return ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "LastAnyMin", 0); }),
            9999);
    });
}

// Seeded random text (letters, signs, long digit runs, blanks, pasted lines) typed and pasted into the
// normal panel's quantity and the condition-order dialog's counts, with
// their actions pressed: the boxes hold digits only, no condition order is stored past its ranges, and
// every order sent goes for the digits the box held. The seed is printed with any failure
// (XEMO_TYPED_SEED repeats a run).
E2E_TEST(TypedNumbers, SeededRandomTextInTheNumberBoxes) {
    const char* fixed = std::getenv("XEMO_TYPED_SEED");
    const unsigned seed =
        fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    PrepareNormalPanel(s);
    s.Run([&](e2e::Driver& d) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        // One piece of text: letters, signs, digits (a long run now and then), blanks, words.
        auto piece = [&]() -> std::string {
            static const char* const kWords[] = {"abc",  "x",   "-", "+",  ".",    "e",
                                                 "1e39", "inf", " ", "手", "0x1F", ","};
            switch (pick(4)) {
            case 0:
                return kWords[pick(12)];
            case 1: {
                std::string digits;
                const int n = pick(3) == 0 ? 8 + pick(8) : 1 + pick(3);
                for (int i = 0; i < n; ++i)
                    digits += static_cast<char>('0' + pick(10));
                return digits;
            }
            case 2:
                return std::string(1, static_cast<char>('0' + pick(10)));
            default:
                return std::string(1, "-+*/=?!#"[pick(8)]);
            }
        };
        auto text = [&](int pieces) {
            std::string t;
            for (int i = 0; i < pieces; ++i)
                t += piece();
            return t;
        };
        auto enter = [&](QLineEdit* box, const std::string& t, bool pasted) {
            d.Ui([&] {
                box->setFocus();
                box->selectAll();
                return 0;
            });
            if (pasted)
                Paste(d, box, t + (pick(2) ? "\n" + text(1) : std::string()));
            else
                d.Type(box, QString::fromStdString(t));
        };
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, rb, "对手价");
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, rb) > 0; }, 60000));
        auto* qty = Named<QLineEdit>(d, "XPEdit1001");
        ASSERT_TRUE(qty);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        for (int round = 0; round < 16; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            QLineEdit* box = qty;
            const bool send = round % 4 == 1;
            // A round that sends keeps the digits few (an order the account can pay for).
            std::string t = send ? text(1 + pick(3)) : text(1 + pick(5));
            if (send)
                t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c >= '2' && c <= '9'; }),
                        t.end());
            enter(box, t, pick(3) == 0);
            const std::string held = d.Ui([&] { return box->text().toStdString(); });
            EXPECT_TRUE(AllDigits(held) && held.size() <= 5)
                << "typed \"" << t << "\", the box holds " << held;
            if (!send) continue;
            const size_t before = ServerOrders(probe, rb).size();
            const std::string sent = d.Ui([&] { return qty->text().toStdString(); });
            const int expected = std::max(1, LimitedNumber(sent, 0, 99999));
            if (expected > 20) continue;
            d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
            std::vector<CXemoOrderField> orders;
            ASSERT_TRUE(d.WaitFor(
                "the order on the server", [&] { return (orders = ServerOrders(probe, rb)).size() > before; },
                60000));
            EXPECT_EQ(orders.back().Volume, expected) << "the box held \"" << sent << "\"";
        }
        // The condition-order dialog's counts, three times over.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("condition round " + std::to_string(round));
            TSetConditionOrderDlg* dlg = OpenConditionDialogFromThePanel(d);
            ASSERT_TRUE(dlg);
            Edit(d, Field(d, dlg, "XPPriceEdit2"), Price(std::round(LastPrice(d, rb) * 2)));
            for (const char* name : {"XPEdit2", "XPEdit3", "XPEdit14"}) {
                QLineEdit* box = Field(d, dlg, name);
                ASSERT_TRUE(box) << name;
                if (!d.Ui([&] { return box->isEnabled(); })) continue;
                const std::string t = text(1 + pick(5));
                enter(box, t, pick(3) == 0);
                const std::string held = d.Ui([&] { return box->text().toStdString(); });
                EXPECT_TRUE(AllDigits(held)) << name << " typed \"" << t << "\", holds " << held;
            }
            const int count = d.Ui([] { return ConditionOrders().GetCount(); });
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
            ASSERT_TRUE(d.WaitFor("the order stored", [&] {
                return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == count + 1;
            }));
            const ConditionOrder o = d.Ui([&] { return ConditionOrders().GetData()[count]; });
            EXPECT_GE(o.Volume, 1);
            EXPECT_LE(o.Volume, 9999);
            EXPECT_GE(o.ConsecutiveTicks, 1);
            EXPECT_LE(o.ConsecutiveTicks, 6);
            EXPECT_TRUE(o.CancelAfter == -1 || (o.CancelAfter >= 1 && o.CancelAfter <= 32767))
                << o.CancelAfter;
        }
    });
}
