// The options subsystem against the local info and push servers on loopback, installed as the program
// installs it: the login downloads every option market's option.xml into the market folders, the
// data centre built after the market load holds the chains of the simulated option universe, and
// the push server's extended records fill each option with its expiry, volatilities and Greeks,
// which match an independent Black-76 at the prices the client saw.
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/pushserver/PushServer.h"
#include "Black76Check.h"
#include "OptionModel.h"
#include "OptionsFixture.h"
#include "app/OptionsInstall.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/DataIO.h"
#include "network/InfoDownloads.h"
#include "network/NetConfig.h"
#include "network/PushServices.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"

#include <chrono>
#include <set>

namespace {

constexpr int kDay = 20240607; // a Friday
const char* const kUser = "demo";

// What the client held when an option's figures arrived.
struct Arrival {
    STKPTR option;
    double optionPrice = 0, underlyingPrice = 0;
    OptionsData record;
};

int DaysBetween(int fromYmd, int toYmd) {
    using namespace std::chrono;
    auto day = [](int ymd) {
        return sys_days(year(ymd / 10000) / month(static_cast<unsigned>(ymd / 100 % 100)) /
                        static_cast<unsigned>(ymd % 100));
    };
    return static_cast<int>((day(toYmd) - day(fromYmd)).count());
}

class OptionsNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Setting.ini", "Trading.ini", "UserPath.ini"}) {
            std::string data;
            plat::ReadWholeFile(RepoCfg(name), &data);
            stage_.WriteCfg(name, data);
        }
        SetNetUserDataPath(stage_.Path() + "/user/");
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        notify_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_DATA_NOTIFY && (w & 0xFFFF) == (DATA_QUOTE & 0xFFFF))
                quoted_.insert(reinterpret_cast<const QZMSGPKG*>(l)->stock.GetKey() & 0xFFFF00FFu);
            return plat::LResult(0);
        });
        SetNetMainFrame(notify_);
        InstallOptions();
        // Every extended record ends with Vega: then the record holds all of the record's figures.
        auto store = GetPushServices().setOptionsField;
        GetPushServices().setOptionsField = [this, store](const STKPTR& s, const void* v, uint16_t f,
                                                          int size) {
            store(s, v, f, size);
            if (f == OPTFIELD_VEGA) Record(s);
        };

        auto registry = std::make_shared<sim::SessionRegistry>();
        sim::InfoDataConfig dc;
        dc.ymd = kDay;
        Configure(dc);
        data_ = std::make_shared<sim::InfoData>(dc);
        sim::InfoServerConfig ic;
        ic.port = 0;
        ic.sessions = registry;
        ic.data = data_;
        sim::InfoAccount a;
        a.name = kUser;
        a.password = "pw";
        for (const auto& m : data_->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        ic.accounts = {a};
        info_ = std::make_unique<sim::InfoServer>(ic);
        ASSERT_TRUE(info_->Start());
        sim::PushServerConfig pc;
        pc.port = 0;
        pc.sessions = registry;
        // The info server's market, standing still in the morning session of the day.
        pc.market = std::shared_ptr<const sim::MarketModel>(data_, &data_->Model());
        pc.clock = sim::SimClock::At(kDay, 100000, 0.0);
        pc.quotesPerSecond = 3000;
        pc.optionEvery = 2;
        pc.compression = sim::PushCompression::Mixed;
        push_ = std::make_unique<sim::PushServer>(pc);
        ASSERT_TRUE(push_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", info_->Port(), ".\\server.ini");
        plat::IniWriteInt("Server", "Port2", push_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", kUser, NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
    }
    void TearDown() override {
        push_.reset();
        info_.reset();
        io_.reset();
        GetPushServices() = PushServices();
        GetFrameSeams() = FrameSeams();
        GetOptionQueries() = OptionQueries();
        DataCenter::Release();
        DataCenter::SetFactory(DC_OPTIONS, nullptr);
        CalcCenter::Release();
        SetNetMainFrame(0);
        plat::DestroyWindow(notify_);
        DestroySocketWindow();
        plat::IniFlushCache();
        ClearMarkets();
    }

    // Files the info server serves beyond its defaults.
    virtual void Configure(sim::InfoDataConfig& config) {}
    // The login thread's steps: the info login with its downloads, the market load, the data centres.
    void Login() {
        TNormalClnt client;
        ASSERT_EQ(client.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client.GetErrorText());
        ASSERT_EQ(client.DownloadSystemFiles(0), 0);
        InfoMarketDownloader downloader(&client);
        InfoDownloader = &downloader;
        io_ = std::make_unique<TDataIO>(0);
        InfoDownloader = nullptr;
        ASSERT_EQ(MarketTable.loadState.error, 0);
        DataCenter::Instance()->Init(0);
    }
    void Record(const STKPTR& option) {
        const OptionsCalculator& c = *GetOptionsCalculator();
        const STKINFO* info = option.GetInfo();
        const STKINFO* u = c.GetUnderlyingOf(option);
        const OptionsData* d = GetOptionsDataCenter()->GetOptionsData(option);
        if (!info || !u || !d) return;
        Arrival a;
        a.option = option;
        a.optionPrice = static_cast<double>(option.GetQuote()->last) / info->divisor;
        a.underlyingPrice = static_cast<double>(STKPTR(u).GetQuote()->last) / u->divisor;
        a.record = *d;
        arrivals_.push_back(a);
    }
    static EArray<STKMS>* ListOf(const std::vector<STKPTR>& v) {
        auto* a = new EArray<STKMS>(16);
        for (const STKPTR& s : v)
            a->Add(STKMS(s));
        return a;
    }
    static uint32_t Key(const STKPTR& s) { return s.GetKey() & 0xFFFF00FFu; }

    StageDir stage_;
    plat::WndHandle notify_ = 0;
    std::shared_ptr<sim::InfoData> data_;
    std::unique_ptr<sim::InfoServer> info_;
    std::unique_ptr<sim::PushServer> push_;
    std::unique_ptr<TDataIO> io_;
    std::set<uint32_t> quoted_;
    std::vector<Arrival> arrivals_;
};

TEST_F(OptionsNetTest, DefinitionFilesChainsAndLiveGreeksFromTheServers) {
    Login();
    // Each option market's definitions arrived in the folder of its underlyings' market.
    for (const char* market : {"SQS", "DSS", "ZSS", "SH"})
        EXPECT_FALSE(stage_.Read(stage_.MarketFile(market, "option.xml")).empty()) << market;
    OptionsDataCenter& center = *GetOptionsDataCenter();
    EXPECT_EQ(center.ParserCount(), 4u);

    // The chains of the simulated universe: every option, each futures product with three months and
    // each index product with four, every series of nine strikes as calls and puts.
    size_t simulated = 0;
    for (const sim::MarketDef& m : data_->Market().Markets())
        for (const sim::Instrument& in : m.instruments)
            simulated += in.kind == sim::InstrumentKind::Option;
    EXPECT_EQ(center.OptionCount(), simulated);
    const OptionsCalculator& calc = *GetOptionsCalculator();
    std::vector<std::string> futures = calc.GetUnderlyingNamesOfCategory(OPTION_FUTURES);
    EXPECT_EQ(futures.size(), 6u);
    EXPECT_EQ(calc.GetUnderlyingNamesOfCategory(OPTION_INDEX), (std::vector<std::string>{"HO", "IO"}));
    for (const std::string& name : calc.GetUnderlyingNames()) {
        std::vector<std::string> months = calc.GetMonthsOf(name);
        EXPECT_EQ(months.size(), name == "IO" || name == "HO" ? 4u : 3u) << plat::GbkToUtf8(name);
        for (const std::string& month : months) {
            std::vector<STKPTR> series = calc.GetSeriesOptions(name, month);
            EXPECT_EQ(series.size(), 18u) << plat::GbkToUtf8(month);
            EXPECT_NE(calc.GetSeriesUnderlying(name, month), nullptr);
        }
    }

    // The nearest month of every product with its underlying; the underlyings stream first, so that
    // the options' figures are computed at prices the client has seen.
    std::vector<STKPTR> underlyings, options;
    for (const std::string& name : calc.GetUnderlyingNames()) {
        const std::string month = calc.GetMonthsOf(name).front();
        underlyings.emplace_back(calc.GetSeriesUnderlying(name, month));
        for (const STKPTR& o : calc.GetSeriesOptions(name, month))
            options.push_back(o);
    }
    TRealDataClnt push;
    ASSERT_TRUE(push.ConnectAndLogin(kUser));
    ASSERT_EQ(push.Subscribe(ListOf(underlyings), static_cast<int>(underlyings.size())), 0);
    ASSERT_TRUE(plat::RunUntil(
        [&] {
            for (const STKPTR& u : underlyings)
                if (!quoted_.count(Key(u))) return false;
            return true;
        },
        20000));
    std::vector<STKPTR> all = underlyings;
    all.insert(all.end(), options.begin(), options.end());
    ASSERT_LE(all.size(), 256u);
    ASSERT_EQ(push.Subscribe(ListOf(all), static_cast<int>(options.size())), 0);
    auto covered = [&] {
        std::set<uint32_t> seen;
        for (const Arrival& a : arrivals_)
            seen.insert(Key(a.option));
        return seen.size();
    };
    ASSERT_TRUE(plat::RunUntil([&] { return covered() == options.size(); }, 30000))
        << covered() << " of " << options.size() << " options have figures";
    EXPECT_EQ(push.Stats().unknownStock, 0u);

    int solved = 0;
    for (const Arrival& a : arrivals_) {
        const OptionsData& d = a.record;
        const STKINFO& info = *a.option.GetInfo();
        SCOPED_TRACE(info.code);
        const sim::MarketDef& m = data_->Market().Markets()[a.option.market];
        const sim::Instrument& in = m.instruments[a.option.index];
        // Terms: the pushed expiry confirmed, the exchange's style, the unit from option.xml.
        DATETIME expiry{};
        expiry.FromPackTime(d.ExpireDate);
        const int expiryYmd = static_cast<int>(expiry.Ymd());
        EXPECT_EQ(d.ExpireDateConfirmed, 1);
        EXPECT_EQ(expiryYmd, sim::OptionExpiryYmd(m.code, in.expiryYm));
        EXPECT_EQ(d.ExerciseStyle, m.code == 2301 ? EXERCISE_EUROPEAN : EXERCISE_AMERICAN);
        EXPECT_EQ(d.ExerciseEndDate, d.ExpireDate);
        EXPECT_EQ(d.ExerciseBeginDate, m.code == 2301 ? d.ExpireDate : 0u);
        EXPECT_EQ(d.ExerciseRatio, m.code == 2301 ? 1 : in.multiplier);
        EXPECT_GT(d.HistoricalVolatility, 1.0);
        EXPECT_LT(d.HistoricalVolatility, 100.0);

        // Greeks: Black-76 at the prices the client held, the pushed volatility and expiry.
        double strike = 0;
        ASSERT_TRUE(calc.GetStrike(a.option, strike));
        EXPECT_DOUBLE_EQ(strike, in.strike);
        const double years = std::max(1, DaysBetween(kDay, expiryYmd)) / 365.0;
        const double vol = d.ImpliedVolatility / 100;
        const bool call = d.CallPut == OPTION_CALL;
        const Black76Check c =
            Black76CheckFigures(a.underlyingPrice, strike, years, sim::kOptionRiskFreeRate, vol, call);
        const double scale = a.underlyingPrice;
        EXPECT_NEAR(d.Delta, c.delta, 1e-5);
        EXPECT_NEAR(d.Gamma, c.gamma, 1e-3 * c.gamma + 1e-7 / scale); // finite-difference noise
        EXPECT_NEAR(d.Vega, c.vega, 1e-4 * c.vega + 1e-9 * scale);
        EXPECT_NEAR(d.Theta, c.theta, 1e-4 * std::abs(c.theta) + 1e-9 * scale);
        EXPECT_NEAR(d.Rho, c.rho, 1e-4 * std::abs(c.rho) + 1e-9 * scale);
        // Where the price has a volatility, the pushed one gives back the price.
        if (vol > sim::kMinVolatility * 1.001 && vol < sim::kMaxVolatility * 0.999) {
            ++solved;
            EXPECT_NEAR(c.price, a.optionPrice, 1e-6 * scale);
        }
    }
    EXPECT_GT(solved, 0);

    // The quote list's option columns read the same record.
    double delta = 0;
    const STKPTR first = arrivals_.back().option;
    ASSERT_TRUE(GetOptionQueries().figure(first, COL_MONEYNESS, &delta));
    EXPECT_EQ(delta, GetOptionsDataCenter()->GetOptionsData(first)->Delta);
}

// A server that names folders of its choosing in its option file names.
class OptionFileNamesTest : public OptionsNetTest {
protected:
    void Configure(sim::InfoDataConfig& config) override {
        const uint32_t date = kDay * 100u + 8;
        const std::string xml = "<Root><List><Item Code=\"cu2407\" T3003=\"0\"/></List></Root>";
        config.files["sysdnlst.ini"] =
            sim::ServedFile{"[SYSCFG]\r\n1=NOPE_option.xml\r\n2=sqs_extra_option.xml\r\n3=DSS_option.xml\r\n"
                            "4=.._option.xml\r\n",
                            date};
        for (const char* name :
             {"NOPE_option.xml", "sqs_extra_option.xml", "DSS_option.xml", ".._option.xml"})
            config.files[name] = sim::ServedFile{xml, date};
    }
};

TEST_F(OptionFileNamesTest, OptionFilesReachOnlyTheFoldersOfListedMarkets) {
    TNormalClnt client;
    ASSERT_EQ(client.ConnectAndLogin(0), LINK_OK);
    ASSERT_EQ(client.DownloadSystemFiles(0), 0);
    EXPECT_EQ(stage_.Read(stage_.MarketFile("DSS", "option.xml")),
              "<Root><List><Item Code=\"cu2407\" T3003=\"0\"/></List></Root>");
    // A name of more parts than market and "option.xml" is no option file the program reads: refused.
    EXPECT_TRUE(stage_.Read(stage_.MarketFile("SQS", "extra")).empty());
    // A market the table does not list gets no folder, and its file is not kept anywhere.
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/user/data/NOPE"));
    EXPECT_TRUE(stage_.Read(stage_.Cfg("NOPE_option.xml")).empty());
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/user/option.xml"));
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/user/data/option.xml"));
}

} // namespace
