// LZW compression into the "WMC15" stream: 9-bit codes, 257 widens, 258 resets, 256 ends.
#include "WmcEncoder.h"

#include <unordered_map>

namespace sim {

WmcBitWriter::WmcBitWriter() {
    out_ = {'W', 'M', 'C', '1', '5'};
}

void WmcBitWriter::Put(uint32_t code, int width) {
    // Codes run across byte borders, highest bit first: 256 in 9 bits writes the byte 0x80 and
    // keeps one 0 bit for the next code.
    for (int i = width - 1; i >= 0; --i) {
        acc_ = (acc_ << 1) | ((code >> i) & 1);
        if (++bits_ == 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ = 0;
            bits_ = 0;
        }
    }
}

std::vector<uint8_t> WmcBitWriter::Finish() {
    if (bits_ > 0) {
        // Moves the leftover bits to the top of the byte: the three bits 101 become 0xA0.
        out_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
        acc_ = 0;
        bits_ = 0;
    }
    return std::move(out_);
}

namespace {

class Encoder {
public:
    explicit Encoder(uint32_t resetAfter) : resetAfter_(resetAfter) {}

    // Announces each wider code at the old width before using it: at width 9, code 512 goes out as
    // 257 in 9 bits, then 512 in 10 bits.
    void Emit(uint32_t code) {
        while (code >= (1u << width_)) {
            bits_.Put(257, width_);
            ++width_;
        }
        bits_.Put(code, width_);
    }

    // w holds the code of the longest string matched so far and grows while the dictionary knows
    // it with the next byte added. Byte values are their own codes, so a single byte always
    // matches.
    std::vector<uint8_t> Run(const uint8_t* data, size_t len) {
        if (len == 0) {
            Emit(256);
            return bits_.Finish();
        }
        uint32_t w = data[0];
        for (size_t i = 1; i < len; ++i) {
            uint8_t c = data[i];
            // Prefix code and next byte in one number: w = 65 and c = 66 give 65 * 256 + 66 =
            // 16706.
            uint64_t key = (static_cast<uint64_t>(w) << 8) | c;
            auto it = dict_.find(key);
            if (it != dict_.end()) {
                w = it->second;
                continue;
            }
            Emit(w);
            dict_[key] = next_++;
            if (next_ >= resetAfter_) {
                // The block ends after the entry; the next block starts with a literal.
                w = c;
                Emit(w);
                // The reset still goes out at the current width; only then may the width return to
                // 9 and numbering to 259, the first code after the control codes.
                Emit(258);
                dict_.clear();
                next_ = 259;
                width_ = 9;
                // c was already sent as a literal, so the next string starts one byte further on,
                // if there is one.
                if (++i >= len) {
                    Emit(256);
                    return bits_.Finish();
                }
                w = data[i];
                continue;
            }
            w = c;
        }
        Emit(w);
        Emit(256);
        return bits_.Finish();
    }

private:
    WmcBitWriter bits_;
    std::unordered_map<uint64_t, uint32_t> dict_;
    uint32_t next_ = 259;
    int width_ = 9;
    uint32_t resetAfter_;
};

} // namespace

std::vector<uint8_t> WmcCompress(const uint8_t* data, size_t len, uint32_t resetAfter) {
    // Numbering starts at 259, so 260 resets after every new entry; the upper bound keeps emitted
    // codes below 2^15, at most 15 bits wide.
    if (resetAfter < 260) resetAfter = 260;
    if (resetAfter > 32768) resetAfter = 32768;
    return Encoder(resetAfter).Run(data, len);
}

} // namespace sim
