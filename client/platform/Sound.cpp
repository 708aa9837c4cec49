// Playing sound files through the desktop's player.
#include "platform/Sound.h"

#include "platform/Paths.h"

#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {
namespace {

// The first installed player on PATH, looked up once.
const std::string& Player() {
    static const std::string player = [] {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (const char* name : {"paplay", "aplay", "pw-play"}) {
            size_t start = 0;
            while (start <= dirs.size()) {
                size_t end = dirs.find(':', start);
                if (end == std::string::npos) end = dirs.size();
                std::string dir = dirs.substr(start, end - start);
                start = end + 1;
                if (dir.empty()) continue; // an empty entry would mean the current folder
                std::string candidate = JoinPath(dir, name);
                if (access(candidate.c_str(), X_OK) == 0) return candidate;
            }
        }
        return std::string();
    }();
    return player;
}

// Starts the player on file with its output discarded; 0 when it cannot be started.
pid_t StartPlayer(std::string file) {
    const std::string& player = Player();
    if (player.empty()) return 0;
    std::string program = player, quiet = "-q";
    std::vector<char*> argv = {program.data(), file.data(), nullptr};
    if (program.ends_with("/aplay")) argv.insert(argv.begin() + 1, quiet.data());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, player.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

} // namespace

bool PlaySoundFile(std::string_view path, SoundWait wait) {
    if (path.empty()) return false;
    std::string file = ResolvePath(path);
    if (!FileExists(file)) return false;
    pid_t pid = StartPlayer(file);
    if (pid == 0) return false;
    if (wait == SoundWait::None) {
        // The player ends by itself; its exit is collected so that no finished process stays behind.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Beep(int hz, int ms) {
    (void)hz; // no speaker to drive: the beep is the pause it takes
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetCurrentThreadIdlePriority() {
    sched_param p{};
    p.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
}

} // namespace plat
