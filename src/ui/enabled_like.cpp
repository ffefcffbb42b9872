/*
 * Copies the enabled state of a model widget to its followers, at construction and then after each
 * EnabledChange event that the filter sees.
 */
#include "ui/enabled_like.h"

#include <QEvent>

namespace korin {

EnabledLike::EnabledLike(QWidget* model, std::initializer_list<QWidget*> followers)
    : QObject(model), model_(model), followers_(followers.begin(), followers.end()) {
    model->installEventFilter(this);
    follow();
}

bool EnabledLike::eventFilter(QObject* watched, QEvent* event) {
    if (watched == model_ && event->type() == QEvent::EnabledChange) {
        follow();
    }
    return false;
}

void EnabledLike::follow() {
    for (const QPointer<QWidget>& follower : followers_) {
        // A follower destroyed earlier has left a null QPointer.
        if (follower) {
            follower->setEnabled(model_->isEnabled());
        }
    }
}

} // namespace korin
