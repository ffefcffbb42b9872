#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

namespace korin {

/// A spin box of step numbers from 0 to a maximum, in 64 bits: a run goes far beyond the
/// 2 147 483 647 that QSpinBox holds. A typed number takes effect when entered (Enter or the
/// focus leaving), the arrows and Up/Down at once.
class StepField : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit StepField(QWidget* parent);

    std::uint64_t value() const { return value_; }
    std::uint64_t maximum() const { return maximum_; }
    /// The range becomes 0 to `maximum`; a value above it comes down to it.
    void setMaximum(std::uint64_t maximum);
    /// Clamped to the range; emits valueChanged when the value changes.
    void setValue(std::uint64_t value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

signals:
    void valueChanged(std::uint64_t value);

protected:
    StepEnabled stepEnabled() const override;

private:
    void showValue();

    std::uint64_t value_ = 0;
    std::uint64_t maximum_ = 0;
};

} // namespace korin
