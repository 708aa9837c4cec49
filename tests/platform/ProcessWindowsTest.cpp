// Messages between programs of one user: the processes of an executable file are found by its path, and
// a message posted to a process reaches the windows that take it, through an endpoint only the user can use.
#include "platform/Messages.h"
#include "platform/ProcessWindows.h"
#include "platform/SafeFiles.h"
#include "platform/System.h"
#include "platform/Window.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

// Records what a window receives. The handler holds `this`, so an Inbox has to stay where it was
// made; `seen` is declared before `wnd` so that the list exists before the window that fills it.
struct Inbox {
    struct Message {
        uint32_t msg;
        WParam w;
        LParam l;
    };
    std::vector<Message> seen;
    WndHandle wnd = CreateReceiver([this](WndHandle, uint32_t msg, WParam w, LParam l) -> LResult {
        seen.push_back({msg, w, l});
        return 0;
    });
    // Runs before the members go, so the window is destroyed while `seen` is still there.
    ~Inbox() { DestroyWindow(wnd); }
};

// Rebuilds the socket's path from the process number: 4321 gives "windows/4321" inside the private
// folder. It has to match the name the platform code binds, or the tests below look in the wrong
// place.
std::string EndpointOf(int pid) {
    return PrivateTempFolder() + "windows/" + std::to_string(pid);
}

} // namespace

TEST(ProcessWindows, TheListedMessagesOfAnotherProgramArriveAsPostedMessagesWithTheirParameters) {
    Inbox a, b;
    ASSERT_TRUE(AcceptProcessMessages(a.wnd, {WM_USER + 514}));
    // Only b takes WM_USER + 7, so that message shows whether windows are told apart.
    ASSERT_TRUE(AcceptProcessMessages(b.wnd, {WM_USER + 514, WM_USER + 7}));
    const int self = static_cast<int>(::getpid());
    EXPECT_TRUE(NotifyProcessWindows(self, WM_USER + 514, 0, 0));
    // The negative value shows that the sign survives the trip.
    EXPECT_TRUE(NotifyProcessWindows(self, WM_USER + 7, 42, -3));
    EXPECT_TRUE(NotifyProcessWindows(self, WM_CLOSE, 0, 0)); // handed over, taken by no window
    ASSERT_TRUE(RunUntil([&] { return b.seen.size() == 2; }, 5000));
    // The condition never holds, so this runs the loop for its full 100 ms and lets a stray
    // message arrive before the counts are checked.
    RunUntil([] { return false; }, 100);
    ASSERT_EQ(a.seen.size(), 1u) << "each window gets the messages it takes, nothing else";
    EXPECT_EQ(a.seen[0].msg, WM_USER + 514u);
    EXPECT_EQ(b.seen[1].msg, WM_USER + 7u);
    EXPECT_EQ(b.seen[1].w, 42u);
    EXPECT_EQ(b.seen[1].l, -3);
    // The endpoint belongs to the process, not to a window; closing it lets the next test start
    // without one.
    CloseProcessEndpoint();
}

TEST(ProcessWindows, TheEndpointIsTheUsersAloneAndGoesWhenClosed) {
    Inbox a;
    ASSERT_TRUE(AcceptProcessMessages(a.wnd, {WM_USER + 514}));
    const std::string path = EndpointOf(static_cast<int>(::getpid()));
    struct stat st {}, dir {};
    // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    ASSERT_EQ(::lstat(std::filesystem::path(path).parent_path().c_str(), &dir), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    CloseProcessEndpoint();
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the closed endpoint is removed";
    // Window a still exists here: the endpoint's absence alone makes the call fail.
    EXPECT_FALSE(NotifyProcessWindows(static_cast<int>(::getpid()), WM_USER + 514, 0, 0));
}

TEST(ProcessWindows, NoEndpointOrNoProcessIsAFailureAndMalformedDatagramsAreDropped) {
    EXPECT_FALSE(NotifyProcessWindows(0, WM_USER + 514, 0, 0));
    EXPECT_FALSE(NotifyProcessWindows(-1, WM_USER + 514, 0, 0));
    EXPECT_FALSE(NotifyProcessWindows(1, WM_USER + 514, 0, 0)) << "a process without an endpoint";
    Inbox a;
    ASSERT_TRUE(AcceptProcessMessages(a.wnd, {WM_USER + 514}));
    // Short, long and foreign-looking datagrams straight to the endpoint.
    const std::string path = EndpointOf(static_cast<int>(::getpid()));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The added 1 copies the closing NUL; path and NUL together have to fit the fixed sun_path
    // array.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const std::string cases[] = {std::string(5, '\x01'), std::string(24, '\0'), std::string(40, '\x58')};
    // A full send only proves that the socket took the bytes; that they were dropped shows in
    // `a.seen` below.
    for (const std::string& bytes : cases)
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr),
                  static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // Sent after the malformed ones, so its arrival also shows that the endpoint still works; the
    // 9 tells it apart.
    ASSERT_TRUE(NotifyProcessWindows(static_cast<int>(::getpid()), WM_USER + 514, 9, 0));
    ASSERT_TRUE(RunUntil([&] { return !a.seen.empty(); }, 5000));
    RunUntil([] { return false; }, 100);
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].w, 9u);
    CloseProcessEndpoint();
}

TEST(ProcessWindows, AProgramIsFoundByItsPathNotByItsName) {
    namespace fs = std::filesystem;
    // The process number keeps runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("xemo-pw-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::copy_file("/bin/sleep", root / "a" / "client.exe", fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", root / "b" / "client.exe", fs::copy_options::overwrite_existing);
    // Thirty seconds outlasts the 5-second search, yet the program ends by itself if an assertion
    // leaves the test early.
    ASSERT_TRUE(StartProcess((root / "a" / "client.exe").string(), {"30"}));
    std::vector<int> found;
    // Polled because the new process may not be running the copied file at once; `found` keeps the
    // last answer.
    ASSERT_TRUE(RunUntil([&] { return !(found = FindProcessesOfProgram((root / "a" / "client.exe").string())).empty(); },
                         5000));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(FindProcessesOfProgram((root / "b" / "client.exe").string()).empty())
        << "the same file name in another folder is another program";
    EXPECT_TRUE(FindProcessesOfProgram((root / "c" / "client.exe").string()).empty());
    const std::vector<int> self = FindProcessesOfProgram(ProgramPath());
    // Searched for rather than compared, since other processes may be running this same test
    // program.
    EXPECT_NE(std::find(self.begin(), self.end(), static_cast<int>(::getpid())), self.end());
    // Ends the sleeper early and reaps it, before its folder is removed.
    for (int pid : found) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
}
