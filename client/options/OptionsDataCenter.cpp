// The options data centre: its rebuild, its queries and the figures pushed into its records.
#include "options/OptionsDataCenter.h"

#include "marketdata/BondCalc.h"
#include "marketdata/StockLookup.h"
#include "options/OptionsCalculator.h"
#include "platform/Window.h"

#include <cstdlib>
#include <cstring>

namespace {

// Set iteration is ascending and free of duplicates, so the names, months and codes the queries
// return come out sorted.
std::vector<std::string> ToVector(const std::set<std::string>& s) {
    return std::vector<std::string>(s.begin(), s.end());
}

// The keys are signed, so the cast back to uint32_t restores the packed bits that STKPTR expects.
// Securities come in StkKey order, not in order of code or strike.
std::vector<STKPTR> ToStocks(const std::set<OptionsDataCenter::StkKey>& keys) {
    std::vector<STKPTR> out;
    out.reserve(keys.size());
    for (OptionsDataCenter::StkKey k : keys)
        out.emplace_back(static_cast<uint32_t>(k));
    return out;
}

// The decimal number at the start of a code part; 0 for an empty or non-numeric text.
int32_t ValueOf(const std::string& text) {
    return static_cast<int32_t>(std::atol(text.c_str()));
}

// 0 marks a side that cannot be told; the T-quote board leaves out options whose GetCallPut is 0.
int32_t CallPutOf(const std::string& letter) {
    if (letter == "C" || letter == "c") return OPTION_CALL;
    if (letter == "P" || letter == "p") return OPTION_PUT;
    return 0;
}

// An exercise term of the definition file: 1 when the attribute is missing or empty.
int32_t TermOrOne(const UtilitySpace::OptionsXMLParser& parser, const std::string& code,
                  const char* attribute) {
    // One default serves both terms read this way: 1 is EXERCISE_AMERICAN as a style and one as a
    // ratio.
    std::string v = parser.GetItemValue(code, attribute);
    return v.empty() ? 1 : ValueOf(v);
}

// Expiry and exercise dates of a contract by its exercise style: European options exercise on the
// expiry day only, American ones on any day up to it; other styles keep their dates.
void SetExpiryByStyle(OptionsData& d, PACKTIME expiry) {
    switch (d.ExerciseStyle) {
    case EXERCISE_EUROPEAN:
        d.ExpireDate = expiry;
        d.ExerciseBeginDate = d.ExerciseEndDate = expiry;
        break;
    case EXERCISE_AMERICAN:
        d.ExpireDate = expiry;
        // 0 stands for no starting day, since an American option may be exercised from the outset.
        d.ExerciseBeginDate = 0;
        d.ExerciseEndDate = expiry;
        break;
    // The begin date is left as it was, because a Bermudan schedule cannot be derived from the
    // expiry day.
    case EXERCISE_BERMUDAN:
        d.ExpireDate = expiry;
        d.ExerciseEndDate = expiry;
        break;
    // A style outside the three drops the given expiry as well, so the record keeps all its
    // earlier dates.
    default:
        break;
    }
}

} // namespace

// The cast yields null when the registry returns nothing or a centre of another type, so callers
// test the result.
OptionsDataCenter* GetOptionsDataCenter() {
    return dynamic_cast<OptionsDataCenter*>(DataCenter::Instance()->Get(DC_OPTIONS));
}

OptionsDataCenter::~OptionsDataCenter() {
    Clear();
}

void OptionsDataCenter::Init(plat::WndHandle window) {
    if (window) plat::PostMessage(window, WM_DATACENTER_INIT, 1, 0);
    // The order matters. The XML step takes its markets from UnderlyingOptions, and the record
    // step needs the existing OptionRecords, the option-to-underlying map and the parsers loaded
    // just before it.
    Clear();
    BuildOptionChains();
    LoadOptionXml();
    BuildOptionsData();
}

// Every pointer handed out by GetOptionsData or GetXmlParser dangles after this, because the maps
// own the records and the parsers.
void OptionsDataCenter::Clear() {
    CategoryUnderlyings.clear();
    OptionUnderlying.clear();
    UnderlyingOptions.clear();
    UnderlyingMonths.clear();
    SeriesOptions.clear();
    OptionRecords.clear();
    XmlParsers.clear();
}

// ---- the rebuild's last two steps

void OptionsDataCenter::LoadOptionXml() {
    // Short name to the market's data folder. The short name comes with the market table: one that is
    // no plain folder name has no data folder, so no file outside the data folders is read.
    std::map<std::string, std::string> markets;
    // The markets are those of the underlyings, not of the options, because BuildFuturesOption
    // looks up its parser by the underlying. Many underlyings of one market collapse into one map
    // entry, so each file is parsed once.
    for (const auto& [underlying, options] : UnderlyingOptions) {
        STKPTR u(static_cast<uint32_t>(underlying));
        if (u.market >= MarketTable.count || !MarketTable.markets[u.market]) continue;
        const TMarketData& md = *MarketTable.markets[u.market];
        std::string name = md.ShortName(), folder = md.DataFolder();
        if (!name.empty() && !folder.empty()) markets.emplace(std::move(name), std::move(folder));
    }
    XmlParsers.clear();
    for (const auto& [name, folder] : markets) {
        auto parser = std::make_unique<UtilitySpace::OptionsXMLParser>();
        // A parser is kept only when its file parsed. For other markets GetXmlParser returns null
        // and futures options fall back to American style and ratio 1.
        if (parser->Parse(folder + "option.xml")) XmlParsers[name] = std::move(parser);
    }
}

void OptionsDataCenter::BuildOptionsData() {
    // The builders change the record in place and may add to the month and series maps, but they
    // do not insert into OptionRecords, which is being walked here. The GetInfo test below is what
    // lets them dereference the option's info unchecked.
    for (auto& [key, data] : OptionRecords) {
        const STKPTR option(static_cast<uint32_t>(key));
        if (!option.GetInfo()) continue;
        if (data.Category == OPTION_FUTURES)
            BuildFuturesOption(option, data);
        else if (data.Category == OPTION_INDEX)
            BuildIndexOption(option, data);
    }
}

void OptionsDataCenter::BuildFuturesOption(const STKPTR& option, OptionsData& d) {
    const STKINFO* underlying = GetUnderlying(option);
    // Each early return in this method leaves the remaining fields of the record as they were, so
    // a record may be partly filled.
    if (!underlying) return;
    const STKPTR u(underlying);
    const STKTRADECODE* trade = u.GetTradeCode();
    if (!trade || !trade->code[0]) return;
    // The code array may be filled to its last byte without a terminator, so the length is bounded
    // by the array size.
    const std::string tradeCode(trade->code, strnlen(trade->code, sizeof(trade->code)));
    const UtilitySpace::OptionsXMLParser* parser = GetXmlParser(u);
    const OptionsCalculator* calc = GetOptionsCalculator();

    std::vector<std::string> parts;
    bool ruled = true;
    // The market code selects how the option code is split. A market without a rule keeps the
    // style and strike already in its record and goes straight to the expiry step.
    switch (d.MarketCode) {
    case 2000:
    case 2001:
        parts = calc->SplitPrefixOptionCode(option);
        break;
    case 2100:
    case 2101:
        parts = calc->SplitDashOptionCode(option);
        break;
    case 2200:
    case 2201:
        parts = calc->SplitLetterOptionCode(option);
        break;
    default:
        ruled = false;
        break;
    }
    if (ruled) {
        if (parts.size() < 3) return;
        d.UnderlyingCode = parts[0];
        d.CallPut = CallPutOf(parts[1]);
        // The strike is stored in raw units so that dividing by the option's divisor gives the
        // price back: digits 2500 with a divisor of 10 are stored as 25000 and read as 2500.
        d.StrikePrice = ValueOf(parts[2]) * static_cast<int32_t>(option.GetInfo()->divisor);
        if (!parser) {
            d.ExerciseStyle = EXERCISE_AMERICAN;
            d.ExerciseRatio = 1;
        } else {
            // Terms are looked up by the underlying's trading code, so all options on one contract
            // share style and ratio.
            d.ExerciseStyle = TermOrOne(*parser, tradeCode, "T3003");
            d.ExerciseRatio = TermOrOne(*parser, tradeCode, "T3006");
        }
        // A split into more than three parts still sets side, strike and terms above, but gives no
        // product code or series name here.
        if (parts.size() == 3) {
            calc->GetLetterPrefix(parts[0].c_str(), d.ProductCode);
            // For m1509-C-2500 this gives "m1509-C"; calls and puts therefore have different
            // series names, while the keys of SeriesOptions do not separate them.
            d.SeriesName = parts[0] + "-" + parts[1];
        }
    }
    // The expiry is calculated from the underlying's contract code. A Bermudan contract gets none
    // here and can receive it later through SetExpireDate.
    if (d.ExerciseStyle == EXERCISE_EUROPEAN || d.ExerciseStyle == EXERCISE_AMERICAN)
        SetExpiryByStyle(d, CalcContractExpiry(GetMarketCode(u.market), tradeCode.c_str(), true));
}

void OptionsDataCenter::BuildIndexOption(const STKPTR& option, OptionsData& d) {
    const OptionsCalculator* calc = GetOptionsCalculator();
    std::vector<std::string> parts = calc->SplitIndexOptionCode(option);
    if (parts.size() < 3) return;
    d.UnderlyingCode = parts[0];
    std::string letters;
    // Without leading letters there is no group to file the option under, so it is left before the
    // month and series maps are touched.
    if (!calc->GetLetterPrefix(parts[0].c_str(), letters) || letters.empty()) return;
    d.ProductCode = letters;
    d.SeriesName = parts[0] + "-" + parts[1];
    // Index options group by product letters and the underlying month.
    UnderlyingMonths[letters].insert(parts[0]);
    // IO1509-C-3500 is filed under name "IO" and month "IO1509", giving the key "IO|IO1509". The
    // month entry is the whole underlying code, and calls and puts share the one series.
    SeriesOptions[SeriesKeyOf(letters, parts[0])].insert(KeyOf(option));
    d.CallPut = CallPutOf(parts[1]);
    d.StrikePrice = ValueOf(parts[2]) * static_cast<int32_t>(option.GetInfo()->divisor);
    // Style and ratio are fixed for index options; no definition file is consulted.
    d.ExerciseStyle = EXERCISE_EUROPEAN;
    d.ExerciseRatio = 1;
    SetExpiryByStyle(d, CalcContractExpiry(d.MarketCode, d.UnderlyingCode.c_str(), true));
}

// ---- queries

std::string OptionsDataCenter::SeriesKeyOf(const std::string& underlyingName, const std::string& month) {
    // The separator keeps different pairs apart: "a" with "bc" and "ab" with "c" would otherwise
    // give the same key. Build and look up series through this method alone.
    return underlyingName + "|" + month;
}

std::vector<std::string> OptionsDataCenter::GetUnderlyingNamesOfCategory(int32_t category) const {
    auto it = CategoryUnderlyings.find(category);
    return it == CategoryUnderlyings.end() ? std::vector<std::string>() : ToVector(it->second);
}

std::vector<std::string> OptionsDataCenter::GetUnderlyingNames() const {
    std::vector<std::string> out;
    out.reserve(UnderlyingMonths.size());
    for (const auto& [name, months] : UnderlyingMonths)
        out.push_back(name);
    return out;
}

std::vector<std::string> OptionsDataCenter::GetMonthsOf(const std::string& underlyingName) const {
    auto it = UnderlyingMonths.find(underlyingName);
    return it == UnderlyingMonths.end() ? std::vector<std::string>() : ToVector(it->second);
}

std::vector<STKPTR> OptionsDataCenter::GetOptionsOfSeries(const std::string& seriesKey) const {
    auto it = SeriesOptions.find(seriesKey);
    return it == SeriesOptions.end() ? std::vector<STKPTR>() : ToStocks(it->second);
}

std::vector<STKPTR> OptionsDataCenter::GetSeriesOptions(const std::string& underlyingName,
                                                        const std::string& month) const {
    return GetOptionsOfSeries(SeriesKeyOf(underlyingName, month));
}

std::vector<STKPTR> OptionsDataCenter::GetUnderlyings() const {
    std::vector<STKPTR> out;
    out.reserve(UnderlyingOptions.size());
    for (const auto& [underlying, options] : UnderlyingOptions)
        out.emplace_back(static_cast<uint32_t>(underlying));
    return out;
}

std::vector<STKPTR> OptionsDataCenter::GetOptionsOf(const STKPTR& underlying) const {
    auto it = UnderlyingOptions.find(KeyOf(underlying));
    return it == UnderlyingOptions.end() ? std::vector<STKPTR>() : ToStocks(it->second);
}

// Null has two causes: the option has no mapping, or the mapped security has no info.
const STKINFO* OptionsDataCenter::GetUnderlying(const STKPTR& option) const {
    auto it = OptionUnderlying.find(KeyOf(option));
    return it == OptionUnderlying.end() ? nullptr : STKPTR(static_cast<uint32_t>(it->second)).GetInfo();
}

const STKINFO* OptionsDataCenter::GetUnderlyingOfSeries(const std::string& seriesKey) const {
    auto it = SeriesOptions.find(seriesKey);
    if (it == SeriesOptions.end() || it->second.empty()) return nullptr;
    // The option with the lowest key speaks for the whole series, which relies on the options of a
    // series sharing one underlying.
    return GetUnderlying(STKPTR(static_cast<uint32_t>(*it->second.begin())));
}

const STKINFO* OptionsDataCenter::GetSeriesUnderlying(const std::string& underlyingName,
                                                      const std::string& month) const {
    return GetUnderlyingOfSeries(SeriesKeyOf(underlyingName, month));
}

// There is no reverse map, so this walks the series until one holds the option. The cost grows
// with the number of series, which matters when called per row or per quote.
std::string OptionsDataCenter::GetSeriesKey(const STKPTR& option) const {
    const StkKey k = KeyOf(option);
    for (const auto& [key, options] : SeriesOptions)
        if (options.count(k)) return key;
    return std::string();
}

bool OptionsDataCenter::IsOption(const STKPTR& stock) const {
    return OptionRecords.count(KeyOf(stock)) != 0;
}

bool OptionsDataCenter::IsUnderlying(const STKPTR& stock) const {
    return UnderlyingOptions.count(KeyOf(stock)) != 0;
}

OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option) {
    auto it = OptionRecords.find(KeyOf(option));
    return it == OptionRecords.end() ? nullptr : &it->second;
}

const OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option) const {
    auto it = OptionRecords.find(KeyOf(option));
    return it == OptionRecords.end() ? nullptr : &it->second;
}

// The result depends on the market of the security alone. The market number is checked first
// because it indexes the market table.
const UtilitySpace::OptionsXMLParser* OptionsDataCenter::GetXmlParser(const STKPTR& stock) const {
    if (stock.market >= MarketTable.count || !MarketTable.markets[stock.market]) return nullptr;
    auto it = XmlParsers.find(MarketTable.markets[stock.market]->ShortName());
    return it == XmlParsers.end() ? nullptr : it->second.get();
}

// ---- pushed figures

void OptionsDataCenter::SetOptionsField(const STKPTR& option, OptionsField field, const void* value,
                                        int size) {
    OptionsData* d = GetOptionsData(option);
    if (!d || !value) return;
    void* target = nullptr;
    // Eight bytes suit the double figures; the two narrower fields set their own width.
    int width = 8;
    switch (field) {
    case OptionsField::HistoricalVolatility:
        target = &d->HistoricalVolatility;
        break;
    case OptionsField::ImpliedVolatility:
        target = &d->ImpliedVolatility;
        break;
    case OptionsField::Delta:
        target = &d->Delta;
        break;
    case OptionsField::Gamma:
        target = &d->Gamma;
        break;
    case OptionsField::Rho:
        target = &d->Rho;
        break;
    case OptionsField::Theta:
        target = &d->Theta;
        break;
    case OptionsField::Vega:
        target = &d->Vega;
        break;
    // Storing a style does not touch the dates. They follow the new style once SetExpireDate is
    // called after it.
    case OptionsField::ExerciseStyle:
        target = &d->ExerciseStyle;
        width = 4;
        break;
    case OptionsField::ExpireDateConfirmed:
        target = &d->ExpireDateConfirmed;
        width = 1;
        break;
    }
    // The size must match exactly, so a short value cannot leave half of a field overwritten. A
    // field id without a case has no target and is dropped here.
    if (!target || size != width) return;
    std::memcpy(target, value, static_cast<size_t>(width));
}

// This does not set ExpireDateConfirmed, which is stored separately through SetOptionsField.
void OptionsDataCenter::SetExpireDate(const STKPTR& option, PACKTIME date) {
    if (OptionsData* d = GetOptionsData(option)) SetExpiryByStyle(*d, date);
}
