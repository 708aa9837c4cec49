// zlib-compressed frame bodies of the push link, inflated into a bounded buffer.
#pragma once

#include <cstdint>
#include <memory>

// 0 and *outLen on success; -1 when the body is not a complete zlib stream or does not fit.
int InflateZlibBody(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen);

// The same, with one inflate state kept from body to body (no allocation per body): the stream's
// header is checked here, its deflate data inflated raw, and its Adler-32 checked by our routine.
class ZlibInflater {
public:
    ZlibInflater();
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    int Inflate(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen);

private:
    struct State;
    std::unique_ptr<State> state_;
};
