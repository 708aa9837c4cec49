// The file cipher: the block function against a table of known answers (worked out by a reference
// written here on 64-bit words, itself checked against the published DES vectors when its three
// departures are switched off), single and triple mode, and the container: sizes, round trips of files
// for 8- and 16-character keys, a wrong key, a wrong version and a truncated file.
#include "foundation/DesEnc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- A reference DES over 64-bit words: bit position 1 is the most significant bit of the word.
// With program order on, a block's bytes are read least significant bit first, the S-boxes give
// their value least significant bit first and the halves stay in place after the last round.

const int rIP[] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                   14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                   27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of rIP: rIP takes bit 58 to place 1, and entry 58 here is 1, which takes it back.
const int rFP[] = {40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
                   62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
                   51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by using edge bits twice. Bits 4 and 5, for example, appear in both the
// first and the second group of six, and the ends wrap round to 32 and 1.
const int rE[] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                  12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                  22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const int rP[] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Selects 56 of the 64 key bits and leaves out positions 8, 16 and so on up to 64. In textbook
// order that is the lowest bit of each key byte. In program order the bytes are mirrored, so it is
// the highest bit, which is zero in an ASCII character.
const int rPC1[] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 bits. The first 24 entries stay within 1 to 28 and the rest within 29 to 56,
// so each half of the key feeds its own half of the subkey.
const int rPC2[] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Four single and twelve double steps add up to 28, a full turn of each 28-bit half.
const int rShift[] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// The eight boxes, each as one row-major table of 64 entries.
const int rS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Builds the output from its top bit down, taking one input bit for each table entry. Entry 1
// means the highest of the inBits bits: with 32 bits, entry 32 gives a shift of 0 and so the
// lowest bit. Entries may repeat or skip positions, which is how the same function widens, narrows
// and reorders.
uint64_t Permute(uint64_t in, int inBits, const int* table, int outBits) {
    uint64_t out = 0;
    for (int i = 0; i < outBits; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

// Mirrors the bits of one byte: 0x41, or 01000001, becomes 10000010, or 0x82.
uint8_t Reverse8(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// The first byte ends up at the top of the word in both orders. Program order mirrors the bits
// within each byte and leaves the order of the bytes as it is.
uint64_t Load(const uint8_t* p, bool programOrder) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | (programOrder ? Reverse8(p[i]) : p[i]);
    return v;
}

// Undoes Load. It fills the last byte first because the low end of the word is what each shift by
// eight exposes.
void Store(uint64_t v, uint8_t* p, bool programOrder) {
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = programOrder ? Reverse8(static_cast<uint8_t>(v)) : static_cast<uint8_t>(v);
}

// Holds the subkeys of one 8-byte key and the choice of bit order. That flag acts in three places:
// loading and storing, the S-box results in F, and the swap at the end of Block. All three must
// agree with the cipher under test, or no answer will match.
struct RefDes {
    // One 48-bit subkey per round, in encryption order; decryption reads them backwards.
    uint64_t sub[16];
    bool programOrder;

    RefDes(const uint8_t key[8], bool order) : programOrder(order) {
        uint64_t cd = Permute(Load(key, order), 64, rPC1, 56);
        uint64_t c = cd >> 28, d = cd & 0xFFFFFFF;
        for (int r = 0; r < 16; ++r) {
            for (int s = 0; s < rShift[r]; ++s) {
                // Rotates within 28 bits: the bit pushed out at the top returns at the bottom, and
                // the mask clears what the left shift put above bit 27.
                c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
                d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
            }
            // The halves are joined only for the selection. They keep their rotated state for the
            // next round, so the rotations add up.
            sub[r] = Permute((c << 28) | d, 56, rPC2, 48);
        }
    }
    // The round function: widen the half, mix in the subkey, send eight groups of six bits through
    // the boxes, and permute the 32-bit result.
    uint32_t F(uint32_t r, uint64_t k) const {
        uint64_t x = Permute(r, 32, rE, 48) ^ k;
        uint32_t s = 0;
        for (int n = 0; n < 8; ++n) {
            // Groups are taken from the top, with shifts of 42, 36 and so on down to 0, so group n
            // meets box n.
            int six = static_cast<int>((x >> (42 - 6 * n)) & 0x3F);
            // The outer two bits choose the row and the middle four the column. For 27, or 011011,
            // the row is 1 and the column 13, so the first box gives entry 29, which is 5.
            int row = ((six >> 4) & 2) | (six & 1), col = (six >> 1) & 0xF;
            int v = rS[n][row * 16 + col];
            // Mirrors the four-bit result, so 5 (0101) becomes 10 (1010).
            if (programOrder) v = ((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3);
            s = (s << 4) | static_cast<uint32_t>(v);
        }
        return static_cast<uint32_t>(Permute(s, 32, rP, 32));
    }
    // The input is loaded completely before anything is stored, so out and in may be the same
    // buffer. The triple-mode tests depend on this.
    void Block(uint8_t out[8], const uint8_t in[8], bool decrypt) const {
        uint64_t v = Permute(Load(in, programOrder), 64, rIP, 64);
        uint32_t l = static_cast<uint32_t>(v >> 32), r = static_cast<uint32_t>(v);
        // Textbook decryption is the encryption loop with the subkeys reversed, which works only
        // because the halves are swapped at the end. Program order has no such swap, so it needs a
        // loop that undoes each round from the other side.
        if (programOrder && decrypt) {
            // The halves were left in place, so the rounds run backwards on the left half.
            for (int i = 15; i >= 0; --i) {
                uint32_t t = l;
                // After an encryption round the left half is the old right half. Running F on it
                // again with the same subkey therefore cancels the XOR and gives back the old left
                // half.
                l = F(l, sub[i]) ^ r;
                r = t;
            }
            v = (static_cast<uint64_t>(l) << 32) | r;
        } else {
            for (int i = 0; i < 16; ++i) {
                uint32_t t = r;
                r = l ^ F(r, sub[decrypt ? 15 - i : i]);
                l = t;
            }
            // Textbook order puts the right half on top, which is the final swap; program order
            // keeps the left half there.
            v = programOrder ? (static_cast<uint64_t>(l) << 32) | r : (static_cast<uint64_t>(r) << 32) | l;
        }
        Store(Permute(v, 64, rFP, 64), out, programOrder);
    }
};

// Turns pairs of hex digits into bytes and stops when fewer than two characters remain.
std::vector<uint8_t> Hex(const char* s) {
    std::vector<uint8_t> v;
    for (; s[0] && s[1]; s += 2) {
        unsigned b = 0;
        std::sscanf(s, "%2x", &b);
        v.push_back(static_cast<uint8_t>(b));
    }
    return v;
}

std::string ToHex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        // Upper-case digits, because the results are compared as text with the upper-case tables.
        std::snprintf(buf, sizeof(buf), "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Runs the reference with its program-order changes off, so the tables, the key schedule and the
// round function are checked against answers that do not come from this project. Only then do its
// program-order results carry weight in the tests below.
TEST(DesReference, MatchesThePublishedVectorsInTextbookOrder) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
        {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const Case& c : cases) {
        // The temporary byte vector lives until the end of this statement, which is enough because
        // the constructor only keeps the derived subkeys.
        RefDes des(Hex(c.key).data(), false);
        uint8_t out[8], back[8];
        des.Block(out, Hex(c.plain).data(), false);
        EXPECT_EQ(ToHex(out, 8), c.cipher) << c.key;
        des.Block(back, out, true);
        EXPECT_EQ(ToHex(back, 8), c.plain) << c.key;
    }
}

// ---- The program's block function.

struct BlockCase {
    const char* key; // the key's characters (ASCII)
    const char* plain;
    const char* cipher;
};

// Single DES in the program's bit order; the answers come from the reference above.
const BlockCase kSingle[] = {
    {"12345678", "0000000000000000", "F9F1D6641682D19D"},
    {"12345678", "0123456789ABCDEF", "AFD8924D37A474A6"},
    {"abcdefgh", "FFFFFFFFFFFFFFFF", "B4414C9D03E743A2"},
    {"QzIndex!", "517A496E64657801", "BCA72AFF159E934E"},
    {"A", "4142434445464748", "B01AD4B25E02CAC7"},
};

// Each answer is checked twice, against the reference computed here and against the stored text.
// An accidental change to the reference thus cannot shift the expected result unnoticed.
TEST(CDesEnc, BlockFunctionGivesTheKnownAnswers) {
    for (const BlockCase& c : kSingle) {
        // Short keys are filled with zero bytes: "A" becomes 41 followed by seven zeros, and
        // CDesEnc must pad in the same way.
        uint8_t key[8] = {};
        std::memcpy(key, c.key, std::strlen(c.key));
        RefDes ref(key, true);
        uint8_t want[8];
        ref.Block(want, Hex(c.plain).data(), false);
        CDesEnc des(c.key);
        ASSERT_FALSE(des.IsTriple());
        uint8_t out[8], back[8];
        des.EncryptData(out, Hex(c.plain).data(), 8);
        EXPECT_EQ(ToHex(out, 8), ToHex(want, 8)) << c.key << " " << c.plain;
        EXPECT_EQ(ToHex(out, 8), c.cipher) << c.key << " " << c.plain;
        des.DecryptData(back, out, 8);
        EXPECT_EQ(ToHex(back, 8), c.plain);
    }
}

TEST(CDesEnc, KeysOfNineToSixteenCharactersRunTwoKeyTripleDes) {
    struct Case {
        const char* key;
        bool triple;
    } cases[] = {
        {"12345678", false}, {"123456789", true}, {"0123456789ABCDEF", true}, {"QzIndexLibrary16", true}};
    const std::vector<uint8_t> plain = Hex("00112233445566778899AABBCCDDEEFF");
    for (const Case& c : cases) {
        CDesEnc des(c.key);
        ASSERT_EQ(des.IsTriple(), c.triple) << c.key;
        uint8_t k[16] = {};
        std::memcpy(k, c.key, std::strlen(c.key));
        RefDes k1(k, true), k2(k + 8, true);
        uint8_t want[16];
        // Each block is computed by itself, with nothing carried over from the one before.
        for (int b = 0; b < 2; ++b) {
            k1.Block(want + 8 * b, plain.data() + 8 * b, false);
            // Encrypts with the first half of the key, decrypts with the second and encrypts with
            // the first again. A key of up to eight characters stops after the first step, so its
            // zero-filled second half plays no part.
            if (c.triple) {
                k2.Block(want + 8 * b, want + 8 * b, true);
                k1.Block(want + 8 * b, want + 8 * b, false);
            }
        }
        uint8_t out[16], back[16];
        des.EncryptData(out, plain.data(), 16);
        EXPECT_EQ(ToHex(out, 16), ToHex(want, 16)) << c.key;
        des.DecryptData(back, out, 16);
        EXPECT_EQ(ToHex(back, 16), ToHex(plain.data(), 16)) << c.key;
    }
    // Nine characters: the second key is the ninth character and seven zero bytes.
    uint8_t a[8] = {}, b[8] = {};
    CDesEnc nine("123456789");
    nine.EncryptData(a, Hex("0102030405060708").data(), 8);
    // The adjacent literals join into nine characters and the rest of the array is zero, so k + 8
    // points at '9' and seven zeros.
    uint8_t k[16] = "12345678"
                    "9";
    RefDes k1(k, true), k2(k + 8, true);
    k1.Block(b, Hex("0102030405060708").data(), false);
    k2.Block(b, b, true);
    k1.Block(b, b, false);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}

TEST(CDesEnc, RefusesEmptyAndOverlongKeysAndLeavesATailAlone) {
    CDesEnc des("12345678");
    // Refused keys must leave the earlier one in place: after an empty key and one of 17
    // characters the object is still keyed, and still in single mode.
    EXPECT_FALSE(des.SetKey(""));
    EXPECT_FALSE(des.SetKey("12345678901234567"));
    EXPECT_TRUE(des.IsKeyed());
    EXPECT_FALSE(des.IsTriple());
    CDesEnc none("");
    EXPECT_FALSE(none.IsKeyed());
    std::string unused;
    EXPECT_FALSE(none.EncryptBuffer("abc", &unused));

    uint8_t in[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint8_t out[11] = {};
    // Eleven bytes hold one whole block. The last three are neither enciphered nor copied: the
    // output there stays 0 although the input holds 9, 10 and 11.
    des.EncryptData(out, in, 11);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[10], 0);
}

// Repeatable test data that begins 7, 138, 13. Because 131 is odd, the values repeat only after
// 256 bytes, so neighbouring blocks differ and a lost or swapped one would show.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

TEST(CDesEnc, FileRoundTripsKeepSizeAndLayout) {
    TempDir dir;
    // The 24 header bytes are the version (4), the plain size (4) and the key block (16). The body
    // is rounded up to whole blocks of eight, so 10 bytes take 16 and 10241 take 10248. The sizes
    // around 10240 test the boundary between chunks.
    struct Case {
        size_t plain;
        size_t encrypted;
    } cases[] = {{0, 24},
                 {10, 24 + 16},
                 {8, 24 + 8},
                 {10240, 24 + 10240},
                 {10241, 24 + 10240 + 8},
                 {3 * 10240 + 5, 24 + 3 * 10240 + 8}};
    // Eight characters exercise single mode and sixteen triple mode.
    for (const char* key : {"8charKey", "SixteenCharKey!!"}) {
        CDesEnc des(key);
        for (const Case& c : cases) {
            const std::string plain = Pattern(c.plain);
            dir.Write("plain.bin", plain);
            ASSERT_TRUE(des.EncryptFile(dir.File("plain.bin"), dir.File("enc.bin"))) << key << " " << c.plain;
            const std::string enc = dir.Read("enc.bin");
            // Stops the test on a wrong size, since the checks below read at fixed offsets.
            ASSERT_EQ(enc.size(), c.encrypted) << key << " " << c.plain;
            // Header: version 1, the plain size, the key block enciphered with the key.
            EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(enc.data()), 4), "01000000");
            uint32_t size = 0;
            std::memcpy(&size, enc.data() + 4, 4);
            EXPECT_EQ(size, c.plain);
            uint8_t block[16] = {}, check[16];
            // The header carries the key itself, padded with zeros to 16 bytes and enciphered
            // under that same key. Decryption can therefore recognise a wrong key without looking
            // at the data.
            std::memcpy(block, key, std::strlen(key));
            des.EncryptData(check, block, 16);
            EXPECT_EQ(enc.substr(8, 16), std::string(reinterpret_cast<char*>(check), 16));
            if (c.plain >= 8) {
                // The data is enciphered block by block in ECB.
                uint8_t first[8];
                des.EncryptData(first, reinterpret_cast<const uint8_t*>(plain.data()), 8);
                EXPECT_EQ(enc.substr(24, 8), std::string(reinterpret_cast<char*>(first), 8));
            }
            // The stored size tells the decryption where the plain text ends, so the padding does
            // not come back.
            ASSERT_TRUE(des.DecryptFile(dir.File("enc.bin"), dir.File("back.bin")));
            EXPECT_EQ(dir.Read("back.bin"), plain) << key << " " << c.plain;
        }
    }
}

TEST(CDesEnc, AWrongKeyAWrongVersionOrATruncatedFileIsRefused) {
    TempDir dir;
    CDesEnc des("SixteenCharKey!!");
    const std::string plain = Pattern(20000);
    std::string enc;
    ASSERT_TRUE(des.EncryptBuffer(plain, &enc));

    std::string out = "untouched";
    EXPECT_FALSE(CDesEnc("AnotherKey123456").DecryptBuffer(enc, &out));
    // The right key without its last character. Padding puts a zero there, so a single differing
    // byte must be enough for a refusal.
    EXPECT_FALSE(CDesEnc("SixteenCharKey!").DecryptBuffer(enc, &out));
    std::string badVersion = enc;
    // The version is stored low byte first, so changing the first byte turns version 1 into 2.
    badVersion[0] = 2;
    EXPECT_FALSE(des.DecryptBuffer(badVersion, &out));
    // One byte short of the 24-byte header.
    EXPECT_FALSE(des.DecryptBuffer(enc.substr(0, 23), &out));
    EXPECT_FALSE(des.DecryptBuffer(enc.substr(0, enc.size() - 100), &out));
    // Checked once after all five refusals: none of them may leave partial output behind.
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(des.DecryptBuffer(enc, &out));
    EXPECT_EQ(out, plain);

    // A container cut anywhere: inside its last block (the plain size is still covered, the lost bytes
    // must not come back as zeros), inside an earlier block, at a block boundary below the plain size,
    // inside the header; and a body that gained a stray byte.
    const std::string small = Pattern(21); // 24 header bytes and three blocks, the last with 3 pad bytes
    std::string smallEnc;
    ASSERT_TRUE(des.EncryptBuffer(small, &smallEnc));
    ASSERT_EQ(smallEnc.size(), 48u);
    // For 21 plain bytes the body is 24 long. Cut to 45 bytes, the container still covers all 21
    // but no longer ends on a block, so the size alone is not enough. Cut to 40, it has two whole
    // blocks, but their 16 bytes fall short of 21, so whole blocks alone are not enough either.
    // Decryption has to check both.
    struct Cut {
        std::string bytes;
        const char* what;
    } cuts[] = {
        {smallEnc.substr(0, 47), "one pad byte of the last block cut"},
        {smallEnc.substr(0, 45), "all pad bytes of the last block cut"},
        {smallEnc.substr(0, 41), "inside the last block, plain bytes lost"},
        {smallEnc.substr(0, 36), "inside the second block"},
        {smallEnc.substr(0, 40), "at a block boundary below the plain size"},
        {smallEnc.substr(0, 25), "one byte of body"},
        {smallEnc.substr(0, 20), "inside the header"},
        {smallEnc + "x", "a stray byte after the last block"},
        {enc.substr(0, enc.size() - 3), "a chunked container cut inside its last block"},
        {enc.substr(0, 24 + 10240 + 5), "cut just after its first chunk"},
    };
    for (const Cut& c : cuts) {
        // Set again for each cut, so output written in one round cannot be mistaken for the next
        // one's.
        out = "untouched";
        EXPECT_FALSE(des.DecryptBuffer(c.bytes, &out)) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
    // The same object and the uncut container still work after all the refusals, so a failed call
    // leaves the key usable.
    ASSERT_TRUE(des.DecryptBuffer(smallEnc, &out));
    EXPECT_EQ(out, small);

    // A failed file decryption leaves an existing plain file as it was.
    dir.Write("enc.bin", enc.substr(0, enc.size() - 100));
    dir.Write("plain.bin", "old content");
    EXPECT_FALSE(des.DecryptFile(dir.File("enc.bin"), dir.File("plain.bin")));
    EXPECT_EQ(dir.Read("plain.bin"), "old content");
    // This cut shows only in the last block. A decryption that wrote its output straight into the
    // target would already have replaced the old content by then.
    dir.Write("enc.bin", smallEnc.substr(0, 47));
    EXPECT_FALSE(des.DecryptFile(dir.File("enc.bin"), dir.File("plain.bin")));
    EXPECT_EQ(dir.Read("plain.bin"), "old content");
    EXPECT_FALSE(des.DecryptFile(dir.File("missing.bin"), dir.File("plain.bin")));
}

} // namespace
