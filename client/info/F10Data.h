// The company information service: its settings (F10Info.ini), the request of a title index or a chapter,
// the per-security cache files of the day, the two XML reply formats and the UTF-8 text converter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct F10Option {
    std::map<uint16_t, uint16_t> marketMap; // market code -> the service's market number
    std::string serverAddress;              // up to 19 characters; empty until a load finds one
    int Load(int network);
};
F10Option& F10Options();
// Reloads the settings for the carrier network of the quote server the user logs in to.
int LoadF10Option(int network);

class ConVertUtf8ToChar {
public:
    // False for text that is not valid UTF-8; otherwise Text() holds it in the program's code page.
    bool Convert(const char* utf8);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The request path: MsgClient//MsgWebClient.aspx?user=..&license=..&type=..&subtype=0&market=..&code=..
// [&no=..]; the user and licence values are URL-encoded. Empty when it would not fit 199 characters.
std::string F10Request(const std::string& user, const std::string& license, bool index, int market,
                       const std::string& code, int page);
std::string UrlEncode(const std::string& text);
// The cache folder of a security: <user>Data\<market>\base\<code>\ with the whole code, so that two
// contracts of one product never share their chapters. Empty when the market name or the code could
// lead out of the folder, or the code is longer than 9 characters.
std::string F10CacheFolder(const std::string& userPath, const std::string& marketShortName,
                           const std::string& code);
// True when the file is missing or was last written on another day than today (local time).
bool IsFileStale(const std::string& path);

struct F10Title {
    std::string title; // program code page, up to 143 bytes
    int32_t page = 0;
};
// Reads a title index file (Indexes/Index with ID and Title); false when it does not parse or a title
// is not UTF-8 (the titles read before it stay).
bool ReadF10Index(const std::string& path, std::vector<F10Title>* titles, int max = 16);
// Reads a chapter file (News/Content); a file without Content gives an empty text.
bool ReadF10Page(const std::string& path, std::string* text);
