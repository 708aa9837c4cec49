// The receive-side frame reader shared by both server links: splits the receive buffer into
// header + body frames and hands each complete body to the link's handler, in place.
#pragma once

#include "NetRecords.h"

#include <cstring>

// Receive state of one link: the buffer with its fill count, the current header, the body-pending flag.
struct FrameState {
    PKGHEAD head{};
    uint32_t bodyPending = 0;
    uint8_t buffer[kRecvBufferSize + 2]{};
    int32_t count = 0;

    void Clear() {
        bodyPending = 0;
        count = 0;
    }
    int32_t Free() const { return kRecvBufferSize - count; }
};

enum : int {
    FRAME_OK = 0,
    FRAME_BAD_HEADER = -1, // wrong marker, body over 8192 bytes, packet index not below the count
    FRAME_HANDLER_FAILED = -2,
    FRAME_BUFFER_FULL = -3, // a full buffer that holds no frame to consume
};

// A header is valid with marker '&' (or '#' where the link allows it), a body of at most 8192 bytes
// and a packet index below the packet count.
inline bool IsValidHead(const PKGHEAD& h, bool allowSlowMarker) {
    if (h.marker != kFrameMarker && !(allowSlowMarker && h.marker == kSlowNetMarker)) return false;
    if (h.bodyLength > kMaxFrameBody) return false;
    return h.packetIndex < h.packetCount;
}

// Decoded bytes that one multi-packet reply may bring, far above any real reply.
inline constexpr int64_t kMaxReplyBytes = 2 << 20;

enum : int {
    PACKET_OK = 0,
    PACKET_OUT_OF_ORDER = 1, // a packet without its first one, out of turn, or a reply left unfinished
    PACKET_OVER_LIMIT = 2,   // the reply has brought more than kMaxReplyBytes (so do its later packets)
};

// The packets of one reply in turn: index 0 opens a reply, each next index of the same type and count
// continues it, the last one closes it. A reply therefore ends after at most 255 packets. A single-packet
// frame of another type (a notice the server sends between packets) leaves the reply open.
struct ReplyOrder {
    uint8_t type = 0;
    uint8_t count = 0;
    uint8_t next = 0;
    int64_t bytes = 0;

    bool Open() const { return next < count; }
    void Reset() { type = count = next = 0, bytes = 0; }
    int Accept(const PKGHEAD& h, int length) {
        if (h.packetIndex == 0) {
            if (Open() && h.packetCount == 1 && h.type != type) return PACKET_OK;
            if (Open()) {
                Reset();
                return PACKET_OUT_OF_ORDER;
            }
            type = h.type;
            count = h.packetCount;
            next = 1;
            bytes = length;
        } else {
            if (!Open() || h.type != type || h.packetCount != count || h.packetIndex != next) {
                Reset();
                return PACKET_OUT_OF_ORDER;
            }
            ++next;
            bytes += length;
        }
        return bytes > kMaxReplyBytes ? PACKET_OVER_LIMIT : PACKET_OK;
    }
};

inline PKGHEAD MakeHead(uint8_t type, uint16_t bodyLength, uint16_t sequence, uint8_t flags = 0) {
    PKGHEAD h{};
    h.marker = kFrameMarker;
    h.type = type;
    h.packetCount = 1;
    h.packetIndex = 0;
    h.bodyLength = bodyLength;
    h.sequence = sequence;
    h.flags = flags;
    return h;
}

// Consumes every complete frame in the buffer. onBody(head, body, length) returns a negative value to
// fail the reader. Returns FRAME_OK or a FRAME_ error; on error the buffer is left as it was at the
// failing frame and the caller closes the link.
template <class OnBody> int ReadFrames(FrameState& st, bool allowSlowMarker, OnBody&& onBody) {
    int32_t pos = 0;
    int result = FRAME_OK;
    for (;;) {
        if (st.count - pos < kFrameHeadSize) {
            st.bodyPending = 0;
            break;
        }
        std::memcpy(&st.head, st.buffer + pos, kFrameHeadSize);
        if (!IsValidHead(st.head, allowSlowMarker)) {
            result = FRAME_BAD_HEADER;
            break;
        }
        if (st.count - pos - kFrameHeadSize < st.head.bodyLength) {
            st.bodyPending = 1;
            break;
        }
        if (onBody(st.head, st.buffer + pos + kFrameHeadSize, static_cast<int>(st.head.bodyLength)) < 0) {
            result = FRAME_HANDLER_FAILED;
            break;
        }
        if (st.count == 0) return FRAME_OK; // the handler closed the link and cleared the buffer
        pos += kFrameHeadSize + st.head.bodyLength;
    }
    if (result != FRAME_OK) return result;
    if (pos > 0) {
        std::memmove(st.buffer, st.buffer + pos, static_cast<size_t>(st.count - pos));
        st.count -= pos;
    }
    if (st.count >= kRecvBufferSize) return FRAME_BUFFER_FULL;
    return FRAME_OK;
}
