#pragma once

#include <QTabWidget>

namespace korin {

/// The tabbed panel right of the LCD. It fills the window from its left edge to the window's
/// right edge and from the top row to the bottom; the window's Zoom places it.
class SidePanel : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int kLeft = 712;
    static constexpr int kTop = 16;
    static constexpr int kMargin = 8;

    explicit SidePanel(QWidget* window);
};

} // namespace korin
