// Reads a trade log file back as the logger library wrote it, for the tests that look at its records.
#pragma once

#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct LogRecord {
    int32_t code = 0;
    std::string text; // UTF-8
};

// Reads a .qhl file as the logger library writes it: "QHL1", then records of a 32-bit length, the code,
// the time of day and the text.
inline std::vector<LogRecord> ReadLog(const std::string& path) {
    std::vector<LogRecord> out;
    std::string data;
    if (!plat::ReadWholeFile(path, &data) || data.compare(0, 4, "QHL1") != 0) return out;
    size_t at = 4;
    while (at + 12 <= data.size()) {
        uint32_t length;
        LogRecord r;
        std::memcpy(&length, data.data() + at, 4);
        std::memcpy(&r.code, data.data() + at + 4, 4);
        if (length < 8 || at + 4 + length > data.size()) break;
        r.text = plat::GbkToUtf8(data.substr(at + 12, length - 8));
        out.push_back(r);
        at += 4 + length;
    }
    return out;
}
