// The push link's receive side of before, for timing beside the reading thread.
#include "PushBefore.h"

#include "network/ESock.h"
#include "network/FrameReader.h"
#include "network/TRealDataClnt.h"
#include "platform/Socket.h"

#include <cstring>

// Receives and applies frames on the calling thread. OnRead appends socket bytes to recv_,
// MakeData cuts whole frames from the front, and ProcessBody applies each one, first opening a
// compressed body into decompressed_. A negative result travels back up to OnRead, which closes
// the link.
int PushBefore::ProcessBody(const PKGHEAD& head, const uint8_t* body, int length) {
    if (!(head.flags & kFlagCompressed)) return client_.ApplyFrame(head, body, length) ? length : -1;
    int n = 0;
    const int used = OpenCompressedBody(decoders_, GetDecompressChoice(), body, length, decompressed_, &n);
    if (used == BODY_UNREAD) return -1;
    // Stored only once a body has opened; the next compressed body starts from this choice.
    SetDecompressChoice(used);
    return client_.ApplyFrame(head, decompressed_, n) ? n : -1;
}

int PushBefore::MakeData(const uint8_t* bytes, int count) {
    int pos = 0;
    while (count - pos >= kFrameHeadSize) {
        PKGHEAD head;
        std::memcpy(&head, bytes + pos, kFrameHeadSize);
        if (!IsValidHead(head, true)) return -1;
        // An incomplete frame is no error: it waits in the buffer for more bytes.
        if (count - pos - kFrameHeadSize < head.bodyLength) break;
        if (ProcessBody(head, bytes + pos + kFrameHeadSize, head.bodyLength) < 0) return -1;
        pos += kFrameHeadSize + head.bodyLength;
    }
    return pos;
}

void PushBefore::OnRead() {
    while (client_.IsOpen()) {
        if (recvCount_ >= kRecvBufferSize) {
            client_.OnClose(0);
            return;
        }
        const int n = client_.Recv(recv_ + recvCount_, kRecvBufferSize - recvCount_);
        if (n == 0) {
            client_.OnClose(0);
            return;
        }
        if (n < 0) {
            if (GetSocketError() != plat::WSAEWOULDBLOCK) client_.OnClose(GetSocketError());
            return;
        }
        recvCount_ += n;
        const int used = MakeData(recv_, recvCount_);
        if (used < 0) {
            client_.OnClose(0);
            return;
        }
        // With 100 bytes held and 60 used, the last 40 move to the front. The ranges can overlap,
        // hence memmove.
        std::memmove(recv_, recv_ + used, static_cast<size_t>(recvCount_ - used));
        recvCount_ -= used;
    }
}
