// Request frames as the info client builds them: header, sequence numbers and body layout per kind.
#include "TempDir.h"
#include "network/NetConfig.h"
#include "network/TNormalClnt.h"
#include "network/ZlibBody.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Takes every byte it is given instead of sending it.
class WireClient : public TNormalClnt {
public:
    // Frames are appended back to back, so a test notes the size before sending to know where the
    // next frame starts.
    std::vector<uint8_t> wire;
    // Returning the full length tells the client that everything went out, so no bytes stay
    // waiting in its send buffer.
    int32_t Send(const void* data, int32_t length, int32_t) override {
        const auto* p = static_cast<const uint8_t*>(data);
        wire.insert(wire.end(), p, p + length);
        return length;
    }
    // The last frame sent: its header and body.
    PKGHEAD Head(size_t at) const {
        // The offset is in bytes, so Head(0) reads the first frame. The caller must make sure that
        // a whole header follows it. The copy avoids reading the struct from an unaligned address.
        PKGHEAD h;
        std::memcpy(&h, wire.data() + at, sizeof(h));
        return h;
    }
};

// Low byte first: EB 03 gives 0x03EB, or 1003.
uint16_t U16(const std::vector<uint8_t>& v, size_t at) {
    return static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
}
// Fields start at odd offsets such as 23, so the value is copied and not read through a cast
// pointer.
uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can leave the temporary directory before dir_ is destroyed.
        oldDir_ = plat::CurrentDirectory();
        std::filesystem::create_directories(dir_.Path() + "/bin");
        std::filesystem::create_directories(dir_.Path() + "/cfg/Block");
        // The tests run from bin, with cfg beside it. The message file is looked up relative to
        // this directory.
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_.Path() + "/bin"));
        SetNetUserDataPath(dir_.Path() + "/");
        // Index 3 becomes 1003, so a body shows whether it carries the market code or the bare
        // index.
        SetMarketCodeFunction([](uint8_t index) { return static_cast<uint16_t>(1000 + index); });
        SetNetProgramVersion(30020015); // 3.2.15
        // Drops ini contents cached under an earlier test's directory. TearDown does the same for
        // the next test.
        plat::IniFlushCache();
    }
    void TearDown() override {
        SetMarketCodeFunction(nullptr);
        SetNetProgramVersion(10000000);
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }
    // Sends r and returns its body, checking the header.
    std::vector<uint8_t> Body(WireClient& c, INFOREQ r, uint8_t wireType, size_t length) {
        size_t at = c.wire.size();
        // Read before sending, because SendRequest advances the number even when it refuses the
        // frame.
        uint16_t seq = c.GetSequence();
        EXPECT_EQ(c.SendRequest(r), static_cast<int>(10 + length)) << int(r.kind);
        // Without a full header in wire, Head would read past its end. The caller then gets an
        // empty body.
        if (c.wire.size() < at + 10) return {};
        PKGHEAD h = c.Head(at);
        EXPECT_EQ(h.marker, '&');
        EXPECT_EQ(h.type, wireType) << int(r.kind);
        EXPECT_EQ(h.packetCount, 1);
        EXPECT_EQ(h.packetIndex, 0);
        // The unary plus makes a promoted copy, so EXPECT_EQ does not bind a reference to the
        // field itself.
        EXPECT_EQ(+h.bodyLength, length) << int(r.kind);
        EXPECT_EQ(+h.sequence, seq);
        EXPECT_EQ(h.flags, 0);
        // The body may run to the end of wire because just one frame was sent since at was taken.
        return std::vector<uint8_t>(c.wire.begin() + static_cast<long>(at) + 10, c.wire.end());
    }

    TempDir dir_;
    std::string oldDir_;
};

INFOREQ Req(uint8_t kind, uint16_t market = 0, const char* code = "") {
    INFOREQ r{};
    r.kind = kind;
    r.market = market;
    std::strncpy(r.code, code, sizeof(r.code) - 1);
    return r;
}

TEST_F(RequestTest, EachKindHasItsWireTypeAndBodyLength) {
    struct Case {
        uint8_t kind;
        uint8_t wireType;
        size_t length;
    };
    // Each row gives the kind, its wire type and the body bytes without the header. A trend
    // request of type 10 has 26, so SendRequest returns 36.
    const Case cases[] = {
        {REQ_MKINFO, 60, 8},           {REQ_MARKET_STATUS, 61, 0},   {REQ_NAME_TABLE, 51, 14},
        {REQ_HISTORY_BARS, 12, 40},    {REQ_TREND, 10, 26},          {REQ_DETAIL, 11, 27},
        {REQ_WEIGHT, 18, 27},          {REQ_TICKS, 20, 33},          {REQ_LOGIN, 3, 46},
        {REQ_VERSION_CHECK, 70, 4},    {REQ_CLIENT_VERSION, 53, 72}, {REQ_WEB_MSG, 120, 12},
        {REQ_CHANGE_PASSWORD, 30, 40}, {REQ_CFG_FILE, 206, 48},      {REQ_BLOCK_TYPES, 113, 4},
        {REQ_BLOCK_INDEX, 114, 9},     {REQ_HISTORY_TREND, 31, 28},  {REQ_TRADE_CODES, 34, 6},
        {REQ_SPEED_TEST, 122, 32},     {REQ_BONDS_INFO, 121, 28},    {REQ_BOND_VALUE, 123, 24},
    };
    // One client sends the whole table, so the sequence numbers run on from row to row.
    WireClient c;
    for (const Case& k : cases)
        Body(c, Req(k.kind, 2, "rb2505"), k.wireType, k.length);
    EXPECT_EQ(c.GetSequence(), std::size(cases)); // consecutive numbers from 0
    EXPECT_EQ(+c.Head(0).sequence, 0);
}

TEST_F(RequestTest, BodiesCarryMarketCodesCodesAndParameters) {
    WireClient c;
    INFOREQ bars = Req(REQ_HISTORY_BARS, 3, "IF2503");
    bars.a = 4;
    bars.c = 0x12345678;
    std::vector<uint8_t> b = Body(c, bars, 12, 40);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(U16(b, 1), 1003); // market code of index 3
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 3), "IF2503");
    EXPECT_EQ(U32(b, 24), 500u); // a first time and no last time
    EXPECT_EQ(U16(b, 28), 0);
    EXPECT_EQ(U32(b, 30), 0x12345678u);
    bars.d = 0x22222222;
    // The count at offset 24 depends on both times: 500 with just the first, 200 with both and 200
    // with neither.
    EXPECT_EQ(U32(Body(c, bars, 12, 40), 24), 200u);
    bars.c = bars.d = 0;
    EXPECT_EQ(U32(Body(c, bars, 12, 40), 24), 200u);

    INFOREQ ticks = Req(REQ_TICKS, 1, "cu2504");
    ticks.c = 321;
    b = Body(c, ticks, 20, 33);
    EXPECT_EQ(U16(b, 0), 1001);
    EXPECT_EQ(U32(b, 23), 321u);
    EXPECT_EQ(U16(b, 27), 2000);

    INFOREQ trend = Req(REQ_HISTORY_TREND, 0, "T2506");
    trend.c = 0x0ABCDFFF;
    b = Body(c, trend, 31, 28);
    // The low eleven bits go: 0xDFFF becomes 0xD800, and the date above them stays.
    EXPECT_EQ(U32(b, 23), 0x0ABCD800u); // hour and minute cleared

    INFOREQ bond = Req(REQ_BOND_VALUE, 9);
    // The field b decides how market is read: with 1 the value 9 goes out as it is, with 2 it
    // passes through the market code function and becomes 1009.
    bond.b = 1;
    EXPECT_EQ(U16(Body(c, bond, 123, 24), 1), 9); // taken as a market code
    bond.b = 2;
    EXPECT_EQ(U16(Body(c, bond, 123, 24), 1), 1009); // converted

    b = Body(c, Req(REQ_CLIENT_VERSION), 53, 72);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "3.2.15");
}

TEST_F(RequestTest, LoginBodyHoldsTheUserAndNoMoreThanElevenPasswordCharacters) {
    plat::IniWriteString("Server", "UserName", "trader01", NetUserServerIni());
    plat::IniWriteString("Server", "Password", "abcdefghijklmnop", NetUserServerIni());
    WireClient c;
    std::vector<uint8_t> b = Body(c, Req(REQ_LOGIN), 3, 46);
    LOGINBODY lb;
    std::memcpy(&lb, b.data(), sizeof(lb));
    EXPECT_STREQ(lb.userName, "trader01");
    // The field has 12 bytes, so eleven characters leave room for the terminator. strnlen keeps
    // the check inside the field even if there were none.
    EXPECT_EQ(std::string(lb.password, strnlen(lb.password, 12)), "abcdefghijk");
    EXPECT_EQ(+lb.one, 1);
    EXPECT_EQ(+lb.version, 30020015u);
    EXPECT_EQ(std::string(lb.clientName, 10), "XemoClient");
    EXPECT_EQ(c.SendCount(), 0);
}

TEST_F(RequestTest, WebMessageModesFollowTheLocalMessageFile) {
    WireClient c;
    INFOREQ r = Req(REQ_WEB_MSG);
    struct Case {
        int16_t kind;
        uint16_t subMode;
        std::string file; // contents of .\RTMSG.TMP ("-" none)
        uint16_t mode;
        uint32_t lastId;
    };
    // Two records of 234 bytes each. The id stands at the start of the second, so the expected
    // value shows that the last record is the one reported.
    std::string two(468, '\0');
    uint32_t id = 4711;
    std::memcpy(two.data() + 234, &id, 4);
    // Kinds 1 and 3 give mode 0. Kind 2 gives mode 2 with the last id only when the sub mode is 0
    // and the file holds whole records. A missing file, or one of 300 bytes, which is no multiple
    // of 234, gives mode 1 and id 0.
    const Case cases[] = {
        {1, 0, "-", 0, 0}, {3, 0, "-", 0, 0},    {2, 1, "-", 1, 0},
        {2, 0, "-", 1, 0}, {2, 0, two, 2, 4711}, {2, 0, std::string(300, 'x'), 1, 0},
    };
    for (const Case& k : cases) {
        // Removed each time, so a case without a file does not find the one written for the case
        // before.
        std::filesystem::remove(dir_.Path() + "/bin/RTMSG.TMP");
        if (k.file != "-") plat::WriteFileAtomic(dir_.Path() + "/bin/RTMSG.TMP", k.file);
        r.b = k.kind;
        // For this kind market carries the sub mode and not a market index.
        r.market = k.subMode;
        std::vector<uint8_t> b = Body(c, r, 120, 12);
        EXPECT_EQ(U16(b, 0), static_cast<uint16_t>(k.kind));
        EXPECT_EQ(U16(b, 2), k.mode) << k.kind << "/" << k.subMode;
        EXPECT_EQ(U32(b, 4), k.lastId);
    }
}

TEST_F(RequestTest, FileRequestsDescribeTheLocalCopies) {
    plat::WriteFileAtomic(dir_.Path() + "/cfg/Block/BlockType.idx", std::string("\x01\x02\x03\x04\x05", 5));
    plat::WriteFileAtomic(dir_.Path() + "/cfg/Block/Block7.idx", std::string("ABCDEFGHIJK"));
    plat::WriteFileAtomic(dir_.Path() + "/cfg/sysdnlst.ini", std::string(1234, 'x'));
    WireClient c;
    std::vector<uint8_t> b = Body(c, Req(REQ_BLOCK_TYPES), 113, 4);
    // The first four bytes of the file, low byte first. The fifth is not sent.
    EXPECT_EQ(U32(b, 0), 0x04030201u);
    INFOREQ idx = Req(REQ_BLOCK_INDEX);
    idx.a = 7;
    b = Body(c, idx, 114, 9);
    // The body is the first nine of the file's eleven bytes, so here byte 0 comes from the file
    // and not from idx.a.
    EXPECT_EQ(std::string(b.begin(), b.end()), "ABCDEFGHI");
    idx.a = 9; // no local index
    b = Body(c, idx, 114, 9);
    // Without a file the body is built from the request: the block number, then eight zero bytes.
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(U32(b, 1) | U32(b, 5), 0u);

    INFOREQ file = Req(REQ_CFG_FILE);
    std::strcpy(file.fileName, "sysdnlst.ini");
    b = Body(c, file, 206, 48);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "sysdnlst.ini");
    EXPECT_EQ(U32(b, 32), 1234u);
    EXPECT_GT(U32(b, 36), 2000000000u); // yyyymmddhh-style date of the last write
    EXPECT_EQ(U32(b, 44), 32768u);
    // The start offset, sent at 40, decides the source. At 0 the size and date come from the local
    // file, 1234 bytes here. Otherwise c and e are sent, although the file is still there.
    file.a = 32768; // a later chunk keeps the caller's size and date
    file.c = 99;
    file.e = 2024010112;
    b = Body(c, file, 206, 48);
    EXPECT_EQ(U32(b, 32), 99u);
    EXPECT_EQ(U32(b, 36), 2024010112u);
    EXPECT_EQ(U32(b, 40), 32768u);
}

// A link whose socket takes nothing: every send would block.
class StuckClient : public TNormalClnt {
public:
    // A would-block error is not a broken link: the client keeps the bytes in its buffer and
    // SendRequest returns 0.
    int32_t Send(const void*, int32_t, int32_t) override {
        plat::SockSetLastError(plat::WSAEWOULDBLOCK);
        return -1;
    }
};

TEST_F(RequestTest, WaitingBytesLimitWhatMoreTheSendBufferTakes) {
    ASSERT_TRUE(CreateSocketWindow());
    StuckClient c;
    ASSERT_TRUE(c.Create());             // a socket, so that closing has something to close
    INFOREQ r = Req(REQ_CLIENT_VERSION); // 82-byte frames
    int queued = 0;
    // 0 means that the frame was put in the buffer. The first other result is the refusal that
    // ends the loop.
    while (c.SendRequest(r) == 0)
        ++queued;
    // Integer division gives 24 frames, or 1968 bytes. A 25th would need 2050 and does not fit in
    // 2048.
    EXPECT_EQ(queued, 2048 / 82);
    EXPECT_EQ(c.SendCount(), queued * 82);
    EXPECT_EQ(c.GetSequence(), queued + 1); // the refused one took a number too
    EXPECT_TRUE(c.SendHeartbeat());         // 10 more bytes still fit
    // From 1978 bytes seven more heartbeats fill the buffer to exactly 2048, so the next one has
    // no room at all.
    while (c.SendCount() + 10 <= 2048)
        c.SendHeartbeat();
    EXPECT_FALSE(c.SendHeartbeat()); // no room: the link is closed
    EXPECT_EQ(c.SendCount(), 0);
    EXPECT_FALSE(c.IsOpen());
    DestroySocketWindow();
}

TEST(ZlibBodyTest, InflatesWholeStreamsWithinTheirBounds) {
    std::string data(5000, 'q');
    uLongf n = compressBound(data.size());
    std::vector<uint8_t> packed(n);
    // compress takes the capacity in n and puts the packed size there, so the buffer is cut to n
    // afterwards.
    ASSERT_EQ(compress(packed.data(), &n, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
    packed.resize(n);
    std::vector<uint8_t> out(16384);
    int len = 0;
    EXPECT_EQ(InflateZlibBody(packed.data(), static_cast<int>(packed.size()), out.data(), 16384, &len), 0);
    EXPECT_EQ(len, 5000);
    // The missing three bytes belong to the checksum that ends a zlib stream. The data itself is
    // complete, but an unfinished stream still counts as a failure.
    EXPECT_EQ(InflateZlibBody(packed.data(), static_cast<int>(packed.size()) - 3, out.data(), 16384, &len),
              -1);
    // The 5000 bytes do not fit in 4000. That is an error and not a shortened result.
    EXPECT_EQ(InflateZlibBody(packed.data(), static_cast<int>(packed.size()), out.data(), 4000, &len), -1);
    EXPECT_EQ(InflateZlibBody(reinterpret_cast<const uint8_t*>("junkjunk"), 8, out.data(), 16384, &len), -1);
}

} // namespace
