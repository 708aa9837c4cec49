// The push link's receive side as it stood before the link's reading thread: the link read on the UI
// thread into a buffer of one frame's size, each read's frames cut and their bodies opened there and each
// frame applied at once. Kept to time the two side by side on the same frames.
#pragma once

#include "network/BodyDecoders.h"
#include "network/NetRecords.h"

#include <cstdint>

class TRealDataClnt;

class PushBefore {
public:
    explicit PushBefore(TRealDataClnt& client) : client_(client) {}
    // The complete frames at the front of bytes, cut, opened and applied: the bytes used, or -1 when a
    // frame was refused.
    int MakeData(const uint8_t* bytes, int count);
    // Reads the client's link until it would block, applying the frames it brings; a refused frame or the
    // end of the stream closes the link.
    void OnRead();

private:
    int ProcessBody(const PKGHEAD& head, const uint8_t* body, int length);

    TRealDataClnt& client_;
    BodyDecoders decoders_;
    uint8_t recv_[kRecvBufferSize + 2]{};
    int recvCount_ = 0;
    uint8_t decompressed_[kDecompressCapacity + 2]{};
};
