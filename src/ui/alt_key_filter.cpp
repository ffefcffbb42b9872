/*
 * Swallows a text box's key presses when Alt is the modifier that makes them shortcuts, by
 * returning true from the event filter.
 */
#include "ui/alt_key_filter.h"

#include <QKeyEvent>
#include <QWidget>

namespace korin {

AltKeyFilter::AltKeyFilter(QWidget* textBox) : QObject(textBox) {
    textBox->installEventFilter(this);
}

bool AltKeyFilter::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Ctrl+Alt is how some keyboards type AltGr characters, which stay text.
    const Qt::KeyboardModifiers held = key->modifiers();
    const bool altOnly = held.testFlag(Qt::AltModifier) && !held.testFlag(Qt::ControlModifier) &&
                         !held.testFlag(Qt::MetaModifier);
    // Keys without text, such as the arrows, pass through; the emptiness test must precede
    // `front()`.
    return altOnly && !key->text().isEmpty() && key->text().front().isPrint();
}

} // namespace korin
