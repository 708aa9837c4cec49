// The file cipher. Bits are held one per byte and every permutation is a walk over a table of 1-based
// positions. Three things set the cipher apart from textbook DES and belong to the file format: bit 1
// of a block or key is the least significant bit of its first byte, an S-box writes its four output
// bits least significant first, and the halves are not exchanged after the sixteenth round.
#include "DesEnc.h"

#include "platform/Paths.h"

#include <cstring>

namespace {

// Like the other position tables, it is read as "output bit i comes from input position kIP[i]".
// The first entry, 58, takes bit 57 counted from 0, which is bit 1 of byte 7.
const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Undoes kIP: kIP puts input bit 1 at position 40, and the first entry here fetches position 40
// back to the front. A change to one table needs the matching change to the other, or blocks no
// longer decipher.
const uint8_t kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens a half from 32 to 48 bits by using the edge bits of each group of four twice, so that
// neighbouring S-boxes share input bits.
const uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Positions 8, 16, ... 64 are absent, so 56 of the 64 key bits go on. With the least significant
// bit first, those are the top bits of the key's bytes: they have no effect on the subkeys.
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, the length of a half, so after the sixteenth round both key halves are
// back where they started.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column, as SBoxes works them out.
const uint8_t kSBox[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Bit i (from 0) is bit i % 8 of byte i / 8: the least significant bit comes first.
void BytesToBits(uint8_t* bits, const uint8_t* bytes, int count) {
    // The byte 0x05 becomes 1, 0, 1, 0, 0, 0, 0, 0.
    for (int i = 0; i < count; ++i)
        bits[i] = (bytes[i >> 3] >> (i & 7)) & 1;
}

void BitsToBytes(uint8_t* bytes, const uint8_t* bits, int count) {
    // The loop only sets bits by OR, so whatever the output held has to be cleared first.
    std::memset(bytes, 0, static_cast<size_t>((count + 7) / 8));
    for (int i = 0; i < count; ++i)
        bytes[i >> 3] |= static_cast<uint8_t>(bits[i] << (i & 7));
}

// out[i] = in[table[i] - 1]; out and in may overlap.
void Transform(uint8_t* out, const uint8_t* in, const uint8_t* table, int count) {
    // Collecting the result here before copying it is what lets out and in be the same array, as
    // CryptBlock and RoundFunction use it. The largest count passed is 64.
    uint8_t tmp[128];
    for (int i = 0; i < count; ++i)
        tmp[i] = in[table[i] - 1];
    std::memcpy(out, tmp, static_cast<size_t>(count));
}

// The bits that fall off the front are saved before the move overwrites them, then put at the end.
// The two ranges of the move overlap, hence memmove. shift must not exceed count or the 64 entries
// of tmp.
void RotateLeft(uint8_t* bits, int count, int shift) {
    uint8_t tmp[64];
    std::memcpy(tmp, bits, static_cast<size_t>(shift));
    std::memmove(bits, bits + shift, static_cast<size_t>(count - shift));
    std::memcpy(bits + count - shift, tmp, static_cast<size_t>(shift));
}

void XorBits(uint8_t* a, const uint8_t* b, int count) {
    for (int i = 0; i < count; ++i)
        a[i] ^= b[i];
}

// 48 bits in, 32 out: the row from the first and sixth bit of each group of six, the column from the
// middle four; the value's bits go out least significant first.
void SBoxes(uint8_t out[32], const uint8_t in[48]) {
    for (int n = 0; n < 8; ++n) {
        const uint8_t* g = in + 6 * n;
        // Box 0 with the group 0, 0, 1, 1, 0, 1 gives row 1 and column 6; the value there is 13,
        // binary 1101, which goes out as 1, 0, 1, 1.
        int row = (g[0] << 1) | g[5];
        int col = (g[1] << 3) | (g[2] << 2) | (g[3] << 1) | g[4];
        uint8_t v = kSBox[n][row][col];
        for (int b = 0; b < 4; ++b)
            out[4 * n + b] = (v >> b) & 1;
    }
}

// half = P(S(E(half) xor key)), in place.
void RoundFunction(uint8_t half[32], const uint8_t key[48]) {
    // A buffer of its own, because SBoxes writes its result over half while it still reads the
    // expanded bits.
    uint8_t expanded[48];
    Transform(expanded, half, kExpansion, 48);
    XorBits(expanded, key, 48);
    SBoxes(half, expanded);
    Transform(half, half, kPermutation, 32);
}

} // namespace

// A refused key raises no error here: the object stays unkeyed, IsKeyed() tells so, and the cipher
// methods then do nothing or return false.
CDesEnc::CDesEnc(std::string_view key) {
    SetKey(key);
}

CDesEnc::~CDesEnc() = default;

bool CDesEnc::SetKey(std::string_view key) {
    if (key.empty() || key.size() > 16) return false;
    // Clearing first pads a short key with zero bytes and removes the rest of a longer earlier
    // key. All 16 bytes matter even for a short key, since the container's key check covers the
    // whole block.
    std::memset(keyBlock_, 0, sizeof(keyBlock_));
    std::memcpy(keyBlock_, key.data(), key.size());
    MakeSubKeys(keyBlock_, subKeys1_);
    // A key of 9 characters already selects triple DES; its second half is then one character and
    // seven zero bytes. For a shorter key subKeys2_ keeps its old content, which is not read while
    // triple_ is 0.
    triple_ = key.size() > 8 ? 1 : 0;
    if (triple_) MakeSubKeys(keyBlock_ + 8, subKeys2_);
    keyed_ = true;
    return true;
}

// The rotations add up: each round turns the halves left by the round before, and kPC2 picks 48 of
// the 56 bits. The two halves of 28 rotate separately and must not run into each other.
void CDesEnc::MakeSubKeys(const uint8_t key[8], uint8_t subKeys[16][48]) {
    uint8_t bits[64];
    BytesToBits(bits, key, 64);
    uint8_t cd[56];
    Transform(cd, bits, kPC1, 56);
    for (int round = 0; round < 16; ++round) {
        RotateLeft(cd, 28, kShifts[round]);
        RotateLeft(cd + 28, 28, kShifts[round]);
        Transform(subKeys[round], cd, kPC2, 48);
    }
}

// in is fully unpacked into bits before out is written, so both may be the same block; the triple
// passes rely on this.
void CDesEnc::CryptBlock(uint8_t out[8], const uint8_t in[8], const uint8_t subKeys[16][48], bool decrypt) {
    uint8_t bits[64];
    BytesToBits(bits, in, 64);
    Transform(bits, bits, kIP, 64);
    uint8_t* left = bits;
    uint8_t* right = bits + 32;
    uint8_t tmp[32];
    if (!decrypt) {
        // Each round makes the old right half the new left, and the old left xor f(old right) the
        // new right. tmp keeps the old right half because RoundFunction overwrites it.
        for (int round = 0; round < 16; ++round) {
            std::memcpy(tmp, right, 32);
            RoundFunction(right, subKeys[round]);
            XorBits(right, left, 32);
            std::memcpy(left, tmp, 32);
        }
    } else {
        // Runs the rounds backwards with the halves in each other's roles. As enciphering does not
        // exchange the halves at the end, feeding the subkeys in reverse to the loop above would
        // not undo it.
        for (int round = 15; round >= 0; --round) {
            std::memcpy(tmp, left, 32);
            RoundFunction(left, subKeys[round]);
            XorBits(left, right, 32);
            std::memcpy(right, tmp, 32);
        }
    }
    Transform(bits, bits, kIPInverse, 64);
    BitsToBytes(out, bits, 64);
}

// Without a key out is left unwritten. A length of 20 handles bytes 0 to 15 and leaves the last
// four of out as they were.
void CDesEnc::EncryptData(uint8_t* out, const uint8_t* in, uint32_t length) const {
    if (!keyed_) return;
    for (uint32_t i = 0; i + 8 <= length; i += 8) {
        CryptBlock(out + i, in + i, subKeys1_, false);
        // The triple form enciphers with the first key, deciphers with the second and enciphers
        // with the first again, the later passes working in place on out.
        if (triple_) {
            CryptBlock(out + i, out + i, subKeys2_, true);
            CryptBlock(out + i, out + i, subKeys1_, false);
        }
    }
}

void CDesEnc::DecryptData(uint8_t* out, const uint8_t* in, uint32_t length) const {
    if (!keyed_) return;
    for (uint32_t i = 0; i + 8 <= length; i += 8) {
        CryptBlock(out + i, in + i, subKeys1_, true);
        // The exact reverse of EncryptData's three passes; the two orders must change together.
        if (triple_) {
            CryptBlock(out + i, out + i, subKeys2_, false);
            CryptBlock(out + i, out + i, subKeys1_, true);
        }
    }
}

namespace {

// Least significant byte first whatever the machine's own order: 10240 is stored as 00 28 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

bool CDesEnc::EncryptBuffer(std::string_view plain, std::string* encrypted) const {
    // The header holds the plain size in 32 bits, so a longer input is refused.
    if (!keyed_ || !encrypted || plain.size() > 0xFFFFFFFFu) return false;
    const size_t full = plain.size() / kChunkSize;
    const size_t tail = plain.size() % kChunkSize;
    // Only the tail is rounded up, as a full chunk is already whole blocks. 10250 plain bytes make
    // one chunk and a tail of 10, padded to 16: 24 + 10240 + 16 = 10280 bytes. An empty input
    // gives the header alone.
    std::string out(kHeaderSize + full * kChunkSize + (tail + 7) / 8 * 8, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutU32(p, kVersion);
    PutU32(p + 4, static_cast<uint32_t>(plain.size()));
    // The header's last 16 bytes are the padded key block enciphered under its own key, by which
    // DecryptBuffer recognises the right key. Version and plain size before it stay unenciphered.
    EncryptData(p + 8, keyBlock_, 16);
    // The pad bytes of the last chunk are zero.
    std::memcpy(p + kHeaderSize, plain.data(), plain.size());
    EncryptData(p + kHeaderSize, p + kHeaderSize, static_cast<uint32_t>(out.size() - kHeaderSize));
    *encrypted = std::move(out);
    return true;
}

bool CDesEnc::DecryptBuffer(std::string_view encrypted, std::string* plain) const {
    // The size test has to come before the header's 24 bytes are read.
    if (!keyed_ || !plain || encrypted.size() < kHeaderSize) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(encrypted.data());
    uint8_t check[16];
    DecryptData(check, p + 8, 16);
    if (GetU32(p) != kVersion || std::memcmp(check, keyBlock_, 16) != 0) return false;
    const uint32_t plainSize = GetU32(p + 4);
    // The body is whole 8-byte blocks: a container cut inside a block has lost bytes that no padding
    // can stand in for, and one that is shorter than the plain size has lost whole blocks.
    const size_t body = encrypted.size() - kHeaderSize;
    // Surplus whole blocks are accepted: a plain size of 10 passes with a body of 16 or of 24.
    if (body % 8 != 0 || body < plainSize) return false;
    std::string out(encrypted.substr(kHeaderSize));
    auto* q = reinterpret_cast<uint8_t*>(out.data());
    DecryptData(q, q, static_cast<uint32_t>(body));
    // Cuts off the padding, which only the header's plain size can tell from data that ends in
    // zero bytes.
    out.resize(plainSize);
    *plain = std::move(out);
    return true;
}

// The destination is touched last, so an unreadable source or a refused key leaves it as it was.
bool CDesEnc::EncryptFile(const std::string& plainPath, const std::string& encryptedPath) const {
    std::string plain, encrypted;
    if (!plat::ReadWholeFile(plat::ResolvePath(plainPath), &plain)) return false;
    if (!EncryptBuffer(plain, &encrypted)) return false;
    return plat::WriteFileAtomic(plat::ResolvePath(encryptedPath), encrypted);
}

// Deciphering and all its checks are finished in memory before anything is written.
bool CDesEnc::DecryptFile(const std::string& encryptedPath, const std::string& plainPath) const {
    std::string encrypted, plain;
    if (!plat::ReadWholeFile(plat::ResolvePath(encryptedPath), &encrypted)) return false;
    if (!DecryptBuffer(encrypted, &plain)) return false;
    return plat::WriteFileAtomic(plat::ResolvePath(plainPath), plain);
}
