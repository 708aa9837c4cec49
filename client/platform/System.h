// Process-level services: the program's own path, starting companion programs, disk space, networking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// Full native path of the running program file; empty when it cannot be read.
std::string ProgramPath();

// Starts program with the given arguments (argv[1...]) as a new process, never through a shell:
// every argument reaches the program as one argument, whatever characters it holds. The program is
// given as a path (no search of PATH). Returns false when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args);
// The same in a working folder of its own and with variables added to its environment (readable by the
// user alone, unlike a command line).
struct StartOptions {
    std::string workDir; // empty: the current folder
    std::vector<std::pair<std::string, std::string>> environment;
};
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const StartOptions& options);
// Splits a command line into its program and arguments as a shell would quote them ("..." and '...'),
// without a shell: nothing in it is expanded or run.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Opens a web or mail address in the desktop's handler, or, where the display offers none, with the
// desktop's address opener (xdg-open, found on the search path, the address its one argument). Only
// http, https and mailto addresses are opened; anything else (files, other schemes) is refused with
// false, as is a failed start.
bool OpenUrl(const std::string& url);
// True for an address OpenUrl accepts.
bool IsOpenableUrl(const std::string& url);

// Opens an existing local document in the desktop's handler. Only document kinds are opened (pdf,
// html, text, rich text, office documents, images): a program, a script or any other file is refused with
// false, so a path from the settings can never start a program.
bool OpenLocalDocument(const std::string& path);
// Shows an existing folder in the desktop's file manager; false when it is no folder or cannot be shown.
bool OpenFolder(const std::string& path);
// The absolute file address OpenFolder hands to the file manager; empty when path is no folder.
std::string FolderAddress(const std::string& path);

// Bytes available to this user on the file system holding path; false when the query fails.
bool DiskFreeBytes(std::string_view path, uint64_t* freeBytes);
// The volume holding path, as this system names it: the folder its file system is mounted on ("/",
// "/home", ...); what a drive letter is where there are drives. Empty when path does not exist.
std::string VolumeOfPath(std::string_view path);

// Proves that a file can be created beside path: creates a new file of a unique name made from path
// (exclusively, following no link), closes and deletes it; false when it cannot be created. A file or
// link already at path is not touched.
bool ProbeWriteAccess(std::string_view path);

// Prepares the process for socket use (a write to a closed connection must be an error code, not
// the end of the process). Returns false when that cannot be arranged.
bool InitNetworking();

} // namespace plat
