/*
 * Follows program.txt through the window: read into the pane at opening, written back by Assemble,
 * and guarded by a prompt at closing when there are unsaved edits. The pane holds Unicode with LF
 * line ends while the file holds one byte per character with CR LF, so several cases state both
 * forms. The fixture's list of seen boxes grows over a whole test, and an answer has to be set
 * before the action that opens the box.
 */
#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace korin {
namespace {

// 64 shifted left by 20 bits is 67,108,864 bytes, so the value is 67,108,865. Starting from a
// qint64 keeps the arithmetic in the type that QFile::resize takes.
constexpr qint64 kHugeSize = (qint64{64} << 20) + 1;

/// Types one character that has no key of its own, as an input method delivers it.
void typeCharacter(QWidget* widget, char16_t c) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(QChar(c)), Qt::NoModifier);
}

/// A file one byte over the read limit, sparse so that it takes no disk space.
void makeHugeFile(const QString& path) {
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
    // without a file of the full size.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kHugeSize));
}

using SourceFileInWindow = FormTest;

TEST_F(SourceFileInWindow, LoadsProgramTxtIntoThePane) {
    // The byte E9 is an e with an acute accent in Windows-1252 and has to reach the pane as
    // U+00E9; each CR LF becomes one LF, the empty line's included.
    open(QByteArray("start mov r1 #3\r\n\r\n b start 'caf\xE9\r\n"));
    EXPECT_EQ(paneText(), QString::fromUtf16(u"start mov r1 #3\n\n b start 'caf\u00E9\n"));
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(SourceFileInWindow, AMissingFileIsCreatedEmpty) {
    open(std::nullopt);
    EXPECT_TRUE(QFile::exists(filePath("program.txt")));
    EXPECT_EQ(QFile(filePath("program.txt")).size(), 0);
    EXPECT_EQ(paneText(), "");
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(SourceFileInWindow, AssemblySavesThePaneExactlyWithCrLfLineEnds) {
    // In the third case E6 and 80 are the Windows-1252 bytes of the first two characters, and the
    // last two have none. The cases share one window and one file, so the final empty pane also
    // shows that a save drops the ten bytes left by the case before it.
    const struct {
        QString pane;
        QByteArray file;
    } cases[] = {
        {" nop\n nop", " nop\r\n nop"},       // no line end added after the last line
        {" nop\n nop\n", " nop\r\n nop\r\n"}, // and one kept
        {QString::fromUtf16(u" nop '\u00E6\u20AC\u4E2D\u2192"),
         " nop '\xE6\x80??"}, // outside the code page: "?", never SUB
        {"", ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane.toStdString());
        assemble(c.pane);
        EXPECT_EQ(fileBytes("program.txt"), c.file);
    }
}

TEST_F(SourceFileInWindow, SavedTextLoadsBackUnchanged) {
    // The literal is split because a hex escape takes in every hex digit that follows, so the b
    // would otherwise become part of the escape.
    const QByteArray text("\tnop\r\n\r\nx  nop 'a\xA0"
                          "b\r\n");
    open(text);
    click("Assemble");
    EXPECT_EQ(fileBytes("program.txt"), text); // the no-break space survives the pane
    form = std::make_unique<Form1>(dir.path());
    EXPECT_EQ(paneText(), QString::fromUtf16(u"\tnop\n\nx  nop 'a\u00A0b\n"));
}

TEST_F(SourceFileInWindow, LfLineEndsLoadAsLinesAndAreSavedAsCrLf) {
    open(QByteArray(" nop\n b x\nx nop"));
    EXPECT_EQ(pane()->document()->blockCount(), 3);
    click("Assemble");
    EXPECT_EQ(fileBytes("program.txt"), QByteArray(" nop\r\n b x\r\nx nop"));
}

TEST_F(SourceFileInWindow, AFileThatCannotBeReadIsReportedAndThePaneStartsEmpty) {
    const struct {
        const char* kind;
        std::function<void(const QString&)> make;
        QString reason;
    } cases[] = {
        {"directory", [](const QString& path) { QDir().mkdir(path); }, "Is a directory"},
        {"fifo", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0644); },
         "Not a regular file"},
        {"device", [](const QString& path) { QFile::link("/dev/zero", path); },
         "Not a regular file"},
        {"huge", [](const QString& path) { makeHugeFile(path); },
         "File too large (the limit is 64 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = filePath("program.txt");
        // Clears whatever the case before left there, a whole directory if need be; a symbolic
        // link is removed itself, without touching /dev/zero.
        std::filesystem::remove_all(path.toStdString());
        c.make(path);
        const std::size_t before = boxes.seen().size();
        // With nullopt the prepared path stays as it is. A blocking open of the FIFO would wait
        // for a writer and /dev/zero never ends, so the window has to tell these kinds apart
        // before it reads.
        open(std::nullopt);
        ASSERT_EQ(boxes.seen().size(), before + 1);
        const SeenBox& box = boxes.seen().back();
        EXPECT_EQ(box.title, "Error!");
        EXPECT_EQ(box.text, "Cannot read " + QDir::toNativeSeparators(path) + "\n" + c.reason);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(paneText(), "");
    }
}

TEST_F(SourceFileInWindow, AfterAFailedLoadAssembleAsksBeforeReplacingTheFile) {
    makeHugeFile(filePath("program.txt"));
    open(std::nullopt);
    ASSERT_EQ(boxes.seen().size(), 1U);
    const QString question = "program.txt could not be read when the window opened. Replace it "
                             "with the source in the window?";

    boxes.answerWith(QMessageBox::No);
    assemble(" nop");
    ASSERT_EQ(boxes.seen().size(), 2U);
    EXPECT_EQ(boxes.seen()[1].text, question);
    EXPECT_EQ(boxes.seen()[1].buttons, QMessageBox::Yes | QMessageBox::No);
    // The size alone tells that the No left the file in place, without reading 64 MiB back.
    EXPECT_EQ(QFileInfo(filePath("program.txt")).size(), kHugeSize);
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(QFile::exists(filePath("progbin.txt")));

    // Asked again, until the answer is yes; after that the file is the window's.
    boxes.answerWith(QMessageBox::Yes);
    click("Assemble");
    ASSERT_EQ(boxes.seen().size(), 3U);
    EXPECT_EQ(boxes.seen()[2].text, question);
    EXPECT_EQ(fileBytes("program.txt"), QByteArray(" nop"));
    EXPECT_TRUE(button("runProg")->isEnabled());
    assemble(" nop\n nop");
    EXPECT_EQ(boxes.seen().size(), 3U);
    EXPECT_EQ(fileBytes("program.txt"), QByteArray(" nop\r\n nop"));
}

TEST_F(SourceFileInWindow, AFailedSaveKeepsThePaneAndStopsTheAssembly) {
    open();
    ASSERT_TRUE(QFile::remove(filePath("program.txt")));
    // A directory of the same name makes the write fail even for a user whom file permissions
    // would not stop. It appears only after a good load, so the question about replacing an unread
    // file does not come up.
    ASSERT_TRUE(QDir(dir.path()).mkdir("program.txt"));
    assemble(" nop");
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].title, "Error!");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Cannot write "))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains("program.txt"));
    EXPECT_EQ(paneText(), " nop");
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(QFile::exists(filePath("progbin.txt")));
}

class ClosePrompt : public FormTest {
protected:
    void SetUp() override { open(QByteArray(" nop\r\n")); }
};

TEST_F(ClosePrompt, WithoutEditsTheWindowClosesAtOnce) {
    // Loading turned nothing into an edit, and neither does an assembly.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(boxes.seen().empty());

    open(QByteArray(" nop\n"));
    assemble(" mov r1 #1");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(ClosePrompt, CharactersTheFileCannotHoldAreNoEditAfterTheyWereSaved) {
    // Typed at the start of the pane: an arrow, which Windows-1252 lacks, is saved as "?".
    pane()->setFocus();
    typeCharacter(pane(), u'\u2192');
    EXPECT_EQ(paneText(), QString::fromUtf16(u"\u2192 nop\n"));
    click("Assemble");
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(fileBytes("program.txt"), QByteArray("? nop\r\n"));
    // The pane still holds the arrow while the file holds a question mark, so a check that
    // compared the pane with the file read back would find a difference here and ask.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(boxes.seen().empty());

    // A real edit after the save still asks.
    open(QByteArray(" nop\r\n"));
    typeCharacter(pane(), u'\u2192');
    click("Assemble");
    QTest::keyClicks(pane(), "x");
    boxes.answerWith(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Save changes to program.txt?");
}

TEST_F(ClosePrompt, EditsAreSavedDiscardedOrKeptAsAnswered) {
    const struct {
        QMessageBox::StandardButton answer;
        bool closes;
        QByteArray file;
    } cases[] = {
        {QMessageBox::Cancel, false, " nop\r\n"},
        {QMessageBox::Discard, true, " nop\r\n"},
        {QMessageBox::Save, true, " nop\r\n nop\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        open(QByteArray(" nop\r\n"));
        pane()->setPlainText(" nop\n nop\n");
        boxes.answerWith(c.answer);
        const std::size_t before = boxes.seen().size();
        // QWidget::close returns whether the window accepted the request, so only Cancel gives
        // false. The Save case writes both lines, 12 bytes in place of 6.
        EXPECT_EQ(form->close(), c.closes);
        ASSERT_EQ(boxes.seen().size(), before + 1);
        const SeenBox& box = boxes.seen().back();
        EXPECT_EQ(box.text, "Save changes to program.txt?");
        EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(fileBytes("program.txt"), c.file);
    }
}

} // namespace
} // namespace korin
