// Starts the real window on the X11 platform (under Xvfb), assembles and runs a program that
// paints on the LCD, and checks the screen's pixels of the LCD area.

#include "box_watcher.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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

TEST(Smoke, TheWindowShowsWhatARunPaintsOnTheLcd) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BoxWatcher boxes;
    Form1 form(dir.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Xvfb has no window manager to maximise the window; give it room for the whole layout.
    if (form.width() < 720) {
        form.setWindowState(Qt::WindowNoState);
        form.resize(720, 640);
        QTest::qWait(100);
    }

    form.findChild<QPlainTextEdit*>("progWin")->setPlainText(kPainter);
    QTest::mouseClick(form.findChild<QPushButton*>("Assemble"), Qt::LeftButton);
    ASSERT_TRUE(boxes.seen().empty()) << boxes.seen()[0].text.toStdString();
    QTest::mouseClick(form.findChild<QPushButton*>("runProg"), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Illegal Instruction!");
    QTest::qWait(200); // let the X server show the last repaint

    const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    const QString png = QDir::current().filePath("ui_smoke.png");
    EXPECT_TRUE(shot.save(png)) << png.toStdString();

    const QWidget* lcd = form.findChild<QWidget*>("Picture1");
    const QPoint origin = lcd->mapTo(&form, QPoint(0, 0)) * shot.devicePixelRatio();
    int dark = 0;
    int light = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int grey = qGray(shot.pixel(origin + QPoint(x, y)));
            (y < 16 ? dark : light) += (y < 16 ? grey < 64 : grey > 192) ? 1 : 0;
        }
    }
    EXPECT_EQ(dark, 16 * 256);
    EXPECT_EQ(light, 16 * 256);
}

} // namespace
} // namespace korin

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
