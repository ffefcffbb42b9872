#pragma once

#include "box_watcher.h"
#include "ui/form1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace korin {

/// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// A window over a fresh temporary directory, its boxes answered by a BoxWatcher.
class FormTest : public ::testing::Test {
protected:
    /// Opens and shows the window; with `programTxt` the directory first gets that program.txt.
    void open(const std::optional<QByteArray>& programTxt = QByteArray());

    template <class Widget> Widget* child(const char* name) const {
        auto* widget = form->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QPlainTextEdit* pane() const { return child<QPlainTextEdit>("progWin"); }
    /// The pane's text as the window saves it (toPlainText would turn no-break spaces into
    /// spaces).
    QString paneText() const;
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QRadioButton* option(int index) const;

    /// The text of a text box with the CR LF line ends the machine's texts use.
    QString boxText(const char* name) const;

    /// The selection in the source pane as (start, end).
    std::pair<int, int> selection() const;

    /// Clicks a button with the mouse.
    void click(const char* name) const;

    /// Puts a source into the pane and clicks Assemble.
    void assemble(const QString& source);

    /// Runs `action` on the window's thread `ms` milliseconds from now, for instance inside a
    /// run loop's event processing.
    void after(int ms, std::function<void()> action) const;

    /// Clicks Run and clicks it again (Stop) as soon as `done` holds, looked at every 10 ms.
    void runUntil(const std::function<bool()>& done) const;

    QString filePath(const char* name) const { return dir.filePath(name); }
    QByteArray fileBytes(const char* name) const;
    Machine& machine() { return form->emulator().machine(); }

    QTemporaryDir dir;
    BoxWatcher boxes;
    std::unique_ptr<Form1> form;
};

} // namespace korin
