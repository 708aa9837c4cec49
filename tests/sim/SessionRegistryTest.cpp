// Session ids shared by the local info and push servers, in one process and across processes with
// a shared secret; and the push server's settings file.
#include "../../sim/common/SessionRegistry.h"
#include "../../sim/pushserver/PushServer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SessionRegistryTest, OnlyTheLatestIdOfAnAccountIsAccepted) {
    sim::SessionRegistry r;
    uint32_t a = r.Issue("demo");
    EXPECT_NE(a, 0u);
    EXPECT_TRUE(r.Verify("demo", a));
    EXPECT_FALSE(r.Verify("other", a));
    uint32_t b = r.Issue("demo");
    EXPECT_NE(a, b);
    EXPECT_FALSE(r.Verify("demo", a));
    EXPECT_TRUE(r.Verify("demo", b));
    r.Revoke("demo");
    EXPECT_FALSE(r.Verify("demo", b));
    EXPECT_FALSE(r.Verify("demo", 0));
}

TEST(SessionRegistryTest, ServersOfOtherProcessesCheckIdsWithTheSharedSecret) {
    sim::SessionRegistry info("s3cret-for-tests");
    sim::SessionRegistry push("s3cret-for-tests");
    sim::SessionRegistry stranger("another");
    sim::SessionRegistry plain;
    std::set<uint32_t> ids;
    for (int i = 0; i < 50; ++i) {
        uint32_t id = info.Issue("demo");
        ids.insert(id);
        EXPECT_TRUE(push.Verify("demo", id));
        EXPECT_FALSE(push.Verify("demo2", id));
        EXPECT_FALSE(stranger.Verify("demo", id));
        EXPECT_FALSE(plain.Verify("demo", id));
    }
    EXPECT_GT(ids.size(), 45u);
}

// A service account's sessions (one per user it logs in for) are good for any user's push login, in this
// process and in a process of the same secret, and stay good while the service account logs in again.
TEST(SessionRegistryTest, ServiceAccountSessionsAreGoodForEachUser) {
    sim::SessionRegistry info("s3cret-for-tests");
    sim::SessionRegistry push("s3cret-for-tests");
    sim::SessionRegistry stranger("another");
    const uint32_t a = info.IssueShared();
    const uint32_t b = info.IssueShared();
    EXPECT_NE(a, b);
    for (const sim::SessionRegistry* r : {&info, &push})
        for (uint32_t id : {a, b})
            for (const char* user : {"demo", "demo2"})
                EXPECT_TRUE(r->Verify(user, id)) << user;
    EXPECT_FALSE(stranger.Verify("demo", a));
    sim::SessionRegistry plain;
    const uint32_t c = plain.IssueShared();
    EXPECT_TRUE(plain.Verify("demo", c));
    EXPECT_FALSE(plain.Verify("demo", c + 1));
}

TEST(SessionRegistryTest, SipHashMatchesTheReferenceVector) {
    // Reference key 00..0f and message 00..0e of the algorithm's authors.
    const uint64_t key[2] = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    uint8_t msg[15];
    for (int i = 0; i < 15; ++i)
        msg[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(sim::SipHash24(key, msg, sizeof(msg)), 0xa129ca6149be45e5ULL);
}

TEST(PushServerConfigTest, ShippedSettingsAreRead) {
    sim::PushServerConfig c;
    sim::LoadPushServerConfig(XEMO_PUSHSERVER_INI, &c);
    EXPECT_EQ(c.port, 13793);
    EXPECT_EQ(c.compression, sim::PushCompression::Mixed);
    EXPECT_EQ(c.quotesPerSecond, 0) << "every trade as it happens";
    EXPECT_EQ(c.seed, sim::kMarketSeed);
    EXPECT_EQ(c.sessionSecret, "");
}

} // namespace
