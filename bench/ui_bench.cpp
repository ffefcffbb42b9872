// The window's Run against the emulator's own batch runner and against a loop that dispatches
// the window's events after every word, on one painting program, in one report; and the cost of
// one display refresh with a very long source; the live check and one keystroke in a source that
// fills program memory.

#include "ui/debugger.h"
#include "ui/form1.h"
#include "ui/live_errors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace korin {
namespace {

// Four words a pass: count r0 up, paint pixel r0, count the wraps of r0 in r2, loop. So the
// words executed since r0 = r2 = 0 are 4 * (r2 * 65536 + r0), give or take the three words of
// an unfinished pass.
// The words after the loop never run: lines for breakpoints that are set but never hit.
constexpr const char* kPainter = "loop adds r0 r0 #1\n"
                                 "     str r0 r0\n"
                                 "     addcs r2 r2 #1\n"
                                 "     b loop\n"
                                 "     nop\n"
                                 "     nop\n"
                                 "     nop\n";

constexpr int kMeasureMs = 300;

double wordsSinceStart(const Machine& machine) {
    return 4.0 * (double(machine.reg(2)) * 65536.0 + double(machine.reg(0)));
}

void restart(Emulator& emulator) {
    Machine& machine = emulator.machine();
    machine.reg(0) = 0;
    machine.reg(2) = 0;
    machine.reg(kPC) = 0;
}

struct Window {
    QTemporaryDir dir;
    Form1 form{dir.path()};
    QPushButton* runProg = form.findChild<QPushButton*>("runProg");

    Window() {
        form.show();
        form.findChild<QPlainTextEdit*>("progWin")->setPlainText(kPainter);
        form.findChild<QPushButton*>("Assemble")->click();
        if (!runProg->isEnabled()) {
            std::abort(); // the painter did not assemble
        }
    }
};

/// Words a second of the emulator's batch runner.
double coreSpeed(Emulator& emulator) {
    restart(emulator);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kMeasureMs) {
        emulator.run(1'000'000);
    }
    return wordsSinceStart(emulator.machine()) * 1e9 / double(clock.nsecsElapsed());
}

struct WindowRun {
    double speed;        ///< words a second
    double stopMs;       ///< from the Stop click falling due to the end of the run
    double longestGapMs; ///< the longest wait of a 1 ms timer during the run
};

WindowRun windowSpeed(Window& window) {
    restart(window.form.emulator());
    QElapsedTimer clock;
    double longestGap = 0;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, double(now - lastTick) / 1e6);
        lastTick = now;
    });
    QTimer::singleShot(kMeasureMs, Qt::PreciseTimer, window.runProg,
                       [&] { window.runProg->click(); });
    clock.start();
    ticker.start(1);
    window.runProg->click(); // returns when the run has ended
    const qint64 ended = clock.nsecsElapsed();
    ticker.stop();
    return {wordsSinceStart(window.form.emulator().machine()) * 1e9 / double(ended),
            double(ended) / 1e6 - kMeasureMs, longestGap};
}

/// Words a second of a loop that dispatches the window's events after every word.
double literalSpeed(Window& window) {
    Emulator& emulator = window.form.emulator();
    restart(emulator);
    bool stop = false;
    QTimer::singleShot(kMeasureMs, Qt::PreciseTimer, window.runProg, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    while (!stop) {
        if (emulator.executeInstruction() != Outcome::illegal) {
            QCoreApplication::processEvents();
            emulator.advancePC();
        }
    }
    return wordsSinceStart(emulator.machine()) * 1e9 / double(clock.nsecsElapsed());
}

/// The window's Run (which keeps the history for travel and pixel provenance) against the bare
/// batch runner; with the argument 1 three breakpoints are set on lines the run never reaches.
void BM_WindowRunAgainstCore(benchmark::State& state) {
    Window window;
    if (state.range(0) == 1) {
        auto* debugger = window.form.findChild<Debugger*>();
        for (const int line : {5, 6, 7}) {
            debugger->toggleBreakpoint(line);
        }
    }
    Emulator core;
    for (int n = 0; n < 4; ++n) {
        core.machine().progMem[static_cast<std::size_t>(n)] =
            window.form.emulator().machine().progMem[static_cast<std::size_t>(n)];
    }
    double coreSum = 0;
    double windowSum = 0;
    double literalSum = 0;
    double stopMs = 0;
    double gapMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        coreSum += coreSpeed(core);
        const WindowRun run = windowSpeed(window);
        windowSum += run.speed;
        stopMs = std::max(stopMs, run.stopMs);
        gapMs = std::max(gapMs, run.longestGapMs);
        literalSum += literalSpeed(window);
        ++rounds;
    }
    state.counters["core_Mwords_s"] = coreSum / rounds / 1e6;
    state.counters["window_Mwords_s"] = windowSum / rounds / 1e6;
    state.counters["literal_Mwords_s"] = literalSum / rounds / 1e6;
    state.counters["window_per_core"] = windowSum / coreSum;
    state.counters["literal_per_core"] = literalSum / coreSum;
    state.counters["max_stop_ms"] = stopMs;
    state.counters["max_event_gap_ms"] = gapMs;
}
BENCHMARK(BM_WindowRunAgainstCore)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

/// The rate a run at a set speed reaches with each tab of the side panel showing; the window at
/// its laid-out size. Arguments: the words a second asked for, the tab's index.
void BM_PacedRunRate(benchmark::State& state) {
    Window window;
    window.form.setWindowState(Qt::WindowNoState);
    window.form.resize(1080, 753);
    const int rate = static_cast<int>(state.range(0));
    window.form.findChild<QSpinBox*>("speed")->setValue(rate);
    auto* panel = window.form.findChild<QTabWidget*>("sidePanel");
    panel->setCurrentIndex(static_cast<int>(state.range(1)));
    state.SetLabel(panel->tabText(panel->currentIndex()).remove('&').toStdString());
    // Long enough for a tenth of a word's resolution at the slowest rate.
    const int runMs = rate < 100 ? 3000 : 1000;
    double reached = 0;
    int rounds = 0;
    for (auto _ : state) {
        window.form.findChild<QPushButton*>("resetProg")->click();
        const std::uint64_t before = window.form.workbench().position();
        QElapsedTimer clock;
        QTimer::singleShot(runMs, Qt::PreciseTimer, window.runProg,
                           [&] { window.runProg->click(); });
        clock.start();
        window.runProg->click();
        reached += double(window.form.workbench().position() - before) * 1e9 /
                   double(clock.nsecsElapsed());
        ++rounds;
    }
    state.counters["asked_words_s"] = rate;
    state.counters["reached_words_s"] = reached / rounds;
    state.counters["reached_per_asked"] = reached / rounds / rate;
}
BENCHMARK(BM_PacedRunRate)
    ->ArgsProduct({{10, 100, 1000}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// How long Stop takes to be answered: during a paced run at 1000 words a second (after 3 s of
/// it), and during a Run Back over a history of a second of full-speed running.
void BM_StopLatency(benchmark::State& state) {
    Window window;
    const bool runBack = state.range(0) == 1;
    state.SetLabel(runBack ? "Run Back" : "paced run at 1000 words/s");
    auto* speed = window.form.findChild<QSpinBox*>("speed");
    auto* runBackButton = window.form.findChild<QPushButton*>("runBack");
    double stopMs = 0;
    for (auto _ : state) {
        window.form.findChild<QPushButton*>("resetProg")->click();
        speed->setValue(runBack ? 0 : 1000);
        QElapsedTimer clock;
        qint64 clicked = 0;
        const auto stopAfter = [&](int ms) {
            QTimer::singleShot(ms, Qt::PreciseTimer, window.runProg, [&] {
                clicked = clock.nsecsElapsed();
                window.runProg->click();
            });
        };
        if (runBack) {
            stopAfter(1000);
            window.runProg->click();
            stopAfter(100);
            clock.start();
            runBackButton->click(); // returns when the Run Back has ended
        } else {
            stopAfter(3000);
            clock.start();
            window.runProg->click();
        }
        stopMs += double(clock.nsecsElapsed() - clicked) / 1e6;
    }
    state.counters["stop_ms"] = stopMs / double(state.iterations());
}
BENCHMARK(BM_StopLatency)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

/// One display refresh with a 20 MB source in the pane and PC on a line near its end, where
/// finding the line to select costs the most.
void BM_DisplayRefreshWith20MbSource(benchmark::State& state) {
    QTemporaryDir dir;
    Form1 form(dir.path());
    form.show();
    const QString line = " add r1 r1 #1 ; count\n";
    constexpr int kLines = 20 * 1024 * 1024 / 22;
    form.findChild<QPlainTextEdit*>("progWin")->setPlainText(line.repeated(kLines));
    form.emulator().machine().lineMap[0] = kLines - 10;
    for (auto _ : state) {
        form.updateRegDisp();
    }
}
BENCHMARK(BM_DisplayRefreshWith20MbSource)->Unit(benchmark::kMillisecond);

/// A window whose pane holds a program of 3584 lines, one word each: all of program memory.
struct FullPane {
    QTemporaryDir dir;
    Form1 form{dir.path()};
    QPlainTextEdit* pane = form.findChild<QPlainTextEdit*>("progWin");
    LiveErrors* live = form.findChild<LiveErrors*>("liveErrors");

    FullPane() {
        form.show();
        const QString line = "        add r1 r1 #1       ' count the passes\n";
        pane->setPlainText(line.repeated(kProgramWords - 1) + "end     b end");
        if (live == nullptr) {
            std::abort();
        }
        live->checkNow();
        pane->moveCursor(QTextCursor::Start);
        pane->moveCursor(QTextCursor::EndOfLine);
    }

    /// Types one character into the first line's comment, as the keyboard does, or takes the
    /// last one back with Backspace.
    void type(bool back) {
        QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                        back ? QString() : QString("a"));
        QCoreApplication::sendEvent(pane, &press);
    }
};

/// The live check on the window's thread, after one edit: the pane's text as Assemble would
/// save it, the assembly into the scratch machine, the status line and the underline.
void BM_LiveCheck3584Lines(benchmark::State& state) {
    FullPane window;
    bool back = false;
    for (auto _ : state) {
        state.PauseTiming();
        window.type(back);
        back = !back;
        state.ResumeTiming();
        window.live->checkNow();
    }
}
BENCHMARK(BM_LiveCheck3584Lines)->Unit(benchmark::kMillisecond);

/// One keystroke in the same pane, a letter or a Backspace in turn: the edit, its colouring
/// and the line's layout, without the check.
void BM_Keystroke3584Lines(benchmark::State& state) {
    FullPane window;
    bool back = false;
    for (auto _ : state) {
        window.type(back);
        back = !back;
    }
}
BENCHMARK(BM_Keystroke3584Lines)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korin

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    // `make bench` runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The user's settings (a zoom, a speed) would change what is measured.
    const QTemporaryDir home;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
