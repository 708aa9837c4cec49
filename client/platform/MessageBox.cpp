// Message boxes on Qt's QMessageBox.
#include "MessageBox.h"

#include "UiThread.h"
#include "Window.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <deque>
#include <future>
#include <mutex>

namespace plat {
namespace {

MessageBoxHook g_hook;

QMessageBox::Icon IconOf(uint32_t style) {
    switch (style & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool IsProgramWindow(const QWidget* w) {
    return w && w->isWindow() && w->isVisible() && !(w->windowType() == Qt::Popup) &&
           !(w->windowType() == Qt::ToolTip) && !(w->windowType() == Qt::SplashScreen);
}

// The window the user sees: the modal dialog running, else the active window, else a window of the
// program in view (one that stays on top first); null before any is shown.
QWidget* WindowTheUserSees() {
    if (QWidget* modal = QApplication::activeModalWidget(); IsProgramWindow(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); IsProgramWindow(active)) return active;
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!IsProgramWindow(w)) continue;
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) return w;
        shown = w;
    }
    return shown;
}

// Keeps a box above the program's windows while it is up: a window shown after it (a message window
// that stays on top, a window a step of the program opens) does not cover it.
class KeepAbove : public QObject {
public:
    explicit KeepAbove(QWidget* box) : box_(box) { qApp->installEventFilter(this); }
    ~KeepAbove() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !box_) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!IsProgramWindow(w) || w == box_ || box_->isAncestorOf(w)) return false;
        QTimer::singleShot(0, box_.data(), [box = box_] {
            if (!box) return;
            box->raise();
            box->activateWindow();
        });
        return false;
    }

private:
    QPointer<QWidget> box_;
};

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

namespace {

// Runs the functions that other threads hand to the UI thread, in their order. The functions go through a
// queue under a std::mutex and the UI thread is woken by a plain event, which its receiver deletes: no
// object of Qt's that carries a function is shared between the threads (Qt's own hand-over of such an
// object is not one the thread sanitizer can see).
class UiRunner : public QObject {
public:
    static constexpr QEvent::Type kRun = QEvent::Type(QEvent::User + 0x5A1);
    void Post(std::function<void()> fn) {
        // The event goes under the lock too: each event runs the queue's head, so functions and events must
        // queue in one order; else, with two threads posting at once, a function could run only at the other
        // thread's later event, after a message its own thread posted behind it.
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(fn));
        QCoreApplication::postEvent(this, new QEvent(kRun));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kRun) return QObject::event(e);
        // One function for each posted event, as each was posted: what a function posts in its turn (keys,
        // paints, a dialog's events) comes before the next function, as with Qt's queued calls.
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return true;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// Lives on the UI thread for the rest of the process.
UiRunner* Runner() {
    static UiRunner* runner = [] {
        auto* r = new UiRunner;
        r->moveToThread(QCoreApplication::instance()->thread());
        return r;
    }();
    return runner;
}

} // namespace

void PostToUiThread(std::function<void()> fn) {
    Runner()->Post(std::move(fn));
}

void RunOnUiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return fn();
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    Runner()->Post([&] {
        fn();
        done.set_value();
    });
    ran.wait();
}

int MessageBox(WndHandle owner, const std::string& text, const std::string& title, uint32_t style) {
    if (g_hook) return g_hook(text, title, style);
    // A box raised by a worker (a save running beside the user) is shown by the UI thread: a box that only
    // tells goes up there and the worker goes on; a question waits for the user's answer.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        if ((style & 0xF) == MB_OK) {
            PostToUiThread([=] { MessageBox(owner, text, title, style); });
            return IDOK;
        }
        int answer = IDCANCEL;
        RunOnUiThread([&] { answer = MessageBox(owner, text, title, style); });
        return answer;
    }
    // A box without an owner belongs to the window the user sees, so that it comes up over that window
    // and never behind one of the program's windows; the owner may go while the box is up.
    QWidget* parent = owner ? GetWidget(owner) : WindowTheUserSees();
    QPointer<QMessageBox> box = new QMessageBox(IconOf(style), QString::fromStdString(title),
                                                QString::fromStdString(text), QMessageBox::NoButton, parent);
    if (style & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // A box reads as the program's boxes do, whatever colours and font its owner wears (the login
    // window's ground colour behind black text read as a black box).
    box->setPalette(QApplication::palette("QMessageBox"));
    box->setFont(QApplication::font("QMessageBox"));
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QPushButton* third = nullptr;
    switch (style & 0xF) {
    case MB_OKCANCEL:
        first = box->addButton(QString::fromUtf8("确定"), QMessageBox::AcceptRole);
        second = box->addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
        break;
    case MB_YESNO:
        first = box->addButton(QString::fromUtf8("是(&Y)"), QMessageBox::YesRole);
        second = box->addButton(QString::fromUtf8("否(&N)"), QMessageBox::NoRole);
        box->setDefaultButton((style & MB_DEFBUTTON2) ? second : first);
        break;
    case MB_YESNOCANCEL:
        first = box->addButton(QString::fromUtf8("是(&Y)"), QMessageBox::YesRole);
        second = box->addButton(QString::fromUtf8("否(&N)"), QMessageBox::NoRole);
        third = box->addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
        box->setDefaultButton((style & MB_DEFBUTTON3) ? third : (style & MB_DEFBUTTON2) ? second : first);
        box->setEscapeButton(third);
        break;
    default:
        first = box->addButton(QString::fromUtf8("确定"), QMessageBox::AcceptRole);
        break;
    }
    {
        KeepAbove above(box);
        box->exec();
    }
    const QAbstractButton* clicked = box ? box->clickedButton() : nullptr;
    int result = IDOK;
    switch (style & 0xF) {
    case MB_OKCANCEL:
        result = clicked == first ? IDOK : IDCANCEL;
        break;
    case MB_YESNO:
        result = clicked == first ? IDYES : IDNO;
        break;
    case MB_YESNOCANCEL:
        result = clicked == first ? IDYES : clicked == second ? IDNO : IDCANCEL;
        break;
    default:
        break;
    }
    delete box.data();
    return result;
}

} // namespace plat
