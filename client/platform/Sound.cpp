// Playing sound files through the desktop's player.
#include "platform/Sound.h"

#include "platform/Paths.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {

bool PlaySoundFile(const std::string& path) {
    if (path.empty()) return false;
    std::string file = ResolvePath(path);
    if (!FileExists(file)) return false;
    for (const char* player : {"/usr/bin/paplay", "/usr/bin/aplay"}) {
        if (!FileExists(player)) continue;
        std::string program = player, quiet = "-q";
        std::vector<char*> argv = {program.data(), file.data(), nullptr};
        if (program.ends_with("aplay") && !program.ends_with("paplay"))
            argv.insert(argv.begin() + 1, quiet.data());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, player, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // The player ends by itself; its exit is collected so that no finished process stays behind.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    return false;
}

} // namespace plat
