#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace korin {

/// What a modal message box showed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
};

/// Answers every modal message box as soon as it shows, recording what it showed.
class BoxWatcher : public QObject {
public:
    BoxWatcher();

    /// The button that answers the next boxes (OK unless told otherwise).
    void answerWith(QMessageBox::StandardButton button) { answer_ = button; }

    /// Runs while a box is open, before it is answered, to look at the window behind it.
    void whileOpen(std::function<void()> look) { look_ = std::move(look); }

    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    void poll();

    QTimer timer_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
    std::function<void()> look_;
    std::vector<SeenBox> seen_;
};

} // namespace korin
