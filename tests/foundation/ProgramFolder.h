// A temporary program folder (bin/ as the current directory, cfg/ beside it) for start-up tests.
#pragma once

#include "TempDir.h"

#include <string>

class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();

    std::string Root() const { return dir_.Path(); }
    std::string Bin() const { return dir_.Path() + "/prog/bin/"; }
    std::string Cfg() const { return dir_.Path() + "/prog/cfg/"; }
    std::string User() const { return dir_.Path() + "/user/"; }
    std::string ProgramFile() const { return Bin() + "app"; }

    // Writes a file at a path relative to the root (folders created), text given in UTF-8 and stored
    // as GBK when gbk is set.
    void Write(const std::string& relative, const std::string& text, bool gbk = false) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // Points the user data folder at User() (as the start-up would) without running the start-up.
    void UseUserFolder() const;

private:
    TempDir dir_;
    std::string oldCwd_;
};
