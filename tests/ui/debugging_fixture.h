#pragma once

#include "form_fixture.h"
#include "ui/status_line.h"
#include "ui/step_field.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTextBlock>
#include <functional>

namespace korin {

// Counts r1 up and paints pixel r1 with grey r1, for ever: 2 + 3k words leave r1 = k + 1 at
// the store on line 3.
inline constexpr const char* kPainter = " mov r1 #0\nloop adds r1 r1 #1\n str r1 r1\n b loop";
inline constexpr int kPainterStoreLine = 3;

/// The window active, so that window-wide keys reach it.
class DebuggingTest : public FormTest {
protected:
    void SetUp() override {
        open();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void key(QKeyCombination combination) const {
        QTest::keyClick(form->windowHandle(), combination.key(), combination.keyboardModifiers());
    }

    /// The text cursor at the start of source line n.
    void caretTo(int n) const {
        pane()->setTextCursor(QTextCursor(pane()->document()->findBlockByNumber(n - 1)));
    }

    QString regLine(int n) const { return boxText("regDisp").split("\r\n").value(n); }
    std::uint64_t step() const { return child<StepField>("timelineStep")->value(); }
    QString note() const { return child<StatusLine>("statusLine")->noteText(); }

    /// Runs `ask` and types `value` into the box that asks a value by hand; false when no box
    /// asked.
    bool answerBox(const QString& value, const std::function<void()>& ask) {
        bool asked = false;
        after(0, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                asked = true;
                auto* field = box->findChild<QLineEdit*>();
                field->selectAll();
                QTest::keyClicks(field, value);
                QTest::keyClick(field, Qt::Key_Return);
            }
        });
        ask();
        QTest::qWait(10);
        return asked;
    }
};

} // namespace korin
