// Connection control wired to a main window.
#include "LinkFrame.h"

#include "Changepsd.h"
#include "Clntrght.h"
#include "marketdata/DateTime.h"
#include "network/LinkControl.h"
#include "network/LoginRecords.h"
#include "network/NetConfig.h"
#include "network/NetRecords.h"
#include "network/TRealDataClnt.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

// Binds a connection control to a main window by routing window messages, a one-second timer and
// two menu commands to it. The constructor attaches the message handler, builds the hooks through
// which the control reaches the user interface, then connects the push link if it is still down.
// Hooks and handlers share one heap-allocated Impl, so references to it hold while the LinkFrame
// exists. The destructor takes these parts down before Impl itself goes.
struct LinkFrame::Impl {
    QMainWindow* window;
    plat::WndHandle handle = 0;
    std::unique_ptr<LinkControl> control;
    QTimer second;
    QLabel* online = nullptr;
    int beats = 0;
};

LinkFrame::LinkFrame(QMainWindow* window) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.window = window;
    d.handle = plat::AttachWidget(window, [this](plat::WndHandle, uint32_t msg, plat::WParam w,
                                                 plat::LParam) {
        // The handler is attached before the control is created further down, so a message
        // arriving in between must find this test and be dropped.
        if (!impl_ || !impl_->control) return plat::LResult(0);
        LinkControl& c = *impl_->control;
        if (msg == WM_LINK_STATE && w == 0) c.OnLinkClosed();
        if (msg == WM_LINK_STATE && w == 1) {
            if (plat::MessageBox(impl_->handle, "与服务器的连接已断开，是否重新连接？  ", "确认",
                                 plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES)
                c.C1Click();
        }
        if (msg == WM_RELOGIN_DONE) c.OnReloginDone();
        return plat::LResult(0);
    });
    SetNetMainFrame(d.handle);
    d.online = new QLabel(window);
    window->statusBar()->addPermanentWidget(d.online);
    LinkFrameHooks h;
    h.runLogin = [window](bool reconnect) { return RunLogin(window, reconnect, [] { return true; }); };
    h.confirm = [&d](const std::string& text) {
        return plat::MessageBox(d.handle, text, "确认",
                                plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES;
    };
    h.error = [&d](const std::string& text) {
        plat::MessageBox(d.handle, text, "网络错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    };
    h.onlinePanel = [&d](bool on) {
        // Link state 3 gives the full online text; with on set, other states give the
        // information-only text. The tooltip follows the flag alone.
        d.online->setText(QString::fromUtf8(on ? (GetLinkState() == 3 ? "已联机" : "资讯已联机") : "未联机"));
        d.online->setToolTip(QString::fromUtf8(on ? "已联机" : "未联机"));
        d.online->repaint();
    };
    h.setTimeFromSystem = [] { SetCurrentTimeFromSystem(); };
    // Posting defers the question to the message handler above, so the control's call returns
    // without waiting for the user's answer.
    h.offerReconnect = [&d] { plat::PostMessage(d.handle, WM_LINK_STATE, 1, 0); };
    d.control = std::make_unique<LinkControl>(d.handle, std::move(h));
    QMenu* menu = window->menuBar()->addMenu(QString::fromUtf8("系统(&S)"));
    menu->addAction(QString::fromUtf8("连接主站(&C)"), window, [this] { impl_->control->C1Click(); });
    menu->addAction(QString::fromUtf8("修改密码(&P)"), window, [window] { N73Click(window); });
    d.second.setInterval(1000);
    QObject::connect(&d.second, &QTimer::timeout, window, [this] {
        impl_->control->OnSecond();
        // Heartbeats keep both links alive while nothing else is sent.
        if (PushLink* p = PushClient())
            if (TRealDataClnt* c = p->Client(); c && c->HeartbeatDue(plat::TickCount())) c->SendHeartbeat();
        // The counter advances only on ticks where the info link exists and is asynchronous, so a
        // heartbeat goes out on the 30th, 60th and 90th such tick, about 30 seconds apart.
        if (TNormalClnt* info = InfoClient(); info && info->IsAsync() && ++impl_->beats % 30 == 0)
            info->SendHeartbeat();
    });
    d.second.start();
    // After the login the push link is connected with the account the login used.
    if (PushLink* push = PushClient(); push && !push->Connected()) {
        if (!push->ConnectAndLogin(Credentials().user, Credentials().password)) {
            plat::MessageBox(d.handle, "连接服务器失败，无法取得即时数据。  ", "网络错误",
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
            // After a failed login the push client is dropped, which is why the timer tests
            // PushClient() on each tick.
            DeletePushClient();
        }
    }
    // Read after the push attempt, because that attempt can change the state shown.
    int state = GetLinkState();
    bool live = state == 3;
    // Until the push client is built in, a login leaves the info link alone up.
    d.online->setText(QString::fromUtf8(live ? "已联机" : state == 1 ? "资讯已联机" : "未联机"));
    if (LinksUp()) d.control->SetCountdown(LinkControl::kCountdownStart);
}

LinkFrame::~LinkFrame() {
    SetNetMainFrame(0);
    // The timeout handler dereferences the control without a test, so the timer has to stop before
    // the control is reset.
    impl_->second.stop();
    plat::DestroyWindow(impl_->handle);
    impl_->control.reset();
}

LinkControl& LinkFrame::Control() {
    return *impl_->control;
}
