/*
 * Creates the tab widget without tabs and names it.
 */
#include "ui/side_panel.h"

namespace korin {

SidePanel::SidePanel(QWidget* window) : QTabWidget(window) {
    setObjectName("sidePanel");
}

} // namespace korin
