/*
 * An event filter that turns a plain Enter key press into a click and consumes it.
 */
#include "ui/enter_clicks_button.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace korin {

EnterClicksButton::EnterClicksButton(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
}

bool EnterClicksButton::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter keeps another bit
    // and passes on to the button.
    if (!enter || (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) ||
        !button_->isEnabled()) {
        return false;
    }
    button_->click();
    return true;
}

} // namespace korin
