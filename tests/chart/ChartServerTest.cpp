// The series models fed through the market store from the local info server: today's trend and ticks of
// a simulated futures contract reach the data agents as the info client stores them, and the models built
// from the agents give the same figures as models built from the files the client wrote.
#include "../../sim/infoserver/InfoServer.h"
#include "ChartFixture.h"
#include "chart/DistributePrice.h"
#include "chart/MultiTrend.h"
#include "chart/TickModel.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataIO.h"
#include "network/InfoDispatch.h"
#include "network/InfoDownloads.h"
#include "network/InfoFiles.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

namespace {

std::string ReadRepoCfg(const char* name) {
    std::string data;
    plat::ReadWholeFile(RepoCfg(name), &data);
    return data;
}

// Login is not part of SetUp, so a test must call it before it uses client_, io_ or the agents.
// SetUp gets the server running and leaves its address and the account in the ini files; Login
// then builds the market tables over that connection and puts a frame window between the client
// and the data agents. TearDown undoes both, also when Login never ran or stopped halfway.
class ChartServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Setting.ini", "Trading.ini", "UserPath.ini"})
            stage_.WriteCfg(name, ReadRepoCfg(name));
        SetNetUserDataPath(stage_.Path() + "/user/");
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        sim::InfoDataConfig dc;
        dc.ymd = 20240607; // a Friday
        data_ = std::make_shared<sim::InfoData>(dc);
        sim::InfoServerConfig config;
        // Port 0 lets the system pick a free port. The real number is known only after Start,
        // which is why server.ini is written below it.
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "Pw-1";
        for (const auto& m : data_->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        config.accounts = {a};
        config.data = data_;
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        // Name and password must be those of the account above. They go to the user's own ini
        // file, while address and port go to server.ini.
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "Pw-1", NetUserServerIni());
        ClearNetRefusals();
    }
    void TearDown() override {
        // The agents are released and the global pointers cleared while the client still exists,
        // so that nothing global points to it once it is reset. The server outlives its client.
        ReleaseAllAgents();
        AttachInfoClient(nullptr);
        SetNetMainFrame(0);
        InfoDownloader = nullptr;
        QueueClient = nullptr;
        client_.reset();
        io_.reset();
        ResetQueue();
        server_.reset();
        // A handle is still 0 if the test ended before its window was created.
        if (frame_) plat::DestroyWindow(frame_);
        if (chart_) plat::DestroyWindow(chart_);
        DestroySocketWindow();
        plat::IniFlushCache();
        ClearMarkets();
    }
    void Login() {
        client_ = std::make_unique<TNormalClnt>();
        ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client_->GetErrorText());
        ASSERT_EQ(client_->DownloadSystemFiles(0), 0);
        InfoMarketDownloader downloader(client_.get());
        // The global points to a local object, so it is set only while TDataIO is constructed. No
        // ASSERT may come between setting and clearing it: a failed one returns from Login and
        // would leave the pointer to a dead downloader.
        InfoDownloader = &downloader;
        io_ = std::make_unique<TDataIO>(0);
        InfoDownloader = nullptr;
        ASSERT_EQ(MarketTable.loadState.error, 0);
        // The frame's part of the road: history arrivals go to the data agents.
        frame_ = plat::CreateReceiver([](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg != WM_INFO_NOTIFY) return plat::LResult(0);
            // The upper part of w is the kind of history, the lower 16 bits its argument, and l is
            // the security packed in 32 bits. For ticks the argument is split again: w =
            // 0x00140105 gives kind 20 and low 0x0105, so DispatchHistory gets 5 and, as the upper
            // byte is not 0, the flag 1.
            const uint32_t kind = static_cast<uint32_t>(w >> 16), low = static_cast<uint32_t>(w & 0xFFFF);
            STKPTR s(static_cast<uint32_t>(l));
            if (kind == 10) CDataAgent::DispatchHistory(s, AGENT_TREND, 0, static_cast<int32_t>(low), 0);
            if (kind == 20)
                CDataAgent::DispatchHistory(s, AGENT_TICK, 0, static_cast<int32_t>(low & 0xFF),
                                            static_cast<uint8_t>((low >> 8) != 0));
            return plat::LResult(0);
        });
        // The frame is in place before the asynchronous client starts, so the first history notice
        // already has a receiver.
        SetNetMainFrame(frame_);
        ASSERT_TRUE(client_->StartAsync());
        AttachInfoClient(client_.get());
    }

    StageDir stage_;
    std::shared_ptr<sim::InfoData> data_;
    std::unique_ptr<sim::InfoServer> server_;
    std::unique_ptr<TNormalClnt> client_;
    std::unique_ptr<TDataIO> io_;
    plat::WndHandle frame_ = 0, chart_ = 0;
};

TEST_F(ChartServerTest, ModelsFromTheAgentsEqualModelsFromTheFiles) {
    Login();
    TMarketData* sqs = FindMarketDataByName("SQS");
    ASSERT_NE(sqs, nullptr);
    // After the close of Friday's trading day: its night began on Thursday evening (extended hours).
    DATETIME after = Dt(2024, 6, 6, 39, 30);
    // Hour 39 of 6 June is hour 15 of the next day, so the clock stands at 15:30 on Friday 7 June,
    // the day the server simulates. The trade date is worked out after the clock is set.
    sqs->status = 2;
    sqs->SetMarketTime(&after);
    sqs->UpdateTradeDate();
    STKPTR s(sqs->marketIndex, 0, 0);
    VIEW_ATTR_15 a = chartt::AttrOf(s);

    int updates = 0;
    chart_ = plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam) {
        if (msg == WM_AGENT_UPDATE && w == 100) ++updates;
        return plat::LResult(0);
    });
    const int trendAgent = CDataAgent::Subscribe({s, AGENT_TREND, 0, chart_, SUBSCRIBE_WINDOW});
    const int tickAgent = CDataAgent::Subscribe({s, AGENT_TICK, 0, chart_, SUBSCRIBE_WINDOW});
    ASSERT_GE(trendAgent, 0);
    ASSERT_GE(tickAgent, 0);
    const void* rec = nullptr;
    int trendCount = 0, tickCount = 0;
    // More than 100 records in both agents is not enough to stop: the request queue must be empty
    // too, or the counts could still grow and differ from the files. Only the counts matter here,
    // so both calls share rec.
    ASSERT_TRUE(plat::RunUntil(
        [&] {
            CDataAgent::GetRecords(trendAgent, &rec, &trendCount);
            CDataAgent::GetRecords(tickAgent, &rec, &tickCount);
            return trendCount > 100 && tickCount > 100 && GetRequestQueueState().count == 0;
        },
        20000));
    EXPECT_GE(updates, 2);

    // What the files hold, read on their own.
    std::vector<TRENDPOINT> fileTrend;
    // The volumes are later turned into steps in place, from the last tick back to the second.
    // Cumulative 5, 8, 12 become 5, 3, 4; going forwards would subtract a volume that is already a
    // step and give 12 - 3 = 9 for the last one.
    std::vector<TICK> fileTicks;
    ASSERT_TRUE(ReadTrendFile(TrendFilePath(*sqs, s.GetInfo()->code), nullptr, fileTrend, nullptr));
    ASSERT_TRUE(ReadTickFile(TickFilePath(*sqs, s.GetInfo()->code), nullptr, fileTicks, nullptr));
    // The models below take one count for both sources, so with unequal sizes they would read past
    // the end of the shorter one.
    ASSERT_EQ(static_cast<int>(fileTrend.size()), trendCount);
    ASSERT_EQ(static_cast<int>(fileTicks.size()), tickCount);
    // The tick file keeps the day's cumulative volume; a tick's own is the step.
    for (size_t k = fileTicks.size() - 1; k >= 1; --k)
        fileTicks[k].volume -= fileTicks[k - 1].volume;
    ASSERT_NE(s.GetQuote()->last, 0u) << "the trend raised the snapshot";
    // The points are the server's minutes: prices near the reference of the file's header.
    TRENDHEAD head{};
    ASSERT_TRUE(ReadTrendFile(TrendFilePath(*sqs, s.GetInfo()->code), &head, fileTrend, nullptr));
    // The reference also sets the tolerance of the loop below, a fifth of itself: with 70000 the
    // prices may run from 56000 to 84000. At 0 there would be no tolerance at all.
    ASSERT_GT(head.prevClose, 0u);
    for (size_t k = 0; k < fileTrend.size(); ++k)
        ASSERT_NEAR(fileTrend[k].price, head.prevClose, head.prevClose * 0.2) << "minute " << k;

    const void* agentTrend = nullptr;
    const void* agentTicks = nullptr;
    CDataAgent::GetRecords(trendAgent, &agentTrend, &trendCount);
    CDataAgent::GetRecords(tickAgent, &agentTicks, &tickCount);

    CMultiTrend fromAgent, fromFile;
    // Both sets go through the same calls with the same rectangle and margins, so the source of
    // the points is the only thing that can make them differ.
    for (CMultiTrend* set : {&fromAgent, &fromFile}) {
        set->SetTrend(set == &fromAgent ? static_cast<const TRENDPOINT*>(agentTrend) : fileTrend.data(),
                      trendCount, a);
        set->SetRect({0, 0, 1200, 700});
        ASSERT_TRUE(set->Layout(a, "", 62, 58, 18, 30, 16));
    }
    const _TickData& x = *fromAgent.Last();
    const _TickData& y = *fromFile.Last();
    ASSERT_EQ(x.GetRecordCount(), y.GetRecordCount());
    EXPECT_EQ(fromAgent.GetAxisHigh(), fromFile.GetAxisHigh());
    EXPECT_EQ(fromAgent.GetAxisLow(), fromFile.GetAxisLow());
    EXPECT_EQ(x.volumeScaleMax, y.volumeScaleMax);
    // Equal input through the same arithmetic must give equal coordinates, hence exact comparison
    // without a tolerance. The record counts were compared first, so one index serves both.
    for (int k = 0; k < x.GetRecordCount(); ++k) {
        ASSERT_EQ(x.GetPoints()[k].x, y.GetPoints()[k].x) << k;
        ASSERT_EQ(x.GetPoints()[k].y, y.GetPoints()[k].y) << k;
        ASSERT_EQ(x.GetPoints()[k].volume, y.GetPoints()[k].volume) << k;
        ASSERT_EQ(x.GetVolumePoints()[k].y, y.GetVolumePoints()[k].y) << k;
        ASSERT_EQ(x.GetAveragePoints()[k].y, y.GetAveragePoints()[k].y) << k;
        ASSERT_EQ(x.GetOpenInterestPoints()[k].y, y.GetOpenInterestPoints()[k].y) << k;
    }
    // The day's figures: volume per minute sums to the day's, and the minutes cover the session.
    double total = 0;
    for (int k = 0; k < x.GetRecordCount(); ++k)
        total += x.GetRecords()[k].volume;
    // The file's minutes carry cumulative volume and the model's records the volume of each
    // minute. Minutes of 5, 3 and 4 are stored as 5, 8 and 12, and their sum is the last stored
    // value.
    EXPECT_DOUBLE_EQ(total, fileTrend.back().volume);
    EXPECT_GT(x.GetPoints()[x.GetRecordCount() - 1].x, x.GetPoints()[0].x);

    _Tick tickAgentModel, tickFileModel;
    CDistributePrice distAgent, distFile;
    for (int pass = 0; pass < 2; ++pass) {
        // fileTicks already holds steps instead of cumulative volumes, which is the form the
        // agent's ticks have.
        const TICK* t = pass == 0 ? static_cast<const TICK*>(agentTicks) : fileTicks.data();
        _Tick& m = pass == 0 ? tickAgentModel : tickFileModel;
        m.zoom = 1;
        ASSERT_TRUE(m.SetTicks(t, tickCount, a));
        m.SetRectAndMargins({0, 0, 1200, 700}, 62, 58, 18, 16);
        ASSERT_TRUE(m.Layout(a));
        CDistributePrice& d = pass == 0 ? distAgent : distFile;
        ASSERT_TRUE(d.SetTicks(t, tickCount, a));
        d.Build(a);
    }
    EXPECT_EQ(tickAgentModel.firstVisible, tickFileModel.firstVisible);
    EXPECT_EQ(tickAgentModel.axisHigh, tickFileModel.axisHigh);
    for (int k = 0; k < tickAgentModel.GetVisibleCount(); ++k) {
        ASSERT_EQ(tickAgentModel.GetPricePoints()[k].y, tickFileModel.GetPricePoints()[k].y) << k;
        ASSERT_EQ(tickAgentModel.GetVolumePoints()[k].y, tickFileModel.GetVolumePoints()[k].y) << k;
    }
    EXPECT_EQ(distAgent.totalVolume, distFile.totalVolume);
    ASSERT_EQ(distAgent.bars.size(), distFile.bars.size());
    for (size_t i = 0; i < distAgent.bars.size(); ++i) {
        EXPECT_EQ(distAgent.bars[i].price, distFile.bars[i].price);
        EXPECT_EQ(distAgent.bars[i].buyVolume + distAgent.bars[i].sellVolume,
                  distFile.bars[i].buyVolume + distFile.bars[i].sellVolume);
    }
    uint64_t natures = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(distAgent.natureVolumes[i], distFile.natureVolumes[i]) << i;
        natures += distAgent.natureVolumes[i];
    }
    EXPECT_GT(distAgent.totalVolume, 0u);
    // Every trade has a nature; an undirected trade adds two truncated halves and may lose one share.
    int undirected = 0;
    for (const TICK& t : fileTicks)
        undirected += t.side != 1 && t.side != 2;
    EXPECT_LE(natures, distAgent.totalVolume);
    // An undirected trade of 5 adds 2 + 2 = 4 and loses one, a trade of 10 adds 5 + 5 and loses
    // none. The sum of the natures may thus fall short by at most the number of undirected trades.
    EXPECT_GE(natures + undirected, distAgent.totalVolume);
}

} // namespace
