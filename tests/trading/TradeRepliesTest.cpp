// The replies of the day's books and of the account queries, each event type with success and failure,
// with and without data: what the panel shows, what is asked next, and the event data handed back to the
// library in every case.
#include "TradeFixture.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// Tells the reader of the table what kind of data a case carries; the event itself gets whatever
// make returns.
enum class Data { None, Text, Record };

// One row of the table. The page is set first, then make runs, the event is sent with type and
// status, and check looks at the recorded view and message boxes. Status 0 is success and 1 is
// failure.
struct ReplyCase {
    const char* name;
    int type;
    int status;
    Data data;
    int page;
    // Prepares the client and makes the event's data (0 for none).
    std::function<plat::LParam(TradeClient& t)> make;
    // Checks the effect.
    std::function<void(RecordingView& v, const std::vector<std::string>& boxes)> check;
};

// Compares whole strings. Boxes are recorded as "title|text", so a match covers both the title and
// the exact text.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A file in the library's temporary folder with the text (GBK); its path as event data, followed by extra.
plat::LParam TempFileData(const std::string& name, const std::string& textUtf8,
                          const std::string& extra = "") {
    std::string folder = TraderTempFolder();
    // The folder may not exist yet on a fresh run; an existing one is no error here.
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + name;
    plat::WriteFileAtomic(path, plat::Utf8ToGbk(textUtf8), false);
    std::string bytes = path;
    // The zero ends the path, and extra starts at the byte right after it. The funds reply uses
    // this to carry its binary figures behind the file name, so the length is passed explicitly
    // instead of being taken from the first zero.
    bytes.push_back('\0');
    bytes += extra;
    return fake::Data(bytes.data(), bytes.size());
}

// Built with an explicit size because the bytes of the doubles may contain zeros, which would cut
// off a string made from a plain pointer.
std::string Funds(double available, double futures) {
    CXemoFundsReply f{available, futures};
    return std::string(reinterpret_cast<const char*>(&f), sizeof(f));
}

// The record starts zeroed and the copy is limited to 31 characters, so a shorter contract is
// followed by zeros.
CXemoMaxVolumeField MaxVolume(const std::string& contract, char dir, char offset, int qty) {
    CXemoMaxVolumeField m{};
    std::strncpy(m.Contract, contract.c_str(), 31);
    m.Direction = dir;
    m.OffsetFlag = offset;
    m.HedgeFlag = '1';
    m.Quantity = qty;
    return m;
}

// The name is given as UTF-8 and stored as GBK, the form the records use. An empty account stands
// for one that has been withdrawn, as the last bank case shows.
CXemoTransferBankField Bank(const char* id, const char* name, const char* account) {
    CXemoTransferBankField b{};
    std::strncpy(b.BankId, id, 3);
    std::strncpy(b.BankName, plat::Utf8ToGbk(name).c_str(), 47);
    std::strncpy(b.BankAccount, account, 31);
    return b;
}

// Event data of 0 means that no data came. Having the type plat::LParam, it also gives the lambdas
// that return it the right return type.
const plat::LParam kNone = 0;

// Pages 3, 4 and 5 are the login steps for orders, fills and positions, and a failure on one of
// them returns to page 0. For these queries, success with a record delivers one entry, and success
// without data marks the end of the answer, which starts the next query. The same event is
// therefore tested on several pages.
const ReplyCase kCases[] = {
    // ---- 13 the day's orders
    {"OrdersFailureElsewhereShowsABox", 13, 1, Data::Text, 12,
     [](TradeClient&) { return fake::Text("查询出错"); },
     [](RecordingView& v, const auto& boxes) {
         EXPECT_TRUE(Has(boxes, "提示|查询出错"));
         EXPECT_TRUE(Has(v.events, "focus order panel"));
     }},
    {"OrdersFailureOnTheirPageIsQuiet", 13, 1, Data::None, 13, [](TradeClient&) { return kNone; },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(boxes.empty()); }},
    {"OrdersFailureAtLoginEndsIt", 13, 1, Data::None, 3, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         // With no text in the event the client shows its own message, and the login goes back to
         // page 0 instead of moving on to the fills.
         EXPECT_EQ(v.texts[TradeCtl::Label10], "查询当日委托失败，系统内存不足。");
         EXPECT_EQ(TradePanel().page, 0);
     }},
    {"OrdersRecordCountsAtLogin", 13, 0, Data::Record, 3,
     [](TradeClient&) { return fake::Record(OrderRecord("1", "x", '0', '0', 1, 1, 0, '3')); },
     [](RecordingView& v, const auto&) {
         // The number after the dots is the count of orders received so far, 1 after the first
         // record.
         EXPECT_EQ(v.texts[TradeCtl::Label10], "正在查询当日委托...1");
         EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
     }},
    {"OrdersEndAtLoginAsksTheFills", 13, 0, Data::None, 3, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         // The end of the orders moves the login from page 3 to 4 and asks for the fills in the
         // same step, so page, query and label have to change together.
         EXPECT_EQ(TradePanel().page, 4);
         EXPECT_TRUE(Has(fake::Calls(), "QueryTrade 1"));
         EXPECT_EQ(v.texts[TradeCtl::Label10], "正在查询当日成交...");
     }},
    // ---- 12 the day's fills
    {"FillsFailureElsewhereShowsTheNoticeAndABox", 12, 1, Data::Text, 12,
     [](TradeClient&) { return fake::Text("成交查询出错"); },
     [](RecordingView& v, const auto& boxes) {
         // Unlike the orders, a failed fills query leaves a red notice on the panel as well as
         // showing a box.
         EXPECT_EQ(v.texts[TradeCtl::Label15], "成交查询出错");
         EXPECT_TRUE(v.visible[TradeCtl::Label15]);
         EXPECT_EQ(v.tones[TradeCtl::Label15], TradeTone::Red);
         EXPECT_TRUE(Has(boxes, "提示|成交查询出错"));
     }},
    {"FillsFailureAtLoginEndsIt", 12, 1, Data::None, 4, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label10], "查询当日成交失败，系统内存不足。");
         EXPECT_EQ(TradePanel().page, 0);
     }},
    {"FillsEndAtLoginAsksThePositions", 12, 0, Data::None, 4, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(TradePanel().page, 5);
         // At login the position query is made with 1; the refresh case below expects 0 from the
         // same event.
         EXPECT_TRUE(Has(fake::Calls(), "QueryInvestorPosition 1"));
         EXPECT_FALSE(v.visible[TradeCtl::Label15]);
     }},
    {"FillsEndOfARefreshAsksThePositions", 12, 0, Data::None, 14,
     [](TradeClient&) {
         // The refresh flag and page 14 put the client in the middle of a refresh, where the end
         // of the fills must also lead on to the positions.
         TradePanel().refreshing = 1;
         return kNone;
     },
     [](RecordingView&, const auto&) { EXPECT_TRUE(Has(fake::Calls(), "QueryInvestorPosition 0")); }},
    // ---- 11 positions, 16 detail
    {"PositionsFailureUsesTheSystemsWord", 11, 1, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView&, const auto& boxes) {
         // This text ends in an ASCII full stop where the other messages use the Chinese one, and
         // the box is compared whole.
         EXPECT_TRUE(Has(boxes, "提示|查询订货量失败，系统内存不足."));
     }},
    {"PositionsFailureAtLoginEndsIt", 11, 1, Data::Text, 5,
     [](TradeClient&) { return fake::Text("无持仓数据"); },
     [](RecordingView& v, const auto&) {
         // A text sent with the event takes the place of the client's own message, also at login.
         EXPECT_EQ(v.texts[TradeCtl::Label10], "无持仓数据");
         EXPECT_EQ(TradePanel().page, 0);
     }},
    {"PositionOfNoQuantityMakesNoRow", 11, 0, Data::Record, 12,
     [](TradeClient&) { return fake::Record(PositionRecord("x", '2', 0, 1, 1)); },
     [](RecordingView&, const auto&) { EXPECT_EQ(Positions.GetCount(), 0); }},
    {"PositionsEndRebuildsListAndSubscription", 11, 0, Data::None, 15,
     [](TradeClient&) {
         // The positions are the last query of a refresh, so their end has to clear this flag and
         // renew the subscription.
         TradePanel().refreshing = 1;
         return kNone;
     },
     [](RecordingView& v, const auto&) {
         EXPECT_TRUE(Has(v.events, "subscription"));
         EXPECT_EQ(TradePanel().refreshing, 0);
     }},
    {"PositionDetailFailureOnlyReturnsTheData", 16, 1, Data::Text, 12,
     [](TradeClient&) { return fake::Text("x"); },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(boxes.empty()); }},
    // The refresh of the rows is the books' (OrderBooksTest); a detail of no row changes nothing.
    {"PositionDetailOfNoRowChangesNothing", 16, 0, Data::Record, 12,
     [](TradeClient&) { return fake::Record(PositionRecord("x", '2', 2, 1, 1)); },
     [](RecordingView& v, const auto& boxes) {
         EXPECT_EQ(Positions.GetCount(), 0);
         EXPECT_TRUE(boxes.empty());
     }},
    // ---- 6 and 7
    {"OrderRefusedWithAdvice", 6, 1, Data::Text, 12,
     [](TradeClient&) { return fake::Text("报单失败：超过可平数量。Server message: detail"); },
     [](RecordingView& v, const auto& boxes) {
         // Stops the case here if there is no box, because the next lines read boxes[0].
         ASSERT_EQ(boxes.size(), 1u);
         // rfind with position 0 is a starts-with test: it pins the title, the refusal and the
         // heading of the advice, but leaves the wording of the advice free.
         EXPECT_EQ(boxes[0].rfind("错误|报单失败：超过可平数量。\r\n\r\n\r\n解决方法：", 0), 0u) << boxes[0];
         // The part from "Server message" on is cut off before the box is shown.
         EXPECT_EQ(boxes[0].find("Server message"), std::string::npos);
         EXPECT_TRUE(Has(v.events, "refocus"));
     }},
    {"OrderRefusedWithoutText", 6, 1, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(Has(boxes, "错误|系统内存不足。")); }},
    {"OrderAcceptedReturnsItsData", 6, 0, Data::Text, 12, [](TradeClient&) { return fake::Text("ok"); },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(boxes.empty()); }},
    {"CancelRefusedShowsTheTextAfterTheReference", 7, 1, Data::Text, 12,
     [](TradeClient&) {
         // The data opens with a 13-byte reference: 12 characters, padded with blanks on the left,
         // and a zero. The message starts at byte 13, so a reader that took the data as one string
         // would see only the reference.
         std::string bytes(13, '\0');
         std::memcpy(bytes.data(), "          12", 12);
         bytes += plat::Utf8ToGbk("撤单失败：已成交");
         bytes.push_back('\0');
         return fake::Data(bytes.data(), bytes.size());
     },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(Has(boxes, "错误|撤单失败：已成交")); }},
    {"CancelRefusedWithoutData", 7, 1, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(Has(boxes, "错误|撤单出错，系统内存不足。")); }},
    // ---- 21 and 22 without data
    {"OrderReportWithoutDataIsOnlyLogged", 21, 0, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView&, const auto&) { EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 0); }},
    {"FillReportWithoutDataShowsTheNotice", 22, 0, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         // A fill report without data means a fill is missing from the book, so the user is told;
         // an order report without data shows nothing in the case above.
         EXPECT_EQ(v.texts[TradeCtl::Label15], "内存不足，部分成交未能保存，程序可能无法正常运行。");
         EXPECT_TRUE(v.visible[TradeCtl::Label15]);
     }},
    // ---- 4 on the query page
    {"StatementOnTheQueryPage", 4, 0, Data::Text, 16,
     [](TradeClient&) { return TempFileData("s1.txt", "结算单 20260107"); },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::XPMemo3], "结算单 20260107");
         // The file is a one-time hand-over: once its text is in the memo, it must be gone from
         // the temporary folder.
         EXPECT_FALSE(std::filesystem::exists(TraderTempFolder() + "/s1.txt"));
         // The 日结单 / 月结单 handler runs after the statement (it puts the date hint back).
         EXPECT_TRUE(Has(v.events, "statement date kind"));
     }},
    {"StatementFailureOnTheQueryPage", 4, 1, Data::None, 16, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label22], "查询结算单失败，系统内存不足。");
         EXPECT_EQ(v.tones[TradeCtl::Label22], TradeTone::Red);
     }},
    {"StatementNotYetMadeGoesToTheReportWindow", 4, 1, Data::Text, 12,
     [](TradeClient&) {
         // Off the query page, an open report window receives the answer through these hooks.
         // Setting them here lets the case record which one is called.
         OrderEntry().reportWindowOpen = [] { return true; };
         // A statement that has not been made yet arrives with failure status but still goes to
         // this hook, as if it were the statement. The text is GBK, so it is converted before
         // being recorded.
         OrderEntry().reportTakeStatement = [](const char* d) {
             fake::Calls().push_back("report " + plat::GbkToUtf8(d));
         };
         return fake::Text("结算单未生成");
     },
     [](RecordingView&, const auto&) { EXPECT_TRUE(Has(fake::Calls(), "report 结算单未生成")); }},
    {"StatementFailureGoesToTheReportWindowAsAFailure", 4, 1, Data::Text, 12,
     [](TradeClient&) {
         OrderEntry().reportWindowOpen = [] { return true; };
         // Other failures go here. This hook's text is recorded without conversion.
         OrderEntry().reportQueryFailed = [](const std::string& d) {
             fake::Calls().push_back("failed " + d);
         };
         return fake::Text("网络错误");
     },
     [](RecordingView&, const auto&) { EXPECT_TRUE(Has(fake::Calls(), "failed 网络错误")); }},
    // ---- 10 funds
    {"FundsShowTheFileAndTheFigures", 10, 0, Data::Text, 16,
     [](TradeClient&) {
         // The limit appears in the bank notice checked below, so 500 here gives 500元 there.
         TradePanel().withdrawLimit = 500;
         return TempFileData("f1.txt", "资金状况", Funds(12345.6, 200000));
     },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::XPMemo3], "资金状况");
         // The two figures behind the path go to different places: the available funds to this
         // label and the futures funds to the bank page, both with two decimals, so 12345.6
         // becomes 12345.60.
         EXPECT_EQ(v.texts[TradeCtl::Label1005], "资金: 12345.60");
         EXPECT_EQ(v.texts[TradeCtl::PanelBank2], "200000.00");
         EXPECT_EQ(v.texts[TradeCtl::LabelBankNotice], "交易期间，出金下限为500元。");
     }},
    {"FundsReplaceOnlyTheFundsFigure", 10, 0, Data::Text, 16,
     [](TradeClient& t) {
         // The label is shared with the openable quantities. Only the figure after 资金 may change,
         // from 1.00 to 2.00, and the two quantities before it must stay.
         t.view_.texts[TradeCtl::Label1005] = "可买开:5 可卖开:3 资金: 1.00";
         return TempFileData("f2.txt", "x", Funds(2, 0));
     },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label1005], "可买开:5 可卖开:3 资金: 2.00");
     }},
    {"FundsFailure", 10, 1, Data::None, 16, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label22], "查询失败，系统内存不足。");
     }},
    // ---- 14 password
    {"FundsPasswordChanged", 14, 0, Data::None, 16, [](TradeClient&) { return plat::LParam(1); },
     [](RecordingView& v, const auto& boxes) {
         // The event value here is the plain number 1 and not a block of data, and the text shown
         // is the one for the funds password.
         EXPECT_TRUE(Has(boxes, "修改密码成功|修改资金密码成功，下次请使用新密码。"));
         EXPECT_TRUE(Has(v.events, "refocus"));
     }},
    {"PasswordChangeRefused", 14, 1, Data::Text, 16, [](TradeClient&) { return fake::Text("原密码错误"); },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(Has(boxes, "修改密码失败|原密码错误")); }},
    // ---- 15 openable quantity
    {"OpenableQuantityFailureOnTheNormalPanel", 15, 1, Data::None, 12, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         // The normal panel reports this failure in its quantity label.
         EXPECT_EQ(v.texts[TradeCtl::Label1005], "查询可订转数量失败，系统内存不足。");
     }},
    {"OpenableQuantityFailureOnTheKeyboardPanel", 15, 1, Data::Text, 12,
     [](TradeClient&) {
         // In this mode the same failure goes to a message box instead of the label.
         OrderUiMode = 1;
         return fake::Text("无权限");
     },
     [](RecordingView&, const auto& boxes) { EXPECT_TRUE(Has(boxes, "提示|无权限")); }},
    {"OpenSellQuantityJoinsTheOpenBuy", 15, 0, Data::Record, 12,
     [](TradeClient& t) {
         // The panel has the contract in capitals and the reply in small letters, so this case
         // also shows that the comparison ignores case.
         t.view_.texts[TradeCtl::ComboBox1001] = "CU2601";
         t.view_.items[TradeCtl::ComboBox1002] = {"订立", "转让"};
         t.view_.selected[TradeCtl::ComboBox1002] = 0;
         t.view_.texts[TradeCtl::Label1005] = "可买开:5";
         return fake::Record(MaxVolume("cu2601", '1', '0', 3));
     },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label1005], "可买开:5 可卖开:3");
         // The sell quantity is the last of the pair, so its arrival asks for the account's funds.
         EXPECT_TRUE(Has(fake::Calls(), "QueryTradingAccount 20260107"));
     }},
    {"OpenableQuantityOfAnotherContractShowsNothing", 15, 0, Data::Record, 12,
     [](TradeClient& t) {
         t.view_.texts[TradeCtl::ComboBox1001] = "rb2601";
         t.view_.items[TradeCtl::ComboBox1002] = {"订立"};
         t.view_.selected[TradeCtl::ComboBox1002] = 0;
         t.view_.texts[TradeCtl::Label1005] = "old";
         // The buy quantity normally leads to the sell query. That next step must still happen
         // when the reply is for a contract no longer on the panel, although the label stays as it
         // was.
         OrderEntry().queryOpenableVolume = [] { fake::Calls().push_back("open sell"); };
         return fake::Record(MaxVolume("cu2601", '0', '0', 4));
     },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::Label1005], "old");
         EXPECT_TRUE(Has(fake::Calls(), "open sell"));
     }},
    // ---- 35 margin centre
    {"MarginCentreFailureOnItsTab", 35, 1, Data::None, 16,
     [](TradeClient& t) {
         // The failure text belongs to the margin centre's tab, so that tab has to be selected
         // before the event arrives.
         t.view_.selected[TradeCtl::XPTabControl2] = 1;
         return kNone;
     },
     [](RecordingView& v, const auto&) { EXPECT_EQ(v.texts[TradeCtl::Label22], "系统内存不足。"); }},
    {"MarginCentreOpensItsForm", 35, 0, Data::Record, 16,
     [](TradeClient&) {
         // Copies the user id into the call list, so the check does not depend on the record after
         // it has been handed back.
         OrderEntry().showCfmmcForm = [](const CXemoCfmmcField& f) {
             fake::Calls().push_back(std::string("cfmmc ") + f.UserId);
         };
         CXemoCfmmcField f{};
         std::strcpy(f.UserId, "demo");
         return fake::Record(f);
     },
     [](RecordingView&, const auto&) { EXPECT_TRUE(Has(fake::Calls(), "cfmmc demo")); }},
    // ---- 24 to 27, 38 the bank transfer
    {"BankBalance", 24, 0, Data::Record, 17,
     [](TradeClient&) {
         CXemoBankBalanceField b{};
         b.Balance = 5000.5;
         return fake::Record(b);
     },
     [](RecordingView& v, const auto&) { EXPECT_EQ(v.texts[TradeCtl::PanelBank3], "5000.50"); }},
    {"BankBalanceWithoutData", 24, 0, Data::None, 17, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         // Success without a record gives no balance to show, so it is reported like a failure.
         EXPECT_EQ(v.texts[TradeCtl::LabelBankNotice], "查银行资金失败，系统内存不足。");
     }},
    {"BankBalanceRefused", 24, 1, Data::Text, 17, [](TradeClient&) { return fake::Text("银行密码错误"); },
     [](RecordingView& v, const auto& boxes) {
         // A refusal appears twice: as the notice on the bank page and in a box.
         EXPECT_EQ(v.texts[TradeCtl::LabelBankNotice], "银行密码错误");
         EXPECT_TRUE(Has(boxes, "错误|银行密码错误"));
     }},
    {"TransferHistoryFile", 25, 0, Data::Text, 17,
     [](TradeClient&) { return TempFileData("h.txt", "转账记录"); },
     [](RecordingView& v, const auto&) { EXPECT_EQ(v.texts[TradeCtl::XPMemoBank], "转账记录"); }},
    {"TransferHistoryFailure", 25, 1, Data::None, 17, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::XPMemoBank], "查转帐记录失败，系统内存不足。");
     }},
    {"BankToFuturesRefused", 26, 1, Data::None, 17, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto& boxes) {
         EXPECT_EQ(v.texts[TradeCtl::LabelBankNotice], "转帐（银行转期货）失败，系统内存不足。");
         EXPECT_TRUE(Has(boxes, "错误|转帐（银行转期货）失败，系统内存不足。"));
     }},
    {"FuturesToBankDone", 27, 0, Data::None, 17, [](TradeClient&) { return kNone; },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.texts[TradeCtl::LabelBankNotice], "转帐（期货转银行）成功。");
         EXPECT_EQ(v.tones[TradeCtl::LabelBankNotice], TradeTone::Blue);
         // After a transfer the balances shown earlier no longer hold, so both are marked as still
         // to be queried.
         EXPECT_EQ(v.texts[TradeCtl::PanelBank2], "待查");
         EXPECT_EQ(v.texts[TradeCtl::PanelBank3], "待查");
     }},
    {"NewBankAccountJoinsTheList", 38, 0, Data::Record, 17,
     [](TradeClient& t) {
         // The record comes with bank id 3 and no name, so the name has to be found under B3 in
         // this file. It must be written before the event is sent.
         t.folder_.Write("user/demo/Consign.ini", "[Bank]\nB3=建设银行\n", true);
         return fake::Record(Bank("3", "", "6217000011112222"));
     },
     [](RecordingView& v, const auto&) {
         ASSERT_EQ(v.items[TradeCtl::XPComboBoxBank].size(), 1u);
         EXPECT_EQ(v.items[TradeCtl::XPComboBoxBank][0], "建设银行 ************2222");
         EXPECT_EQ(v.selected[TradeCtl::XPComboBoxBank], 0);
     }},
    {"BankAccountWithdrawnLeavesTheList", 38, 0, Data::Record, 17,
     [](TradeClient& t) {
         // The book and the drop-down list are filled in the same order, as removal has to take
         // the same entry out of both. The removed bank is the selected one, so the selection must
         // pass to the bank that moves up to index 0.
         GetTradeBooks().BankList.Add(Bank("1", "工商银行", "6222"));
         GetTradeBooks().BankList.Add(Bank("3", "建设银行", "6217"));
         t.view_.items[TradeCtl::XPComboBoxBank] = {"工商银行 6222", "建设银行 6217"};
         t.view_.selected[TradeCtl::XPComboBoxBank] = 0;
         return fake::Record(Bank("1", "工商银行", ""));
     },
     [](RecordingView& v, const auto&) {
         EXPECT_EQ(v.items[TradeCtl::XPComboBoxBank], std::vector<std::string>{"建设银行 6217"});
         EXPECT_EQ(v.selected[TradeCtl::XPComboBoxBank], 0);
         EXPECT_EQ(GetTradeBooks().BankList.GetCount(), 1);
     }},
};

// GoogleTest finds this function through the namespace of ReplyCase, so it has to stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the existing fixture, so each row runs with the same client, view and fake
// library as the TEST_F tests below.
class Replies : public TradeClient, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, ShowTheirAnswerAndReturnTheData) {
    const ReplyCase& c = GetParam();
    // Set before make runs, so make can rely on the page or change it.
    TradePanel().page = c.page;
    plat::LParam data = c.make(*this);
    Send(c.type, c.status, data);
    c.check(view_, boxes_);
    // These two checks apply to every row: the first finds data that was kept, the second finds
    // data that was returned more than once.
    EXPECT_TRUE(fake::Outstanding().empty()) << "the event's data was not handed back";
    EXPECT_EQ(fake::ReturnedTwice(), 0);
}

// Names each test after its row. GoogleTest accepts only letters, digits and underscores here, and
// each name must be unique.
INSTANTIATE_TEST_SUITE_P(EachEvent, Replies, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeClient, NewOrderReportsGoOnTopOfTheOrdersListUnlessFilteredOut) {
    MakeTable({{"i", "DCE"}});
    // With this filter a filled order is stored in the book but gets no row, so three reports
    // below give two rows.
    view_.cancellableOnly = true;
    Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(OrderRecord("1", "i2609", '0', '0', 800, 1, 0, '3')));
    Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(OrderRecord("2", "i2609", '0', '0', 0, 1, 0, '3')));
    Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(OrderRecord("3", "i2609", '0', '0', 800, 1, 1, '0')));
    auto& list = view_.lists[TradeList::Orders];
    ASSERT_EQ(list.rows.size(), 2u);
    // The newest on top; a limit order reported without a price was entered at the market.
    EXPECT_EQ(list.rows[0][12], "           2");
    EXPECT_EQ(list.rows[0][4], "市价");
    // The book keeps the order of arrival while the list puts the newest first, so the top row
    // belongs to index 1 of the book.
    EXPECT_EQ(GetTradeBooks().OrderBook.GetData()[1].PriceType, '1');
    // The first order fills: it leaves the cancellable list.
    Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(OrderRecord("1", "i2609", '0', '0', 800, 1, 1, '0')));
    ASSERT_EQ(list.rows.size(), 1u);
    // Each row carries the index of its order in the book. The remaining row still points to 1,
    // the second order, after the row of the first has gone.
    EXPECT_EQ(list.data[0], 1);
    EXPECT_TRUE(fake::Outstanding().empty());
}

// Both fills have order reference 1 but different trade numbers, so they are two fills of one
// order.
TEST_F(TradeClient, FillsSummedByOrderShowOneRowAtTheAveragePrice) {
    std::vector<std::string> codes = MakeTable({{"i", "DCE"}});
    view_.sumMode = TRADES_BY_ORDER;
    Send(TRADE_EVT_TRADE_REPORT, 0, fake::Record(FillRecord("1", codes[0], '0', '0', 10.0, 2, "1")));
    Send(TRADE_EVT_TRADE_REPORT, 0,
         fake::Record(FillRecord("1", codes[0], '0', '0', 10.5, 3, "2", "09:32:00")));
    auto& list = view_.lists[TradeList::Trades];
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0][5], "5");
    // The average is weighted by volume: (10.0 x 2 + 10.5 x 3) / 5 = 51.5 / 5 = 10.3. The time
    // shown is that of the later fill.
    EXPECT_EQ(list.rows[0][4], "10.3");
    EXPECT_EQ(list.rows[0][0], "09:32:00");
    // Summing affects only the list; the book still holds both fills.
    EXPECT_EQ(GetTradeBooks().TradeBook.GetCount(), 2);
}

TEST_F(TradeClient, InsertTimesAreRememberedForOrdersReportedWithoutOne) {
    std::vector<std::string> codes = MakeTable({{"i", "DCE"}});
    Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(OrderRecord("7", codes[0], '0', '0', 800, 1, 0, '3')));
    // Empties the book so that the time cannot be taken from the stored order; it has to come from
    // what the client remembered apart from the book.
    GetTradeBooks().OrderBook.Clear();
    CXemoOrderField again = OrderRecord("7", codes[0], '0', '0', 800, 1, 0, '3');
    again.InsertTime[0] = 0;
    // The second record comes as an answer to the orders query, not as a report, so the remembered
    // time must be filled in on that path too.
    Send(TRADE_EVT_ORDERS, 0, fake::Record(again));
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    EXPECT_STREQ(GetTradeBooks().OrderBook.GetData()[0].InsertTime, "09:30:00");
}

} // namespace
