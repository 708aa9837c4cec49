// The trading client's text boundary.
#include "trading/connection/TradeText.h"

#include "platform/Ini.h"
#include "platform/Text.h"

// Carries texts between the GBK of files and library and the UTF-8 of the program, the ini
// functions wrapping reads and writes in the same conversions.
std::string Utf8Of(std::string_view gbk) {
    return plat::GbkToUtf8(gbk);
}

std::string Utf8Of(const char* gbk) {
    return gbk ? plat::GbkToUtf8(gbk) : std::string();
}

std::string GbkOf(std::string_view utf8) {
    return plat::Utf8ToGbk(utf8);
}

std::string IniText(const char* section, const char* key, std::string_view defUtf8, std::string_view file) {
    // Utf8Of also runs over a returned default, so it must be GBK first.
    return Utf8Of(plat::IniReadString(section, key, GbkOf(defUtf8), file));
}

bool WriteIniText(const char* section, const char* key, std::string_view utf8, std::string_view file) {
    return plat::IniWriteString(section, key, GbkOf(utf8).c_str(), file);
}
