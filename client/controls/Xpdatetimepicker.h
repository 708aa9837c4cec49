// TXPDateTimePicker: a flat box hosting one edit that takes a date typed as digits and dashes.
#pragma once

#include "Controlpack.h"

#include <QLineEdit>
#include <QWidget>

#include <utility>

namespace controls {

// The hosted edit: digits and backspace pass, the separators , - . / \ become "-", the rest is swallowed.
class DateEntryEdit : public QLineEdit {
public:
    explicit DateEntryEdit(QWidget* parent) : QLineEdit(parent) {}
    // The character that reaches the edit for a typed one, or 0 when it is swallowed.
    static char16_t FilterChar(char16_t ch);
    // The key event the edit last left unhandled (it goes on up to the box next), taken once.
    const QEvent* TakeLeftKey() { return std::exchange(leftKey_, nullptr); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    const QEvent* leftKey_ = nullptr;
};

class TXPDateTimePicker : public QWidget {
public:
    explicit TXPDateTimePicker(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TXPDateTimePicker"); }

    // The typed date, as text.
    QString Text() const { return edit_->text(); }
    void SetText(const QString& t) { edit_->setText(t); }
    DateEntryEdit* Edit() const { return edit_; }
    static constexpr int kEditId = 1001;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ForwardKey(QKeyEvent* e);
    DateEntryEdit* edit_;
    bool forwarding_ = false;
};

} // namespace controls
