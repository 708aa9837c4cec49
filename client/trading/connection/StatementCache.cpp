// The packed statement files.
#include "trading/connection/StatementCache.h"

#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Stores a statement as a length followed by a compressed stream, and reads it back only when both
// agree. PackFile and UnpackFile are file wrappers around PackText and UnpackText, which do the
// checks. Reading and writing of whole files go through ReadWhole and WriteWhole.
bool ReadWhole(const std::string& path, std::string* out) {
    std::ifstream in(plat::ResolvePath(path), std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const std::string& path, const void* data, size_t n) {
    plat::AtomicFile f;
    if (!f.Open(plat::ResolvePath(path))) return false;
    if (n && !f.Write(data, n)) return false;
    // Reached only after a full write, so a failed one never replaces the target.
    return f.Commit(false);
}

} // namespace

bool PackText(const std::string& text, const std::string& target) {
    // Gives a file of zero bytes, which UnpackText later reports as false because it lacks a
    // length.
    if (text.empty()) return WriteWhole(target, nullptr, 0);
    if (text.size() > kMaxPackedStatement) return false;
    // The worst-case size for the buffer; compress2 then sets packed to the real one, which line
    // by line decides how much is written.
    uLongf packed = compressBound(static_cast<uLong>(text.size()));
    std::vector<unsigned char> out(4 + packed);
    if (compress2(out.data() + 4, &packed, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 1) != Z_OK)
        return false;
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Lowest byte first: 300 is stored as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(n >> (8 * i));
    return WriteWhole(target, out.data(), 4 + packed);
}

bool PackFile(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadWhole(source, &text)) return false;
    return PackText(text, target);
}

bool UnpackText(const std::string& source, std::string* text) {
    text->clear();
    std::string packed;
    if (!ReadWhole(source, &packed) || packed.size() < 4) return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(packed[i])) << (8 * i);
    // A stored length beyond the cap, or beyond what level-1 deflate can expand the rest of the file to,
    // is a damaged file: nothing is allocated for it.
    const uint64_t most = (static_cast<uint64_t>(packed.size()) - 4) * 1032 + 64;
    // With a file of 104 bytes, most is 100 * 1032 + 64 = 103264.
    if (n == 0 || n > kMaxPackedStatement || n > most) return false;
    std::string out(n, '\0');
    uLongf got = n;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                   reinterpret_cast<const Bytef*>(packed.data() + 4),
                   static_cast<uLong>(packed.size() - 4)) != Z_OK ||
        got != n)
        return false;
    *text = std::move(out);
    return true;
}

bool UnpackFile(const std::string& source, const std::string& target) {
    // Emptied up front, so a failure never leaves an old text in the target.
    WriteWhole(target, nullptr, 0);
    std::string text;
    if (!UnpackText(source, &text)) return false;
    return WriteWhole(target, text.data(), text.size());
}
