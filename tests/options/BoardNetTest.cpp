// The T-quote board and option screening against the local info server on loopback, after a login
// that loads the simulated market: a sort by a live column answered by the server, two sorts in quick
// succession, and screening runs that store a known set of options in a user block that a quote list
// then shows, that end with a message when nobody answers, or that are left without an info client.
#include "../../sim/infoserver/InfoServer.h"
#include "BoardFixture.h"
#include "DataSet.h"
#include "TempDir.h"
#include "marketdata/DataIO.h"
#include "network/InfoDispatch.h"
#include "network/InfoDownloads.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "options/gui/Optionfilterform.h"
#include "options/gui/Qzprogressform.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpedit.h"
#include "controls/Xpradiobutton.h"

#include <QApplication>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

using board::BoardFixture;

constexpr int kDay = 20240607;

class BoardNetTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        for (const char* name : {"Trading.ini", "UserPath.ini"}) {
            std::string data;
            plat::ReadWholeFile(RepoCfg(name), &data);
            stage_.WriteCfg(name, data);
        }
        SetNetUserDataPath(stage_.Path() + "/user/");
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        sim::InfoDataConfig dc;
        dc.ymd = kDay;
        data_ = std::make_shared<sim::InfoData>(dc);
        // Once swallowing, the server answers no data request.
        StartServer([this](uint8_t type, const sim::Bytes&, std::vector<sim::Bytes>*) {
            if (type != 101 || !swallow_) return false;
            ++swallowed_;
            return true;
        });
        SetNetTempFolder(temp_.Path() + "/");
    }
    void TearDown() override {
        ReleaseOptionFilterForm();
        AttachInfoClient(nullptr);
        client_.reset();
        ResetQueue();
        server_.reset();
        io_.reset();
        DestroySocketWindow();
        SetNetTempFolder("");
        BoardFixture::TearDown();
    }
    void StartServer(std::function<bool(uint8_t, const sim::Bytes&, std::vector<sim::Bytes>*)> script) {
        server_.reset();
        sim::InfoServerConfig ic;
        ic.port = 0;
        ic.sessions = std::make_shared<sim::SessionRegistry>();
        ic.data = data_;
        ic.script = std::move(script);
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "pw";
        for (const auto& m : data_->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        ic.accounts = {a};
        server_ = std::make_unique<sim::InfoServer>(ic);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
    }
    // The login thread's steps: the info login with its downloads, the market load, the data centres;
    // then the info client that the program keeps for its requests.
    void Login() {
        {
            TNormalClnt loader;
            ASSERT_EQ(loader.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(loader.GetErrorText());
            ASSERT_EQ(loader.DownloadSystemFiles(0), 0);
            InfoMarketDownloader downloader(&loader);
            InfoDownloader = &downloader;
            io_ = std::make_unique<TDataIO>(0);
            InfoDownloader = nullptr;
        }
        ASSERT_EQ(MarketTable.loadState.error, 0);
        for (int m = 0; m < MarketTable.count; ++m)
            MarketTable.markets[m]->status = 2;
        DataCenter::Instance()->Init(0);
        Connect();
    }
    void Connect() {
        client_ = std::make_unique<TNormalClnt>();
        ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client_->GetErrorText());
        ASSERT_TRUE(client_->StartAsync());
        AttachInfoClient(client_.get());
    }
    // The served day's quotes of a market, as the server answers from them.
    std::vector<STKQUOTE> Served(int marketCode) const {
        const sim::MarketDef& def = *data_->Market().FindMarket(static_cast<int16_t>(marketCode));
        return sim::BuildSnapshot(data_->Model(), def, sim::LastWeekday(kDay));
    }
    int TmpFiles() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(temp_.Path()))
            n += e.path().extension() == ".tmp";
        return n;
    }
    void UserBlocks() {
        plat::WriteFileAtomic(std::string(UserDataPath) + "blocks.ini",
                              "[FileInfo]\r\nVersion=1\r\n\r\n[mine]\r\n");
        plat::IniFlushCache();
        TBlockGroup::Reload();
    }
    // The screening dialog with only these underlyings checked.
    TOptionFilterForm& Screening(const std::set<std::string>& names) {
        ShowOptionFilter(nullptr);
        TOptionFilterForm& f = *OptionFilterFormInstance();
        for (int i = 0; i < f.XPCheckListBox1->count(); ++i)
            f.XPCheckListBox1->SetChecked(i,
                                          names.count(f.XPCheckListBox1->item(i)->text().toStdString()) != 0);
        plat::ProcessPendingMessages();
        return f;
    }

    TempDir temp_;
    std::shared_ptr<sim::InfoData> data_;
    std::unique_ptr<sim::InfoServer> server_;
    std::unique_ptr<TNormalClnt> client_;
    std::unique_ptr<TDataIO> io_;
    std::atomic<bool> swallow_{false};
    std::atomic<int> swallowed_{0};
};

TEST_F(BoardNetTest, ALiveColumnIsSortedByTheServerAndOnlyTheLatestAnswerCounts) {
    Login();
    const OptionsCalculator& calc = *GetOptionsCalculator();
    const std::string month = calc.GetMonthsOf("IO").front();
    const std::vector<STKPTR> series = calc.GetSeriesOptions("IO", month);
    ASSERT_EQ(series.size(), 18u);
    TReportTStl& b = Open(series.front());
    ASSERT_EQ(b.model.RowCount(), 9);
    const int last = ColumnOf(COL_LAST);
    ASSERT_GE(last, 0);

    // The calls' last prices of the served day, which the server sorts by.
    const std::vector<STKQUOTE> served = Served(2301);
    auto servedLast = [&](int row) {
        const BLKSTKPTR& c = b.model.RowAt(row)->call;
        return served[c.index].last / static_cast<double>(c.Stock().GetInfo()->divisor);
    };
    const int first = b.model.requestCounter;
    const plat::Rect title = b.DrawGrid1->CellRect(last, 0);
    QTest::mouseDClick(b.DrawGrid1, Qt::LeftButton, Qt::NoModifier,
                       QPoint((title.left + title.right) / 2, (title.top + title.bottom) / 2));
    EXPECT_EQ(b.model.requestCounter, first + 1);
    ASSERT_TRUE(
        plat::RunUntil([&] { return b.SortColumnId() == COL_LAST && b.SortKind() == STL_SORT_CALL; }, 10000));
    for (int r = 2; r <= 9; ++r)
        EXPECT_LE(servedLast(r - 1), servedLast(r)) << "ascending by the served last price, row " << r;
    EXPECT_EQ(TmpFiles(), 0) << "the answer file is deleted once read";

    // Two sorts in quick succession: the first answer is dropped unread, the second applied.
    const std::vector<double> ascending = b.model.rowOrder;
    b.model.pending = {COL_LAST, STL_SORT_CALL, true};
    b.OrderRows();
    b.model.pending = {COL_VOLUME, STL_SORT_PUT, true};
    b.OrderRows();
    ASSERT_TRUE(plat::RunUntil([&] { return b.SortColumnId() == COL_VOLUME; }, 10000));
    plat::RunUntil([&] { return TmpFiles() == 0 && GetRequestQueueState().count == 0; }, 5000);
    EXPECT_EQ(b.SortKind(), STL_SORT_PUT);
    EXPECT_TRUE(b.SortDescending());
    for (int r = 2; r <= 9; ++r) {
        const BLKSTKPTR& p1 = b.model.RowAt(r - 1)->put;
        const BLKSTKPTR& p2 = b.model.RowAt(r)->put;
        EXPECT_GE(served[p1.index].volume, served[p2.index].volume)
            << "puts by volume, descending, row " << r;
    }
    EXPECT_EQ(TmpFiles(), 0) << "the dropped answer's file is deleted too";
}

TEST_F(BoardNetTest, ScreeningStoresAKnownSetOfOptionsThatAQuoteListThenShows) {
    Login();
    UserBlocks();
    TOptionFilterForm& f = Screening({"IO"});
    // Calls within one strike of the CSI 300, that traded at all.
    f.XPCheckBox4->setChecked(false);
    f.XPCheckBox5->setChecked(true);
    f.XPEdit1->setText(QStringLiteral("0"));
    f.XPCheckBox7->setChecked(true);
    f.XPEdit3->setText(QStringLiteral("1"));
    f.XPComboBox1->setEditText(QString::fromUtf8("近月平值购"));
    f.grab().save(QStringLiteral(XEMO_SHOT_DIR "/option_screening.png"));
    // The progress dialog's showing is caught as it happens, however quickly the server answers.
    struct ShowWatch : QObject {
        int shown = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            shown += e->type() == QEvent::Show && dynamic_cast<TQZProgressForm*>(o) != nullptr;
            return false;
        }
    } progress;
    qApp->installEventFilter(&progress);
    QTest::mouseClick(f.XPButton1, Qt::LeftButton);
    qApp->removeEventFilter(&progress);
    EXPECT_GT(progress.shown, 0) << "the progress dialog was up while the server answered";

    // The expected set, from the served prices: for each IO month, the calls at the strikes nearest
    // the index on either side, and at the index itself.
    const OptionsCalculator& calc = *GetOptionsCalculator();
    const std::vector<STKQUOTE> indexes = Served(1000);
    const STKINFO* csi = calc.GetSeriesUnderlying("IO", calc.GetMonthsOf("IO").front());
    ASSERT_NE(csi, nullptr);
    const STKQUOTE& q = indexes[csi->securityIndex];
    // The server answers the last price and the previous settlement, or the previous close for an index.
    const uint32_t raw = q.last ? q.last : q.prevSettle ? q.prevSettle : q.prevClose;
    const double price = raw / static_cast<double>(csi->divisor);
    const std::vector<STKQUOTE> options = Served(2301);
    std::set<uint32_t> expected;
    for (const std::string& month : calc.GetMonthsOf("IO")) {
        std::set<double> strikes;
        for (const STKPTR& o : calc.GetSeriesOptions("IO", month)) {
            double k = 0;
            calc.GetStrike(o, k);
            strikes.insert(k);
        }
        auto above = strikes.upper_bound(price);
        auto below = strikes.lower_bound(price);
        for (const STKPTR& o : calc.GetSeriesOptions("IO", month)) {
            double k = 0;
            calc.GetStrike(o, k);
            const bool near = k == price || (above != strikes.end() && k == *above) ||
                              (below != strikes.begin() && k == *std::prev(below));
            if (near && calc.GetCallPut(o) < 0 && options[o.index].volume > 0) expected.insert(o.GetKey());
        }
    }
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("筛选到" + std::to_string(expected.size()) + "个期权品种"), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("并成功存储到近月平值购板块"), std::string::npos) << boxes[0];
    EXPECT_FALSE(f.isVisible()) << "the dialog closes after storing";
    BLOCKINFO* block = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("近月平值购").c_str());
    ASSERT_NE(block, nullptr);
    std::set<uint32_t> stored;
    for (int i = 0; i < block->Count(); ++i)
        stored.insert(
            STKPTR(block->members[i].market, block->members[i].cls, block->members[i].index).GetKey());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(TmpFiles(), 0);

    // The result block in a quote list.
    qlt::ReportPage list({block->blockId}, 900, 260);
    EXPECT_EQ(list.report->rowCount, static_cast<int>(expected.size()));
    list.Shot().save(QStringLiteral(XEMO_SHOT_DIR "/option_screening_result.png"));
}

TEST_F(BoardNetTest, ScreeningEndsWithAMessageWhenNobodyAnswers) {
    Login();
    UserBlocks();
    swallow_ = true;
    TOptionFilterForm& f = Screening({"IO"});
    f.XPCheckBox7->setChecked(true);
    f.XPEdit3->setText(QStringLiteral("1"));
    QTest::mouseClick(f.XPButton1, Qt::LeftButton);
    EXPECT_GE(swallowed_.load(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "行情数据请求失败，筛选失败");
    EXPECT_EQ(f.WaitState, 0);
    EXPECT_TRUE(f.isVisible()) << "the criteria stay for another try";

    // Without an info client the run ends at once with the same message.
    AttachInfoClient(nullptr);
    boxes.clear();
    QTest::mouseClick(f.XPButton1, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "行情数据请求失败，筛选失败");
}

TEST_F(BoardNetTest, ScreeningRefusesBadInput) {
    Login();
    UserBlocks();
    TOptionFilterForm& f = Screening({"IO"});
    struct Case {
        std::function<void()> arrange;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { f.XPComboBox1->setEditText(QString()); }, "板块名称过长或为空！"},
        {[&] { f.XPComboBox1->setEditText(QStringLiteral("abcdefghijklmnop")); }, "板块名称过长或为空！"},
        {[&] {
             f.XPComboBox1->setEditText(QStringLiteral("mine"));
             f.XPCheckBox7->setChecked(true);
             f.XPEdit3->setText(QStringLiteral("0"));
         },
         "平直期权上下档位数输入错误！"},
        {[&] {
             f.XPCheckBox6->setChecked(true);
             f.XPEdit2->setText(QStringLiteral("-1"));
         },
         "持仓量比较值输入错误！"},
        {[&] {
             f.XPCheckBox5->setChecked(true);
             f.XPEdit1->setText(QStringLiteral("-3"));
         },
         "成交量比较值输入错误！"},
    };
    for (const Case& c : cases) {
        c.arrange();
        boxes.clear();
        QTest::mouseClick(f.XPButton1, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
    }
    // Fifteen bytes are a block name; with both sides unchecked nothing is found.
    f.XPCheckBox5->setChecked(false);
    f.XPCheckBox6->setChecked(false);
    f.XPCheckBox7->setChecked(false);
    f.XPCheckBox3->setChecked(false);
    f.XPCheckBox4->setChecked(false);
    f.XPComboBox1->setEditText(QStringLiteral("abcdefghijklmno"));
    boxes.clear();
    QTest::mouseClick(f.XPButton1, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "筛选到的期权个数为0！");
}

} // namespace
