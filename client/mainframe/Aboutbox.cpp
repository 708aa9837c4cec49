/*
 * Builds two fixed-size dialogs, one for the logged-in user's data and one for the product facts.
 * TAboutBox starts with placeholder texts; LinkState, UserName and Expiry have to be set before
 * LoadUserInfo, which replaces the texts from those fields, the settings and server.ini. Label1
 * holds the product line but stays hidden, because paintEvent draws its text on a white head.
 * Trighrbox needs no such call: its constructor sets everything, and its two links go through
 * OpenAddress.
 */
#include "Aboutbox.h"

#include "controls/Xpbutton.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/Startup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}
QString FromGbk(const std::string& s) {
    return QString::fromStdString(plat::GbkToUtf8(s));
}
// The product's and the operator's lines until the settings name them.
constexpr const char* kProduct = "檀舟智析期货行情交易终端";
// Company and telephone take their defaults from the same setting records that LoadUserInfo reads,
// so the two cannot drift apart.
constexpr const char* kCompany = kUserCompany.def;
constexpr const char* kTelephone = kUserTelephone.def;
constexpr TextSetting kProductName{{CFG_USERSETTING, nullptr, "UserInfo", "name"}, kProduct, true};
constexpr const char* kUpdateLog = "https://xemo.example/updatelog?v=";
constexpr const char* kRecordNumber = "软件登记号: 2026SR000000";
constexpr const char* kRights = "版权所有 (C) 檀舟智析 保留所有权利";
constexpr const char* kWebSite = "https://xemo.example/";

// Returns the setting as GBK bytes, at most 511. The cut goes through GbkTruncateLength because a
// Chinese character takes two bytes in GBK, and a plain cut could fall between them.
std::string UserInfo(const TextSetting& setting) {
    std::string v = ConfigureMgr::Instance()->GetString(setting);
    if (v.size() > 511) v.resize(plat::GbkTruncateLength(v, 511));
    return v;
}

// The label belongs to parent, which deletes it. It is sized to the text given here, so code that
// changes the text later has to call adjustSize again or longer text is clipped.
QLabel* At(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setWindowTitle(U("用户信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFixedSize(325, 184);
    Label1 = At(this, U(kProduct), 14, 19);
    Label1->hide(); // its text is painted on the white head
    At(this, U("登录至:"), 20, 62);
    Label9 = At(this, U("未登录"), 66, 62);
    At(this, U("用户名:"), 20, 82);
    Label7 = At(this, U("－"), 66, 82);
    At(this, U("到期日:"), 20, 102);
    Label8 = At(this, U("－"), 66, 102);
    for (QLabel* l : {Label7, Label8, Label9})
        l->setEnabled(false);
    Label3 = At(this, U(kCompany), 20, 132);
    // The lowered line between the company and its telephone.
    auto* separator = new QFrame(this);
    separator->setObjectName("Panel2");
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(19, 148, 192, 2);
    Label5 = At(this, U(kTelephone), 20, 154);
    auto* ok = new controls::TXPButton(U("确定"), this);
    ok->setGeometry(238, 146, 70, 22);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::LoadUserInfo() {
    Label1->setText(FromGbk(UserInfo(kProductName)));
    Label3->setText(FromGbk(UserInfo(kUserCompany)));
    Label5->setText(FromGbk(UserInfo(kUserTelephone)));
    for (QLabel* l : {Label1, Label3, Label5})
        l->adjustSize();
    // Without a link the product, company and telephone are already refreshed, but the login
    // fields keep what they showed before.
    if (!LinkState) return;
    for (QLabel* l : {Label7, Label8, Label9})
        l->setEnabled(true);
    Label7->setText(FromGbk(UserName.substr(0, std::min<size_t>(UserName.size(), 16))));
    std::string server = plat::IniReadString("Server", "dsActual", "", plat::ResolvePath(".\\server.ini"));
    if (server.size() > 63) server.resize(plat::GbkTruncateLength(server, 63));
    Label9->setText(FromGbk(server));
    char date[64];
    // Splits yyyymmdd by decimal places: 20261231 / 10000 = 2026, 1231 / 100 = 12 and 20261231 %
    // 100 = 31. An Expiry of 0 prints as 0000年00月00日.
    std::snprintf(date, sizeof date, "%04u年%02u月%02u日", Expiry / 10000, Expiry % 10000 / 100,
                  Expiry % 100);
    Label8->setText(U(date));
    for (QLabel* l : {Label7, Label8, Label9})
        l->adjustSize();
}

void TAboutBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(0, 0, width(), 54, Qt::white);
    p.setPen(QColor(172, 168, 153));
    p.drawLine(0, 52, width(), 52);
    if (Label1->text().isEmpty()) return;
    QFont f(U("楷体_GB2312"));
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::blue);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(QRect(Label1->x(), Label1->y(), width() - Label1->x(), 30), Qt::AlignLeft | Qt::AlignTop,
               Label1->text());
}

Trighrbox::Trighrbox(QWidget* owner) : QDialog(owner) {
    setWindowTitle(U("关于"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFixedSize(418, 267);
    setFont(QFont(U("宋体"), 9));
    auto* banner = new QLabel(this);
    banner->setGeometry(0, 0, 418, 80);
    QImage image(QString::fromStdString(plat::ResolvePath(".\\about.bmp")));
    if (image.isNull()) {
        // A plain banner: the product's name on the brand's colours.
        image = QImage(418, 80, QImage::Format_RGB32);
        image.fill(QColor(24, 44, 84));
        QPainter p(&image);
        p.setPen(QColor(240, 200, 90));
        QFont f(U("宋体"));
        f.setPixelSize(24);
        f.setBold(true);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, U(kProduct));
    }
    // scaled ignores the aspect ratio by default, so an about.bmp of another size is stretched to
    // fill 418 by 80.
    banner->setPixmap(QPixmap::fromImage(image.scaled(418, 80)));
    At(this, U("品牌: 檀舟智析"), 20, 90);
    At(this, U(kProduct), 20, 108);
    At(this, U(kRecordNumber), 20, 126);
    At(this, U("版本: "), 20, 146);
    const QString version = QString::fromStdString(FormatProgramVersion(ProgramVersionNumber));
    // The href only makes the text a link: the handler ignores it and opens the address that
    // UpdateLogAddress builds.
    Label10 = At(this, QStringLiteral("<a href=\"log\" style=\"color:blue\">%1</a>").arg(version), 56, 146);
    Label10->setCursor(Qt::PointingHandCursor);
    // The version opens the update log of this version.
    QObject::connect(Label10, &QLabel::linkActivated, this, [this] { OpenAddress(UpdateLogAddress()); });
    Label10->adjustSize();
    // Placed from the width of the version label, so that label has to be sized first: a version
    // 60 pixels wide puts this one at 56 + 60 + 4 = 120.
    Label11 = At(this, U("（交易）"), Label10->x() + Label10->width() + 4, 146);
    At(this, U(kCompany), 20, 168);
    At(this, U(kRights), 20, 186);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(20, 208, 378, 2);
    At(this, U("网址:"), 20, 232);
    // The web address opens in the browser; nothing but a web address is opened.
    Label8 =
        At(this, QStringLiteral("<a href=\"site\" style=\"color:blue\">%1</a>").arg(U(kWebSite)), 56, 232);
    Label8->setCursor(Qt::PointingHandCursor);
    QObject::connect(Label8, &QLabel::linkActivated, this, [this] { OpenAddress(kWebSite); });
    auto* ok = new controls::TXPButton(U("确定"), this);
    ok->setGeometry(328, 228, 70, 22);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void Trighrbox::OpenAddress(const std::string& address) {
    if (!plat::OpenUrl(address))
        plat::MessageBox(plat::WindowFromWidget(this), "无法启动浏览器。  ", plat::kTitleError,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
}

// The number is appended with no separator, so a configured base has to end where it belongs: a
// base ending in ?v= and version number 512 give ?v=512. The 511 limit applies to the base alone,
// before the number is added.
std::string Trighrbox::UpdateLogAddress() {
    std::string base = plat::IniReadString("UserInfo", "UpdateLog", kUpdateLog,
                                           plat::ResolvePath("..\\cfg\\UserSetting.ini"));
    if (base.size() > 511) base.resize(511);
    return base + std::to_string(ProgramVersionNumber);
}
