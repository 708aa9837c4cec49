// Replies of the local info server, built from the simulated market.
#include "InfoData.h"

#include "BlockSet.h"
#include "BondSet.h"
#include "OptionModel.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include "foundation/BaseLib.h"
#include "marketdata/DateTime.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace sim {
namespace {

// Turns a numbered request body into the binary frames of its reply, with the content computed
// from a simulated market and a clock. Reply picks the handler by request type and checks the
// body's length, the handler reads fields at fixed offsets and appends packed records to a byte
// vector, and Packets or Frame puts the frame head on. Handlers look a security up in the model of
// the market as listed now, so contracts roll with the clock. The configuration, market table and
// clock are set up in the constructor. What changes later, the files made from the listings and
// the cached past day bars, sits behind a mutex each.
constexpr uint8_t kError = 2;

// Appends the object's bytes as they lie in memory, so a field goes out in the host's byte order
// and a struct with the layout its declaration gives it. Changing a type passed to Put or PutV
// changes the wire format.
void Put(Bytes& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}
template <class T> void PutV(Bytes& v, T x) {
    Put(v, &x, sizeof(x));
}
// Writes a field of exactly width bytes. The text is cut to width - 1 bytes first, so a zero byte
// remains at the end: with width 21 at most 20 bytes of a code are kept and the rest is zero
// filled.
void PutText(Bytes& v, const std::string& s, size_t width) {
    std::string t = s.substr(0, width - 1);
    t.resize(width, '\0');
    Put(v, t.data(), width);
}
// Reads a field at any offset by copying, since the offsets of the request fields are often not
// aligned. A field that would run past the end of the body reads as zero.
template <class T> T GetV(const Bytes& b, size_t off) {
    T x{};
    if (off + sizeof(T) <= b.size()) std::memcpy(&x, b.data() + off, sizeof(T));
    return x;
}
// Reads a fixed-width text up to its first zero byte. A field without one ends at its width or at
// the end of the body, whichever comes first.
std::string GetText(const Bytes& b, size_t off, size_t width) {
    if (off >= b.size()) return std::string();
    width = std::min(width, b.size() - off);
    const char* p = reinterpret_cast<const char*>(b.data() + off);
    return std::string(p, strnlen(p, width));
}

// The wire form puts the close before the open, unlike the usual order, and starts with two zero
// bytes, so the time sits at offset 2, where Bars reads it back to filter. A bar without a
// settlement price sends its close in that place. The length must stay 46, the record size Bars
// hands to Packets.
Bytes WireBar(const BAR& b) {
    Bytes w;
    PutV<uint16_t>(w, 0);
    PutV<uint32_t>(w, b.time);
    PutV<int32_t>(w, b.close);
    PutV<int32_t>(w, b.open);
    PutV<int32_t>(w, b.high);
    PutV<int32_t>(w, b.low);
    PutV<double>(w, b.volume);
    PutV<uint32_t>(w, b.openInterest);
    PutV<float>(w, b.amount);
    PutV<int32_t>(w, b.settle ? b.settle : b.close);
    PutV<float>(w, 0.0f);
    return w; // 46 bytes
}

// The days before today whose trades the server keeps (the minute bars reach this far back).
constexpr int kTradedDays = 30;
// At most this many bars in one reply.
constexpr uint32_t kMaxBars = 4000;

} // namespace

// Reads the server's settings, each with a default, so a missing key leaves a working
// configuration. The other fields of the configuration keep the values their declaration gives
// them.
InfoDataConfig LoadInfoDataConfig(const std::string& iniPath) {
    InfoDataConfig c;
    c.seed = static_cast<uint64_t>(plat::IniReadInt("Data", "Seed", static_cast<int>(kMarketSeed), iniPath));
    c.newestVersion = static_cast<uint32_t>(plat::IniReadInt("Data", "NewestVersion", 0, iniPath));
    // A negative number counts as zero, because SortData converts this value to an unsigned size
    // before it subtracts.
    c.blockSortRecordsLeftOff = std::max(0, plat::IniReadInt("Data", "BlockSortShort", 0, iniPath));
    // All in one reply: a frame body holds at most 34 records of 234 bytes.
    c.newsFlashes = std::clamp(plat::IniReadInt("Data", "NewsFlashes", 5, iniPath), 0, 34);
    std::string folder = plat::IniReadString("Data", "CfgFolder", "", iniPath);
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, and the files made by default take its place.
    std::error_code ec;
    if (!folder.empty())
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            // Files are keyed by their bare name, the form in which a request of type 206 asks for
            // them. They share one fixed date in the form yyyymmddhh, so a changed file of the
            // same size looks unchanged to a client that compares size and date.
            std::string data;
            if (e.is_regular_file() && plat::ReadWholeFile(e.path().string(), &data))
                c.files[e.path().filename().string()] = ServedFile{data, 2024010108};
        }
    return c;
}

// Puts the frame head before one packet's body. The length field has 16 bits, so a body must stay
// below 65536 bytes; longer data has to go through Packets, which splits it and numbers the parts.
Bytes InfoData::Frame(uint8_t type, const Bytes& body, uint8_t count, uint8_t index) {
    PKGHEAD h{};
    h.marker = kFrameMarker;
    h.type = type;
    h.packetCount = count;
    h.packetIndex = index;
    h.bodyLength = static_cast<uint16_t>(body.size());
    Bytes out;
    Put(out, &h, sizeof(h));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An error goes out as a frame of type 2 whose first body byte names the request it answers. The
// text is converted to GBK and sent with its closing zero byte, hence the size plus one.
Bytes InfoData::Error(uint8_t requestType, const char* utf8Text) {
    Bytes body = {requestType, 0, 21};
    std::string gbk = plat::Utf8ToGbk(utf8Text);
    Put(body, gbk.c_str(), gbk.size() + 1);
    return Frame(kError, body);
}

// Splits data into frames that each begin with a copy of head, keeping records of recordSize
// whole; a record size of 1 allows a cut anywhere. For the trend reply, a 26-byte head, 44-byte
// records and a limit of 8000 give (8000 - 26) / 44 = 181 records, or 7964 data bytes, a packet.
// The head must be shorter than maxBody, as the subtraction is unsigned.
std::vector<Bytes> InfoData::Packets(uint8_t type, const Bytes& head, const Bytes& data, size_t recordSize,
                                     size_t maxBody) {
    size_t per = std::max<size_t>(1, (maxBody - head.size()) / recordSize) * recordSize;
    // Rounds up, with at least one packet, so empty data still gives a frame holding the head
    // alone. Trend and HistoryTrend rely on this when they take the first packet of the result.
    size_t packets = std::max<size_t>(1, (data.size() + per - 1) / per);
    // Count and index are single bytes in the frame head, so data beyond 255 packets is not sent.
    packets = std::min<size_t>(packets, 255);
    std::vector<Bytes> out;
    for (size_t i = 0; i < packets; ++i) {
        Bytes body = head;
        size_t from = i * per, to = std::min(data.size(), from + per);
        if (from < to)
            body.insert(body.end(), data.begin() + static_cast<long>(from),
                        data.begin() + static_cast<long>(to));
        out.push_back(Frame(type, body, static_cast<uint8_t>(packets), static_cast<uint8_t>(i)));
    }
    return out;
}

// The order of the steps matters: the clock gives today, today gives the market, and the market
// gives the listings and the table. MakeFiles needs both the market and the listings, so it comes
// after them. A configured day fixes the starting time; without one the configured clock is taken
// as it is.
InfoData::InfoData(InfoDataConfig config) : config_(std::move(config)) {
    clock_ = config_.ymd ? SimClock::At(config_.ymd, static_cast<int>(config_.hhmmss), 0.0) : config_.clock;
    // The trading day is counted in UTC+8. On a weekend ymd_ goes back to the last weekday, while
    // the market itself is built for the calendar day.
    const int today = ToZone(clock_.NowMs(), 8).ymd;
    market_ = config_.market ? config_.market : std::make_shared<MarketModel>(config_.seed, today);
    ymd_ = LastWeekday(today);
    listed_ = std::make_unique<ListedMarkets>(market_, clock_.NowMs());
    table_ = BuildMarketTable(market_->Markets());
    char stamp[16];
    // The stamp is eight characters without a closing zero: 20240105 gives XM240105. A client that
    // sends the same stamp back gets no table again, so the stamp must change when the table does.
    std::snprintf(stamp, sizeof(stamp), "XM%06d", ymd_ % 1000000);
    std::memcpy(table_->stamp, stamp, 8);
    // File dates have the form yyyymmddhh, here with hour 8: 20240105 becomes 2024010508. Files()
    // later compares and raises dates of this form.
    const uint32_t date = static_cast<uint32_t>(ymd_) * 100 + 8;
    files_ = MakeFiles(clock_.NowMs(), date);
    if (config_.defaultFiles) {
        // Adds a default only when no file of that name was read from the configured folder, so a
        // folder can replace single files and leave the others to the defaults.
        auto add = [&](const char* name, std::string text) {
            if (!config_.files.count(name)) config_.files[name] = ServedFile{std::move(text), date};
        };
        // The list names the files a client is to fetch. Its keys 1 to 6 are fixed and the option
        // definitions found below continue at 7, so adding a fixed entry means moving the start of
        // key as well.
        std::string list = "[SYSCFG]\r\n1=forfur.ini\r\n2=forex.ini\r\n3=hs300w.ini\r\n4=mktcfgEx.ini\r\n"
                           "5=usrmkt.dat\r\n6=ZJSO_option.xml\r\n";
        // The option definitions of every market whose contracts have options.
        int key = 7;
        // The suffix has 11 characters, and the test for a longer name keeps the compare position
        // above zero and skips a file named by the suffix alone.
        for (const auto& [name, file] : files_->files)
            if (name.size() > 11 && name.compare(name.size() - 11, 11, "_option.xml") == 0)
                list += std::to_string(key++) + "=" + name + "\r\n";
        add("sysdnlst.ini", std::move(list));
        // The overseas futures' units (factor|own unit|unit shown in yuan|decimals|currency) and the rate
        // of the dollar: copper in yuan a ton, gold in yuan a gram, crude oil a barrel, soybeans (cents a
        // bushel) a ton; the index future keeps its points.
        add("forfur.ini", plat::Utf8ToGbk("[ForFur]\r\nLME=3000\r\nCME=3100\r\n[PARAM]\r\n"
                                          "CA3M=1|美元/吨|元/吨|0|USD\r\nAH3M=1|美元/吨|元/吨|0|USD\r\n"
                                          "ZS3M=1|美元/吨|元/吨|0|USD\r\nGC=0.0321507|美元/盎司|元/克|2|USD\r\n"
                                          "CL=1|美元/桶|元/桶|2|USD\r\nZS=0.3674371|美分/蒲式耳|元/吨|0|USD\r\n"));
        add("forex.ini", "[Forex]\r\nCount=0\r\nUSD=7.10\r\n");
        add("mktcfgEx.ini", "[Market]\r\nCount=0\r\n");
        add("ZJSO_option.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root><Class/><List/></Root>\r\n");
    }
}

// Finds a market by its wire code, compared as unsigned because the stored code is signed. The
// result, or -1, is used as an index into the market list of every listed model too, so those
// models must keep their markets in the same order as the base market.
int InfoData::MarketIndexOf(uint16_t code) const {
    const auto& ms = market_->Markets().Markets();
    for (size_t i = 0; i < ms.size() && i < kMaxMarkets; ++i)
        if (static_cast<uint16_t>(ms[i].code) == code) return static_cast<int>(i);
    return -1;
}

// Gives the model whose contracts are listed in that market at this moment; an index out of range
// gives the base model. Two calls in one request may return different models if the market rolls
// between them, so a handler should keep the one it got.
std::shared_ptr<const MarketModel> InfoData::ModelOf(int marketIndex) const {
    const auto& ms = market_->Markets().Markets();
    if (marketIndex < 0 || static_cast<size_t>(marketIndex) >= ms.size()) return market_;
    return listed_->At(ms[static_cast<size_t>(marketIndex)].code, clock_.NowMs());
}

// Searches the market's instruments in order for an exact code. The pointer returned points into
// the listed model, so the optional out parameter hands that model over: the caller then holds it
// while using the instrument and its market definition. On failure the out parameter is left as it
// was.
const Instrument* InfoData::FindInstrument(int marketIndex, const std::string& code,
                                           std::shared_ptr<const MarketModel>* model) const {
    if (marketIndex < 0) return nullptr;
    std::shared_ptr<const MarketModel> listed = ModelOf(marketIndex);
    for (const Instrument& in : listed->Markets().Markets()[static_cast<size_t>(marketIndex)].instruments)
        if (in.code == code) {
            if (model) *model = std::move(listed);
            return &in;
        }
    return nullptr;
}

// The exact body sizes are checked here, so the handlers can use body[0] or copy from the body
// without checks of their own. A new type needs its size test here as well. Types 61, 70, 113 and
// 122 take a body of any length.
std::vector<Bytes> InfoData::Reply(uint8_t type, const Bytes& body) const {
    auto sized = [&](size_t n) { return body.size() == n; };
    switch (type) {
    case 60:
        return sized(8) ? MarketTable(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 61:
        return MarketStates();
    case 51:
        return sized(14) ? NameTable(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 34:
        return sized(6) ? TradeCodes(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 14:
        return sized(9) ? Finance(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 206:
        return sized(48) ? ConfigFile(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    // The first four bytes of the block type file serve as its version. A request that repeats
    // them gets just those four bytes back, which means unchanged; any other body gets the whole
    // file.
    case 113: {
        Bytes t = BlockTypes();
        if (sized(4) && std::memcmp(body.data(), t.data(), 4) == 0) t.resize(4);
        return {Frame(113, t)};
    }
    case 114:
        return sized(9) ? std::vector<Bytes>{Frame(114, BlockIndex(body[0]))}
                        : std::vector<Bytes>{Error(type, "请求格式错误。")};
    // The body is a list of seven-byte entries, a type byte and a 32-bit id followed by two bytes
    // that are not read. The member lists are joined in the order asked, so a body of 14 bytes
    // yields two lists in one stream, which may be cut anywhere between packets.
    case 111: {
        if (body.empty() || body.size() % 7 != 0) return {Error(type, "请求格式错误。")};
        Bytes all;
        for (size_t off = 0; off < body.size(); off += 7) {
            Bytes f = BlockMembers(body[off], GetV<uint32_t>(body, off + 1));
            all.insert(all.end(), f.begin(), f.end());
        }
        return Packets(111, {}, all, 1);
    }
    case 121:
        return sized(28) ? Bonds(121, body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 123:
        return sized(24) ? Bonds(123, body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 70: {
        Bytes b;
        PutV<uint32_t>(b, config_.newestVersion);
        return {Frame(70, b)};
    }
    case 12:
        return sized(40) ? Bars(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 20:
        return sized(33) ? Ticks(20, body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 11:
        return sized(27) ? Ticks(11, body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 10:
        return sized(26) ? Trend(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 31:
        return sized(28) ? HistoryTrend(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 18:
        return sized(27) ? Weights(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 101:
        return body.size() >= 9 ? SortData(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    case 120:
        return body.size() >= 8 ? WebMessages(body) : std::vector<Bytes>{Error(type, "请求格式错误。")};
    // A non-zero byte at offset 28 is enough for the success byte 1. Nothing is stored, so later
    // requests are not affected.
    case 30:
        if (!sized(40)) return {Error(type, "请求格式错误。")};
        if (body[28] == 0) return {Error(type, "新密码不能为空。")};
        return {Frame(30, Bytes{1})};
    case 122:
        return SpeedTest(body);
    default:
        return {Error(type, "不支持的请求。")};
    }
}

// Sends the stamp and the market count alone when the client's stamp matches, otherwise the same
// ten bytes and the records behind them. They belong to data and not to the packet head, so they
// appear once and the client has to join the packets before reading.
std::vector<Bytes> InfoData::MarketTable(const Bytes& body) const {
    Bytes head(table_->stamp, table_->stamp + 8);
    PutV<uint16_t>(head, table_->count);
    if (std::memcmp(body.data(), table_->stamp, 8) == 0) return {Frame(60, head)};
    Bytes data = head;
    for (int i = 0; i < table_->count; ++i) {
        const auto* rec = reinterpret_cast<const uint8_t*>(&table_->markets[i]);
        // The record goes out in two steps, its first 54 bytes and then the classes one by one,
        // because on the wire each class is followed by a zero byte that the struct does not have.
        Put(data, rec, 54);
        for (int k = 0; k < kMaxClasses; ++k) {
            Put(data, &table_->markets[i].classes[k], sizeof(STKCLASS));
            PutV<uint8_t>(data, 0);
        }
    }
    return Packets(60, {}, data, 1);
}

// Builds one 19-byte state for each market: code, status, clock date and time, trading day, a
// count of 1 and the number of instruments. The time is taken once, so all states of a reply
// describe the same moment.
std::vector<Bytes> InfoData::MarketStates() const {
    Bytes data;
    const auto& ms = market_->Markets().Markets();
    const int64_t now = clock_.NowMs();
    for (size_t i = 0; i < ms.size() && i < kMaxMarkets; ++i) {
        // A night market's clock counts on from the evening that began its trading day.
        const MarketClock c = market_->ClockAt(ms[i], now);
        PutV<uint16_t>(data, static_cast<uint16_t>(ms[i].code));
        PutV<uint8_t>(data, 2);
        PutV<uint32_t>(data, c.ymd);
        PutV<uint32_t>(data, c.hhmmss);
        PutV<uint32_t>(data, static_cast<uint32_t>(market_->TradingDayAt(ms[i], now)));
        PutV<uint16_t>(data, 1);
        // The number of instruments comes from the model listed now, not from the base market, so
        // it agrees with the total NameTable reports after a roll.
        const auto listed = listed_->At(ms[i].code, now);
        PutV<uint16_t>(data, static_cast<uint16_t>(listed->Markets().Markets()[i].instruments.size()));
    }
    // The limit is a whole number of 19-byte states, at least one, so a state is not split between
    // packets.
    return Packets(61, {}, data, 19, 19 * static_cast<size_t>(std::max(1, config_.statePacketSize)));
}

// Sends a part of the market's name table from the position asked for. The client repeats the
// request with a later position until it has the total given in each header. Records are the first
// 52 bytes of each entry.
std::vector<Bytes> InfoData::NameTable(const Bytes& body) const {
    uint32_t verA = GetV<uint32_t>(body, 0);
    uint16_t verB = GetV<uint16_t>(body, 4), code = GetV<uint16_t>(body, 6), first = GetV<uint16_t>(body, 8);
    int mi = MarketIndexOf(code);
    if (mi < 0) return {Error(51, "市场不存在。")};
    const auto listed = ModelOf(mi);
    std::vector<STKINFO> names = BuildNameTable(listed->Markets().Markets()[mi], mi);
    uint16_t total = static_cast<uint16_t>(names.size());
    // The table's version: the day the server started on, or the listing day the market rolled to.
    const uint32_t version =
        listed == market_ ? static_cast<uint32_t>(ymd_)
                          : static_cast<uint32_t>(listed_->DayOf(static_cast<int16_t>(code), clock_.NowMs()));
    // Each packet has its own header of 14 bytes, with the position of its first record and the
    // number it holds, so a packet can be placed without the others. That is why this reply does
    // not go through Packets, which repeats one head unchanged.
    auto header = [&](uint16_t f, uint16_t n) {
        Bytes h;
        PutV<uint32_t>(h, version);
        PutV<uint16_t>(h, 1);
        PutV<uint16_t>(h, code);
        PutV<uint16_t>(h, f);
        PutV<uint16_t>(h, n);
        PutV<uint16_t>(h, total);
        return h;
    };
    // A matching version counts as unchanged only at position 0; a client in the middle of loading
    // also sends the version, and must still get its next part. A position at or past the end gets
    // the same header with no records, which also covers an empty table and keeps the packet count
    // below from being zero.
    if ((verA == version && verB == 1 && first == 0) || first >= total)
        return {Frame(51, header(first, 0))};
    // With 250 names, 200 a reply and 80 a packet, a request from 0 ends at 200 and makes (200 +
    // 79) / 80 = 3 packets of 80, 80 and 40 records.
    int end = std::min<int>(total, first + config_.nameRecordsPerReply);
    int per = std::max(1, config_.nameRecordsPerPacket);
    int packets = (end - first + per - 1) / per;
    std::vector<Bytes> out;
    for (int p = 0; p < packets; ++p) {
        int f = first + p * per, n = std::min(per, end - f);
        Bytes b = header(static_cast<uint16_t>(f), static_cast<uint16_t>(n));
        for (int i = f; i < f + n; ++i)
            Put(b, &names[i], 52);
        out.push_back(Frame(51, b, static_cast<uint8_t>(packets), static_cast<uint8_t>(p)));
    }
    return out;
}

// Pairs each code with its trade code, both in 21-byte GBK fields. An instrument without a trade
// code of its own repeats its code, so the client finds no empty entry. The record size of 42
// keeps a pair in one packet.
std::vector<Bytes> InfoData::TradeCodes(const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 0);
    int mi = MarketIndexOf(code);
    if (mi < 0) return {Error(34, "市场不存在。")};
    Bytes head;
    PutV<uint16_t>(head, code);
    PutV<uint32_t>(head, 0);
    Bytes data;
    for (const Instrument& in : ModelOf(mi)->Markets().Markets()[mi].instruments) {
        PutText(data, plat::Utf8ToGbk(in.code), 21);
        PutText(data, plat::Utf8ToGbk(in.tradeCode.empty() ? in.code : in.tradeCode), 21);
    }
    return Packets(34, head, data, 42);
}

// Each record is the instrument's position in the market and 32 bytes of figures, 34 bytes in all,
// behind nine head bytes sent once. A packet holds up to 9 + 34 * 200 = 6809 bytes. The first one
// ends on a record, but the second ends nine bytes into one, so the packets must be joined before
// they are read.
std::vector<Bytes> InfoData::Finance(const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 1);
    int mi = MarketIndexOf(code);
    if (mi < 0) return {Error(14, "市场不存在。")};
    std::vector<STKFINANCE> fin = BuildFinance(ModelOf(mi)->Markets().Markets()[mi]);
    Bytes data(9, 0);
    data[0] = 1;
    for (size_t i = 0; i < fin.size(); ++i) {
        PutV<uint16_t>(data, static_cast<uint16_t>(i));
        Put(data, &fin[i], 32);
    }
    return Packets(14, {}, data, 1, 9 + 34 * 200);
}

// Serves a piece of a named file. The request's 48 bytes are sent back before the data, with the
// file's real size and date written over the client's at offsets 32 and 36; the client learns from
// them what it still has to ask for.
std::vector<Bytes> InfoData::ConfigFile(const Bytes& body) const {
    std::string name = GetText(body, 0, 32);
    uint32_t size = GetV<uint32_t>(body, 32), date = GetV<uint32_t>(body, 36),
             offset = GetV<uint32_t>(body, 40);
    uint32_t chunk = std::min<uint32_t>(GetV<uint32_t>(body, 44), 32768);
    Bytes echo(body.begin(), body.end());
    // A file of the configuration first, then one made from the listings.
    const std::shared_ptr<const ListingFiles> listing = Files();
    // The pointer may lead into the set held by listing, which stays alive through that shared
    // pointer even if another request replaces the set meanwhile.
    const ServedFile* found = nullptr;
    if (auto it = config_.files.find(name); it != config_.files.end())
        found = &it->second;
    else if (auto made = listing->files.find(name); made != listing->files.end())
        found = &made->second;
    // An unknown name is not an error reply: the request comes back with size and date zero.
    if (!found) {
        std::memset(echo.data() + 32, 0, 8);
        return {Frame(206, echo)};
    }
    const ServedFile& f = *found;
    uint32_t total = static_cast<uint32_t>(f.data.size());
    std::memcpy(echo.data() + 32, &total, 4);
    std::memcpy(echo.data() + 36, &f.date, 4);
    // The echo alone means there is nothing to send: either the client's copy has the same size
    // and date, or the offset is at or past the end. The first test applies at offset 0 only, so
    // later pieces of a download are still served.
    if ((offset == 0 && size == total && date == f.date) || offset >= total) return {Frame(206, echo)};
    // Of a file of 40000 bytes, a request at offset 32768 gets the remaining 7232. A full piece of
    // 32768 bytes goes out in five packets, as each has room for 8192 - 48 = 8144 data bytes; the
    // echoed offset is that of the whole piece, so packets are put in order by their index.
    uint32_t n = std::min(chunk, total - offset);
    Bytes data(f.data.begin() + offset, f.data.begin() + offset + n);
    return Packets(206, echo, data, 1, 8192);
}

// One listing day for each market, in market order. Files() compares the whole list with the one a
// file set was made for, so a roll in a single market is enough to have the set made again.
std::vector<int> InfoData::ListingDays(int64_t unixMs) const {
    std::vector<int> days;
    for (const MarketDef& m : market_->Markets().Markets())
        days.push_back(listed_->DayOf(m.code, unixMs));
    return days;
}

// The block files, the user market tree and the index weights are those the data set ships, the option
// definitions and the bonds those of the listings.
std::shared_ptr<const ListingFiles> InfoData::MakeFiles(int64_t unixMs, uint32_t date) const {
    namespace fs = std::filesystem;
    auto out = std::make_shared<ListingFiles>();
    out->days = ListingDays(unixMs);
    out->date = date;
    // Each market as listed now, counted as listed on the newest day of the markets without a night.
    std::vector<MarketDef> markets;
    // The newest day is taken over markets without a night session, because a night market moves
    // on to its next trading day in the evening and would date the whole set too early.
    int ymd = market_->Markets().Ymd();
    for (const MarketDef& m : market_->Markets().Markets()) {
        const MarketDef* now = listed_->At(m.code, unixMs)->Markets().FindMarket(m.code);
        markets.push_back(now ? *now : m);
        if (!m.HasNightSession()) ymd = std::max(ymd, listed_->DayOf(m.code, unixMs));
    }
    const Universe u = Universe::Of(ymd, std::move(markets));
    // WriteBlockSet writes to disk, so a temporary folder takes its output, which is read into
    // memory and deleted again. mkdtemp replaces the X characters in place and therefore needs a
    // writable array. If it fails, the block files stay absent and the block replies fall back to
    // their empty forms.
    char pattern[] = "/tmp/xemo-infodata-XXXXXX";
    if (mkdtemp(pattern)) {
        const std::string dir = pattern;
        std::string error;
        if (WriteBlockSet(u, dir, dir + "/user", &error)) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir + "/Block", ec)) {
                std::string data;
                if (plat::ReadWholeFile(e.path().string(), &data))
                    out->blocks[e.path().filename().string()] = data;
            }
            for (const char* name : {"usrmkt.dat", "hs300w.ini"}) {
                std::string data;
                if (config_.defaultFiles && plat::ReadWholeFile(dir + "/" + name, &data))
                    out->files[name] = ServedFile{data, date};
            }
        }
        // The folder is removed whether or not the writing succeeded, with the error code keeping
        // a failed removal from throwing.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    if (config_.defaultFiles)
        for (auto& [name, text] : OptionDefinitionFiles(u, static_cast<int>(date / 100)))
            out->files[name] = ServedFile{std::move(text), date};
    out->bondsInfo = BuildBondsInfo(u);
    out->bondValues = BuildBondValue(u);
    return out;
}

// Returns the current file set, made again first if any market has rolled since. The check and the
// making share one lock, so requests arriving together wait for a single new set, and a reader of
// the old set keeps it through its shared pointer. MakeFiles must not call this method, as the
// mutex cannot be locked twice by one thread.
std::shared_ptr<const ListingFiles> InfoData::Files() const {
    const int64_t now = clock_.NowMs();
    const std::vector<int> days = ListingDays(now);
    std::lock_guard<std::mutex> lock(filesMutex_);
    if (files_->days != days) {
        // Dated when made again (the client takes a file of another date as a new one).
        const ZoneTime utc = ToZone(now, 0);
        const uint32_t made =
            static_cast<uint32_t>(utc.ymd) * 100 + static_cast<uint32_t>(utc.seconds / 3600);
        // The date has to rise even when the clock's hour would not: a set dated 2024010508 and
        // made again at 07:30 UTC that day would get 2024010507, so it gets 2024010509 instead.
        files_ = MakeFiles(now, std::max(made, files_->date + 1));
    }
    return files_;
}

// Without the file the reply is four zero bytes, which gives Reply the four bytes it compares with
// the request.
Bytes InfoData::BlockTypes() const {
    const auto files = Files();
    auto it = files->blocks.find("BlockType.idx");
    if (it == files->blocks.end()) return Bytes(4, 0);
    return Bytes(it->second.begin(), it->second.end());
}

// A type without a file gets nine bytes, the type and zeros, so the client can still tell which
// type the empty answer belongs to.
Bytes InfoData::BlockIndex(int type) const {
    const auto files = Files();
    auto it = files->blocks.find("Block" + std::to_string(type) + ".idx");
    if (it != files->blocks.end()) return Bytes(it->second.begin(), it->second.end());
    Bytes b(9, 0);
    b[0] = static_cast<uint8_t>(type);
    return b;
}

// The file is found by the id alone; the type is used only in the empty answer, which is the type,
// the id and a member count of zero. In a request for several blocks this keeps one entry in the
// stream for each block asked.
Bytes InfoData::BlockMembers(int type, uint32_t id) const {
    const auto files = Files();
    auto it = files->blocks.find(std::to_string(id) + ".dat");
    if (it != files->blocks.end()) return Bytes(it->second.begin(), it->second.end());
    Bytes b;
    PutV<uint8_t>(b, static_cast<uint8_t>(type));
    PutV<uint32_t>(b, id);
    PutV<uint16_t>(b, 0);
    return b;
}

// The head is as long as the request but starts as zeros, and the request's own fields are not
// echoed except for the market of type 123. Type 121 does not look at the body at all and lists
// the bonds of the whole set.
std::vector<Bytes> InfoData::Bonds(uint8_t type, const Bytes& body) const {
    Bytes head(type == 121 ? 28 : 24, 0);
    Bytes data;
    if (type == 121) {
        for (const BONDINFO_RECORD& r : Files()->bondsInfo)
            Put(data, &r, sizeof(r));
        return Packets(type, head, data, sizeof(BONDINFO_RECORD));
    }
    uint16_t code = GetV<uint16_t>(body, 1);
    if (MarketIndexOf(code) < 0) return {Error(type, "市场不存在。")};
    std::memcpy(head.data() + 1, &code, 2);
    // The conversion factors of every deliverable bond: the records carry the bond's own market.
    for (const STKBONDVALUE& r : Files()->bondValues)
        Put(data, &r, sizeof(r));
    return Packets(type, head, data, sizeof(STKBONDVALUE));
}

// A past day's bar is built from its trades, as its day file holds it, whichever day it is asked on; the
// bars built are kept, as a past day never changes.
BAR InfoData::PastDayBar(const MarketDef& m, const Instrument& in, int ymd) const {
    // The code alone does not identify a bar: the market and the day belong to the key as well.
    const auto key = std::make_tuple(m.code, in.code, ymd);
    {
        std::lock_guard<std::mutex> lock(pastDayMutex_);
        const auto it = pastDayBars_.find(key);
        if (it != pastDayBars_.end()) return it->second;
    }
    // The bar is built without the lock, so a slow build does not hold up other requests. Two
    // threads may build the same bar; emplace then keeps the first, and as both come from the same
    // trades it does not matter which one is returned.
    const BAR bar = MarketDayBar(m, in, market_->Generator(), ymd);
    std::lock_guard<std::mutex> lock(pastDayMutex_);
    pastDayBars_.emplace(key, bar);
    return bar;
}

// Answers with bars of one period between two optional times, at most 4000. It gathers candidates
// generously, filters them by time and then trims them to the count, so the earlier steps may
// collect too many bars but not too few. A first or last time of zero means no limit on that side.
std::vector<Bytes> InfoData::Bars(const Bytes& body) const {
    int period = body[0];
    uint16_t code = GetV<uint16_t>(body, 1);
    std::string sec = GetText(body, 3, 21);
    uint32_t count = std::min(GetV<uint32_t>(body, 24), kMaxBars);
    PACKTIME first = GetV<uint32_t>(body, 30), last = GetV<uint32_t>(body, 36);
    int mi = MarketIndexOf(code);
    std::shared_ptr<const MarketModel> model;
    const Instrument* in = FindInstrument(mi, sec, &model);
    if (!in) return {Error(12, "证券不存在。")};
    const MarketDef& m = model->Markets().Markets()[mi];
    const int64_t now = clock_.NowMs();
    MarketModel::DayPosition today;
    // Also fills in the day's position, whose prevYmd is where both branches start to walk back
    // from.
    DaySeries current = model->DayOf(m, *in, now, &today);
    std::vector<Bytes> bars;
    if (period == 8) {
        // The days before today, oldest first, then today's bar so far. A request for older days (an end
        // given) gets as many days as it asks for up to that end.
        int newest = today.prevYmd;
        // The packed time holds the year from bit 20, the month in four bits from 16 and the day
        // in five bits from 11. An end on Saturday 20240106 starts the walk at Friday 20240105; an
        // end later than the previous trading day changes nothing here, and the filter below
        // handles it.
        if (last) {
            const int asked = static_cast<int>(last >> 20) * 10000 +
                              static_cast<int>((last >> 16) & 0xF) * 100 +
                              static_cast<int>((last >> 11) & 0x1F);
            if (asked < newest) newest = LastWeekday(asked);
        }
        std::vector<int> days;
        // Collects exactly count weekdays, newest first, and reverses them. Today's bar may come
        // on top, so there can be one more than asked for, which the trimming removes.
        for (int d = newest; days.size() < count; d = PrevWeekday(d))
            days.push_back(d);
        std::reverse(days.begin(), days.end());
        for (const int d : days)
            bars.push_back(WireBar(PastDayBar(m, *in, d)));
        if (!current.quotes.empty()) bars.push_back(WireBar(current.dayBar));
    } else {
        // Today's bars so far and those of the days before it, as far back as the range reaches: to the
        // day of its first bar, or until it holds the bars asked for; at most the days whose trades the
        // server keeps.
        const int step = period == 7 ? 60 : period == 4 ? 5 : 1;
        // The list runs from newest to oldest, so its last element is the oldest day loaded so
        // far; the loop below tests that one, and the output walks the list backwards to restore
        // time order.
        std::vector<std::vector<BAR>> days{GroupBars(current.minuteBars, step)}; // newest first
        size_t inRange = 0;
        auto countInRange = [&](const std::vector<BAR>& day) {
            for (const BAR& b : day)
                if ((!first || b.time >= first) && (!last || b.time <= last)) ++inRange;
        };
        countInRange(days.back());
        // Going back stops early to avoid generating days that are not needed. With 300 bars asked
        // for and no first time, 100 bars today and 225 the day before make 325, so one earlier
        // day is enough. With a first time the number is ignored, and a day without bars does not
        // end the walk.
        for (int d = today.prevYmd, k = 0; k < kTradedDays; d = PrevWeekday(d), ++k) {
            // This reference is valid only until the push_back below, which may move the days in
            // memory.
            const std::vector<BAR>& newer = days.back();
            if (first ? !newer.empty() && newer.front().time <= first : inRange >= count) break;
            days.push_back(GroupBars(MarketDay(m, *in, market_->Generator(), d).minuteBars, step));
            countInRange(days.back());
        }
        for (auto day = days.rbegin(); day != days.rend(); ++day)
            for (const BAR& b : *day)
                bars.push_back(WireBar(b));
    }
    std::vector<Bytes> picked;
    for (const Bytes& b : bars) {
        // The time is read back from the wire form, where it follows two leading bytes.
        PACKTIME t = GetV<uint32_t>(b, 2);
        if (first && t < first) continue;
        if (last && t > last) continue;
        picked.push_back(b);
    }
    // From a first bar on, the oldest ones (the client asks for the following ones when the reply is
    // full); otherwise the newest ones.
    if (picked.size() > count) {
        if (first)
            picked.resize(count);
        else
            picked.erase(picked.begin(), picked.end() - count);
    }
    Bytes head;
    PutV<uint8_t>(head, static_cast<uint8_t>(period));
    PutV<uint16_t>(head, code);
    PutText(head, sec, 21);
    // The bars the reply holds: a full reply says there may be more to come.
    PutV<uint32_t>(head, static_cast<uint32_t>(picked.size()));
    Bytes data;
    for (const Bytes& b : picked)
        data.insert(data.end(), b.begin(), b.end());
    return Packets(12, head, data, 46);
}

// Serves two requests over the same trades, differing in what the number at offset 23 means. For
// type 20 it is a start position, and up to 2000 trades follow; for type 11 it is how many of the
// newest to send.
std::vector<Bytes> InfoData::Ticks(uint8_t type, const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 0);
    std::string sec = GetText(body, 2, 21);
    uint32_t c = GetV<uint32_t>(body, 23);
    int mi = MarketIndexOf(code);
    std::shared_ptr<const MarketModel> model;
    const Instrument* in = FindInstrument(mi, sec, &model);
    if (!in) return {Error(type, "证券不存在。")};
    const MarketDef& m = model->Markets().Markets()[mi];
    // The day's trades so far, as the day's tick file holds them.
    const DaySeries day = model->DayOf(m, *in, clock_.NowMs());
    Bytes all;
    for (const TICK& t : day.ticks)
        Put(all, &t, sizeof(TICK));
    size_t total = day.ticks.size();
    // With 5000 trades, type 20 from 4500 sends the last 500 and from 6000 sends none, as the
    // start is held at the total. Type 11 asking for 100 starts at 4900, and asking for more than
    // there are starts at 0, since the subtrahend is limited before the unsigned subtraction.
    size_t from = type == 20 ? std::min<size_t>(c, total) : total - std::min<size_t>(c, total);
    size_t to = type == 20 ? std::min(total, from + 2000) : total;
    // The factor 21 is the size of a TICK in bytes and must agree with the sizeof used to fill the
    // buffer.
    Bytes data(all.begin() + static_cast<long>(from * 21), all.begin() + static_cast<long>(to * 21));
    Bytes head;
    PutV<uint16_t>(head, code);
    PutText(head, sec, 21);
    if (type == 20) {
        PutV<uint32_t>(head, 0);
        PutV<uint16_t>(head, 0);
        PutV<uint32_t>(head, static_cast<uint32_t>(total));
    } else {
        PutV<uint32_t>(head, 0);
    }
    return Packets(type, head, data, 21);
}

// Sends the day's points from the position asked for, so a client can fetch only what was added
// since. A position past the end gives a reply with the headers and no points.
std::vector<Bytes> InfoData::Trend(const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 0);
    std::string sec = GetText(body, 2, 21);
    uint16_t from = GetV<uint16_t>(body, 23);
    int mi = MarketIndexOf(code);
    std::shared_ptr<const MarketModel> model;
    const Instrument* in = FindInstrument(mi, sec, &model);
    if (!in) return {Error(10, "证券不存在。")};
    const MarketDef& m = model->Markets().Markets()[mi];
    // The opening point, then one point per trading minute so far, as the day's trend file holds them.
    const DaySeries day = model->DayOf(m, *in, clock_.NowMs());
    Bytes data;
    // Volumes in the points are running totals, and the wire also carries each minute's own
    // volume. The previous total is updated for skipped points too: with totals 100, 150 and 180
    // and a start at 2, the one point sent gets 30, not 180.
    double before = 0;
    for (size_t i = 0; i < day.trend.size(); ++i) {
        const TRENDPOINT& p = day.trend[i];
        if (i >= from) {
            PutV<int32_t>(data, p.price);
            PutV<uint32_t>(data, p.openInterest);
            PutV<double>(data, p.volume);
            PutV<double>(data, p.amount);
            PutV<int32_t>(data, p.open);
            PutV<int32_t>(data, p.high);
            PutV<int32_t>(data, p.low);
            PutV<float>(data, static_cast<float>(p.volume - before));
            PutV<int32_t>(data, p.average);
        }
        before = p.volume;
    }
    Bytes head;
    PutV<uint16_t>(head, code);
    PutText(head, sec, 21);
    PutV<uint16_t>(head, from); // the first point sent, as asked
    PutV<uint8_t>(head, 1);     // the format byte at 25; the points follow at 26
    std::vector<Bytes> out = Packets(10, head, data, 44, 8000);
    // The first packet carries the 24-byte trend header before its points.
    Bytes trendHead;
    PutV<uint32_t>(trendHead, day.trendHead.prevClose);
    PutV<uint32_t>(trendHead, day.trendHead.prevSettle);
    PutV<uint32_t>(trendHead, day.trendHead.prevOpenInterest);
    PutV<float>(trendHead, day.trendHead.sellTotal);
    PutV<float>(trendHead, day.trendHead.buyTotal);
    PutV<uint32_t>(trendHead, day.trendHead.count);
    // The trend header is put in after the split because only the first packet has it. It goes
    // behind the 26 head bytes, and the frame's length field at offset 4 must then be written
    // again, or the receiver would cut 24 bytes off the end. With 181 points the body grows to
    // 8014 bytes, still well within 16 bits.
    Bytes& first = out.front();
    first.insert(first.begin() + kFrameHeadSize + 26, trendHead.begin(), trendHead.end());
    uint16_t len = static_cast<uint16_t>(first.size() - kFrameHeadSize);
    std::memcpy(first.data() + 4, &len, 2);
    return out;
}

// Gives the trend of one past day, generated again from that day's trades. The head returns the
// day as the client asked for it, even where a night market's day was moved below.
std::vector<Bytes> InfoData::HistoryTrend(const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 0);
    std::string sec = GetText(body, 2, 21);
    PACKTIME day = GetV<uint32_t>(body, 23);
    int mi = MarketIndexOf(code);
    std::shared_ptr<const MarketModel> model;
    const Instrument* in = FindInstrument(mi, sec, &model);
    if (!in) return {Error(31, "证券不存在。")};
    int ymd = PackedYear(day) * 10000 + PackedMonth(day) * 100 + PackedDay(day);
    const MarketDef& m = model->Markets().Markets()[mi];
    // A market with a night session names a day by the evening that began it, as its history file does.
    if (m.HasNightSession()) ymd = NextWeekday(ymd);
    const MarketModel::DayPosition today = model->DayAt(m, *in, clock_.NowMs());
    // Past days only: today's trend is the trend reply's.
    if (ymd >= today.tradeYmd || LastWeekday(ymd) != ymd) return {Error(31, "该日无数据。")};
    const DaySeries s = MarketDay(m, *in, market_->Generator(), ymd);
    Bytes data;
    for (const TRENDPOINT& p : s.trend) {
        // The point has 36 bytes, in another order than the current day's trend: the average comes
        // second, and the price is sent again after the amount.
        PutV<int32_t>(data, p.price);
        PutV<int32_t>(data, p.average);
        PutV<uint32_t>(data, p.openInterest);
        PutV<double>(data, p.volume);
        PutV<double>(data, p.amount);
        PutV<int32_t>(data, p.price);
        PutV<uint32_t>(data, 0);
    }
    Bytes head;
    PutV<uint16_t>(head, code);
    PutText(head, sec, 21);
    PutV<uint32_t>(head, day);
    PutV<uint8_t>(head, 1);
    std::vector<Bytes> out = Packets(31, head, data, 36, 8000);
    Bytes& first = out.front();
    // Twenty bytes that only the first packet carries, three previous-day values and eight zero
    // bytes, put in behind the 28 head bytes. The length field is corrected afterwards, as in
    // Trend.
    Bytes dayHead(20, 0);
    std::memcpy(dayHead.data(), &s.trendHead.prevClose, 4);
    std::memcpy(dayHead.data() + 4, &s.trendHead.prevSettle, 4);
    std::memcpy(dayHead.data() + 8, &s.trendHead.prevOpenInterest, 4);
    first.insert(first.begin() + kFrameHeadSize + 28, dayHead.begin(), dayHead.end());
    uint16_t len = static_cast<uint16_t>(first.size() - kFrameHeadSize);
    std::memcpy(first.data() + 4, &len, 2);
    return out;
}

// The reply starts with the 27 request bytes unchanged, and a stock gets one record of 36 bytes
// behind them. Other instruments get the echo alone, which tells the client there are no records.
std::vector<Bytes> InfoData::Weights(const Bytes& body) const {
    uint16_t code = GetV<uint16_t>(body, 0);
    std::string sec = GetText(body, 6, 21);
    int mi = MarketIndexOf(code);
    const Instrument* in = FindInstrument(mi, sec);
    if (!in) return {Error(18, "证券不存在。")};
    Bytes b(body.begin(), body.end());
    if (in->kind == InstrumentKind::Stock) {
        // One ex-rights record on the Saturday before the tenth trading day back (the chart marks it on
        // the Monday after): 1 bonus share and 2 yuan of dividend per 10 shares.
        int day = ymd_;
        for (int k = 0; k < 10; ++k)
            day = PrevWeekday(day);
        PACKTIME date = MakePackedTime(day / 10000, day / 100 % 100, day % 100);
        do {
            PrevPackedDay(date);
        } while (DayOfWeek(date) != 6);
        // The dividend is stored as a price, scaled by the instrument's divisor: with a divisor of
        // 100, 2 yuan become 200.
        const uint32_t record[9] = {date, 10000, 0, 0, 2 * in->divisor, 0, 0, 0, 0};
        Bytes rec(sizeof record);
        std::memcpy(rec.data(), record, sizeof record);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return {Frame(18, b)};
}

namespace {

// One sort-data record of a security from its quote, in the form of the server data kind: bytes 0-3
// name the security, then prices (i32), volumes and ratios (f64) as the kind carries them.
void PutSortRecord(Bytes& out, int kind, uint16_t code, uint16_t index, const STKQUOTE& q) {
    // The length of a record depends on the kind: 8 bytes with one price, 12 with two or with one
    // number, 20 with two numbers. No length is sent, so the receiver has to derive it from the
    // kind in the packet's first byte, and a change in a case below must be matched there.
    PutV<uint16_t>(out, code);
    PutV<uint16_t>(out, index);
    auto price = [&](uint32_t v) { PutV<uint32_t>(out, v); };
    auto number = [&](double v) { PutV<double>(out, v); };
    // The reference for changes is the previous settlement, or the previous close where there is
    // none. Kind 17 does not use it and compares with the close in every case.
    uint32_t ref = q.prevSettle ? q.prevSettle : q.prevClose;
    double bids = 0, asks = 0;
    for (int l = 0; l < 5; ++l) {
        bids += q.bid[l].volume;
        asks += q.ask[l].volume;
    }
    switch (kind) {
    case 0:
        price(q.prevClose);
        break;
    case 1:
        price(q.open);
        break;
    case 2:
        price(q.high);
        break;
    case 3:
        price(q.low);
        break;
    case 4:
        price(q.last);
        break;
    case 8:
        price(q.bid[0].price);
        break;
    case 9:
        price(q.ask[0].price);
        break;
    case 12:
        price(q.average);
        break;
    case 21:
        price(q.settle);
        break;
    case 22:
        price(q.openInterest);
        break;
    case 23:
        price(q.prevSettle);
        break;
    case 24:
        price(q.prevOpenInterest);
        break;
    case 5:
        number(q.volume);
        break;
    case 6:
        number(q.amount);
        break;
    case 7:
        number(q.lastVolume);
        break;
    case 10:
        number(q.bid[0].volume);
        break;
    case 11:
        number(q.ask[0].volume);
        break;
    case 13:
        price(q.high);
        price(q.low);
        price(ref);
        break;
    case 14:
    case 15:
        price(q.last);
        price(ref);
        break;
    case 16:
        number(q.volume);
        number(q.avgVolume);
        break;
    case 17:
        price(q.last);
        price(q.prevClose);
        break;
    case 18:
        number(bids);
        number(asks);
        break;
    // The fast change: against the price a few ticks before the last.
    case 25:
        price(q.last);
        // The distance is 1 to 5 depending on the index: for index 7 it is 3, so a last price of
        // 100 is compared with 97. A price not above twice the distance is compared with itself,
        // which gives no change and keeps the unsigned subtraction from wrapping.
        price(q.last > 2 * (index % 5 + 1) ? q.last - (index % 5 + 1) : q.last);
        break;
    case 26:
        price(q.openInterest);
        price(q.prevOpenInterest);
        break;
    case 30:
    case 31:
    case 32:
        // A made-up ratio between 0.20 and 0.29 that varies with the index, so sorting has an
        // order to show: index 13 gives 0.23.
        number(0.2 + 0.01 * (index % 10));
        break;
    case 37:
        price(q.last);
        price(ref);
        number(0.5);
        break;
    default:
        price(q.last);
        price(ref);
        break;
    }
}

} // namespace

// Sends one record for each security, either of a whole block or of a list in the request. A
// security without a quote gets a record of zeros instead of being left out, so the records still
// match the securities asked for.
std::vector<Bytes> InfoData::SortData(const Bytes& body) const {
    const int kind = body[0];
    // Every packet starts with the kind; the records follow, split anywhere between packets.
    const Bytes head{body[0]};
    Bytes data;
    // The quotes of the market as they stand now, as the push server sends them.
    const int64_t now = clock_.NowMs();
    // Keeps the quotes for the length of this request, so a security named twice is computed once.
    // The elements of a std::map do not move when others are added, so the pointers handed out
    // stay valid.
    std::map<std::pair<int, size_t>, STKQUOTE> quotes;
    auto quoteOf = [&](int mi, size_t i) -> const STKQUOTE* {
        auto key = std::make_pair(mi, i);
        auto it = quotes.find(key);
        if (it != quotes.end()) return &it->second;
        const auto model = ModelOf(mi);
        const MarketDef& m = model->Markets().Markets()[static_cast<size_t>(mi)];
        SimQuote q;
        // The index is passed on as 16 bits, so a larger one is refused first; it would otherwise
        // wrap to another security.
        if (i > 0xFFFF || !model->QuoteAt(m.code, static_cast<uint16_t>(i), now, &q, false)) return nullptr;
        return &quotes.emplace(key, q.quote).first->second;
    };
    if (kind == 17) { // the reference changes of the two stock exchanges come first
        // These two records, for index 0 of each exchange, are sent even when a market or its
        // quote is absent, so the client can count on two records before its own.
        for (int16_t code : {MARKET_SH, MARKET_SZ}) {
            int mi = MarketIndexOf(static_cast<uint16_t>(code));
            const STKQUOTE* q = mi < 0 ? nullptr : quoteOf(mi, 0);
            STKQUOTE none{};
            PutSortRecord(data, 17, static_cast<uint16_t>(code), 0, q ? *q : none);
        }
    }
    if (GetV<uint32_t>(body, 1) == 1) { // a whole block: its market, or one class of it
        uint16_t code = GetV<uint16_t>(body, 5);
        uint8_t cls = body[7];
        int mi = MarketIndexOf(code);
        if (mi >= 0) {
            const auto model = ModelOf(mi);
            const MarketDef& m = model->Markets().Markets()[static_cast<size_t>(mi)];
            std::vector<size_t> members;
            for (size_t i = 0; i < m.instruments.size(); ++i)
                if (cls == 0xFF || m.instruments[i].classIndex == cls) members.push_back(i);
            // Leaves off the configured number of records at the end. The smaller of the two
            // numbers is subtracted, so 5 left off from 3 members gives none instead of a huge
            // size.
            members.resize(members.size() -
                           std::min(members.size(), static_cast<size_t>(config_.blockSortRecordsLeftOff)));
            for (size_t i : members) {
                STKQUOTE none{};
                const STKQUOTE* q = quoteOf(mi, i);
                PutSortRecord(data, kind, code, static_cast<uint16_t>(i), q ? *q : none);
            }
        }
        return Packets(101, head, data, 1);
    }
    uint16_t n = GetV<uint16_t>(body, 5);
    // The loop ends at the stated count or at the last complete four-byte pair, whichever comes
    // first: a body of 17 bytes holds two pairs from offset 9 on, even if it states five.
    for (uint16_t i = 0; i < n && 9 + 4u * i + 4 <= body.size(); ++i) {
        uint16_t code = GetV<uint16_t>(body, 9 + 4 * i), index = GetV<uint16_t>(body, 11 + 4 * i);
        int mi = MarketIndexOf(code);
        const STKQUOTE* q = mi < 0 ? nullptr : quoteOf(mi, index);
        STKQUOTE none{};
        PutSortRecord(data, kind, code, index, q ? *q : none);
    }
    return Packets(101, head, data, 1);
}

// Lists the messages of one kind as fixed records of 234 bytes behind a 12-byte head. Only kind 2
// looks at the last id the client has and sends the newer ones; kinds 1 and 3 send the same list
// each time, and other kinds get an empty one.
std::vector<Bytes> InfoData::WebMessages(const Bytes& body) const {
    uint16_t kind = GetV<uint16_t>(body, 0);
    uint32_t last = GetV<uint32_t>(body, 4);
    std::vector<uint32_t> ids;
    // Five flashes have ids 100 to 104. With none configured this is 99, so the loop below does
    // not run.
    const uint32_t lastFlash = 100 + static_cast<uint32_t>(config_.newsFlashes) - 1;
    if (kind == 1)
        ids = {1, 2, 3};
    else if (kind == 2)
        for (uint32_t id = 100; id <= lastFlash; ++id) {
            if (id > last) ids.push_back(id);
        }
    else if (kind == 3)
        ids = {900};
    Bytes b;
    // The head is the kind, zeros up to offset 8 and the number of messages, which is known by now
    // because the ids were collected first.
    PutV<uint16_t>(b, kind);
    b.resize(8, 0);
    PutV<uint32_t>(b, static_cast<uint32_t>(ids.size()));
    // The real-time messages are news flashes: each carries its headline (type << 1 | important, the
    // time in UTC as ...mmdd | hhmm << 20, the title) before its page path.
    struct Flash {
        int32_t type;
        const char* title;
    };
    static const Flash kFlashes[] = {{1 << 1 | 1, "沪铜主力合约午后震荡走强"},
                                     {3 << 1, "国债期货收盘全线上涨"},
                                     {1 << 1, "原油库存下降 燃料油跟涨"},
                                     {4 << 1, "央行开展逆回购操作"},
                                     {5 << 1, "交易所调整部分合约保证金"}};
    const ZoneTime utc = ToZone(clock_.NowMs(), 0);
    for (uint32_t id : ids) {
        Bytes rec(234, 0);
        std::memcpy(rec.data(), &id, 4);
        if (kind == 2 && id >= 100 && id <= lastFlash) {
            // Ids beyond the fixed headlines get a numbered title and the plain type, so any
            // configured number of flashes can be served.
            const bool fixed = id < 100 + std::size(kFlashes);
            const int32_t type = fixed ? kFlashes[id - 100].type : 1 << 1;
            // A minute apart, the newest last.
            const int minutes = std::max(0, utc.seconds / 60 - static_cast<int>(lastFlash - id));
            const uint32_t when = static_cast<uint32_t>(utc.ymd % 10000) |
                                  static_cast<uint32_t>(minutes / 60 * 100 + minutes % 60) << 20;
            std::memcpy(rec.data() + 4, &type, 4);
            std::memcpy(rec.data() + 8, &when, 4);
            const std::string title =
                plat::Utf8ToGbk(fixed ? std::string(kFlashes[id - 100].title) : "快讯 " + std::to_string(id));
            // At most 79 bytes are copied into a record filled with zeros, so the title keeps a
            // zero byte behind it and stays clear of the page path at offset 106.
            std::memcpy(rec.data() + 12, title.data(), std::min<size_t>(title.size(), 79));
        }
        std::string page = "msg/" + std::to_string(id) + ".html";
        std::memcpy(rec.data() + 106, page.data(), page.size());
        b.insert(b.end(), rec.begin(), rec.end());
    }
    if (ids.empty()) return {Frame(120, b)};
    return {Frame(120, b)};
}

// Returns the body as it came, so the client can time the round trip with a size of its choice. An
// empty request is answered with one zero byte, so the reply has a body in that case too.
std::vector<Bytes> InfoData::SpeedTest(const Bytes& body) const {
    return {Frame(122, body.empty() ? Bytes{0} : body)};
}

} // namespace sim
