// The trading client's one text boundary. The trader library and its records, the trade log, the
// statements and notes it hands over and the trading settings files hold their texts in GBK; the trading
// engines, the panel, the message boxes and the windows hold UTF-8 (the texts of the sources are UTF-8).
// A text crosses here, once, on its way in (Utf8Of) or out (GbkOf); nothing else in the trading client
// converts. Bytes that do not convert become '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A GBK text coming in: a text of the library or of a record, a line of a file.
std::string Utf8Of(std::string_view gbk);
// The same for a C string of the library (null: empty).
std::string Utf8Of(const char* gbk);
// A fixed text field of a record, up to its first NUL or its end.
template <size_t N> std::string Utf8OfField(const char (&field)[N]) {
    return Utf8Of(std::string_view(field, strnlen(field, N)));
}
// A text going out to the library, a record or a file.
std::string GbkOf(std::string_view utf8);

// A text setting of an ini file: read as UTF-8 (the default given in UTF-8), written from UTF-8.
std::string IniText(const char* section, const char* key, std::string_view defUtf8, std::string_view file);
bool WriteIniText(const char* section, const char* key, std::string_view utf8, std::string_view file);
