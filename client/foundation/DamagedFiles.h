// A file of the user's that the program cannot read whole is never emptied behind the user's back: the
// damaged bytes are kept beside it (<file>.damaged), the user is told which file it is and where the copy
// is, what could be read is used, and the file itself is left as it is until what it holds is changed.
#pragma once

#include <functional>
#include <string>

// Keeps the damaged bytes of the file at path (a native path) in <path>.damaged and returns the user's
// message (UTF-8): "文件 <path> <what>，原文件已另存为 <path>.damaged。在修改<list>之前，该文件不会被改写。"
// A copy of other bytes already there (an earlier damage) is never written over: the new copy takes the
// first free name .damaged1, .damaged2, ...; the same damage read again names the copy it already has.
// From then on KeepsDamagedFile(path, image) holds while image is loadedImage: what the program would
// write from what it read.
std::string KeepDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            const std::string& list, const std::string& loadedImage);
// True when a save of image to path must be left out: the file is a damaged one kept for the user, and
// image is still what was read from it. Any other image releases the file, which is written from then on.
bool KeepsDamagedFile(const std::string& path, const std::string& image);
// A new load of path: what was kept about it is forgotten.
void ReleaseDamagedFile(const std::string& path);

// A file of which nothing can be used: it is moved aside to <path>.damaged (or .damaged1, .damaged2, ...
// when an earlier copy holds that name), so that nothing is ever written over it; the user's message
// (UTF-8), "文件 <path> <what>，原文件已移至 <aside>。".
std::string MoveDamagedFileAside(const std::string& path, const std::string& what);

// Models report their damaged files here, at every read of one (some lists are read at every query); the
// program's owner shows the messages to the user (tests collect them). Without a reporter the message goes
// to the standard error.
void SetDamagedFileReporter(std::function<void(const std::string& message)> reporter);
void ReportDamagedFile(const std::string& message); // an empty message is nothing to tell
