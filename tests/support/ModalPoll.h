// Runs a step on a modal dialog of type T as soon as it shows: the event loop polls every 10 ms, at most
// a bounded number of times, and not at all once *going turns false. Each poll carries its state by
// value, so nothing outlives the last one.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

template <class T> class ModalPoll {
public:
    ModalPoll(std::function<void(T*)> fn, int tries, std::shared_ptr<bool> going)
        : fn_(std::move(fn)), tries_(tries), going_(std::move(going)) {}

    // Starts polling from the event loop.
    void Start() const { QTimer::singleShot(0, *this); }

    void operator()() const {
        if (going_ && !*going_) return;
        if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            fn_(d);
            return;
        }
        if (tries_ > 1) QTimer::singleShot(10, ModalPoll(fn_, tries_ - 1, going_));
    }

private:
    std::function<void(T*)> fn_;
    int tries_;
    std::shared_ptr<bool> going_;
};
