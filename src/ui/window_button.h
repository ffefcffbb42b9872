#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace korin {

/// A push button that behaves as the window's own: Enter clicks it while it has the focus, and
/// it never becomes a default button that Enter elsewhere would click.
QPushButton* makeWindowButton(QWidget* parent, const char* name, const QString& caption);

} // namespace korin
