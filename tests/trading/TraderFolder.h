// A program folder for the trader library's tests: the staged VtKernel.so and TradeBridge.so (or one of
// the library's variants) copied beside settings written by the test.
#pragma once

#include "TempDir.h"

#include <filesystem>
#include <string>

class TraderFolder {
public:
    // variant: "" for the staged library, "oldnames" or "nobank" for the binding variants.
    // system: more lines of [System], which win over the ones written before them.
    explicit TraderFolder(int port, int version = 27, const std::string& variant = "", int kind = 0,
                          const std::string& system = "") {
        namespace fs = std::filesystem;
        fs::path stage(XEMO_STAGE_DIR);
        fs::copy_file(stage / "bin" / "VtKernel.so", Path() + "/VtKernel.so");
        fs::path lib = variant.empty() ? stage / "bin" / "TradeBridge.so"
                                       : stage / "variants" / variant / "TradeBridge.so";
        fs::copy_file(lib, Path() + "/TradeBridge.so");
        fs::copy_file(stage / "bin" / "derurade.so", Path() + "/derurade.so");
        dir_.Write("TradeBridge.ini",
                   "[System]\nName=XEMO\nShortName=XEMO\nKind=" + std::to_string(kind) +
                       "\nVersion=" + std::to_string(version) +
                       "\nReconnectTries=20\nReconnectDelayMs=100\n" + system + "\n[Server0]\nName=local\n"
                       "Address=127.0.0.1\nPort=" +
                       std::to_string(port) + "\n");
    }
    const std::string& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
};
