// End-to-end tests: the real program, started through its entry, against the real local servers.
//
// An E2E_TEST body runs in a program process of its own. ctest starts the test binary; the binary stages
// a private copy of the program folder (build/stage: bin/, cfg/, user/ with the shipped settings and
// accounts) in a temporary folder, puts itself into that bin/ and starts that copy with the same test
// selected, in a process group of its own, bounded by a time-out; the group (servers included) is killed
// and the folder removed afterwards. So tests run in parallel, with no fixed ports and no shared files.
//
// Inside the body:
//   e2e::Session s({.chinaTime = 101500});       // the market and the program at 10:15 China time
//   s.EditFile("bin/infoserver.ini", ...);       // optional: settings changed before the servers start
//   s.StartServers();                            // as the run command: info (x2, with accounts), push
//                                                // and trading servers, on free ports; bin/server.ini
//                                                // and bin/TradeBridge.ini are changed to name them
//   s.Run([&](e2e::Driver& d) {                  // the program (InstallSubsystems + WinMain) runs on
//       d.Login("demo", "demo123");              // the main thread, the script on a thread of its own
//       TMFrame* f = d.WaitForFrame();
//       d.Ui([&] { ... read widgets ... });      // anything touching the program runs through Ui()
//       d.WaitFor("what", [&] { return ...; });  // conditions are polled on the UI thread, bounded
//       d.SaveShot(f, "name");                   // PNG under build/tests/e2e/shots/
//       s.Push().Stop(); s.Push().Start();       // servers can be stopped and started again
//       s.SendPushNotice(NOTICE_FORCED_RESTART); // the push server sends a notice
//   });                                          // the script's end closes the program
//
// Everything a script does to the program goes through synthetic Qt input (Click, Type, Key) or reads
// state; a test calls no step of the program by hand. The clock: chinaTime picks a time of day on the
// latest weekday; the servers run with that offset (--clock-offset-ms) and the program through the
// platform's wall clock, so sessions, night sessions and the hours between them can be tested at any time.
// With xDisplay the program runs on an X display of its own (an Xvfb the session starts) instead of the
// offscreen platform, and s.RunOnDisplay({"xdotool", ...}) works its windows as another X client would.
// With sharedClock the servers and the program read one clock instead (a file in bin/ the servers map),
// which the script moves: s.RunClockTo(ymd, 210030, 60) runs it sixty times as fast until 21:00:30, where
// it stands; d.WaitForClock(ymd, 210030) waits for it there; s.StandClockAt(ymd, 101000) jumps.
// XEMO_E2E_KEEP=1 keeps the staged folder (server logs in bin/*.log); XEMO_E2E_DEBUGGER="gdb -batch -ex run
// -ex bt --args" runs the program process under a debugger. A wait that fails saves the windows shown.
// The program process and the servers end with the process that started them, even one killed outright
// (a runner's time-out, a cancelled run): each is forked with a parent-death signal.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TMFrame;
class TMultiViewChild;
class QPushButton;
namespace sim {
class SharedClock;
}

namespace e2e {

// A bound of ms milliseconds in this build: the program under a sanitizer runs several times slower (the
// thread sanitizer's up to ten times and more), so every bound the harness keeps (waits, the script's and
// the process's time-outs, a server's start) is scaled by the build's factor, as ctest's time-outs are
// (tests/CMakeLists.txt). A test that keeps a bound of its own scales it with this.
int Scaled(int ms);
// True in the program process (the staged copy), false in the process ctest started.
bool InChild();
// A start of the program by itself (the restart it asks for at its end: its own file, run with no
// arguments, in the staged folder) runs no test: it notes that it was started, for the test that led to
// it, and ends. main calls it first; true in such a start (then it has done its part and main ends).
bool NoteAStartByTheProgram(int argc);
// Waits (bounded) for a start of the program by itself since the session began; whether one came.
bool ProgramStartedItselfAgain(int timeoutMs = 30000);
// The program's application exists (the script's calls fail once it has gone).
bool ProgramAlive();
// Stops the whole program process (SIGSTOP, as a debugger, a suspended machine or a shell's job control
// stops it) for ms milliseconds of the system's time and lets it go on (SIGCONT); returns once it runs
// again (called from the script, which stops with it).
void StopTheProgramFor(int ms);
bool OnUiThread();
// Stages the program folder, starts the copy of this binary for the current test and waits for it; with
// runs above 1 the program starts that often on the same folder, each start after the first preceded by
// the build's staging step as the run command takes it (what the program wrote must survive it).
void RunChild(int runs = 1);
// Which start of the program this is in a test of several runs (E2E_TEST_RUNS): 0 for the first.
int RunNumber();
// The program process's verdict (its tests' exit code), left for RunChild before the process ends: a
// process that ends without it crashed, whatever its exit status says (a debugger exits 0 after one).
void LeaveVerdict(int result);
// Copies the staged program folder from to to, with the shipped files from where they are built
// ("place=source|...", a source folder's files into the place, a source file into it by its name): what
// a run in the staged folder wrote where the shipped files go is left out.
void StageProgramFolder(const std::string& from, const std::string& to, std::string_view shipped);
// Sets key=value in [section] of an ini text (keys and sections compared without case), adding the key
// or the section when missing; the rest of the text stays byte for byte.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

// One local server process: started from the staged bin/ with its arguments, its port read from what it
// prints. Stop and Start again keep the port (the settings name it).
class ServerProcess {
public:
    ServerProcess(std::string name, std::string folder, std::vector<std::string> args, int portsPrinted);
    ~ServerProcess();
    bool Start();
    void Stop();
    bool Running() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    // The ports it printed, in order ("listening on", then any further "on 127.0.0.1:" line).
    const std::vector<int>& Ports() const { return ports_; }
    int Port() const { return ports_.empty() ? 0 : ports_.front(); }
    // Replaces the argument that asked for any port with the port it got (so a restart keeps it).
    void PinArgument(size_t index, const std::string& value) { args_.at(index) = value; }

private:
    std::string name_, folder_;
    std::vector<std::string> args_;
    int portsPrinted_;
    int pid_ = -1;
    std::vector<int> ports_;
};

struct Options {
    // Time of day in China (hhmmss) on the latest weekday for the market and the program; 0: now.
    int chinaTime = 0;
    // With chinaTime: that day (yyyymmdd) instead of the latest weekday, for a test tied to one day's data.
    int chinaDate = 0;
    // The e2e time-out of the script (ms); the process time-out is a little longer.
    int scriptTimeoutMs = 150000;
    // The servers and the program on one clock that the script moves (Session::RunClockTo, StandClockAt):
    // it stands at chinaTime (on chinaDate) until the script lets it run.
    bool sharedClock = false;
    // The program on an X display of its own (Xvfb, without a window manager) through Qt's X11 platform,
    // so that other X clients reach its windows (Session::RunOnDisplay); else on the offscreen platform.
    bool xDisplay = false;
};

class Driver;

class Session {
public:
    explicit Session(Options options = {});
    ~Session();

    // The staged program folder (its root holds bin/, cfg/ and user/) and a path inside it.
    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& relative) const { return folder_ + "/" + relative; }
    // Replaces a text file of the staged folder (written as given: ini files keep their encoding).
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    void EditFile(const std::string& relative, const std::function<std::string(std::string)>& edit) const;

    // The run command's servers on free ports, with a session secret shared for this run; the program
    // folder's server.ini and TradeBridge.ini name them.
    void StartServers();
    ServerProcess& Info() { return *info_; }
    ServerProcess& SlowInfo() { return *slowInfo_; }
    ServerProcess& Push() { return *push_; }
    // The push server sends the notice (a NOTICE_* code) to every logged-in link, as a server's operator
    // has it sent.
    void SendPushNotice(uint16_t code) const;
    ServerProcess& Trade() { return *trade_; }
    // The web-news site (news pages, web messages); its requests are logged in bin/httppeer.log.
    ServerProcess& Http() { return *http_; }

    // Offset of the market's and the program's clock from the system clock (as it stands now, on a shared
    // clock).
    int64_t ClockOffsetMs() const;
    // The market's and the program's time now (Unix milliseconds), and its China date and time of day.
    int64_t ClockNowMs() const;
    int ChinaDate() const;
    int ChinaTime() const;

    // The shared clock (Options::sharedClock). It runs on from where it stands at speed times the system
    // clock until it reads the China date and time given, where it stands again; the servers and the
    // program follow at once. A script waits for the clock to get there (WaitForClock) and finds every
    // server and the program standing at that moment, with all that happened before it delivered.
    void RunClockTo(int ymd, int hhmmss, double speed);
    // The shared clock stands at the China date and time given at once (forward or back): for the hours in
    // which nothing trades, or before a run of the program begins.
    void StandClockAt(int ymd, int hhmmss);

    // Runs the program with the script; returns when the program has ended.
    void Run(const std::function<void(Driver&)>& script);

    // With Options::xDisplay: runs a program (its name looked up in PATH, then its arguments) as another
    // client of the program's display and waits for it (bounded); its exit status, or -1 when it could
    // not be run or did not end in time.
    int RunOnDisplay(const std::vector<std::string>& command, int timeoutMs = 30000) const;

private:
    void StartDisplay();

    Options options_;
    std::string folder_;
    int displayPid_ = -1;
    int64_t offsetMs_ = 0;
    std::shared_ptr<sim::SharedClock> clock_;
    std::unique_ptr<ServerProcess> info_, slowInfo_, push_, trade_, http_;
};

// What a script uses to drive the program and look at it. Every call may be made from the script thread.
class Driver {
public:
    explicit Driver(Session& s) : session_(s) {}

    // Runs fn on the UI thread and returns its result (at once when called there).
    template <class F> auto Ui(F&& fn) -> decltype(fn()) {
        using R = decltype(fn());
        if (OnUiThread()) return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = task->get_future();
        Post([task] { (*task)(); });
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (!ProgramAlive()) throw std::runtime_error("the program has ended");
        return result.get();
    }
    // Polls cond on the UI thread every 50 ms until it holds or timeoutMs pass; records a failure naming
    // what was awaited when it never held.
    bool WaitFor(const std::string& what, const std::function<bool()>& cond, int timeoutMs = 30000);
    // Waits until the session's clock reads the China date and time given (or later).
    bool WaitForClock(int ymd, int hhmmss, int timeoutMs = 120000);
    void Sleep(int ms);

    // Widgets of every top-level window (UI thread only inside Ui, or through these helpers).
    QWidget* FindWidget(const std::function<bool(QWidget*)>& match);
    template <class T> T* Find(const std::function<bool(T*)>& match = nullptr) {
        return Ui([&]() -> T* {
            for (QWidget* w : AllWidgets())
                if (T* t = dynamic_cast<T*>(w); t && t->isVisible() && (!match || match(t))) return t;
            return nullptr;
        });
    }
    static std::vector<QWidget*> AllWidgets();

    // Synthetic input.
    void Click(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);
    void DoubleClick(QWidget* w, QPoint at = QPoint(-1, -1));
    // A click whose handler opens a modal loop (a pop-up menu, a dialog run to its end): the click is
    // queued and the call returns at once, so the script can work the window that comes up.
    void ClickLater(QWidget* w, QPoint at = QPoint(-1, -1));
    void DoubleClickLater(QWidget* w, QPoint at = QPoint(-1, -1));
    void Type(QWidget* w, const QString& text);
    void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Typing whose handler opens a modal loop (the keyboard search): the key events are queued and the
    // call returns at once.
    void TypeLater(QWidget* w, const QString& text);
    // A key whose handler opens a modal loop (a hot key that asks with a dialog): queued, returns at once.
    void KeyLater(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Pixels.
    QImage Grab(QWidget* w);
    // Saves a PNG named name.png under the shots folder; the path.
    std::string SaveShot(QWidget* w, const std::string& name);

    // The program's own steps as a user takes them.
    // Types the credentials into the login window and clicks 登录.
    void Login(const std::string& user, const std::string& password);
    // Types the user and password into the login window as Login does, without the click; the login
    // button (nullptr, with a failure, when the window lacks it).
    QPushButton* TypeLogin(const std::string& user, const std::string& password);
    // Waits for the main frame to be shown with its page of panes; null (and a failure) when it is not.
    TMFrame* WaitForFrame(int timeoutMs = 60000);
    // Opens a menu of the frame's title strip with the mouse and clicks down the path of its items (the
    // captions, a hot key shown after one left out; sub-menus opened on the way); the last item's command
    // runs after the call returns. False (and a failure) when a step is not there.
    bool ChooseMenuItem(TMFrame* f, const std::vector<std::string>& path);
    // Where a click opens the main menu's title on the frame's title strip (x < 0 when it is not there);
    // *bar is the strip.
    QPoint MenuTitlePoint(TMFrame* f, const std::string& title, QWidget** bar);
    // The panes of the page, first to last (UI thread).
    std::vector<TMultiViewChild*> Panes();

    Session& session() { return session_; }

private:
    void Post(std::function<void()> fn);
    Session& session_;
};

// The folder the screenshots go to.
std::string ShotsFolder();

// Whether a menu item's text shows the caption (the text may go on with a hot key after blanks).
bool ShowsCaption(const QString& text, const QString& caption);
// Clicks the item showing the caption in the open pop-up menus (an item of a menu laid out in columns
// too), the click posted to run after the call; false when no open menu shows it (UI thread).
bool ClickOpenMenuItem(const QString& caption, bool enabledOnly);

} // namespace e2e

// A test whose body runs in the staged program process.
#define E2E_TEST(suite, name) E2E_TEST_RUNS(suite, name, 1)

// A test whose body runs in runs program processes one after the other on the same program folder, the
// build's staging step before each after the first; e2e::RunNumber() tells the body which run it is.
#define E2E_TEST_RUNS(suite, name, runs)                                                                     \
    static void suite##_##name##_Body();                                                                     \
    TEST(suite, name) {                                                                                      \
        if (!e2e::InChild()) {                                                                               \
            e2e::RunChild(runs);                                                                             \
            return;                                                                                          \
        }                                                                                                    \
        suite##_##name##_Body();                                                                             \
    }                                                                                                        \
    static void suite##_##name##_Body()
