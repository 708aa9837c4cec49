// The readable source of the shipped system indicators (UTF-8 text, one block per indicator), from which
// the build writes the enciphered system library.
#pragma once

#include "formula/IndexLibrary.h"

#include <string>
#include <string_view>

// Appends the groups and indicators of the source to the library, every indicator marked as a system
// indicator and compiled. False with a message naming the line when the source is malformed or a formula
// does not compile.
bool ReadIndexLibrarySource(std::string_view textUtf8, CQzIndexManager* library, std::string* errorUtf8);
