#pragma once

class QWidget;

namespace korin {

/// Gives the window's laid-out controls their accessible names and descriptions, so that a
/// screen reader can tell the displays apart. Features describe their own controls.
void describeControls(QWidget* window);

/// Gives one control its accessible name and description.
void describe(QWidget* control, const char* name, const char* description);

} // namespace korin
