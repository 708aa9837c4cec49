// The default data set of the simulated market in the loader's file formats.
#include "DataSet.h"

#include "foundation/BaseLib.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

// Zeroes the whole field first, so the bytes after a short text are the same on each run. The text
// is converted to GBK before the copy because size counts GBK bytes, not UTF-8 ones.
void CopyText(char* dst, size_t size, const std::string& utf8) {
    std::memset(dst, 0, size);
    plat::GbkCopy(dst, size, plat::Utf8ToGbk(utf8));
}

// Leaves 32 spare slots above the listed securities, so 100 instruments give 132, and caps the sum
// at 65535 so that it fits the 16-bit field.
uint16_t Capacity(const MarketDef& m) {
    return static_cast<uint16_t>(std::min<size_t>(m.instruments.size() + 32, 65535));
}

// Writes the records as they lie in memory, with no header or count, so T must be a plain record
// whose layout is the file's. An empty vector gives a file without bytes. error may be null and is
// left alone on success.
template <typename T>
bool WriteRecords(const std::string& path, const std::vector<T>& records, std::string* error) {
    std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
    if (plat::WriteFileAtomic(path, bytes, false)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

int Ymd(const plat::SystemTime& st) {
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}

// The trip to Unix time and back is there to fill in wDayOfWeek, which the weekday loops below
// read and the three assignments leave unset.
plat::SystemTime FromYmd(int ymd) {
    plat::SystemTime st;
    st.wYear = static_cast<uint16_t>(ymd / 10000);
    st.wMonth = static_cast<uint16_t>(ymd / 100 % 100);
    st.wDay = static_cast<uint16_t>(ymd % 100);
    return plat::UnixToUtc(plat::UtcToUnix(st));
}

// Stepping in milliseconds lets the calendar conversion carry over month and year ends. The
// product is taken in 64 bits because 25 days are already 2160000000 ms, more than an int holds.
int StepDays(int ymd, int days) {
    return Ymd(plat::UnixToUtc(plat::UtcToUnix(FromYmd(ymd)) + int64_t(days) * 86400000));
}

} // namespace

// Steps back at least one day and then past Sunday (0) and Saturday (6): Monday 20240108 gives
// Friday 20240105. Public holidays are not known here and count as weekdays.
int PrevWeekday(int ymd) {
    int d = StepDays(ymd, -1);
    while (FromYmd(d).wDayOfWeek == 0 || FromYmd(d).wDayOfWeek == 6)
        d = StepDays(d, -1);
    return d;
}

// Unlike PrevWeekday it returns the date itself when that is a weekday; Saturday 20240106 gives
// 20240105.
int LastWeekday(int ymd) {
    int d = ymd;
    while (FromYmd(d).wDayOfWeek == 0 || FromYmd(d).wDayOfWeek == 6)
        d = StepDays(d, -1);
    return d;
}

std::unique_ptr<MKINFO_FILE> BuildMarketTable(const Universe& u) {
    auto file = std::make_unique<MKINFO_FILE>();
    std::memset(file.get(), 0, sizeof(MKINFO_FILE));
    std::memcpy(file->stamp, "XEMOSIM1", 8);
    // The record arrays have fixed sizes, so markets, classes and segments beyond them are
    // dropped. Each stored count is the clipped one, and the loops run to it.
    file->count = static_cast<uint16_t>(std::min<size_t>(u.Markets().size(), kMaxMarkets));
    for (size_t i = 0; i < file->count; ++i) {
        const MarketDef& m = u.Markets()[i];
        MKINFO& r = file->markets[i];
        r.marketCode = m.code;
        r.marketType = m.type;
        CopyText(r.name, sizeof(r.name), m.name);
        // The short name is copied byte for byte without GBK conversion, and a name that fills the
        // field has no terminating zero.
        std::memcpy(r.shortName, m.shortName.data(), std::min(m.shortName.size(), sizeof(r.shortName)));
        r.zoneHours = static_cast<int16_t>(m.zone);
        r.capacity = Capacity(m);
        r.classCount = static_cast<uint16_t>(std::min<size_t>(m.classes.size(), kMaxClasses));
        // Despite the field names these take hhmm, so half past nine is stored as 930 and not as
        // 570.
        r.openMinute = static_cast<uint16_t>(m.openHhmm);
        r.closeMinute = static_cast<uint16_t>(m.closeHhmm);
        for (int c = 0; c < r.classCount; ++c) {
            const ClassDef& cd = m.classes[c];
            STKCLASS& k = r.classes[c];
            k.classCode = cd.code;
            CopyText(k.name, sizeof(k.name), cd.name);
            k.segmentCount = static_cast<uint8_t>(std::min<size_t>(cd.segments.size(), kMaxSegments));
            for (int s = 0; s < k.segmentCount; ++s) {
                k.segmentStart[s] = static_cast<uint16_t>(cd.segments[s].first);
                k.segmentEnd[s] = static_cast<uint16_t>(cd.segments[s].second);
            }
        }
        std::memcpy(r.ext, kFileExt, std::strlen(kFileExt));
    }
    return file;
}

// Record i describes instrument i, and the trading codes, quotes and finance records use the same
// positions. The order of m.instruments therefore ties these files together. marketIndex is the
// market's place in the market table, not its code.
std::vector<STKINFO> BuildNameTable(const MarketDef& m, int marketIndex) {
    std::vector<STKINFO> out(m.instruments.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Instrument& in = m.instruments[i];
        STKINFO& s = out[i];
        std::memset(&s, 0, sizeof(s));
        s.classIndex = static_cast<uint8_t>(in.classIndex);
        s.decimals = static_cast<uint8_t>(in.decimals);
        CopyText(s.code, sizeof(s.code), in.code);
        CopyText(s.name, sizeof(s.name), in.name);
        s.divisor = in.divisor;
        s.multiplier = in.multiplier;
        s.volumeUnit = in.volumeUnit;
        s.marketIndex = static_cast<uint8_t>(marketIndex);
        s.securityIndex = static_cast<uint16_t>(i);
    }
    return out;
}

std::vector<STKTRADECODE> BuildTradeCodes(const MarketDef& m) {
    std::vector<STKTRADECODE> out(m.instruments.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Instrument& in = m.instruments[i];
        // A security without a trading code of its own gets its quote code, so no record stays
        // blank for want of one.
        CopyText(out[i].code, sizeof(out[i].code), in.tradeCode.empty() ? in.code : in.tradeCode);
    }
    return out;
}

std::vector<STKQUOTE> BuildSnapshot(const MarketModel& model, const MarketDef& m, int ymd) {
    std::vector<STKQUOTE> out(m.instruments.size());
    const int64_t close = model.CloseMs(m, ymd);
    // The second condition keeps i within the 16-bit index that QuoteAt takes; later records keep
    // the zeros the vector gave them.
    for (size_t i = 0; i < out.size() && i <= 0xFFFF; ++i) {
        SimQuote q;
        std::memset(&out[i], 0, sizeof(STKQUOTE));
        // When the model has no quote the zeroed record stays in place, so the following quotes
        // keep their positions.
        if (model.QuoteAt(m.code, static_cast<uint16_t>(i), close, &q, false)) out[i] = q.quote;
    }
    return out;
}

std::vector<STKFINANCE> BuildFinance(const MarketDef& m) {
    std::vector<STKFINANCE> out(m.instruments.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Instrument& in = m.instruments[i];
        STKFINANCE& f = out[i];
        std::memset(&f, 0, sizeof(f));
        // Other kinds keep an all-zero record instead of being left out, which holds the positions
        // in step with the name table.
        if (in.kind != InstrumentKind::Stock) continue;
        double price = in.basePrice;
        // The figures are derived from the base price: at 30 the earnings are 2.00 and the net
        // assets 15.00 a share, each rounded to two decimals.
        f.earningsPerShare = static_cast<float>(std::round(price / 15 * 100) / 100);
        f.estEarningsPerShare = f.earningsPerShare * 1.05f;
        f.netAssetsPerShare = static_cast<float>(std::round(price / 2 * 100) / 100);
        // The share count cycles with the position through seven sizes, from 100000 to 322000, so
        // it changes when instruments are reordered.
        f.totalShares = static_cast<float>(100000 + 37000 * (i % 7));
        f.floatShares = f.totalShares * 0.85f;
        f.netProfit = f.earningsPerShare * f.totalShares;
        f.totalAssets = f.netAssetsPerShare * f.totalShares * 6;
        f.totalLiabilities = f.totalAssets * 0.8f;
        f.indexWeight = 0.01f;
    }
    return out;
}

bool WriteDataSet(const Universe& u, uint64_t seed, const std::string& cfgDir, const std::string& userDir,
                  std::string* error) {
    const MarketModel model(seed, u.Ymd());
    // The files are dated to the last weekday, so a universe dated on a weekend still gets the
    // quotes of a day that traded.
    int ymd = LastWeekday(u.Ymd());
    MakePath(cfgDir.c_str());
    auto table = BuildMarketTable(u);
    std::string_view bytes(reinterpret_cast<const char*>(table.get()), sizeof(MKINFO_FILE));
    if (!plat::WriteFileAtomic(plat::JoinPath(cfgDir, "mkinfo.cfg"), bytes, false)) {
        if (error) *error = "cannot write " + plat::JoinPath(cfgDir, "mkinfo.cfg");
        return false;
    }
    // Runs to the table's count, so a market clipped from mkinfo.cfg gets no files, and i is the
    // market index stored in the name table. The first failed write ends the work and leaves the
    // files written before it.
    for (size_t i = 0; i < table->count; ++i) {
        const MarketDef& m = u.Markets()[i];
        std::string folder = plat::JoinPath(plat::JoinPath(userDir, "data"), m.shortName);
        MakePath(folder.c_str());
        auto file = [&](const char* stem) {
            return plat::JoinPath(folder, std::string(stem) + "." + kFileExt);
        };
        std::vector<STKINFO> names = BuildNameTable(m, static_cast<int>(i));
        if (!WriteRecords(file("nametbl"), names, error)) return false;
        NTBLHEAD head{static_cast<uint32_t>(ymd),          1,
                      static_cast<uint16_t>(m.code),       0,
                      static_cast<uint16_t>(names.size()), static_cast<uint16_t>(names.size())};
        if (!WriteRecords(file("ntblhead"), std::vector<NTBLHEAD>{head}, error)) return false;
        // The stem nametble holds the trading codes and nametbl the names; the two differ by one
        // letter and must not be merged.
        if (m.type == MARKET_TYPE_FUTURES && !WriteRecords(file("nametble"), BuildTradeCodes(m), error))
            return false;
        if (!WriteRecords(file("real"), BuildSnapshot(model, m, ymd), error)) return false;
        if ((m.code == MARKET_SH || m.code == MARKET_SZ) &&
            !WriteRecords(file("Finance"), BuildFinance(m), error))
            return false;
    }
    return true;
}

} // namespace sim
