// TClientRight: the borderless login window (server list, remembered credentials, account check, login
// progress, automatic server change, offline browsing) and RunLogin, which shows it and acts on its result.
#pragma once

#include "network/LoginRecords.h"
#include "network/ServerList.h"

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class LoginThread;
namespace controls {
class TCustomImageList;
class TXPButton;
class TXPCheckBox;
class TXPImgEdit;
} // namespace controls

// ShowModal results.
enum LoginWindowResult { LOGIN_DONE = 1, LOGIN_QUIT = 2, LOGIN_OFFLINE = 3 };

class TClientRight : public QDialog {
public:
    TClientRight(QWidget* owner, bool reconnect);
    ~TClientRight() override;

    plat::WndHandle Handle() const { return handle_; }
    bool Reconnect() const { return reconnect_; }

    void SelectServer(int row);
    void Button1Click(QObject* sender); // the login; null sender: automatic change
    void LabelOptionClick();            // "换台"
    void OfflineClick();
    void SettingsClick();
    void SpeedTestClick();
    void SetStatusText(const std::string& utf8);
    void EnableControls(bool enable);

    // State for callers and tests.
    int Rows() const { return count_; }
    int SelectedRow() const;
    std::string StatusText() const { return status_; }
    std::string UserName() const;
    std::string Password() const;
    bool RememberChecked() const;
    bool LoginEnabled() const;
    void SetUserName(const std::string& utf8);
    void SetPassword(const std::string& utf8);
    const ServerEntry& Entry(int i) const { return entries_[i]; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();
    void LoadImageLists();
    void FormShow();
    void MigrateCredentials();
    void ReadList();
    void FillRows();
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l);
    void OnAllFailed();
    bool VerifyAccount();
    void StopThread(bool cancel);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void ShowStatus();
    int Box(const std::string& text, const std::string& title, uint32_t style);

    bool reconnect_;
    plat::WndHandle handle_ = 0;
    ServerEntry entries_[kMaxServers]{};
    int count_ = 0;
    TryOrder tryOrder_;
    char user_[32]{};
    char password_[32]{};
    bool savePass_ = true;
    bool libraryLoaded_ = false;
    bool verifyMissing_ = false;
    std::string status_;
    int dots_ = 0;
    std::unique_ptr<LoginThread> thread_;
    QTimer timer1_, timer2_, timer3_;
    QPoint dragFrom_;
    QPixmap background_;

    // The pictures of the login button, the settings and offline buttons, minimise, close, the check
    // boxes and the edits (lists 1 to 6; none where a list lacks a picture).
    controls::TCustomImageList* imageLists_[6] = {};
    controls::TXPImgEdit* userEdit_ = nullptr;
    controls::TXPImgEdit* passEdit_ = nullptr;
    controls::TXPCheckBox* rememberBox_ = nullptr;
    controls::TXPCheckBox* downEachBox_ = nullptr;
    controls::TXPButton* loginButton_ = nullptr;
    controls::TXPButton* settingsButton_ = nullptr;
    controls::TXPButton* offlineButton_ = nullptr;
    controls::TXPButton* minimiseButton_ = nullptr;
    controls::TXPButton* closeButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* speedLink_ = nullptr;
    QPushButton* changeLink_ = nullptr;
};

// Shows the login window and acts on its result: 1 when the program may go on (live or offline), 0
// otherwise. loadOffline loads the local market data for offline browsing (false: it failed).
int RunLogin(QWidget* frame, bool reconnect, const std::function<bool()>& loadOffline);

// Unattended start (screenshots): logs in with the stored credentials when a server answers within the
// time-out, else browses offline. Same result as RunLogin.
int RunLoginUnattended(const std::function<bool()>& loadOffline, int timeoutMs);
