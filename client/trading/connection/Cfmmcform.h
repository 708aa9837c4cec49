// The margin monitoring centre form 保证金监控中心: on showing, it logs the investor in to the centre's
// investor service with the credentials of the trader library's reply, posting them to the key-login page
// over https, and shows the centre's answer (as rich text: nothing in it runs).
#pragma once

#include "platform/Https.h"
#include "trading/connection/TradeRecords.h"

#include <QDialog>

#include <string>

class QTextBrowser;

// The key-login page when no setting names one.
inline constexpr const char* kDefaultCfmmcUrl = "https://investorservice.cfmmc.com/loginByKey.do";

// The form body of the key login (each text percent-encoded), the version number v written as
// V<v/10000000>.<(v%10000000)/10000>.<v%10000>.
std::string CfmmcLoginBody(const CXemoCfmmcField& field, uint32_t version);
// The address the credentials go to: [CFMMC] URL of Setting.ini. The user's copy is taken only when it is
// an https address on the host of the installation's address; else the installation's https address, else
// the default.
std::string CfmmcLoginUrl(const std::string& installUrl, const std::string& userUrl);
std::string CfmmcLoginUrl();
// The certificates (PEM) the installation trusts for the centre besides the system's: the file named by
// [CFMMC] CAFile of the installation's Setting.ini (relative to the program folder); empty without one.
// The user's copy of the setting is not taken.
std::string CfmmcAuthorities();
// What the form shows when the centre gave no page: our own words, not the network layer's.
std::string CfmmcFailureText(const plat::HttpsAnswer& answer);

class TQueryCFMMCForm : public QDialog {
public:
    TQueryCFMMCForm(QWidget* owner, const CXemoCfmmcField& field);
    ~TQueryCFMMCForm() override;

    // Sends the login request (each time the form is shown).
    void FormShow();
    // Requests sent and the last answer shown (0 before it came).
    int Requests() const { return requests_; }
    const std::string& LastUrl() const { return lastUrl_; }

    QTextBrowser* CppWebBrowser1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    CXemoCfmmcField field_;
    int requests_ = 0;
    std::string lastUrl_;
};

// The event-35 reply: the form, modal over the owner.
void RunCfmmcForm(QWidget* owner, const CXemoCfmmcField& field);
