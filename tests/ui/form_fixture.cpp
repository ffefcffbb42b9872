#include "form_fixture.h"

#include "ui/source_text.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace korin {

// Returning false passes the event on, so the watched widget still paints.
bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    count += event->type() == QEvent::Paint ? 1 : 0;
    return false;
}

void FormTest::open(const std::optional<QByteArray>& programTxt) {
    ASSERT_TRUE(dir.isValid());
    if (programTxt) {
        QFile file(dir.filePath("program.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*programTxt);
    }
    // Each test starts as on a first start, with nothing kept from the one before.
    QSettings().clear();
    QSettings(QSettings::defaultFormat(), QSettings::UserScope, Settings::kName).clear();
    QDir(Recovery::folder()).removeRecursively();
    form = std::make_unique<Form1>(dir.path());
    form->show();
    // A box about program.txt opens once the window is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
}

QRadioButton* FormTest::option(int index) const {
    return child<QRadioButton>(QString("baseSelector(%1)").arg(index).toLatin1().constData());
}

QString FormTest::paneText() const {
    return fromDocumentText(pane()->document()->toRawText());
}

QString FormTest::boxText(const char* name) const {
    return toCrLfText(child<QPlainTextEdit>(name)->toPlainText());
}

std::pair<int, int> FormTest::selection() const {
    const QTextCursor cursor = pane()->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

void FormTest::click(const char* name) const {
    QTest::mouseClick(child<QWidget>(name), Qt::LeftButton);
}

void FormTest::assemble(const QString& source) {
    pane()->setPlainText(source);
    click("Assemble");
}

// Call this before the click that starts the run. What the action captures by reference has to
// outlive the timer; with the form as context, it is dropped if the form goes first.
void FormTest::after(int ms, std::function<void()> action) const {
    QTimer::singleShot(ms, form.get(), std::move(action));
}

void FormTest::runUntil(const std::function<bool()>& done) const {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            // Stopped before the click, as a later tick would press runProg again and start a new
            // run.
            poll.stop();
            click("runProg");
        }
    });
    poll.start(10);
    click("runProg");
}

QByteArray FormTest::fileBytes(const char* name) const {
    QFile file(dir.filePath(name));
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace korin
