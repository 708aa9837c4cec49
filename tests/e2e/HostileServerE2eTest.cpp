// The program against an info server that stops answering in the middle of the login reply: the login
// window says which step timed out, is usable again, and the next login goes through. The password typed
// with 记住登录名和密码 unchecked never reaches the user's settings.
#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "network/NetConfig.h"
#include "network/gui/Clntrght.h"
#include "platform/Ini.h"

#include <QApplication>
#include <QCheckBox>

#include <regex>

namespace {

// The login window shown now (UI thread).
TClientRight* LoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) return l;
    return nullptr;
}

// Sets key=value in the [section] of an ini file's text (the section exists).
std::string WithIniValue(std::string text, const std::string& section, const std::string& key,
                         const std::string& value) {
    const std::regex existing("(\\[" + section + "\\][^\\[]*?\\n)" + key + "=[^\\r\\n]*");
    if (std::regex_search(text, existing))
        return std::regex_replace(text, existing, "$1" + key + "=" + value);
    const size_t at = text.find("[" + section + "]");
    const size_t eol = text.find('\n', at);
    return text.insert(eol + 1, key + "=" + value + "\n");
}

} // namespace

E2E_TEST(HostileServer, StalledLoginReplyNamesItsStepAndTheNextLoginGoesThrough) {
    e2e::Session s;
    // Both info servers send the first login reply's header and half its body, then nothing.
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return WithIniValue(WithIniValue(t, "Server", "Fault", "stall-mid-login"), "Server", "FaultCount",
                            "1");
    });
    s.StartServers();
    s.EditFile("bin/server.ini",
               [](std::string t) { return WithIniValue(t, "Option", "ReplyTimeout", "2000"); });
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        TClientRight* login = d.Ui([] { return LoginWindow(); });
        QCheckBox* remember = d.Find<QCheckBox>(
            [](QCheckBox* c) { return c->text() == QString::fromUtf8("记住登录名和密码"); });
        ASSERT_NE(remember, nullptr);
        if (d.Ui([&] { return remember->isChecked(); })) d.Click(remember);
        ASSERT_FALSE(d.Ui([&] { return remember->isChecked(); }));

        d.Login("demo", "demo123");
        const std::string timedOut = "服务器回应超时：登录";
        ASSERT_TRUE(d.WaitFor("the login to time out", [&] {
            return login->LoginEnabled() && login->StatusText().find(timedOut) != std::string::npos;
        }));
        d.SaveShot(login, "login_stalled_reply");
        EXPECT_EQ(d.Ui([] { return LoginWindow(); }), login);

        // Each server stalls once: the next attempts reach a server that answers.
        TMFrame* frame = nullptr;
        for (int attempt = 0; attempt < 2 && !frame; ++attempt) {
            d.Login("demo", "demo123");
            d.WaitFor("the login to end",
                      [&] { return d.Ui([] { return LoginWindow(); }) == nullptr || login->LoginEnabled(); });
            if (!d.Ui([] { return LoginWindow(); })) frame = d.WaitForFrame();
        }
        ASSERT_NE(frame, nullptr);

        const std::string user = d.Ui([] { return NetUserServerIni(); });
        EXPECT_EQ(plat::IniReadString("Server", "UserName", "?", user), "demo");
        EXPECT_EQ(plat::IniReadString("Server", "Password", "?", user), "");
        EXPECT_EQ(plat::IniReadString("Server", "SavePass", "?", user), "0");
    });
}
