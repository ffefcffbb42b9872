#include "box_watcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace korin {

BoxWatcher::BoxWatcher() {
    connect(&timer_, &QTimer::timeout, this, &BoxWatcher::poll);
    timer_.start(2);
}

void BoxWatcher::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    seen_.push_back({box->windowTitle(), box->text(), box->standardButtons(), box->icon()});
    if (look_) {
        look_();
    }
    QAbstractButton* button = box->button(answer_);
    if (button == nullptr) {
        // A box without the wanted button still goes, so that no test hangs.
        button = box->buttons().value(0);
    }
    if (button != nullptr) {
        button->click();
    } else {
        box->reject();
    }
}

} // namespace korin
