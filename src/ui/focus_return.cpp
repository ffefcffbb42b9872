/*
 * Compares the focus noted at the start, after disabling and at restore; without noteDisabled the
 * first two are equal and restore does nothing.
 */
#include "ui/focus_return.h"

namespace korin {

FocusReturn::FocusReturn(const QWidget* window)
    : window_(window), before_(window->focusWidget()), displaced_(before_) {}

void FocusReturn::noteDisabled() {
    displaced_ = window_->focusWidget();
}

void FocusReturn::restore() const {
    if (before_ && before_ != displaced_ && window_->focusWidget() == displaced_ &&
        before_->isEnabled()) {
        before_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace korin
