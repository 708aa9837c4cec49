// Files written so that a crash, another local user or a planted link cannot hurt them: the program's
// private temporary folder, exclusive files with names nobody can guess, and whole-file replacement that
// keeps the target's permissions, writes through a link to its target and reaches the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// A name that input from outside (a server, a login) may give a file or folder: one plain name of at most
// 64 bytes that stays where it is put: not empty, no path separator, drive colon, wildcard or other
// character a file name cannot hold, no control character, no "..".
bool IsPlainFileName(std::string_view name);

// The program's own temporary folder, ending with a slash: <runtime folder>/xemo/ when the session has a
// runtime folder ($XDG_RUNTIME_DIR), else <cache folder>/xemo/tmp/ ($XDG_CACHE_HOME or ~/.cache). It is
// created with mode 0700 and used only while it is a real folder of the user's that nobody else can
// enter (a wider mode of the user's own folder is narrowed). Empty when no such folder can be had.
std::string PrivateTempFolder();

// Random bytes from the system's generator, as lower-case hexadecimal text (2 characters a byte).
std::string RandomHex(int bytes);
// A random number from the system's generator.
uint64_t RandomNumber();

// Creates prefix + random text + suffix in folder (a native path) for writing: exclusively, without
// following a link, readable by the user alone. The descriptor (and the path in *path), or -1.
int CreateExclusiveFile(std::string_view folder, std::string_view prefix, std::string_view suffix,
                        std::string* path);

// Opens an existing regular file for appending without following a link; -1 when it is missing, a link
// or not a regular file.
int OpenForAppendNoFollow(const std::string& path);

// The file a path names once every link on its last component has been followed (at most 40 of them);
// the path itself when it is not a link.
std::string FollowLinks(const std::string& path);

// Gives a file a new name that nothing holds yet: never over what is there (a file, a folder, a link),
// whoever made it. False when the move cannot be made; *taken tells that the new name was taken.
bool MoveFileNoReplace(const std::string& from, const std::string& to, bool* taken = nullptr);
// Writes bytes as a new file under a name that nothing holds yet: the file appears whole or not at all
// (it is written beside and then linked in), never over what is there. False when it cannot be written;
// *taken tells that the name was taken.
bool WriteNewFile(const std::string& path, std::string_view bytes, bool* taken = nullptr);

// Replaces a file by a new one written piece by piece: the pieces go to a temporary file beside the
// target (the target of a link), which Commit renames over it. Until then the old file stays as it was;
// a writer that is not committed removes its temporary file.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // newFileMode applies when the target does not exist yet (less the umask); an existing target keeps
    // its mode and group. Temporaries of the target's name left by processes that have ended are removed.
    bool Open(std::string_view nativePath, uint32_t newFileMode = 0644);
    bool Write(const void* data, size_t size);
    // With flush the file and its folder reach the disk before and after the rename.
    bool Commit(bool flush = true);
    void Abort();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string target_;
    std::string temp_;
};

} // namespace plat
