#include "ui/side_panel.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace korin {

SidePanel::SidePanel(QWidget* window) : QTabWidget(window) {
    setObjectName("sidePanel");
    window->installEventFilter(this);
    follow();
}

bool SidePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        follow();
    }
    return QTabWidget::eventFilter(watched, event);
}

void SidePanel::setScale(double factor) {
    scale_ = factor;
    follow();
}

void SidePanel::follow() {
    const QWidget* window = parentWidget();
    const auto scaled = [this](int value) {
        return static_cast<int>(std::lround(value * scale_));
    };
    const int left = scaled(kLeft);
    const int top = scaled(kTop);
    // A window narrower than the panel's start still gets a sliver, so the panel's tabs exist.
    const int width = std::max(window->width() - left - scaled(kMargin), 1);
    const int height = std::max(window->height() - top - scaled(kMargin), 1);
    setGeometry(left, top, width, height);
}

} // namespace korin
