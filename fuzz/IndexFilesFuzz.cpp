// The indicator files of any content: the library's plain records (as a deciphered file holds them), the
// user library file as it lies on the disk and with a plain content of any kind, the export files (*.qio)
// likewise, and the per-user parameter file iparam.dat. What is read is used without harm; what the
// library holds writes and reads back the same; parameter values stay within their bounds.
//
// Input: a byte choosing the file, then the file's bytes (for the plain kinds, the plain content after
// the file's header).
#include "FuzzSupport.h"
#include "formula/IndexExport.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
#include "foundation/DamagedFiles.h"
#include "foundation/DesEnc.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 18;

// The header a deciphered library file starts with ("QzIndex" and its version), and an export file's.
std::string LibraryHeader() {
    CQzIndexManager empty;
    return empty.BuildPlain(false);
}
std::string ExportHeader() {
    return IndexExportFile().Plain();
}

struct World {
    std::string root = FuzzFolder() + "/indexfiles";
    std::string system = root + "/QzIndexS.dat", user = root + "/user/qzindexu.dat";
    std::string systemBytes;
    World() {
        std::filesystem::create_directories(root + "/user");
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", root.c_str());
        // Nothing is shown: the messages of the reads are what the tests of the program look at.
        plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return plat::IDOK; });
        SetIndexErrorReporter([](const char*, const char*, uint32_t) {});
        SetDamagedFileReporter([](const std::string&) {});
        FUZZ_CHECK(CDesEnc(IndexLibraryKey()).EncryptBuffer(LibraryHeader(), &systemBytes));
    }
    void Reset() const {
        FuzzEmptyFolder(root + "/user");
        FUZZ_CHECK(FuzzWriteFile(system, reinterpret_cast<const uint8_t*>(systemBytes.data()), systemBytes.size()));
    }
    bool Put(const std::string& path, const std::string& bytes) const {
        return FuzzWriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

// The library's indicators written, read into a fresh library and written again: the same bytes.
void CheckRoundTrip(const CQzIndexManager& library) {
    for (bool system : {false, true}) {
        const std::string plain = library.BuildPlain(system);
        CQzIndexManager again;
        int notCompiled = 0;
        FUZZ_CHECK(again.ReadPlain(plain, false, &notCompiled));
        FUZZ_CHECK(notCompiled == 0);
        FUZZ_CHECK(again.BuildPlain(system) == plain);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    static World* world = new World();
    world->Reset();
    const uint8_t kind = data[0] % 6;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CQzIndexManager library;
    library.SetFilePaths(world->system, world->user);
    auto yes = [](const char*) { return IndexImportAnswer::Yes; };
    switch (kind) {
    case 0: { // plain library records
        int notCompiled = 0;
        library.ReadPlain(LibraryHeader() + bytes, false, &notCompiled);
        CheckRoundTrip(library);
        break;
    }
    case 1: // the user library file as it lies on the disk
        FUZZ_CHECK(world->Put(world->user, bytes));
        library.Load();
        CheckRoundTrip(library);
        break;
    case 2: { // a user library file of any plain content
        std::string enciphered;
        FUZZ_CHECK(CDesEnc(IndexLibraryKey()).EncryptBuffer(LibraryHeader() + bytes, &enciphered));
        FUZZ_CHECK(world->Put(world->user, enciphered));
        library.Load();
        CheckRoundTrip(library);
        break;
    }
    case 3: // an export file as it lies on the disk
        FUZZ_CHECK(world->Put(world->root + "/in.qio", bytes));
        ImportIndexFile(world->root + "/in.qio", library, yes, false);
        CheckRoundTrip(library);
        break;
    case 4: { // an export file of any plain content
        std::string enciphered;
        FUZZ_CHECK(CDesEnc(IndexExportKey()).EncryptBuffer(ExportHeader() + bytes, &enciphered));
        FUZZ_CHECK(world->Put(world->root + "/in.qio", enciphered));
        ImportIndexFile(world->root + "/in.qio", library, yes, false);
        CheckRoundTrip(library);
        break;
    }
    default: { // the parameter file, read into an indicator of two parameters in a slot of the input
        FUZZ_CHECK(world->Put(std::string(UserDataPath) + "iparam.dat", bytes));
        CQzIndex index;
        std::strcpy(index.name, "MACD");
        CQzIndexParam p{};
        std::strcpy(p.name, "SHORT");
        p.minimum = 2;
        p.maximum = 200;
        p.defaultValue = p.value = 12;
        p.step = 1;
        index.AddParam(p);
        std::strcpy(p.name, "LONG");
        p.minimum = -50;
        p.defaultValue = p.value = 26;
        index.AddParam(p);
        const uint8_t slot = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
        index.LoadParamValues(slot);
        double kept[2];
        for (uint32_t n = 0; n < index.paramCount; ++n) {
            const CQzIndexParam& q = index.params[n];
            FUZZ_CHECK(std::isfinite(q.value) && q.value >= q.minimum && q.value <= q.maximum);
            kept[n] = q.value;
        }
        index.SaveParamValues(slot);
        index.LoadParamValues(slot);
        for (uint32_t n = 0; n < index.paramCount; ++n)
            FUZZ_CHECK(index.params[n].value == kept[n]);
        break;
    }
    }
    return 0;
}
