// The options data centre: which securities are options, the security each is written on, the option
// chains the boards navigate (category, underlying name, month, series) and one record per option
// with its terms and the figures the push server sends. Rebuilt as a whole by Init; between rebuilds
// only single figures change.
#pragma once

#include "marketdata/DataCenter.h"
#include "marketdata/DateTime.h"
#include "marketdata/MarketData.h"
#include "options/XmlParser.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct OptionsData {
    int16_t MarketCode = 0;     // selects the code rules: the underlying's market, 2300 for index options
    std::string UnderlyingCode; // first part of the option code
    std::string ProductCode;    // leading letters of UnderlyingCode
    std::string SeriesName;     // underlying code, "-", call or put letter
    int32_t CallPut = 0;        // OPTION_CALL -1, OPTION_PUT 1, 0 unknown
    int32_t Category = 0;       // OPTION_FUTURES 110 or OPTION_INDEX 112
    uint8_t ExpireDateConfirmed = 0;
    PACKTIME ExpireDate = 0;
    PACKTIME ExerciseBeginDate = 0;
    PACKTIME ExerciseEndDate = 0;
    int32_t ExerciseRatio = 0;
    int32_t StrikePrice = 0; // strike digits times the option's price divisor
    int32_t ExerciseStyle = 0;
    double HistoricalVolatility = 0;
    double ImpliedVolatility = 0;
    double Delta = 0;
    double Gamma = 0;
    double Rho = 0;
    double Theta = 0;
    double Vega = 0;
};

// The fields callers store one at a time, named by the push server's field ids.
enum class OptionsField : uint16_t {
    HistoricalVolatility = 6,
    ExerciseStyle = 3003,
    ExpireDateConfirmed = 3005, // the push server has delivered the expiry date
    ImpliedVolatility = 3008,
    Delta = 3009,
    Gamma = 3010,
    Rho = 3011,
    Theta = 3012,
    Vega = 3013,
};

class OptionsDataCenter : public CommonDataCenter {
public:
    // Securities ordered by their packed key read as a signed integer: security index first, then
    // class, then market.
    using StkKey = int32_t;
    static StkKey KeyOf(const STKPTR& s) { return static_cast<StkKey>(s.GetKey()); }

    OptionsDataCenter() = default;
    ~OptionsDataCenter() override;

    // Posts WM_DATACENTER_INIT (wParam 1) to the window when one is given, then rebuilds everything.
    void Init(plat::WndHandle window) override;
    void Clear();

    // ---- chains
    std::vector<std::string> GetUnderlyingNamesOfCategory(int32_t category) const;
    std::vector<std::string> GetUnderlyingNames() const;
    std::vector<std::string> GetMonthsOf(const std::string& underlyingName) const;
    std::vector<STKPTR> GetOptionsOfSeries(const std::string& seriesKey) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& underlyingName, const std::string& month) const;
    std::vector<STKPTR> GetUnderlyings() const;
    std::vector<STKPTR> GetOptionsOf(const STKPTR& underlying) const;
    const STKINFO* GetUnderlying(const STKPTR& option) const;
    const STKINFO* GetUnderlyingOfSeries(const std::string& seriesKey) const;
    const STKINFO* GetSeriesUnderlying(const std::string& underlyingName, const std::string& month) const;
    std::string GetSeriesKey(const STKPTR& option) const;
    bool IsOption(const STKPTR& stock) const;
    bool IsUnderlying(const STKPTR& stock) const;
    static std::string SeriesKeyOf(const std::string& underlyingName, const std::string& month);

    // ---- records; pointers stay valid until the next rebuild
    OptionsData* GetOptionsData(const STKPTR& option);
    const OptionsData* GetOptionsData(const STKPTR& option) const;
    const UtilitySpace::OptionsXMLParser* GetXmlParser(const STKPTR& stock) const;
    // Copies the value's bytes into the field (8 bytes for the figures, 4 for the exercise style, 1 for
    // the confirmation); a security that is no option, or a size that does not fit the field, is
    // ignored.
    void SetOptionsField(const STKPTR& option, OptionsField field, const void* value, int size);
    // A pushed expiry date; the exercise dates follow from the record's current exercise style.
    void SetExpireDate(const STKPTR& option, PACKTIME date);

    // Counts for reports and tests.
    size_t OptionCount() const { return OptionRecords.size(); }
    size_t SeriesCount() const { return SeriesOptions.size(); }
    size_t ParserCount() const { return XmlParsers.size(); }

private:
    void BuildOptionChains();
    void LoadOptionXml();
    void BuildOptionsData();
    void BuildFuturesOption(const STKPTR& option, OptionsData& data);
    void BuildIndexOption(const STKPTR& option, OptionsData& data);

    std::map<int32_t, std::set<std::string>> CategoryUnderlyings;
    std::map<StkKey, StkKey> OptionUnderlying;
    std::map<StkKey, std::set<StkKey>> UnderlyingOptions;
    std::map<std::string, std::set<std::string>> UnderlyingMonths;
    std::map<std::string, std::set<StkKey>> SeriesOptions;
    std::map<StkKey, OptionsData> OptionRecords;
    std::map<std::string, std::unique_ptr<UtilitySpace::OptionsXMLParser>> XmlParsers;
};

// The options centre of the data-centre registry (kind DC_OPTIONS), made on first request; null
// when the registry has no maker for it.
OptionsDataCenter* GetOptionsDataCenter();
