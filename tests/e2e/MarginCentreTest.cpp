// The margin monitoring centre's form 保证金监控中心 as a user meets it: opened by the first trading login of
// a trade day or by 监控中心结算单, it logs the account in to the centre (a local https stand-in) in its
// browser view; the centre's pages, links and session then work in the view. Certificates that are neither
// the system's nor the one the installation names for the centre are refused with the engine's own error.
#include "E2eHarness.h"
#include "LocalHttpsPeer.h"
#include "TradingSteps.h"

#include "foundation/Startup.h"
#include "mainframe/Mainform.h"
#include "platform/Ini.h"
#include "trading/connection/Cfmmcform.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/centreview/CentreView.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace e2e::trading;

// The engine's first start on a busy machine takes seconds: every wait on the browser is generous.
constexpr int kBrowserMs = 120000;

// The installation names the key-login address of the local centre and the local certificate as the
// centre's own.
void NameTheLocalCentre(e2e::Session& s, int port) {
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/loginByKey.do";
    s.WriteFile("bin/centre-test.pem", e2e::kLocalHttpsCertificate);
    s.EditFile("cfg/Setting.ini", [&](std::string t) {
        return AddToSection(t, "CFMMC", "URL=" + url + "\nCAFile=centre-test.pem\n");
    });
}

// The body of the key login for the trading server's account demo (company 0001, user demo, key 1,
// password demokey) from this program.
std::string DemoLoginBody(e2e::Driver& d) {
    const uint32_t v = d.Ui([] { return ProgramVersionNumber; });
    char version[64];
    std::snprintf(version, sizeof(version), "V%u.%u.%u", v / 10000000, (v % 10000000) / 10000, v % 10000);
    return std::string("companyID=0001&userid=demo&keyid=1&passwd=demokey&pcompinfo=QZ&productinfo=BSJ"
                       "&productversion=") +
           version;
}

TQueryCFMMCForm* WaitForForm(e2e::Driver& d) {
    TQueryCFMMCForm* form = nullptr;
    d.WaitFor("the centre's form", [&] { return (form = d.Find<TQueryCFMMCForm>()) != nullptr; }, 60000);
    return form;
}

// The browser view of the form, once the engine's library is in.
CentreView* WaitForView(e2e::Driver& d, TQueryCFMMCForm* form) {
    CentreView* view = nullptr;
    d.WaitFor(
        "the browser view",
        [&] { return (view = form->CppWebBrowser1) != nullptr || form->Failure() != nullptr; }, kBrowserMs);
    if (!view && form->Failure())
        ADD_FAILURE() << d.Ui([&] { return form->Failure()->text().toStdString(); });
    return view;
}

// Waits until the script's result, run again and again in the page shown, satisfies ok; the last result.
std::string WaitForScript(e2e::Driver& d, CentreView* view, const std::string& what, const std::string& script,
                          const std::function<bool(const std::string&)>& ok) {
    struct Run {
        bool asked = false;
        std::string result;
    };
    auto run = std::make_shared<Run>();
    const bool held = d.WaitFor(
        what,
        [&] {
            if (!view->Loading() && !run->asked) {
                run->asked = true;
                view->RunScript(script, [run](const std::string& r) {
                    run->result = r;
                    run->asked = false;
                });
            }
            return ok(run->result);
        },
        kBrowserMs);
    const std::string result = d.Ui([&] { return run->result; });
    EXPECT_TRUE(held) << what << ": " << result;
    return result;
}

std::string WaitForPageText(e2e::Driver& d, CentreView* view, const std::string& text) {
    return WaitForScript(d, view, "the page showing " + text, "document.body ? document.body.innerText : ''",
                         [&](const std::string& shown) { return shown.find(text) != std::string::npos; });
}

// Clicks the element of the page shown with the mouse, in its middle.
void ClickElement(e2e::Driver& d, TQueryCFMMCForm* form, CentreView* view, const std::string& id) {
    const std::string at = WaitForScript(
        d, view, "the position of #" + id,
        "(function(){var e=document.getElementById('" + id +
            "');if(!e)return '';var r=e.getBoundingClientRect();"
            "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()",
        [](const std::string& r) { return r.find(',') != std::string::npos; });
    const size_t comma = at.find(',');
    ASSERT_NE(comma, std::string::npos);
    const QPoint point(std::atoi(at.c_str()), std::atoi(at.c_str() + comma + 1));
    // The engine takes its input through the widget inside the view that draws the page.
    auto [target, local] = d.Ui([&] {
        QWidget* browser = form->findChild<QWidget*>("CentreBrowser");
        QWidget* inner = browser ? browser->childAt(point) : nullptr;
        QWidget* w = inner ? inner : browser;
        return std::make_pair(w, w ? w->mapFrom(browser, point) : QPoint());
    });
    ASSERT_TRUE(target);
    d.Click(target, local);
}

// Logs in to the quote server and to trading, then clicks 监控中心结算单 on the query page's second tab;
// the form that opens (null, with a failure, when none does).
TQueryCFMMCForm* AskTheCentre(e2e::Driver& d) {
    d.Login("demo", "demo123");
    TMFrame* frame = d.WaitForFrame();
    if (!frame || !ShowTradingPanel(d, frame)) return nullptr;
    TypeLogin(d, "demo", "demo123");
    if (!PassTextPages(d, nullptr)) return nullptr;
    Navigate(d, "查询");
    if (!d.WaitFor("the query page", [] { return TradePanel().page == 16; })) return nullptr;
    auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
    auto* cfmmc = Named<QPushButton>(d, "XPButtonCFMMC");
    if (!tabs || !cfmmc) {
        ADD_FAILURE() << "the query page's tabs or its 监控中心结算单";
        return nullptr;
    }
    d.Click(tabs, d.Ui([&] { return tabs->tabRect(1).center(); }));
    if (!d.WaitFor("the centre's button", [&] { return cfmmc->isVisible(); })) return nullptr;
    d.ClickLater(cfmmc);
    return WaitForForm(d);
}

// A port of 127.0.0.1 that nothing listens on: held bound, never listening, for as long as the object
// lives, so no server of a test running beside takes it meanwhile (a connection to it is refused).
class ClosedPort {
public:
    ClosedPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

void CloseForm(e2e::Driver& d, TQueryCFMMCForm* form) {
    d.Key(form, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the form closed", [&] { return d.Find<TQueryCFMMCForm>() == nullptr; }));
}

} // namespace

// The first trading login of a trade day opens 保证金监控中心 by itself: the view posts the account's
// credentials once to the centre's key-login page, shows the centre's page naming the investor, and a click
// on its link shows the statement list of the same session; Escape closes the form. The day is noted in
// the account's [Config] LASTCFMMC, and the next start of the program on the same trade day neither asks
// the centre nor opens the form.
E2E_TEST_RUNS(MarginCentre, TheFirstTradingLoginOfADayOpensTheCentreLoggedIn, 2) {
    const bool first = e2e::RunNumber() == 0;
    e2e::LocalHttpsPeer centre;
    ASSERT_GT(centre.Port(), 0);
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 270000});
    NameTheLocalCentre(s, centre.Port());
    s.EditFile("cfg/Consign.ini", [](std::string t) { return AddToSection(t, "UI", "CFMMC=1\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        TypeLogin(d, "demo", "demo123");
        if (first) {
            TQueryCFMMCForm* form = WaitForForm(d);
            ASSERT_TRUE(form);
            EXPECT_EQ(d.Ui([&] { return form->windowTitle().toStdString(); }), "保证金监控中心");
            EXPECT_EQ(d.Ui([&] { return form->size(); }), QSize(883, 709));
            CentreView* view = WaitForView(d, form);
            ASSERT_TRUE(view);
            // The view fills the form.
            EXPECT_EQ(d.Ui([&] { return view->Widget()->geometry(); }), d.Ui([&] { return form->rect(); }));

            WaitForPageText(d, view, "欢迎，投资者 demo（期货公司 0001）");
            const std::vector<e2e::LocalHttpsPeer::Request> login = centre.Requests();
            ASSERT_EQ(login.size(), 1u);
            EXPECT_EQ(login[0].method, "POST");
            EXPECT_EQ(login[0].path, "/loginByKey.do");
            EXPECT_EQ(login[0].contentType, "application/x-www-form-urlencoded");
            EXPECT_EQ(login[0].body, DemoLoginBody(d));
            EXPECT_EQ(d.Ui([&] { return view->CertificatesAccepted(); }), 1);
            EXPECT_EQ(d.Ui([&] { return view->CertificatesRefused(); }), 0);
            d.SaveShot(form, "margin_centre_at_login");

            // The centre's link, clicked in the view, opens the statement list of the session.
            ClickElement(d, form, view, "statements");
            WaitForPageText(d, view, "投资者 demo 的结算单列表");
            EXPECT_EQ(d.Ui([&] { return view->Url(); }),
                      "https://127.0.0.1:" + std::to_string(centre.Port()) + "/customer/statementList.do");
            const std::vector<e2e::LocalHttpsPeer::Request> all = centre.Requests();
            ASSERT_EQ(all.size(), 2u);
            EXPECT_EQ(all[1].method, "GET");
            EXPECT_EQ(all[1].path, "/customer/statementList.do");
            EXPECT_NE(all[1].cookie.find("JSESSIONID="), std::string::npos) << all[1].cookie;
            d.SaveShot(form, "margin_centre_statements");

            CloseForm(d, form);
            // The credentials went once.
            EXPECT_EQ(centre.Requests().size(), 2u);
        }
        ASSERT_TRUE(PassTextPages(d, nullptr)) << d.Ui([&] { return TradeView().Text(TradeCtl::Label10); });
        const std::string day =
            d.Ui([] { return plat::IniReadString("Config", "LASTCFMMC", "", AccountConsignIni()); });
        EXPECT_EQ(day.size(), 8u) << day;
        EXPECT_EQ(day.find_first_not_of("0123456789"), std::string::npos) << day;
        if (!first) {
            EXPECT_TRUE(centre.Requests().empty());
        }
        EXPECT_EQ(d.Find<TQueryCFMMCForm>(), nullptr);
    });
}

// 监控中心结算单 posts to the installation's key-login address, not to the other host the user's copy of
// Setting.ini names; nothing listens there, and the view shows the engine's own page on the refused
// connection.
E2E_TEST(MarginCentre, TheCentresButtonPostsToTheInstallationsAddress) {
    const ClosedPort closed;
    const int port = closed.Port();
    ASSERT_GT(port, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/loginByKey.do";
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.EditFile("cfg/Setting.ini", [&](std::string t) { return AddToSection(t, "CFMMC", "URL=" + url + "\n"); });
    s.EditFile("user/Setting.ini", [](std::string t) {
        return AddToSection(t, "CFMMC", "URL=https://evil.test/loginByKey.do\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TQueryCFMMCForm* form = AskTheCentre(d);
        ASSERT_TRUE(form);
        EXPECT_EQ(d.Ui([&] { return form->LastUrl(); }), url);
        EXPECT_EQ(d.Ui([&] { return form->Requests(); }), 1);
        CentreView* view = WaitForView(d, form);
        ASSERT_TRUE(view);
        WaitForPageText(d, view, "ERR_CONNECTION_REFUSED");
        EXPECT_EQ(d.Ui([&] { return view->Url(); }), url);
        d.SaveShot(form, "margin_centre_refused_connection");
        CloseForm(d, form);
    });
}

// A peer at the centre's address whose certificate is self-signed but not the one the installation names
// is refused: the view shows the engine's error on the certificate and the credentials are never sent.
E2E_TEST(MarginCentre, AnotherSelfSignedCertificateIsRefused) {
    e2e::LocalHttpsPeer impostor(e2e::LocalHttpsPeer::Identity::Other);
    ASSERT_GT(impostor.Port(), 0);
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    NameTheLocalCentre(s, impostor.Port());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TQueryCFMMCForm* form = AskTheCentre(d);
        ASSERT_TRUE(form);
        CentreView* view = WaitForView(d, form);
        ASSERT_TRUE(view);
        WaitForPageText(d, view, "ERR_CERT_AUTHORITY_INVALID");
        EXPECT_GE(d.Ui([&] { return view->CertificatesRefused(); }), 1);
        EXPECT_EQ(d.Ui([&] { return view->CertificatesAccepted(); }), 0);
        EXPECT_TRUE(impostor.Requests().empty());
        d.SaveShot(form, "margin_centre_refused_certificate");
        CloseForm(d, form);
        EXPECT_TRUE(impostor.Requests().empty());
    });
}

// Without the browser's library beside the program the form says in its own words that it cannot show the
// centre's pages, and nothing is sent.
E2E_TEST(MarginCentre, TheFormSaysSoWhenItsBrowserIsMissing) {
    e2e::LocalHttpsPeer centre;
    ASSERT_GT(centre.Port(), 0);
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    NameTheLocalCentre(s, centre.Port());
    ASSERT_TRUE(std::filesystem::remove(s.Path("bin/") + kCentreViewLibrary));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TQueryCFMMCForm* form = AskTheCentre(d);
        ASSERT_TRUE(form);
        ASSERT_TRUE(d.WaitFor("the form's word", [&] { return form->Failure() != nullptr; }));
        EXPECT_EQ(d.Ui([&] { return form->CppWebBrowser1; }), nullptr);
        const std::string shown = d.Ui([&] { return form->Failure()->text().toStdString(); });
        EXPECT_EQ(shown.rfind("无法载入浏览器组件", 0), 0u) << shown;
        EXPECT_NE(shown.find(kCentreViewLibrary), std::string::npos) << shown;
        EXPECT_EQ(d.Ui([&] { return form->Requests(); }), 0);
        CloseForm(d, form);
        EXPECT_TRUE(centre.Requests().empty());
    });
}
