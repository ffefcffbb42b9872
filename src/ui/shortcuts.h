#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace korin {

/// The window-wide keys: each works whatever control has the focus and is shown in its
/// control's tooltip. A key of a button is exactly a click on it, and does nothing while the
/// button is disabled.
class Shortcuts : public QObject {
    Q_OBJECT

public:
    explicit Shortcuts(QWidget* window);

    /// `key` clicks `button`; its tooltip becomes `what` with the key.
    void bind(const QKeySequence& key, QAbstractButton* button, const QString& what);
    /// `key` runs `action`; `shownOn` gets the key in its tooltip, after any it has.
    void bind(const QKeySequence& key, std::function<void()> action, QWidget* shownOn,
              const QString& what);

private:
    QShortcut* windowKey(const QKeySequence& key);

    QWidget* window_;
};

} // namespace korin
