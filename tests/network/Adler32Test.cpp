// Our Adler-32 against zlib's, and zlib bodies through the reused inflater against zlib's
// uncompress: the same bodies accepted, the same bytes out, the same bodies refused.
#include "network/Adler32.h"
#include "network/ZlibBody.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Compares two pieces of the network code with zlib, which serves as the reference. The checksum
// is run over generated data in one go, in pieces and from unaligned addresses. For the inflater,
// Deflate packs generated data, the test cuts or alters the result, and ByUncompress and
// ByInflater turn each decoder's answer into an Outcome that can be compared directly. The random
// generators have fixed seeds, so a failure comes back on the next run.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n, int kind) {
    std::vector<uint8_t> v(n);
    // Kind 1 is all 0xFF, which makes the sums grow fastest and would show a reduction that comes
    // too late. Kind 2 leaves the low sum unchanged, and kind 3 is a short repeating pattern that
    // packs well.
    for (size_t i = 0; i < n; ++i)
        v[i] = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? 0xFF : kind == 2 ? 0 : static_cast<uint8_t>(i % 7);
    return v;
}

TEST(Adler32Test, MatchesZlibOnEdgeAndRandomInputs) {
    std::mt19937 rng(1950);
    // Lengths about the vector block, the reduction run (5552) and its multiples.
    std::vector<size_t> lengths = {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000, 5551, 5552, 5553,
                                   5552 * 2 - 1, 5552 * 2, 5552 * 2 + 33, 65536, 100003};
    for (int i = 0; i < 60; ++i)
        lengths.push_back(rng() % 20000);
    // 0xFFF0 is 65520, the largest remainder modulo 65521, so with both halves at that value the
    // sums start as near to overflow as they can.
    const uint32_t starts[] = {1, 0, 0xFFF0FFF0u, 65520u << 16 | 65520u, 0x12345678u % 65521u};
    for (size_t n : lengths)
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<uint8_t> data = RandomBytes(rng, n, kind);
            for (uint32_t start : starts) {
                const uint32_t want = static_cast<uint32_t>(adler32(start, data.data(), static_cast<uInt>(n)));
                EXPECT_EQ(Adler32(start, data.data(), n), want) << n << " kind " << kind << " from " << start;
                EXPECT_EQ(Adler32Scalar(start, data.data(), n), want) << n << " kind " << kind;
            }
            // In pieces, as a running sum: every route ends where zlib does.
            uint32_t ours = 1, theirs = 1;
            // Pieces of 1 to 7000 bytes fall on both sides of the 5552-byte run. For n = 0 the
            // loop does not run and both sums stay 1.
            for (size_t at = 0; at < n;) {
                size_t piece = std::min(n - at, static_cast<size_t>(1 + rng() % 7000));
                ours = Adler32(ours, data.data() + at, piece);
                theirs = static_cast<uint32_t>(adler32(theirs, data.data() + at, static_cast<uInt>(piece)));
                at += piece;
            }
            EXPECT_EQ(ours, theirs) << n;
        }
    // Unaligned starts of the vector loads.
    std::vector<uint8_t> data = RandomBytes(rng, 9000, 0);
    // Sixteen offsets in a row reach every alignment of a 16-byte load.
    for (size_t off = 0; off < 16; ++off)
        EXPECT_EQ(Adler32(1, data.data() + off, data.size() - off),
                  adler32(1, data.data() + off, static_cast<uInt>(data.size() - off)));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain, int level, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The room is at least zlib's upper bound, so a single call with Z_FINISH must reach the end
    // of the stream.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(plain.size())) + 16);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Outcome {
    int rc;
    std::vector<uint8_t> bytes;
    // Both wrappers report a refusal as -1 with no bytes, so the decoders need to agree that a
    // body is bad, not on the error code.
    bool operator==(const Outcome& o) const { return rc == o.rc && bytes == o.bytes; }
};

Outcome ByUncompress(const std::vector<uint8_t>& in, int cap) {
    // The extra byte keeps data() pointing at real storage when cap is 0, as it is for the empty
    // text of round 0.
    std::vector<uint8_t> out(static_cast<size_t>(cap) + 1);
    uLongf n = static_cast<uLongf>(cap);
    if (in.empty() || uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size())) != Z_OK) return {-1, {}};
    out.resize(n);
    return {0, out};
}

Outcome ByInflater(ZlibInflater& z, const std::vector<uint8_t>& in, int cap) {
    std::vector<uint8_t> out(static_cast<size_t>(cap) + 1);
    // Starting from -1 shows that a refusing Inflate really sets the length to 0.
    int n = -1;
    if (z.Inflate(in.data(), static_cast<int>(in.size()), out.data(), cap, &n) != 0) {
        EXPECT_EQ(n, 0);
        return {-1, {}};
    }
    out.resize(static_cast<size_t>(n));
    return {0, out};
}

TEST(ZlibInflaterTest, AcceptsAndRefusesWhatUncompressDoes) {
    std::mt19937 rng(1951);
    ZlibInflater inflater; // one state through every body, refused ones among them
    int accepted = 0, refused = 0;
    for (int round = 0; round < 40; ++round) {
        const size_t n = round == 0 ? 0 : rng() % 9000;
        std::vector<uint8_t> plain = RandomBytes(rng, n, round % 4 == 0 ? 0 : 3);
        // For n = 0 the loop is empty, so the remainder by n is never taken with zero.
        for (size_t i = 0; i < n / 3; ++i)
            plain[rng() % n] = static_cast<uint8_t>(rng() % 5); // compressible but varied
        const int level = round % 10;
        const int windowBits = 9 + round % 7;
        const std::vector<uint8_t> packed = Deflate(plain, level, windowBits);
        const int cap = static_cast<int>(n) + 100;
        // The same body with room to spare, with exactly enough and with one byte too little. The
        // lower limit of 1 means that texts of 0 or 1 byte still fit in the third case.
        std::vector<std::pair<std::vector<uint8_t>, int>> bodies = {
            {packed, cap}, {packed, static_cast<int>(n)}, {packed, std::max(1, static_cast<int>(n) - 1)}};
        // Cuts are spread over the body from length 0 on: 100 packed bytes give a step of 1 + 100
        // / 23 = 5 and so 20 cuts.
        for (size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 23)
            bodies.push_back({std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<long>(cut)), cap});
        for (int k = 0; k < 4; ++k) {
            std::vector<uint8_t> v = packed;
            v[v.size() - 1 - k] ^= 0x5A; // the checksum
            bodies.push_back({v, cap});
        }
        // One flipped bit anywhere in the body; whether it must be refused is left to uncompress.
        for (int k = 0; k < 12; ++k) {
            std::vector<uint8_t> v = packed;
            v[rng() % v.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            bodies.push_back({v, cap});
        }
        std::vector<uint8_t> tail = packed;
        tail.insert(tail.end(), {1, 2, 3});
        bodies.push_back({tail, cap}); // bytes after the stream are left alone
        std::vector<uint8_t> dict = packed;
        dict[1] |= 0x20;
        dict[1] = static_cast<uint8_t>(dict[1] + (31 - ((dict[0] << 8) | dict[1]) % 31) % 31);
        bodies.push_back({dict, cap}); // a preset dictionary
        std::vector<uint8_t> wide = packed;
        // The high four bits are the base-2 logarithm of the window less 8, so 8 stands for 64 KB.
        // The low four still say deflate.
        wide[0] = 0x88;
        bodies.push_back({wide, cap}); // a window past 32 KB
        for (const auto& [body, room] : bodies) {
            const Outcome want = ByUncompress(body, room);
            // Stops at the first difference, because the inflater's state is carried from one body
            // to the next.
            ASSERT_EQ(ByInflater(inflater, body, room), want) << "round " << round << " size " << body.size();
            (want.rc == 0 ? accepted : refused)++;
        }
    }
    // Guards against a run in which both decoders agree only because they refuse, or accept,
    // nearly everything.
    EXPECT_GT(accepted, 80);
    EXPECT_GT(refused, 400);
    int n = 0;
    uint8_t out[8];
    EXPECT_EQ(InflateZlibBody(nullptr, 0, out, 8, &n), -1);
}

} // namespace
