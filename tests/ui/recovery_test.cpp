#include "editor_fixture.h"
#include "ui/recovery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace korin {
namespace {

class Recovering : public EditorTest {
protected:
    /// A start of the window after the last one ended without closing.
    void startAgain() {
        const std::size_t seen = boxes.seen().size();
        form = std::make_unique<Form1>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen().size() > seen; }));
    }

    /// The window's own recovery file.
    QString recoveryFile() const { return form->findChild<Recovery*>("recovery")->path(); }

    /// Whether a recovery file holds `text` within the time a keep takes.
    static bool keptAnywhere(const QString& text) {
        return QTest::qWaitFor(
            [&] {
                const QDir folder(Recovery::folder());
                for (const QString& name : folder.entryList({"*.txt"}, QDir::Files)) {
                    const std::optional<Recovery::Kept> kept =
                        Recovery::read(folder.filePath(name));
                    if (kept && kept->paneText == text) {
                        return true;
                    }
                }
                return false;
            },
            Recovery::kDelayMs + 2000);
    }

    bool kept() const {
        const QString file = recoveryFile();
        return QTest::qWaitFor([&] { return QFile::exists(file); }, Recovery::kDelayMs + 2000);
    }
};

TEST_F(Recovering, UnsavedEditsAreKeptAndANormalCloseLeavesNothingToOffer) {
    typeAtEnd("x mov r1 #1\n b x");
    ASSERT_TRUE(kept());
    const std::optional<Recovery::Kept> left = Recovery::read(recoveryFile());
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->paneText, "x mov r1 #1\n b x");
    EXPECT_EQ(left->document, "");

    // Saved by Assemble, nothing is unsaved: the file goes with the next check.
    click("Assemble");
    typeAtEnd(" ");
    QTest::keyClick(pane(), Qt::Key_Backspace);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !QFile::exists(recoveryFile()); }, Recovery::kDelayMs + 2000));
    typeAtEnd("\n nop");
    ASSERT_TRUE(kept());
    boxes.answerWith(QMessageBox::Discard);
    const QString file = recoveryFile();
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(QFile::exists(file));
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
    const QString left = recoveryFile();
    form.reset(); // no close: as when the program is killed
    boxes.answerWith(QMessageBox::Discard);
    startAgain();
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "The window did not close normally last time. Restore the "
                                    "text it had not saved to program.txt?");
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::RestoreDefaults | QMessageBox::Discard);
    EXPECT_EQ(paneText(), "");
    EXPECT_FALSE(QFile::exists(left));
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
    ASSERT_TRUE(keptAnywhere("loop b loop"));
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

TEST_F(Recovering, EveryWindowKeepsItsOwnTextAndOffersOnlyWhatACrashedOneLeft) {
    QTemporaryDir otherDir;
    const auto openWindow = [&](const QString& directory) {
        auto window = std::make_unique<Form1>(directory);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    };
    const auto paneOf = [](Form1* window) {
        return window->findChild<QPlainTextEdit*>("progWin");
    };
    typeAtEnd("a mov r1 #1");
    std::unique_ptr<Form1> second = openWindow(otherDir.path());
    QTest::keyClicks(paneOf(second.get()), "b mov r2 #2");
    ASSERT_TRUE(keptAnywhere("a mov r1 #1"));
    ASSERT_TRUE(keptAnywhere("b mov r2 #2"));
    const QString firstFile = recoveryFile();
    const QString secondFile = second->findChild<Recovery*>("recovery")->path();
    EXPECT_NE(firstFile, secondFile);

    // A window that starts while both live offers neither's text.
    std::unique_ptr<Form1> third = openWindow(otherDir.path());
    QTest::qWait(50);
    EXPECT_TRUE(boxes.seen().empty());
    third.reset();

    // The second closes normally: its text goes, the first's stays.
    boxes.answerWith(QMessageBox::Discard);
    ASSERT_TRUE(second->close());
    EXPECT_FALSE(QFile::exists(secondFile));
    EXPECT_TRUE(QFile::exists(firstFile));
    second.reset();

    // The first ends without closing; the next start restores its text, not another's.
    form.reset();
    boxes.answerWith(QMessageBox::RestoreDefaults);
    const std::size_t before = boxes.seen().size();
    startAgain();
    ASSERT_EQ(boxes.seen().size(), before + 1);
    EXPECT_EQ(paneText(), "a mov r1 #1");
    EXPECT_FALSE(QFile::exists(firstFile));
    ASSERT_TRUE(kept()); // the restored text is the new window's to keep
    EXPECT_EQ(Recovery::read(recoveryFile())->paneText, "a mov r1 #1");
}

TEST_F(Recovering, TheSingleFileOfEarlierVersionsIsStillOffered) {
    form.reset();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QFile older(QDir(data).filePath("recovery.txt"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("Korin recovery; document: \nx b x");
    older.close();
    boxes.answerWith(QMessageBox::RestoreDefaults);
    startAgain();
    EXPECT_EQ(paneText(), "x b x");
    EXPECT_FALSE(older.exists());
}

} // namespace
} // namespace korin
