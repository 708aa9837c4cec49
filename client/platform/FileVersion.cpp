// Version records embedded in program files.
#include "FileVersion.h"

#include "Paths.h"

#include <string>

#ifndef XEMO_FILE_VERSION
#define XEMO_FILE_VERSION "0.0.0.0"
#endif

namespace {

// Kept in the executable even though only a file reader looks at it.
[[gnu::used]] const char kVersionRecord[] = "XEMO-FILE-VERSION=" XEMO_FILE_VERSION;
constexpr size_t kPrefixLength = sizeof("XEMO-FILE-VERSION=") - 1;

bool ParsePart(const std::string& data, size_t& pos, uint16_t* out) {
    size_t start = pos;
    uint32_t v = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9' && pos - start < 5) {
        v = v * 10 + static_cast<uint32_t>(data[pos] - '0');
        ++pos;
    }
    if (pos == start || v > 65535) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

bool ParseVersion(const std::string& data, size_t pos, plat::FileVersion* v) {
    uint16_t* parts[4] = {&v->major, &v->minor, &v->build, &v->revision};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= data.size() || data[pos] != '.') return false;
            ++pos;
        }
        if (!ParsePart(data, pos, parts[i])) return false;
    }
    return pos == data.size() || data[pos] == '\0';
}

} // namespace

namespace plat {

bool ReadFileVersion(std::string_view path, FileVersion* version) {
    std::string data;
    if (!ReadWholeFile(path, &data)) return false;
    // The search text is assembled here so that no copy of it followed by a digit exists in this
    // code; only the record itself matches.
    std::string needle(kVersionRecord, kPrefixLength);
    for (size_t pos = data.find(needle); pos != std::string::npos; pos = data.find(needle, pos + 1)) {
        FileVersion v;
        if (ParseVersion(data, pos + needle.size(), &v)) {
            if (version) *version = v;
            return true;
        }
    }
    return false;
}

const char* OwnFileVersionText() {
    return kVersionRecord + kPrefixLength;
}

} // namespace plat
