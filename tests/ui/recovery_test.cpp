#include "editor_fixture.h"
#include "ui/recovery.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace korin {
namespace {

class Recovering : public EditorTest {
protected:
    /// A start of the window after the last one ended without closing.
    void startAgain() {
        form = std::make_unique<Form1>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen().empty(); }));
    }

    static bool kept() {
        return QTest::qWaitFor([] { return QFile::exists(Recovery::path()); },
                               Recovery::kDelayMs + 2000);
    }
};

TEST_F(Recovering, UnsavedEditsAreKeptAndANormalCloseLeavesNothingToOffer) {
    typeAtEnd("x mov r1 #1\n b x");
    ASSERT_TRUE(kept());
    const std::optional<Recovery::Kept> left = Recovery::left();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->paneText, "x mov r1 #1\n b x");
    EXPECT_EQ(left->document, "");

    // Saved by Assemble, nothing is unsaved: the file goes with the next check.
    click("Assemble");
    typeAtEnd(" ");
    QTest::keyClick(pane(), Qt::Key_Backspace);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QFile::exists(Recovery::path()); },
                                Recovery::kDelayMs + 2000));
    typeAtEnd("\n nop");
    ASSERT_TRUE(kept());
    boxes.answerWith(QMessageBox::Discard);
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(QFile::exists(Recovery::path()));
    form.reset();
    form = std::make_unique<Form1>(dir.path());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(50);
    EXPECT_EQ(boxes.seen().size(), 1U); // only the question of the close
}

TEST_F(Recovering, AfterAnEndWithoutClosingDiscardRemovesTheText) {
    typeAtEnd(" nop");
    ASSERT_TRUE(kept());
    form.reset(); // no close: as when the program is killed
    boxes.answerWith(QMessageBox::Discard);
    startAgain();
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "The window did not close normally last time. Restore the "
                                    "text it had not saved to program.txt?");
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::RestoreDefaults | QMessageBox::Discard);
    EXPECT_EQ(paneText(), "");
    EXPECT_FALSE(QFile::exists(Recovery::path()));
}

TEST_F(Recovering, TheTextOfAKilledWindowIsRestoredAtTheNextStart) {
    form.reset();
    // The window in a process of its own, typing into its pane, killed once its text is kept.
    QTemporaryDir config;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORIN_KEEP_HOME", "1");
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(environment);
    window.start(KORIN_SCREENSHOT,
                 {dir.filePath("never.png"), "--type", "loop b loop", "--wait", "60000"});
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(kept());
    window.kill();
    ASSERT_TRUE(window.waitForFinished());
    EXPECT_EQ(window.exitStatus(), QProcess::CrashExit);

    boxes.answerWith(QMessageBox::RestoreDefaults);
    startAgain();
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(paneText(), "loop b loop");
    EXPECT_EQ(fileBytes("program.txt"), ""); // not saved: the question comes at the close
    boxes.answerWith(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(boxes.seen().back().text, "Save changes to program.txt?");
}

} // namespace
} // namespace korin
