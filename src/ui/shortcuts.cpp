/*
 * Ties keys to buttons or actions across a window and writes each key into a tooltip. Both bind()
 * forms take their QShortcut from windowKey(), with the window as its parent.
 */
#include "ui/shortcuts.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>

namespace korin {
namespace {

QString tip(const QString& what, const QKeySequence& key) {
    return QString("%1 (%2)").arg(what, key.toString(QKeySequence::NativeText));
}

} // namespace

Shortcuts::Shortcuts(QWidget* window) : QObject(window), window_(window) {}

QShortcut* Shortcuts::windowKey(const QKeySequence& key) {
    auto* shortcut = new QShortcut(key, window_);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

void Shortcuts::bind(const QKeySequence& key, QAbstractButton* button, const QString& what) {
    QShortcut* shortcut = windowKey(key);
    // The button is the connection's context, so the key stops acting once the button is
    // destroyed.
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled()) {
            button->click();
        }
    });
    button->setToolTip(tip(what, key));
}

void Shortcuts::bind(const QKeySequence& key, std::function<void()> action, QWidget* shownOn,
                     const QString& what) {
    QShortcut* shortcut = windowKey(key);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    const QString before = shownOn->toolTip();
    // An existing tooltip keeps its text, so several keys can share one control.
    shownOn->setToolTip(before.isEmpty() ? tip(what, key) : before + "\n" + tip(what, key));
}

} // namespace korin
