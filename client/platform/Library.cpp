// Run-time libraries on dlopen.
#include "Library.h"

#include <dlfcn.h>

namespace plat {

// Wraps the dl functions, keeping null handles away from dlsym and dlclose.
LibraryHandle LoadLibrary(const std::string& path) {
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryHandle FindLoadedLibrary(const std::string& path) {
    // A hit still adds a reference, which FreeLibrary must give back.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void* GetProcAddress(LibraryHandle lib, const char* name) {
    return lib ? ::dlsym(lib, name) : nullptr;
}

void FreeLibrary(LibraryHandle lib) {
    if (lib) ::dlclose(lib);
}

std::string LibraryError() {
    // dlerror clears the error it reports, so asking again gives an empty string.
    const char* e = ::dlerror();
    return e ? e : "";
}

} // namespace plat
