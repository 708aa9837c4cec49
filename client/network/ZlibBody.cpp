// zlib bodies: the stream header (RFC 1950) and the Adler-32 trailer are checked here, the deflate
// data between them goes through zlib's raw inflate on a state reused from body to body.
#include "ZlibBody.h"

#include "Adler32.h"

#include <zlib.h>

struct ZlibInflater::State {
    z_stream stream{};
    bool ready = false;
};

ZlibInflater::ZlibInflater() : state_(std::make_unique<State>()) {
    state_->ready = inflateInit2(&state_->stream, -MAX_WBITS) == Z_OK;
}

ZlibInflater::~ZlibInflater() {
    if (state_->ready) inflateEnd(&state_->stream);
}

int ZlibInflater::Inflate(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    *outLen = 0;
    if (!in || !out || inLen < 2 || outCap < 0 || !state_->ready) return -1; // room 0 takes an empty body
    // The header: deflate (method 8), a window of at most 32 KB, no preset dictionary, and the two
    // bytes a multiple of 31 as a number.
    const uint32_t cmf = in[0], flg = in[1];
    if ((cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) + 8 > MAX_WBITS || ((cmf << 8) | flg) % 31 != 0 ||
        (flg & 0x20))
        return -1;
    z_stream& z = state_->stream;
    if (inflateReset(&z) != Z_OK) return -1;
    z.next_in = const_cast<Bytef*>(in + 2);
    z.avail_in = static_cast<uInt>(inLen - 2);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(outCap);
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) return -1;
    if (z.avail_in < 4) return -1; // the checksum is missing
    const uint8_t* t = z.next_in;
    const uint32_t want = (uint32_t{t[0]} << 24) | (uint32_t{t[1]} << 16) | (uint32_t{t[2]} << 8) | t[3];
    const int n = outCap - static_cast<int>(z.avail_out);
    if (Adler32(1, out, static_cast<size_t>(n)) != want) return -1;
    *outLen = n;
    return 0;
}

int InflateZlibBody(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    ZlibInflater inflater;
    return inflater.Inflate(in, inLen, out, outCap, outLen);
}
