#pragma once

#include <QObject>

class QAbstractButton;

namespace korin {

/// Enter or Return on a focused button clicks it, as Space does.
class EnterClicksButton : public QObject {
public:
    /// Watches the keys of `button`, which owns the filter.
    explicit EnterClicksButton(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
};

} // namespace korin
