#pragma once

#include <QPointer>
#include <QWidget>

namespace korin {

/// Gives the keyboard focus back to the control that had it before a command disabled
/// controls, once the command has enabled them again. Disabling the focused control moves the
/// focus on to the next one, where the next Space or Enter would act.
class FocusReturn {
public:
    /// Notes which control of `window` has the focus, before anything is disabled.
    explicit FocusReturn(const QWidget* window);

    /// Notes where the focus went when the command disabled its controls.
    void noteDisabled();

    /// Gives the focus back to the control noted first when that is enabled, unless the focus
    /// was moved on purpose since the controls were disabled.
    void restore() const;

private:
    const QWidget* window_;
    QPointer<QWidget> before_;
    QPointer<QWidget> displaced_;
};

} // namespace korin
