// The login exchange against hand-made replies: counted blocks, oversized tables, short or broken
// replies, compressed replies, redirects and error replies.
#include "../../sim/common/SimNet.h"
#include "../../sim/common/WmcEncoder.h"
#include "../../sim/infoserver/InfoServer.h"
#include "TempDir.h"
#include "network/NetConfig.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies raw bytes, so integers and structs enter the reply in the host's byte order and memory
// layout.
void Append(std::vector<uint8_t>& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}
// Writes the four-byte count that stands in front of each block of a reply.
void Append32(std::vector<uint8_t>& v, uint32_t x) {
    Append(v, &x, 4);
}

// Answers the first frame it receives with fixed bytes and keeps the link open.
class ScriptedServer {
public:
    // The handler runs against answer_, which is declared before listener_: it is built before
    // listening starts and destroyed after the listener. Keep that member order.
    explicit ScriptedServer(std::vector<uint8_t> answer) : answer_(std::move(answer)) {
        // Port 0 leaves the choice of port to the listener, so a test has to ask Port()
        // afterwards.
        listener_.Start(sim::LoopbackAddr(1), 0, [this](plat::SocketHandle c) {
            PKGHEAD h;
            std::vector<uint8_t> body;
            if (!sim::RecvAll(c, &h, sizeof(h))) return;
            // The request body is taken off the link in full before the answer goes out, with its
            // size coming from the client's own header.
            body.resize(h.bodyLength);
            if (!body.empty() && !sim::RecvAll(c, body.data(), body.size())) return;
            if (answer_.empty()) return; // the link closes without a reply
            sim::SendAll(c, answer_.data(), answer_.size());
            char b;
            plat::SockRecv(c, &b, 1); // until the client goes
        });
    }
    uint16_t Port() const { return listener_.Port(); }

private:
    std::vector<uint8_t> answer_;
    sim::Listener listener_;
};

// Builds the fixed part of a successful reply. The bits name the counted blocks that the caller
// must append behind it; address and redirect fields stay zero.
LOGINREPLYHEAD Head(uint8_t bits) {
    LOGINREPLYHEAD h{};
    h.accountA = 11;
    h.sessionId = 0xCAFE0001;
    h.accountB = 3;
    h.expiry = 20301231;
    h.blockBits = bits;
    return h;
}

class LoginReplyTest : public ::testing::Test {
protected:
    // The tests name server.ini relative to the current directory, so the temporary bin folder
    // must exist and be current before a client runs. The flush keeps ini values cached by an
    // earlier test out of this one.
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        std::filesystem::create_directories(dir_.Path() + "/bin");
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_.Path() + "/bin"));
        SetNetUserDataPath(dir_.Path() + "/");
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
    }
    // The old directory is restored here because dir_ is destroyed only after TearDown, and the
    // process should not still stand in it then.
    void TearDown() override {
        DestroySocketWindow();
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }
    // Runs the login exchange against a server that answers with bytes.
    int Login(const std::vector<uint8_t>& bytes, TNormalClnt& c, LOGINRECORD* rec) {
        // The server lives to the end of this function. Its handler waits for the client to go, so
        // the client is closed before the return destroys the server.
        ScriptedServer server(bytes);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function returning int.
        EXPECT_TRUE(c.Create());
        EXPECT_TRUE(c.Connect("127.0.0.1", server.Port()));
        int r = c.Login(rec);
        c.Close();
        return r;
    }
    TempDir dir_;
    std::string oldDir_;
};

// The client keeps 96 rights and 16 news bytes but must step over all 120 and 20 that were sent.
// If it skipped only what it kept, the next count would be read from the middle of a table.
TEST_F(LoginReplyTest, OversizedRightsTableKeepsNinetySixAndFindsTheNextBlocks) {
    std::vector<uint8_t> body;
    // The blocks below must be appended in this order. The account C block is left out, so its bit
    // is not set.
    LOGINREPLYHEAD h = Head(LOGIN_BLOCK_CLASS_RIGHTS | LOGIN_BLOCK_NEWS_RIGHTS | LOGIN_BLOCK_ACCOUNT_D |
                            LOGIN_BLOCK_USER_RIGHTS);
    Append(body, &h, sizeof(h));
    Append32(body, 120);
    for (uint16_t i = 0; i < 120; ++i) {
        MARKETRIGHT r{static_cast<uint16_t>(i + 1), 0x100u + i};
        Append(body, &r, sizeof(r));
    }
    Append32(body, 20); // news rights: 20 bytes, 16 kept
    for (uint8_t i = 0; i < 20; ++i)
        body.push_back(static_cast<uint8_t>(0xA0 + i));
    Append32(body, 2);
    uint16_t d[2] = {0x1111, 0x2222};
    Append(body, d, 4);
    Append32(body, 1);
    body.push_back(9);
    TNormalClnt c;
    LOGINRECORD rec{};
    ASSERT_EQ(Login(sim::InfoServer::Frame(INFO_TYPE_LOGIN, body), c, &rec), LINK_OK);
    // Index 95 is the last row kept: i = 95 gave market code 96 and mask 0x15F. The unary plus
    // hands gtest a plain value instead of a reference to the struct member.
    EXPECT_EQ(+rec.classRights[95].marketCode, 96);
    EXPECT_EQ(+rec.classRights[95].classMask, 0x100u + 95);
    EXPECT_EQ(rec.newsRights[15], 0xA0 + 15);
    EXPECT_EQ(rec.accountC[0], 0u); // not sent
    EXPECT_EQ(rec.accountD[1], 0x2222);
    EXPECT_EQ(rec.userRights[0], 9);
    EXPECT_EQ(+rec.sessionId, 0xCAFE0001u);
    EXPECT_EQ(+rec.expiry, 20301231u);
    EXPECT_EQ(c.NewsRights()[0], 0xA0);
    EXPECT_EQ(plat::IniReadString("Server", "dsActual", "", ".\\server.ini"), "0.0.0.0");
}

TEST_F(LoginReplyTest, BrokenAndForeignRepliesFailWithTheirTexts) {
    LOGINREPLYHEAD ok = Head(LOGIN_BLOCK_CLASS_RIGHTS);
    std::vector<uint8_t> pastEnd;
    Append(pastEnd, &ok, sizeof(ok));
    Append32(pastEnd, 50); // announces 300 bytes, sends 12
    pastEnd.resize(pastEnd.size() + 12);
    std::vector<uint8_t> shortHead(20, 0);
    PKGHEAD badMarker{'#', INFO_TYPE_LOGIN, 1, 0, 0, 0, 0, 0};
    PKGHEAD tooLong{'&', INFO_TYPE_LOGIN, 1, 0, 9000, 0, 0, 0};
    std::vector<uint8_t> badMarkerBytes, tooLongBytes;
    // Both headers are laid down by hand so that one can carry a wrong marker and the other a
    // length beyond the limit.
    Append(badMarkerBytes, &badMarker, 10);
    Append(tooLongBytes, &tooLong, 10);
    // Only 190 bytes follow the header that announces 9000. The server then keeps the link open,
    // so the client has to refuse by the length itself instead of waiting for the rest.
    tooLongBytes.resize(200);
    // The flag says compressed, but the six bytes do not begin with the WMC15 signature.
    std::vector<uint8_t> notLzw =
        sim::InfoServer::Frame(INFO_TYPE_LOGIN, {1, 2, 3, 4, 5, 6}, 1, 0, kFlagCompressed);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"blocks run past the body", sim::InfoServer::Frame(INFO_TYPE_LOGIN, pastEnd), LINK_FAILED,
         "接收登录请求回应失败。"},
        {"body shorter than the fixed part", sim::InfoServer::Frame(INFO_TYPE_LOGIN, shortHead), LINK_FAILED,
         "接收登录请求回应失败。"},
        {"wrong marker", badMarkerBytes, LINK_FAILED, "接收登录请求回应失败。"},
        {"body over 8192 bytes", tooLongBytes, LINK_FAILED, "接收登录请求回应失败。"},
        {"compressed flag on a plain body", notLzw, LINK_FAILED, "接收登录请求回应失败。"},
        {"no reply at all", {}, LINK_FAILED, "接收登录请求回应失败。"},
        {"other reply type", sim::InfoServer::Frame(61, {0}), LINK_FAILED, "未知错误。"},
        {"error reply",
         sim::InfoServer::Frame(INFO_TYPE_ERROR, sim::InfoServer::ErrorBody(3, "账户已停用。")), LINK_REFUSED,
         "账户已停用。"},
    };
    for (const Case& k : cases) {
        // Each case gets a new client, so no error text is carried over from the case before.
        TNormalClnt c;
        LOGINRECORD rec{};
        EXPECT_EQ(Login(k.bytes, c, &rec), k.result) << k.name;
        // The client holds its text in GBK; it is converted because the expected strings here are
        // UTF-8.
        EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), k.text) << k.name;
    }
}

TEST_F(LoginReplyTest, RedirectAndCompressedReplies) {
    LOGINREPLYHEAD r{};
    // A redirect needs only the fixed part: no block bits are set and no block follows.
    r.redirect = 1;
    const uint8_t target[4] = {10, 1, 2, 3};
    std::memcpy(r.redirectAddr, target, 4);
    std::vector<uint8_t> body;
    Append(body, &r, sizeof(r));
    TNormalClnt c;
    LOGINRECORD rec{};
    EXPECT_EQ(Login(sim::InfoServer::Frame(INFO_TYPE_LOGIN, body), c, &rec), LINK_REDIRECT);
    // A redirect is an outcome of its own and not an error, so the text stays empty while the new
    // address arrives in the record.
    EXPECT_STREQ(c.GetErrorText(), "");
    EXPECT_EQ(std::memcmp(rec.serverAddr, target, 4), 0);

    LOGINREPLYHEAD h = Head(LOGIN_BLOCK_USER_RIGHTS);
    std::vector<uint8_t> plain;
    Append(plain, &h, sizeof(h));
    Append32(plain, 100);
    plain.resize(plain.size() + 100, 7);
    // The fixed part is packed together with the block, so the session number checked below is
    // readable only if the body was unpacked before it was parsed.
    std::vector<uint8_t> packed = sim::WmcCompress(plain.data(), plain.size());
    TNormalClnt z;
    LOGINRECORD zr{};
    ASSERT_EQ(Login(sim::InfoServer::Frame(INFO_TYPE_LOGIN, packed, 1, 0, kFlagCompressed), z, &zr), LINK_OK);
    // Index 99 is the last of the 100 bytes sent.
    EXPECT_EQ(zr.userRights[99], 7);
    EXPECT_EQ(+zr.sessionId, 0xCAFE0001u);
}

} // namespace
