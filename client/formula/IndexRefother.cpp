// Cross-instrument references: parsing "CODE$FIELD", subscribing the referenced series (with its history)
// and reading the field on the bar of the other instrument that is current at the calculated bar's time.
#include "IndexRefother.h"

#include "IndexCompiler.h"
#include "IndexFunctions.h"
#include "IndexLexer.h"
#include "Qzindex.h"
#include "marketdata/DataAgent.h"
#include "marketdata/StockLookup.h"

#include <cstring>
#include <string>

// Unsubscribes with the window kept in the member, the one RequestOne subscribed with, so both
// calls name the same subscriber. An agent of -1 means there is nothing to release.
CQzIndexRefother::~CQzIndexRefother() {
    if (agent >= 0) CDataAgent::Unsubscribe(agent, window, SUBSCRIBE_WINDOW);
    agent = -1;
    DestroyList(next);
}

void CQzIndexRefother::RequestData(plat::WndHandle wnd, uint8_t seriesKind, int32_t seriesParam) {
    for (CQzIndexRefother* r = this; r; r = r->next)
        r->RequestOne(wnd, seriesKind, seriesParam);
}

// Sets the old agent and window aside, looks the instrument up and subscribes anew. When the code
// is empty or not found, agent stays -1, so GetValue returns 0, and the old subscription is still
// released at the end.
void CQzIndexRefother::RequestOne(plat::WndHandle wnd, uint8_t seriesKind, int32_t seriesParam) {
    int32_t old = agent;
    plat::WndHandle oldWindow = window;
    agent = -1;
    if (code[0]) {
        window = wnd;
        const STKINFO* info = nullptr;
        if (market == 255) {
            int m = 0;
            info = FindStkInfoFrom(code, &m);
            // Keeps the market that was found, so later requests take the direct lookup below.
            // After a failed search it stays 255 and the next request searches all markets again.
            if (info) market = static_cast<uint8_t>(m);
        } else {
            info = FindStkInfo(code, market);
        }
        if (info) {
            instrument = STKPTR(info);
            priceDivisor = info->divisor ? info->divisor : 1;
            AgentSubscription s;
            s.stock = instrument;
            s.kind = seriesKind;
            s.param = static_cast<uint32_t>(seriesParam);
            s.subscriber = wnd;
            s.mode = SUBSCRIBE_WINDOW;
            agent = CDataAgent::Subscribe(s);
            // A series newly referenced holds only what the local files have: its history is asked for,
            // as a chart asks for its own, and its arrival recalculates the formula. A recalculation over
            // the same series asks nothing again.
            if (agent >= 0 && agent != old) CDataAgent::RequestHistory(agent);
        } else {
            instrument = STKPTR();
        }
    }
    // Needs oldWindow, because window may already hold the new subscriber by now.
    if (old >= 0) CDataAgent::Unsubscribe(old, oldWindow, SUBSCRIBE_WINDOW);
}

// Needs bars in ascending time. With times 10, 20, 30 and time 25, mid is 1 and lo becomes 1, then
// mid is 2 and hi becomes 1, so the result is 1.
int32_t FindBarAtOrBefore(const KLineBar* bars, uint32_t count, uint32_t time) {
    if (count == 0 || time < bars[0].time) return -1;
    if (bars[count - 1].time < time) return static_cast<int32_t>(count - 1);
    uint32_t lo = 0, hi = count - 1; // bars[lo].time <= time <= bars[hi].time
    while (lo < hi) {
        // Rounds up: with lo 1 and hi 2 a mid rounded down would be 1, and lo = mid would repeat
        // forever.
        uint32_t mid = lo + (hi - lo + 1) / 2;
        if (bars[mid].time <= time)
            lo = mid;
        else
            hi = mid - 1;
    }
    return static_cast<int32_t>(lo);
}

// Runs the FIELD function in a context of its own, made of the other instrument's bars and the bar
// matching ctx's time. Each missing piece, from the subscription to a bar early enough, gives 0.
double CQzIndexRefother::GetValue(const IndexCalcContext* ctx) const {
    if (agent < 0 || !body || !ctx->bars || ctx->bar >= ctx->barCount) return 0.0;
    // Only bar series line up by time; other series kinds hold other records.
    if (agent >= g_DataAgents.GetCount() || g_DataAgents.GetData()[agent].recordSize != sizeof(KLineBar))
        return 0.0;
    const void* records = nullptr;
    int count = 0;
    if (!CDataAgent::GetRecords(agent, &records, &count) || !records || count <= 0) return 0.0;
    const auto* bars = static_cast<const KLineBar*>(records);
    // Matches by time and not by position, since the two series need not have the same bars.
    int32_t j = FindBarAtOrBefore(bars, static_cast<uint32_t>(count), ctx->bars[ctx->bar].time);
    if (j < 0) return 0.0;
    IndexCalcContext c;
    c.seriesKind = ctx->seriesKind;
    c.seriesParam = ctx->seriesParam;
    // Reads as many bytes as the context's array has, so the member must be at least that long.
    std::memcpy(c.code, code, sizeof(c.code));
    c.info = instrument.GetInfo();
    c.bars = bars;
    c.barCount = static_cast<uint32_t>(count);
    c.bar = static_cast<uint32_t>(j);
    c.priceDivisor = priceDivisor;
    c.index = ctx->index;
    c.passId = NextIndexPassId();
    return body(&c, nullptr);
}

// Parses from the opening quote at text[0] and returns the offset just past the closing one;
// errors give offsets from text too. For "SH600000$CLOSE" the dollar is at 9, the closing quote at
// 15 and the result is 16. A null target only checks the text.
int CQzIndex::ParseCrossReference(const char* text, CQzIndexRefother* target, bool skipInstrumentCheck) {
    auto off = [text](const char* at) { return static_cast<int32_t>(at - text); };
    const char* start = text + 1;
    if (IsBlankChar(ByteAt(start))) start = SkipBlanksAndComments(start);
    const char* close = std::strchr(start, '"');
    if (!close) return Fail("语法错误，无与之匹配的 \" 。", 0, 1);
    // The search can run past the closing quote into later text, hence the comparison with close.
    const char* dollar = std::strchr(start, '$');
    if (!dollar || dollar > close) return Fail("语法错误，目前仅支持跨品种数据调用。", 0, 1);
    const char* codeEnd = SkipBlanksBackward(dollar - 1, start) + 1;
    if (codeEnd <= start) return Fail("语法错误，请指定需要引用数据的品种代码。", off(dollar), 1);
    int32_t codeLen = off(codeEnd) - off(start);
    auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    bool exchangeForm = false;
    // Up to six characters are taken as they stand. Longer codes must be SH or SZ in either case
    // plus six digits: sz000001 is looked up as 000001 in the SZ market.
    if (codeLen > 6) {
        exchangeForm =
            codeLen == 8 && upper(start[0]) == 'S' && (upper(start[1]) == 'H' || upper(start[1]) == 'Z');
        for (int i = 2; exchangeForm && i < 8; ++i)
            exchangeForm = IsDigit(ByteAt(start + i));
        if (!exchangeForm) return Fail("语法错误，品种代码太长。", off(start), codeLen);
    }
    std::string code(start, static_cast<size_t>(codeLen));
    for (char& c : code)
        c = upper(c);
    int market = 255;
    std::string lookup = code;
    if (exchangeForm) {
        // SH and SZ name the exchanges, wherever their markets stand in the table.
        market = GetMarketIndex(code[1] == 'H' ? MARKET_SH : MARKET_SZ);
        lookup = code.substr(2);
    }
    if (!skipInstrumentCheck) {
        const STKINFO* info = nullptr;
        if (exchangeForm) {
            info = FindStkInfo(lookup.c_str(), market);
        } else {
            // The market found here is dropped: without an exchange prefix the target keeps 255,
            // and RequestOne settles it.
            int m = 0;
            info = FindStkInfoAny(lookup.c_str(), &m, true);
        }
        if (!info) return Fail("错误，指定的品种不存在。", off(start), codeLen);
    }

    const char* field = dollar + 1;
    if (IsBlankChar(ByteAt(field))) field = SkipBlanksAndComments(field);
    // Skipping blanks and comments may pass the closing quote, so the field is held at it.
    if (field > close) field = close;
    const char* fieldEnd = SkipBlanksBackward(close - 1, field) + 1;
    if (fieldEnd <= field) return Fail("语法错误，请指定需要引用的数据类型。", off(dollar), 1);
    uint32_t fieldLen = static_cast<uint32_t>(fieldEnd - field);
    int fi = FindFunctionIndex(field, fieldLen);
    if (fi < 0) return Fail("语法错误，指定的数据类型不存在。", off(field), static_cast<int32_t>(fieldLen));
    // Only functions without arguments qualify, because GetValue calls the body with a null
    // argument pointer.
    if (GetFunctionMaxArgs(fi) != 0)
        return Fail("语法错误，数据类型不可引用。", off(field), static_cast<int32_t>(fieldLen));
    if (target) {
        target->market = static_cast<uint8_t>(market);
        std::memset(target->code, 0, sizeof(target->code));
        // Copies at most one byte less than the array, so the zero set by memset still ends the
        // string.
        std::memcpy(target->code, lookup.data(), std::min(lookup.size(), sizeof(target->code) - 1));
        target->body = GetFunctionBodyInText(field, fieldLen);
        target->agent = -1;
    }
    return off(close) + 1;
}
