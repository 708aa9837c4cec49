// "WMC15" decoding: hand-made streams for each code rule, round trips through the encoder, and a
// bounded fuzz run over random and mutated bodies that must never read or write out of bounds.
#include "../../sim/common/WmcEncoder.h"
#include "network/LCompressLite.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Code {
    uint32_t code;
    int width;
};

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
    auto lzw = std::make_unique<LCompressLite>();
    for (const Case& c : cases) {
        Decoded d = Decode(*lzw, c.body);
        EXPECT_EQ(d.result, c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(d.text, c.text) << c.name;
        }
    }
}

TEST(LzwTest, OutputThatWouldPassTheCapacityIsRefused) {
    auto lzw = std::make_unique<LCompressLite>();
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
    const Case cases[] = {{1, 256, 32768},     {2, 2, 32768},     {300, 3, 260},      {5000, 4, 400},
                          {16000, 256, 32768}, {16000, 5, 32768}, {60000, 16, 32768}, {60000, 2, 1000}};
    for (const Case& c : cases) {
        std::string data(c.size, '\0');
        for (char& ch : data)
            ch = static_cast<char>(rng() % c.alphabet);
        std::vector<uint8_t> body = sim::WmcCompress(data, c.resetAfter);
        Decoded d = Decode(*lzw, body, 70000);
        ASSERT_EQ(d.result, 0) << c.size << "/" << c.alphabet;
        EXPECT_EQ(d.text, data) << c.size << "/" << c.alphabet;
    }
}

TEST(LzwTest, FuzzedBodiesGiveAResultAndStayInBounds) {
    auto lzw = std::make_unique<LCompressLite>();
    std::mt19937 rng(20261214);
    std::string sample;
    for (int i = 0; i < 6000; ++i)
        sample += static_cast<char>("IF2501 rb2505 4120.5 ,;"[rng() % 23]);
    const std::vector<uint8_t> valid = sim::WmcCompress(sample, 2000);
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
            body.resize(5 + rng() % (valid.size() - 4));
            int flips = 1 + static_cast<int>(rng() % 8);
            for (int f = 0; f < flips && body.size() > 5; ++f)
                body[5 + rng() % (body.size() - 5)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        int cap = caps[round % 6];
        Decoded d = Decode(*lzw, body, cap);
        EXPECT_TRUE(d.result == 0 || d.result == LCompressLite::LZW_OUTPUT_FULL ||
                    d.result == LCompressLite::LZW_BAD_CODE)
            << d.result;
    }
}

TEST(LzwTest, TruncatedBodyGivesAnErrorOrAPrefixOfTheData) {
    auto lzw = std::make_unique<LCompressLite>();
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += static_cast<char>('A' + (i * i) % 17);
    std::vector<uint8_t> body = sim::WmcCompress(data);
    for (size_t cut = 5; cut < body.size(); ++cut) {
        std::vector<uint8_t> part(body.begin(), body.begin() + static_cast<long>(cut));
        Decoded d = Decode(*lzw, part);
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
    std::vector<uint8_t> s = Stream({{0x1A5, 9}, {3, 9}, {0x3FF, 10}, {0, 12}});
    LCompressLite::BitState bits;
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
    EXPECT_EQ(pos, static_cast<int>(s.size()));
    EXPECT_FALSE(LCompressLite::ReadCode(bits, 9, s.data(), static_cast<int>(s.size()), &pos, &code));
}

} // namespace
