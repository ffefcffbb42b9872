#pragma once

#include "form_fixture.h"
#include "ui/status_line.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace korin {

/// Acts on the next modal dialog of kind `Dialog` once it shows, as a user would.
template <class Dialog> class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(Dialog*)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible()) {
                timer_.stop();
                act_(dialog);
            }
        });
        timer_.start(5);
    }

private:
    std::function<void(Dialog*)> act_;
    QTimer timer_;
};

/// Answers the next file dialog by putting a path into its name field and pressing Enter, or
/// cancels it with Escape when the path is empty. (Typed key by key, the path would open the
/// field's completer, which takes the Enter.)
class FileDialogAnswer : public ModalAnswer<QFileDialog> {
public:
    explicit FileDialogAnswer(const QString& path)
        : ModalAnswer<QFileDialog>([this, path](QFileDialog* dialog) {
              title = dialog->windowTitle();
              auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
              ASSERT_NE(name, nullptr);
              if (path.isEmpty()) {
                  QTest::keyClick(name, Qt::Key_Escape);
                  return;
              }
              name->setText(path);
              QTest::keyClick(name, Qt::Key_Return);
          }) {}

    QString title;
};

/// A window that is active, so that keys reach its focus widget and shortcuts as from the
/// keyboard, with the focus in the source pane.
class EditorTest : public FormTest {
protected:
    void SetUp() override { openActive(); }

    void openActive(const std::optional<QByteArray>& programTxt = QByteArray()) {
        open(programTxt);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        pane()->setFocus();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }

    StatusLine* status() const { return child<StatusLine>("statusLine"); }

    /// Waits for the check that follows typing, until the status line shows `text`.
    bool statusShows(const QString& text) const {
        return QTest::qWaitFor([&] { return status()->checkText() == text; }, 2000);
    }

    /// Types text at the end of the pane, key by key, "\n" as Return.
    void typeAtEnd(const QString& text) const {
        pane()->moveCursor(QTextCursor::End);
        const QStringList lines = text.split('\n');
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (n > 0) {
                QTest::keyClick(pane(), Qt::Key_Return);
            }
            QTest::keyClicks(pane(), lines[n]);
        }
    }
};

} // namespace korin
