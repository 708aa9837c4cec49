// Program entry: runs the start-up in its order, shows the main window and restarts when asked to.
#include "WinMain.h"

#include "Configure.h"
#include "FrameHost.h"
#include "Globalerrrptdialog.h"
#include "Startup.h"
#include "SkinMenu.h"
#include "UtilData.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataIO.h"
#include "marketdata/DateTime.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct EntryOptions {
    std::string screenshot;
    std::string crashReport;
};

EntryOptions ParseOptions(int argc, char** argv) {
    EntryOptions opts;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0)
            opts.screenshot = argv[++i];
        else if (std::strcmp(argv[i], "--crash-report") == 0)
            opts.crashReport = argv[++i];
    }
    return opts;
}

const char* TitleOf(StartupBoxKind kind) {
    switch (kind) {
    case BOX_ERROR:
        return plat::kTitleError;
    case BOX_WARNING:
        return plat::kTitleWarning;
    default:
        return plat::kTitleInfo;
    }
}

uint32_t IconOf(StartupBoxKind kind) {
    switch (kind) {
    case BOX_ERROR:
        return plat::MB_ICONERROR;
    case BOX_WARNING:
        return plat::MB_ICONWARNING;
    default:
        return plat::MB_ICONINFORMATION;
    }
}

// Boxes have no owner and stay on top. An unattended run (a screenshot) must not wait on a box, so
// there the texts go to the error output instead.
StartupReporter MakeReporter(bool unattended) {
    if (unattended) {
        return [](StartupBoxKind kind, const std::string& text) {
            std::fprintf(stderr, "[%s] %s\n", TitleOf(kind), text.c_str());
        };
    }
    return [](StartupBoxKind kind, const std::string& text) {
        plat::MessageBox(0, text, TitleOf(kind), plat::MB_TOPMOST | IconOf(kind));
    };
}

int ShowCrashReport(const std::string& path) {
    TGlobalErrRptDlg dlg;
    dlg.PrepareReport();
    dlg.SetReportPath(path);
    dlg.exec();
    return 0;
}

bool CrashReportsOn() {
    return ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Debug", "SaveCrashDump", 0) != 0;
}

// Until the login window exists the program browses its local data: the market tables and the
// last snapshots are loaded from the user folder, as the login's offline choice does.
// The loader owns the markets it loaded and releases them when it ends, at program exit.
std::unique_ptr<TDataIO> LoadMarketsOffline(const StartupReporter& report) {
    auto io = std::make_unique<TDataIO>(0);
    io->LoadMarkets(true, 0);
    const auto& warnings = TDataIO::Warnings();
    if (warnings.empty()) return io;
    std::string text = "本地行情数据有误，已跳过：\n";
    for (size_t i = 0; i < warnings.size() && i < 10; ++i) text += warnings[i] + "\n";
    report(BOX_WARNING, text);
    return io;
}

} // namespace

int WinMain(int argc, char** argv) {
    QApplication app(argc, argv);
    EntryOptions opts = ParseOptions(argc, argv);
    if (!opts.crashReport.empty()) return ShowCrashReport(opts.crashReport);

    StartupReporter report = MakeReporter(!opts.screenshot.empty());
    std::string programPath = plat::ProgramPath();
    // The market store's reference managers are built on first use, before TUtilData needs them.
    ReferMgr();
    WorkdayMgr();
    UtilDataSteps steps;
    steps.setCurrentTime = [] { SetCurrentTimeFromSystem(); };
    steps.loadHolidays = [] { LoadHolidayIni(); };
    TUtilData utilData(programPath, report, steps);

    ProgramStartup startup(SystemStartupEnvironment(report));
    startup.InstallCrashReporterIfWanted();
    if (startup.Run() == StartupResult::Exit) return 0;

    std::unique_ptr<TDataIO> dataIO = LoadMarketsOffline(report);
    // Blocks and the user market tree follow the market tables; the main frame will own them.
    std::unique_ptr<TBlockGroup> blocks = std::make_unique<TBlockGroup>();

    // The fatal-error dialog is shown by a fresh process that the crash handler starts with
    // --crash-report: a process that has just failed cannot be trusted to run a window.

    std::unique_ptr<MainFrameHost> frame;
    try {
        std::string title = ApplicationTitle();
        if (plat::FileExists(".\\xemoico.ico"))
            QApplication::setWindowIcon(QIcon(QString::fromStdString(plat::ResolvePath(".\\xemoico.ico"))));
        InstallMenuSkinHook();
        frame = CreateMainFrame(title);
        frame->Widget()->show();
    } catch (const std::exception& e) {
        report(BOX_ERROR, e.what());
    }
    // Without a main window the message loop would never end.
    if (!frame) return 0;

    if (!opts.screenshot.empty()) {
        QTimer::singleShot(800, &app, [&] {
            frame->Widget()->grab().save(QString::fromStdString(opts.screenshot), "PNG");
            QApplication::quit();
        });
    }
    if (CrashReportsOn()) {
        QApplication::exec();
    } else {
        try {
            QApplication::exec();
        } catch (const std::exception& e) {
            report(BOX_ERROR, e.what());
        }
    }

    bool restart = frame->RestartRequested();
    frame.reset();
    if (restart) startup.RestartProgram();
    return 0;
}
