#include "editor_fixture.h"
#include "ui/theme.h"
#include "ui/zoom.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>

namespace korin {
namespace {

using KeptSettings = EditorTest;

TEST_F(KeptSettings, ZoomSpeedThemeTabAndEachFilesBreakpointsComeBackAtTheNextStart) {
    {
        QFile file(filePath("other.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(" nop\r\n nop\r\n nop");
    }
    pane()->setPlainText(" nop\n nop");
    click("Assemble");
    pane()->moveCursor(QTextCursor::Start);
    key(Qt::Key_F9); // line 1 of program.txt
    // The two presses together make the 150 percent expected of the second window.
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    auto* speed = child<QSpinBox>("speed");
    speed->setFocus();
    // With the old value selected, the typed digits replace it instead of being added to it.
    speed->selectAll();
    QTest::keyClicks(speed, "100");
    key(Qt::Key_Return);
    pane()->setFocus();
    key(Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QCheckBox>("darkTheme")->isChecked(); }));
    auto* panel = child<QTabWidget>("sidePanel");
    QTabBar* tabs = panel->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(panel->currentIndex(), 1);
    {
        FileDialogAnswer answer(filePath("other.txt"));
        click("openFile");
    }
    ASSERT_EQ(paneText(), " nop\n nop\n nop");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    pane()->setFocus();
    pane()->setTextCursor(QTextCursor(pane()->document()->findBlockByNumber(2)));
    key(Qt::Key_F9); // line 3 of other.txt
    ASSERT_EQ(form->workbench().breakpoints().lines(), (std::set<int>{3}));
    boxes.answerWith(QMessageBox::Discard);
    // Destroyed before the next window is built: the assignment below alone would construct the
    // new window while the old one still lived.
    form.reset();

    // The next start: the same settings, the specified start state all the same.
    form = std::make_unique<Form1>(dir.path());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->findChild<Zoom*>()->percent(), 150);
    EXPECT_EQ(child<QSpinBox>("speed")->value(), 100);
    EXPECT_TRUE(child<QCheckBox>("darkTheme")->isChecked());
    EXPECT_TRUE(isDark(QApplication::palette()));
    EXPECT_EQ(child<QTabWidget>("sidePanel")->currentIndex(), 1);
    EXPECT_EQ(paneText(), " nop\n nop");
    EXPECT_EQ(form->workbench().breakpoints().lines(), (std::set<int>{1}));
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(button("stepProg")->isEnabled());
    EXPECT_TRUE(option(0)->isChecked());
    EXPECT_EQ(boxText("regDisp"), "");
    EXPECT_EQ(form->focusWidget(), pane());

    // The Open dialog starts in the folder of the file opened last; that file's breakpoints
    // come back with it.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QString startedIn;
    QStringList chosen;
    {
        // Enter takes the file the dialog offers.
        ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            // Copied out while the dialog is open, because the checks run after it has closed.
            startedIn = dialog->directory().absolutePath();
            chosen = dialog->selectedFiles();
            QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
        });
        click("openFile");
    }
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(chosen, QStringList{filePath("other.txt")});
    EXPECT_EQ(form->workbench().breakpoints().lines(), (std::set<int>{3}));
}

TEST_F(KeptSettings, LiveInTheFileNamedAfterTheProgramAndTakeOverTheOlderFileOnce) {
    form.reset();
    QSettings current(QSettings::defaultFormat(), QSettings::UserScope, Settings::kName);
    current.clear();
    current.sync();
    QFile::remove(current.fileName());
    ASSERT_FALSE(QFile::exists(current.fileName()));
    // The file of the versions before, under the folder the toolkit names for no organisation.
    QSettings older(QSettings::defaultFormat(), QSettings::UserScope, QString(), Settings::kName);
    ASSERT_TRUE(older.fileName().contains("Unknown Organization"));
    older.setValue("zoom", 200);
    older.setValue("speed", 250);
    older.sync();

    form = std::make_unique<Form1>(dir.path());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->findChild<Zoom*>()->percent(), 200);
    EXPECT_EQ(child<QSpinBox>("speed")->value(), 250);
    // One file beside the others, named after the program.
    const QFileInfo file(Settings().fileName());
    EXPECT_EQ(file.completeBaseName(), "Korin");
    EXPECT_EQ(file.suffix(), "ini"); // the default format, which keeps the tests out of the home
    EXPECT_EQ(file.absolutePath(), QFileInfo(older.fileName()).absolutePath().section('/', 0, -2));
    key(Qt::Key_0, Qt::ControlModifier);
    ASSERT_EQ(form->findChild<Zoom*>()->percent(), 100);
    form.reset();

    // The older file stays as it was, and is read no more.
    form = std::make_unique<Form1>(dir.path());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->findChild<Zoom*>()->percent(), 100);
    EXPECT_EQ(child<QSpinBox>("speed")->value(), 250);
    EXPECT_EQ(older.value("zoom").toInt(), 200);
    older.clear();
}

} // namespace
} // namespace korin
