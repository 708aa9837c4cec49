// Encoder of "WMC15" LZW bodies, the counterpart of the client's decoder, for the local servers and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// resetAfter: dictionary size (next free code) at which the encoder emits a reset; the default keeps
// every code within the decoder's limits.
std::vector<uint8_t> WmcCompress(const uint8_t* data, size_t len, uint32_t resetAfter = 32768);
inline std::vector<uint8_t> WmcCompress(const std::string& s, uint32_t resetAfter = 32768) {
    return WmcCompress(reinterpret_cast<const uint8_t*>(s.data()), s.size(), resetAfter);
}

// MSB-first bit packing of explicit codes, for hand-made streams in tests.
class WmcBitWriter {
public:
    WmcBitWriter();
    void Put(uint32_t code, int width);
    std::vector<uint8_t> Finish(); // pads the last byte with zero bits

private:
    std::vector<uint8_t> out_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

} // namespace sim
