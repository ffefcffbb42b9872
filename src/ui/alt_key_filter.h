#pragma once

#include <QObject>

class QWidget;

namespace korin {

/// Keeps Alt with a character key from typing into a text box. Such a combination is an access
/// key: the toolkit clicks its control when that is enabled, and when it is not (or when the
/// letter is no access key) the combination does nothing.
class AltKeyFilter : public QObject {
public:
    /// Filters the keys of `textBox`, which owns the filter.
    explicit AltKeyFilter(QWidget* textBox);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korin
