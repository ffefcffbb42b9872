#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace korin {

/// The window's one kind of modal box: plain text, no icon and no indent kept for one, buttons
/// without theme icons, wide enough that a title bar shows the whole title, centred on the
/// window it belongs to.
class MessageBox : public QMessageBox {
    Q_OBJECT

public:
    /// Room a title bar takes beside the title: the window's icon and its three buttons.
    static constexpr int kTitleBarRoom = 128;

    MessageBox(QWidget* parent, const QString& title, const QString& text,
               StandardButtons buttons = Ok);

    /// Shows a box with OK only and waits until the user has dismissed it.
    static void tell(QWidget* parent, const QString& title, const QString& text);

    /// As tell, but only once `window` is on the screen, so that the box can stand over it; at
    /// once when it already is.
    static void tellOnceShown(QWidget* window, const QString& title, const QString& text);

    /// Runs `act` once `window` is on the screen, or at once when it already is.
    static void onceShown(QWidget* window, std::function<void()> act);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dropIconIndent();
};

} // namespace korin
