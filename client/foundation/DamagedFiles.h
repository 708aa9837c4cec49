// A file of the user's that the program cannot read whole is never emptied behind the user's back: the
// damaged bytes are kept beside it in a copy of their own, the user is told which file it is and where the
// copy is (both as full paths), and what could be read is used.
//
// The copy's name is <file>.damaged, or .damaged1, .damaged2, ... when the name is taken: nothing that
// holds a name (an earlier copy, a folder, a link, anything) is ever written over, moved or removed, and a
// name found taken never costs the file itself. The same damage read again names the copy it already has.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A file the program writes whole from what it read (a list): the damaged bytes of the file at path (a
// native path) are copied beside it, and the file itself is left as it is until what it holds is changed.
// Returns the user's message (UTF-8): "文件 <path> <what>，原文件已另存为 <copy>。在修改<list>之前，该文件
// 不会被改写。" From then on KeepsDamagedFile(path, image) holds while image is loadedImage: what the program
// would write from what it read.
std::string KeepDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            const std::string& list, const std::string& loadedImage);
// True when a save of image to path must be left out: the file is a damaged one kept for the user, and
// image is still what was read from it. Any other image releases the file, which is written from then on.
bool KeepsDamagedFile(const std::string& path, const std::string& image);
// A new load of path: what was kept about it is forgotten.
void ReleaseDamagedFile(const std::string& path);

// A file the program goes on reading and changing where it is (an ini file whose unreadable lines are
// passed over, a history it appends to): the damaged bytes are copied beside it before it is written
// again. The user's message: "文件 <path> <what>，原文件已另存为 <copy>。" copy, when given, gets the copy's
// path (empty when no copy could be made).
std::string CopyDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            std::string* copy = nullptr);

// A file the program reads and never writes, which a server hands over again (at every login, the same
// bytes until the server's own file changes): its damage is told once. The first time these bytes are met
// they are copied beside it and the message is as CopyDamagedFile's; met again with a copy of the same
// bytes already beside it, the damage was told before and "" comes back.
std::string CopyDamagedDownloadOnce(const std::string& path, const std::string& bytes,
                                    const std::string& what);

// An ini file of the user's read with its unreadable lines passed over (plat::IniUnreadableLines; keyed
// as there) and badValues values its reader could not use, whose defaults stand in: when there is any,
// the file's bytes are copied beside it, and then the unreadable lines leave the file (the copy holds
// them), so that it is told once. The user's message, "文件 <path> 有 <n> 处无法读取，已改用默认设置，原文件
// 已另存为 <copy>。", or "" when the file is sound or missing.
std::string KeepDamagedIniFile(const std::string& path, int badValues = 0, bool keyed = true);
// A value of an ini file that its reader could not use, and what the file holds in its place once the
// copy holds it: mended, or nothing (the key leaves the file and its default stands) when mended is "".
struct IniBadValue {
    std::string section, key, mended;
};
// As above, for a reader that leaves its file as it is: once the copy holds them, the unreadable lines
// leave the file and each bad value is mended there, so that the next start has nothing to tell.
std::string KeepDamagedIniFile(const std::string& path, const std::vector<IniBadValue>& badValues,
                               bool keyed = true);

// A file of which nothing can be used: it is moved aside under the copy's name, so that nothing is ever
// written over it; the user's message, "文件 <path> <what>，原文件已移至 <copy>。".
std::string MoveDamagedFileAside(const std::string& path, const std::string& what);

// The installation keeps a copy of each file it ships into the program folder's cfg\ in ..\shipped\cfg\.
// A shipped file that has gone from cfg\ (a damaged one moved aside) comes back from its copy; nothing
// that holds its name is touched. The user's messages (UTF-8), one per file: "文件 <path> 不存在，已从安装时
// 的副本恢复。"
std::vector<std::string> RestoreShippedFiles();

// Models report their damaged files here, at every read of one (some lists are read at every query); the
// program's owner shows the messages to the user (tests collect them). A message already told is not
// told again: the same damage read again names the same copy. Without a reporter the message goes to the
// standard error. Setting a reporter starts its record of what was told afresh.
void SetDamagedFileReporter(std::function<void(const std::string& message)> reporter);
void ReportDamagedFile(const std::string& message); // an empty message is nothing to tell
