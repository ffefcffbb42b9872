/*
 * Checks what the form's boxes and its LCD show for a given machine state. The tests put
 * registers, memory words or a pixel straight into the emulator, then click a base option or
 * Reset, or call refresh, and read back text, selection or image. The form has to be open first,
 * and a value has to be written before the click or refresh that is to show it.
 */
#include "form_fixture.h"
#include "ui/lcd_view.h"

#include <QImage>

namespace korin {
namespace {

using StateDisplay = FormTest;

TEST_F(StateDisplay, ResetBeforeAnyAssemblyFillsTheDisplays) {
    open();
    click("resetProg");
    EXPECT_EQ(boxText("regDisp"),
              "R0  0\r\nR1  0\r\nR2  0\r\nR3  0\r\nR4  0\r\nR5  0\r\nR6  0\r\nPC  0\r\n");
    EXPECT_EQ(boxText("flagDisp"), " Z = True\r\n C = False");
    EXPECT_EQ(boxText("instructionDisp"), "ooo kcc i bbb aaa ddd\r\n111 111 1 111 111 111");
}

TEST_F(StateDisplay, EveryBaseOptionRewritesTheDisplaysAtOnce) {
    // Option 0 gives the decimal form a fresh window starts with, so it comes last and each click
    // changes the base.
    const struct {
        int option;
        const char* r3;
        const char* pc;
    } cases[] = {
        {1, "R3  00FF", "PC  0002"},
        {2, "R3  0000000011111111", "PC  0000000000000010"},
        {0, "R3  255", "PC  2"},
    };
    open();
    assemble(" nop\n nop\n mov r1 #200\n nop");
    machine().reg(3) = 255;
    machine().reg(kPC) = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Dropping the selection here proves that the click itself selects the line of PC again.
        pane()->moveCursor(QTextCursor::Start);
        QTest::mouseClick(option(c.option), Qt::LeftButton);
        EXPECT_TRUE(option(c.option)->isChecked());
        const QStringList lines = boxText("regDisp").split("\r\n");
        EXPECT_EQ(lines.value(3), c.r3);
        EXPECT_EQ(lines.value(7), c.pc);
        EXPECT_EQ(boxText("instructionDisp"), "ooo kcc i bbb aaa ddd\r\n101 011 0 001 000 001");
        EXPECT_EQ(selection(), (std::pair{10, 23})); // line 3 selected again
    }
}

TEST_F(StateDisplay, ThePageOfPcTakesPartInTheWordAndTheLineShown) {
    open(QByteArray("one\r\ntwo\r\nthree"));
    click("resetProg");
    machine().progPage = 1;
    machine().reg(kPC) = 3;
    machine().progMem[259] = 0x0099;
    machine().lineMap[259] = 2;
    machine().lineMap[3] = 3;
    QTest::mouseClick(option(0), Qt::LeftButton);
    EXPECT_EQ(boxText("instructionDisp"), "ooo kcc i bbb aaa ddd\r\n000 000 0 010 011 001");
    EXPECT_EQ(selection(), (std::pair{4, 8}));

    // A page past program memory shows the fill word and the line recorded at its address.
    machine().progPage = 200;
    QTest::mouseClick(option(0), Qt::LeftButton);
    EXPECT_EQ(boxText("instructionDisp"), "ooo kcc i bbb aaa ddd\r\n111 111 1 111 111 111");
}

TEST_F(StateDisplay, TheLcdShowsTheSurfaceAndRepaintsOnlyWhenItChanged) {
    open();
    auto* lcd = child<LcdView>("Picture1");
    // Paints still pending from the opening are handled before the counter is attached, or they
    // would count below.
    QCoreApplication::processEvents();
    PaintCounter paints(lcd);

    lcd->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);

    // The address holds the row in its high byte and the column in its low byte: 0x0A05 is x 5, y
    // 10.
    form->emulator().lcd().store(0x0A05, 52);
    lcd->refresh();
    lcd->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);

    const QImage image = lcd->grab().toImage();
    EXPECT_EQ(image.size(), QSize(257, 257));
    EXPECT_EQ(image.pixelColor(5, 10), QColor(52, 52, 52));
    EXPECT_EQ(image.pixelColor(6, 10), QColor(255, 255, 255));

    // A reset clears the picture through the Reset command's refresh.
    paints.count = 0; // grabbing painted too
    click("resetProg");
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(lcd->grab().toImage().pixelColor(5, 10), QColor(255, 255, 255));
}

} // namespace
} // namespace korin
