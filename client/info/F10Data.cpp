// F10 service settings, requests, cache paths and XML replies.
#include "info/F10Data.h"

#include "options/XmlParser.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/Text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <sys/stat.h>

namespace {

constexpr const char* kF10Ini = "..\\cfg\\F10Info.ini";

// The lead byte tells how many continuation bytes must follow: 0xE4 >> 4 is 14, so two. A stray
// 0x80 matches no lead pattern and fails. Text cut in mid-character fails too, since the
// terminator is no continuation byte, and so the loop never runs past the end.
bool ValidUtf8(const unsigned char* s) {
    while (*s) {
        int n = *s < 0x80 ? 0 : (*s >> 5) == 6 ? 1 : (*s >> 4) == 14 ? 2 : (*s >> 3) == 30 ? 3 : -1;
        if (n < 0) return false;
        ++s;
        for (int i = 0; i < n; ++i, ++s)
            if ((*s & 0xC0) != 0x80) return false;
    }
    return true;
}

// A std::string can carry a NUL at which a C path call would stop, so that is ruled out before the
// name itself is judged.
bool SafeName(const std::string& s) {
    return s.find('\0') == std::string::npos && plat::IsPlainFileName(s);
}

// Serves both reply formats: path is the stack of open elements, and its depth and names decide
// whether a text is a title or a chapter.
class F10Reader : public UtilitySpace::BaseParser {
public:
    std::vector<std::string> path;
    std::string text;
    std::vector<std::pair<int32_t, std::string>> indexes; // (ID, title in UTF-8); title absent: no entry
    bool inTitle = false, haveTitle = false;
    int32_t id = 0;
    std::string content;
    bool haveContent = false;

protected:
    void OnStartElement(const std::string& name, const UtilitySpace::AttributeMap& a, int, int) override {
        path.push_back(name);
        // Emptied at every start and end tag, so an element's text is only what follows the last
        // tag inside it.
        text.clear();
        if (path.size() == 2 && path[0] == "Indexes" && name == "Index") {
            const auto it = a.find("ID");
            const std::string v = it == a.end() ? "" : it->second;
            // A missing or non-numeric ID becomes 0.
            id = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
            haveTitle = false;
        }
    }
    // Appends, so text delivered in several pieces is joined.
    void OnCharacterData(const std::string& t, int, int) override { text += t; }
    void OnEndElement(const std::string& name, int, int) override {
        // Only the first Title of an Index counts; the next Index start clears haveTitle again.
        if (path.size() == 3 && path[0] == "Indexes" && path[1] == "Index" && name == "Title" && !haveTitle) {
            indexes.emplace_back(id, text);
            haveTitle = true;
        }
        if (path.size() == 2 && path[0] == "News" && name == "Content") {
            content = text;
            haveContent = true;
        }
        path.pop_back();
        text.clear();
    }
};

} // namespace

F10Option& F10Options() {
    static F10Option o;
    return o;
}

int F10Option::Load(int network) {
    // Line by line, so that a market named twice keeps its later number.
    char section[1024] = {};
    plat::IniReadSection("MktMap", section, sizeof(section), kF10Ini);
    // The section is a run of NUL-terminated "key=value" strings, and an empty string ends it.
    for (const char* line = section; *line; line += std::strlen(line) + 1) {
        const char* eq = std::strchr(line, '=');
        if (!eq) continue;
        const int number = std::atoi(eq + 1);
        // A value of 0 or without digits adds no entry. The map is not emptied first, so entries
        // of an earlier load stay unless they are named again.
        if (number != 0) marketMap[static_cast<uint16_t>(std::atoi(line))] = static_cast<uint16_t>(number);
    }
    std::vector<std::string> candidates;
    for (int i = 0;; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "Address%d", i);
        char address[20] = {};
        plat::IniReadString("Server", key, "", address, sizeof(address), kF10Ini);
        // The first missing number ends the list: with Address0, Address1 and Address3, the last
        // is never read.
        if (!address[0]) break;
        std::snprintf(key, sizeof(key), "Network%d", i);
        if (plat::IniReadInt("Server", key, 1, kF10Ini) == network) candidates.push_back(address);
    }
    // One of the matching servers is drawn at random, which spreads the users over them. Without a
    // match the address of an earlier load stays.
    if (!candidates.empty()) {
        static std::mt19937 rng(std::random_device{}());
        serverAddress = candidates[rng() % candidates.size()];
    }
    return 1;
}

int LoadF10Option(int network) {
    return F10Options().Load(network);
}

bool ConVertUtf8ToChar::Convert(const char* utf8) {
    if (!utf8 || !ValidUtf8(reinterpret_cast<const unsigned char*>(utf8))) return false;
    text_ = plat::Utf8ToGbk(utf8);
    return true;
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would index hex
    // out of range. Byte 0xD6 becomes %D6, a blank %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string F10Request(const std::string& user, const std::string& license, bool index, int market,
                       const std::string& code, int page) {
    std::string r = "MsgClient//MsgWebClient.aspx?user=" + UrlEncode(user) +
                    "&license=" + UrlEncode(license) + "&type=" + (index ? "idx" : "txt") +
                    "&subtype=0&market=" + std::to_string(market) + "&code=" + UrlEncode(code);
    // Only a chapter request carries a page number; for an index the page argument is ignored.
    if (!index) r += "&no=" + std::to_string(page);
    return r.size() <= 199 ? r : std::string();
}

std::string F10CacheFolder(const std::string& userPath, const std::string& market, const std::string& code) {
    if (code.size() > 9 || !SafeName(market) || !SafeName(code)) return "";
    return userPath + "Data\\" + market + "\\base\\" + code + "\\";
}

bool IsFileStale(const std::string& path) {
    struct stat st {};
    if (::stat(plat::ResolvePath(path).c_str(), &st) != 0) return true;
    std::time_t now = std::time(nullptr);
    std::tm a{}, b{};
    localtime_r(&st.st_mtime, &a);
    localtime_r(&now, &b);
    // Calendar days are compared, not elapsed hours: a file written at 23:59 is stale two minutes
    // later, one from 00:01 lasts all day.
    return a.tm_year != b.tm_year || a.tm_mon != b.tm_mon || a.tm_mday != b.tm_mday;
}

bool ReadF10Index(const std::string& path, std::vector<F10Title>* titles, int max) {
    F10Reader r;
    if (!r.Parse(plat::ResolvePath(path))) return false;
    ConVertUtf8ToChar conv;
    for (const auto& [id, title] : r.indexes) {
        // The limit covers entries already in the vector, since titles are appended and the caller
        // does the clearing.
        if (static_cast<int>(titles->size()) >= max) break;
        if (!conv.Convert(title.c_str())) return false;
        titles->push_back({conv.Text().substr(0, 143), id});
    }
    return true;
}

bool ReadF10Page(const std::string& path, std::string* text) {
    F10Reader r;
    if (!r.Parse(plat::ResolvePath(path))) return false;
    ConVertUtf8ToChar conv;
    // A reply without Content counts as read, so the caller shows an empty chapter instead of
    // treating it as a failure.
    if (!r.haveContent) {
        text->clear();
        return true;
    }
    if (!conv.Convert(r.content.c_str())) return false;
    *text = conv.Text();
    return true;
}
