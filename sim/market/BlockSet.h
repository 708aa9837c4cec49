// Default block files of the simulated market: the server's block types and blocks (product and
// index blocks), the user market tree usrmkt.dat of exchange menus, the system blocks.ini with its
// CSI 300 weights, and a user blocks.ini.
#pragma once

#include "Universe.h"

#include <string>

namespace sim {

// Text of a blocks.ini in the form the terminal writes ([FileInfo] Version=1, I<n> keys), GBK.
std::string BlocksIniText(const std::vector<std::pair<std::string, std::vector<std::string>>>& blocks);

// Writes Block\*.idx, Block\<n>.dat, usrmkt.dat, blocks.ini and hs300w.ini into cfgDir and the
// user's blocks.ini into userDir. False with a text when a file cannot be written.
bool WriteBlockSet(const Universe& u, const std::string& cfgDir, const std::string& userDir,
                   std::string* error);

} // namespace sim
