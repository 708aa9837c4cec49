// Version records in a note section of the program file, read through the ELF section table.
#include "FileVersion.h"

#include "Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef XEMO_FILE_VERSION
// Reads the dotted version that a build stores in a note section of its executable, and holds the
// running program's own note. ReadFileVersion goes from the ELF header to the section table, then
// to the section names and the note, checking each size against a limit before it allocates.
// FindVersionNote walks the notes and hands the matching text to ParseVersion. The offsets follow
// the file's class, 32 or 64 bits, and the caller's version is written once everything has parsed.
#define XEMO_FILE_VERSION "0.0.0.0"
#endif

namespace {

// Laid out as an ELF note: three 32-bit words, then owner and text, each padded to four bytes. The
// 5-byte owner takes 8, so the text starts at 20 and the note ends at 44.
struct VersionNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[8];
    char desc[24];
};
// The longest version, 65535.65535.65535.65535, has 23 characters and just fits with its NUL.
static_assert(sizeof(XEMO_FILE_VERSION) <= sizeof(VersionNote::desc));

// Kept in the executable even though only a file reader looks at it.
[[gnu::used, gnu::section(".note.xemo.version"), gnu::aligned(4)]] const VersionNote kVersionNote = {
    sizeof(plat::kVersionNoteOwner), sizeof(VersionNote::desc), plat::kVersionNoteType, "XEMO",
    XEMO_FILE_VERSION};

constexpr uint32_t kNoteSectionType = 7; // SHT_NOTE
// Far above what a program of ours has; a table or section beyond them is not one of ours.
constexpr uint64_t kMaxSectionTable = 1u << 20;
constexpr uint64_t kMaxSectionNames = 1u << 16;
constexpr uint64_t kMaxNoteSection = 4096;

// Owns the descriptor; copying is deleted because two copies would close it twice.
class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool IsOpen() const { return fd_ >= 0; }

    // Exactly size bytes at offset.
    bool ReadAt(uint64_t offset, void* buf, uint64_t size) const {
        auto* p = static_cast<char*>(buf);
        // pread may return fewer bytes than asked, so the rest is read in further rounds; end of
        // file before size bytes counts as failure.
        while (size > 0) {
            ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            size -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// Copies the bytes, since a field in the buffer need not be aligned for T.
template <class T> T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// One entry of a little-endian section table of either class.
Section SectionAt(const uint8_t* p, bool wide) {
    Section s;
    s.name = Get<uint32_t>(p);
    s.type = Get<uint32_t>(p + 4);
    // The 64-bit entry has 8-byte flags and address fields before the offset, which move it from
    // byte 16 to byte 24.
    s.offset = wide ? Get<uint64_t>(p + 24) : Get<uint32_t>(p + 16);
    s.size = wide ? Get<uint64_t>(p + 32) : Get<uint32_t>(p + 20);
    return s;
}

// Takes at most five digits, so v cannot overflow. 70000 fails the range check; of 123456 the 6 is
// left over, and ParseVersion then fails on it.
bool ParsePart(const char*& p, const char* end, uint16_t* out) {
    const char* start = p;
    uint32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 5) {
        v = v * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (p == start || v > 65535) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

// "a.b.c.d", ended by a NUL or by the end of the text.
bool ParseVersion(const char* p, const char* end, plat::FileVersion* v) {
    uint16_t* parts[4] = {&v->major, &v->minor, &v->build, &v->revision};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p >= end || *p != '.') return false;
            ++p;
        }
        if (!ParsePart(p, end, parts[i])) return false;
    }
    return p == end || *p == '\0';
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8. In 64 bits a size near the 32-bit limit
// does not wrap.
uint64_t Align4(uint64_t n) {
    return (n + 3) & ~uint64_t(3);
}

// The version note among the notes of a section.
bool FindVersionNote(const std::vector<uint8_t>& notes, plat::FileVersion* v) {
    uint64_t at = 0;
    while (at + 12 <= notes.size()) {
        uint32_t nameSize = Get<uint32_t>(&notes[at]), descSize = Get<uint32_t>(&notes[at + 4]),
                 type = Get<uint32_t>(&notes[at + 8]);
        uint64_t name = at + 12, desc = name + Align4(nameSize), next = desc + Align4(descSize);
        // Checked before name or text is touched, so a size that runs past the section ends the
        // search.
        if (next > notes.size()) return false;
        if (type == plat::kVersionNoteType && nameSize == sizeof(plat::kVersionNoteOwner) &&
            std::memcmp(&notes[name], plat::kVersionNoteOwner, sizeof(plat::kVersionNoteOwner)) == 0) {
            const char* text = reinterpret_cast<const char*>(&notes[desc]);
            return ParseVersion(text, text + descSize, v);
        }
        at = next;
    }
    return false;
}

} // namespace

namespace plat {

bool ReadFileVersion(std::string_view path, FileVersion* version) {
    File f(ResolvePath(path));
    if (!f.IsOpen()) return false;
    uint8_t head[64];
    if (!f.ReadAt(0, head, 16) || std::memcmp(head,
                                              "\x7f"
                                              "ELF",
                                              4) != 0)
        return false;
    const bool wide = head[4] == 2;
    if ((head[4] != 1 && !wide) || head[5] != 1) return false; // 32 or 64 bits, little-endian
    // Completes the header to 64 bytes for the 64-bit class or 52 for the 32-bit one.
    if (!f.ReadAt(16, head + 16, wide ? 48 : 36)) return false;
    const uint64_t tableOffset = wide ? Get<uint64_t>(head + 40) : Get<uint32_t>(head + 32);
    const uint16_t entrySize = Get<uint16_t>(head + (wide ? 58 : 46));
    const uint16_t count = Get<uint16_t>(head + (wide ? 60 : 48));
    const uint16_t namesIndex = Get<uint16_t>(head + (wide ? 62 : 50));
    const uint16_t minEntry = wide ? 64 : 40;
    // An entry may be larger than the minimum, so the table is stepped by entrySize; namesIndex
    // must lie inside it.
    if (tableOffset == 0 || count == 0 || entrySize < minEntry || namesIndex >= count ||
        static_cast<uint64_t>(count) * entrySize > kMaxSectionTable)
        return false;
    std::vector<uint8_t> table(static_cast<size_t>(count) * entrySize);
    if (!f.ReadAt(tableOffset, table.data(), table.size())) return false;

    const Section names = SectionAt(&table[static_cast<size_t>(namesIndex) * entrySize], wide);
    if (names.size == 0 || names.size > kMaxSectionNames) return false;
    // The extra NUL ends strcmp below even when the last name in the file has no terminator.
    std::vector<char> nameText(names.size + 1, '\0');
    if (!f.ReadAt(names.offset, nameText.data(), names.size)) return false;

    for (uint16_t i = 0; i < count; ++i) {
        const Section s = SectionAt(&table[static_cast<size_t>(i) * entrySize], wide);
        if (s.type != kNoteSectionType || s.name >= names.size ||
            std::strcmp(&nameText[s.name], kVersionSectionName) != 0)
            continue;
        // The first section with the right name decides; later ones are not tried.
        if (s.size == 0 || s.size > kMaxNoteSection) return false;
        std::vector<uint8_t> notes(s.size);
        if (!f.ReadAt(s.offset, notes.data(), notes.size())) return false;
        FileVersion v;
        if (!FindVersionNote(notes, &v)) return false;
        if (version) *version = v;
        return true;
    }
    return false;
}

const char* OwnFileVersionText() {
    return kVersionNote.desc;
}

} // namespace plat
