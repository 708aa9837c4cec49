// The margin monitoring centre form.
#include "trading/connection/Cfmmcform.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/Startup.h"
#include "platform/Canvas.h"
#include "platform/Https.h"
#include "platform/Paths.h"
#include "trading/connection/centreview/CentreView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// The record's texts may fill their arrays without a final NUL, so the length is bounded by the
// array's width.
std::string Field(const char* text, size_t width) {
    return std::string(text, strnlen(text, width));
}

// Form-urlencoding: letters, digits and - . _ ~ stay; a blank and every other byte as %XX.
std::string Encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: a GBK byte above 0x7F would be negative in a signed char,
    // and c >> 4 would then index before the start of hex. A blank, 0x20, becomes %20.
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

// An empty wantedHost accepts whatever host the address names; an address that cannot be split is
// refused.
bool IsHttpsOn(const std::string& url, const std::string& wantedHost) {
    std::string scheme, host;
    int port = 0;
    return plat::SplitWebAddress(url, &scheme, &host, &port) && scheme == "https" &&
           (wantedHost.empty() || host == wantedHost);
}

} // namespace

// The version groups are not padded with zeros: 12345678 gives V1.234.5678, and 10020003 gives
// V1.2.3.
std::string CfmmcLoginBody(const CXemoCfmmcField& f, uint32_t v) {
    char version[48];
    std::snprintf(version, sizeof(version), "V%u.%u.%u", v / 10000000, (v % 10000000) / 10000, v % 10000);
    return "companyID=" + Encode(Field(f.CompanyId, sizeof(f.CompanyId))) +
           "&userid=" + Encode(Field(f.UserId, sizeof(f.UserId))) + "&keyid=" + std::to_string(f.KeyId) +
           "&passwd=" + Encode(Field(f.Password, sizeof(f.Password))) + "&pcompinfo=QZ&productinfo=BSJ" +
           "&productversion=" + Encode(version);
}

// The user's address is measured against the base already chosen, so when the installation's
// address is not https the user's must be on the default's host. In effect the user's setting can
// alter the path of the page but not the host that receives the password.
std::string CfmmcLoginUrl(const std::string& installUrl, const std::string& userUrl) {
    const std::string base = IsHttpsOn(installUrl, "") ? installUrl : kDefaultCfmmcUrl;
    std::string scheme, host;
    int port = 0;
    plat::SplitWebAddress(base, &scheme, &host, &port);
    return !userUrl.empty() && IsHttpsOn(userUrl, host) ? userUrl : base;
}

std::string CfmmcLoginUrl() {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const std::string install = cfg->GetString(kCfmmcUrl, true);
    const std::string user = cfg->GetString(kCfmmcUrl);
    return CfmmcLoginUrl(install, user);
}

std::string CfmmcAuthorities() {
    const std::string file = ConfigureMgr::Instance()->GetString(CFG_SETTING, "CFMMC", "CAFile", "", true);
    std::string pem;
    // A file that cannot be read or is larger than 1 MiB (1048576 bytes) counts the same as no
    // file: the result is empty and no error is reported here.
    if (file.empty() || !plat::ReadWholeFile(plat::ResolvePath(file), &pem) || pem.size() > (1u << 20))
        return std::string();
    return pem;
}

TQueryCFMMCForm::TQueryCFMMCForm(QWidget* owner, const CXemoCfmmcField& field) : QDialog(owner) {
    // The form keeps its own copy of the record, because each showing builds the login body from
    // it again.
    std::memcpy(&field_, &field, sizeof(field_));
    setObjectName("QueryCFMMCForm");
    setWindowTitle(QStringLiteral("保证金监控中心"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    QFont font(QString::fromStdString(plat::MapFaceName("宋体")));
    font.setPixelSize(12);
    setFont(font);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Centred on the screen of the owner.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 883, 709);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(883, 709), area));
}

TQueryCFMMCForm::~TQueryCFMMCForm() {
    // The password leaves no copy behind.
    volatile char* p = field_.Password;
    // The writes go through a volatile pointer because the compiler may drop a plain memset on an
    // object that is about to end.
    for (size_t i = 0; i < sizeof(field_.Password); ++i)
        p[i] = 0;
}

void TQueryCFMMCForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window restored by the window system is not shown anew.
    if (!e->spontaneous()) FormShow();
}

// The view or the failure label is made once and kept for later showings. After a failure this
// form does not try again and sends no request. With a view, the address and body are built anew
// at each showing, so a changed setting counts from the next one.
void TQueryCFMMCForm::FormShow() {
    if (!CppWebBrowser1 && !failure_) {
        std::string error;
        CppWebBrowser1 = CreateCentreView(this, CfmmcAuthorities(), &error);
        if (CppWebBrowser1) {
            layout()->addWidget(CppWebBrowser1->Widget());
            CppWebBrowser1->Widget()->setFocus();
        } else {
            failure_ = new QLabel(QString::fromStdString("无法载入浏览器组件，不能打开保证金监控中心的网页。\n" + error));
            failure_->setObjectName("CfmmcFailure");
            failure_->setAlignment(Qt::AlignCenter);
            failure_->setWordWrap(true);
            layout()->addWidget(failure_);
        }
    }
    if (!CppWebBrowser1) return;
    lastUrl_ = CfmmcLoginUrl();
    ++requests_;
    CppWebBrowser1->PostForm(lastUrl_, CfmmcLoginBody(field_, ProgramVersionNumber));
}

void RunCfmmcForm(QWidget* owner, const CXemoCfmmcField& field) {
    // One form at a time: a reply that comes while it is open (监控中心结算单 clicked again before the form
    // came up) brings that form forward, logged in as it is.
    static QPointer<TQueryCFMMCForm> open;
    // exec below runs its own event loop, so a second reply can arrive here while the first call
    // has not returned yet.
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    TQueryCFMMCForm form(owner, field);
    // The form lives on the stack; QPointer turns null by itself when the form is destroyed at the
    // end of this call, so the next call makes a new one.
    open = &form;
    form.exec();
}
