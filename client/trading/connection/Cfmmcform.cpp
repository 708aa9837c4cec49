// The margin monitoring centre form.
#include "trading/connection/Cfmmcform.h"

#include "foundation/Configure.h"
#include "foundation/Startup.h"
#include "platform/Canvas.h"
#include "platform/Https.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

std::string Field(const char* text, size_t width) {
    return std::string(text, strnlen(text, width));
}

// Form-urlencoding: letters, digits and - . _ ~ stay; a blank and every other byte as %XX.
std::string Encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool IsHttpsOn(const std::string& url, const std::string& wantedHost) {
    std::string scheme, host;
    int port = 0;
    return plat::SplitWebAddress(url, &scheme, &host, &port) && scheme == "https" &&
           (wantedHost.empty() || host == wantedHost);
}

} // namespace

std::string CfmmcLoginBody(const CXemoCfmmcField& f, uint32_t v) {
    char version[48];
    std::snprintf(version, sizeof(version), "V%u.%u.%u", v / 10000000, (v % 10000000) / 10000, v % 10000);
    return "companyID=" + Encode(Field(f.CompanyId, sizeof(f.CompanyId))) +
           "&userid=" + Encode(Field(f.UserId, sizeof(f.UserId))) + "&keyid=" + std::to_string(f.KeyId) +
           "&passwd=" + Encode(Field(f.Password, sizeof(f.Password))) + "&pcompinfo=QZ&productinfo=BSJ" +
           "&productversion=" + Encode(version);
}

std::string CfmmcFailureText(const plat::HttpsAnswer& a) {
    if (a.ok) return "保证金监控中心拒绝了请求 (" + std::to_string(a.status) + ")，请稍后再试。";
    if (a.error.empty()) return "无法连接保证金监控中心，请检查网络连接后再试。";
    return "无法连接保证金监控中心（" + a.error + "），请检查网络连接后再试。";
}

std::string CfmmcLoginUrl(const std::string& installUrl, const std::string& userUrl) {
    const std::string base = IsHttpsOn(installUrl, "") ? installUrl : kDefaultCfmmcUrl;
    std::string scheme, host;
    int port = 0;
    plat::SplitWebAddress(base, &scheme, &host, &port);
    return !userUrl.empty() && IsHttpsOn(userUrl, host) ? userUrl : base;
}

std::string CfmmcLoginUrl() {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const std::string install = cfg->GetString(CFG_SETTING, "CFMMC", "URL", kDefaultCfmmcUrl, true);
    const std::string user = cfg->GetString(CFG_SETTING, "CFMMC", "URL", kDefaultCfmmcUrl);
    return CfmmcLoginUrl(install, user);
}

std::string CfmmcAuthorities() {
    const std::string file = ConfigureMgr::Instance()->GetString(CFG_SETTING, "CFMMC", "CAFile", "", true);
    std::string pem;
    if (file.empty() || !plat::ReadWholeFile(plat::ResolvePath(file), &pem) || pem.size() > (1u << 20))
        return std::string();
    return pem;
}

TQueryCFMMCForm::TQueryCFMMCForm(QWidget* owner, const CXemoCfmmcField& field) : QDialog(owner) {
    std::memcpy(&field_, &field, sizeof(field_));
    setObjectName("QueryCFMMCForm");
    setWindowTitle(QStringLiteral("保证金监控中心"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(883, 709);
    QFont font(QString::fromStdString(plat::MapFaceName("宋体")));
    font.setPixelSize(12);
    setFont(font);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CppWebBrowser1 = new QTextBrowser;
    CppWebBrowser1->setObjectName("CppWebBrowser1");
    CppWebBrowser1->setOpenLinks(false);
    l->addWidget(CppWebBrowser1);
}

TQueryCFMMCForm::~TQueryCFMMCForm() {
    // The password leaves no copy behind.
    volatile char* p = field_.Password;
    for (size_t i = 0; i < sizeof(field_.Password); ++i)
        p[i] = 0;
}

void TQueryCFMMCForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TQueryCFMMCForm::FormShow() {
    const std::string body = CfmmcLoginBody(field_, ProgramVersionNumber);
    lastUrl_ = CfmmcLoginUrl();
    ++requests_;
    CppWebBrowser1->setPlainText(QStringLiteral("正在登录保证金监控中心..."));
    plat::HttpsPost(this, lastUrl_, body, "application/x-www-form-urlencoded", 30000, 4u << 20,
                    [this](const plat::HttpsAnswer& a) {
                        if (!a.ok || a.status >= 400) {
                            CppWebBrowser1->setPlainText(QString::fromStdString(CfmmcFailureText(a)));
                            return;
                        }
                        // The centre's pages are UTF-8 or GBK.
                        QStringDecoder utf8(QStringDecoder::Utf8);
                        QString page = utf8(QByteArray::fromStdString(a.body));
                        if (utf8.hasError()) page = QString::fromStdString(plat::GbkToUtf8(a.body));
                        CppWebBrowser1->setHtml(page);
                    },
                    CfmmcAuthorities());
}

void RunCfmmcForm(QWidget* owner, const CXemoCfmmcField& field) {
    TQueryCFMMCForm form(owner, field);
    form.exec();
}
