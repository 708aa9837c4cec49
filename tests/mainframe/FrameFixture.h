// A main frame on the simulated market, offline: a program folder with the installation's defaults,
// the default market data set and the shipped skins; the frame is built, started and shown on demand.
#pragma once

#include "DataSet.h"
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

inline QColor ToQ(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

// Display colour COLORnn of the loaded scheme.
inline plat::Color DisplayColorOf(int n) {
    return static_cast<plat::Color>(DisplaySettings.colors[n - 1]) & 0xFFFFFF;
}

// A content view that keeps what it was given and what it was told.
class RecordingView : public TChildView {
public:
    struct Note {
        int code;
        uint32_t stock;
        int param;
    };
    RecordingView(TMultiViewMain* page, int type, const VIEW_ATTR_15* a, MVCDATA_16* data,
                  EArray<VIEW_ATTR_15>* hist, PaneNode* node)
        : TChildView(page, a, data, hist, node) {
        if (a) given = attr = *a;
        attr.viewType = static_cast<int16_t>(type);
    }
    int Notify(int code, STKPTR stock, int param, intptr_t) override {
        notes.push_back({code, stock.GetKey(), param});
        return 0;
    }
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l) override {
        if (msg >= plat::WM_USER && msg < plat::WM_USER + 100) messages.emplace_back(msg, w, l);
        return TChildView::WndProc(msg, w, l);
    }
    VIEW_ATTR_15 given;
    std::vector<Note> notes;
    std::vector<std::tuple<uint32_t, plat::WParam, plat::LParam>> messages;
};

class FrameFixture : public ::testing::Test {
protected:
    static constexpr int kDate = 20261214;
    static constexpr uint64_t kSeed = 20260101;

    void SetUp() override {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(std::string(XEMO_SOURCE_DIR) + "/cfg"))
            fs::copy(e.path(), fs::path(folder.Cfg()) / e.path().filename(), fs::copy_options::recursive);
        fs::copy(std::string(XEMO_STAGE_BIN) + "/skin", folder.Bin() + "skin", fs::copy_options::recursive);
        folder.UseUserFolder();
        SetMarketUserPath(folder.User());
        std::string error;
        ASSERT_TRUE(
            sim::WriteDataSet(sim::Universe::Build(kDate), kSeed, folder.Cfg(), folder.User(), &error))
            << error;
        FlushSettings();
        LoadDisplaySettings();
        plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t style) {
            const uint32_t buttons = style & 0xF;
            return buttons == plat::MB_YESNO || buttons == plat::MB_YESNOCANCEL ? plat::IDNO : plat::IDOK;
        });
    }

    void TearDown() override {
        frame.reset();
        for (int type : recorded)
            RegisterViewClass(type, {});
        GetFrameSeams() = FrameSeams();
        plat::SetMessageBoxHook({});
        DeleteAllMarkets();
        MarketTable.count = 0;
    }

    static void FlushSettings() {
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
    }

    // A user setting, as the frame's settings manager reads it.
    void UserSetting(const char* file, const char* section, const char* key, const char* value) {
        plat::IniWriteString(section, key, value, folder.User() + file);
        FlushSettings();
    }

    // The frame takes the layout and skin numbers from defui.ini when it is built.
    void ChooseSkin(int layout, int skin) {
        UserSetting("defui.ini", "UI", "Layout", std::to_string(layout).c_str());
        UserSetting("defui.ini", "UI", "Skin", std::to_string(skin).c_str());
    }

    // The skin folder of the program folder (bin/skin/<layout>/<skin>/).
    std::string SkinDir(int layout, int skin) const {
        return folder.Bin() + "skin/" + std::to_string(layout) + "/" + std::to_string(skin) + "/";
    }

    // Builds and starts the frame; the login loads the local market data and the data centres.
    TMFrame& Start() {
        FrameStartOptions o;
        o.unattended = true;
        o.runLogin = [](QWidget*, int, std::unique_ptr<TDataIO>* loader) {
            *loader = std::make_unique<TDataIO>(0);
            DataCenter::Instance()->Init(0);
            return 1;
        };
        frame = std::make_unique<TMFrame>(o);
        frame->FormCreate();
        return *frame;
    }

    // Starts the frame and shows it restored at (0, 0) with this size; the page is created.
    TMFrame& StartShown(int w = 1000, int h = 700) {
        TMFrame& f = Start();
        f.setWindowState(Qt::WindowNoState);
        f.setGeometry(0, 0, w, h);
        f.show();
        plat::ProcessPendingMessages();
        QApplication::processEvents();
        return f;
    }

    static const STKINFO* Security(int marketCode, const char* code) {
        for (int i = 0; i < GetMarketCount(); ++i)
            if (MarketTable.markets[i] && MarketTable.markets[i]->marketCode == marketCode)
                return FindStkInfo(code, i);
        return nullptr;
    }

    // Views of these types are recording views from here on.
    void RecordViews(std::initializer_list<int> types) {
        for (int type : types) {
            RegisterViewClass(type, [type](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                                           EArray<VIEW_ATTR_15>* hist, PaneNode* node) {
                return new RecordingView(page, type, a, data, hist, node);
            });
            recorded.push_back(type);
        }
    }

    RecordingView* ActiveRecording() const {
        return frame && frame->PageContainer ? dynamic_cast<RecordingView*>(frame->PageContainer->activePane)
                                             : nullptr;
    }

    // Replaces the active pane's view with a view of this type.
    TMultiViewChild* ShowInActivePane(int viewType) {
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(viewType, &a);
        a.viewType = static_cast<int16_t>(viewType);
        TMultiViewMain* page = frame->PageContainer;
        return page->ReplaceView(page->activePane->node, a, 1, 1, 1);
    }

    static QImage Shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    ProgramFolder folder;
    std::unique_ptr<TMFrame> frame;
    std::vector<int> recorded;
};
