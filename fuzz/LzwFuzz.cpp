// The LZW decoder on any bytes: it never reads or writes out of bounds and reports a length within the
// output; and whatever the servers' encoder makes of the bytes decodes back to them exactly.
#include "../sim/common/WmcEncoder.h"
#include "FuzzSupport.h"
#include "network/LCompressLite.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static auto lzw = std::make_unique<LCompressLite>();
    static std::vector<uint8_t> out(1u << 16);
    // The bytes as a compressed body, into a small and a large output.
    for (int cap : {64, static_cast<int>(out.size())}) {
        int n = -1;
        int r = lzw->Decompress(data, static_cast<int>(size), out.data(), cap, &n);
        FUZZ_CHECK(n >= 0 && n <= cap);
        FUZZ_CHECK(r == LCompressLite::LZW_OK || n == 0);
    }
    // The bytes as a plain body: the encoder's stream decodes to them.
    if (size <= 16384) {
        std::vector<uint8_t> packed = sim::WmcCompress(data, size);
        int n = -1;
        int r = lzw->Decompress(packed.data(), static_cast<int>(packed.size()), out.data(),
                                static_cast<int>(out.size()), &n);
        FUZZ_CHECK(r == LCompressLite::LZW_OK);
        FUZZ_CHECK(static_cast<size_t>(n) == size);
        FUZZ_CHECK(size == 0 || std::memcmp(out.data(), data, size) == 0);
    }
    return 0;
}
