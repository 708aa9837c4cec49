// The frame holds at most one window of each kind: a new one replaces the one before.
#include "InfoInstall.h"

#include "info/F10Data.h"
#include "info/F10form.h"
#include "info/Msgeform.h"
#include "info/Qqmsg.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "network/LoginThread.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QPointer>

namespace {

QPointer<TQQMsgDlg> g_popup;
QPointer<TSysMsgDlg> g_sysMsg;

QWidget* Frame() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TMFrame*>(w)) return w;
    return nullptr;
}

void ShowWebMessages(int mode) {
    QWidget* frame = Frame();
    if (mode == QQMSG_REALTIME || mode == QQMSG_SLOW_NETWORK) {
        delete g_popup.data();
        g_popup = new TQQMsgDlg(frame);
        g_popup->SetPopupMode(mode);
        g_popup->show();
        g_popup->raise();
        return;
    }
    // 1: the system message; -1: the notes of an update; -2: the welcome of a first run.
    delete g_sysMsg.data();
    g_sysMsg = new TSysMsgDlg(frame, mode == 1 ? SYSMSG_WEB : SYSMSG_UPDATE);
    if (g_sysMsg->kind == SYSMSG_EMPTY) {
        delete g_sysMsg.data();
        return;
    }
    g_sysMsg->setWindowTitle(mode == 1    ? QStringLiteral("系统消息")
                             : mode == -1 ? QStringLiteral("软件更新提示")
                                          : QStringLiteral("欢迎使用"));
    g_sysMsg->show();
    g_sysMsg->raise();
}

} // namespace

void InstallInformationViews() {
    RegisterNewsViews();
    RegisterF10Views();
    GetFrameSeams().showWebMessages = ShowWebMessages;
    // The frame's message windows by kind (系统消息, 免责条款, the trading notice): one at a time, shown
    // without waiting, in front.
    GetFrameSeams().showSystemMessage = [](char kind, const std::string& caption) {
        delete g_sysMsg.data();
        g_sysMsg = new TSysMsgDlg(Frame(), kind);
        if (g_sysMsg->kind == SYSMSG_EMPTY) {
            delete g_sysMsg.data();
            return false;
        }
        g_sysMsg->setWindowTitle(QString::fromStdString(caption));
        g_sysMsg->show();
        g_sysMsg->raise();
        return true;
    };
    // A pane switched to a web page asks for its address.
    GetFrameQueries().askWebAddress = [](std::string* address) {
        TTSetNewsUrlForm dialog(Frame());
        const bool ok = dialog.exec() == QDialog::Accepted;
        if (ok) *address = dialog.address;
        return ok;
    };
    // Every login reloads the company-information service settings for the chosen server's network.
    Steps().serverChosen = [](int network) { LoadF10Option(network); };
}
