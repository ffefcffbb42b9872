/*
 * Makes a push button that `parent` owns, findable by its object name, and attaches the Enter
 * handling to it.
 */
#include "ui/window_button.h"

#include "ui/enter_clicks_button.h"

#include <QPushButton>

namespace korin {

QPushButton* makeWindowButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    new EnterClicksButton(button);
    return button;
}

} // namespace korin
