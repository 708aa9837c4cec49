#include "platform/DragDrop.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace plat {

namespace {

// The drag loop of a platform without drag and drop: mouse moves and the release of any window are taken
// for the drag's pointer, Esc cancels.
class DragLoop : public QObject {
public:
    DragLoop(QMimeData* data, Qt::DropActions actions) : data_(data), actions_(actions) {}

    Qt::DropAction Run() {
        qApp->installEventFilter(this);
        loop_.exec();
        qApp->removeEventFilter(this);
        return result_;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseMove:
            Move(receiver, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            // The button comes up where the pointer last moved to.
            Drop();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) Leave(), loop_.quit();
            return true;
        default:
            return false;
        }
    }

private:
    // The window that takes drops under a screen point: the one shown there, else the one the event
    // was meant for.
    static QWidget* TargetAt(QObject* receiver, QPoint global) {
        QWidget* w = QApplication::widgetAt(global);
        if (!w) w = qobject_cast<QWidget*>(receiver);
        while (w && !w->acceptDrops())
            w = w->isWindow() ? nullptr : w->parentWidget();
        return w;
    }

    void Leave() {
        if (!target_) return;
        QDragLeaveEvent leave;
        QApplication::sendEvent(target_, &leave);
        target_ = nullptr;
        accepted_ = false;
    }

    void Move(QObject* receiver, QPoint global) {
        global_ = global;
        QWidget* w = TargetAt(receiver, global);
        if (w != target_) {
            Leave();
            if (!w) return;
            target_ = w;
            QDragEnterEvent enter(w->mapFromGlobal(global), actions_, data_.get(), Qt::LeftButton,
                                  QGuiApplication::keyboardModifiers());
            QApplication::sendEvent(w, &enter);
            accepted_ = enter.isAccepted();
            action_ = enter.dropAction();
            if (!accepted_) return;
        }
        if (!target_ || !accepted_) return;
        QDragMoveEvent move(target_->mapFromGlobal(global), actions_, data_.get(), Qt::LeftButton,
                            QGuiApplication::keyboardModifiers());
        // A target that took the enter and has no move handler of its own goes on taking the drag.
        move.setDropAction(action_);
        move.setAccepted(accepted_);
        QApplication::sendEvent(target_, &move);
        accepted_ = move.isAccepted();
        action_ = move.dropAction();
    }

    void Drop() {
        if (target_ && accepted_) {
            QDropEvent drop(QPointF(target_->mapFromGlobal(global_)), actions_, data_.get(), Qt::NoButton,
                            QGuiApplication::keyboardModifiers());
            QApplication::sendEvent(target_, &drop);
            if (drop.isAccepted())
                result_ = drop.dropAction() != Qt::IgnoreAction ? drop.dropAction() : action_;
        }
        target_ = nullptr;
        loop_.quit();
    }

    std::unique_ptr<QMimeData> data_;
    Qt::DropActions actions_;
    QEventLoop loop_;
    QPointer<QWidget> target_;
    QPoint global_;
    bool accepted_ = false;
    Qt::DropAction action_ = Qt::IgnoreAction;
    Qt::DropAction result_ = Qt::IgnoreAction;
};

} // namespace

Qt::DropAction DoDragDrop(QWidget* source, QMimeData* data, Qt::DropActions actions) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        return drag->exec(actions);
    }
    DragLoop loop(data, actions);
    return loop.Run();
}

} // namespace plat
