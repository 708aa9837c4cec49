// What the fuzz targets share: a check that stops the run with a message, and a private working folder.
#pragma once

#include <cstdint>
#include <string>

// Ends the run (a finding) when the condition does not hold.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) FuzzFail(#cond, __FILE__, __LINE__);                                                    \
    } while (0)
[[noreturn]] void FuzzFail(const char* what, const char* file, int line);

// A folder of the run's own, made on first use and removed at exit.
const std::string& FuzzFolder();
// Writes bytes to a file (native path); false when it cannot be written.
bool FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);
// Removes everything inside a folder and keeps the folder.
void FuzzEmptyFolder(const std::string& path);
