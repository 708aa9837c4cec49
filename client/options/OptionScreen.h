// Option screening without its dialog: the criteria, the static filters over each series (months,
// calls and puts, strikes around the underlying's price, moneyness), the activity tests on fresh
// figures, the request batches, the info server's answers written into the quotes, and the user block
// that takes the result.
#pragma once

#include "marketdata/DateTime.h"
#include "marketdata/MarketData.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ScreenCriteria {
    int32_t MonthMode = 0; // 0 all months, 1 expiring within one month, 2 within three
    PACKTIME ExpiryLimit = 0;
    int32_t CallPutMode = 0; // 0 calls and puts, 1 calls, 2 puts, 3 neither
    float VolumeRatio = -2;  // percentage x 0.01; -2 off
    float OpenInterestRatio = -2;
    int32_t AtmLevels = -2; // strike levels kept on each side of the underlying's price; -2 off
    int32_t ValueMode = 0;  // 0 all, 1 in the money, 2 premium rate below PremiumLimit
    float PremiumLimit = 0; // percent

    // A criterion counts as on from -1 up.
    static bool On(float v) { return v >= -1; }
};

// The options of one underlying that passed the static filters.
struct ScreenCandidate {
    STKPTR underlying;
    std::vector<STKPTR> options;
};

inline constexpr int kScreenBatch = 500;
inline constexpr int kScreenTimeoutTicks = 1000;

class OptionScreen {
public:
    // One calendar month later for a valid date-time (the day cut to the new month's length);
    // anything else comes back unchanged.
    static PACKTIME AddOneMonth(PACKTIME date);

    void Reset();
    // The series underlyings of the names, their months in order, a repeat of the last one left out.
    void BuildUnderlyings(const std::vector<std::string>& names);
    // Runs the static filters over every series of the names.
    void BuildCandidates(const std::vector<std::string>& names);
    void FilterSeries(std::vector<STKPTR> options, const STKINFO& underlying);
    void ApplyActivityTests();
    void TestActivity(const ScreenCandidate& c);

    // The securities of one request (market index | security index << 16 each).
    std::vector<uint32_t> UnderlyingBatch(int batch) const;
    std::vector<uint32_t> CandidateBatch(int batch) const;

    // Writes an answer file of a data code (10, 7 or 59) into the quotes of the securities it names.
    // Records naming no loaded security, or with figures no quote can hold, are passed over. The
    // number of records applied; -1 when the file is missing or not a whole number of records.
    static int ReadResultFile(const std::string& path, int dataCode);

    // Stores the results in the user block with the id, or in a new user block of that name when the
    // id is below 0. False when nothing could be stored; *blockId is the block used.
    bool SaveResultBlock(int existingBlockId, const std::string& name, int* blockId) const;

    ScreenCriteria Criteria;
    std::vector<STKPTR> Underlyings;
    std::map<int32_t, ScreenCandidate> Candidates; // by the underlying's key read as a signed value
    int32_t CandidateCount = 0;
    std::vector<STKPTR> Results;
};
