/*
 * Presses Assemble on various sources and checks what follows: output files, program memory,
 * selection, message boxes and the Run and Step buttons. A watcher answers the modal boxes and can
 * run a callback while one is open, which shows what had happened before the box and what came
 * after it. Errors in a line and errors in a label differ in that order and in what they leave in
 * memory.
 */
#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace korin {
namespace {

using AssembleButton = FormTest;

bool allFill(const Machine& machine) {
    return std::all_of(machine.progMem.begin(), machine.progMem.end(),
                       [](Word word) { return word == kFillWord; });
}

TEST_F(AssembleButton, ASuccessfulAssemblyWritesTheFilesAndEnablesRunAndStep) {
    open();
    assemble("start mov r1 #3\n b start");
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(fileBytes("program.txt"), QByteArray("start mov r1 #3\r\n b start"));
    // 0xA019 is 101 000 0 000 011 001: a move of the constant 3 into register 1. The branch to
    // address 0 is 0xC000.
    EXPECT_EQ(machine().progMem[0], 0xA019);
    EXPECT_EQ(machine().progMem[1], 0xC000);
    EXPECT_EQ(machine().progMem[2], kFillWord);
    EXPECT_EQ(fileBytes("progbin.txt"), QByteArray("1010000000011001\r\n1100000000000000\r\n"));
    EXPECT_EQ(fileBytes("progH.bin"), QByteArray("\xA0\xC0", 2));
    // The length is given because the second byte is zero, where a plain C string would end.
    EXPECT_EQ(fileBytes("progL.bin"), QByteArray("\x19\x00", 2));
    EXPECT_TRUE(button("runProg")->isEnabled());
    EXPECT_TRUE(button("stepProg")->isEnabled());
    EXPECT_TRUE(button("Assemble")->isEnabled());
}

TEST_F(AssembleButton, AfterAnAssemblyTheDisplaysShowTheFirstWordAndItsLine) {
    open();
    assemble("\nstart mov r1 #3\n b start");
    EXPECT_EQ(boxText("instructionDisp"), "ooo kcc i bbb aaa ddd\r\n101 000 0 000 011 001");
    // The blank first line makes no word but takes position 0. The selection covers the 15
    // characters from 1 to 15 and the line feed at 16.
    EXPECT_EQ(selection(), (std::pair{1, 17}));
}

TEST_F(AssembleButton, ALineErrorShowsTheBoxThenResetsThenSelectsTheLine) {
    open();
    // The box opens before the second reset: pass one has stored the words up to the error.
    bool storedWhileOpen = false;
    std::pair<int, int> selectedWhileOpen;
    boxes.whileOpen([&] {
        // The first " nop" is already in memory while the box is open; the check after the
        // assembly finds only fill words, so the reset comes between the two.
        storedWhileOpen = machine().progMem[0] != kFillWord;
        selectedWhileOpen = selection();
    });
    assemble(" nop\n\n foo r1\n nop");
    ASSERT_EQ(boxes.seen().size(), 1U);
    const SeenBox& box = boxes.seen()[0];
    EXPECT_EQ(box.title, "Syntax Error!");
    EXPECT_EQ(box.text, "Unknown instruction - 'foo'");
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(storedWhileOpen);
    // The faulty line spans 6 to 12 with its line feed at 13, which gives the pair 6 and 14. It
    // must not be selected until the box has closed.
    EXPECT_NE(selectedWhileOpen, (std::pair{6, 14}));
    EXPECT_TRUE(allFill(machine()));
    EXPECT_EQ(selection(), (std::pair{6, 14})); // the LF before " foo r1" and the line
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(QFile::exists(filePath("progbin.txt")));
}

TEST_F(AssembleButton, TheBoxQuotesTheSourceAsWritten) {
    open();
    // The source is saved as Windows-1252; its characters come back in the box's text.
    assemble(QString(" nop\n f\u00F8o r1"));
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, QString("Unknown instruction - 'f\u00F8o'"));
}

TEST_F(AssembleButton, LabelErrorsSelectTheLineFirstAndKeepTheMachine) {
    // In the first case the load is word 0 and fifteen nops fill words 1 to 15, which puts x at
    // 16, one past the reach.
    const struct {
        QString source;
        QString title;
        QString text;
        std::pair<int, int> line;
    } cases[] = {
        {" ldr r1 x\n" + QString(" nop\n").repeated(15) + "x nop",
         "Error!",
         "Label 'x'out of reach at position 16\nReach is 0-15",
         {0, 10}},
        {" nop\n b y\n nop", "Syntax Error!", "Unknown label - 'y'", {5, 10}},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::pair<int, int> selectedWhileOpen;
        // Set anew for each case, so that the callback writes to this round's variable and not to
        // one that has gone out of scope.
        boxes.whileOpen([&] { selectedWhileOpen = selection(); });
        // Boxes add up over the cases, so each case is checked for exactly one more.
        const std::size_t before = boxes.seen().size();
        assemble(c.source);
        ASSERT_EQ(boxes.seen().size(), before + 1);
        const SeenBox& box = boxes.seen().back();
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(selectedWhileOpen, c.line);
        EXPECT_EQ(selection(), c.line);
        EXPECT_FALSE(allFill(machine())); // pass one's words stay
        EXPECT_FALSE(button("runProg")->isEnabled());
    }
    EXPECT_FALSE(QFile::exists(filePath("progbin.txt")));
}

TEST_F(AssembleButton, AFailedAssemblyLeavesRunAndStepAsTheyWere) {
    open();
    assemble(" nop");
    // This source fails after one that succeeded, so the buttons enabled by the first assembly
    // have to stay enabled.
    assemble(" foo");
    EXPECT_EQ(boxes.seen().size(), 1U);
    EXPECT_TRUE(button("runProg")->isEnabled());
    EXPECT_TRUE(button("stepProg")->isEnabled());
}

TEST_F(AssembleButton, AnOutputFileThatCannotBeWrittenIsReported) {
    open();
    // A directory of that name keeps the file from being opened for writing, although the source
    // itself has no error.
    ASSERT_TRUE(QDir(dir.path()).mkdir("progL.bin"));
    assemble(" nop");
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].title, "Error!");
    // Only the text up to the line break is compared; what follows it is left open.
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(
        "Cannot write " + QDir::toNativeSeparators(filePath("progL.bin")) + "\n"))
        << boxes.seen()[0].text.toStdString();
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(button("stepProg")->isEnabled());
}

} // namespace
} // namespace korin
