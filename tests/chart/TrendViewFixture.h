// An intraday chart pane on a page, offscreen: a program folder with the shipped colour, font and hot-key
// settings, the chart test markets, today's trend and tick files and past days' trends written where the
// data agents and the history reader look, and helpers to read the pane's pixels.
#pragma once

#include "ChartFixture.h"
#include "ProgramFolder.h"
#include "chart/ChartServices.h"
#include "chart/Dynform.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef XEMO_SHOT_DIR
#define XEMO_SHOT_DIR "."
#endif

namespace chartt {

inline QRgb Px(plat::Color c) {
    return qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

// The program folder and the display settings the views paint with.
class ViewSettings {
public:
    ViewSettings() {
        pf_.UseUserFolder();
        for (const char* f : {"Setting.ini", "defui.ini", "clrfont.ini"})
            std::filesystem::copy_file(std::string(XEMO_CFG_DIR) + "/" + f, pf_.Cfg() + f,
                                       std::filesystem::copy_options::overwrite_existing);
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        LoadColorScheme(0);
        LoadFontScheme(0);
        LoadHotKeys();
        CreateViewFonts();
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return answer;
        });
    }
    ~ViewSettings() { plat::SetMessageBoxHook({}); }
    const ProgramFolder& Folder() const { return pf_; }
    std::vector<std::string> boxes;
    int answer = plat::IDOK; // what every box answers

private:
    ProgramFolder pf_;
};

// Today's files and past days of the chart markets' securities.
class ChartFiles {
public:
    explicit ChartFiles(ChartMarkets& mk) : mk_(mk) {}

    // Today's trend with the header the info client writes (dated by the market clock).
    void WriteTrend(STKPTR s, const std::vector<TRENDPOINT>& pts, uint32_t prevClose, uint32_t prevSettle,
                    uint32_t prevOi = 0) {
        TMarketData& m = mk_.M(s.market);
        TRENDHEAD h{};
        h.time = m.marketTime;
        h.prevClose = prevClose;
        h.prevSettle = prevSettle;
        h.prevOpenInterest = prevOi;
        h.count = static_cast<uint32_t>(pts.size());
        std::string error;
        const std::string path = TrendFilePath(m, s.GetInfo()->code);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteTrendFile(path, h, pts.data(), static_cast<int>(pts.size()), &error)) << error;
    }
    // Today's ticks; volumes are per trade here and cumulated as the files hold them.
    // details: the tick-detail file the quote header's grid reads when no tick series is open.
    void WriteTicks(STKPTR s, std::vector<TICK> ticks, bool details = false) {
        TMarketData& m = mk_.M(s.market);
        double sum = 0;
        for (TICK& t : ticks) {
            sum += t.volume;
            t.volume = sum;
        }
        TICKFILEHEAD h{};
        h.created = m.marketTime;
        h.dayCount = static_cast<uint32_t>(ticks.size());
        std::string error;
        const std::string path =
            details ? DetailFilePath(m, s.GetInfo()->code) : TickFilePath(m, s.GetInfo()->code);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteTickFile(path, h, ticks.data(), static_cast<int>(ticks.size()), &error)) << error;
    }
    // Past days (oldest first) of the history-trend file: each day's prices over its slots.
    struct PastDay {
        DATETIME date; // the night's date for night markets, as the file is keyed
        std::vector<int32_t> prices;
        uint32_t prevClose = 0, prevSettle = 0;
    };
    void WriteHistory(STKPTR s, const std::vector<PastDay>& days) {
        TMarketData& m = mk_.M(s.market);
        const STKINFO* info = s.GetInfo();
        const uint32_t perDay = static_cast<uint32_t>(m.ClassTotalMinutes(info->classIndex) + 1);
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &perDay, 4);
        for (const PastDay& d : days) {
            TRENDHEAD h{};
            h.time = d.date;
            h.prevClose = d.prevClose;
            h.prevSettle = d.prevSettle;
            h.count = perDay;
            bytes.append(reinterpret_cast<const char*>(&h), sizeof(h));
            double volume = 0, amount = 0;
            for (uint32_t k = 0; k < perDay; ++k) {
                HTRENDPOINT p{};
                if (k < d.prices.size()) {
                    volume += 10;
                    p.price = d.prices[k];
                    p.volume = volume;
                    amount += 10.0 * d.prices[k];
                    p.amount = amount;
                    p.openInterest = 1000 + k;
                    p.value4 = static_cast<uint32_t>(p.amount / p.volume + 0.5); // the day's average
                }
                bytes.append(reinterpret_cast<const char*>(&p), sizeof(p));
            }
        }
        const std::string path = plat::ResolvePath(HistoryTrendPath(m, info->code));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(plat::WriteFileAtomic(path, bytes, false));
    }

private:
    ChartMarkets& mk_;
};

// A page with one intraday chart pane of the given security.
class TrendPage {
public:
    // sourceList: the security list the pane pages through (a quote list's rows), 0 for none.
    TrendPage(STKPTR s, int width = 1600, int height = 900, uint32_t viewFlags = 0, int graphs = 2,
              uint32_t sourceList = 0, int sourceIndex = 0) {
        RegisterTrendView();
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam) {
            if (msg == WM_UPDATE_SUBSCRIPTION) ++subscriptionUpdates;
            return plat::LResult(0);
        });
        GetPaneFrameHooks().frame = frame_;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(width, height);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.stock = s;
        a.viewFlags = viewFlags;
        if (sourceList) a.SetSource(sourceList, sourceIndex);
        TMultiViewChild* first = page->panes.GetAt(0);
        first->paneData->trendPaneCount = static_cast<uint32_t>(graphs);
        view = dynamic_cast<TRendForm*>(page->ReplaceView(first->node, a, 0, 0, 0));
        plat::RunUntil([this] { return view && view->ready; }, 3000);
        plat::ProcessPendingMessages();
    }
    ~TrendPage() {
        page.reset();
        GetPaneFrameHooks() = PaneFrameHooks();
        GetChartFrameHooks() = ChartFrameHooks();
        plat::DestroyWindow(frame_);
        ReleaseAllAgents();
    }
    // The pane as the screen shows it (the redraw timer has run).
    QImage Shot() {
        Settle();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Lets the posted messages and one turn of the redraw timer run.
    void Settle(int ms = 300) {
        plat::RunUntil([] { return false; }, ms);
        plat::ProcessPendingMessages();
    }
    QImage Save(const char* name) {
        QImage shot = Shot();
        shot.save(QString::fromUtf8(XEMO_SHOT_DIR "/") + QString::fromUtf8(name) + QStringLiteral(".png"));
        return shot;
    }

    std::unique_ptr<TMultiViewMain> page;
    TRendForm* view = nullptr;
    int subscriptionUpdates = 0;

private:
    plat::WndHandle frame_ = 0;
};

// Counts pixels of a colour in a rectangle of an image.
inline int CountColour(const QImage& img, const QRect& r, QRgb c) {
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

// Whether a colour is within d pixels of (x, y).
inline bool ColourNear(const QImage& img, int x, int y, QRgb c, int d = 1) {
    return CountColour(img, QRect(x - d, y - d, 2 * d + 1, 2 * d + 1), c) > 0;
}

} // namespace chartt
