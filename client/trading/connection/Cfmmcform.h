// The margin monitoring centre form 保证金监控中心: on showing, it logs the investor in to the centre's
// investor service with the credentials of the trader library's reply, posting them to the key-login page
// in its browser view; the centre's pages, their links and forms, then work in the view as in a browser.
#pragma once

#include "foundation/SettingDefaults.h"
#include "trading/connection/TradeRecords.h"

#include <QDialog>

#include <string>

class CentreView;
class QLabel;

// The key-login page when no setting names one.
inline constexpr const char* kDefaultCfmmcUrl = kCfmmcUrl.def;

// The form body of the key login (each text percent-encoded), the version number v written as
// V<v/10000000>.<(v%10000000)/10000>.<v%10000>.
std::string CfmmcLoginBody(const CXemoCfmmcField& field, uint32_t version);
// The address the credentials go to: [CFMMC] URL of Setting.ini. The user's copy is taken only when it is
// an https address on the host of the installation's address; else the installation's https address, else
// the default.
std::string CfmmcLoginUrl(const std::string& installUrl, const std::string& userUrl);
std::string CfmmcLoginUrl();
// The certificates (PEM) the installation names as the centre's own, taken when the system's authorities
// do not know them: the file named by [CFMMC] CAFile of the installation's Setting.ini (relative to the
// program folder); empty without one. The user's copy of the setting is not taken.
std::string CfmmcAuthorities();

class TQueryCFMMCForm : public QDialog {
public:
    TQueryCFMMCForm(QWidget* owner, const CXemoCfmmcField& field);
    ~TQueryCFMMCForm() override;

    // Sends the login request (each time the form is shown).
    void FormShow();
    // Requests sent, and the address of the last.
    int Requests() const { return requests_; }
    const std::string& LastUrl() const { return lastUrl_; }

    // The browser view filling the form; made when the form is first shown (null before, and when the
    // browser's library cannot be loaded: then Failure says why).
    CentreView* CppWebBrowser1 = nullptr;
    QLabel* Failure() const { return failure_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    CXemoCfmmcField field_;
    QLabel* failure_ = nullptr;
    int requests_ = 0;
    std::string lastUrl_;
};

// The event-35 reply: the form, modal over the owner; while one is open, that one is brought forward.
void RunCfmmcForm(QWidget* owner, const CXemoCfmmcField& field);
