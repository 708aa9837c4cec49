// Server list and proxy settings dialog.
#include "Quotenetwork.h"

#include "controls/Controlpack.h"
#include "foundation/SettingDefaults.h"
#include "network/NetConfig.h"
#include "network/PasswordStore.h"
#include "network/ServerList.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

namespace {
// Edits the server list and proxy settings in a dialog, with a smaller dialog for a single server.
// The entries_ array is the working copy, and row i of the list widget shows entries_[i], so
// insertions and deletions must change both along with count_. The constructor loads everything
// from the ini files, and edits stay in memory until OK. OK runs XPButton2Click for the list and
// settings, then done(1) for the speeds, while Cancel writes nothing. Speed test threads report
// through a window message that WndProc turns into row updates.
void CopyMax(char* dst, size_t size, const std::string& src) {
    // Zeroing the whole field removes leftovers of a longer earlier text and supplies the
    // terminator. The size must be at least 1, since size - 1 is unsigned.
    std::memset(dst, 0, size);
    // At most size - 1 bytes are copied: a 40-byte source in a 32-byte field keeps its first 31
    // bytes.
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}
// The limit set here counts characters, while the server records hold bytes, so CopyMax still
// makes the final cut after conversion.
QLineEdit* Edit(QWidget* parent, int x, int y, int w, int maxLen) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, w, 22);
    e->setMaxLength(maxLen);
    return e;
}
} // namespace

// The modify flag changes only the title. ModifyClick fills the fields itself, replacing the
// defaults set here.
TForm_AddSrv::TForm_AddSrv(QWidget* owner, bool modify) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(modify ? "修改服务器" : "新增服务器"));
    setFixedSize(320, 200);
    (new QLabel(QString::fromUtf8("服务器名称 ( 如: 电信主站 ):"), this))->setGeometry(10, 8, 300, 20);
    name = Edit(this, 10, 30, 300, 31);
    telecom = new QRadioButton(QString::fromUtf8("电信"), this);
    telecom->setGeometry(10, 60, 80, 20);
    telecom->setChecked(true);
    netcom = new QRadioButton(QString::fromUtf8("网通"), this);
    netcom->setGeometry(100, 60, 80, 20);
    (new QLabel(QString::fromUtf8("地址:"), this))->setGeometry(10, 90, 40, 20);
    address = Edit(this, 50, 90, 260, 253);
    (new QLabel(QString::fromUtf8("端口:"), this))->setGeometry(10, 120, 40, 20);
    port = Edit(this, 50, 120, 80, 5);
    port->setText("13792");
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(130, 160, 80, 26);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(220, 160, 80, 26);
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Callers act only on result 1, so 2 leaves their data as it was.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

// Tests the name before the address, so with both empty only the name is reported. On an error the
// dialog stays open with the input kept.
void TForm_AddSrv::Button1Click() {
    const char* error = name->text().isEmpty()      ? "服务器名称不能为空。  "
                        : address->text().isEmpty() ? "服务器地址不能为空。  "
                                                    : nullptr;
    if (error) {
        plat::MessageBox(plat::WindowFromWidget(this), error, "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    done(1);
}

TQuoteNetworkDlg::TQuoteNetworkDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("网络设置"));
    setFixedSize(640, 330);
    // Speed test threads need a window handle to report to, and WndProc receives what they send.
    handle_ = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t m, plat::WParam w, plat::LParam l) {
        return WndProc(m, w, l);
    });
    list_ = new QListWidget(this);
    list_->setGeometry(10, 10, 300, 240);
    list_->setStyleSheet("font-family: monospace;");
    int x = 10;
    for (const char* caption : {"添加", "修改", "删除", "测速"}) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setGeometry(x, 258, 70, 26);
        x += 76;
        if (std::strcmp(caption, "添加") == 0)
            connect(b, &QPushButton::clicked, this, [this] { AddClick(); });
        if (std::strcmp(caption, "修改") == 0)
            connect(b, &QPushButton::clicked, this, [this] { ModifyClick(); });
        if (std::strcmp(caption, "删除") == 0)
            connect(b, &QPushButton::clicked, this, [this] { DeleteSelected(); });
        if (std::strcmp(caption, "测速") == 0) {
            // This button is kept in a member because its caption switches between start and stop.
            speedButton_ = b;
            connect(b, &QPushButton::clicked, this, [this] { SpeedClick(); });
        }
    }
    auto* group = new QGroupBox(QString::fromUtf8(" 代理服务器 "), this);
    group->setGeometry(320, 10, 310, 240);
    useProxy = new QCheckBox(QString::fromUtf8("使用代理服务器"), group);
    useProxy->setGeometry(10, 20, 200, 20);
    http = new QRadioButton("HTTP", group);
    http->setGeometry(10, 46, 70, 20);
    socks5 = new QRadioButton("SOCKS 5", group);
    socks5->setGeometry(90, 46, 90, 20);
    socks4 = new QRadioButton("SOCKS 4", group);
    socks4->setGeometry(190, 46, 90, 20);
    (new QLabel(QString::fromUtf8("地址:"), group))->setGeometry(10, 76, 40, 20);
    proxyAddress = Edit(group, 50, 76, 160, 253);
    (new QLabel(QString::fromUtf8("端口:"), group))->setGeometry(216, 76, 36, 20);
    proxyPort = Edit(group, 252, 76, 50, 5);
    proxyPort->setText("1080");
    certUser = new QCheckBox(QString::fromUtf8("代理需要身份验证"), group);
    certUser->setGeometry(10, 106, 200, 20);
    (new QLabel(QString::fromUtf8("用户名:"), group))->setGeometry(10, 134, 60, 20);
    proxyUser = Edit(group, 70, 134, 160, 32);
    (new QLabel(QString::fromUtf8("密码:"), group))->setGeometry(10, 162, 60, 20);
    proxyPassword = Edit(group, 70, 162, 160, 32);
    controls::SetPasswordChar(proxyPassword, '*');
    relay = new QCheckBox(QString::fromUtf8("使用绿色通道"), group);
    relay->setGeometry(10, 196, 200, 20);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(450, 292, 80, 28);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(540, 292, 80, 28);
    connect(ok, &QPushButton::clicked, this, [this] {
        XPButton2Click();
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    // The clicked signal follows user action and not setChecked, so the constructor has to call
    // UpdateProxyControls itself after loading the settings.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{useProxy, http, socks5, socks4})
        connect(b, &QAbstractButton::clicked, this, [this] { UpdateProxyControls(); });
    connect(certUser, &QAbstractButton::clicked, this, [this] {
        proxyUser->setEnabled(certUser->isChecked());
        proxyPassword->setEnabled(certUser->isChecked());
    });

    const std::string ini = NetServerIni(), user = NetUserServerIni();
    timer1_.setSingleShot(true);
    // The setting is in seconds and the timer takes milliseconds, so 8 becomes 8000. It is read
    // once, when the dialog is built.
    timer1_.setInterval(ReadSetting(kSpeedTestTimeout, ini) * 1000);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        run_.Stop();
        speedButton_->setText(QString::fromUtf8("测速"));
    });
    // The count must be known before rows are written, because WriteRow derives its column width
    // from it.
    count_ = ReadServerList(ini, entries_);
    ReadSpeeds(ini, entries_, count_);
    bool anyRelay = false;
    for (int i = 0; i < count_; ++i) {
        // WriteRow fills an existing item, so an empty one is added first.
        list_->addItem(QString());
        WriteRow(i);
        anyRelay = anyRelay || entries_[i].relayServer[0];
    }
    // The option appears only if at least one listed server has a relay server entered.
    relay->setVisible(anyRelay);
    proxyAddress->setText(QString::fromStdString(ReadSetting(kProxyAddress, user)));
    proxyUser->setText(
        QString::fromStdString(plat::GbkToUtf8(ReadSetting(kProxyUser, user))));
    // Starting from zeros means a read that stores nothing leaves an empty password. The buffer is
    // wiped once the edit box has its text.
    char pw[64] = {};
    NetReadPassword("ProxyServer", "Password", user, pw, sizeof(pw));
    proxyPassword->setText(QString::fromUtf8(pw));
    WipeSecret(pw, sizeof(pw));
    proxyPort->setText(QString::number(ReadSetting(kProxyPort, user)));
    certUser->setChecked(ReadSetting(kProxyCertUser, user) != 0);
    // Stored values are 0 for no proxy, 1 for SOCKS 5 and 2 for SOCKS 4; other values select HTTP,
    // which XPButton2Click writes as 3. With 0 no type is selected, and UpdateProxyControls picks
    // HTTP when the proxy is switched on.
    int use = ReadSetting(kUseProxy, user);
    useProxy->setChecked(use != 0);
    (use == 1 ? socks5 : use == 2 ? socks4 : http)->setChecked(use != 0);
    UpdateProxyControls();
    relay->setChecked(ReadSetting(kUseRelay, user) != 0);
}

TQuoteNetworkDlg::~TQuoteNetworkDlg() {
    // The threads report to handle_, so they are stopped before it is destroyed.
    run_.Stop();
    plat::DestroyWindow(handle_);
}

int TQuoteNetworkDlg::CurrentRow() const {
    return list_->currentRow();
}

void TQuoteNetworkDlg::SelectRow(int i) {
    list_->setCurrentRow(i);
}

// Rewrites row i from entries_[i]; both must exist. A negative speed marks a test still pending
// and gives the testing text. The doubled percent signs survive a first formatting pass: with 24
// filled in, the pattern turns into "%s%24s正在测试", ready for a second pass.
void TQuoteNetworkDlg::WriteRow(int i) {
    int width = count_ > 5 ? 24 : 26;
    std::string row = entries_[i].speed < 0 ? FormatTesting(entries_[i].company, width, "%%s%%%ds正在测试")
                                            : FormatSpeedResult(entries_[i].company, entries_[i].speed, width,
                                                                kSettingsPatterns);
    // Names stay in GBK in the entries and are converted only for display.
    list_->item(i)->setText(QString::fromStdString(plat::GbkToUtf8(row)));
}

void TQuoteNetworkDlg::UpdateProxyControls() {
    bool on = useProxy->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{http, socks5, socks4, proxyAddress, proxyPort})
        w->setEnabled(on);
    // Switching the proxy on with no type chosen falls back to HTTP, so a type is always selected
    // while the proxy is in use.
    if (on && !http->isChecked() && !socks5->isChecked() && !socks4->isChecked()) http->setChecked(true);
    if (socks4->isChecked()) certUser->setChecked(false); // SOCKS 4 carries no password
    certUser->setEnabled(on && !socks4->isChecked());
    // Evaluated after the two statements above, which may have cleared or disabled the check box;
    // the credential fields need it both enabled and checked.
    bool creds = certUser->isEnabled() && certUser->isChecked();
    proxyUser->setEnabled(creds);
    proxyPassword->setEnabled(creds);
}

// Inserts before the current row, or at the top when nothing is selected, and returns false when
// the array is full. Fields not set from the arguments are taken over from the entry previously at
// that position.
bool TQuoteNetworkDlg::InsertServer(const std::string& gbkName, const std::string& address, uint16_t port,
                                    int network) {
    if (count_ >= kMaxServers) return false;
    int at = CurrentRow() < 0 ? 0 : CurrentRow();
    ServerEntry keep = entries_[at];
    // Shifts the tail up by one: with 3 entries and at = 1, entries 1 and 2 move to 2 and 3. The
    // capacity test above guarantees the extra slot.
    std::memmove(&entries_[at + 1], &entries_[at], sizeof(ServerEntry) * static_cast<size_t>(count_ - at));
    ServerEntry& e = entries_[at];
    // In an empty list there is no entry to copy from, so the new one starts blank.
    e = at < count_ ? keep : ServerEntry{};
    CopyMax(e.company, sizeof(e.company), gbkName);
    CopyMax(e.address, sizeof(e.address), address);
    e.port = port;
    e.network = static_cast<uint16_t>(network);
    e.speed = 0;
    // The count goes up and the item is inserted before WriteRow, which relies on both.
    ++count_;
    list_->insertItem(at, QString());
    WriteRow(at);
    list_->setCurrentRow(at);
    return true;
}

void TQuoteNetworkDlg::AddClick() {
    // Tested before the form opens, so the user doesn't fill it in for a list that is already
    // full.
    if (count_ >= kMaxServers) return;
    TForm_AddSrv form(this, false);
    plat::PlaceClearOfOwner(&form);
    if (form.exec() != 1) return;
    InsertServer(plat::Utf8ToGbk(form.name->text().toStdString()), form.address->text().toStdString(),
                 static_cast<uint16_t>(form.port->text().toUInt()), form.telecom->isChecked() ? 1 : 2);
}

// The form works on copies of the fields, so the entry changes only after it closes with 1. The
// speed and the remaining fields are kept.
void TQuoteNetworkDlg::ModifyClick() {
    int row = CurrentRow();
    if (row < 0 || row >= count_) return;
    ServerEntry& e = entries_[row];
    TForm_AddSrv form(this, true);
    form.name->setText(QString::fromStdString(plat::GbkToUtf8(e.company)));
    form.address->setText(e.address);
    form.port->setText(QString::number(e.port));
    (e.network == 2 ? form.netcom : form.telecom)->setChecked(true);
    plat::PlaceClearOfOwner(&form);
    if (form.exec() != 1) return;
    CopyMax(e.company, sizeof(e.company), plat::Utf8ToGbk(form.name->text().toStdString()));
    CopyMax(e.address, sizeof(e.address), form.address->text().toStdString());
    e.port = static_cast<uint16_t>(form.port->text().toUInt());
    // A network value other than 2 was shown as 电信, so confirming the form unchanged stores 1 for
    // it.
    e.network = form.telecom->isChecked() ? 1 : 2;
    WriteRow(row);
}

void TQuoteNetworkDlg::DeleteSelected() {
    int row = CurrentRow();
    if (row < 0 || row >= count_) return;
    if (plat::MessageBox(handle_, "删除选中的服务器？  ", "提示", plat::MB_YESNO | plat::MB_TOPMOST) !=
        plat::IDYES)
        return;
    // Closes the gap: with 4 entries and row 1, the 2 entries behind it move down. For the last
    // row the length is zero.
    std::memmove(&entries_[row], &entries_[row + 1],
                 sizeof(ServerEntry) * static_cast<size_t>(count_ - row - 1));
    --count_;
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete list_->takeItem(row);
    // The same index now holds the following entry; after the last row was deleted, the selection
    // goes to the top.
    if (count_ > 0) list_->setCurrentRow(row < count_ ? row : 0);
}

void TQuoteNetworkDlg::SpeedClick() {
    // Must be read before Stop, which empties the thread list that Running tests. A click during a
    // test therefore only ends it.
    bool wasRunning = run_.Running();
    run_.Stop();
    timer1_.stop();
    speedButton_->setText(QString::fromUtf8("测速"));
    if (wasRunning) return;
    run_.Start(handle_, entries_, count_, CurrentRow());
    // Start has set the speeds to -1, so the rows are redrawn with the testing text.
    for (int i = 0; i < count_; ++i)
        WriteRow(i);
    speedButton_->setText(QString::fromUtf8("停止"));
    if (count_ > 0) timer1_.start();
}

// The first parameter carries the measured value, converted back to signed, and the second the
// row. The selection follows the best row so far as results arrive.
plat::LResult TQuoteNetworkDlg::WndProc(uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg != WM_SPEEDTEST_RESULT) return 0;
    int row = static_cast<int>(l);
    bool last = run_.OnResult(entries_, count_, static_cast<int>(static_cast<intptr_t>(w)), row);
    if (row >= 0 && row < count_) WriteRow(row);
    if (run_.BestRow() >= 0 && run_.BestRow() < count_) list_->setCurrentRow(run_.BestRow());
    if (last) {
        timer1_.stop();
        // Finished threads stay in the run until Stop clears them; without this the next click
        // would count as stopping a test.
        run_.Stop();
        speedButton_->setText(QString::fromUtf8("测速"));
    }
    return 0;
}

void TQuoteNetworkDlg::XPButton2Click() {
    const std::string ini = NetServerIni(), user = NetUserServerIni();
    WriteServerList(ini, entries_, count_);
    plat::IniWriteString("ProxyServer", "VerirEde", relay->isChecked() ? "1" : "0", user);
    // With the proxy off only the switch is written, so the stored address, user and password are
    // there when it is turned on again.
    if (!useProxy->isChecked()) {
        plat::IniWriteString("ProxyServer", "UseProxy", "0", user);
        return;
    }
    int type = socks5->isChecked() ? 1 : socks4->isChecked() ? 2 : 3;
    plat::IniWriteInt("ProxyServer", "UseProxy", type, user);
    plat::IniWriteString("ProxyServer", "Address", proxyAddress->text().left(127).toStdString().c_str(),
                         user);
    plat::IniWriteString("ProxyServer", "UserName",
                         plat::Utf8ToGbk(proxyUser->text().left(127).toStdString()).c_str(), user);
    std::string pw = proxyPassword->text().left(127).toStdString();
    // If the protected write fails, an empty password is stored instead of the plain text or the
    // previous value. The local copy is wiped either way.
    if (!WriteProtectedPassword("ProxyServer", "Password", pw, user))
        plat::IniWriteString("ProxyServer", "Password", "", user);
    WipeSecret(pw.data(), pw.size());
    plat::IniWriteInt("ProxyServer", "Port", proxyPort->text().toInt(), user);
    plat::IniWriteString("ProxyServer", "CertUser", certUser->isChecked() ? "1" : "0", user);
}

void TQuoteNetworkDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // SetSelectedIndex only stores a number; it reaches the list here, and an index outside the
    // list is ignored.
    if (selected_ >= 0 && selected_ < count_) list_->setCurrentRow(selected_);
}

// Closing paths such as Esc also come through here, so the test is stopped and the selection kept
// for GetSelectedIndex whatever the result. Speeds are saved only for 1.
void TQuoteNetworkDlg::done(int r) {
    run_.Stop();
    timer1_.stop();
    selected_ = CurrentRow();
    if (r == 1) WriteSpeeds(NetServerIni(), entries_, count_);
    QDialog::done(r);
}
