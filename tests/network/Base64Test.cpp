// Base64 of proxy credentials.
#include "network/Base64.h"

#include <gtest/gtest.h>

#include <string>

// Encodes short strings, some with bytes above 0x7F, and compares the terminated result with known
// Base64 text.
TEST(Base64Test, EncodesGroupsAndPadsTheLastOne) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"user:pa55", "dXNlcjpwYTU1"},
                          {"\xff\xfe", "//4="}};
    for (const Case& c : cases) {
        char out[64];
        Base64Encode(c.in.c_str(), out);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // Sixty bytes are 20 groups of three, giving 20 * 4 = 80 characters, which must stay on one
    // line.
    std::string sixty(60, 'k');
    char out[128];
    Base64Encode(sixty.c_str(), out);
    EXPECT_EQ(std::string(out).size(), 80u);
    EXPECT_EQ(std::string(out).find('\n'), std::string::npos);
}
