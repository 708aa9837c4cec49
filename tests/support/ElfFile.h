// Small 64-bit little-endian ELF files for tests of readers that look for a section: the sections
// are given by name, type and bytes; the section names and the section table follow them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace elftest {

constexpr uint32_t kProgbits = 1;
constexpr uint32_t kNote = 7;

struct Section {
    std::string name;
    uint32_t type = kProgbits;
    std::string data;
};

inline void Put(std::string& out, size_t at, const void* p, size_t n) {
    if (out.size() < at + n) out.resize(at + n, '\0');
    std::memcpy(&out[at], p, n);
}
template <class T> void PutV(std::string& out, size_t at, T v) {
    Put(out, at, &v, sizeof v);
}

inline std::string Align4(std::string s) {
    s.resize((s.size() + 3) & ~size_t(3), '\0');
    return s;
}

// One note: owner (NUL added), type and description bytes.
inline std::string Note(const std::string& owner, uint32_t type, const std::string& desc) {
    std::string out;
    std::string name = owner + std::string(1, '\0');
    PutV<uint32_t>(out, 0, static_cast<uint32_t>(name.size()));
    PutV<uint32_t>(out, 4, static_cast<uint32_t>(desc.size()));
    PutV<uint32_t>(out, 8, type);
    return out + Align4(name) + Align4(desc);
}

// The version note as the program carries it: the text in a 24-byte field.
inline std::string VersionNote(const std::string& text) {
    std::string desc = text;
    desc.resize(24, '\0');
    return Note("XEMO", 1, desc);
}

// header, section bytes in order, the section names, the section table (a null entry first).
inline std::string File(const std::vector<Section>& sections, const std::string& tail = "") {
    std::string out(64, '\0');
    std::vector<std::pair<uint64_t, uint64_t>> places;
    for (const Section& s : sections) {
        places.emplace_back(out.size(), s.data.size());
        out += Align4(s.data);
    }
    std::string names(1, '\0');
    std::vector<uint32_t> nameAt;
    for (const Section& s : sections) {
        nameAt.push_back(static_cast<uint32_t>(names.size()));
        names += s.name + std::string(1, '\0');
    }
    const uint32_t namesName = static_cast<uint32_t>(names.size());
    names += ".shstrtab" + std::string(1, '\0');
    const uint64_t namesAt = out.size();
    out += Align4(names);
    out.resize((out.size() + 7) & ~size_t(7), '\0');
    const uint64_t tableAt = out.size();
    const uint16_t count = static_cast<uint16_t>(sections.size() + 2);
    out.resize(out.size() + 64u * count, '\0');
    auto entry = [&](size_t i, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        size_t e = tableAt + 64 * i;
        PutV(out, e, name);
        PutV(out, e + 4, type);
        PutV(out, e + 24, offset);
        PutV(out, e + 32, size);
    };
    for (size_t i = 0; i < sections.size(); ++i)
        entry(i + 1, nameAt[i], sections[i].type, places[i].first, places[i].second);
    entry(sections.size() + 1, namesName, 3, namesAt, names.size());
    Put(out, 0,
        "\x7f"
        "ELF\x02\x01\x01",
        7);
    PutV<uint16_t>(out, 16, 2);  // executable
    PutV<uint16_t>(out, 18, 62); // x86-64
    PutV<uint32_t>(out, 20, 1);
    PutV<uint64_t>(out, 40, tableAt);
    PutV<uint16_t>(out, 52, 64);
    PutV<uint16_t>(out, 58, 64);
    PutV<uint16_t>(out, 60, count);
    PutV<uint16_t>(out, 62, static_cast<uint16_t>(count - 1));
    return out + tail;
}

// A program file whose version note says text.
inline std::string ProgramWithVersion(const std::string& text) {
    return File(
        {{".text", kProgbits, std::string(256, '\x90')}, {".note.xemo.version", kNote, VersionNote(text)}});
}

} // namespace elftest
