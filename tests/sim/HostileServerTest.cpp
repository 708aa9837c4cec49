// The program against a hostile info server that speaks the protocol: a configuration file far too big,
// endless and oversized multi-packet replies, replies that stall during the login, and history replies
// out of turn. Each ends with its message, the memory stays bounded and the files already there stay
// as they were.
#include "../../sim/common/WmcEncoder.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../marketdata/MarketFixture.h"
#include "../network/LoginSupport.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketFiles.h"
#include "network/InfoDispatch.h"
#include "network/InfoFiles.h"
#include "network/LoginRecords.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "network/gui/Clntrght.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kServedDay = 20240607;

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is a high-water mark that never
// falls: the difference between two calls shows only growth beyond the earlier peak.
int64_t PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

bool Pump(const std::function<bool()>& done, int ms = 30000) {
    return PumpUntil(done, ms);
}

// True when any recorded refusal contains the text. The records pile up until ClearNetRefusals, so
// a test with several rounds must clear them in between.
bool Refused(const std::string& part) {
    for (const std::string& r : NetRefusals())
        if (r.find(part) != std::string::npos) return true;
    return false;
}

std::string AllRefusals() {
    std::string all;
    for (const std::string& r : NetRefusals())
        all += r + "\n";
    return all;
}

// The file name fills the first 32 bytes of a request. A shorter body gives an empty string, which
// equals none of the file names the scripts look for.
std::string CfgName(const Bytes& request) {
    return request.size() >= 32 ? FieldText(reinterpret_cast<const char*>(request.data()), 32) : "";
}

// A configuration-file reply packet: the 48-byte request header with the total size, then data.
Bytes CfgPacket(const std::string& name, uint32_t total, size_t dataBytes) {
    // The name starts at byte 0 and is cut to 31 characters, so a zero always ends it; the total
    // goes to byte 32 and the date to byte 36. The total is only what the packet claims and need
    // not match dataBytes.
    Bytes b(48, 0);
    std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 31));
    std::memcpy(b.data() + 32, &total, 4);
    // The day with two more digits: 20240607 * 100 + 9 = 2024060709, which still fits in 32
    // unsigned bits.
    uint32_t date = kServedDay * 100u + 9;
    std::memcpy(b.data() + 36, &date, 4);
    // Only the bytes after the header are filled with 'x'; resize leaves the first 48 as they are.
    b.resize(48 + dataBytes, 'x');
    return b;
}

sim::InfoDataConfig DataConfig() {
    sim::InfoDataConfig c;
    c.ymd = kServedDay;
    uint32_t date = kServedDay * 100u + 9;
    for (const char* name : {"daylight.ini", "holiday.ini", "exwkday.ini", "FridayEx.ini", "TimeZone.ini"}) {
        std::string data;
        plat::ReadWholeFile(RepoCfg(name), &data);
        c.files[name] = sim::ServedFile{data, date};
    }
    // The list names four of the five files above; TimeZone.ini is served without being listed.
    c.files["sysdnlst.ini"] = sim::ServedFile{
        "[SYSCFG]\r\n1=daylight.ini\r\n2=holiday.ini\r\n3=exwkday.ini\r\n4=FridayEx.ini\r\n", date};
    return c;
}

// Runs the real login against a server in the same process. The steps, the queue, the clients, the
// message box hook and the markets are global, so whatever SetUp or a test changes there has to be
// put back in TearDown, or it reaches the next test.
class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Setting.ini", "Trading.ini", "UserPath.ini"}) {
            std::string data;
            plat::ReadWholeFile(RepoCfg(name), &data);
            stage_.WriteCfg(name, data);
        }
        SetNetUserDataPath(stage_.Path() + "/user/");
        SetNetCommandLine({});
        SetPasswordKeyFile(stage_.Path() + "/key");
        InstallPasswordDecoder();
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        // Steps() hands out shared state, so the copy is taken before the first change and written
        // back in TearDown.
        saved_ = Steps();
        Steps().makePushClient = {}; // the info link alone
        // Answers each message box with OK at once, so no box waits for a user and holds up the
        // test.
        plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return plat::IDOK; });
        window_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_LOGIN_FAILED) {
                // The message passes ownership of the text in w, so the unique_ptr frees it when
                // the handler ends. The text arrives in GBK and is kept as UTF-8 to compare with
                // the literals here; a null pointer becomes an empty string.
                std::unique_ptr<char[]> text(reinterpret_cast<char*>(w));
                failedText_ = text ? plat::GbkToUtf8(text.get()) : "";
                failedCode_ = static_cast<int>(l);
            }
            if (msg == WM_LOGIN_DONE) done_ = true;
            return plat::LResult(0);
        });
        ClearNetRefusals();
    }
    void TearDown() override {
        // The login thread goes first, before its steps are restored and the window it was given
        // is destroyed. The server goes after the clients connected to it.
        thread_.reset();
        Steps() = saved_;
        DeleteInfoClient();
        DeletePushClient();
        ReleaseLoginData();
        AttachInfoClient(nullptr);
        ResetQueue();
        plat::DestroyWindow(window_);
        server_.reset();
        DestroySocketWindow();
        plat::SetMessageBoxHook({});
        SetPasswordKeyFile("");
        SetPasswordDecoder({});
        plat::IniFlushCache();
        ClearMarkets();
    }

    // The local info server with the simulated market, whose replies the script may replace.
    void StartServer(sim::InfoFault fault = sim::InfoFault::None) {
        // The market data is built once and kept for later servers of the same test. With
        // serveMarket_ false it stays null, and the account then gets rights for market 2000
        // alone.
        if (serveMarket_ && !data_) data_ = std::make_shared<sim::InfoData>(DataConfig());
        sim::InfoServerConfig config;
        // Port 0 lets the system choose a free port. The real number is known only after Start,
        // which is why server.ini is written below it.
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "demo123";
        if (data_)
            for (const auto& m : data_->Market().Markets())
                a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        else
            a.classRights = {{2000, 0xFFFFFFFFu}};
        config.accounts = {a};
        config.data = data_;
        config.fault = fault;
        // The fault strikes once, so a second login to the same server can go through.
        config.faultCount = 1;
        // Runs for each request and looks up script_ afresh, so a script set later takes effect on
        // a running server. False, also when no script is set, leaves the reply to the server. The
        // lock is held while the script runs, so a script must not call Script itself: the mutex
        // is not recursive.
        config.script = [this](uint8_t type, const Bytes& body, std::vector<Bytes>* frames) {
            std::lock_guard<std::mutex> lock(scriptMutex_);
            return script_ && script_(type, body, frames);
        };
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        WriteProtectedPassword("Server", "Password", "demo123", NetUserServerIni());
    }
    void Script(std::function<bool(uint8_t, const Bytes&, std::vector<Bytes>*)> fn) {
        std::lock_guard<std::mutex> lock(scriptMutex_);
        script_ = std::move(fn);
    }
    // The login as the login window starts it; true when it ended (done or failed) in time.
    bool RunLogin() {
        done_ = false;
        // Failure codes count from 0 up, so -1 means no failure has arrived. Both flags are reset
        // before the thread starts, or an earlier result would end the wait at once.
        failedCode_ = -1;
        thread_ = std::make_unique<LoginThread>(window_, false);
        thread_->Start();
        return Pump([this] { return done_ || failedCode_ >= 0; }, 60000);
    }
    // Walks the folders below cfg as well and gives paths relative to it, sorted because directory
    // iteration has no fixed order.
    std::vector<std::string> CfgFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(stage_.Path() + "/cfg"))
            names.push_back(std::filesystem::relative(e.path(), stage_.Path() + "/cfg").string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first and so destroyed last: the folder outlives the server and the login thread
    // that work in it.
    StageDir stage_;
    bool serveMarket_ = true; // the simulated market behind the server's replies
    std::shared_ptr<sim::InfoData> data_;
    std::unique_ptr<sim::InfoServer> server_;
    // Guards script_, which the test replaces while the server may be calling it.
    std::mutex scriptMutex_;
    std::function<bool(uint8_t, const Bytes&, std::vector<Bytes>*)> script_;
    LoginSteps saved_;
    plat::WndHandle window_ = 0;
    std::unique_ptr<LoginThread> thread_;
    bool done_ = false;
    int failedCode_ = -1;
    std::string failedText_;
};

TEST_F(HostileServerTest, OversizedConfigurationFileIsRefusedBeforeAnythingIsWritten) {
    const std::string kept = "[Holiday]\r\nSQS=20240610\r\n";
    stage_.WriteCfg("holiday.ini", kept);
    StartServer();
    // The server declares 64 MiB and serves whatever part is asked for, packet after packet.
    std::atomic<int> asked{0};
    Script([&](uint8_t type, const Bytes& body, std::vector<Bytes>* frames) {
        if (type != 206 || CfgName(body) != "holiday.ini") return false;
        ++asked;
        // Four packets of 8000 data bytes answer each request, far short of the declared 64 << 20
        // = 67108864 bytes. A client that believed the total would have to keep asking for more.
        for (uint8_t i = 0; i < 4; ++i)
            frames->push_back(sim::InfoServer::Frame(206, CfgPacket("holiday.ini", 64u << 20, 8000), 4, i));
        return true;
    });
    const int64_t rssBefore = PeakRssMb();
    ASSERT_TRUE(RunLogin());
    EXPECT_TRUE(done_) << failedText_; // a file too big fails its own download only
    EXPECT_TRUE(Refused("configuration file holiday.ini refused: 67108864 bytes, over the limit of 4194304"))
        << AllRefusals();
    // A single request shows that the declared total alone was enough to give up; no second part
    // was asked for.
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(stage_.Read(stage_.Cfg("holiday.ini")), kept);
    // The link stayed in step: the files after it arrived whole, and no temporary file is left.
    std::string exwkday;
    plat::ReadWholeFile(RepoCfg("exwkday.ini"), &exwkday);
    EXPECT_EQ(stage_.Read(stage_.Cfg("exwkday.ini")), exwkday);
    for (const std::string& name : CfgFiles())
        EXPECT_EQ(name.find(".tmp~"), std::string::npos) << name;
    // The bound is half the declared size, so a buffer of 64 MiB that was really filled would
    // show.
    EXPECT_LT(PeakRssMb() - rssBefore, 32);
}

TEST_F(HostileServerTest, EndlessMultiPacketReplyEndsTheLoginWithItsMessage) {
    StartServer();
    std::string memberFile;
    // rfind with position 0 tests only the start of the name, so this skips names beginning with
    // "Block". The last remaining one wins.
    for (const auto& [name, bytes] : data_->BlockFiles())
        if (name.rfind("Block", 0) != 0) memberFile = "Block/" + name;
    ASSERT_FALSE(memberFile.empty());
    stage_.WriteCfg(memberFile, "keep"); // too short to be current: its members are asked for
    // Block members: first packets of a two-packet reply, again and again.
    Script([](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
        if (type != 111) return false;
        // Every frame says it is packet 0 of 2, so the reply can never be complete. The second
        // frame is already out of turn, because packet 1 was due.
        Bytes member = {1, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 20000; ++i)
            frames->push_back(sim::InfoServer::Frame(111, member, 2, 0));
        return true;
    });
    const int64_t rssBefore = PeakRssMb();
    ASSERT_TRUE(RunLogin());
    // An out-of-turn reply ends the whole login, unlike a reply that is merely too big, which
    // costs only its own download.
    EXPECT_FALSE(done_);
    EXPECT_EQ(failedCode_, LINK_BROKEN);
    EXPECT_EQ(failedText_, "服务器回应有误：更新板块设置");
    EXPECT_TRUE(Refused("packet 0 of 2 of a type-111 reply out of turn")) << AllRefusals();
    EXPECT_EQ(stage_.Read(stage_.Cfg(memberFile)), "keep");
    EXPECT_EQ(stage_.Read(stage_.Cfg("mkinfo.cfg")).size(), sizeof(MKINFO_FILE)); // the steps before it
    EXPECT_LT(PeakRssMb() - rssBefore, 32);
}

TEST_F(HostileServerTest, ReplyOverItsLimitFailsOnlyItsDownload) {
    StartServer();
    std::string memberFile;
    for (const auto& [name, bytes] : data_->BlockFiles())
        if (name.rfind("Block", 0) != 0) memberFile = "Block/" + name;
    stage_.WriteCfg(memberFile, "keep");
    // Block members in 255 packets in turn, each decoding to 16 000 bytes: 4 MB in all.
    Bytes big(16000, 0);
    // The zeros compress well, so the limit has to be applied to the decoded bytes. 131 packets
    // decode to 2096000 bytes, still under 2097152; the 132nd brings 2112000 and goes over, long
    // before the last of the 255.
    Bytes packed = sim::WmcCompress(big.data(), big.size());
    Script([&](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
        if (type != 111) return false;
        for (int i = 0; i < 255; ++i)
            frames->push_back(
                sim::InfoServer::Frame(111, packed, 255, static_cast<uint8_t>(i), kFlagCompressed));
        return true;
    });
    const int64_t rssBefore = PeakRssMb();
    ASSERT_TRUE(RunLogin());
    // The packets came in their proper order, so the login goes on to its end and only the block
    // file keeps its old contents.
    EXPECT_TRUE(done_) << failedText_;
    EXPECT_TRUE(Refused("type-111 reply over 2097152 bytes refused (更新板块设置)")) << AllRefusals();
    EXPECT_EQ(stage_.Read(stage_.Cfg(memberFile)), "keep");
    EXPECT_LT(PeakRssMb() - rssBefore, 32);
}

TEST_F(HostileServerTest, StalledRepliesEndTheLoginWithTheirStepAndTheWindowWorksAgain) {
    struct Case {
        sim::InfoFault fault;
        uint8_t stalledType; // 0: none
        std::string stalledFile;
        std::string status;
        bool tableKept; // the stall came before the market table was replaced
    } cases[] = {
        {sim::InfoFault::StallMidLoginReply, 0, "", "提示: 服务器回应超时：登录", true},
        {sim::InfoFault::None, 60, "", "提示: 服务器回应超时：更新mkinfo.cfg", true},
        {sim::InfoFault::None, 206, "holiday.ini", "提示: 服务器回应超时：更新配置文件 holiday.ini", false},
    };
    // Written to mkinfo.cfg again at the start of each case, because the successful login that
    // ends a case may have replaced it.
    const std::string table = MkInfoBytes({MakeMarketInfo(2000, 1, "SQS", 8, 900, 1500)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        stage_.WriteCfg("mkinfo.cfg", table);
        StartServer(c.fault);
        Steps().loadMarkets = [](plat::WndHandle) { return true; };
        // The reply limit is set far below the login limit, so the stalled step runs out first and
        // the status names that step.
        plat::IniWriteInt("Option", "ReplyTimeout", 400, ".\\server.ini");
        plat::IniWriteInt("Option", "LoginTimeout", 60000, ".\\server.ini");
        plat::IniWriteString("RIGHT", "svraddr0", "127.0.0.1", ".\\server.ini");
        plat::IniWriteString("RIGHT", "company0", "Local", ".\\server.ini");
        plat::IniWriteInt("RIGHT", "svrport0", server_->Port(), ".\\server.ini");
        // The reply announces 100 bytes and brings 50, once.
        std::atomic<bool> stalled{false};
        Script([&](uint8_t type, const Bytes& body, std::vector<Bytes>* frames) {
            // The exchange comes last in the condition, so only a request that matches type and
            // file uses up the one stall. The next such request finds the flag set and gets the
            // server's own answer, which the second login depends on.
            if (type != c.stalledType || (!c.stalledFile.empty() && CfgName(body) != c.stalledFile) ||
                stalled.exchange(true))
                return false;
            // Frame builds a head announcing 100 bytes; cutting the frame afterwards leaves that
            // number in place, so the client goes on waiting for the other 50.
            Bytes frame = sim::InfoServer::Frame(type, Bytes(100, 1));
            frame.resize(kFrameHeadSize + 50);
            frames->push_back(frame);
            return true;
        });
        TClientRight w(nullptr, false);
        int result = 0;
        // The result stays 0 until the dialog finishes. The check after the stall thus shows that
        // the window is still open, and a later non-zero value that the login closed it.
        QObject::connect(&w, &QDialog::finished, [&](int r) { result = r; });
        w.show();
        w.SetUserName("demo");
        w.SetPassword("demo123");
        w.Button1Click(reinterpret_cast<QObject*>(&w));
        // Waits for either outcome, so an unexpected success shows up in the checks below and not
        // as a timeout.
        ASSERT_TRUE(Pump([&] { return w.LoginEnabled() || result != 0; }));
        EXPECT_EQ(w.StatusText(), c.status) << AllRefusals();
        EXPECT_EQ(result, 0);
        if (c.stalledType == 60) w.grab().save(XEMO_SHOT_DIR "/login-stalled.png", "PNG");
        if (c.tableKept) {
            EXPECT_TRUE(stage_.Read(stage_.Cfg("mkinfo.cfg")) == table);
        }
        // The same window logs in once the server answers.
        w.Button1Click(reinterpret_cast<QObject*>(&w));
        ASSERT_TRUE(Pump([&] { return result != 0; }));
        EXPECT_EQ(result, LOGIN_DONE);
        // The client goes before its server, and both before the next case, which starts a new
        // server on a new port and writes that port to the settings.
        DeleteInfoClient();
        server_.reset();
    }
}

// History replies on the asynchronous link, against a market of the test's own.
class HostileHistoryTest : public HostileServerTest {
protected:
    void SetUp() override {
        HostileServerTest::SetUp();
        // Has to be set before StartServer, which decides from it whether to build the simulated
        // market.
        serveMarket_ = false; // the server answers only what the script answers
        InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 690}, {810, 900}}}})},
                       true);
        TMarketData& md = *MarketTable.markets[0];
        // One security at index 0 of market 0, the pair of zeros that RequestHistoryTrend is
        // called with below.
        md.count = 1;
        md.stkInfo[0] = MakeStock("cu2409", "copper");
        md.stkInfo[0].securityIndex = 0;
        md.stkInfo[0].marketIndex = 0;
        StartServer();
        client_ = std::make_unique<TNormalClnt>();
        // The login is made synchronously first; only then does the link turn asynchronous and
        // become the attached client.
        ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK);
        ASSERT_TRUE(client_->StartAsync());
        AttachInfoClient(client_.get());
    }
    void TearDown() override {
        // The client is detached before it is destroyed, so the attached pointer never refers to a
        // dead object; the shared clean-up follows.
        AttachInfoClient(nullptr);
        client_.reset();
        HostileServerTest::TearDown();
    }
    // A history-trend packet of the security for a day: head fields, then two 36-byte points.
    static Bytes HistoryPacket(PACKTIME day, bool first) {
        // The common part is 28 bytes: the market at 0, the code from 2, the day at 23 and a
        // single byte at 27.
        Bytes b(28, 0);
        uint16_t market = 2000;
        std::memcpy(b.data(), &market, 2);
        std::memcpy(b.data() + 2, "cu2409", 6);
        std::memcpy(b.data() + 23, &day, 4);
        b[27] = 1;
        // Only the first packet has the 20 further head bytes. With two points it is 48 + 72 = 120
        // bytes long, a later one 28 + 72 = 100.
        if (first) b.resize(48, 0);
        for (int i = 0; i < 2; ++i) {
            Bytes p(36, 0);
            // The minute takes the low six bits and the hour stands above them, so 9 * 64 + 1 =
            // 577 is 09:01. The day passed in must have no time of its own, or the sum would be
            // wrong.
            PACKTIME t = day + static_cast<PACKTIME>(9 * 64 + i); // 09:0i
            std::memcpy(p.data(), &t, 4);
            double volume = 5.0 + i;
            std::memcpy(p.data() + 12, &volume, 8);
            b.insert(b.end(), p.begin(), p.end());
        }
        return b;
    }
    std::unique_ptr<TNormalClnt> client_;
};

TEST_F(HostileHistoryTest, PacketsOutOfTurnAreRefusedAndNothingIsAppended) {
    const TMarketData& m = *MarketTable.markets[0];
    const PACKTIME day = Dt(2024, 6, 5).ToPackTime(), other = Dt(2024, 6, 4).ToPackTime();
    const std::string history = plat::ResolvePath(HistoryTrendPath(m, "cu2409"));
    MakeFolderOf(HistoryTrendPath(m, "cu2409"));
    // Plain text stands in for the history: any merge would change it, so comparing the contents
    // is enough to show that nothing was appended.
    ASSERT_TRUE(plat::WriteFileAtomic(history, "the days held so far"));
    struct Case {
        const char* name;
        std::vector<std::tuple<uint8_t, uint8_t, PACKTIME>> packets; // count, index, day
        const char* refusal;
        bool answered; // a refused last packet still answers the request, so the queue goes on
    } cases[] = {
        {"without its first packet", {{2, 1, day}}, "packet 1 of 2 of a type-31 reply out of turn", true},
        {"a packet skipped",
         {{3, 0, day}, {3, 2, day}},
         "packet 2 of 3 of a type-31 reply out of turn",
         true},
        {"the first packet again",
         {{2, 0, day}, {2, 0, day}},
         "packet 0 of 2 of a type-31 reply out of turn",
         false},
        {"a later packet of another day",
         {{2, 0, day}, {2, 1, other}},
         "packet 1 of 2 of a type-31 reply",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusals of the case before are dropped, as two cases could otherwise be satisfied by an
        // older message.
        ClearNetRefusals();
        Script([&](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
            if (type != 31) return false;
            // The packets go out just as the case lists them, and index 0 alone gets the long
            // head. In the last case count and index are in order and only the day differs, so its
            // expected text stops before "out of turn".
            for (auto [count, index, d] : c.packets)
                frames->push_back(sim::InfoServer::Frame(31, HistoryPacket(d, index == 0), count, index));
            return true;
        });
        client_->RequestHistoryTrend(0, 0, day, 0);
        // The reply arrives on the asynchronous link, so the refusal has to be waited for before
        // the files are looked at.
        ASSERT_TRUE(Pump([&] { return Refused(c.refusal); }, 20000)) << AllRefusals();
        // Nothing was merged into the history, and no day file was begun by a packet without its head.
        EXPECT_EQ(stage_.Read(history), "the days held so far");
        EXPECT_FALSE(plat::FileExists(HistoryDayPath(m, "cu2409", other)));
        if (c.answered) {
            EXPECT_TRUE(Pump([] { return GetRequestQueueState().inFlight == 0; }, 20000));
        }
        // Where the refused packet was not the last of its reply, the request is still in flight;
        // the reset clears it so that the next case can send its own.
        ResetQueue();
    }
    // A sound reply afterwards is taken whole: the day joins the history and its day file goes.
    ClearNetRefusals();
    Script([&](uint8_t type, const Bytes&, std::vector<Bytes>* frames) {
        if (type != 31) return false;
        frames->push_back(sim::InfoServer::Frame(31, HistoryPacket(day, true), 2, 0));
        frames->push_back(sim::InfoServer::Frame(31, HistoryPacket(day, false), 2, 1));
        return true;
    });
    client_->RequestHistoryTrend(0, 0, day, 0);
    // The change of the history file is the sign that both packets were taken, so the checks on
    // refusals and on the day file come after it.
    ASSERT_TRUE(Pump([&] { return stage_.Read(history) != "the days held so far"; }, 20000)) << AllRefusals();
    EXPECT_TRUE(NetRefusals().empty()) << AllRefusals();
    EXPECT_FALSE(plat::FileExists(HistoryDayPath(m, "cu2409", day)));
}

} // namespace
