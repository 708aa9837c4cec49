// Writes the enciphered system indicator library from its readable source, with the library key of the
// shipped settings.
//   xemo_mkindex <source.txt> <Setting.ini> <QzIndexS.dat>
#include "formula/IndexLibrarySource.h"
#include "foundation/DesEnc.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when reading, parsing, enciphering or writing fails,
// and 0 on success.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <source.txt> <Setting.ini> <QzIndexS.dat>\n", argv[0]);
        return 2;
    }
    std::string text, error;
    if (!plat::ReadWholeFile(argv[1], &text)) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    CQzIndexManager library;
    // Parsing fills the library before the output path is touched, so a source error leaves an
    // existing file as it was.
    if (!ReadIndexLibrarySource(text, &library, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string key =
        plat::IniReadString(kIndexKeySection, kIndexLibraryKeyName, kIndexLibraryKeyDefault, argv[2]);
    std::string enciphered;
    // The || stops at a failed encryption, so the write only runs with a complete enciphered
    // buffer; both failures share the message below.
    if (!CDesEnc(key).EncryptBuffer(library.BuildPlain(true), &enciphered) ||
        !plat::WriteFileAtomic(argv[3], enciphered)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[3]);
        return 1;
    }
    std::printf("%u indicators written to %s\n", library.GetIndexCount(), argv[3]);
    return 0;
}
