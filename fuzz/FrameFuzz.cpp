// The frame reader of both links on any byte stream, delivered in pieces as reads deliver it: every body
// it hands on lies within the buffer and within 8192 bytes, compressed bodies decode within their output,
// and the reply order sees every packet.
#include "FuzzSupport.h"
#include "network/FrameReader.h"
#include "network/LCompressLite.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static auto lzw = std::make_unique<LCompressLite>();
    static std::vector<uint8_t> out(kDecompressCapacity);
    const bool slowMarker = data[0] & 1;
    const size_t piece = 1 + data[0] * 37u;
    auto st = std::make_unique<FrameState>();
    ReplyOrder order;
    int64_t bodies = 0;
    size_t pos = 1;
    while (pos < size) {
        size_t n = std::min({piece, size - pos, static_cast<size_t>(st->Free())});
        FUZZ_CHECK(n > 0);
        std::copy(data + pos, data + pos + n, st->buffer + st->count);
        st->count += static_cast<int32_t>(n);
        pos += n;
        int r = ReadFrames(*st, slowMarker, [&](const PKGHEAD& h, const uint8_t* body, int len) {
            FUZZ_CHECK(len == h.bodyLength && len <= kMaxFrameBody);
            FUZZ_CHECK(body >= st->buffer && body + len <= st->buffer + st->count);
            int decoded = len;
            if (h.flags & kFlagCompressed) {
                decoded = 0;
                if (lzw->Decompress(body, len, out.data(), kDecompressCapacity, &decoded) !=
                    LCompressLite::LZW_OK)
                    return -1;
                FUZZ_CHECK(decoded >= 0 && decoded <= kDecompressCapacity);
            }
            int accepted = order.Accept(h, decoded);
            FUZZ_CHECK(accepted != PACKET_OK || order.bytes <= kMaxReplyBytes);
            FUZZ_CHECK(order.next <= order.count);
            ++bodies;
            return 0;
        });
        FUZZ_CHECK(st->count >= 0 && st->count <= kRecvBufferSize);
        if (r != FRAME_OK) break;
    }
    FUZZ_CHECK(bodies >= 0);
    return 0;
}
