// Shared helpers of the fuzz targets.
#include "FuzzSupport.h"

#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

// Stops a run on a failed check and gives the targets a shared scratch folder to fill and empty.
void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

const std::string& FuzzFolder() {
    // A static's destructor runs at normal exit, not after the abort in FuzzFail.
    static std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    return dir->Path();
}

bool FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose goes first, so a short write still closes the file.
    return std::fclose(f) == 0 && ok;
}

void FuzzEmptyFolder(const std::string& path) {
    // With ec, a missing folder yields no entries instead of throwing.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path, ec))
        std::filesystem::remove_all(e.path(), ec);
}
