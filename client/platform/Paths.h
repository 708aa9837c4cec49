// Paths as the program writes them (".\x.ini", "..\cfg\", backslashes) resolved to the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Backslashes become slashes; a leading ".\" stays relative to the current directory. Each component
// that exists on disk is matched case-insensitively (ASCII letters), so ".\Server.ini" finds "server.ini".
// Components that do not exist are kept as written. Non-ASCII text that is not UTF-8 is taken as GBK.
std::string ResolvePath(std::string_view path);

// Backslashes to slashes, GBK to UTF-8; no look-up on disk.
std::string ToNativePath(std::string_view path);

bool FileExists(std::string_view path);      // a regular file
bool DirectoryExists(std::string_view path);
bool PathExists(std::string_view path);

std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

// The folder of the running executable, ending with a slash.
std::string ExecutableFolder();

// Joins two native path parts with exactly one slash between them.
std::string JoinPath(std::string_view a, std::string_view b);

// Writes data to path through a temporary file in the same folder renamed over the old file
// (plat::AtomicFile: the target of a link is replaced, an existing file keeps its mode, a new one gets
// newFileMode less the umask). Returns false (and leaves the old file) when any step fails.
// With flush, the file and its folder reach the disk.
bool WriteFileAtomic(std::string_view path, std::string_view data, bool flush = true);
bool WriteFileAtomic(std::string_view path, std::string_view data, bool flush, uint32_t newFileMode);
// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string* data);

} // namespace plat
