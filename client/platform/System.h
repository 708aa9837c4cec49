// Process-level services: the program's own path, starting companion programs, disk space, networking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Full native path of the running program file; empty when it cannot be read.
std::string ProgramPath();

// Starts program with the given arguments (argv[1...]) as a new process, never through a shell:
// every argument reaches the program as one argument, whatever characters it holds. The program is
// given as a path (no search of PATH). Returns false when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args);

// Opens a web or mail address in the desktop's handler. Only http, https and mailto addresses are
// opened; anything else (files, other schemes) is refused with false, as is a failed start.
bool OpenUrl(const std::string& url);
// True for an address OpenUrl accepts.
bool IsOpenableUrl(const std::string& url);

// Bytes available to this user on the file system holding path; false when the query fails.
bool DiskFreeBytes(std::string_view path, uint64_t* freeBytes);

// Creates (or truncates) the file for writing, closes and deletes it; false when it cannot be created.
bool ProbeWriteAccess(std::string_view path);

// Prepares the process for socket use (a write to a closed connection must be an error code, not
// the end of the process). Returns false when that cannot be arranged.
bool InitNetworking();

} // namespace plat
