#include "ui/message_box.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QWindow>

namespace korin {
namespace {

/// The label QMessageBox shows its text in.
QLabel* textLabel(const QMessageBox& box) {
    return box.findChild<QLabel*>("qt_msgbox_label", Qt::FindDirectChildrenOnly);
}

/// Waits for a window to be exposed and then acts, typically by showing a box over it. The act
/// comes as a posted event, so that the window has painted itself first.
class OnceShown : public QObject {
public:
    OnceShown(QWidget* window, std::function<void()> act)
        : QObject(window), window_(window), act_(std::move(act)) {
        if (QWindow* handle = window->windowHandle()) {
            handle->installEventFilter(this);
        } else {
            window->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            // The native window exists from now on and is exposed a little later.
            window_->removeEventFilter(this);
            window_->windowHandle()->installEventFilter(this);
        } else if (watched == window_->windowHandle() && event->type() == QEvent::Expose &&
                   window_->windowHandle()->isExposed()) {
            window_->windowHandle()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &OnceShown::act, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void act() {
        deleteLater();
        const std::function<void()> act = act_;
        act();
    }

    QWidget* window_;
    std::function<void()> act_;
};

} // namespace

MessageBox::MessageBox(QWidget* parent, const QString& title, const QString& text,
                       StandardButtons buttons)
    : QMessageBox(NoIcon, title, text, buttons, parent) {
    setTextFormat(Qt::PlainText);
    dropIconIndent();
}

void MessageBox::tell(QWidget* parent, const QString& title, const QString& text) {
    MessageBox box(parent, title, text);
    box.exec();
}

void MessageBox::tellOnceShown(QWidget* window, const QString& title, const QString& text) {
    onceShown(window, [window, title, text] { tell(window, title, text); });
}

void MessageBox::onceShown(QWidget* window, std::function<void()> act) {
    if (window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
        act();
    } else {
        new OnceShown(window, std::move(act));
    }
}

void MessageBox::dropIconIndent() {
    // Without an icon QMessageBox still keeps a blank column before its text; the text moves
    // into that column.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    QLabel* label = textLabel(*this);
    if (grid == nullptr || label == nullptr) {
        return;
    }
    for (int index = grid->count() - 1; index >= 0; --index) {
        if (grid->itemAt(index)->spacerItem() != nullptr) {
            delete grid->takeAt(index);
        }
    }
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    grid->addWidget(label, row, 0, rows, column + columns);
}

void MessageBox::showEvent(QShowEvent* event) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        QFont titleFont = font();
        titleFont.setBold(true);
        const QMargins margins = grid->contentsMargins();
        grid->setColumnMinimumWidth(0, QFontMetrics(titleFont).horizontalAdvance(windowTitle()) +
                                           kTitleBarRoom - margins.left() - margins.right());
    }
    QMessageBox::showEvent(event); // adds the buttons and sizes the box
    for (QAbstractButton* button : buttons()) {
        button->setIcon({});
    }
    if (const QWidget* parent = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(parent->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace korin
