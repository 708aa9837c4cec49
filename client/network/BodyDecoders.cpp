// The opening of compressed push frame bodies.
#include "BodyDecoders.h"

// A decoder that cannot be allocated stays null and counts as one that refuses the body.
BodyDecoders::BodyDecoders() : lzw(new (std::nothrow) LCompressLite()), zlib(new (std::nothrow) ZlibInflater()) {}

int OpenCompressedBody(BodyDecoders& d, int choice, const uint8_t* body, int length, uint8_t* out, int* n) {
    auto lzw = [&] {
        return d.lzw && d.lzw->Decompress(body, length, out, kDecompressCapacity, n) == LCompressLite::LZW_OK;
    };
    auto zlib = [&] { return d.zlib && d.zlib->Inflate(body, length, out, kDecompressCapacity, n) == 0; };
    // choice sets only the order: the other decoder still gets its turn, and the result names the
    // one that succeeded.
    if (choice == BODY_ZLIB) {
        if (zlib()) return BODY_ZLIB;
        if (lzw()) return BODY_LZW;
    } else {
        if (lzw()) return BODY_LZW;
        if (zlib()) return BODY_ZLIB;
    }
    return BODY_UNREAD;
}
