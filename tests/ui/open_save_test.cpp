/*
 * Checks opening and saving through file dialogs, the F1 help, the examples and the choice of the
 * directory that holds program.txt, all against a live form. The tests drive the window, then
 * compare pane text, status note, message boxes and the exact bytes on disk. FileDialogAnswer
 * supplies the path a file dialog gives back, and boxes holds the reply to message boxes, so both
 * are set up before the action that needs them. The list from boxes.seen() keeps growing within a
 * test, so its expected sizes count earlier questions too.
 */
#include "editor_fixture.h"
#include "ui/examples_list.h"
#include "ui/help_tab.h"
#include "ui/open_save.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBrowser>
#include <sys/stat.h>
#include <unistd.h>

namespace korin {
namespace {

// Without QIODevice::Text the bytes reach the disk unchanged, so tests can mix line endings. The
// file is closed when the function returns. A failed ASSERT_TRUE leaves only this helper, not the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class OpenAndSaveAs : public EditorTest {
protected:
    // Tests that leave the pane alone can expect " nop\n" in it, as the CRLF is shown as a plain
    // newline.
    void SetUp() override { openActive(QByteArray(" nop\r\n")); }

    QString openNote(const char* name) const {
        return "Opened " + QDir::toNativeSeparators(filePath(name));
    }
};

TEST_F(OpenAndSaveAs, TheButtonsSitInTheTopRow) {
    // Open ends at 528 + 65 = 593, which leaves a gap of 7 pixels before Save As at 600.
    EXPECT_EQ(button("openFile")->geometry(), QRect(528, 16, 65, 25));
    // The ampersands make Alt+O and Alt+V the shortcuts that later tests press.
    EXPECT_EQ(button("openFile")->text(), "&Open...");
    EXPECT_EQ(button("saveAs")->geometry(), QRect(600, 16, 65, 25));
    EXPECT_EQ(button("saveAs")->text(), "Sa&ve As...");
    // After the side panel in the tab order, then the status line.
    EXPECT_EQ(button("openFile")->nextInFocusChain(), button("saveAs"));
    EXPECT_EQ(button("saveAs")->nextInFocusChain(), status());
}

TEST_F(OpenAndSaveAs, OpenLoadsAFileAsProgramTxtIsLoadedAndAssembleStillSavesProgramTxt) {
    // Mixes CRLF with a lone LF and ends in the single byte E9, to show that the pane gets plain
    // newlines and U+00E9.
    writeFile(filePath("other.txt"), "x mov r1 #1\r\n b x\n 'caf\xE9");
    FileDialogAnswer answer(filePath("other.txt"));
    key(Qt::Key_O, Qt::AltModifier);
    // Polls for the text rather than relying on the load being over when key() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneText().startsWith("x mov"); }));
    EXPECT_EQ(answer.title, "Open");
    EXPECT_EQ(paneText(), QString::fromUtf16(u"x mov r1 #1\n b x\n 'caf\u00E9"));
    EXPECT_EQ(status()->noteText(), openNote("other.txt"));
    EXPECT_TRUE(boxes.seen().empty()); // no edits to ask about
    EXPECT_EQ(form->windowTitle(), "Korin - RISC CPU EMULATOR");

    click("Assemble");
    EXPECT_EQ(fileBytes("program.txt"), QByteArray("x mov r1 #1\r\n b x\r\n 'caf\xE9"));
    // The lone LF is still there, so neither opening nor assembling rewrote other.txt, while
    // program.txt got CRLF at both line ends.
    EXPECT_EQ(fileBytes("other.txt"), QByteArray("x mov r1 #1\r\n b x\n 'caf\xE9"));
}

TEST_F(OpenAndSaveAs, OpenAsksAboutUnsavedEditsFirst) {
    writeFile(filePath("other.txt"), " b other");
    // Each row pairs a reply with the pane text and the program.txt it must lead to. Only Save
    // changes the file; only Cancel keeps the edited pane.
    const struct {
        QMessageBox::StandardButton answer;
        QString pane;
        QByteArray programTxt;
    } cases[] = {
        {QMessageBox::Cancel, " nop\n edit", " nop\r\n"},
        {QMessageBox::Discard, " b other", " nop\r\n"},
        {QMessageBox::Save, " b other", " nop\r\n edit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A Save round changes program.txt, so the starting state is set up afresh for every
        // reply.
        writeFile(filePath("program.txt"), " nop\r\n");
        openActive(QByteArray(" nop\r\n"));
        typeAtEnd(" edit");
        boxes.answerWith(c.answer);
        // Boxes from earlier rounds stay in the list, so the check is for exactly one more.
        const std::size_t before = boxes.seen().size();
        FileDialogAnswer answer(filePath("other.txt"));
        // Starts as true so that the check below also fails if the callback never runs.
        bool dialogFirst = true;
        // Runs while the question is open. A title already recorded by then would mean that the
        // file dialog came before the question.
        boxes.whileOpen([&] { dialogFirst = !answer.title.isEmpty(); });
        click("openFile");
        ASSERT_EQ(boxes.seen().size(), before + 1);
        EXPECT_EQ(boxes.seen().back().text, "Save changes to program.txt?");
        EXPECT_FALSE(dialogFirst);
        // A Cancel shows no dialog at all.
        QTest::qWait(50);
        EXPECT_EQ(answer.title.isEmpty(), c.answer == QMessageBox::Cancel);
        EXPECT_EQ(paneText(), c.pane);
        EXPECT_EQ(fileBytes("program.txt"), c.programTxt);
        EXPECT_EQ(status()->noteText().isEmpty(), c.answer == QMessageBox::Cancel);
    }
}

TEST_F(OpenAndSaveAs, TheFileOpenedOrSavedAsIsTheDocumentThatTheQuestionsNameAndSaveWrites) {
    writeFile(filePath("other.txt"), "x b x");
    {
        // The block ends this answer's life before the next steps.
        FileDialogAnswer answer(filePath("other.txt"));
        click("openFile");
    }
    typeAtEnd("\n nop");
    click("Assemble"); // Assemble writes program.txt and leaves the document unsaved
    EXPECT_EQ(fileBytes("program.txt"), QByteArray("x b x\r\n nop"));
    boxes.answerWith(QMessageBox::Save);
    EXPECT_TRUE(form->close());
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Save changes to other.txt?");
    // Closing with Save writes to the opened file, with the pane's newline turned into CRLF.
    EXPECT_EQ(fileBytes("other.txt"), QByteArray("x b x\r\n nop"));

    // A fresh start on program.txt. The question about other.txt stays in the list, so the next
    // one is number two.
    openActive(QByteArray(" nop"));
    {
        FileDialogAnswer answer(filePath("copy.txt"));
        click("saveAs");
    }
    EXPECT_EQ(status()->noteText(), "Saved " + QDir::toNativeSeparators(filePath("copy.txt")));
    typeAtEnd(" edit");
    boxes.answerWith(QMessageBox::Cancel);
    // Cancel makes close() return false and keeps the window for the steps that follow.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.seen().size(), 2U);
    EXPECT_EQ(boxes.seen()[1].text, "Save changes to copy.txt?");
    // An example has no file: program.txt is the document again.
    boxes.answerWith(QMessageBox::Discard);
    auto* list = child<QListWidget>("examplesList");
    list->setCurrentRow(0);
    list->setFocus();
    key(Qt::Key_Return);
    // The third question is about the edit to copy.txt that is still unsaved; Discard lets the
    // example load.
    ASSERT_EQ(boxes.seen().size(), 3U);
    typeAtEnd(" edit");
    boxes.answerWith(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(boxes.seen().back().text, "Save changes to program.txt?");
}

TEST_F(OpenAndSaveAs, AFileThatCannotBeReadKeepsThePane) {
    // A directory exists under that name but cannot be read as a file, which makes the failure
    // repeatable.
    QDir(dir.path()).mkdir("folder.txt");
    FileDialogAnswer answer(filePath("missing.txt"));
    EXPECT_FALSE(form->findChild<OpenSave*>()->openFile(filePath("folder.txt")));
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].title, "Error!");
    EXPECT_EQ(boxes.seen()[0].text, "Cannot read " +
                                        QDir::toNativeSeparators(filePath("folder.txt")) +
                                        "\nIs a directory");
    EXPECT_EQ(paneText(), " nop\n");
    EXPECT_EQ(status()->noteText(), "");
}

TEST_F(OpenAndSaveAs, SaveAsWritesThePaneAsProgramTxtIsWrittenAndOpensBackUnchanged) {
    // The arrow U+2192 has no byte in the file's encoding and is written as a question mark, while
    // U+00E9 becomes the byte E9.
    pane()->setPlainText(QString::fromUtf16(u"a nop\n\tb a 'caf\u00E9\u2192\n"));
    {
        FileDialogAnswer answer(filePath("copy")); // the suffix is added
        key(Qt::Key_V, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(filePath("copy.txt")); }));
        EXPECT_EQ(answer.title, "Save As");
    }
    EXPECT_EQ(fileBytes("copy.txt"), QByteArray("a nop\r\n\tb a 'caf\xE9?\r\n"));
    EXPECT_EQ(fileBytes("program.txt"), QByteArray(" nop\r\n")); // still Assemble's file

    // Replacing a file asks first.
    pane()->setPlainText(" nop");
    boxes.answerWith(QMessageBox::Yes);
    {
        FileDialogAnswer answer(filePath("copy.txt"));
        click("saveAs");
    }
    // One box in all: the first save, to a new name, asked nothing.
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_TRUE(boxes.seen()[0].text.contains("already exists"))
        << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(fileBytes("copy.txt"), QByteArray(" nop"));

    boxes.answerWith(QMessageBox::Discard);
    {
        FileDialogAnswer answer(filePath("copy.txt"));
        click("openFile");
    }
    EXPECT_EQ(paneText(), " nop");
    EXPECT_EQ(status()->noteText(), openNote("copy.txt"));

    // A cancelled dialog changes nothing.
    {
        FileDialogAnswer answer({});
        click("saveAs");
    }
    EXPECT_EQ(fileBytes("copy.txt"), QByteArray(" nop"));
}

TEST_F(OpenAndSaveAs, AFailedSaveAsSaysWhy) {
    QDir(dir.path()).mkdir("folder.txt");
    EXPECT_FALSE(form->findChild<OpenSave*>()->saveFile(filePath("folder.txt")));
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].title, "Error!");
    // Only the start is compared, which leaves the system's reason after the newline open.
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(
        "Cannot write " + QDir::toNativeSeparators(filePath("folder.txt")) + "\n"));
    EXPECT_EQ(paneText(), " nop\n");
}

using HelpAndExamples = EditorTest;

TEST_F(HelpAndExamples, F1ShowsTheReferenceInTheSidePanel) {
    auto* panel = child<QTabWidget>("sidePanel");
    // Puts another tab in front, so that F1 has to switch tabs for the test to pass.
    panel->addTab(new QWidget, "Other");
    panel->setCurrentIndex(panel->count() - 1);
    key(Qt::Key_F1);
    EXPECT_EQ(panel->tabText(panel->currentIndex()), "Help");
    auto* reference = child<QTextBrowser>("helpReference");
    EXPECT_EQ(form->focusWidget(), reference);
    EXPECT_TRUE(reference->toPlainText().startsWith("The Korin instruction set"));
    EXPECT_TRUE(reference->toPlainText().contains("mov"));
}

TEST_F(HelpAndExamples, AnExampleLoadsIntoThePaneAfterTheQuestion) {
    auto* list = child<QListWidget>("examplesList");
    const auto itemNamed = [&](const char* name) {
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        // value(0) gives null for an empty list, so a missing example fails the check below
        // instead of reading out of range.
        return found.value(0);
    };
    for (const char* name :
         {"copy", "gradient", "line", "multiply", "rectangle", "second-page", "subroutine"}) {
        EXPECT_NE(itemNamed(name), nullptr) << name;
    }
    const QString gradient = ExamplesList::textOf("gradient");
    // Stops here if the text is empty or wrong, as the later comparison with the pane would then
    // prove little.
    ASSERT_TRUE(gradient.startsWith("        mov r5 #0"));

    typeAtEnd(" nop");
    boxes.answerWith(QMessageBox::Cancel);
    key(Qt::Key_F1); // the panel opens on its first tab
    list->setFocus();
    list->setCurrentItem(itemNamed("gradient"));
    key(Qt::Key_Return);
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Save changes to program.txt?");
    EXPECT_EQ(paneText(), " nop");

    boxes.answerWith(QMessageBox::Discard);
    const QRect item = list->visualItemRect(itemNamed("gradient"));
    // A click outside the visible part of the list would miss the item, so its position is checked
    // first and printed on failure.
    ASSERT_TRUE(list->viewport()->rect().contains(item.center()))
        << item.x() << "," << item.y() << " " << list->viewport()->width() << "x"
        << list->viewport()->height();
    // Through the window, which makes a double-click of two clicks as the system does.
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                       list->viewport()->mapTo(form.get(), item.center()));
    EXPECT_EQ(paneText(), gradient);
    EXPECT_EQ(status()->noteText(), "Example gradient");
    // Loading an example fills the pane only; program.txt stays empty until Assemble.
    EXPECT_EQ(fileBytes("program.txt"), "");
    // It assembles as it stands.
    click("Assemble");
    EXPECT_TRUE(button("runProg")->isEnabled());
}

// Points XDG_DATA_HOME at a temporary directory before a test makes its form, because the form
// settles where its files go while it is constructed.
class DataDirectoryFallback : public FormTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(programDir.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", saved);
        // Entries can be removed from a directory only while it is writable, so the mode is put
        // back before programDir is destroyed. An empty readOnly means that no mode was changed.
        if (!readOnly.isEmpty()) {
            ::chmod(QFile::encodeName(readOnly).constData(), 0755);
        }
    }

    QTemporaryDir home;
    QTemporaryDir programDir;
    QByteArray saved;
    QString readOnly;
};

TEST_F(DataDirectoryFallback, AnUnwritableProgramDirectoryKeepsTheFilesInTheUsersDataDirectory) {
    readOnly = programDir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    // An administrator writes anywhere but where the kernel says no.
    const QString unwritable = ::geteuid() == 0 ? QString("/proc") : readOnly;
    boxes.answerWith(QMessageBox::Ok);
    form = std::make_unique<Form1>(unwritable);
    const QString data = home.filePath("Korin");
    EXPECT_TRUE(QFile::exists(data + "/program.txt"));
    auto* status = form->findChild<StatusLine*>("statusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->noteText(),
              "program.txt and the output files: " + QDir::toNativeSeparators(data));
    // The fallback is reported by the status note alone, without a message box.
    EXPECT_TRUE(boxes.seen().empty());

    form->findChild<QPlainTextEdit*>("progWin")->setPlainText(" nop");
    QTest::mouseClick(form->findChild<QPushButton*>("Assemble"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(data + "/progbin.txt"));
    QFile program(data + "/program.txt");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), " nop");
    // Run as root, the form was given /proc instead, so this check says something only for other
    // users.
    EXPECT_TRUE(QDir(readOnly).isEmpty());
}

TEST_F(DataDirectoryFallback, AWritableProgramDirectoryIsUsedAsDesigned) {
    form = std::make_unique<Form1>(programDir.path());
    EXPECT_TRUE(QFile::exists(programDir.filePath("program.txt")));
    EXPECT_EQ(form->findChild<StatusLine*>("statusLine")->noteText(), "");
    // With a writable program directory the fallback directory is not even created.
    EXPECT_FALSE(QFile::exists(home.filePath("Korin")));
    // The test of the directory leaves nothing behind.
    EXPECT_EQ(
        QDir(programDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"program.txt"});
}

} // namespace
} // namespace korin
