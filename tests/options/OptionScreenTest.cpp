// Option screening without its dialog: the month limit, strikes around the underlying's price, calls
// and puts, moneyness, the activity and premium tests, the request batches, the info server's answers
// written into the quotes only where they fit, and the result block.
#include "options/OptionScreen.h"
#include "BoardFixture.h"
#include "options/OptionsRecords.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using board::BoardFixture;

// Runs the screen directly against an installed market stage. Tests set Criteria, call one
// filtering stage and read Candidates or Results, while quotes are changed in place and so carry
// over from one table row to the next within a test.
class OptionScreenTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The SSE 50 stands at 3000.00: HO strikes 2800 to 3200; IO in two months.
        InstallSeries({{"HO2509", 2800, 100, 5}, {"IO2509", 4400, 100, 5}, {"IO2512", 4400, 100, 5}});
    }
    // The strikes of the candidates of the screen, with C or P in front.
    static std::set<std::string> Kept(const OptionScreen& s) {
        std::set<std::string> out;
        for (const auto& [key, c] : s.Candidates)
            for (const STKPTR& o : c.options) {
                double k = 0;
                GetOptionsCalculator()->GetStrike(o, k);
                // Calls have a negative call/put code, so the sign alone picks the letter. The
                // cast is exact here because the installed strikes are whole numbers.
                out.insert((GetOptionsCalculator()->GetCallPut(o) < 0 ? "C" : "P") +
                           std::to_string(static_cast<int>(k)));
            }
        return out;
    }
    static std::vector<STKPTR> Series(const char* name, const char* month) {
        return GetOptionsCalculator()->GetSeriesOptions(name, month);
    }
    // The month must be one that SetUp installed, since the result is dereferenced at once.
    static const STKINFO& Underlying(const char* name, const char* month) {
        return *GetOptionsCalculator()->GetSeriesUnderlying(name, month);
    }
    // Each call replaces the same result.tmp, so an answer has to be read before the next one is
    // written.
    std::string File(const std::string& bytes) {
        const std::string path = stage_.Path() + "/result.tmp";
        plat::WriteFileAtomic(path, bytes, false);
        return path;
    }
    // Copies the records' memory as it stands, padding included. R must therefore be plain data
    // laid out exactly as the reader expects it in the file.
    template <typename R> static std::string Bytes(const std::vector<R>& records) {
        return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(R));
    }
};

TEST_F(OptionScreenTest, AddOneMonthKeepsTheDayWithinTheNewMonth) {
    struct Case {
        PACKTIME from, to;
    };
    // The clamped cases cover both century rules: 2000 is a leap year and gives 29 February, 2100
    // is not and gives 28 February. The hour and minute carry over unchanged.
    const std::vector<Case> cases = {
        {MakePackedTime(2025, 1, 31, 14, 30), MakePackedTime(2025, 2, 28, 14, 30)},
        {MakePackedTime(2024, 1, 31, 9, 5), MakePackedTime(2024, 2, 29, 9, 5)},
        {MakePackedTime(2000, 1, 30), MakePackedTime(2000, 2, 29)},
        {MakePackedTime(2100, 1, 30), MakePackedTime(2100, 2, 28)},
        {MakePackedTime(2025, 12, 15, 23, 59), MakePackedTime(2026, 1, 15, 23, 59)},
        {MakePackedTime(2025, 3, 31), MakePackedTime(2025, 4, 30)},
        {MakePackedTime(2025, 13, 1), MakePackedTime(2025, 13, 1)}, // not a date: unchanged
        {MakePackedTime(2025, 5, 0), MakePackedTime(2025, 5, 0)},
        {MakePackedTime(2025, 5, 3, 24, 0), MakePackedTime(2025, 5, 3, 24, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionScreen::AddOneMonth(c.from), c.to) << std::hex << c.from;
    // "近三月" on 30 November reaches the end of February.
    PACKTIME t = MakePackedTime(2027, 11, 30, 10, 0);
    // Each step starts from the previous result: 30 November, 30 December, 30 January, then 29
    // February because 2028 is a leap year.
    for (int i = 0; i < 3; ++i)
        t = OptionScreen::AddOneMonth(t);
    EXPECT_EQ(t, MakePackedTime(2028, 2, 29, 10, 0));
}

// Levels count strikes on each side of the price. A strike equal to the price is kept in addition
// to them, and a count larger than the series simply keeps all there is.
TEST_F(OptionScreenTest, AtTheMoneyLevelsKeepStrikesAroundTheUnderlyingsPrice) {
    struct Case {
        uint32_t price; // the SSE 50, raw
        int levels;
        std::set<std::string> kept;
    };
    // Raw prices carry two decimals, so 300000 is 3000.00. At 3050.00 no strike equals the price,
    // and one level leaves just 3000 below and 3100 above.
    const std::vector<Case> cases = {
        {300000, 1, {"C2900", "P2900", "C3000", "P3000", "C3100", "P3100"}},
        {305000, 1, {"C3000", "P3000", "C3100", "P3100"}},
        {300000, 0, {"C3000", "P3000"}},
        {300000,
         5,
         {"C2800", "P2800", "C2900", "P2900", "C3000", "P3000", "C3100", "P3100", "C3200", "P3200"}},
    };
    for (const Case& c : cases) {
        Quote(Stock(1000, "000016")).last = c.price;
        OptionScreen s;
        s.Criteria.AtmLevels = c.levels;
        s.FilterSeries(Series("HO", "HO2509"), Underlying("HO", "HO2509"));
        EXPECT_EQ(Kept(s), c.kept) << c.price << " " << c.levels;
    }
    // The previous settlement is cleared along with the last price so that it cannot stand in for
    // it.
    Quote(Stock(1000, "000016")).last = 0;
    Quote(Stock(1000, "000016")).prevSettle = 0;
    OptionScreen none;
    none.Criteria.AtmLevels = 1;
    none.FilterSeries(Series("HO", "HO2509"), Underlying("HO", "HO2509"));
    EXPECT_TRUE(none.Candidates.empty()) << "no price, no strikes around it";
}

TEST_F(OptionScreenTest, MonthsCallsPutsAndMoneyness) {
    const std::vector<std::string> io = {"IO"};
    PACKTIME expiry = 0;
    // The limit rows are built from the series' own expiry, so they hold whatever date the
    // calculator works out for IO2509.
    ASSERT_TRUE(GetOptionsCalculator()->GetSeriesExpireDate("IO", "IO2509", expiry));
    struct Case {
        const char* name;
        int month, callPut, value;
        PACKTIME limit;
        size_t count;
    };
    // Twenty is two months of five strikes, each with a call and a put. Month mode 0 ignores the
    // limit, which is why a limit of 0 still keeps everything. In mode 1 the limit day itself
    // counts, so IO2509 stays while IO2512 expires too late. The day field of a packed time starts
    // at bit 11, so subtracting 1u << 11 moves the limit back one day.
    const std::vector<Case> cases = {
        {"all", 0, 0, 0, 0, 20},
        {"calls", 0, 1, 0, 0, 10},
        {"puts", 0, 2, 0, 0, 10},
        {"neither", 0, 3, 0, 0, 0},
        {"expiring by the limit", 1, 0, 0, expiry, 10},
        {"a day too early", 1, 0, 0, expiry - (1u << 11), 0},
        // The CSI 300 at 4600.00: calls 4400 and 4500, puts 4700 and 4800, twice over.
        {"in the money", 0, 0, 1, 0, 8},
        {"calls in the money", 0, 1, 1, 0, 4},
    };
    for (const Case& c : cases) {
        OptionScreen s;
        s.Criteria.MonthMode = c.month;
        s.Criteria.ExpiryLimit = c.limit;
        s.Criteria.CallPutMode = c.callPut;
        s.Criteria.ValueMode = c.value;
        s.BuildCandidates(io);
        size_t n = 0;
        for (const auto& [key, cand] : s.Candidates)
            n += cand.options.size();
        EXPECT_EQ(n, c.count) << c.name;
        // CandidateCount includes one for each underlying besides the options, because underlyings
        // are requested too and the batches are cut from that total.
        EXPECT_EQ(s.CandidateCount, static_cast<int>(n + s.Candidates.size())) << c.name;
    }
}

// An option passes when its volume or open interest divided by the underlying's is strictly above
// the ratio. In these rows a ratio of -2 excludes nothing.
TEST_F(OptionScreenTest, ActivityAndPremiumTests) {
    const STKPTR csi = Stock(1000, "000300");
    Quote(csi).volume = 1000;
    Quote(csi).openInterest = 0;
    const std::vector<STKPTR> options = Series("IO", "IO2509");
    struct Case {
        const char* name;
        float volume, oi;
        int value;
        float premium;
        std::function<void()> arrange;
        size_t passed;
    };
    // The rows share the quotes and run in order. The last one wipes the underlying's prices, so a
    // row that needs a premium has to come before it.
    const std::vector<Case> cases = {
        {"volume 0%: every option that traded", 0.0f, -2, 0, 0,
         [&] {
             for (const STKPTR& o : options)
                 Quote(o).volume = 0;
             // Against the underlying's 1000 these give 0.001 and 0.003, both above 0. The
             // untraded options stand at exactly 0 and fail.
             Quote(options[0]).volume = 1;
             Quote(options[1]).volume = 3;
         },
         2},
        {"volume equal to the ratio fails", 0.5f, -2, 0, 0,
         [&] {
             // 10 / 20 is exactly 0.5 and fails, while the one option at 11 / 20 = 0.55 passes.
             Quote(csi).volume = 20;
             for (const STKPTR& o : options)
                 Quote(o).volume = 10;
             Quote(options[2]).volume = 11;
         },
         1},
        {"open interest above the ratio", -2, 0.5f, 0, 0,
         [&] {
             Quote(csi).openInterest = 100;
             for (const STKPTR& o : options)
                 Quote(o).openInterest = 50;
             Quote(options[3]).openInterest = 51;
         },
         1},
        {"premium below the limit", -2, -2, 2, 1000.0f, [] {}, options.size()},
        {"no premium without the underlying's price", -2, -2, 2, 1000.0f,
         [&] { Quote(csi).last = Quote(csi).prevClose = Quote(csi).prevSettle = 0; }, 0},
    };
    for (const Case& c : cases) {
        c.arrange();
        OptionScreen s;
        s.Criteria.VolumeRatio = c.volume;
        s.Criteria.OpenInterestRatio = c.oi;
        s.Criteria.ValueMode = c.value;
        s.Criteria.PremiumLimit = c.premium;
        // The candidate is built by hand from the whole month, so only the activity and premium
        // tests decide what reaches Results.
        ScreenCandidate cand{csi, options};
        s.TestActivity(cand);
        EXPECT_EQ(s.Results.size(), c.passed) << c.name;
    }
}

TEST_F(OptionScreenTest, CandidatesAreAskedForInBatchesOfFiveHundred) {
    OptionScreen s;
    // One option repeated 1199 times is enough, since batches are cut by position and duplicates
    // are not merged. With the underlying that makes 1200 entries: 500, 500 and 200.
    std::vector<STKPTR> many(1199, Option("IO2509", true, 4600));
    s.Candidates[1] = {Stock(1000, "000300"), many};
    // Set by hand because BuildCandidates, which normally keeps this count, is not run here.
    s.CandidateCount = 1200;
    EXPECT_EQ(s.CandidateBatch(0).size(), 500u);
    EXPECT_EQ(s.CandidateBatch(1).size(), 500u);
    EXPECT_EQ(s.CandidateBatch(2).size(), 200u);
    EXPECT_TRUE(s.CandidateBatch(3).empty());
    const STKPTR u = Stock(1000, "000300");
    // A requested security is packed with the market in the low 16 bits and the index above them.
    EXPECT_EQ(s.CandidateBatch(0).front(), static_cast<uint32_t>(u.market) | static_cast<uint32_t>(u.index)
                                                                                 << 16)
        << "each underlying comes before its options";

    // Only neighbouring repeats are merged. The two IO months give one entry, HO gives the second,
    // and the later IO gives a third because HO stands between.
    s.BuildUnderlyings({"IO", "HO", "IO"});
    ASSERT_EQ(s.Underlyings.size(), 3u) << "IO's months share the CSI 300: one entry, again after HO";
    EXPECT_EQ(s.Underlyings[0].GetKey(), u.GetKey());
    EXPECT_EQ(s.Underlyings[1].GetKey(), Stock(1000, "000016").GetKey());
}

TEST_F(OptionScreenTest, AnswersReachOnlyQuotesTheyFit) {
    const STKPTR a = Option("IO2509", true, 4600), b = Option("IO2509", false, 4600);
    // Both prices start at 11, a value no record carries, so a field left alone can be told from
    // one that was written.
    Quote(a).last = Quote(a).prevSettle = 11;
    Quote(b).volume = 5;
    Quote(b).openInterest = 7;
    const int16_t code = 2301;
    // A zero field means no figure and leaves the quote as it is, so the second record keeps the
    // last price of 123. The negative price voids its whole record: the 900 beside it is not
    // stored and the settlement stays 456.
    const std::vector<ScreenPriceRecord> prices = {
        {code, a.index, 123, 0},   // the last price only
        {code, a.index, 0, 456},   // the previous settlement only
        {code, 9999, 777, 777},    // no such security
        {2999, a.index, 888, 888}, // no such market
        {code, a.index, -5, 900},  // not a price
    };
    // The return value counts the records that were stored, here two of five. The second argument
    // is the data code that selects the record layout: 10 for prices, 7 for volume, 59 for open
    // interest.
    EXPECT_EQ(OptionScreen::ReadResultFile(File(Bytes(prices)), 10), 2);
    EXPECT_EQ(Quote(a).last, 123u);
    EXPECT_EQ(Quote(a).prevSettle, 456u);

    const std::vector<ScreenVolumeRecord> volumes = {{code, b.index, 42.0}, {code, b.index, -1.0}};
    EXPECT_EQ(OptionScreen::ReadResultFile(File(Bytes(volumes)), 7), 1);
    EXPECT_EQ(Quote(b).volume, 42.0);
    const std::vector<ScreenOpenInterestRecord> ois = {{code, b.index, 70}, {code, b.index, -3}};
    EXPECT_EQ(OptionScreen::ReadResultFile(File(Bytes(ois)), 59), 1);
    EXPECT_EQ(Quote(b).openInterest, 70u);

    // One byte short, the size no longer divides by the record size. Such a file is refused with
    // -1, which a caller can tell from a count of zero.
    std::string cut = Bytes(ois);
    cut.pop_back();
    EXPECT_EQ(OptionScreen::ReadResultFile(File(cut), 59), -1) << "not a whole number of records";
    EXPECT_EQ(Quote(b).openInterest, 70u);
    EXPECT_EQ(OptionScreen::ReadResultFile(stage_.Path() + "/none.tmp", 10), -1);
    EXPECT_EQ(OptionScreen::ReadResultFile(File(Bytes(ois)), 11), -1) << "no such data code";
}

TEST_F(OptionScreenTest, ResultsGoIntoAUserBlockOnceEach) {
    plat::WriteFileAtomic(std::string(UserDataPath) + "blocks.ini",
                          "[FileInfo]\r\nVersion=1\r\n\r\n[mine]\r\n");
    // The cached ini content has to be dropped before Reload, or the file just written might not
    // be the one that is read.
    plat::IniFlushCache();
    TBlockGroup::Reload();
    BLOCKINFO* mine = TBlockGroup::FindBlockByName("mine");
    ASSERT_NE(mine, nullptr);
    const std::vector<STKPTR> options = Series("IO", "IO2509");
    OptionScreen s;
    s.Results = {options[0], options[1]};
    int id = -1;
    ASSERT_TRUE(s.SaveResultBlock(mine->blockId, "mine", &id));
    EXPECT_EQ(id, mine->blockId);
    s.Results = {options[1], options[2]};
    ASSERT_TRUE(s.SaveResultBlock(mine->blockId, "mine", &id));
    // The second save brings options 1 and 2. Option 1 is already a member, so only option 2 is
    // appended, at zero-based position 2.
    ASSERT_EQ(mine->Count(), 3) << "a member is added once";
    EXPECT_EQ(mine->members[2].index, options[2].index);
    EXPECT_EQ(mine->members[2].position, 2);

    // A new block joins the user group and is written to the user's file.
    ASSERT_TRUE(s.SaveResultBlock(-1, plat::Utf8ToGbk("筛选结果"), &id));
    BLOCKINFO* made = TBlockGroup::FindBlock(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, BLOCK_USER);
    EXPECT_EQ(made->Count(), 2);
    plat::IniFlushCache();
    TBlockGroup::Reload();
    ASSERT_NE(TBlockGroup::FindBlockByName(plat::Utf8ToGbk("筛选结果").c_str()), nullptr)
        << "kept in blocks.ini";

    // A full block takes no more.
    BLOCKINFO* full = TBlockGroup::FindBlockByName("mine");
    // Only the count is raised, which is enough to make the block full. Option 4 is not yet a
    // member, so the limit alone keeps it out, and the save still reports success.
    full->memberCount = static_cast<int16_t>(kMaxBlockMembers);
    s.Results = {options[4]};
    EXPECT_TRUE(s.SaveResultBlock(full->blockId, "mine", &id));
    EXPECT_EQ(full->Count(), kMaxBlockMembers);
    s.Results.clear();
    EXPECT_FALSE(s.SaveResultBlock(full->blockId, "mine", &id)) << "nothing to store";
}

} // namespace
