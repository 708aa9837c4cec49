// One default per setting: the table holds each setting once, holds every setting it declares, and no
// reader in the program's sources reads a setting of the table with a default of its own.
#include "foundation/SettingDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The file a setting lives in (ini names are case-insensitive; kinds that share a file are one file).
std::string FileOf(const SettingPlace& at) {
    return Lower(at.kind == kDirectSetting ? at.file : ConfigureMgr::GetFileName(at.kind));
}

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RegexQuoted(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

TEST(SettingDefaults, EachSettingHasOneDefault) {
    std::map<std::tuple<std::string, std::string, std::string>, std::string> seen;
    for (const SettingDefault& s : AllSettingDefaults()) {
        const auto where = std::make_tuple(FileOf(s.at), Lower(s.at.section), Lower(s.at.key));
        const auto [it, fresh] = seen.emplace(where, s.def);
        EXPECT_TRUE(fresh) << s.at.section << "/" << s.at.key << " of " << FileOf(s.at) << ": " << it->second
                           << " and " << s.def;
    }
    // Every setting the table declares is in the list the checks walk.
    const std::string header = ReadText(std::string(XEMO_SOURCE_DIR) + "/client/foundation/SettingDefaults.h");
    const std::regex declared(R"(inline constexpr (Int|Text)Setting k\w+)");
    const auto count = std::distance(std::sregex_iterator(header.begin(), header.end(), declared),
                                     std::sregex_iterator());
    EXPECT_EQ(static_cast<size_t>(count), AllSettingDefaults().size());
}

// A read of a setting of the table that names the section and the key itself, with a default of its own,
// is a second default.
TEST(SettingDefaults, NoReaderHasADefaultOfItsOwn) {
    const std::filesystem::path root = std::filesystem::path(XEMO_SOURCE_DIR) / "client";
    struct Source {
        std::string name, text, lower;
    };
    std::vector<Source> sources;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        if (e.path().filename().string().rfind("SettingDefaults", 0) == 0) continue;
        std::string text = ReadText(e.path());
        sources.push_back({e.path().lexically_relative(root).string(), text, Lower(text)});
    }
    ASSERT_GT(sources.size(), 100u);
    std::set<std::string> places;
    for (const SettingDefault& s : AllSettingDefaults()) {
        const std::regex read("(\\w+)\\s*\\(\\s*(?:[\\w:]+\\s*,\\s*)?\"" + RegexQuoted(s.at.section) +
                                  "\"\\s*,\\s*\"" + RegexQuoted(s.at.key) + "\"\\s*,",
                              std::regex::icase);
        // Only the text around each place that names the key is matched (a call is a line or two).
        const std::string quotedKey = Lower("\"" + std::string(s.at.key) + "\"");
        for (const auto& [name, text, lower] : sources)
            for (size_t at = lower.find(quotedKey); at != std::string::npos; at = lower.find(quotedKey, at + 1)) {
                const size_t from = at > 200 ? at - 200 : 0;
                const std::string window = text.substr(from, at - from + quotedKey.size() + 8);
                for (auto m = std::sregex_iterator(window.begin(), window.end(), read); m != std::sregex_iterator();
                     ++m) {
                    const std::string fn = (*m)[1];
                    const bool reads = fn.find("Get") != std::string::npos ||
                                       fn.find("Read") != std::string::npos || fn.rfind("SettingIni", 0) == 0;
                    if (!reads || fn.find("Write") != std::string::npos) continue;
                    const auto line =
                        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(from + m->position()), '\n') + 1;
                    places.insert(std::string(s.at.section) + "/" + s.at.key + " in " + name + ":" +
                                  std::to_string(line));
                }
            }
    }
    std::ostringstream all;
    for (const std::string& p : places)
        all << p << "\n";
    EXPECT_TRUE(places.empty()) << all.str();
}

} // namespace
