// "WMC15" decoding: hand-made streams for each code rule, round trips through the encoder, and a
// bounded fuzz run over random and mutated bodies that must never read or write out of bounds.
#include "../../sim/common/WmcEncoder.h"
#include "network/LCompressLite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One code together with the number of bits it is written in. The reader has to use the same
// width, so a stream must carry a widen code before the width grows.
struct Code {
    uint32_t code;
    int width;
};

// Finish returns the packed bits behind the five-byte signature, so the result is a complete body
// for the decoder.
std::vector<uint8_t> Stream(std::initializer_list<Code> codes) {
    sim::WmcBitWriter w;
    for (const Code& c : codes)
        w.Put(c.code, c.width);
    return w.Finish();
}

struct Decoded {
    int result;
    std::string text;
};

// Decodes into a buffer with 64 guard bytes behind the given capacity and fails the test if one of
// them changes. The length starts at -1, so the range check also shows that the decoder sets it on
// errors.
Decoded Decode(LCompressLite& lzw, const std::vector<uint8_t>& in, int cap = 16384) {
    std::vector<uint8_t> out(static_cast<size_t>(cap) + 64, 0xCD);
    int len = -1;
    int r = lzw.Decompress(in.data(), static_cast<int>(in.size()), out.data(), cap, &len);
    for (size_t i = static_cast<size_t>(cap); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xCD) << "written past output";
    EXPECT_GE(len, 0);
    EXPECT_LE(len, cap);
    return {r, std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(len))};
}

TEST(LzwTest, CodeRulesFromHandMadeStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        int result;
        std::string text;
    };
    // Seven widen codes, each written in the width valid before it, take the width from 9 to 16
    // bits. Only then does 40000 fit into a code, and it lies far above the dictionary.
    std::vector<uint8_t> highCode = Stream({{97, 9},
                                            {257, 9},
                                            {257, 10},
                                            {257, 11},
                                            {257, 12},
                                            {257, 13},
                                            {257, 14},
                                            {257, 15},
                                            {40000, 16},
                                            {256, 16}});
    // 256 ends, 257 widens, 258 resets and 259 is the first free code. In the second case 97 gives
    // "a", then 259 is not defined yet and means the previous string plus its first byte, "aa",
    // and the last 97 adds "a": "aaaa". In the third, 98 defines 259 as "ab", giving "abab".
    const Case cases[] = {
        {"end code only", Stream({{256, 9}}), 0, ""},
        {"code equal to the next free code", Stream({{97, 9}, {259, 9}, {97, 9}, {256, 9}}), 0, "aaaa"},
        {"dictionary string", Stream({{97, 9}, {98, 9}, {259, 9}, {256, 9}}), 0, "abab"},
        {"widen then read ten bits", Stream({{97, 9}, {257, 9}, {98, 10}, {256, 10}}), 0, "ab"},
        {"reset returns to nine bits without realigning",
         Stream({{97, 9}, {257, 9}, {98, 10}, {258, 10}, {99, 9}, {100, 9}, {256, 9}}), 0, "abcd"},
        {"input ends without end code", Stream({{104, 9}, {105, 9}}), 0, "hi"},
        {"wrong signature", {'W', 'M', 'C', '1', '4', 0}, LCompressLite::LZW_BAD_SIGNATURE, ""},
        {"shorter than the signature", {'W', 'M'}, LCompressLite::LZW_BAD_SIGNATURE, ""},
        {"code above the dictionary", highCode, LCompressLite::LZW_BAD_CODE, "a"},
        {"code beyond the next free code", Stream({{97, 9}, {300, 9}, {256, 9}}), LCompressLite::LZW_BAD_CODE,
         "a"},
        {"block starting with a dictionary code", Stream({{300, 9}, {256, 9}}), LCompressLite::LZW_BAD_CODE,
         ""},
    };
    // One decoder runs all the cases, so whatever a refused body leaves behind must not disturb
    // the next.
    auto lzw = std::make_unique<LCompressLite>();
    for (const Case& c : cases) {
        Decoded d = Decode(*lzw, c.body);
        EXPECT_EQ(d.result, c.result) << c.name;
        // The text is compared for successful bodies only; after an error the result code is what
        // counts.
        if (c.result == 0) {
            EXPECT_EQ(d.text, c.text) << c.name;
        }
    }
}

TEST(LzwTest, OutputThatWouldPassTheCapacityIsRefused) {
    auto lzw = std::make_unique<LCompressLite>();
    // The 20000 bytes exceed the default capacity of 16384 but fit into 32768. A changing letter
    // at each seventh place keeps the data from being one single run.
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    Decoded d = Decode(*lzw, sim::WmcCompress(big));
    EXPECT_EQ(d.result, LCompressLite::LZW_OUTPUT_FULL);
    // The same body fits a larger buffer.
    Decoded whole = Decode(*lzw, sim::WmcCompress(big), 32768);
    EXPECT_EQ(whole.result, 0);
    EXPECT_EQ(whole.text, big);
}

TEST(LzwTest, EncoderRoundTripsThroughResetsAndWiderCodes) {
    auto lzw = std::make_unique<LCompressLite>();
    std::mt19937 rng(42);
    struct Case {
        size_t size;
        int alphabet;
        uint32_t resetAfter;
    };
    // The last number tells the encoder when to reset its dictionary. Low values such as 260, just
    // above the first free code 259, make it reset often, while long data with high values makes
    // the codes grow wider. Small alphabets give long repeated strings.
    const Case cases[] = {{1, 256, 32768},     {2, 2, 32768},     {300, 3, 260},      {5000, 4, 400},
                          {16000, 256, 32768}, {16000, 5, 32768}, {60000, 16, 32768}, {60000, 2, 1000}};
    for (const Case& c : cases) {
        std::string data(c.size, '\0');
        for (char& ch : data)
            ch = static_cast<char>(rng() % c.alphabet);
        std::vector<uint8_t> body = sim::WmcCompress(data, c.resetAfter);
        // The capacity of 70000 leaves room beyond the largest sample, so a full output cannot
        // hide a decoding fault.
        Decoded d = Decode(*lzw, body, 70000);
        ASSERT_EQ(d.result, 0) << c.size << "/" << c.alphabet;
        EXPECT_EQ(d.text, data) << c.size << "/" << c.alphabet;
    }
}

TEST(LzwTest, FuzzedBodiesGiveAResultAndStayInBounds) {
    auto lzw = std::make_unique<LCompressLite>();
    // The seed is fixed, so a failing round can be repeated exactly.
    std::mt19937 rng(20261214);
    std::string sample;
    // The text has 23 characters, which is the modulus used to pick from it.
    for (int i = 0; i < 6000; ++i)
        sample += static_cast<char>("IF2501 rb2505 4120.5 ,;"[rng() % 23]);
    const std::vector<uint8_t> valid = sim::WmcCompress(sample, 2000);
    // The small capacities lie around five bytes, the room that the reference decoder below asks
    // for before it reads a further code.
    const int caps[] = {0, 1, 5, 6, 100, 16384};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> body;
        if (round % 3 == 0) { // random bytes behind the signature
            body = {'W', 'M', 'C', '1', '5'};
            size_t n = rng() % 400;
            for (size_t i = 0; i < n; ++i)
                body.push_back(static_cast<uint8_t>(rng()));
        } else { // a valid body, cut short and with bytes flipped
            body = valid;
            // The new length lies between 5 and the full size, so the signature is always kept and
            // the codes behind it are what gets tested.
            body.resize(5 + rng() % (valid.size() - 4));
            int flips = 1 + static_cast<int>(rng() % 8);
            // With nothing behind the signature there is no byte to flip, and the modulus would be
            // zero.
            for (int f = 0; f < flips && body.size() > 5; ++f)
                body[5 + rng() % (body.size() - 5)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        int cap = caps[round % 6];
        Decoded d = Decode(*lzw, body, cap);
        // A bad signature is not among the accepted results because each body starts with a valid
        // one.
        EXPECT_TRUE(d.result == 0 || d.result == LCompressLite::LZW_OUTPUT_FULL ||
                    d.result == LCompressLite::LZW_BAD_CODE)
            << d.result;
    }
}

// The decoder as it walked each dictionary string back to front onto a stack: the reference for the
// result codes, lengths and bytes of the forward-copying decoder.
struct ReferenceDecoder {
    // A string is stored as the code of its beginning plus its last byte, so "abc" is the code for
    // "ab" with 'c'. Following the prefixes leads back to a single byte below 256.
    struct Entry {
        uint32_t prefix, byte;
    };
    std::vector<uint8_t> stack = std::vector<uint8_t>(LCompressLite::STACK_SIZE);
    std::vector<Entry> dict = std::vector<Entry>(LCompressLite::DICT_ENTRIES);

    // Pushes the string of a code from its last byte to its first and returns the new depth, or
    // STACK_SIZE as the sign of failure. If 259 is {97, 'b'}, it pushes 'b', then 'a', and returns
    // 2. The caller passes pos as 0, or as 1 when it has already placed a last byte.
    uint32_t DecodeString(uint32_t pos, uint32_t code) {
        if (code > LCompressLite::MAX_CODE || pos >= LCompressLite::STACK_SIZE)
            return LCompressLite::STACK_SIZE;
        while (code >= 256) {
            stack[pos++] = static_cast<uint8_t>(dict[code].byte);
            // Stops one place early to keep room for the final single byte, so a successful depth
            // stays below STACK_SIZE and cannot be taken for the failure value.
            if (pos >= LCompressLite::STACK_SIZE - 1) return LCompressLite::STACK_SIZE;
            code = dict[code].prefix;
            // A code above MAX_PREFIX can itself be decoded, but a string built on it cannot. This
            // is a separate limit from MAX_CODE above.
            if (code > LCompressLite::MAX_PREFIX) return LCompressLite::STACK_SIZE;
        }
        stack[pos++] = static_cast<uint8_t>(code);
        return pos;
    }

    // The outer loop handles one block between resets, the inner one the codes within it. Only a
    // success stores the length; on errors it stays 0, although bytes may already have been
    // written to out.
    int Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
        *outLen = 0;
        if (!in || inLen < 5 || std::memcmp(in, "WMC15", 5) != 0) return LCompressLite::LZW_BAD_SIGNATURE;
        // The bit state lives outside the blocks: after a reset the next code follows at the very
        // next bit, not at a new byte.
        LCompressLite::BitState bits;
        int pos = 5, len = 0;
        while (pos < inLen) {
            // Each block begins again with nine bits and an empty dictionary. Old entries need no
            // clearing, because codes above nextFree are refused before they are looked up.
            int width = 9;
            uint32_t nextFree = LCompressLite::FIRST_FREE_CODE, code = 0;
            if (!LCompressLite::ReadCode(bits, width, in, inLen, &pos, &code))
                return LCompressLite::LZW_BAD_CODE;
            if (code == LCompressLite::CODE_END) break;
            // The first code of a block must be a plain byte, since there is no earlier string
            // that a dictionary code could refer to.
            if (code > 255) return LCompressLite::LZW_BAD_CODE;
            if (len >= outCap) return LCompressLite::LZW_OUTPUT_FULL;
            out[len++] = static_cast<uint8_t>(code);
            uint32_t prev = code;
            uint8_t first = static_cast<uint8_t>(code);
            bool reset = false;
            while (pos < inLen) {
                // Asks for five free bytes before reading any further code, even the end code.
                // With 6 bytes written and a capacity of 10, four are left and the body is refused
                // although nothing more might come.
                if (outCap - len < 5) return LCompressLite::LZW_OUTPUT_FULL;
                if (!LCompressLite::ReadCode(bits, width, in, inLen, &pos, &code))
                    return LCompressLite::LZW_BAD_CODE;
                if (code == LCompressLite::CODE_END) {
                    *outLen = len;
                    return LCompressLite::LZW_OK;
                }
                if (code == LCompressLite::CODE_RESET) {
                    reset = true;
                    break;
                }
                // Widening adds no entry and leaves prev alone, so the next string still joins on
                // to the one before it.
                if (code == LCompressLite::CODE_WIDEN) {
                    if (++width > static_cast<int>(LCompressLite::MAX_WIDTH))
                        return LCompressLite::LZW_BAD_CODE;
                    continue;
                }
                uint32_t depth;
                if (code < nextFree) {
                    depth = DecodeString(0, code);
                } else if (code == nextFree) {
                    // The code being defined right now means the previous string followed by its
                    // own first byte. That byte comes last in the text, so it goes to the bottom
                    // of the stack and prev is pushed on top.
                    stack[0] = first;
                    depth = DecodeString(1, prev);
                } else {
                    return LCompressLite::LZW_BAD_CODE;
                }
                if (depth >= LCompressLite::STACK_SIZE) return LCompressLite::LZW_BAD_CODE;
                // The stack is reversed, so its top is the first byte of the string. It is needed
                // for the new entry and must be taken before the stack is emptied.
                first = stack[depth - 1];
                // The whole string has to fit before any of it is copied, so a refused string is
                // not written in part.
                if (static_cast<uint32_t>(outCap - len) < depth) return LCompressLite::LZW_OUTPUT_FULL;
                while (depth > 0)
                    out[len++] = stack[--depth];
                // The check comes after the output, so the string that meets a full dictionary is
                // still decoded before the body is refused.
                if (nextFree >= LCompressLite::DICT_ENTRIES) return LCompressLite::LZW_BAD_CODE;
                // The new entry is the previous string plus the first byte of this one. Its prefix
                // is always smaller than its own number, so the walk in DecodeString comes to an
                // end.
                dict[nextFree] = {prev, first};
                ++nextFree;
                prev = code;
            }
            // Without a reset the inner loop ended because the input ran out, which counts as a
            // normal end even without an end code.
            if (!reset) break;
        }
        *outLen = len;
        return LCompressLite::LZW_OK;
    }
};

// Valid, cut, flipped and random bodies, dictionaries run up to and past their limits (codes above
// the largest prefix, the largest code and the dictionary's end), with tight and loose capacities:
// the same result code, length and bytes as the reference.
TEST(LzwTest, GivesTheResultsOfTheStackDecoder) {
    auto lzw = std::make_unique<LCompressLite>();
    auto ref = std::make_unique<ReferenceDecoder>();
    std::mt19937 rng(77);
    std::vector<std::vector<uint8_t>> bodies;
    for (uint32_t resetAfter : {300u, 4096u, 32768u, 32800u, 35030u, 35100u, 40000u}) {
        for (int alphabet : {2, 5, 256}) {
            // The high reset points get more data, so that the dictionary has room to grow towards
            // its limits.
            std::string data(resetAfter > 33000 ? 400000 : 60000, '\0');
            for (char& ch : data)
                ch = static_cast<char>(rng() % static_cast<uint32_t>(alphabet));
            bodies.push_back(sim::WmcCompress(data, resetAfter));
        }
    }
    // The number is fixed before the loop, which appends to the same vector; otherwise the cut
    // bodies would be cut again and the loop would not end.
    const size_t valid = bodies.size();
    for (size_t i = 0; i < valid; ++i)
        for (int k = 0; k < 6; ++k) {
            std::vector<uint8_t> b = bodies[i];
            b.resize(5 + rng() % (b.size() - 4));
            // k is the number of bits flipped, so the first of the six variants is cut only.
            for (int f = 0; f < k && b.size() > 5; ++f)
                b[5 + rng() % (b.size() - 5)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            bodies.push_back(b);
        }
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> b = {'W', 'M', 'C', '1', '5'};
        for (size_t n = rng() % 3000; n > 0; --n)
            b.push_back(static_cast<uint8_t>(rng()));
        bodies.push_back(b);
    }
    // Records of a quote frame: long repeated strings, runs of zeros.
    for (int frame = 0; frame < 20; ++frame) {
        std::string data;
        for (int rec = 0; rec < 40; ++rec) {
            // Records of 149 bytes, mostly zeros, with a name such as "ag2601" at offset 4. The
            // 400 names come round again after ten frames of 40 records.
            std::string r(149, '\0');
            std::snprintf(r.data() + 4, 21, "ag%04d", 2601 + (frame * 40 + rec) % 400);
            for (int k = 40; k < 149; k += 4)
                r[static_cast<size_t>(k)] = static_cast<char>(rng() % 3);
            data += r;
        }
        bodies.push_back(sim::WmcCompress(data));
    }
    std::vector<uint8_t> a(500064), r(500064);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const std::vector<uint8_t>& b = bodies[i];
        int whole = 0;
        // A run with ample room finds the decoded length, which the capacities below are set
        // around. It is 0 for a refused body, and the negative capacities that follow from that
        // are skipped.
        ref->Decompress(b.data(), static_cast<int>(b.size()), r.data(), 500000, &whole);
        // Capacities around the decoded length: the output runs out within the last strings.
        for (int cap : {0, 7, 1000, 100000, 500000, whole - 17, whole - 1, whole, whole + 4, whole + 17}) {
            if (cap < 0) continue;
            int na = -1, nr = -1;
            // Bytes behind the capacity are never written, whichever string the output runs out in.
            std::fill(a.begin() + cap, a.begin() + cap + 64, uint8_t{0xCD});
            int ra = lzw->Decompress(b.data(), static_cast<int>(b.size()), a.data(), cap, &na);
            ASSERT_EQ(std::count(a.begin() + cap, a.begin() + cap + 64, uint8_t{0xCD}), 64)
                << "written past the capacity: body " << i << " capacity " << cap;
            int rr = ref->Decompress(b.data(), static_cast<int>(b.size()), r.data(), cap, &nr);
            ASSERT_EQ(ra, rr) << "body " << i << " capacity " << cap;
            // The reference sets its length to 0 or more, so equality here also rules out a
            // leftover -1 before the length is used in memcmp.
            ASSERT_EQ(na, nr) << "body " << i << " capacity " << cap;
            ASSERT_EQ(std::memcmp(a.data(), r.data(), static_cast<size_t>(na)), 0) << "body " << i;
        }
    }
}

// The output running out in the middle of a long string, at every capacity up to the decoded length:
// the decoder refuses the body as the stack decoder does and writes nothing behind the capacity, however
// long the string it was copying (runs of one byte give strings of hundreds of bytes).
TEST(LzwTest, OutputRunningOutWithinALongStringIsRefusedAtEveryCapacity) {
    auto lzw = std::make_unique<LCompressLite>();
    auto ref = std::make_unique<ReferenceDecoder>();
    std::mt19937 rng(5);
    // About one byte in eight is an 'x' and the rest are zeros, which gives runs of uneven length
    // beside the single long run of the other sample.
    std::string mixed(6000, '\0');
    for (char& ch : mixed)
        ch = static_cast<char>(rng() % 8 == 0 ? 'x' : 0);
    const std::string samples[] = {std::string(30000, 'a'), mixed};
    std::vector<uint8_t> r(40000);
    for (const std::string& data : samples) {
        const std::vector<uint8_t> body = sim::WmcCompress(data);
        const int whole = static_cast<int>(data.size());
        // Steps of 37 cover most of the range quickly, and the last 600 capacities are tried one
        // by one. In a run of one byte the strings grow by a byte per code: 244 of them make 29890
        // bytes, so 600 spans more than the last two strings of the 30000.
        for (int cap = 0; cap <= whole; cap += cap < whole - 600 ? 37 : 1) {
            const Decoded d = Decode(*lzw, body, cap);
            int nr = -1;
            const int rr = ref->Decompress(body.data(), static_cast<int>(body.size()), r.data(), cap, &nr);
            ASSERT_EQ(d.result, rr) << "capacity " << cap << " of " << whole;
            ASSERT_EQ(static_cast<int>(d.text.size()), nr) << "capacity " << cap << " of " << whole;
            // A refused body has length 0 and matches trivially; the comparison has weight when
            // the decoder reports success.
            ASSERT_EQ(d.text, data.substr(0, d.text.size())) << "capacity " << cap << " of " << whole;
        }
    }
}

// A stream that fills the dictionary with literals (each adds an entry of two bytes) and then sends
// the given codes, widening the codes as the dictionary grows.
std::vector<uint8_t> FilledThen(int literals, std::initializer_list<int64_t> tail) {
    sim::WmcBitWriter w;
    int width = 9;
    uint32_t nextFree = LCompressLite::FIRST_FREE_CODE;
    // Sends a code after as many widen codes as it needs, each in the old width. It widens when
    // the code does not fit and also when the dictionary is about to fill the width: at nine bits
    // that is once nextFree reaches 511.
    auto put = [&](uint32_t code) {
        while (code >= (1u << width) || nextFree + 1 >= (1u << width)) {
            w.Put(LCompressLite::CODE_WIDEN, width);
            ++width;
        }
        w.Put(code, width);
    };
    // The first byte of a block defines nothing, so after the loop below nextFree is exactly 259
    // plus the number of literals.
    w.Put('a', 9);
    for (int i = 0; i < literals; ++i, ++nextFree)
        put(static_cast<uint32_t>('a' + i % 26));
    for (int64_t c : tail) {
        // -1 stands for the next free code (the string that repeats its own first byte).
        put(c < 0 ? nextFree : static_cast<uint32_t>(c));
        // Each tail code adds an entry as well, so two entries of -1 in a row mean two successive
        // codes.
        ++nextFree;
    }
    put(LCompressLite::CODE_END);
    return w.Finish();
}

TEST(LzwTest, DictionaryLimitsGiveTheResultsOfTheStackDecoder) {
    auto lzw = std::make_unique<LCompressLite>();
    auto ref = std::make_unique<ReferenceDecoder>();
    // With 32800 literals the next free code is 33059. Sending 32790 defines it, and 'b' then
    // defines 33060 as the string of 32790 plus 'b'; asking for 33060 fails on its prefix. With
    // 34770 literals the next free code is 35029: it decodes, because only the literal before it
    // is looked up, but once it is the previous code itself, it is above the limit.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        int result;
    } cases[] = {
        {"a code above the largest prefix, then a string built on it",
         FilledThen(32800, {32790, 'b', 259 + 32800 + 1}), LCompressLite::LZW_BAD_CODE},
        {"the repeating string of a code above the largest prefix", FilledThen(32800, {32790, -1}),
         LCompressLite::LZW_OK},
        {"the repeating string built on it", FilledThen(32800, {32790, -1, -1}), LCompressLite::LZW_BAD_CODE},
        {"a code above the largest code", FilledThen(34770, {35025}), LCompressLite::LZW_BAD_CODE},
        {"the next free code above the largest code", FilledThen(34770, {-1}), LCompressLite::LZW_OK},
        {"and its own repeating string", FilledThen(34770, {-1, -1}), LCompressLite::LZW_BAD_CODE},
        {"a full dictionary", FilledThen(35072 - 259, {'z'}), LCompressLite::LZW_BAD_CODE},
        {"the largest code that still decodes", FilledThen(34770, {35022}), LCompressLite::LZW_OK},
    };
    std::vector<uint8_t> a(100000), r(100000);
    for (const auto& c : cases) {
        int na = -1, nr = -1;
        int ra = lzw->Decompress(c.body.data(), static_cast<int>(c.body.size()), a.data(), 100000, &na);
        int rr = ref->Decompress(c.body.data(), static_cast<int>(c.body.size()), r.data(), 100000, &nr);
        // The reference is held against the expected result first and the decoder against the
        // reference second, so a failure shows which of the two is off.
        EXPECT_EQ(rr, c.result) << c.name;
        EXPECT_EQ(ra, rr) << c.name;
        EXPECT_EQ(na, nr) << c.name;
        // EXPECT lets the test go on after a mismatch, so a length still at -1 is raised to 0
        // before it is used as a size.
        EXPECT_EQ(std::memcmp(a.data(), r.data(), static_cast<size_t>(std::max(na, 0))), 0) << c.name;
    }
}

TEST(LzwTest, TruncatedBodyGivesAnErrorOrAPrefixOfTheData) {
    auto lzw = std::make_unique<LCompressLite>();
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>('A' + (i * i) % 17);
    std::vector<uint8_t> body = sim::WmcCompress(data);
    // Begins at 5, so the signature is always whole; at that first cut there are no codes at all
    // and the result is an empty success.
    for (size_t cut = 5; cut < body.size(); ++cut) {
        std::vector<uint8_t> part(body.begin(), body.begin() + static_cast<long>(cut));
        Decoded d = Decode(*lzw, part);
        // A cut is a success when the codes before it are complete, and an error when it falls
        // inside one. A full output cannot occur, as 3000 bytes fit the default capacity.
        if (d.result == 0) {
            EXPECT_EQ(data.compare(0, d.text.size(), d.text), 0) << cut;
        } else {
            EXPECT_EQ(d.result, LCompressLite::LZW_BAD_CODE) << cut;
        }
    }
}

} // namespace

namespace {

TEST(LzwTest, ReadCodeTakesBitsMostSignificantFirstAcrossBytes) {
    // The four codes take 9 + 9 + 10 + 12 = 40 bits, exactly five bytes: D2 80 FF F0 00. The first
    // code, 110100101, fills D2, and its last bit becomes the top bit of 80.
    std::vector<uint8_t> s = Stream({{0x1A5, 9}, {3, 9}, {0x3FF, 10}, {0, 12}});
    LCompressLite::BitState bits;
    // Reading starts behind the five bytes of the signature.
    int pos = 5;
    uint32_t code = 0;
    const struct {
        int width;
        uint32_t code;
    } want[] = {{9, 0x1A5}, {9, 3}, {10, 0x3FF}, {12, 0}};
    for (const auto& w : want) {
        ASSERT_TRUE(
            LCompressLite::ReadCode(bits, w.width, s.data(), static_cast<int>(s.size()), &pos, &code));
        EXPECT_EQ(code, w.code);
    }
    // No bits are left over, so the position is at the end of the input and a further read has to
    // report failure.
    EXPECT_EQ(pos, static_cast<int>(s.size()));
    EXPECT_FALSE(LCompressLite::ReadCode(bits, 9, s.data(), static_cast<int>(s.size()), &pos, &code));
}

} // namespace
