// The margin monitoring centre's key login: the form body (every text percent-encoded, the key number
// signed, the program version's three parts) and the address the credentials may go to.
#include "trading/connection/Cfmmcform.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CfmmcForm, LoginBody) {
    CXemoCfmmcField f{};
    std::strcpy(f.CompanyId, "0001");
    std::strcpy(f.UserId, "demo user");
    f.KeyId = -1;
    std::strcpy(f.Password, "a&b=c%d+e");
    EXPECT_EQ(
        CfmmcLoginBody(f, 50000022),
        "companyID=0001&userid=demo%20user&keyid=-1&passwd=a%26b%3Dc%25d%2Be&pcompinfo=QZ&productinfo=BSJ"
        "&productversion=V5.0.22");
    // Fields filled to their width without a terminator are read within it.
    std::memset(f.UserId, 'u', sizeof(f.UserId));
    EXPECT_NE(CfmmcLoginBody(f, 0).find("userid=uuuuuuuuuuuuu&"), std::string::npos);
}

TEST(CfmmcForm, CredentialsGoOnlyOverHttpsToTheInstallationsHost) {
    const std::string def = kDefaultCfmmcUrl;
    struct Case {
        const char* name;
        std::string install, user, expected;
    } cases[] = {
        {"no setting: the default", "", "", def},
        {"the installation's https address", "https://centre.test/loginByKey.do", "",
         "https://centre.test/loginByKey.do"},
        {"the user's address on the same host", "https://centre.test/loginByKey.do",
         "https://centre.test/v2/login.do", "https://centre.test/v2/login.do"},
        {"the user's address on another host", "https://centre.test/loginByKey.do",
         "https://evil.test/loginByKey.do", "https://centre.test/loginByKey.do"},
        {"the user's plain http address", "https://centre.test/loginByKey.do",
         "http://centre.test/loginByKey.do", "https://centre.test/loginByKey.do"},
        {"an installation's plain http address", "http://centre.test/loginByKey.do", "", def},
        {"a user's address on the default host", "", "https://investorservice.cfmmc.com/other.do",
         "https://investorservice.cfmmc.com/other.do"},
        {"a user's address with the host in its user part", "",
         "https://investorservice.cfmmc.com@evil.test/x", def},
        {"not an address", "", "javascript:alert(1)", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CfmmcLoginUrl(c.install, c.user), c.expected) << c.name;
}

// A second reply while the form is open (the button clicked twice before the form came up) brings the one
// form forward: no second form opens over it.
TEST(CfmmcForm, ASecondReplyWhileTheFormIsOpenBringsTheOneFormForward) {
    CXemoCfmmcField f{};
    std::strcpy(f.UserId, "demo");
    auto forms = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += dynamic_cast<TQueryCFMMCForm*>(w) && w->isVisible();
        return n;
    };
    int shown = -1;
    QTimer::singleShot(0, [&] {
        // Looked at once the second reply has been handled, in whichever loop then runs; then every form
        // goes, so the test ends either way.
        QTimer::singleShot(0, [&] {
            shown = forms();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = dynamic_cast<TQueryCFMMCForm*>(w)) form->reject();
        });
        RunCfmmcForm(nullptr, f);
    });
    RunCfmmcForm(nullptr, f);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(forms(), 0);
}

} // namespace
