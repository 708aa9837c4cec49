// File versions of program files. A program built by this project carries a version record
// ("XEMO-FILE-VERSION=" and four dotted numbers) in its read-only data, written at build time.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};

// Reads the version record of the program file at path; false when the file cannot be read or
// holds no well-formed record.
bool ReadFileVersion(std::string_view path, FileVersion* version);

// The record of the running program as text ("1.0.0.0").
const char* OwnFileVersionText();

} // namespace plat
