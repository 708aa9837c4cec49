// Program entry: runs the start-up in its order, shows the main window and restarts when asked to.
#include "WinMain.h"

#include "Translations.h"

#include "formula/IndexLibrary.h"
#include "foundation/ClockCheck.h"
#include "foundation/Configure.h"
#include "foundation/FrameHost.h"
#include "foundation/Globalerrrptdialog.h"
#include "foundation/SettingDefaults.h"
#include "foundation/SkinMenu.h"
#include "foundation/Startup.h"
#include "foundation/UtilData.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataIO.h"
#include "marketdata/DateTime.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/WorkdayMgr.h"
#include "network/ESock.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/PasswordStore.h"
#include "network/Time2.h"
#include "network/gui/Clntrght.h"
#include "platform/DisplayGone.h"
#include "platform/EndSignals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/VirtualMemory.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>

namespace {

struct EntryOptions {
    std::string screenshot;
    std::string loginScreenshot;
    std::string crashReport;
    std::vector<std::string> args;
};

EntryOptions ParseOptions(int argc, char** argv) {
    EntryOptions opts;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0)
            opts.screenshot = argv[++i];
        else if (std::strcmp(argv[i], "--login-screenshot") == 0)
            opts.loginScreenshot = argv[++i];
        else if (std::strcmp(argv[i], "--crash-report") == 0)
            opts.crashReport = argv[++i];
    }
    for (int i = 1; i < argc; ++i)
        opts.args.push_back(argv[i]);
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

// Boxes stay on top and belong to the window the user sees (the message box's rule for a box given no
// owner). An unattended run (a screenshot) must not wait on a box, so there the texts go to the error
// output instead.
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
    return ConfigureMgr::Instance()->GetInt(kSaveCrashDump) != 0;
}

// Until the login window exists the program browses its local data: the market tables and the
// last snapshots are loaded from the user folder, as the login's offline choice does.
// The loader owns the markets it loaded and releases them when it ends, at program exit.
std::unique_ptr<TDataIO> LoadMarketsOffline(const StartupReporter& report) {
    auto io = std::make_unique<TDataIO>(0);
    const auto& warnings = TDataIO::Warnings();
    if (warnings.empty()) return io;
    std::string text = "本地行情数据有误，已跳过：\n";
    for (size_t i = 0; i < warnings.size() && i < 10; ++i)
        text += warnings[i] + "\n";
    report(BOX_WARNING, text);
    return io;
}

// The clock check runs on its own thread; its questions and notices are shown by the UI thread. An
// unattended run answers No and prints the notices.
void StartClockCheck(bool unattended) {
    if (unattended) {
        StartClockCheckThread(SystemClockCheckEnv(
            [](const std::string& q) {
                std::fprintf(stderr, "[%s] %s -> 否\n", plat::kTitleInfo, q.c_str());
                return false;
            },
            [](const std::string& t, bool) {
                std::fprintf(stderr, "[%s] %s\n", plat::kTitleInfo, t.c_str());
            }));
        return;
    }
    auto onUi = [](const std::function<void()>& fn) { plat::RunOnUiThread(fn); };
    StartClockCheckThread(SystemClockCheckEnv(
        [onUi](const std::string& q) {
            int r = 0;
            onUi([&] {
                r = plat::MessageBox(0, q, plat::kTitleInfo,
                                     plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST);
            });
            return r == plat::IDYES;
        },
        [onUi](const std::string& t, bool warning) {
            onUi([&] {
                plat::MessageBox(0, t, warning ? plat::kTitleWarning : plat::kTitleInfo,
                                 plat::MB_TOPMOST |
                                     (warning ? plat::MB_ICONWARNING : plat::MB_ICONINFORMATION));
            });
        }));
}

// A widget that moves is drawn anew at its new place, never copied there from the old picture. Qt's quick
// move takes a widget with nothing over it at the time of the move to have nothing over it at its next
// painting as well, and paints it without leaving out what lies above. The frame's tool windows (the line
// tool box) come back over a pane right after the pane has moved (a pane change, a layout): the pane's
// picture then went over the box and stayed there until the box was drawn again.
void RedrawMovedWidgets() {
    qputenv("QT_NO_FAST_MOVE", "1");
}

// What the quote network needs to know of the program before the login.
void PrepareNetwork(const EntryOptions& opts) {
    SetNetUserDataPath(UserDataPath);
    std::vector<std::string> rest;
    for (const std::string& a : opts.args)
        rest.push_back(a);
    SetNetCommandLine(rest);
    SetNetProgramVersion(ProgramVersionNumber);
    InstallPasswordDecoder();
    // The latency recorder's stage times come from the monotonic clock, read from here on.
    Time2Init();
    SetSocketErrorBox([](const char* text, const char* caption) {
        plat::MessageBox(0, text, caption, plat::MB_TOPMOST | plat::MB_ICONERROR);
    });
    CreateSocketWindow();
}

} // namespace

int WinMain(int argc, char** argv, MainFrameFactory makeFrame) {
    plat::KeepLargeBlocksForReuse();
    UseChineseLocaleForQt();
    RedrawMovedWidgets();
    QApplication app(argc, argv);
    InstallChineseTranslations();
    // A window of the program that another client of the window system destroys ends as its Cancel would.
    plat::WatchWindowsTakenAway();
    FitFileDialogsToChineseDates();
    EntryOptions opts = ParseOptions(argc, argv);
    if (!opts.crashReport.empty()) return ShowCrashReport(opts.crashReport);

    const bool unattended = !opts.screenshot.empty() || !opts.loginScreenshot.empty();
    StartupReporter report = MakeReporter(unattended);
    // An unattended run never waits on a box: texts go to the error output, questions are answered No.
    if (unattended)
        plat::SetMessageBoxHook([](const std::string& text, const std::string& title, uint32_t style) {
            std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
            const uint32_t buttons = style & 0xF;
            return buttons == plat::MB_YESNO || buttons == plat::MB_YESNOCANCEL ? plat::IDNO : plat::IDOK;
        });
    std::string programPath = plat::ProgramPath();
    // The market store's reference managers are built on first use, before TUtilData needs them.
    ReferMgr();
    WorkdayMgr();
    UtilDataSteps steps;
    steps.startClockCheck = [unattended] { StartClockCheck(unattended); };
    steps.setCurrentTime = [] { SetCurrentTimeFromSystem(); };
    steps.loadHolidays = [] { LoadHolidayIni(); };
    TUtilData utilData(programPath, report, steps);

    ProgramStartup startup(SystemStartupEnvironment(report));
    startup.InstallCrashReporterIfWanted();
    if (startup.Run() == StartupResult::Exit) return 0;

    PrepareNetwork(opts);
    // The socket window goes after the frame (declared below) and its clients, on every way out.
    // No event loop runs after it: what the teardown left to be deleted later (the windows' timer anchors
    // among it) is deleted here, or it would outlive the program's last word as leaks.
    struct SocketWindowOwner {
        ~SocketWindowOwner() {
            DestroySocketWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } socketWindow;
    if (!opts.loginScreenshot.empty()) {
        TClientRight window(nullptr, false);
        window.show();
        QTimer::singleShot(600, &app, [&] {
            window.grab().save(QString::fromStdString(opts.loginScreenshot), "PNG");
            QApplication::quit();
        });
        QApplication::exec();
        return 0;
    }
    // The frame runs the login from its start-up: the login window, or offline browsing of the local
    // market data, whose loader the frame then owns.
    FrameStartOptions frameOptions;
    frameOptions.title = ApplicationTitle();
    frameOptions.unattended = unattended;
    frameOptions.runLogin = [&report, unattended](QWidget* owner, int mode,
                                                  std::unique_ptr<TDataIO>* loader) {
        auto loadOffline = [&report, loader] {
            *loader = LoadMarketsOffline(report);
            // No market table read: there is nothing to browse, and the login tells so and ends, a run
            // for a picture as well.
            if (MarketTable.loadState.error != 0) return false;
            // The data centres (the status bar's index slots) come from the loaded markets, as after
            // an online login.
            DataCenter::Instance()->Init(0);
            return true;
        };
        if (mode != 0) return RunLogin(owner, true, [] { return true; });
        return unattended ? RunLoginUnattended(loadOffline, 8000) : RunLogin(owner, false, loadOffline);
    };

    std::unique_ptr<MainFrameHost> frame;
    // A desktop logout or shutdown (SIGTERM), or the end of the session (SIGHUP), ends the program as a
    // confirmed exit does: no question, and the frame's close saves what it always saves. Until the frame
    // exists the loops stand down all the same (the login's among them).
    auto endSignals = plat::WatchEndSignals([&frame](int) {
        if (frame)
            frame->EndWithoutQuestions();
        else
            QCoreApplication::exit(0);
    });
    try {
        if (plat::FileExists(".\\xemoico.ico"))
            QApplication::setWindowIcon(QIcon(QString::fromStdString(plat::ResolvePath(".\\xemoico.ico"))));
        InstallMenuSkinHook();
        frame = makeFrame(frameOptions);
        if (!frame->ClosingSilently()) frame->Widget()->show();
    } catch (const std::exception& e) {
        report(BOX_ERROR, e.what());
    }
    // Without a main window the message loop would never end. A restart the server forced while a box
    // of the start was up starts the program again all the same.
    if (!frame || frame->ClosingSilently()) {
        const bool restart = frame && frame->RestartRequested();
        frame.reset();
        if (restart) startup.RestartProgram();
        return 0;
    }

    if (!opts.screenshot.empty()) {
        QTimer::singleShot(2500, &app, [&] {
            frame->Widget()->grab().save(QString::fromStdString(opts.screenshot), "PNG");
            frame->CloseWithoutQuestions();
            QApplication::quit();
        });
    }
    // With crash reports on nothing is caught here: the fatal-error dialog is shown by a fresh process
    // that the crash handler starts with --crash-report, since a failed process cannot run a window.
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
    DeleteInfoClient();
    DeletePushClient();
    ReleaseLoginData();
    // An indicator save still running (the indicator dialogs save on a thread of their own) ends here, with
    // the program's run, and its thread is joined: not left to the library's global at the process's end.
    IndexLibrary.WaitForSave();
    if (restart) startup.RestartProgram();
    return 0;
}
