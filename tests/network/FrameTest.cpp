// Frame headers and the frame reader: header fields, packet index and count, sequence numbers,
// the compressed flag and the slow-network marker, frames split or joined across receives.
#include "../../sim/common/WmcEncoder.h"
#include "network/FrameReader.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The header is copied as it lies in memory and its length field is left alone, so a test can
// announce a length that differs from the body it appends, such as 9000 with no body at all.
std::vector<uint8_t> FrameBytes(const PKGHEAD& h, const std::string& body) {
    std::vector<uint8_t> out(sizeof(h) + body.size());
    std::memcpy(out.data(), &h, sizeof(h));
    if (!body.empty()) std::memcpy(out.data() + sizeof(h), body.data(), body.size());
    return out;
}

// Takes the count before the index, in the order of the header's fields: 3, 2 means the third and
// last packet of three. The final header byte is set to 0.
PKGHEAD Head(uint8_t marker, uint8_t type, uint8_t count, uint8_t index, uint16_t length, uint16_t seq,
             uint8_t flags) {
    return PKGHEAD{marker, type, count, index, length, seq, flags, 0};
}

// Holds a copy of the body, because the handler gets only a pointer and the reader's buffer is
// written again by later chunks.
struct Seen {
    PKGHEAD head;
    std::string body;
};

// Feeds bytes to a reader in chunks of the given sizes (the rest in one piece).
int Feed(FrameState& st, const std::vector<uint8_t>& bytes, const std::vector<size_t>& chunks, bool slow,
         std::vector<Seen>* seen) {
    size_t pos = 0;
    size_t k = 0;
    int result = FRAME_OK;
    // Stops at the first result other than FRAME_OK, so the bytes after a bad header are never
    // fed.
    while (pos < bytes.size() && result == FRAME_OK) {
        size_t n = k < chunks.size() ? chunks[k++] : bytes.size() - pos;
        // A listed chunk may be larger than what remains; without this limit the copy would run
        // past the end of the input.
        n = std::min(n, bytes.size() - pos);
        // Appends behind the bytes of an unfinished frame that the reader kept from earlier
        // chunks. Those bytes and the new chunk must fit into the buffer together, since nothing
        // here checks its size.
        std::memcpy(st.buffer + st.count, bytes.data() + pos, n);
        st.count += static_cast<int32_t>(n);
        pos += n;
        result = ReadFrames(st, slow, [&](const PKGHEAD& h, const uint8_t* b, int len) {
            seen->push_back({h, std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(len))});
            return 0;
        });
    }
    return result;
}

TEST(FrameTest, HeaderLayoutIsTenLittleEndianBytes) {
    PKGHEAD h = MakeHead(51, 0x1234, 0xBEEF, kFlagCompressed);
    const auto* b = reinterpret_cast<const uint8_t*>(&h);
    // Length 0x1234 becomes 34 12 and sequence 0xBEEF becomes EF BE, low byte first. MakeHead
    // fills in the '&' marker, count 1 and index 0 itself. Because headers are copied as raw
    // memory, a reordered or padded field would change the bytes sent and fail here.
    const uint8_t want[10] = {'&', 51, 1, 0, 0x34, 0x12, 0xEF, 0xBE, 0x80, 0};
    EXPECT_EQ(std::memcmp(b, want, 10), 0);
}

TEST(FrameTest, HeadersAreCheckedFromATable) {
    struct Case {
        const char* name;
        PKGHEAD head;
        bool slowAllowed;
        bool valid;
    };
    // The index counts from zero and must stay below the count, so 2 of 3 passes, 3 of 3 fails,
    // and a count of zero leaves no valid index. A length of 8192 is still accepted. The '#'
    // marker depends on slowAllowed, while '$' fails even with it set.
    const Case cases[] = {
        {"plain reply", Head('&', 3, 1, 0, 100, 5, 0), false, true},
        {"compressed flag with other bits set", Head('&', 12, 1, 0, 100, 0, 0xFF), false, true},
        {"last packet of three", Head('&', 12, 3, 2, 10, 0, 0), false, true},
        {"index equal to the count", Head('&', 12, 3, 3, 10, 0, 0), false, false},
        {"count zero", Head('&', 12, 0, 0, 10, 0, 0), false, false},
        {"body of 8192 bytes", Head('&', 12, 1, 0, 8192, 0, 0), false, true},
        {"body of 8193 bytes", Head('&', 12, 1, 0, 8193, 0, 0), false, false},
        {"slow-network marker on the push link", Head('#', 'd', 1, 0, 10, 0, 0), true, true},
        {"slow-network marker on the info link", Head('#', 3, 1, 0, 10, 0, 0), false, false},
        {"other marker", Head('$', 3, 1, 0, 10, 0, 0), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidHead(c.head, c.slowAllowed), c.valid) << c.name;
}

TEST(FrameTest, ReaderDeliversEachFrameOnceWhateverTheChunking) {
    std::vector<uint8_t> stream;
    auto add = [&](const PKGHEAD& h, const std::string& body) {
        auto f = FrameBytes(h, body);
        stream.insert(stream.end(), f.begin(), f.end());
    };
    add(Head('&', 12, 2, 0, 5, 7, 0), "first");
    // The body is plain text despite the flag: here the flag only has to come through in the
    // header, as decoding is tested with the info client further down.
    add(Head('&', 12, 2, 1, 6, 8, kFlagCompressed), "second");
    // A frame without a body is complete with its ten header bytes and must be delivered without
    // waiting for more. Its '#' marker is why the reader is run with slow set to true.
    add(Head('#', 'd', 1, 0, 0, 0, 0), "");
    add(Head('&', 3, 1, 0, 300, 9, 0), std::string(300, 'z'));

    struct Chunking {
        const char* name;
        std::vector<size_t> chunks;
    };
    // The stream is 15 + 16 + 10 + 310 = 351 bytes. {4, 6} completes the first header with the
    // second chunk; {3, 9, 2} stops after 14 bytes, one short of the first frame, whose last byte
    // arrives with the rest. The byte-by-byte list takes its size from the stream, so it must be
    // built after the last add.
    const Chunking chunkings[] = {
        {"all in one receive", {}},
        {"header split across two receives", {4, 6}},
        {"frame split across three receives", {3, 9, 2}},
        {"byte by byte", std::vector<size_t>(stream.size(), 1)},
    };
    for (const Chunking& ch : chunkings) {
        // Each chunking needs its own state, because count and bodyPending carry over from one
        // call of the reader to the next.
        FrameState st;
        std::vector<Seen> seen;
        ASSERT_EQ(Feed(st, stream, ch.chunks, true, &seen), FRAME_OK) << ch.name;
        ASSERT_EQ(seen.size(), 4u) << ch.name;
        EXPECT_EQ(seen[0].body, "first");
        // The unary plus hands the macro a promoted copy of the value instead of a reference to
        // the header field.
        EXPECT_EQ(+seen[0].head.sequence, 7);
        EXPECT_EQ(seen[1].head.packetIndex, 1);
        EXPECT_EQ(seen[1].head.flags & kFlagCompressed, kFlagCompressed);
        EXPECT_EQ(seen[2].head.marker, '#');
        EXPECT_EQ(seen[3].body.size(), 300u);
        // Nothing may be left over: a remainder would be taken for the start of the next header.
        EXPECT_EQ(st.count, 0) << ch.name;
        EXPECT_EQ(st.bodyPending, 0u);
    }
}

TEST(FrameTest, PartialBodyWaitsAndSetsThePendingFlag) {
    FrameState st;
    std::vector<Seen> seen;
    auto f = FrameBytes(Head('&', 12, 1, 0, 20, 1, 0), std::string(20, 'q'));
    // Keeps the 10 header bytes and 15 of the 20 body bytes. The count stays at 25 below, since
    // the header is not removed from the buffer until its whole frame is there.
    f.resize(25);
    EXPECT_EQ(Feed(st, f, {}, false, &seen), FRAME_OK);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(st.bodyPending, 1u);
    EXPECT_EQ(st.count, 25);
}

TEST(FrameTest, InvalidHeaderAfterAGoodFrameFailsTheReader) {
    std::vector<uint8_t> stream = FrameBytes(Head('&', 12, 1, 0, 2, 1, 0), "ok");
    // Only the header is sent, and it announces 9000 bytes, over the limit of 8192. The reader
    // must refuse it at once instead of waiting for the body, and the good frame before it is
    // still delivered.
    auto bad = FrameBytes(Head('&', 12, 1, 0, 9000, 2, 0), "");
    stream.insert(stream.end(), bad.begin(), bad.end());
    FrameState st;
    std::vector<Seen> seen;
    EXPECT_EQ(Feed(st, stream, {}, false, &seen), FRAME_BAD_HEADER);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(FrameTest, LargestFrameFillsTheBufferExactly) {
    FrameState st;
    std::vector<Seen> seen;
    // Header and body make 10 + 8192 = 8202 bytes, fed in one piece, so the buffer must hold at
    // least that many.
    auto f = FrameBytes(Head('&', 12, 1, 0, 8192, 1, 0), std::string(8192, 'm'));
    EXPECT_EQ(Feed(st, f, {}, false, &seen), FRAME_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body.size(), 8192u);
}

// The info client's reader: compressed bodies are decoded before dispatch; a bad one closes the link.
class ProbeClient : public TNormalClnt {
public:
    std::vector<Seen> replies;
    bool Feed(const std::vector<uint8_t>& bytes) {
        // Puts the bytes where a receive would leave them and runs the client's own analysis, so
        // no socket is needed. A false result stands for a link that has to be closed.
        std::memcpy(frames_.buffer + frames_.count, bytes.data(), bytes.size());
        frames_.count += static_cast<int32_t>(bytes.size());
        return AnalyzeInfoHead();
    }
    // Records the reply before judging it, so a refused one is still in the list. Type 99 returns
    // -1 to play a handler that fails, which makes Feed return false.
    int DispatchReply(const PKGHEAD& head, const uint8_t* body, int length) override {
        replies.push_back(
            {head, std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(length))});
        return head.type == 99 ? -1 : 0;
    }
};

TEST(FrameTest, PacketsOfAReplyAreTakenOnlyInTurn) {
    struct Packet {
        uint8_t type, count, index;
        int length;
        int expected;
    };
    // A packet out of turn also abandons the reply it interrupts, hence openAfter is false in
    // those cases. A single-packet notice passes between two packets without disturbing the open
    // reply. Two packets of 1 << 20 bytes reach 2097152 in total and are still accepted; one byte
    // more is over the limit, and so are the packets after it, while the reply stays open.
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        bool openAfter;
    } cases[] = {
        {"single", {{60, 1, 0, 10, PACKET_OK}}, false},
        {"in turn", {{51, 3, 0, 10, PACKET_OK}, {51, 3, 1, 10, PACKET_OK}, {51, 3, 2, 10, PACKET_OK}}, false},
        {"without its first", {{31, 2, 1, 10, PACKET_OUT_OF_ORDER}}, false},
        {"skipping one", {{31, 3, 0, 10, PACKET_OK}, {31, 3, 2, 10, PACKET_OUT_OF_ORDER}}, false},
        {"first again", {{111, 2, 0, 7, PACKET_OK}, {111, 2, 0, 7, PACKET_OUT_OF_ORDER}}, false},
        {"another count", {{111, 3, 0, 7, PACKET_OK}, {111, 4, 1, 7, PACKET_OUT_OF_ORDER}}, false},
        {"another type", {{111, 3, 0, 7, PACKET_OK}, {61, 3, 1, 7, PACKET_OUT_OF_ORDER}}, false},
        {"a notice between packets",
         {{10, 2, 0, 10, PACKET_OK}, {52, 1, 0, 148, PACKET_OK}, {10, 2, 1, 10, PACKET_OK}},
         false},
        {"unfinished", {{10, 3, 0, 10, PACKET_OK}, {10, 3, 1, 10, PACKET_OK}}, true},
        {"over the limit",
         {{111, 255, 0, 1 << 20, PACKET_OK},
          {111, 255, 1, 1 << 20, PACKET_OK},
          {111, 255, 2, 1, PACKET_OVER_LIMIT},
          {111, 255, 3, 1, PACKET_OVER_LIMIT}},
         true},
    };
    for (const Case& c : cases) {
        ReplyOrder order;
        for (const Packet& p : c.packets) {
            // The header's length stays 0 and the length goes in separately, because 1 << 20 does
            // not fit the 16-bit field.
            PKGHEAD h = Head('&', p.type, p.count, p.index, 0, 0, 0);
            EXPECT_EQ(order.Accept(h, p.length), p.expected) << c.name << " packet " << int(p.index);
        }
        EXPECT_EQ(order.Open(), c.openAfter) << c.name;
    }
}

TEST(FrameTest, InfoReaderDecompressesFlaggedBodies) {
    std::string text;
    // Gives 2000 * 7 = 14000 characters, more than the 8192 a body may carry, so the text fits one
    // frame only when packed. The packed size must stay within that limit for the cases below to
    // hold.
    for (int i = 0; i < 2000; ++i)
        text += "rb2505,";
    std::vector<uint8_t> packed = sim::WmcCompress(text);
    std::string body(packed.begin(), packed.end());

    struct Case {
        const char* name;
        PKGHEAD head;
        std::string body;
        bool ok;
        std::string delivered;
    };
    const Case cases[] = {
        {"compressed", Head('&', 12, 1, 0, static_cast<uint16_t>(body.size()), 0, kFlagCompressed), body,
         true, text},
        {"same bytes without the flag", Head('&', 12, 1, 0, static_cast<uint16_t>(body.size()), 0, 0), body,
         true, body},
        {"flagged but not LZW", Head('&', 12, 1, 0, 4, 0, kFlagCompressed), "abcd", false, ""},
        {"handler refuses", Head('&', 99, 1, 0, 1, 0, 0), "x", false, "x"},
        {"slow-network marker", Head('#', 12, 1, 0, 1, 0, 0), "x", false, ""},
    };
    for (const Case& c : cases) {
        // The request queue is shared by all clients and tests, so each case starts by emptying
        // it.
        ResetQueue();
        INFOREQ bars{};
        bars.kind = REQ_HISTORY_BARS; // the replies answer a request in flight
        EnqueueRequest(bars);
        ProbeClient client;
        EXPECT_EQ(client.Feed(FrameBytes(c.head, c.body)), c.ok) << c.name;
        // With an empty expected text the reply list is not looked at. The refused reply expects
        // "x", so it must have reached the handler although Feed returns false.
        if (!c.delivered.empty()) {
            ASSERT_EQ(client.replies.size(), 1u) << c.name;
            EXPECT_EQ(client.replies[0].body, c.delivered) << c.name;
        }
    }
}

// Only a reply that answers a request in flight reaches the handlers; replies of the queued kinds that
// nobody asked for are dropped (and counted) without closing the link; heartbeat answers, errors,
// take-overs and unknown types are not judged by the queue.
TEST(FrameTest, InfoReaderDropsRepliesNobodyAskedFor) {
    // A matching request counts wherever it stands in the queue, not just at the front. The
    // heartbeat answer is neither delivered nor counted as dropped. The unknown type does reach
    // the handler, and ok is false only because ProbeClient refuses type 99.
    struct Case {
        const char* name;
        std::vector<uint8_t> inFlight; // request kinds
        uint8_t replyType;
        bool delivered;
        uint64_t dropped;
        bool ok;
    } cases[] = {
        {"bars asked for", {REQ_HISTORY_BARS}, 12, true, 0, true},
        {"bars nobody asked for", {}, 12, false, 1, true},
        {"bars while a trend is asked for", {REQ_TREND}, 12, false, 1, true},
        {"bond information nobody asked for", {REQ_TICKS, REQ_DATA}, 121, false, 1, true},
        {"bond information asked for, not first", {REQ_TICKS, REQ_BONDS_INFO}, 121, true, 0, true},
        {"an error", {}, INFO_TYPE_ERROR, true, 0, true},
        {"a take-over notice", {}, 52, true, 0, true},
        {"a heartbeat answer", {}, INFO_TYPE_HEARTBEAT, false, 0, true},
        {"an unknown type", {}, 99, true, 0, false},
    };
    for (const Case& c : cases) {
        ResetQueue();
        for (uint8_t kind : c.inFlight) {
            INFOREQ r{};
            r.kind = kind;
            std::snprintf(r.code, sizeof(r.code), "c%d", kind);
            EnqueueRequest(r);
        }
        ProbeClient client;
        EXPECT_EQ(client.Feed(FrameBytes(Head('&', c.replyType, 1, 0, 3, 0, 0), "abc")), c.ok) << c.name;
        EXPECT_EQ(client.replies.size(), c.delivered ? 1u : 0u) << c.name;
        EXPECT_EQ(client.UnrequestedReplies(), c.dropped) << c.name;
    }
    // Leaves no request of the last case in the shared queue for the tests that follow.
    ResetQueue();
}

// A reply in several packets on a slow link: its request stays in flight while its packets keep coming,
// however long the whole reply takes, so that no packet is dropped and no file left partial; a reply
// that stops coming for the expiry time is given up, and its late packets are dropped.
TEST(FrameTest, SlowMultiPacketReplyKeepsItsRequestWhileItsPacketsCome) {
    class Client : public ProbeClient {
    public:
        int DispatchReply(const PKGHEAD& head, const uint8_t* body, int length) override {
            ProbeClient::DispatchReply(head, body, length);
            // The last packet, here index 3 of 4, ends the request. Without this the bar request
            // would still be the oldest in flight when the queue is checked at the end.
            if (head.packetIndex + 1 >= head.packetCount) CompleteRequest(head);
            return 0;
        }
    };
    // The expiry time runs from the latest packet, not from the request: gaps of one millisecond
    // less than kRequestExpiryMs deliver all four packets. A gap of exactly kRequestExpiryMs
    // already counts as expired, so only the first packet is delivered and the other three are
    // dropped.
    struct Case {
        const char* name;
        uint64_t firstAfterMs; // from the request to the first packet
        uint64_t gapMs;        // between packets
        size_t delivered;
        uint64_t dropped;
    } cases[] = {
        {"packets 15 s apart, the whole reply 45 s", 15000, 15000, 4, 0},
        {"packets just under the expiry apart", 1000, kRequestExpiryMs - 1, 4, 0},
        {"the reply stops for the expiry time after its first packet", 1000, kRequestExpiryMs, 1, 3},
    };
    for (const Case& c : cases) {
        plat::ManualClock clock{50000};
        // Installed before the bar request is queued, so that the request's age is measured on the
        // manual clock from the start.
        plat::SetClockSource(&clock);
        ResetQueue();
        INFOREQ bars{};
        bars.kind = REQ_HISTORY_BARS;
        EnqueueRequest(bars);
        Client client;
        int other = 0;
        clock.Advance(c.firstAfterMs);
        for (uint8_t i = 0; i < 4; ++i) {
            if (i) clock.Advance(c.gapMs);
            // Other requests go out meanwhile; each enqueue forgets the requests that expired.
            INFOREQ ticks{};
            ticks.kind = REQ_TICKS;
            // The rising number gives each tick request a code of its own, t1 to t4.
            std::snprintf(ticks.code, sizeof(ticks.code), "t%d", ++other);
            EnqueueRequest(ticks);
            // Feed must return true for dropped packets as well: a late packet does not close the
            // link.
            EXPECT_TRUE(client.Feed(FrameBytes(Head('&', 12, 4, i, 1, 0, 0), std::string(1, char('a' + i)))))
                << c.name;
        }
        ASSERT_EQ(client.replies.size(), c.delivered) << c.name;
        EXPECT_EQ(client.UnrequestedReplies(), c.dropped) << c.name;
        if (c.delivered == 4) {
            EXPECT_EQ(client.replies[3].head.packetIndex, 3) << c.name;
            // The bar request was queued first, so a tick request at the front proves it is gone.
            // The pointer cannot be null, as the last tick request was queued at the clock's
            // present time and has not expired.
            const INFOREQ* oldest = InFlightRequest(0);
            ASSERT_NE(oldest, nullptr) << c.name;
            EXPECT_EQ(oldest->kind, REQ_TICKS) << c.name; // the bar request was answered
        }
        ResetQueue();
        // The clock is local to this pass of the loop, so its pointer must be withdrawn before it
        // goes out of scope.
        plat::SetClockSource(nullptr);
    }
}

} // namespace
