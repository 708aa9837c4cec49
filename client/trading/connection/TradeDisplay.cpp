// Words, price texts, trading-time tests and sort rules of the trading views.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeDisplay.h"

#include "foundation/LinkOpener.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "trading/connection/TraderApi.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Gives the trading views their words, price texts and sort order, computed from the records at
// the moment of asking. State shared between calls is small: the flag below, which OffsetFlagName
// reads to name a plain close, and the one static buffer of StripSpaces. The comparers return a
// negative, zero or positive number, as SortRecords expects, and CompareTradeTime relies on
// TimeTextToMinutes and ShiftFirstDigit to put night fills first.
bool OffsetListHasCloseYesterday = false;

// Empty pieces are kept, so a word's place in the result matches its place in the list: "a,,b"
// gives three words and an empty list gives one empty word.
std::vector<std::string> OffsetWordsOfList(std::string gbk, bool* closeYesterday) {
    if (gbk.size() > 49) gbk.resize(49);
    std::vector<std::string> words;
    bool yesterday = false;
    size_t start = 0;
    for (;;) {
        const size_t comma = gbk.find(',', start);
        // The GBK bytes can be split before conversion because the second byte of a GBK character
        // is 0x40 or above and so is not mistaken for ',' (0x2C).
        const std::string w =
            Utf8Of(std::string_view(gbk).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (w == "转昨") yesterday = true;
        words.push_back(w);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (closeYesterday) *closeYesterday = yesterday;
    return words;
}

namespace {

// The order status picks the group. The submit status refines it only for orders without a final
// state or with a refused entry, while a cancelled order is worded by whether VolumeTraded is
// above 0.
const char* StatusWord(const CXemoOrderField& o) {
    switch (o.OrderStatus) {
    case OrderStatusCode::PartTradedQueueing:
        switch (o.SubmitStatus) {
        case SubmitStatusCode::CancelSubmitted:
            return "部分成交，申请撤单";
        case SubmitStatusCode::ModifySubmitted:
            return "部分成交，申请修改";
        case SubmitStatusCode::CancelRejected:
            return "部分成交，拒绝撤单";
        case SubmitStatusCode::ModifyRejected:
            return "部分成交，拒绝修改";
        default:
            return "部分成交";
        }
    case OrderStatusCode::PartTradedNotQueueing:
        return "部分成交 (NQ)";
    case OrderStatusCode::NoTradeQueueing:
        switch (o.SubmitStatus) {
        case SubmitStatusCode::InsertSubmitted:
            return "正在申报";
        case SubmitStatusCode::CancelSubmitted:
            return "未成交，申请撤单";
        case SubmitStatusCode::ModifySubmitted:
            return "未成交，申请修改";
        case SubmitStatusCode::Accepted:
            return "已申报，未成交";
        case SubmitStatusCode::CancelRejected:
            return "未成交，拒绝撤单";
        case SubmitStatusCode::ModifyRejected:
            return "未成交，拒绝修改";
        default:
            return "未成交 (Q)";
        }
    case OrderStatusCode::NoTradeNotQueueing:
        return o.SubmitStatus == SubmitStatusCode::InsertRejected ? "拒绝申报" : "未成交 (NQ)";
    case OrderStatusCode::AllTraded:
        return "已成交";
    case OrderStatusCode::Canceled:
        return o.VolumeTraded > 0 ? "部分成交，已撤单" : "未成交，已撤单";
    case OrderStatusCode::Unknown:
        return "正在申报";
    case OrderStatusCode::OpenTrigger:
        return "等待申报";
    default:
        return "未知";
    }
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

// The caller's buffer must hold kOrderStatusTextSize bytes; snprintf cuts at that size and ends
// the text with a zero.
char* GetOrderStatusText(const CXemoOrderField& order, char* buffer) {
    std::snprintf(buffer, kOrderStatusTextSize, "%s", StatusWord(order));
    return buffer;
}

// States not named here, unknown ones and waiting open triggers included, count as cancellable, so
// a new status code stays cancellable until it is listed.
bool IsOrderCancellable(const CXemoOrderField& o) {
    switch (o.OrderStatus) {
    case OrderStatusCode::AllTraded:
    case OrderStatusCode::Canceled:
        return false;
    case OrderStatusCode::NoTradeNotQueueing:
        return o.SubmitStatus != SubmitStatusCode::InsertRejected;
    default:
        return true;
    }
}

// A flag that is neither of the two tested, 0 included, reads as 投机.
const char* HedgeFlagWord(char hedge) {
    if (hedge == HedgeCode::Arbitrage) return "套利";
    if (hedge == HedgeCode::Hedge) return "保值";
    return "投机";
}

const char* HedgeFlagName(char hedge) {
    if (hedge == HedgeCode::Arbitrage) return "  套";
    if (hedge == HedgeCode::Hedge) return "  保";
    return "投";
}

const char* OffsetFlagName(char offset) {
    switch (offset) {
    case OffsetCode::Close:
        // The same close code gets a different word depending on the installation's word list, so
        // the flag has to be set before rows are drawn.
        return OffsetListHasCloseYesterday ? "转昨" : "转让";
    case OffsetCode::ForceClose:
        return "订立";
    case OffsetCode::CloseToday:
        return "转今";
    case OffsetCode::CloseYesterday:
        return "转昨";
    case OffsetCode::CloseTodayFirst:
        return "转今优先";
    default:
        return "订立";
    }
}

// Examples: "3500.00" becomes "3500", "12.50" becomes "12.5" and "-0.00" becomes "0". The text
// only gets shorter, so the buffer needs no spare room.
void TrimPriceText(char* text) {
    size_t n = std::strlen(text);
    std::string_view s(text, n);
    auto fixNegativeZero = [&] {
        if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
    };
    if (n >= 5 && EndsWith(s, ".000")) {
        text[n - 4] = 0;
        fixNegativeZero();
        return;
    }
    if (n >= 4 && EndsWith(s, ".00")) {
        text[n - 3] = 0;
        fixNegativeZero();
        return;
    }
    // Without a point the loop below would eat the zeros of a whole number and turn "3500" into
    // "35".
    if (!std::strchr(text, '.')) return;
    while (n > 0 && text[n - 1] == '0')
        text[--n] = 0;
    // A point with nothing after it would read as an unfinished number.
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    fixNegativeZero();
}

// The next call overwrites the result, so copy it before calling again. The limit counts kept
// characters only: blanks do not use up the 12.
const char* StripSpaces(const char* text) {
    static char buffer[13];
    size_t n = 0;
    for (const char* p = text; *p && n < 12; ++p)
        if (*p != ' ') buffer[n++] = *p;
    buffer[n] = 0;
    return buffer;
}

// False also while the library's function is not bound.
bool ExchangeNeedsCloseToday(const char* exchangeId) {
    const TraderApiTable& api = TraderApi();
    return api.ProcessCloseToday && api.ProcessCloseToday(exchangeId) != 0;
}

bool GetMarketStatus(int marketCode) {
    TMarketData* md = FindMarketData(marketCode);
    return md && md->IsTradingTime();
}

bool IsFuturesTradingTime() {
    for (int code : {2000, 2001, 2100, 2200, 2300})
        if (GetMarketStatus(code)) return true;
    return false;
}

// "21:05:30" gives 21 x 60 + 5 = 1265, since atoi stops at the second ':'. A text without digits
// gives 0.
int TimeTextToMinutes(const char* text) {
    const char* p = text;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    int hours = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        hours = hours * 10 + (*p++ - '0');
    // The test keeps the pointer from stepping past the terminator when the text ends with the
    // hours.
    if (*p) ++p; // the one character after the hours
    return hours * 60 + std::atoi(p);
}

// The result need not be a digit: with -3, '2' becomes '/', the character just below '0'. The
// caller's text is changed, so pass a copy when the original still matters.
void ShiftFirstDigit(char* text, int amount) {
    for (char* p = text; *p; ++p) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            *p = static_cast<char>(*p + amount);
            return;
        }
    }
}

int CompareContractBySecurity(const CContractInfo* a, const CContractInfo* b) {
    if (a->Security.market != b->Security.market) return a->Security.market - b->Security.market;
    if (a->Security.cls != b->Security.cls) return a->Security.cls - b->Security.cls;
    // The casts make the difference signed, so a smaller index gives a negative result.
    return static_cast<int>(a->Security.index) - static_cast<int>(b->Security.index);
}

// Compared as numbers, "9" comes before "10" and leading blanks do not count. References that do
// not start with a number read as 0 and tie.
int CompareOrderRef(const CXemoOrderField* a, const CXemoOrderField* b) {
    char ra[14] = {}, rb[14] = {};
    std::memcpy(ra, a->OrderRef, sizeof(a->OrderRef));
    std::memcpy(rb, b->OrderRef, sizeof(b->OrderRef));
    long long x = std::atoll(ra), y = std::atoll(rb);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareTradeTime(const Trade_Lite* a, const Trade_Lite* b) {
    // The copies are one byte longer than the field and zero-filled, so the text ends even when
    // the field uses all its bytes; shifting digits below leaves the fill itself untouched.
    char ta[10] = {}, tb[10] = {};
    std::memcpy(ta, a->TradeTime, sizeof(a->TradeTime));
    std::memcpy(tb, b->TradeTime, sizeof(b->TradeTime));
    // With the setting on and 21:05 past NightBeginMinute, "21:05:30" becomes "/1:05:30" and sorts
    // before "00:30:00", which in turn stays before "09:00:00". The session's order thus survives
    // midnight.
    if (ResortTrade) {
        // Night fills sort before the day's: their first digit moves below '0'.
        if (TimeTextToMinutes(ta) >= NightBeginMinute) ShiftFirstDigit(ta, -3);
        if (TimeTextToMinutes(tb) >= NightBeginMinute) ShiftFirstDigit(tb, -3);
    }
    int c = std::strcmp(ta, tb);
    if (c) return c;
    // Fills with the same time are ordered by trade number, read as a number so that a shorter one
    // comes first.
    char na[22] = {}, nb[22] = {};
    std::memcpy(na, a->TradeNo, sizeof(a->TradeNo));
    std::memcpy(nb, b->TradeNo, sizeof(b->TradeNo));
    long long x = std::atoll(na), y = std::atoll(nb);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Orders by contract ignoring case, then long ('2') before short ('3'), then by part: whole,
// older, today. The contract is read up to 32 bytes, terminated or not.
int ComparePosition(const InvestorPosition_Lite* a, const InvestorPosition_Lite* b) {
    int c = plat::GbkCompareNoCase(std::string_view(a->Contract, strnlen(a->Contract, 32)),
                                   std::string_view(b->Contract, strnlen(b->Contract, 32)));
    if (c) return c;
    if (a->Direction != b->Direction) return a->Direction - b->Direction;
    return a->PositionPart - b->PositionPart;
}

// Only the time of day is compared; rows with equal times tie and keep their order under the
// stable SortRecords.
int CompareTransferTime(const CXemoTransferDetailField* a, const CXemoTransferDetailField* b) {
    return plat::GbkCompareNoCase(
        std::string_view(a->ApplyTime, strnlen(a->ApplyTime, sizeof(a->ApplyTime))),
        std::string_view(b->ApplyTime, strnlen(b->ApplyTime, sizeof(b->ApplyTime))));
}

std::string TradeHelpAddress(const char* page) {
    // The operator's files are in GBK; an address the link opener takes is UTF-8.
    const std::string site = Utf8Of(ReadSetting(kTradeHelpWeb, "..\\cfg\\Trading.ini"));
    // This return also guards the next line, as back() must not be called on an empty string.
    if (site.empty()) return std::string();
    return (site.back() == '/' ? site.substr(0, site.size() - 1) : site) + (page ? page : "");
}

void OpenTradeHelp(const char* page) {
    OpenLinkOrTell(TradeHelpAddress(page), TradeMessage);
}

// The name is joined in and not used as a format, so a '%' in it stays plain text.
std::string BankNoticeText(const std::string& tradeSystemName) {
    return "请使用" + tradeSystemName + "网上交易软件的银期转帐功能。";
}
