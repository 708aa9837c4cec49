// Ini files of any content, read the ways the program reads them (values, numbers, sections, key lists,
// buffers of every size) and written back: every read stays within its buffer and ends its text, and a
// value written is read back as written while the rest of the file reads as before.
#include "FuzzSupport.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A buffer with guard bytes around it that must stay untouched.
struct Guarded {
    std::vector<char> bytes;
    uint32_t size;
    explicit Guarded(uint32_t n) : bytes(n + 32, '\x5a'), size(n) {}
    char* Data() { return bytes.data() + 16; }
    bool Intact() const {
        for (size_t i = 0; i < 16; ++i)
            if (bytes[i] != '\x5a' || bytes[bytes.size() - 1 - i] != '\x5a') return false;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string path = FuzzFolder() + "/fuzz.ini";
    FUZZ_CHECK(FuzzWriteFile(path, data, size));
    plat::IniFlushCache();
    std::vector<std::string> sections = plat::IniSectionNames(path);
    for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 64u, 4096u}) {
        Guarded list(n), section(n);
        uint32_t got = plat::IniReadString(nullptr, nullptr, "", list.Data(), n, path);
        FUZZ_CHECK(list.Intact() && (n == 0 || got < n));
        if (!sections.empty()) {
            got = plat::IniReadSection(sections[0].c_str(), section.Data(), n, path);
            FUZZ_CHECK(section.Intact() && (n == 0 || got < n));
        }
    }
    std::vector<std::pair<std::string, std::string>> before;
    for (size_t s = 0; s < sections.size() && s < 16; ++s) {
        std::vector<std::string> keys = plat::IniKeyNames(sections[s], path);
        for (uint32_t n : {1u, 5u, 300u}) {
            Guarded buf(n);
            uint32_t got = plat::IniReadString(sections[s].c_str(), nullptr, "", buf.Data(), n, path);
            FUZZ_CHECK(buf.Intact() && got < n);
        }
        for (size_t k = 0; k < keys.size() && k < 16; ++k) {
            std::string v = plat::IniReadString(sections[s], keys[k], "", path);
            plat::IniReadInt(sections[s].c_str(), keys[k].c_str(), 7, path);
            for (uint32_t n : {1u, 4u, 256u}) {
                Guarded buf(n);
                uint32_t got =
                    plat::IniReadString(sections[s].c_str(), keys[k].c_str(), "", buf.Data(), n, path);
                FUZZ_CHECK(buf.Intact() && got < n && buf.Data()[got] == '\0');
            }
            before.emplace_back(sections[s] + '\n' + keys[k], v);
        }
    }
    // A value written is read back; the other values read as before.
    const std::string section = sections.empty() ? std::string("Fuzz") : sections[0];
    // Callers name a section by a C string: one holding a zero byte cannot be written by its name.
    if (section.find_first_of(std::string("[]\r\n\0", 5)) == std::string::npos && !section.empty() &&
        section.front() != ' ' && section.back() != ' ' && section.front() != ';') {
        FUZZ_CHECK(plat::IniWriteString(section.c_str(), "FuzzKey", "fuzz value", path));
        FUZZ_CHECK(plat::IniReadString(section, "FuzzKey", "", path) == "fuzz value");
        for (const auto& [where, value] : before) {
            size_t nl = where.find('\n');
            std::string s = where.substr(0, nl), k = where.substr(nl + 1);
            // Names compare without regard to ASCII case: a "FUZZKEY" line of the section is the key written.
            if (plat::AsciiEqualNoCase(k, "FuzzKey") && plat::AsciiEqualNoCase(s, section)) continue;
            FUZZ_CHECK(plat::IniReadString(s, k, "", path) == value);
        }
    }
    return 0;
}
