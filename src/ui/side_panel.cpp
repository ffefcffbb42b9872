#include "ui/side_panel.h"

#include <QEvent>
#include <algorithm>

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

void SidePanel::follow() {
    const QWidget* window = parentWidget();
    // A window narrower than the panel's start still gets a sliver, so the panel's tabs exist.
    const int width = std::max(window->width() - kLeft - kMargin, 1);
    const int height = std::max(window->height() - kTop - kMargin, 1);
    setGeometry(kLeft, kTop, width, height);
}

} // namespace korin
