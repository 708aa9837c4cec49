// File versions of program files. A program built by this project carries its version record in an
// ELF note section of its own (".note.xemo.version", owner "XEMO", type 1, the four dotted numbers as
// text), written at build time and found through the section table alone.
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

// Reads the version record of the program file at path; false when the file cannot be read, is no
// ELF file, has no version section or holds no well-formed record there. Reads the file header, the
// section table, the section names and the note, never the rest of the file.
bool ReadFileVersion(std::string_view path, FileVersion* version);

// The record of the running program as text ("1.0.0.0").
const char* OwnFileVersionText();

// The name, owner and type of the note that carries the record.
inline constexpr char kVersionSectionName[] = ".note.xemo.version";
inline constexpr char kVersionNoteOwner[] = "XEMO";
inline constexpr uint32_t kVersionNoteType = 1;

} // namespace plat
