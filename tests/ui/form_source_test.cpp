#include "form_fixture.h"

#include <QDir>
#include <QFile>

namespace korin {
namespace {

using SourceFileInWindow = FormTest;

TEST_F(SourceFileInWindow, LoadsProgramTxtIntoThePane) {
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
    const struct {
        QString pane;
        QByteArray file;
    } cases[] = {
        {" nop\n nop", " nop\r\n nop"},       // no line end added after the last line
        {" nop\n nop\n", " nop\r\n nop\r\n"}, // and one kept
        {QString::fromUtf16(u" nop '\u00E6\u20AC\u4E2D"),
         " nop '\xE6\x80?"}, // outside the code page: "?"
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
    ASSERT_TRUE(QDir(dir.path()).mkdir("program.txt"));
    open(std::nullopt);
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].title, "Error!");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Cannot read " +
                                                QDir::toNativeSeparators(filePath("program.txt"))))
        << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(paneText(), "");
}

TEST_F(SourceFileInWindow, AFailedSaveKeepsThePaneAndStopsTheAssembly) {
    open();
    ASSERT_TRUE(QFile::remove(filePath("program.txt")));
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
