// The report's cache of settlement statements: one packed file per statement day under the account's
// settle folder, holding the text's length (4 bytes, little-endian) and the text as one zlib stream at
// level 1.
#pragma once

#include <cstdint>
#include <string>

// The most a packed statement may claim to hold; a larger length marks a damaged file.
inline constexpr uint32_t kMaxPackedStatement = 64u << 20;

// Packs the source into the target (written whole through a temporary file); false when the source
// cannot be read or the target not written.
bool PackFile(const std::string& source, const std::string& target);
// Unpacks the source into the target. The target is emptied first and receives the text only when the
// stored length is sane for the file and the stream gives back exactly that many bytes; false otherwise.
bool UnpackFile(const std::string& source, const std::string& target);
// The same from and to memory: the text packed into the target; the target's text (empty and false when
// the file is missing or damaged).
bool PackText(const std::string& text, const std::string& target);
bool UnpackText(const std::string& source, std::string* text);
