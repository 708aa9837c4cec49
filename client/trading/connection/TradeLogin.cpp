// The trading login and its chain of replies up to the trading pages, and the connection events.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeLogin.h"

#include "foundation/BaseLib.h"
#include "foundation/DamagedFiles.h"
#include "foundation/LinkOpener.h"
#include "foundation/SettingDefaults.h"
#include "foundation/Startup.h"
#include "foundation/UtilData.h"
#include "network/LoginThread.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/IniLines.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/SysTime.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// The two flag digits of the login reply (first: the statement must be confirmed; second: nothing to
// confirm).
int FirstFlag() {
    return TradePanel().statementFlags & 0xFFFF;
}
int SecondFlag() {
    return (TradePanel().statementFlags >> 16) & 0xFFFF;
}

std::string WithCode(const char* format, int code) {
    char text[128];
    std::snprintf(text, sizeof(text), format, code);
    return text;
}

std::string TextOr(const TradeEvent& e, const char* fallback) {
    const char* t = e.Text();
    return t && *t ? Utf8Of(t) : std::string(fallback);
}

void Status(TradeTone tone, const std::string& text) {
    TradePanelView& view = TradeView();
    view.SetTone(TradeCtl::Label10, tone, tone == TradeTone::Red ? 11 : 9);
    view.SetText(TradeCtl::Label10, text);
}

std::string ReadWholeFile(const std::string& path, bool* ok) {
    std::ifstream in(plat::ResolvePath(path), std::ios::binary);
    *ok = static_cast<bool>(in);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    return s.str();
}

// The text page shows a text; the user confirms it unless the chain passes it by itself.
void ShowTextPage(int page, const std::string& utf8) {
    TradeView().SetText(TradeCtl::XPRichEdit1, utf8);
    SetTradePage(page);
}

std::string AccountSection() {
    const TraderApiTable& api = TraderApi();
    char name[kTradeShortNameSize + 1] = {};
    if (api.GetShortNameOfTradeSystem) api.GetShortNameOfTradeSystem(name);
    name[kTradeShortNameSize] = 0;
    return name[0] ? std::string(name) : std::string("Account");
}

uint32_t TradeDate() {
    const TraderApiTable& api = TraderApi();
    char date[kTradeDateSize + 1] = {};
    if (api.GetTradeDate) api.GetTradeDate(date);
    return static_cast<uint32_t>(std::strtoul(date, nullptr, 10));
}

uint32_t TodayNumber() {
    plat::SystemTime t = plat::GetLocalTime();
    return t.wYear * 10000u + t.wMonth * 100u + t.wDay;
}

bool IsDateText(const std::string& text) {
    return text.size() >= 8 &&
           std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// The daily reset of a per-account file: a file written on another trade date starts again. A damaged
// file (lines that cannot be read, a date that is no date) is told and kept beside it before the reset
// decides, so that what it held of the day (the stops of open orders) is never lost unseen.
void ResetDailyFile(const std::string& name, const std::string& date) {
    std::string file = TradeAccountFile(name);
    if (file.empty()) return;
    int badDate = 0;
    if (plat::IniHasKey("General", "Date", file))
        badDate = !IsDateText(plat::IniReadString("General", "Date", "", file));
    else if (!plat::IniSectionNames(file).empty() && plat::IniUnreadableLines(file).empty())
        badDate = 1; // a file with the day's values and no date
    ReportDamagedFile(KeepDamagedIniFile(file, badDate));
    std::string stored = plat::IniReadString("General", "Date", "", file).substr(0, 16);
    if (stored.substr(0, 8) == date.substr(0, 8)) return;
    std::remove(plat::ResolvePath(file).c_str());
    plat::IniWriteString("General", "Date", date.c_str(), file);
}

void SetLoginControlsEnabled(bool on) {
    TradePanelView& view = TradeView();
    for (TradeCtl c : {TradeCtl::XPListBox1, TradeCtl::XPComboBox1, TradeCtl::XPEdit5, TradeCtl::XPEditSK1,
                       TradeCtl::XPComboBoxSecurityType, TradeCtl::XPCheckBox1, TradeCtl::Label1,
                       TradeCtl::XPButton5, TradeCtl::XPRadioButtonUI1, TradeCtl::XPRadioButtonUI2,
                       TradeCtl::XPRadioButtonUI3, TradeCtl::XPRadioButtonUI4})
        view.SetEnabled(c, on);
}

// The saved accounts of the account section, most recent first.
std::vector<std::string> SavedAccounts() {
    std::string ini = UserConsignIni(), sec = AccountSection();
    std::vector<std::string> list;
    int n = plat::IniReadInt(sec.c_str(), "AccountCount", -1, ini);
    // Without its count the list is read from the numbered accounts the file holds, in their order: the
    // count lost (a cut file, a line that cannot be read) is damage like the others. A file of one
    // unnumbered account is an older version's.
    std::vector<std::pair<long, std::string>> numbered;
    if (n < 0)
        for (const std::string& key : plat::IniKeyNames(sec, ini))
            if (key.size() > 7 && key.rfind("Account", 0) == 0 &&
                std::all_of(key.begin() + 7, key.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                key.size() < 7 + 6)
                numbered.push_back({std::strtol(key.c_str() + 7, nullptr, 10), key});
    if (n < 0 && numbered.empty()) {
        ReportDamagedFile(KeepDamagedIniFile(ini));
        std::string one = plat::IniReadString(sec, "Account", "", ini);
        if (!one.empty()) list.push_back(one);
        return list;
    }
    // A count beyond the accounts the file holds, or an account that cannot be read, is damage: the
    // accounts there are used, the file is told and kept beside it, and the list is written again as read.
    int bad = 0;
    if (n < 0) {
        ++bad; // the count
        std::sort(numbered.begin(), numbered.end());
        for (const auto& [number, key] : numbered) {
            std::string a = plat::IniReadString(sec, key, "", ini);
            if (a.empty())
                ++bad;
            else
                list.push_back(a);
        }
    }
    for (int i = 0; i < n; ++i) {
        const std::string key = "Account" + std::to_string(i);
        if (!plat::IniHasKey(sec, key, ini)) {
            ++bad;
            break; // a count beyond the data: nothing more is there
        }
        std::string a = plat::IniReadString(sec, key, "", ini);
        if (a.empty())
            ++bad;
        else
            list.push_back(a);
    }
    ReportDamagedFile(KeepDamagedIniFile(ini, bad));
    if (bad > 0) {
        plat::IniEdit edit(ini);
        for (const std::string& key : plat::IniKeyNames(sec, ini))
            if (key.rfind("Account", 0) == 0 && key.size() > 7 && std::isdigit(static_cast<unsigned char>(key[7])))
                edit.Write(sec.c_str(), key.c_str(), nullptr);
        for (size_t i = 0; i < list.size(); ++i)
            edit.Write(sec.c_str(), ("Account" + std::to_string(i)).c_str(), list[i].c_str());
        edit.WriteInt(sec.c_str(), "AccountCount", static_cast<int32_t>(list.size()));
        edit.Commit();
    }
    return list;
}

// The account moves to the front of the saved list, the others keep their order.
void SaveAccount(const std::string& account, bool keep) {
    std::string ini = UserConsignIni(), sec = AccountSection();
    plat::IniWriteString(sec.c_str(), "SaveAccount", keep ? "1" : "0", ini);
    if (!keep) return;
    TradePanelView& view = TradeView();
    const int n = view.ItemCount(TradeCtl::XPComboBox1);
    int k = -1;
    for (int i = 0; i < n && k < 0; ++i)
        if (view.ItemText(TradeCtl::XPComboBox1, i) == account) k = i;
    if (k == 0) return;
    WriteIniText(sec.c_str(), "Account0", account, ini);
    for (int i = 0; i < n && i != k; ++i) {
        std::string key = "Account" + std::to_string(i + 1);
        WriteIniText(sec.c_str(), key.c_str(), view.ItemText(TradeCtl::XPComboBox1, i), ini);
    }
    if (k < 0) plat::IniWriteInt(sec.c_str(), "AccountCount", n + 1, ini);
}

const char* InitResultText(int code) {
    switch (code) {
    case TRADEINIT_LIBRARY_MISSING:
        return "登录失败，文件 KSInterB2C.dll 丢失或不正确。";
    case TRADEINIT_FAILED:
        return "登录失败，交易初始化失败。";
    case TRADEINIT_REFUSED:
        return "登录失败。";
    case TRADEINIT_INTERNAL:
        return "登录失败，内部错误。";
    case TRADEINIT_NO_MEMORY:
        return "登录失败。内存不足，交易无法初始化。";
    default:
        return "登录失败，未知错误。";
    }
}

// The password of the session, for the automatic re-login (never stored).
std::string& SessionPassword() {
    static std::string password;
    return password;
}

// ---- the chain

void QueryBrokerNotice() {
    const TraderApiTable& api = TraderApi();
    if (api.QueryBrokerNotice && api.QueryBrokerNotice() == 0) {
        SetTradePage(PAGE_LOGIN);
        Status(TradeTone::Blue, "正在查询系统通知...");
        return;
    }
    // As if the notice had shown nothing.
    SetTradePage(PAGE_BROKER_NOTICE);
    ConfirmTextPage();
}

void OnLoginReply(TradeEvent& e) {
    const TraderApiTable& api = TraderApi();
    if (!e.Succeeded() || !e.Text()) {
        std::string text = TextOr(e, "查询投资者信息失败。");
        e.Return();
        EndLoginWithText(text);
        return;
    }
    // The data: the flag digits in the first 32 bytes, the login text's file from byte 32.
    const char* data = e.Text();
    const int first = data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : 0;
    const int second = data[0] && data[1] >= '0' && data[1] <= '9' ? data[1] - '0' : 0;
    // The flags are zero-padded to 32 bytes; the path of the login text follows them (empty without one).
    const std::string textFile(data + 32, strnlen(data + 32, 260));
    char name[kInvestorNameSize] = {}, id[kInvestorIdSize] = {};
    if (api.GetInvestor) api.GetInvestor(name, id, nullptr);
    const std::string investor(id, strnlen(id, sizeof(id)));
    // The id names the account's folder and goes to the online-service client: an id that would not stay
    // one plain file name ends the login before anything is written or started with it.
    if (!plat::IsPlainFileName(investor)) {
        e.Return();
        EndLoginWithText("登录失败，交易服务器返回的客户号“" + Utf8Of(investor) +
                         "”不能用作文件夹名。");
        return;
    }
    // The account's settings file is kept as it was, when damaged, before the login writes into it.
    ReportDamagedFile(KeepDamagedIniFile(AccountConsignIni()));
    StartOnlineServiceClient(investor);
    TradePanelView& view = TradeView();
    view.SetText(TradeCtl::Label14, Utf8OfField(name));
    view.SetText(TradeCtl::Label28, Utf8OfField(id));
    LoadOptionShortcuts();
    view.SetAppTitle(ApplicationTitle() + " " + Utf8OfField(name));
    const uint32_t date = TradeDate();
    PurgeTradeLogs(date);
    if (!OpenTradeLog(id, date)) {
        // Without its log the account is not traded: the login ends like every other failure.
        e.Return();
        EndLoginWithText("登录失败，交易日志无法打开。");
        return;
    }
    LogQuoteLinkAtLogin(PushClient() != nullptr);
    LogDiskSpace();
    const std::string dateText = std::to_string(date);
    ResetDailyFile("ordrtime.ini", dateText);
    ResetDailyFile("scriptorder.ini", dateText);
    if (api.QueryCFMMC && plat::IniReadInt("UI", "CFMMC", 1, InstallConsignIni()) != 0) {
        std::string last = plat::IniReadString("Config", "LASTCFMMC", "", AccountConsignIni());
        if (last.substr(0, 8) != dateText.substr(0, 8)) {
            plat::IniWriteString("Config", "LASTCFMMC", dateText.c_str(), AccountConsignIni());
            api.QueryCFMMC();
        }
    }
    LogProgramVersion(ProgramVersionNumber);
    // A new session: nothing fires until its automatic orders are confirmed again.
    if (auto& f = OrderEntry().disarmAutoOrders) f();
    LogAutoOrderMarkers();
    InitTradePanel(1);
    if (auto& f = OrderEntry().updateQuickOrderLabels) f();
    TradePanel().statementFlags = (first & 0xFFFF) | (second << 16);
    std::string content;
    if (!textFile.empty() && TakeLibraryTempFile(textFile.c_str(), &content)) {
        view.SetText(TradeCtl::XPRichEdit1, Utf8Of(content));
    } else {
        view.SetText(TradeCtl::XPRichEdit1, std::string());
    }
    e.Return();
    SetTradePage(PAGE_LOGIN_TEXT);
    const int kind = api.GetShortNameOfTradeSystem ? api.GetShortNameOfTradeSystem(nullptr) : 0;
    if (TradePanel().autoRelogin || (kind == 0 && (first == 0 || second != 0))) ConfirmTextPage();
}

// The broker's notice, read in one block; a block that cannot be had shows a line that says so.
std::string ReadNoticeFile(const std::string& path, bool* ok) {
    std::FILE* in = std::fopen(plat::ResolvePath(path).c_str(), "rb");
    *ok = in != nullptr;
    if (!in) return std::string();
    std::error_code ec;
    const auto size = static_cast<size_t>(std::filesystem::file_size(plat::ResolvePath(path), ec));
    char* block = ec ? nullptr : static_cast<char*>(MemAlloc(size + 1));
    if (!block) {
        std::fclose(in);
        return GbkOf("内存不足，无法显示交易系统通知。");
    }
    const size_t got = std::fread(block, 1, size, in);
    std::fclose(in);
    std::string text(block, got);
    MemFree(block);
    return text;
}

void OnBrokerNotice(TradeEvent& e) {
    bool ok = false;
    std::string text;
    if (e.Succeeded()) text = ReadNoticeFile(".\\BrokerNote.txt", &ok);
    e.Return();
    if (!ok) {
        SetTradePage(PAGE_BROKER_NOTICE);
        ConfirmTextPage();
        return;
    }
    // Centred, word-wrapped, its web addresses links.
    TradeView().SetLinkedText(TradeCtl::XPRichEdit1, Utf8Of(text));
    SetTradePage(PAGE_BROKER_NOTICE);
    if (TradePanel().autoRelogin) ConfirmTextPage();
}

void OnLoginStatement(TradeEvent& e) {
    if (OnStatementQueryReply(e)) return;
    if (TradePanel().page != PAGE_LOGIN) return;
    std::string content;
    if (e.Succeeded() && e.Text() && TakeLibraryTempFile(e.Text(), &content)) {
        e.Return();
        TradeView().SetTone(TradeCtl::XPRichEdit1, TradeTone::Plain, 12);
        ShowTextPage(PAGE_STATEMENT, Utf8Of(content));
        return;
    }
    Status(TradeTone::Red, TextOr(e, "查询结算单失败，系统内存不足。"));
    e.Return();
    PostTradeEventToSelf(TRADE_EVT_SETTLEMENT_CONFIRMED, 0);
}

// The contract list as it arrives is written to <account>\Contract.dat, one record after the other, and
// read back whole at the end of the list; the file lives only between the first contract and the end.
struct ContractSpool {
    std::FILE* file = nullptr;
    std::string path;
    int count = 0;
    bool writeFailed = false;

    void Close() {
        if (file) std::fclose(file);
        file = nullptr;
    }
    void Remove() {
        Close();
        if (!path.empty()) std::remove(path.c_str());
    }
    // Ends the list: the spool is closed, removed and forgotten.
    void Reset() {
        Remove();
        path.clear();
        count = 0;
        writeFailed = false;
    }
};

ContractSpool& Spool() {
    static ContractSpool spool;
    return spool;
}

void OnSettlementConfirmed(TradeEvent& e) {
    if (!e.Succeeded()) {
        std::string text = TextOr(e, "确认结算单失败，系统内存不足。");
        e.Return();
        EndLoginWithText(text);
        return;
    }
    e.Return();
    FreeContractTable();
    GetTradeBooks().InstrumentsIncoming.clear();
    Spool().Reset();
    TradePanelView& view = TradeView();
    for (TradeCtl c :
         {TradeCtl::ComboBox1, TradeCtl::ComboBox1001, TradeCtl::XPComboBoxF1, TradeCtl::XPComboBox8})
        view.ClearItems(c);
    const TraderApiTable& api = TraderApi();
    int code = api.QueryContract ? api.QueryContract() : -1;
    if (code != 0) {
        EndLoginWithText(WithCode("查询商品失败 (%i) ", code));
        return;
    }
    Status(TradeTone::Blue, "更新商品列表...");
    SetTradePage(PAGE_LOGIN);
    view.SetText(TradeCtl::XPRichEdit1, std::string());
}

// Ends the login with a failure of the contract list; at the end of the list the stops are loaded still.
void ContractListFailed(const std::string& text, bool atTheEnd = true) {
    Spool().Reset();
    EndLoginWithText(text);
    if (!atTheEnd) return;
    if (auto& f = OrderEntry().loadAutoStops) f();
}

// Reads the spooled list back into a block of the table; a failure ends the login with its text.
CContractInfo* ReadSpooledContracts(int count) {
    ContractSpool& spool = Spool();
    spool.Close();
    std::FILE* in = std::fopen(spool.path.c_str(), "rb");
    if (!in) {
        ContractListFailed("读取临时文件失败。");
        return nullptr;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(spool.path, ec);
    if (ec || size != static_cast<uintmax_t>(count) * sizeof(CContractInfo)) {
        std::fclose(in);
        ContractListFailed("写入临时文件失败。");
        return nullptr;
    }
    auto* block = static_cast<CContractInfo*>(MemAlloc(sizeof(CContractInfo) * count));
    if (!block) {
        std::fclose(in);
        ContractListFailed("内存不足。");
        return nullptr;
    }
    const size_t got = std::fread(static_cast<void*>(block), sizeof(CContractInfo), count, in);
    std::fclose(in);
    if (got != static_cast<size_t>(count)) {
        MemFree(block);
        ContractListFailed("读取临时文件失败。");
        return nullptr;
    }
    spool.Reset();
    return block;
}

void OnContract(TradeEvent& e) {
    TradeFrameBooks& books = GetTradeBooks();
    ContractSpool& spool = Spool();
    if (!spool.file) {
        spool.Reset();
        const std::string file = TradeAccountFile("Contract.dat");
        if (!file.empty()) {
            spool.path = plat::ResolvePath(file);
            spool.file = std::fopen(spool.path.c_str(), "wb");
        }
        if (!spool.file) {
            spool.path.clear();
            e.Return();
            ContractListFailed("查询商品失败，临时文件写入失败。", false);
            return;
        }
    }
    if (!e.Succeeded()) {
        std::string text = TextOr(e, "查询商品失败，系统内存不足。");
        e.Return();
        books.InstrumentsIncoming.clear();
        ContractListFailed(text, false);
        return;
    }
    if (const auto* data = static_cast<const CXemoInstrumentField*>(e.Data())) {
        CXemoInstrumentField f;
        std::memcpy(&f, data, sizeof(f));
        e.Return();
        if (!f.Tradable) return;
        books.InstrumentsIncoming.push_back(f);
        CContractInfo info;
        if (MakeContractInfo(f, AccountConsignIni(), &info)) {
            if (std::fwrite(&info, sizeof(info), 1, spool.file) == 1)
                ++spool.count;
            else
                spool.writeFailed = true;
        }
        Status(TradeTone::Blue,
               spool.writeFailed ? std::string("写入临时文件失败。") : "更新商品列表..." + std::to_string(spool.count));
        return;
    }
    books.Instruments.swap(books.InstrumentsIncoming);
    books.InstrumentsIncoming.clear();
    const int count = spool.count;
    if (count < 1) {
        ContractListFailed("没有可以交易的商品。");
        return;
    }
    CContractInfo* block = ReadSpooledContracts(count);
    if (!block) return;
    SetContractTable(block, count);
    RefreshContractLists();
    const uint32_t date = TradeDate();
    if (auto& f = OrderEntry().loadPendingOrders) f();
    if (auto& f = OrderEntry().loadConditionOrders) f(static_cast<int>(date));
    SetTradePage(PAGE_ORDERS_LOADING);
    TradePanel().refreshing = 1;
    QueryDayOrders();
    if (auto& f = OrderEntry().loadAutoStops) f();
}

// ---- banks

void AskLimitOrFinish() {
    const TraderApiTable& api = TraderApi();
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    if (banks.GetCount() > 0 && api.QueryFutureToBankLimit &&
        api.QueryFutureToBankLimit(banks.GetData()[0].BankId, banks.GetData()[0].BankBranchId) == 0) {
        Status(TradeTone::Blue, "正在查询转帐限额...");
        return;
    }
    PostTradeEventToSelf(TRADE_EVT_TRANSFER_LIMIT, TRADE_STATUS_NONE_LEFT);
}

// Asks the account of the next bank without one; true when a query is in flight.
bool AskNextBankAccount() {
    const TraderApiTable& api = TraderApi();
    if (!api.QueryBankAccount) return false;
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    for (int i = 0; i < banks.GetCount(); ++i) {
        CXemoTransferBankField& b = banks.GetData()[i];
        if (b.BankAccount[0]) continue;
        if (api.QueryBankAccount(&b) != 0) return false;
        b.BankAccount[0] = 'X';
        Status(TradeTone::Blue, "正在查询银行帐号...");
        return true;
    }
    return false;
}

void BanksEnd() {
    TradePanelView& view = TradeView();
    if (view.ItemCount(TradeCtl::XPComboBoxBank) == 0 && GetTradeBooks().BankList.GetCount() == 0) {
        PostTradeEventToSelf(TRADE_EVT_TRANSFER_LIMIT, TRADE_STATUS_NONE_LEFT);
        return;
    }
    view.Select(TradeCtl::XPComboBoxBank, 0);
    if (!AskNextBankAccount()) AskLimitOrFinish();
}

void RefillBankItems() {
    TradePanelView& view = TradeView();
    view.ClearItems(TradeCtl::XPComboBoxBank);
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    for (int i = 0; i < banks.GetCount(); ++i)
        view.AddItem(TradeCtl::XPComboBoxBank, Utf8Of(FormatBankItem(banks.GetData()[i])));
    if (banks.GetCount() > 0) view.Select(TradeCtl::XPComboBoxBank, 0);
}

void OnBanks(TradeEvent& e) {
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    if (e.Succeeded()) {
        if (const auto* data = static_cast<const CXemoTransferBankField*>(e.Data())) {
            CXemoTransferBankField b;
            std::memcpy(&b, data, sizeof(b));
            e.Return();
            b.BankAccount[0] = 0; // asked for separately
            std::string key = "B" + std::string(b.BankId, strnlen(b.BankId, sizeof(b.BankId)));
            plat::IniWriteString("Bank", key.c_str(),
                                 std::string(b.BankName, strnlen(b.BankName, sizeof(b.BankName))).c_str(),
                                 AccountConsignIni());
            if (banks.Add(b) >= 0)
                TradeView().AddItem(TradeCtl::XPComboBoxBank, Utf8Of(FormatBankItem(b)));
            return;
        }
    } else if (e.Status() != TRADE_STATUS_NONE_LEFT) {
        TradeView().SetTone(TradeCtl::LabelBankNotice, TradeTone::Red);
        TradeView().SetText(TradeCtl::LabelBankNotice, TextOr(e, "查询银行列表失败，系统内存不足。"));
    }
    e.Return();
    BanksEnd();
}

void OnBankAccount(TradeEvent& e) {
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    if (!e.Succeeded()) {
        e.Return();
        AskLimitOrFinish();
        return;
    }
    if (const auto* data = static_cast<const CXemoTransferBankField*>(e.Data())) {
        CXemoTransferBankField b;
        std::memcpy(&b, data, sizeof(b));
        e.Return();
        for (int i = 0; i < banks.GetCount(); ++i) {
            CXemoTransferBankField& k = banks.GetData()[i];
            if (std::strncmp(k.BankId, b.BankId, sizeof(b.BankId)) != 0) continue;
            std::memcpy(k.BankAccount, b.BankAccount, sizeof(k.BankAccount));
            RefillBankItems();
            break;
        }
        return;
    }
    if (AskNextBankAccount()) return;
    // Banks whose account never arrived are dropped.
    for (int i = banks.GetCount() - 1; i >= 0; --i)
        if (banks.GetData()[i].BankAccount[0] == 'X') banks.RemoveAt(i, 1);
    RefillBankItems();
    AskLimitOrFinish();
}

void OnTransferLimit(TradeEvent& e) {
    // The data is the lower limit of withdrawals in yuan, one 32-bit integer.
    int32_t limit = 0;
    if (e.Succeeded() && e.Data()) std::memcpy(&limit, e.Data(), sizeof(limit));
    e.Return();
    TradePanel().withdrawLimit = limit;
    const OrderEntryServices& o = OrderEntry();
    if (TradePanel().autoRelogin || !o.hasArmedAutoOrders || !o.hasArmedAutoOrders()) {
        OpenTradingPages();
        return;
    }
    if (o.fillAutoOrderConfirmList) o.fillAutoOrderConfirmList();
    SetTradePage(PAGE_ARM_CONFIRM);
}

// ---- connection events

void OnLinkState(TradeEvent& e) {
    TradePanelState& st = TradePanel();
    st.refreshing = 0;
    if (st.page < PAGE_TRADING) return;
    const int state = static_cast<int>(e.Value());
    // The session is up again: after a lost link, or on a link kept across a new trading day (the books
    // of the day before are over). Either way the day's books are asked for afresh.
    const bool takenUp = state > 0;
    st.linkState = state;
    TradeView().LayOut();
    if (takenUp) {
        // The refresh after the link's return is not held back by the query interval.
        ResetQueryThrottle();
        st.refreshing = 1;
        QueryDayOrders();
    }
    if (state == -1) {
        const std::string ini = AccountConsignIni();
        const uint32_t today = TodayNumber();
        if (static_cast<uint32_t>(plat::IniReadInt("Config", "lndw", 0, ini)) < today) {
            plat::IniWriteString("Config", "lndw", std::to_string(today).c_str(), ini);
            TradeMessage(
                "与交易服务器的网络连接已断开，正在重新连接。网络断开期间，止损止盈、条件单等功能将不可用。  "
                "\n\n要提高网络的可靠性，登录交易时应选择与您网络类型对应的交易站点，即电信用户登录电信站点、"
                "\n"
                "联通用户登录联通站点。交易期间，请勿运行占用网络带宽大的程序。\n\n本信息每日仅提示一次。",
                plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        }
    }
}

void OnServerIndex(TradeEvent& e) {
    const int index = e.Status();
    if (index < TradeView().ItemCount(TradeCtl::XPListBox1)) TradeView().Select(TradeCtl::XPListBox1, index);
}

void OnSystemMessage(TradeEvent& e) {
    if (!e.Text()) return;
    std::string text = Utf8Of(e.Text());
    e.Return();
    TradeMessage(text, "交易系统提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
}

// One try of the automatic re-login: the login page filled with the account and password of the session,
// its login button pressed with every text page of the chain passed by itself.
void TryAutoLogin(const std::string& account, const std::string& password) {
    TradePanelView& view = TradeView();
    view.SetText(TradeCtl::XPComboBox1, account);
    view.SetText(TradeCtl::XPEdit5, password);
    view.SetText(TradeCtl::XPEditSK1, TradeLogin().verifyCode);
    TradePanel().autoRelogin = 1;
    LoginButtonClick(false);
}

void Relogin() {
    TradeLog(TLOG_EXCHANGE_STATUS, "0|");
    const TraderApiTable& api = TraderApi();
    char account[kInvestorIdSize] = {}, password[kTradePasswordSize] = {};
    if (api.GetInvestor) api.GetInvestor(nullptr, account, password);
    std::string pass = password[0] ? Utf8Of(password) : SessionPassword();
    std::memset(password, 0, sizeof(password));
    TradeLoginState& login = TradeLogin();
    ++login.autoRelogins;
    login.reloginFailures = 0;
    login.reloginWaiting = false;
    TradePanel().autoRelogin = 1;
    CloseTradeSession(false);
    InitTradePanel(0);
    if (!TradeView().PanelVisible()) TradeView().ShowPanel();
    TryAutoLogin(account[0] ? Utf8Of(account) : login.account, pass);
    std::fill(pass.begin(), pass.end(), '\0');
}

void OnExchangeStatus(TradeEvent& e) {
    const int value = static_cast<int>(e.Value());
    TradePanelState& st = TradePanel();
    if (value == 0 && st.page >= PAGE_TRADING) {
        Relogin();
        return;
    }
    if (value == 0 && st.page < PAGE_TRADING) {
        // The connection of an automatic re-login dropped on its way: that try failed, the next one follows.
        if (st.autoRelogin) EndLoginWithText("与交易服务器的连接已断开。");
        return;
    }
    const TraderApiTable& api = TraderApi();
    const int low = value & 0xFFFF, high = (value >> 16) & 0xFFFF;
    if (!api.GetExchangeID || (low != 1 && low != 2)) return;
    char id[kExchangeIdSize + 1] = {};
    api.GetExchangeID(high, id);
    TradeLog(TLOG_EXCHANGE_STATUS, std::string(low == 1 ? "1|" : "2|") + id);
    if (low != 1) return;
    if (auto& f = OrderEntry().sendPendingOrders) f(id);
    if (auto& f = OrderEntry().fireConditionOrdersAtOpen) f(id);
}

} // namespace

void StartOnlineServiceClient(const std::string& investor) {
    // Only the program at its fixed place, started without a shell; without it the login goes on.
    // Absolute: the client starts in its own folder.
    std::error_code ec;
    const std::string program =
        std::filesystem::absolute(plat::ResolvePath("..\\k4kclient\\k4kclient.exe"), ec).string();
    if (!plat::IsPlainFileName(investor) || ec || !plat::FileExists(program)) return;
    plat::StartOptions options;
    options.workDir = plat::ResolvePath("..\\k4kclient\\");
    plat::StartProcess(program, {"-HIDE-" + investor, "2"}, options);
}

void StartWebTrading() {
    const std::string ini = plat::ResolvePath("..\\cfg\\usersetting.ini");
    std::string item = plat::IniReadString("treeView", "treeItem1", "", ini);
    if (item.size() > 511) item.resize(511);
    const int id = plat::IniReadInt("treeView", "treeItem1T_M_ID", -1, ini);
    const size_t colon = item.find(':');
    std::string caption = item.substr(0, colon),
                target = colon == std::string::npos ? "" : item.substr(colon + 1);
    if (caption.size() > 99) caption.resize(99);
    if (target.size() > 199) target.resize(199);
    char shortName[kTradeShortNameSize + 8] = {};
    if (TraderApi().GetShortNameOfTradeSystem) TraderApi().GetShortNameOfTradeSystem(shortName);
    const std::string system(shortName, strnlen(shortName, kTradeShortNameSize));
    if (system == "GNNT" || system == "ZHENGDA" || system == "SSEFC") {
        // The launcher logs the account in on the web: it gets the password in its environment, which
        // only the user can read, never on its command line.
        const TradeLoginState& login = TradeLogin();
        char index[16];
        std::snprintf(index, sizeof(index), "%02u", static_cast<unsigned>(std::max(0, login.serverIndex)));
        plat::StartOptions options;
        options.environment.emplace_back("WEBLAUNCH_PASSWORD", GbkOf(SessionPassword()));
        const std::string program = plat::ResolvePath(".\\WebLaunch.exe");
        const bool started =
            plat::FileExists(program) &&
            plat::StartProcess(program,
                               {"-L" + caption, "-A" + target, "-U" + GbkOf(login.account),
                                "-M" + std::to_string(id), std::string("-I") + index},
                               options);
        if (!started)
            plat::MessageBox(plat::WndHandle{}, "WebLaunch.exe文件未找到或损坏  ", plat::kTitleError,
                             plat::MB_ICONERROR);
        return;
    }
    // Other systems name a web page as the target: opened only when it is a web address.
    if (!target.empty()) OpenLinkOrTell(Utf8Of(target), TradeMessage);
}

TradeLoginState& TradeLogin() {
    static TradeLoginState state;
    return state;
}

uint32_t AutoReloginPauseMs(int failures) {
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min<uint32_t>(kMaxReloginPauseMs, 1000u << doublings);
}

void ScheduleAutoRelogin(const std::string& reason) {
    TradeLoginState& login = TradeLogin();
    ++login.reloginFailures;
    const uint32_t pause = AutoReloginPauseMs(login.reloginFailures);
    login.reloginWaiting = true;
    login.reloginDueTick = plat::TickCount() + pause;
    // The link stays lost and being re-established: the notice over the panel says so.
    TradePanelState& st = TradePanel();
    st.autoRelogin = 0;
    if (st.linkState >= 0) st.linkState = -1;
    const plat::SystemTime at = plat::UnixToLocal(plat::UnixTimeMs() + pause);
    char when[64];
    std::snprintf(when, sizeof(when), "%02u:%02u:%02u 自动重试", at.wHour, at.wMinute, at.wSecond);
    SetLoginControlsEnabled(true);
    // A request under way: the status line's hint colour, one line with the reason and the next try's time.
    Status(TradeTone::Blue, (reason.empty() ? std::string() : reason + " ") + when);
    TradeView().LayOut();
}

void CancelAutoRelogin() {
    TradeLoginState& login = TradeLogin();
    login.reloginFailures = 0;
    login.reloginWaiting = false;
}

void AutoReloginTick(uint32_t now) {
    TradeLoginState& login = TradeLogin();
    if (!login.reloginWaiting || static_cast<int32_t>(now - login.reloginDueTick) < 0) return;
    login.reloginWaiting = false;
    // The login page waits for it, with no login of the user's under way.
    const TradePanelState& st = TradePanel();
    if (st.page != PAGE_LOGIN || st.locked || !TradeView().Enabled(TradeCtl::XPButton5)) return;
    TryAutoLogin(login.account, SessionPassword());
}

void NewVerifyCode() {
    std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string code;
    for (int i = 0; i < 4; ++i)
        code.push_back(static_cast<char>('0' + gen() % 10));
    TradeLogin().verifyCode = code;
    TradeView().SetText(TradeCtl::PanelVerify, code);
}

// The normal panel's price types and offset words from the installation; toView false only reads
// them (the offset list's 转今).
void FillOrderPanelChoices(bool toView) {
    TradePanelView& view = TradeView();
    const std::string install = InstallConsignIni();
    if (!toView) {
        if (GrapPriceMode == 0)
            OffsetWordsOfList(
                ReadSetting(kOffsetFlagList, install),
                &OffsetListHasCloseYesterday);
        return;
    }
    // The price types: 市价 only where the installation allows market orders.
    view.ClearItems(TradeCtl::ComboBox1005);
    view.AddItem(TradeCtl::ComboBox1005, "限价");
    if (plat::IniReadInt("UI", "AllowMarketPrice", 1, install) != 0)
        view.AddItem(TradeCtl::ComboBox1005, "市价");
    view.Select(TradeCtl::ComboBox1005, 0);
    // The normal panel's offset words are the installation's (unless a chart's price click decides).
    if (GrapPriceMode == 0) {
        view.ClearItems(TradeCtl::ComboBox1002);
        const std::string list =
            ReadSetting(kOffsetFlagList, install);
        for (const std::string& w : OffsetWordsOfList(list, &OffsetListHasCloseYesterday))
            view.AddItem(TradeCtl::ComboBox1002, w);
        view.Select(TradeCtl::ComboBox1002, 0);
    }
}

void ResetLoginPage() {
    TradePanelView& view = TradeView();
    const TraderApiTable& api = TraderApi();
    view.ClearItems(TradeCtl::XPListBox1);
    const int servers = api.GetServerCount ? api.GetServerCount() : 0;
    for (int i = 0; i < servers; ++i) {
        char name[kTradeServerNameSize] = {};
        api.GetServerName(i, name, sizeof(name));
        name[kTradeServerNameSize - 1] = 0;
        view.AddItem(TradeCtl::XPListBox1, Utf8Of(name));
    }
    const std::string ini = UserConsignIni(), sec = AccountSection();
    const int last = plat::IniReadInt(sec.c_str(), "server", 0, ini);
    if (servers > 0) view.Select(TradeCtl::XPListBox1, last >= 0 && last < servers ? last : 0);
    view.ClearItems(TradeCtl::XPComboBox1);
    for (const std::string& a : SavedAccounts())
        view.AddItem(TradeCtl::XPComboBox1, Utf8Of(a));
    view.SetChecked(TradeCtl::XPCheckBox1, plat::IniReadInt(sec.c_str(), "SaveAccount", 1, ini) != 0);
    if (view.Text(TradeCtl::XPComboBox1).empty() && view.ItemCount(TradeCtl::XPComboBox1) > 0 &&
        view.Checked(TradeCtl::XPCheckBox1))
        view.SetText(TradeCtl::XPComboBox1, view.ItemText(TradeCtl::XPComboBox1, 0));
    view.SetText(TradeCtl::XPEdit5, std::string());
    view.SetText(TradeCtl::XPEditSK1, std::string());
    const std::string install = InstallConsignIni();
    const std::string userSettings = plat::ResolvePath("..\\cfg\\usersetting.ini");
    // The order panels' choices; panels built later take them when they are built.
    FillOrderPanelChoices(!view.LaterPartsPending());
    // The security types: NoSK 1 offers no dynamic password, 2 makes it the default.
    const int noSk = plat::IniReadInt("UI", "NoSK", 0, install);
    if (noSk == 1 && view.ItemCount(TradeCtl::XPComboBoxSecurityType) == 2)
        view.DeleteItem(TradeCtl::XPComboBoxSecurityType, 1);
    int secType = plat::IniReadInt("UI", "SecType", noSk == 2 ? 1 : 0, ini);
    if (secType < 0 || secType >= view.ItemCount(TradeCtl::XPComboBoxSecurityType)) secType = 0;
    view.Select(TradeCtl::XPComboBoxSecurityType, secType);
    for (TradeCtl c : {TradeCtl::LabelSK1, TradeCtl::XPComboBoxSecurityType, TradeCtl::XPEditSK1})
        view.SetVisible(c, true);
    view.SetVisible(TradeCtl::PanelVerify, secType == 0);
    // The password change offers the funds password only where the installation allows it.
    view.ClearItems(TradeCtl::XPComboBox2);
    view.AddItem(TradeCtl::XPComboBox2, "交易密码");
    if (plat::IniReadInt("Parameter", "AllowChangeFundPwd", 0, userSettings) != 0)
        view.AddItem(TradeCtl::XPComboBox2, "资金密码");
    view.Select(TradeCtl::XPComboBox2, 0);
    // The installation's trading notice, a link under the password when it has one.
    std::string notice = ReadSetting(kTradeNotice, userSettings);
    if (notice.size() > 31) notice.resize(31);
    view.SetText(TradeCtl::Label27, Utf8Of(notice));
    view.SetVisible(TradeCtl::Label27, !notice.empty());
    SetLoginControlsEnabled(true);
    TradePanel().locked = false;
    XPRadioButtonUI1Click();
    // The order-entry interface of the coming login, from the installation's setting.
    const int mode =
        OrderUiModeOfSimpleUI(plat::IniReadString("Script", "SimpleUI", "1", InstallConsignIni()));
    view.SetChecked(mode == 1   ? TradeCtl::XPRadioButtonUI2
                    : mode == 2 ? TradeCtl::XPRadioButtonUI3
                                : TradeCtl::XPRadioButtonUI1,
                    true);
    if (auto& f = OrderEntry().clearOrderTasks) f();
    view.SetVisible(TradeCtl::PanelSoftKey, false);
    view.ShuffleSoftKeys();
    NewVerifyCode();
}

void XPRadioButtonUI1Click() {
    Status(TradeTone::Blue, "电信、联通用户请分别登录电信、联通站点。");
}

namespace {

// The first n characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
    size_t end = 0;
    for (size_t count = 0; end < text.size() && count < n; ++count)
        do
            ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    return text.substr(0, end);
}

} // namespace

void LoginButtonClick(bool accountEditFocused) {
    TradePanelView& view = TradeView();
    const std::string account = FirstChars(view.Text(TradeCtl::XPComboBox1), kAccountMaxChars);
    if (!account.empty() && accountEditFocused) {
        view.Focus(TradeCtl::XPEdit5);
        return;
    }
    Status(TradeTone::Red, std::string());
    const int server = view.Selected(TradeCtl::XPListBox1);
    if (server < 0) {
        Status(TradeTone::Red, "请先选择交易服务器。");
        return;
    }
    const std::string password = FirstChars(view.Text(TradeCtl::XPEdit5), kPasswordSentMaxChars);
    const std::string security = FirstChars(view.Text(TradeCtl::XPEditSK1), kSecuritySentMaxChars);
    if (account.empty() || password.empty()) {
        Status(TradeTone::Red, "登录失败。请填写用户号及交易密码。");
        return;
    }
    TradePanelState& st = TradePanel();
    TradeLoginState& login = TradeLogin();
    if (st.locked) {
        if (password == login.unlockPassword) {
            Status(TradeTone::Blue, std::string());
            st.locked = false;
            view.SetText(TradeCtl::XPEdit5, std::string());
            SetTradePage(PAGE_TRADING);
        } else {
            Status(TradeTone::Red, "交易密码错误。");
        }
        return;
    }
    login.unlockPassword = password;
    const int securityType = std::max(0, view.Selected(TradeCtl::XPComboBoxSecurityType));
    if (!st.autoRelogin) {
        if (securityType == 0 && security != login.verifyCode) {
            Status(TradeTone::Red, "请填入正确的验证码。");
            NewVerifyCode();
            return;
        }
        if (securityType == 1 && security.empty()) {
            Status(TradeTone::Red, "请填入正确的动态密码。");
            return;
        }
    }
    if (view.Checked(TradeCtl::XPRadioButtonUI3) && !HasTradeRight(RIGHT_QUICK_ORDER_UI)) {
        Status(TradeTone::Red, "登录失败，您没有使用“迅指板”的权限。");
        return;
    }
    if (view.Checked(TradeCtl::XPRadioButtonUI4) && !HasTradeRight(RIGHT_ARBITRAGE_UI)) {
        Status(TradeTone::Red, "登录失败，您没有使用“套利”的权限。");
        return;
    }
    const TraderApiTable& api = TraderApi();
    if (!api.TradeInitialize) {
        Status(TradeTone::Red, "登录失败，请重新安装本软件。");
        return;
    }
    if (!OpenTradeLog(GbkOf(account), TodayNumber())) {
        Status(TradeTone::Red, "登录失败，交易日志无法打开。");
        if (st.autoRelogin) ScheduleAutoRelogin("登录失败，交易日志无法打开。");
        return;
    }
    SetLoginControlsEnabled(false);
    const std::string ini = UserConsignIni();
    plat::IniWriteInt(AccountSection().c_str(), "server", server, ini);
    plat::IniWriteInt("UI", "SecType", securityType, ini);
    login.serverIndex = server;
    login.account = account;
    SessionPassword() = password;
    const std::string gbkAccount = GbkOf(account), gbkPassword = GbkOf(password);
    const std::string dynamic = securityType == 1 ? GbkOf(security) : std::string();
    const int code = api.TradeInitialize(static_cast<uintptr_t>(TradeWindow()), kTradeEventMessage, server,
                                         gbkAccount.c_str(), gbkPassword.c_str(), dynamic.c_str(),
                                         plat::ResolvePath(ini).c_str());
    if (code != 0) {
        Status(TradeTone::Red, InitResultText(code));
        SetLoginControlsEnabled(true);
        // The security type and code are asked again (a locked page had put them away).
        for (TradeCtl c : {TradeCtl::LabelSK1, TradeCtl::XPComboBoxSecurityType, TradeCtl::XPEditSK1})
            view.SetVisible(c, true);
        view.Focus(TradeCtl::XPEdit5);
        if (st.autoRelogin) ScheduleAutoRelogin(InitResultText(code));
        return;
    }
    // A login of the user's own takes over from an automatic re-login that waited.
    if (!st.autoRelogin && login.reloginWaiting) {
        CancelAutoRelogin();
        if (st.linkState < 0) st.linkState = 0;
    }
    Status(TradeTone::Blue, "正在连接服务器...");
    int mode = 0;
    if (view.Checked(TradeCtl::XPRadioButtonUI2))
        mode = 1;
    else if (view.Checked(TradeCtl::XPRadioButtonUI3))
        mode = 2;
    else if (view.Checked(TradeCtl::XPRadioButtonUI4))
        mode = 3;
    OrderUiMode = mode;
    KeyboardPanelMode = mode == 1;
    plat::IniWriteString("Script", "SimpleUI", SimpleUIOfOrderUiMode(mode), InstallConsignIni());
    SaveAccount(account, view.Checked(TradeCtl::XPCheckBox1));
}

void ClearSavedAccounts() {
    const std::string ini = UserConsignIni(), sec = AccountSection();
    const int n = plat::IniReadInt(sec.c_str(), "AccountCount", -1, ini);
    plat::IniWriteString(sec.c_str(), "Account", nullptr, ini);
    for (int i = 0; i < n; ++i)
        plat::IniWriteString(sec.c_str(), ("Account" + std::to_string(i)).c_str(), nullptr, ini);
    plat::IniWriteString(sec.c_str(), "AccountCount", "0", ini);
    TradeView().ClearItems(TradeCtl::XPComboBox1);
    TradeView().SetText(TradeCtl::XPComboBox1, std::string());
}

void ConfirmTextPage() {
    TradePanelState& st = TradePanel();
    const TraderApiTable& api = TraderApi();
    switch (st.page) {
    case PAGE_LOGIN_TEXT: {
        bool ok = false;
        std::string note;
        if (!st.autoRelogin) note = ReadWholeFile("..\\cfg\\brokernote.txt", &ok);
        if (ok) {
            ShowTextPage(PAGE_BROKER_NOTE, Utf8Of(note));
            return;
        }
        QueryBrokerNotice();
        return;
    }
    case PAGE_BROKER_NOTE:
        QueryBrokerNotice();
        return;
    case PAGE_BROKER_NOTICE: {
        if (st.autoRelogin || FirstFlag() == 0 || SecondFlag() != 0) {
            PostTradeEventToSelf(TRADE_EVT_SETTLEMENT_CONFIRMED, 0);
            return;
        }
        int code = api.QuerySettlementInfo ? api.QuerySettlementInfo("", 1, 1) : -1;
        if (code != 0) {
            EndLoginWithText(WithCode("查询结算单失败 (%i) ", code));
            return;
        }
        SetTradePage(PAGE_LOGIN);
        Status(TradeTone::Blue, "正在查询结算单...");
        return;
    }
    case PAGE_STATEMENT: {
        int code = api.SettlementInfoConfirm ? api.SettlementInfoConfirm() : -1;
        if (code != 0) {
            EndLoginWithText(WithCode("确认结算单失败 (%i) ", code));
            return;
        }
        SetTradePage(PAGE_LOGIN);
        Status(TradeTone::Blue, "确认结算单...");
        return;
    }
    case PAGE_ARM_CONFIRM:
        OpenTradingPages();
        return;
    default:
        return;
    }
}

void RefuseTextPage() {
    // The text page's 退出 / 不认可 closes as the panel's close button does: the panel hides.
    TradeView().CloseByUser();
}

void OpenTradingPages() {
    TradePanelState& st = TradePanel();
    if (auto& f = OrderEntry().armAutoOrders) f();
    st.autoRelogin = 0;
    CancelAutoRelogin();
    st.linkState = 1;
    SetTradePage(PAGE_TRADING);
    TradeView().ApplyFloatSetting();
    TradeView().FocusOrderPanel();
    PostPeerNotify();
}

void LockTradePanel() {
    TradePanelState& st = TradePanel();
    if (st.page < PAGE_TRADING) return;
    st.locked = true;
    TradePanelView& view = TradeView();
    view.SetText(TradeCtl::XPEdit5, std::string());
    view.SetEnabled(TradeCtl::XPEdit5, true);
    view.SetEnabled(TradeCtl::XPButton5, true);
    // Only the password unlocks: the security type and code are not asked.
    for (TradeCtl c :
         {TradeCtl::LabelSK1, TradeCtl::XPComboBoxSecurityType, TradeCtl::XPEditSK1, TradeCtl::PanelVerify})
        view.SetVisible(c, false);
    Status(TradeTone::Blue, "交易已锁定，请输入交易密码解锁。");
    view.LayOut();
}

bool AutoLockDue(uint32_t now, uint32_t lastInput, int minutes) {
    return minutes > 0 && now - lastInput >= static_cast<uint32_t>(minutes) * 60000u;
}

bool ApplyIdleLock(uint32_t now, uint32_t lastInput) {
    const TradePanelState& st = TradePanel();
    if (st.locked || st.page < PAGE_TRADING || !AutoLockDue(now, lastInput, TradeSettings.AutoLockSystem))
        return false;
    LockTradePanel();
    return true;
}

void InstallTradeLogin() {
    SetTradeEventHandler(TRADE_EVT_LOGIN, OnLoginReply);
    SetTradeEventHandler(TRADE_EVT_BROKER_NOTICE, OnBrokerNotice);
    SetTradeEventHandler(TRADE_EVT_SETTLEMENT, OnLoginStatement);
    SetTradeEventHandler(TRADE_EVT_SETTLEMENT_CONFIRMED, OnSettlementConfirmed);
    SetTradeEventHandler(TRADE_EVT_CONTRACTS, OnContract);
    SetTradeEventHandler(TRADE_EVT_BANKS, OnBanks);
    SetTradeEventHandler(TRADE_EVT_BANK_ACCOUNT, OnBankAccount);
    SetTradeEventHandler(TRADE_EVT_TRANSFER_LIMIT, OnTransferLimit);
    SetTradeEventHandler(TRADE_EVT_LINK_STATE, OnLinkState);
    SetTradeEventHandler(TRADE_EVT_SERVER_INDEX, OnServerIndex);
    SetTradeEventHandler(TRADE_EVT_SYSTEM_MESSAGE, OnSystemMessage);
    SetTradeEventHandler(TRADE_EVT_EXCHANGE_STATUS, OnExchangeStatus);
}
