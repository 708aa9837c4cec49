// Count boxes: digits only, typed or pasted.
#include "controls/DigitsOnly.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace controls {

namespace {

// Digits only, up to the box's length: anything else leaves the text as it was.
class DigitsValidator : public QValidator {
public:
    explicit DigitsValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        return Acceptable;
    }
};

} // namespace

void DigitsOnly(QLineEdit* box, int maxDigits) {
    box->setValidator(new DigitsValidator(box));
    box->setMaxLength(std::clamp(maxDigits, 1, 9));
}

} // namespace controls
