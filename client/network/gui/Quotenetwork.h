// TQuoteNetworkDlg: the server list (add, modify, delete, speed test) and the proxy settings;
// TForm_AddSrv: one server's name, network, address and port.
#pragma once

#include "Srvspdtestdialog.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QPushButton;

class TForm_AddSrv : public QDialog {
public:
    TForm_AddSrv(QWidget* owner, bool modify);
    QLineEdit* name = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* port = nullptr;
    QRadioButton* telecom = nullptr;
    QRadioButton* netcom = nullptr;
    void Button1Click();
};

class TQuoteNetworkDlg : public QDialog {
public:
    explicit TQuoteNetworkDlg(QWidget* owner);
    ~TQuoteNetworkDlg() override;
    void SetSelectedIndex(int i) { selected_ = i; }
    int GetSelectedIndex() const { return selected_; }

    // Edit operations (also used by tests with a prepared TForm_AddSrv answer).
    bool InsertServer(const std::string& gbkName, const std::string& address, uint16_t port, int network);
    void DeleteSelected();
    void UpdateProxyControls();
    void XPButton2Click(); // writes the list and the proxy settings
    int Rows() const { return count_; }
    const ServerEntry& Entry(int i) const { return entries_[i]; }
    int CurrentRow() const;
    void SelectRow(int i);
    QCheckBox* useProxy = nullptr;
    QCheckBox* certUser = nullptr;
    QCheckBox* relay = nullptr;
    QRadioButton* http = nullptr;
    QRadioButton* socks5 = nullptr;
    QRadioButton* socks4 = nullptr;
    QLineEdit* proxyAddress = nullptr;
    QLineEdit* proxyPort = nullptr;
    QLineEdit* proxyUser = nullptr;
    QLineEdit* proxyPassword = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    plat::LResult WndProc(uint32_t msg, plat::WParam w, plat::LParam l);
    void WriteRow(int i);
    void AddClick();
    void ModifyClick();
    void SpeedClick();

    plat::WndHandle handle_ = 0;
    ServerEntry entries_[kMaxServers]{};
    int count_ = 0;
    int selected_ = -1;
    SpeedTestRun run_;
    QTimer timer1_;
    class QListWidget* list_ = nullptr;
    QPushButton* speedButton_ = nullptr;
};
