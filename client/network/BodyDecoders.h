// The opening of compressed push frame bodies: the decoders and the order they are tried in.
#pragma once

#include "LCompressLite.h"
#include "NetRecords.h"
#include "ZlibBody.h"

#include <cstdint>
#include <memory>

// The two decoders of compressed bodies, kept from body to body.
struct BodyDecoders {
    BodyDecoders();
    std::unique_ptr<LCompressLite> lzw;
    std::unique_ptr<ZlibInflater> zlib;
};

enum : int { BODY_UNREAD = 0, BODY_LZW = 1, BODY_ZLIB = 2 };

// Opens a compressed frame body into out (kDecompressCapacity bytes, and 2 more): LZW first unless
// choice is BODY_ZLIB, the other decoder when the first does not take it. The decoder that took it
// (BODY_LZW or BODY_ZLIB) with *n the length, or BODY_UNREAD.
int OpenCompressedBody(BodyDecoders& d, int choice, const uint8_t* body, int length, uint8_t* out, int* n);
