#include "ui/step_field.h"

#include <QLineEdit>
#include <algorithm>

namespace korin {

StepField::StepField(QWidget* parent) : QAbstractSpinBox(parent) {
    setKeyboardTracking(false);
    // The wheel moves through the history only once the user chose the field.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        bool ok = false;
        const qulonglong typed = text().toULongLong(&ok);
        if (ok) {
            setValue(typed);
        }
        showValue();
    });
    showValue();
}

void StepField::setMaximum(std::uint64_t maximum) {
    maximum_ = maximum;
    if (value_ > maximum_) {
        setValue(maximum_);
    }
}

void StepField::setValue(std::uint64_t value) {
    value = std::min(value, maximum_);
    if (value == value_) {
        // The text may differ though the number does not: "007" typed over 7 becomes "7" again.
        showValue();
        return;
    }
    value_ = value;
    showValue();
    emit valueChanged(value_);
}

void StepField::stepBy(int steps) {
    // Widened before the sign is turned, since the lowest int has no positive counterpart in int.
    const auto distance = static_cast<std::uint64_t>(steps < 0 ? -std::int64_t{steps} : steps);
    // Going down takes at most value_: 3 with -10 steps gives 0 instead of wrapping round to a
    // huge number.
    setValue(steps < 0 ? value_ - std::min(value_, distance) : value_ + distance);
}

QValidator::State StepField::validate(QString& input, int&) const {
    if (input.isEmpty()) {
        // Lets the user clear the field before typing; fixup restores the current value if it is
        // left empty.
        return QValidator::Intermediate;
    }
    bool ok = false;
    const qulonglong number = input.toULongLong(&ok);
    // toULongLong also accepts blanks around a number, so the characters are checked separately.
    const bool digits =
        std::all_of(input.begin(), input.end(), [](QChar c) { return c.isDigit(); });
    return digits && ok && number <= maximum_ ? QValidator::Acceptable : QValidator::Invalid;
}

void StepField::fixup(QString& input) const {
    input = QString::number(value_);
}

QAbstractSpinBox::StepEnabled StepField::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (value_ > 0) {
        enabled |= StepDownEnabled;
    }
    if (value_ < maximum_) {
        enabled |= StepUpEnabled;
    }
    return enabled;
}

void StepField::showValue() {
    lineEdit()->setText(QString::number(value_));
}

} // namespace korin
