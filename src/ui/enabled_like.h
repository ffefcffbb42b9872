#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace korin {

/// Keeps controls enabled exactly while another control is: the debugging commands work while
/// Step does, when a program is assembled and no run or step is active.
class EnabledLike : public QObject {
public:
    /// `model` owns the follower.
    EnabledLike(QWidget* model, std::initializer_list<QWidget*> followers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* model_;
    std::vector<QPointer<QWidget>> followers_;
};

} // namespace korin
