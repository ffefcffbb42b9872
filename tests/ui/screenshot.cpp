// Drives the window through a list of actions and saves a picture of it, for the pictures in
// docs/. Usage:
//   korin_screenshot OUT.png [--size WxH] [--source FILE] ACTION...
// ACTION is one of --click OBJECTNAME, --key KEYSEQUENCE (to the widget with the focus),
// --type TEXT, --line N (caret to the start of source line N), --tab CAPTION (the panel tab),
// --hover X,Y (the mouse over LCD pixel X,Y), --pixel X,Y (a click on that pixel), --open FILE
// (as Open... does once its dialog gave FILE), --scroll X,Y (the window's scroll bars, when the
// zoomed layout is larger than the window), --wait MS.
// Actions run in order on the window's event loop, so an action after a click that starts a run
// happens inside that run (--click runProg again stops it). Message boxes are answered with OK.

#include "box_watcher.h"
#include "scratch_home.h"
#include "ui/form1.h"
#include "ui/open_save.h"
#include "ui/zoom.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

namespace {

struct Action {
    QString verb;
    QString value;
};

int fail(const QString& message) {
    std::fprintf(stderr, "korin_screenshot: %s\n", qPrintable(message));
    return 64;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Unless the caller gave a home of its own (a test of the recovery file does), the user's
    // settings stay out of the pictures.
    const std::optional<korin::ScratchHome> home =
        qEnvironmentVariableIsSet("KORIN_KEEP_HOME")
            ? std::nullopt
            : std::optional<korin::ScratchHome>(std::in_place);
    QCoreApplication::setApplicationName(korin::Form1::kApplicationName);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        return fail("usage: korin_screenshot OUT.png [--size WxH] [--source FILE] ACTION...");
    }
    const QString out = args.takeFirst();
    QSize size(1280, 720);
    QString source;
    std::deque<Action> actions;
    while (!args.isEmpty()) {
        const QString verb = args.takeFirst();
        if (args.isEmpty()) {
            return fail(verb + " needs a value");
        }
        const QString value = args.takeFirst();
        if (verb == "--size") {
            const QStringList parts = value.split('x');
            size = {parts.value(0).toInt(), parts.value(1).toInt()};
        } else if (verb == "--source") {
            source = value;
        } else {
            actions.push_back({verb, value});
        }
    }

    QTemporaryDir dir;
    if (!source.isEmpty() && !QFile::copy(source, dir.filePath("program.txt"))) {
        return fail("cannot copy " + source);
    }
    korin::BoxWatcher boxes;
    korin::Form1 form(dir.path());
    form.setWindowState(Qt::WindowNoState);
    form.resize(size);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return fail("the window did not show");
    }
    // Window-wide keys reach only the active window, which no window manager makes it here.
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        return fail("the window did not become active");
    }

    int status = 0;
    std::function<void()> next = [&] {
        if (actions.empty()) {
            QTest::qWait(100);
            if (!form.grab().save(out)) {
                status = fail("cannot write " + out);
            }
            QCoreApplication::exit(status);
            return;
        }
        const Action action = actions.front();
        actions.pop_front();
        int delay = 50;
        if (action.verb == "--click") {
            auto* widget = form.findChild<QWidget*>(action.value);
            if (widget == nullptr) {
                status = fail("no control " + action.value);
                actions.clear();
            } else {
                // The click may start a run whose loop goes on handling the later actions.
                QTimer::singleShot(delay, &form, next);
                QTest::mouseClick(widget, Qt::LeftButton);
                return;
            }
        } else if (action.verb == "--key") {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            QTimer::singleShot(delay, &form, next);
            QTest::keySequence(target, QKeySequence(action.value));
            return;
        } else if (action.verb == "--type") {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            QTest::keyClicks(target, action.value);
        } else if (action.verb == "--line") {
            auto* pane = form.findChild<QPlainTextEdit*>("progWin");
            QTextCursor cursor(pane->document()->findBlockByNumber(action.value.toInt() - 1));
            pane->setTextCursor(cursor);
            pane->setFocus();
        } else if (action.verb == "--tab") {
            auto* panel = form.findChild<QTabWidget*>("sidePanel");
            for (int n = 0; panel != nullptr && n < panel->count(); ++n) {
                if (panel->tabText(n).remove('&') == action.value) {
                    panel->setCurrentIndex(n);
                }
            }
        } else if (action.verb == "--hover" || action.verb == "--pixel") {
            const QStringList xy = action.value.split(',');
            const QPoint pixel(xy.value(0).toInt(), xy.value(1).toInt());
            auto* lcd = form.findChild<QWidget*>("Picture1");
            if (action.verb == "--pixel") {
                QTest::mouseClick(lcd, Qt::LeftButton, {}, pixel);
            } else {
                QTest::mouseMove(lcd, pixel);
            }
        } else if (action.verb == "--open") {
            form.findChild<korin::OpenSave*>()->openFile(action.value);
        } else if (action.verb == "--scroll") {
            const QStringList xy = action.value.split(',');
            auto* zoom = form.findChild<korin::Zoom*>();
            zoom->horizontalBar()->setValue(xy.value(0).toInt());
            zoom->verticalBar()->setValue(xy.value(1).toInt());
        } else if (action.verb == "--wait") {
            delay = action.value.toInt();
        } else {
            status = fail("unknown action " + action.verb);
            actions.clear();
        }
        QTimer::singleShot(delay, &form, next);
    };
    QTimer::singleShot(100, &form, next);
    const int result = QApplication::exec();
    return status != 0 ? status : result;
}
