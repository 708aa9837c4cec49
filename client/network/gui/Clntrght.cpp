// The login window and RunLogin.
#include "Clntrght.h"

#include "Quotenetwork.h"
#include "Srvspdtestdialog.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpimgedit.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketData.h"
#include "network/AccountVerify.h"
#include "network/HttpGet.h"
#include "network/InfoDownloads.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/PasswordStore.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

using controls::TCustomImageList;
using controls::TXPButton;
using controls::TXPCheckBox;
using controls::TXPImgEdit;

namespace {

// The login thread's question whether to start the updater for a newer version (wParam the newest version,
// lParam the local one); the answer 1 is yes.
constexpr uint32_t WM_ASK_UPDATE = plat::WM_USER + 1713;

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}
QString G(const char* gbk) {
    return Q(plat::GbkToUtf8(gbk));
}
std::string U(const QString& s) {
    return s.toUtf8().toStdString();
}

// Indexed by the step number of WM_LOGIN_STEP. The handler in WndProc has the count of 14 written
// into its range check, so a text added here needs that number changed too.
const char* const kStepTexts[] = {
    "提示: 更新市场设置",     "提示: 更新mkinfo.cfg",   "提示: 更新配置文件列表",
    "提示: 更新夏令时设置",   "提示: 更新节假日设置",   "提示: 更新非默认工作日设置",
    "提示: 更新国外期货设置", "提示: 更新外汇汇率",     "提示: 更新沪深300指标权重",
    "提示: 更新市场显示列表", "提示: 更新市场扩展设置", "提示: 更新夜盘周末设置",
    "提示: 更新板块设置",     "提示: 更新债券信息",
};

// The new-pass flag of the change-server link lives as long as the process.
bool g_newPass = true;

// The window's own ground when no picture replaces it: a blue band along the top, a light body below.
const QColor kBandTop(38, 102, 138), kBandBottom(70, 150, 196), kBody(244, 248, 251);
constexpr int kBandHeight = 140;

// The image lists of the controls, lists 1 to 6: the size of their pictures and how many they hold (the
// pictures are the whole faces of the controls).
struct ImageListShape {
    // count is also the number of files LoadImageLists demands: one missing picture discards the
    // whole list.
    int width, height, count;
};
// Entry k belongs to the files ImgList<k+1>_<i>.bmp. In order they serve the login button, the
// settings and offline buttons (three pictures each), minimise, close, the check boxes and the
// edits.
constexpr ImageListShape kImageLists[6] = {{180, 32, 3}, {70, 22, 6}, {26, 22, 3},
                                           {26, 22, 3},  {14, 14, 4}, {180, 24, 4}};
// Zero-based, so 5 is the sixth list, the only one that gets drawn pictures when files are
// missing.
constexpr int kEditList = 5;
// Where the edits' text starts: inside the pictures' frame.
constexpr int kEditTextLeft = 3;

// The edits' pictures when the folder has none: a white field in a frame, by state (normal, hot,
// disabled, editing); without pictures an image edit would show nothing.
void AddPlainEditPictures(TCustomImageList* list) {
    // The order must match the picture numbers LoadImageLists gives the edits: 0 normal, 1 hover,
    // 2 disabled, 3 editing.
    const QColor frames[4] = {QColor(127, 157, 185), QColor(90, 140, 190), QColor(190, 198, 206),
                              QColor(38, 102, 138)};
    for (int i = 0; i < 4; ++i) {
        QImage face(list->Width(), list->Height(), QImage::Format_RGB32);
        face.fill(i == 2 ? QColor(236, 240, 243) : QColor(Qt::white));
        QPainter p(&face);
        p.setPen(frames[i]);
        // A one-pixel pen draws the right and bottom edges at x + width and y + height, hence the
        // minus one that keeps them inside the picture.
        p.drawRect(0, 0, face.width() - 1, face.height() - 1);
        // The painter has to let go of the image before the list takes it.
        p.end();
        list->Add(face);
    }
}

// Cuts src to size - 1 bytes and zeroes the remainder, so dst is terminated and keeps nothing of a
// longer earlier value; size 12 keeps 11 bytes. size must be at least 1.
void CopyMax(char* dst, size_t size, const std::string& src) {
    std::memset(dst, 0, size);
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

} // namespace

// Builds the controls first, then the connections and timers, and only then calls FormCreate and
// FormShow, which fill those controls. A reconnect window differs: it does not ask about updates,
// cannot be minimised and cannot go offline.
TClientRight::TClientRight(QWidget* owner, bool reconnect) : QDialog(owner), reconnect_(reconnect) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromUtf8("连接至服务器"));
    setFixedSize(730, 410);
    // The login thread gets only this handle; what it sends arrives in WndProc on the window's
    // thread, where widgets may be touched.
    handle_ = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t m, plat::WParam w, plat::LParam l) {
        return WndProc(m, w, l);
    });
    if (!reconnect_) {
        // A newer version on the server: the login thread asks the user here, on the window's thread, and
        // waits for the answer before it starts the updater.
        const plat::WndHandle self = handle_;
        // The callback holds the handle by value and not the window, and only the answer 1 counts
        // as consent. The destructor takes it back.
        SetUpdateConsent([self](uint32_t newest, uint32_t local) {
            return plat::SendMessage(self, WM_ASK_UPDATE, newest, local) == 1;
        });
    }

    auto* title = new QLabel(QString::fromUtf8("檀舟智析  期货行情"), this);
    title->setGeometry(40, 60, 400, 40);
    title->setStyleSheet("color: white; font-size: 26px; font-weight: bold;");

    auto button = [this](const char* caption, int x, int y, int w, int h) {
        auto* b = new TXPButton(QString::fromUtf8(caption), this);
        b->setGeometry(x, y, w, h);
        // Reached by Tab but not by a click, so pressing a button leaves the keyboard focus in the
        // edit being typed in.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    settingsButton_ = button("配置", 524, 4, 70, 22);
    offlineButton_ = button("脱机浏览", 598, 4, 70, 22);
    minimiseButton_ = button("_", 672, 4, 26, 22);
    closeButton_ = button("×", 700, 4, 26, 22);

    auto* userLabel = new QLabel(QString::fromUtf8("用户名"), this);
    userLabel->setGeometry(420, 150, 60, 24);
    userEdit_ = new TXPImgEdit(this);
    userEdit_->setGeometry(480, 150, 180, 24);
    userEdit_->setMaxLength(15);
    auto* passLabel = new QLabel(QString::fromUtf8("密  码"), this);
    passLabel->setGeometry(420, 184, 60, 24);
    passEdit_ = new TXPImgEdit(this);
    passEdit_->setGeometry(480, 184, 180, 24);
    passEdit_->setMaxLength(11);
    passEdit_->setEchoMode(QLineEdit::Password);
    passEdit_->SetPasswordChar('*');
    rememberBox_ = new TXPCheckBox(QString::fromUtf8("记住登录名和密码"), this);
    rememberBox_->setGeometry(480, 216, 180, 20);
    downEachBox_ = new TXPCheckBox(QString::fromUtf8("更新证券市场代码"), this);
    downEachBox_->setGeometry(480, 240, 180, 20);
    loginButton_ = button("登    录", 480, 272, 180, 32);

    list_ = new QListWidget(this);
    list_->setGeometry(40, 150, 330, 180);
    list_->setStyleSheet("QListWidget { background: rgb(255,252,209); font-family: monospace; }");
    speedLink_ = new QPushButton(QString::fromUtf8("测速"), this);
    changeLink_ = new QPushButton(QString::fromUtf8("换台"), this);
    for (QPushButton* link : {speedLink_, changeLink_}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(
            "QPushButton { color: rgb(8,130,191); border: none; text-decoration: underline; }");
    }
    speedLink_->setGeometry(40, 334, 40, 20);
    changeLink_->setGeometry(90, 334, 40, 20);

    statusLabel_ = new QLabel(this);
    statusLabel_->setGeometry(12, 380, 700, 22);

    connect(loginButton_, &QPushButton::clicked, this, [this] { Button1Click(loginButton_); });
    connect(settingsButton_, &QPushButton::clicked, this, [this] { SettingsClick(); });
    connect(offlineButton_, &QPushButton::clicked, this, [this] { OfflineClick(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { done(LOGIN_QUIT); });
    connect(minimiseButton_, &QPushButton::clicked, this, [this] {
        if (!reconnect_) showMinimized();
    });
    connect(speedLink_, &QPushButton::clicked, this, [this] { SpeedTestClick(); });
    connect(changeLink_, &QPushButton::clicked, this, [this] { LabelOptionClick(); });
    // savePass_ follows the box from here on; SelectServer sets the box from savePass_, which
    // passes through this handler without changing the value.
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) { savePass_ = on; });
    connect(downEachBox_, &QCheckBox::toggled, this, [](bool on) {
        ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "DownEach", on ? 1 : 0);
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) {});

    // The connection time-out. The 5000 ms are only a starting value: WM_LOGIN_CONNECTING starts
    // the timer with the LoginTimeout setting.
    timer1_.setSingleShot(true);
    timer1_.setInterval(5000);
    connect(&timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
    timer2_.setSingleShot(true);
    connect(&timer2_, &QTimer::timeout, this, [this] { Timer2Timer(); });
    // Drives the moving dots behind the status text while a login runs.
    timer3_.setInterval(250);
    connect(&timer3_, &QTimer::timeout, this, [this] { Timer3Timer(); });

    // FormCreate writes into controls and reads settings, so it has to come after every control
    // exists; FormShow then selects the user name that FormCreate put in.
    FormCreate();
    FormShow();
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

// The thread ends before the handle it posts to is destroyed, and the update question that
// captured the handle is withdrawn in between.
TClientRight::~TClientRight() {
    StopThread(false);
    if (!reconnect_) SetUpdateConsent(nullptr);
    plat::DestroyWindow(handle_);
}

// Loads pictures, account library and stored credentials in an order that matters: the library
// decides whether a stored password is read at all, and the credentials are migrated before the
// user's file is read.
void TClientRight::FormCreate() {
    if (plat::FileExists(".\\logo.bmp")) background_.load(Q(plat::ResolvePath(".\\logo.bmp")));
    // Loaded second, so this picture replaces logo.bmp when both files exist.
    if (plat::FileExists(".\\images\\login\\Img1.bmp"))
        background_.load(Q(plat::ResolvePath(".\\images\\login\\Img1.bmp")));
    LoadImageLists();
    libraryLoaded_ = AccountLibrary::Load();
    if (libraryLoaded_) {
        rememberBox_->setText(QString::fromUtf8("保存用户名"));
        // A library that loads but lacks its check function is remembered here; Button1Click then
        // refuses to log in.
        verifyMissing_ = AccountLibrary::Verify() == nullptr;
    }
    // With the library loaded it checks the user's account, and the info login carries the installation's
    // service account instead of the user's.
    SetServiceAccountMode(libraryLoaded_);
    {
        // Showing the stored choice stores nothing; only the user's own click writes it.
        const QSignalBlocker quiet(downEachBox_);
        downEachBox_->setChecked(ConfigureMgr::Instance()->GetInt(kDownEach) ==
                                 1);
    }
    MigrateCredentials();
    const std::string user = NetUserServerIni();
    CopyMax(user_, sizeof(user_), ReadSetting(kLoginUser, user));
    // With the library loaded no stored password is read, and SelectServer leaves the password
    // edit empty.
    if (!libraryLoaded_) NetReadPassword("Server", "Password", user, password_, sizeof(password_));
    savePass_ = plat::IniReadInt("Server", "SavePass", 1, user) != 0;
    ReadList();
    int last = ReadSetting(kLastServer, NetServerIni());
    // The cast turns a negative index into a huge one, so a single comparison covers both ends: -1
    // and any row past the list fall back to row 0. With no servers SelectServer ignores the 0.
    SelectServer(static_cast<unsigned>(last) < static_cast<unsigned>(count_) ? last : 0);
}

// Loads the six picture lists and hands them to the controls. A list is all or nothing, so that no
// control is left with a picture for only some of its states; a null entry in imageLists_ means
// the control keeps its own look.
void TClientRight::LoadImageLists() {
    const std::string folder = ".\\images\\login";
    const bool shipped = plat::DirectoryExists(folder);
    for (int k = 0; k < 6; ++k) {
        const ImageListShape& shape = kImageLists[k];
        auto* list = new TCustomImageList(shape.width, shape.height, this);
        // A list lacking a picture (no file, an empty or unreadable one) is not used: its controls keep
        // their own look.
        bool whole = shipped;
        for (int i = 0; whole && i < shape.count; ++i) {
            const std::string file =
                folder + "\\ImgList" + std::to_string(k + 1) + "_" + std::to_string(i) + ".bmp";
            // Stays null for a missing file as well as for one that cannot be read, so the one
            // test below covers both.
            QImage picture;
            if (plat::FileExists(file)) picture.load(Q(plat::ResolvePath(file)));
            if (picture.isNull()) whole = false;
            else list->Add(picture);
        }
        if (!whole && k == kEditList) {
            // The list may already hold some of the pictures; starting afresh keeps the plain ones
            // at numbers 0 to 3.
            delete list;
            list = new TCustomImageList(shape.width, shape.height, this);
            AddPlainEditPictures(list);
            whole = true;
        }
        if (!whole) {
            // Deleting the list also removes it from this window's children, so it is not deleted
            // a second time later.
            delete list;
            list = nullptr;
        }
        imageLists_[k] = list;
    }
    // Captions over the pictures read in white; minimise and close show their signs in the pictures.
    auto pictured = [](TXPButton* b, TCustomImageList* list, int first) {
        // Takes three pictures from first on for normal, hover and pressed; disabled reuses the
        // normal one. The second list therefore serves settings from 0 and offline from 3.
        b->SetImages(list);
        b->SetImageNormal(first);
        b->SetImageHover(first + 1);
        b->SetImageDown(first + 2);
        b->SetImageDisable(first);
        QPalette white = b->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        b->setPalette(white);
    };
    if (TCustomImageList* l = imageLists_[0]) pictured(loginButton_, l, 0);
    if (TCustomImageList* l = imageLists_[1]) {
        pictured(settingsButton_, l, 0);
        pictured(offlineButton_, l, 3);
    }
    if (TCustomImageList* l = imageLists_[2]) {
        pictured(minimiseButton_, l, 0);
        minimiseButton_->setText(QString());
    }
    if (TCustomImageList* l = imageLists_[3]) {
        pictured(closeButton_, l, 0);
        closeButton_->setText(QString());
    }
    if (TCustomImageList* l = imageLists_[4])
        for (TXPCheckBox* box : {rememberBox_, downEachBox_}) {
            // Pictures 0 and 1 are the unchecked box at rest and under the mouse, 2 and 3 the
            // checked one; pressed shares the hover picture and disabled the resting one.
            box->SetImages(l);
            box->SetImageNormal(0);
            box->SetImageHover(1);
            box->SetImageDown(1);
            box->SetImageDisable(0);
            box->SetImageChecked(2);
            box->SetImageCheckedHover(3);
            box->SetImageCheckedDown(3);
            box->SetImageCheckedDisable(2);
        }
    for (TXPImgEdit* edit : {userEdit_, passEdit_}) {
        // This entry is never null, because LoadImageLists draws the edits' pictures itself when
        // files are missing.
        edit->SetImages(imageLists_[kEditList]);
        edit->SetImageNormal(0);
        edit->SetImageHover(1);
        edit->SetImageDisable(2);
        edit->SetImageEditting(3);
        edit->SetClientRectLeft(kEditTextLeft);
        // Centres the text line: an edit 24 high with a 16-pixel font starts at 4. A font taller
        // than the edit starts at 0 instead of above it.
        edit->SetClientRectTop(std::max(0, (edit->height() - edit->fontMetrics().height()) / 2));
    }
    // The check boxes lay their captions' ground in the window's colour: make it the ground they stand on.
    QColor ground = kBody;
    if (!background_.isNull()) {
        const QImage picture = background_.toImage();
        const QPoint at = rememberBox_->geometry().topRight();
        // paintEvent stretches the picture over the window, so the window point is scaled to
        // picture pixels: x 659 of 730 in a picture 1460 wide reads pixel 1318. The clamp keeps
        // the point inside the picture.
        ground = picture.pixelColor(std::clamp(at.x() * picture.width() / width(), 0, picture.width() - 1),
                                    std::clamp(at.y() * picture.height() / height(), 0, picture.height() - 1));
    }
    QPalette body = palette();
    body.setColor(QPalette::Window, ground);
    setPalette(body);
}

// Moves the login and proxy settings from the program folder's file to the user's own, section by
// section, then seals passwords still in clear. Running it at every start is harmless: a section
// whose version is up to date is skipped.
void TClientRight::MigrateCredentials() {
    const std::string prog = NetServerIni(), user = NetUserServerIni();
    // A damaged file of the user's is kept as it is before the move writes into it.
    KeepDamagedServerIni(user);
    // What moves reaches the user's file in one write, before the program folder's copy is emptied in one.
    plat::IniEdit toUser(user), toProg(prog);
    // Keeps every value that passes through, passwords among them, so that they can be wiped
    // together at the end.
    std::vector<std::string> moved;
    auto migrate = [&](const char* section, std::initializer_list<std::pair<const char*, const char*>> keys) {
        int userVersion = plat::IniReadInt(section, "Version", 0, user);
        int progVersion = plat::IniReadInt(section, "Version", 0, prog);
        // A section moves when the user's file has no version or an older one than the program
        // folder's. User 1 against program 0 is skipped, user 1 against program 2 moves again.
        if (userVersion != 0 && userVersion >= progVersion) return;
        toUser.Write(section, "Version", "1");
        // A value of the program folder's copy moves; where it holds none (moved before), a value the
        // user's file holds stays, and the default goes only where there is none.
        for (const auto& [key, def] : keys) {
            moved.push_back(plat::IniReadString(section, key, "", prog));
            if (moved.back().empty()) {
                if (!plat::IniReadString(section, key, "", user).empty()) continue;
                moved.back() = def;
            }
            toUser.Write(section, key, moved.back().c_str());
            toProg.Write(section, key, "");
        }
    };
    migrate("Server", {{"UserName", ""}, {"Password", ""}, {"SavePass", "1"}});
    migrate("ProxyServer", {{"UseProxy", "0"},
                            {"Address", ""},
                            {"Port", "0"},
                            {"CertUser", "0"},
                            {"UserName", ""},
                            // An absent proxy password moves as an empty one, not as the password "0".
                            {"Password", ""},
                            {"VerirEde", "0"}});
    // The program folder keeps its copy when the user's file could not take it.
    if (toUser.Commit()) toProg.Commit();
    // Wiped only after both commits, when the values are no longer needed.
    for (std::string& v : moved)
        WipeSecret(v.data(), v.size());
    // Passwords an older version left in clear are sealed in place.
    MigrateClearPassword("Server", "Password", user);
    MigrateClearPassword("ProxyServer", "Password", user);
}

// The speeds are read into the entries just loaded, so the list comes first and the rows are built
// from both.
void TClientRight::ReadList() {
    count_ = ReadServerList(NetServerIni(), entries_);
    ReadSpeeds(NetServerIni(), entries_, count_);
    FillRows();
}

void TClientRight::FillRows() {
    // Clearing the list loses the selection, which SelectedRow and the login depend on, so the row
    // is remembered and set again if it still exists.
    int row = list_->currentRow();
    list_->clear();
    int width = count_ > 5 ? 25 : 27;
    for (int i = 0; i < count_; ++i)
        list_->addItem(
            G(FormatSpeedResult(entries_[i].company, entries_[i].speed, width, kSettingsPatterns).c_str()));
    if (row >= 0 && row < count_) list_->setCurrentRow(row);
}

// The server list and its links show only with the ShowServerList setting. Hidden or not, the list
// widget holds the selected server, so its rows are filled in either case.
void TClientRight::FormShow() {
    bool show = ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Debug", "ShowServerList", 0) != 0;
    list_->setVisible(show);
    speedLink_->setVisible(show);
    changeLink_->setVisible(show);
    // The keys go to the user name first, as after every login attempt.
    userEdit_->setFocus();
    userEdit_->selectAll();
    // One millisecond lets the constructor finish and the event loop start before Timer2Timer may
    // open the speed test dialog.
    timer2_.start(1);
}

void TClientRight::Timer2Timer() {
    const std::string ini = NetServerIni();
    int last = plat::IniReadInt("SpeedTest", "LastSpeedTestData", 0, ini);
    // AskSpeedTest 0 silences the reminder only when a test date is stored; with none the interval
    // below still decides.
    if (plat::IniReadInt("SpeedTest", "AskSpeedTest", 1, ini) == 0 && last != 0) return;
    // Strictly more than the interval: with 30 days, day 30 stays quiet and day 31 opens the test.
    if (DaysBetweenYmd(last, TodayYmd()) > plat::IniReadInt("SpeedTest", "TestIntervalDays", 30, ini))
        SpeedTestClick();
}

int TClientRight::SelectedRow() const {
    return list_->currentRow();
}

// Selecting a server also refills the edits from user_ and password_, replacing what was typed.
// With remembering off both are emptied, and with the account library the password always is. A
// row outside the list changes nothing.
void TClientRight::SelectServer(int row) {
    if (row < 0 || row >= count_ || row >= kMaxServers) return;
    list_->setCurrentRow(row);
    rememberBox_->setChecked(savePass_);
    userEdit_->setText(savePass_ ? G(user_) : QString());
    passEdit_->setText(savePass_ && !libraryLoaded_ ? G(password_) : QString());
    userEdit_->setTextMargins(kEditTextLeft + 2, 0, 0, 0);
    passEdit_->setTextMargins(kEditTextLeft + 2, 0, 0, 0);
    userEdit_->selectAll();
}

std::string TClientRight::UserName() const {
    return U(userEdit_->text());
}
std::string TClientRight::Password() const {
    return U(passEdit_->text());
}
bool TClientRight::RememberChecked() const {
    return rememberBox_->isChecked();
}
// EnableControls switches this button, so a disabled one means a login is running;
// RunLoginUnattended polls it to notice that the attempts are over.
bool TClientRight::LoginEnabled() const {
    return loginButton_->isEnabled();
}
void TClientRight::SetUserName(const std::string& utf8) {
    userEdit_->setText(Q(utf8));
}
void TClientRight::SetPassword(const std::string& utf8) {
    passEdit_->setText(Q(utf8));
}

int TClientRight::Box(const std::string& text, const std::string& title, uint32_t style) {
    return plat::MessageBox(handle_, text, title, style | plat::MB_TOPMOST);
}

// Starts one login attempt on the selected server. A sender marks a user's own click and builds a
// new order of servers to try; null, as OnAllFailed passes it, continues the existing order. The
// choice and the credentials are stored before the thread is started.
void TClientRight::Button1Click(QObject* sender) {
    int row = SelectedRow();
    if (row < 0 || row > 31) {
        Box("请先添加并选择服务器。  ", "提示", plat::MB_ICONINFORMATION);
        return;
    }
    if (libraryLoaded_ && verifyMissing_) {
        Box("文件 RVAccountDll.dll 不正确。  ", "提示", plat::MB_OK);
        return;
    }
    // Done before the slower steps so that a second click or Enter cannot start another login.
    // Each return after this point must enable the controls again.
    EnableControls(false);
    if (sender) tryOrder_.Build(entries_, count_, row);
    ServerEntry& e = entries_[row];
    ++e.attempts;
    const std::string prog = NetServerIni(), user = NetUserServerIni();
    // Each file is written once (and not at all when it already holds these values).
    plat::IniEdit toProg(prog), toUser(user);
    // The chosen server's addresses are committed to the program's file before the login thread is
    // created further down.
    toProg.WriteInt("RIGHT", "lastindex", row);
    toProg.Write("Server", "Address", e.address);
    toProg.WriteInt("Server", "Port", e.port);
    toProg.Write("Server", "LoginServer", e.loginServer);
    toProg.WriteInt("Server", "LoginPort", e.loginPort);
    toProg.Write("Server", "GC", e.relayServer);
    toProg.WriteInt("Server", "GCPort", e.relayPort);
    toProg.Commit();
    StartPickNewsServer();

    toUser.Write("Server", "SavePass", savePass_ ? "1" : "0");
    std::string gbkUser = plat::Utf8ToGbk(UserName()), gbkPass = plat::Utf8ToGbk(Password());
    // Both buffers are what SelectServer later puts back into the edits.
    CopyMax(user_, sizeof(user_), gbkUser);
    CopyMax(password_, sizeof(password_), gbkPass);
    toUser.Write("Server", "UserName", user_);
    // The login takes the typed password from memory; the file keeps it (sealed) only when the user
    // asked for it to be remembered.
    SetNetSessionPassword(libraryLoaded_ ? nullptr : password_);
    // With the account library the password is not kept in the file even when the box is ticked;
    // the box then covers the user name alone.
    const bool keepPassword = !libraryLoaded_ && savePass_;
    if (!keepPassword) toUser.Write("Server", "Password", "");
    plat::IniWriteBatch batch; // the user's file written once, with the sealed password
    toUser.Commit();
    // When the sealed password cannot be written, the key is emptied, so that no password from an
    // earlier login stays behind under the new user name.
    if (keepPassword && !WriteProtectedPassword("Server", "Password", password_, user))
        plat::IniWriteString("Server", "Password", "", user);
    batch.End();
    // The company-information service of the server's network.
    if (Steps().serverChosen) Steps().serverChosen(e.network);

    // The library's check comes before any thread exists, so a refusal only has to wipe the local
    // copy and free the controls.
    if (libraryLoaded_ && !VerifyAccount()) {
        WipeSecret(gbkPass.data(), gbkPass.size());
        EnableControls(true);
        return;
    }
    WipeSecret(gbkPass.data(), gbkPass.size());
    timer3_.start();
    // Ends the thread of an earlier attempt before its object is replaced by the new one.
    StopThread(false);
    thread_ = std::make_unique<LoginThread>(handle_, reconnect_);
    thread_->Start();
}

// Asks the account library about the typed credentials. A failure text or a negative code stops
// the login with a box, a positive code shows its message and goes on, and 0 goes on silently.
bool TClientRight::VerifyAccount() {
    AccountOutcome o =
        RunAccountCheck(AccountAction::Verify, plat::Utf8ToGbk(UserName()), plat::Utf8ToGbk(Password()), "");
    if (!o.failure.empty()) {
        Box(o.failure, "错误", plat::MB_ICONERROR);
        return false;
    }
    if (o.code < 0) {
        Box(plat::GbkToUtf8(o.message), "登录失败", plat::MB_ICONERROR);
        return false;
    }
    if (o.code > 0) Box(plat::GbkToUtf8(o.message), "提示", plat::MB_ICONINFORMATION);
    return true;
}

// Cancel or Stop, then the object is destroyed. thread_ is null afterwards, so further calls, such
// as the destructor's after done, return at once.
void TClientRight::StopThread(bool cancel) {
    if (!thread_) return;
    if (cancel)
        thread_->Cancel();
    else
        thread_->Stop();
    thread_.reset();
}

// Turns the login thread's messages into status texts, timer changes and the end of the dialog.
// The result matters only for WM_ASK_UPDATE, whose sender waits for it; everything else returns 0.
plat::LResult TClientRight::WndProc(uint32_t msg, plat::WParam w, plat::LParam l) {
    switch (msg) {
    case WM_LOGIN_FAILED: {
        // The message carries ownership of a text allocated with new[]; the unique_ptr frees it
        // however the case ends. A null or empty text shows the general error.
        std::unique_ptr<char[]> text(reinterpret_cast<char*>(w));
        StopThread(false);
        // The login is over: its connection time-out must not replace the reason shown.
        timer1_.stop();
        timer3_.stop();
        if (text && text[0])
            SetStatusText("提示: " + plat::GbkToUtf8(text.get()));
        else
            SetStatusText("提示: 出错");
        EnableControls(true);
        raise();
        // Posted rather than called: OnAllFailed may open a box or start the next login, which
        // should happen after this handler has put the window back in order.
        if (l == 2) plat::PostMessage(handle_, WM_LOGIN_ALL_FAILED, 0, 0);
        break;
    }
    case WM_MARKET_LOADED: {
        int i = static_cast<int>(l);
        // The index comes from a message, so both its range and an empty slot in the table are
        // checked before the name is read.
        if (i >= 0 && i < GetMarketCount() && MarketTable.markets[i])
            SetStatusText("提示: 同步 " + plat::GbkToUtf8(MarketTable.markets[i]->info.name) + " 信息");
        break;
    }
    case WM_LOGIN_DONE:
        timer3_.stop();
        done(LOGIN_DONE);
        break;
    case WM_LOGIN_CONNECTING: {
        // Restarted for every connection attempt, so each gets the full time-out; when it runs out
        // Timer1Timer cuts the sockets.
        timer1_.start(plat::IniReadInt("Option", "LoginTimeout", 5000, NetServerIni()));
        int row = SelectedRow();
        std::string company = row >= 0 && row < count_ ? plat::GbkToUtf8(entries_[row].company) : "";
        // wParam 1 marks an attempt with the server's cached address.
        SetStatusText(w == 1 ? "尝试连接服务器 " + company + " 的缓存IP" : "尝试连接服务器 " + company);
        break;
    }
    case WM_LOGIN_LINKING:
        SetStatusText("提示: 服务器连接中");
        break;
    case WM_ASK_UPDATE:
        // Must return exactly 1 for yes, the value the consent callback compares with; closing the
        // box counts as no.
        return plat::MessageBox(handle_, "服务器上有新版本的客户端软件，是否现在启动自动升级程序？  ", "确认",
                                plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES
                   ? 1
                   : 0;
    case WM_LOGIN_VERSION:
        // 0 reports the check, 1 and 2 that an update is needed, and 2 also that the updater could
        // not be started, which gets a box of its own.
        if (w == 0) SetStatusText("提示: 检查版本信息");
        if (w == 1 || w == 2) SetStatusText("提示: 版本需要升级");
        if (w == 2)
            plat::MessageBox(NetMainFrame(),
                             "客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  ", "提示",
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
        break;
    case WM_LOGIN_STEP: {
        int n = static_cast<int>(l);
        // Steps 0 to 13 have their own texts; from 14 on the number stands for a configuration
        // file, so step 16 shows file 2. Negative numbers are ignored.
        if (n >= 0 && n < 14) {
            SetStatusText(kStepTexts[n]);
        } else if (n >= 14) {
            SetStatusText("提示: 更新配置文件 " + std::to_string(n - 14));
        }
        break;
    }
    case WM_RELOGIN_DONE:
        timer1_.stop();
        break;
    case WM_LOGIN_CANCEL:
        timer1_.stop();
        CutClientSockets();
        break;
    case WM_LOGIN_ALL_FAILED:
        OnAllFailed();
        break;
    case WM_DATACENTER_INIT:
        if (w == 0) SetStatusText("提示: 开始数据初始化");
        if (w == 1) SetStatusText("提示: 初始化期权数据");
        break;
    default:
        break;
    }
    return 0;
}

// Moves on to the next server after a failed login. It gives up when the user declines or the
// order is used up, and giving up enables the controls again for a manual attempt.
void TClientRight::OnAllFailed() {
    auto giveUp = [this] {
        SetStatusText("所有服务器的连接尝试均已失败");
        Box("无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  ", "错误", plat::MB_ICONERROR);
        EnableControls(true);
    };
    // The question is asked only when AutoChangeServer is 0; otherwise the next server is tried
    // without a word.
    if (plat::IniReadInt("Option", "AutoChangeServer", 1, NetServerIni()) == 0 &&
        Box("登录失败，是否尝试其它服务器？", "错误", plat::MB_YESNO | plat::MB_ICONQUESTION) !=
            plat::IDYES) {
        giveUp();
        return;
    }
    int next = tryOrder_.Next();
    if (next < 0) {
        // With no server left the selection returns to the one the order began with.
        SelectServer(tryOrder_.Start());
        giveUp();
        return;
    }
    SelectServer(next);
    SetStatusText("尝试连接服务器 " + plat::GbkToUtf8(entries_[next].company));
    // Null keeps tryOrder_ as it is. Building it again here would start the round afresh and it
    // might never end.
    Button1Click(nullptr);
}

// Each click selects the next server of the order without logging in. After the last one the
// selection returns to the start, the user is told, and g_newPass allows a new order to be built
// when tryOrder_ is empty.
void TClientRight::LabelOptionClick() {
    if (tryOrder_.Empty() && g_newPass) {
        tryOrder_.Build(entries_, count_, SelectedRow() < 0 ? 0 : SelectedRow());
        g_newPass = false;
    }
    int next = tryOrder_.Next();
    if (next >= 0) {
        SelectServer(next);
        return;
    }
    SelectServer(tryOrder_.Start());
    g_newPass = true;
    Box("最后一台服务器", "信息", plat::MB_OK);
}

// Cutting the sockets releases a login thread blocked in a network call. The controls stay
// disabled here; they are enabled when WM_LOGIN_FAILED is handled.
void TClientRight::Timer1Timer() {
    timer1_.stop();
    CutClientSockets();
    SetStatusText("连接服务器超时");
}

void TClientRight::Timer3Timer() {
    ++dots_;
    ShowStatus();
    // From 0 the ticks show 1, 2, 3 and then no dots: the -1 becomes 0 at the next tick. At 250 ms
    // a round takes one second.
    if (dots_ > 2) dots_ = -1;
}

void TClientRight::SetStatusText(const std::string& utf8) {
    status_ = utf8;
    ShowStatus();
}

void TClientRight::ShowStatus() {
    // dots_ is -1 between two rounds, and a status text set at that moment must not ask for a
    // negative number of dots.
    statusLabel_->setText(Q(status_) + QString(std::max(0, dots_), QChar('.')));
    // Draws at once instead of waiting for the event loop, so the text shows even if the window's
    // thread is busy next.
    statusLabel_->repaint();
}

// Switches the window between editing and a running login, and starts or stops the dots with it.
// The close button is left out, so a running login can still be ended. The edits become read-only
// rather than disabled and so keep the focus.
void TClientRight::EnableControls(bool enable) {
    dots_ = 0;
    if (enable)
        timer3_.stop();
    else
        timer3_.start();
    ShowStatus();
    for (QWidget* w : std::initializer_list<QWidget*>{loginButton_, offlineButton_, settingsButton_,
                                                      minimiseButton_, rememberBox_, downEachBox_})
        w->setEnabled(enable);
    userEdit_->setReadOnly(!enable);
    passEdit_->setReadOnly(!enable);
    userEdit_->setFocus();
    userEdit_->selectAll();
}

void TClientRight::OfflineClick() {
    // A reconnect window has no offline choice, so the same click ends it as a quit.
    done(offlineButton_->isEnabled() && !reconnect_ ? LOGIN_OFFLINE : LOGIN_QUIT);
}

void TClientRight::SettingsClick() {
    if (!settingsButton_->isEnabled()) return;
    TQuoteNetworkDlg dlg(this);
    dlg.SetSelectedIndex(SelectedRow());
    plat::PlaceClearOfOwner(&dlg);
    if (dlg.exec() != 1) return;
    // The dialog may have changed the server file, so the list is read again before its index is
    // used. A negative index becomes 0, and one past the end is ignored by SelectServer.
    ReadList();
    if (count_ > 0) SelectServer(dlg.GetSelectedIndex() < 0 ? 0 : dlg.GetSelectedIndex());
}

void TClientRight::SpeedTestClick() {
    TSrvSpdTestDlg dlg(this);
    dlg.SetSelectedIndex(SelectedRow());
    plat::PlaceClearOfOwner(&dlg);
    if (dlg.exec() != 1) return;
    ReadList();
    if (count_ > 0) SelectServer(dlg.GetSelectedIndex() < 0 ? 0 : dlg.GetSelectedIndex());
    char date[16];
    std::snprintf(date, sizeof(date), "%d", TodayYmd());
    // The date is stored only after OK; a cancelled test leaves the old date, and the reminder of
    // Timer2Timer comes back with the next login window.
    plat::IniWriteString("SpeedTest", "LastSpeedTestData", date, NetServerIni());
}

// The common end of the dialog: the close buttons, offline browsing and a finished login all come
// through here, so timers and thread are stopped in one place before exec returns.
void TClientRight::done(int r) {
    // A thread blocked in a network call must not outlive the window: closing its sockets frees it.
    timer1_.stop();
    timer3_.stop();
    // Quitting cancels the running login; every other result stops the thread without a cancel.
    StopThread(r == LOGIN_QUIT);
    QDialog::done(r);
}

void TClientRight::closeEvent(QCloseEvent* e) {
    // The event is refused and done called instead, so closing from the window system gives
    // LOGIN_QUIT and ends the thread like the close button.
    e->ignore();
    done(LOGIN_QUIT);
}

void TClientRight::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter in the user name only moves on to the password; anywhere else it logs in, unless a
        // login is already running.
        if (userEdit_->hasFocus()) {
            passEdit_->setFocus();
            passEdit_->selectAll();
        } else if (loginButton_->isEnabled()) {
            Button1Click(loginButton_);
        }
        return;
    }
    if (e->key() == Qt::Key_Escape) return; // only the close button quits
    QDialog::keyPressEvent(e);
}

void TClientRight::mousePressEvent(QMouseEvent* e) {
    // Keeps the cursor's offset inside the window, which has no title bar to drag. Pressed at
    // (500, 300) with the window at (400, 250) it is (100, 50), and moving the cursor to (520,
    // 310) puts the window at (420, 260).
    if (e->button() == Qt::LeftButton) dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TClientRight::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - dragFrom_);
}

// Draws the picture stretched over the whole window, or the band and body when there is none.
// LoadImageLists picks the check boxes' ground from the same two sources, so a change here has to
// be made there too.
void TClientRight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) {
        p.drawPixmap(rect(), background_);
    } else {
        QLinearGradient g(0, 0, 0, kBandHeight);
        g.setColorAt(0, kBandTop);
        g.setColorAt(1, kBandBottom);
        p.fillRect(0, 0, width(), kBandHeight, g);
        p.fillRect(0, kBandHeight, width(), height() - kBandHeight, kBody);
        p.fillRect(0, 374, width(), 1, QColor(210, 210, 210));
    }
    p.setPen(QColor(38, 102, 138));
    p.drawRect(0, 0, width() - 1, height() - 1);
}

namespace {

// The local data loaded for offline browsing; when there is nothing to browse the user is told, and the
// login ends the program (the same for a start for a picture, whose box goes to the error output).
bool LoadOfflineOrTell(const std::function<bool()>& loadOffline) {
    if (loadOffline()) return true;
    plat::MessageBox(0, "初始化数据失败。  ", "提示", plat::MB_ICONERROR | plat::MB_TOPMOST);
    return false;
}

} // namespace

// Runs the login dialog and answers 1 when the program may go on, 0 when it should end. Offline
// browsing counts as 1 only if loadOffline succeeds.
int RunLogin(QWidget* frame, bool reconnect, const std::function<bool()>& loadOffline) {
    int result;
    {
        // The inner block destroys the window, and with it the thread and the update question,
        // before the credentials are loaded again and offline data is read.
        TClientRight window(frame, reconnect);
        result = window.exec();
    }
    LoadCredentials();
    if (result == LOGIN_DONE) return 1;
    if (result == LOGIN_OFFLINE) {
        plat::MessageBox(0, "脱机浏览时不会显示即时数据。  ", "警告",
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return LoadOfflineOrTell(loadOffline) ? 1 : 0;
    }
    return 0;
}

// Logs in with the stored settings and nobody at the keyboard. It shows the window without exec
// and waits in a loop of its own; whatever ends the wait other than a finished login, a quit
// included, leads to offline data.
int RunLoginUnattended(const std::function<bool()>& loadOffline, int timeoutMs) {
    TClientRight window(nullptr, false);
    window.show();
    int result = LOGIN_OFFLINE;
    // Without a server or a stored password there is nothing to log in with, so the attempt is
    // skipped and result stays LOGIN_OFFLINE.
    if (window.Rows() > 0 && !window.Password().empty()) {
        QEventLoop loop;
        // done emits finished, so this carries the dialog's result out of the loop.
        QObject::connect(&window, &QDialog::finished, &loop, [&](int r) {
            result = r;
            loop.quit();
        });
        // Bound to the loop as its context, so a time-out still pending when the loop object goes
        // out of scope does not fire on dead variables.
        QTimer::singleShot(timeoutMs, &loop, [&] {
            result = LOGIN_OFFLINE;
            loop.quit();
        });
        // Controls enabled again mean every attempt has failed: browse offline at once.
        QTimer failed;
        QObject::connect(&failed, &QTimer::timeout, &loop, [&] {
            if (window.LoginEnabled()) loop.quit();
        });
        failed.start(50);
        // May fail before the loop runs, for instance in the account check; the controls are then
        // enabled already and the 50 ms timer ends the loop at its first tick.
        window.Button1Click(nullptr);
        loop.exec();
    }
    window.hide();
    LoadCredentials();
    if (result == LOGIN_DONE) return 1;
    return LoadOfflineOrTell(loadOffline) ? 1 : 0;
}
