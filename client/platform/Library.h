// Run-time libraries: loading a shared library by its path, finding one already loaded, and looking up
// its entry points by name.
#pragma once

#include <string>

namespace plat {

using LibraryHandle = void*;

// Loads the library at path (every symbol resolved now, kept to itself); null when it cannot be loaded.
LibraryHandle LoadLibrary(const std::string& path);
// The library at path when the process has it loaded already, else null; loads nothing.
LibraryHandle FindLoadedLibrary(const std::string& path);
// The address of an exported entry, or null.
void* GetProcAddress(LibraryHandle lib, const char* name);
// Unloads one reference of the library.
void FreeLibrary(LibraryHandle lib);
// The last loading error as text (for logs and tests).
std::string LibraryError();

} // namespace plat
