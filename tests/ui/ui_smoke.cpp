// Starts the real window on the X11 platform (under Xvfb), assembles and runs a program that
// paints on the LCD, and checks the screen's pixels of the LCD area: after a run, after a run
// to a breakpoint and after a step back.

#include "box_watcher.h"
#include "scratch_home.h"
#include "ui/form1.h"
#include "ui/recovery.h"
#include "ui/zoom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace korin {
namespace {

// Paints rows 0 to 15 black, one pixel per store, then stops on an illegal word.
constexpr const char* kPainter = " mov r1 #0\n"
                                 " mov r2 #0\n"
                                 "loop str r1 r2\n"
                                 " add r2 r2 #1\n"
                                 " mov r3 #16\n"
                                 " swp r3 r3\n"
                                 " subs pc r3 r2\n"
                                 " bne loop\n"
                                 " equ #&e1c0\n";

/// The real window over a fresh directory, with room for the whole layout.
class Smoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(dir.isValid());
        // Nothing kept from the test before: a speed, a recovery file.
        QSettings().clear();
        QSettings(QSettings::defaultFormat(), QSettings::UserScope, Settings::kName).clear();
        QDir(Recovery::folder()).removeRecursively();
        form = std::make_unique<Form1>(dir.path());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void assemble(const char* source) {
        form->findChild<QPlainTextEdit*>("progWin")->setPlainText(source);
        click("Assemble");
        ASSERT_TRUE(boxes.seen().empty()) << boxes.seen()[0].text.toStdString();
    }

    void click(const char* name) const {
        QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    /// The screen's picture of the LCD, once the X server has shown the last repaint; also
    /// saved as NAME.png for a look.
    QImage lcdOnScreen(const char* name) const {
        QTest::qWait(200);
        const QImage shot = form->screen()->grabWindow(form->winId()).toImage();
        const QString png = QDir::current().filePath(QString(name) + ".png");
        EXPECT_TRUE(shot.save(png)) << png.toStdString();
        const QWidget* lcd = form->findChild<QWidget*>("Picture1");
        const QPoint origin = lcd->mapTo(form.get(), QPoint(0, 0)) * shot.devicePixelRatio();
        return shot.copy(QRect(origin, QSize(256, 256) * shot.devicePixelRatio()));
    }

    /// Pixels of the first `rows` rows of the picture that are dark, and of the next 16 that
    /// are light.
    static std::pair<int, int> darkThenLight(const QImage& lcd, int rows) {
        int dark = 0;
        int light = 0;
        for (int y = 0; y < rows + 16; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int grey = qGray(lcd.pixel(x, y));
                (y < rows ? dark : light) += (y < rows ? grey < 64 : grey > 192) ? 1 : 0;
            }
        }
        return {dark, light};
    }

    QTemporaryDir dir;
    BoxWatcher boxes;
    std::unique_ptr<Form1> form;
};

TEST_F(Smoke, WithoutAWindowManagerTheWindowOpensAtTheLaidOutSize) {
    // Xvfb has no window manager to maximise the window, so it shows at its normal size.
    EXPECT_EQ(form->size(), Zoom::kLayoutSize);
    for (const char* name : {"progWin", "Picture1", "statusLine", "sidePanel"}) {
        const QWidget* control = form->findChild<QWidget*>(name);
        EXPECT_TRUE(form->rect().contains(control->geometry())) << name;
    }
}

TEST_F(Smoke, TypingDuringAPacedRunLeavesTheOtherLinesAsTheyWere) {
    // Sixteen lines, the run going round them at 100 words a second.
    QString source = "top add r1 r1 #1\n";
    for (int n = 0; n < 14; ++n) {
        source += " add r1 r1 #1\n";
    }
    source += " b top";
    assemble(source.toLatin1().constData());
    auto* speed = form->findChild<QSpinBox*>("speed");
    speed->setValue(100);
    auto* pane = form->findChild<QPlainTextEdit*>("progWin");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    pane->setFocus();
    pane->moveCursor(QTextCursor::End);
    QTimer::singleShot(200, form.get(), [&] {
        // Key by key, as a student types.
        QTest::keyClicks(pane, " ; nop", {}, 40);
        click("runProg");
    });
    click("runProg");
    EXPECT_EQ(pane->toPlainText(), source + " ; nop");
}

TEST_F(Smoke, TheWindowShowsWhatARunPaintsOnTheLcd) {
    assemble(kPainter);
    click("runProg");
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Illegal Instruction!");
    EXPECT_EQ(darkThenLight(lcdOnScreen("ui_smoke"), 16), (std::pair{16 * 256, 16 * 256}));
}

TEST_F(Smoke, ARunToABreakpointAndAStepBackShowOnTheLcd) {
    assemble(kPainter);
    // Line 5 swaps r3; the first run stops before it, once row 0 is painted.
    auto* pane = form->findChild<QPlainTextEdit*>("progWin");
    pane->setTextCursor(QTextCursor(pane->document()->findBlockByNumber(4)));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->windowHandle(), Qt::Key_F9);
    click("runProg");
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(form->emulator().lcd().pixel(0, 0), 0);
    const QImage once = lcdOnScreen("ui_smoke_breakpoint");
    EXPECT_EQ(qGray(once.pixel(0, 0)), 0);
    EXPECT_GT(qGray(once.pixel(1, 0)), 192);
    // Two steps back, over the add and the store, clear the pixel on the screen.
    click("stepBack");
    click("stepBack");
    EXPECT_EQ(form->emulator().lcd().pixel(0, 0), 255);
    EXPECT_GT(qGray(lcdOnScreen("ui_smoke_step_back").pixel(0, 0)), 192);
}

} // namespace
} // namespace korin

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const korin::ScratchHome home;
    return RUN_ALL_TESTS();
}
