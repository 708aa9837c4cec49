// The lines of an ini file that the profile functions cannot read, found and taken out of the file.
#pragma once

#include <string_view>
#include <vector>

namespace plat {

// The lines of a file that the profile functions cannot read (1 for the first line): a line of control
// characters (binary bytes), a key line before the first section, and, in a keyed file, a line without
// "=" or with an empty key. Blank lines and comments are read. keyed false: sections of plain lines (an
// old block file), where a line needs no "=". Empty for a missing file.
std::vector<int> IniUnreadableLines(std::string_view file, bool keyed = true);
// Rewrites the file without those lines (whose bytes the caller has kept elsewhere); false when it
// cannot be written.
bool IniDropUnreadableLines(std::string_view file, bool keyed = true);

} // namespace plat
