#include "ui/debugger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace korin {

Debugger::Debugger(Session& session, std::function<Base()> base, QObject* parent)
    : QObject(parent), session_(session), workbench_(session.workbench()), base_(std::move(base)) {}

void Debugger::reset() {
    session_.reset();
    emit restarted();
}

void Debugger::resetAfterLineError() {
    workbench_.resetAfterLineError();
    emit restarted();
}

AssembleReport Debugger::assemble(std::string_view windows1252Source) {
    AssembleReport report = workbench_.assembleText(windows1252Source);
    emit breakpointsChanged();
    emit programChanged();
    return report;
}

void Debugger::noteStop() {
    if (!runningFullSpeed()) {
        emit stopped();
    }
}

void Debugger::noteBase() {
    if (!runningFullSpeed()) {
        emit baseChanged();
    }
}

void Debugger::travel(const std::function<void()>& move) {
    if (workbench_.running() || session_.active()) {
        return; // a run owns the machine
    }
    // Also at either end of the history, where nothing moves, the displays show PC again.
    move();
    emit travelled();
    noteStop();
}

void Debugger::drive(const std::optional<std::string>& refused) {
    if (refused) {
        return;
    }
    emit controlsChanged();
    while (session_.slice().active) {
        // One slice of events; a Stop, a Reset or a closed window ends the travel.
        QCoreApplication::processEvents(
            QEventLoop::AllEvents,
            std::chrono::duration_cast<std::chrono::milliseconds>(RunPacer::kSlice).count());
    }
    emit controlsChanged();
}

void Debugger::goTo(std::uint64_t step) {
    travel([&] { drive(session_.goTo(step)); });
}

void Debugger::stepBack() {
    travel([&] { workbench_.stepBack(); });
}

void Debugger::runBack() {
    travel([&] { drive(session_.runBack()); });
}

std::optional<StopReport> Debugger::stepOver() {
    return runSubroutine(&Session::stepOver);
}

std::optional<StopReport> Debugger::stepOut() {
    return runSubroutine(&Session::stepOut);
}

std::optional<StopReport> Debugger::runSubroutine(std::optional<std::string> (Session::*begin)()) {
    std::optional<StopReport> stop;
    travel([&] {
        if ((session_.*begin)()) {
            return;
        }
        emit controlsChanged();
        Slice slice = session_.slice();
        while (slice.active) {
            if (slice.redraw && !runningFullSpeed()) {
                // A paced run shows its words as the window's Run does.
                emit travelled();
                noteStop();
            }
            // The events until the next slice is due; a Stop or a closed window ends the run.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(slice.next - Session::Clock::now());
            QEventLoop until;
            QTimer::singleShot(std::max(wait.count(), std::int64_t{0}), &until, &QEventLoop::quit);
            until.exec();
            slice = session_.slice();
        }
        stop = slice.stop;
        emit controlsChanged();
    });
    return stop;
}

std::optional<std::string> Debugger::give(const Assignment& input) {
    const bool z = input.name == InputName::z;
    std::optional<std::string> refused =
        z || input.name == InputName::c
            ? session_.setFlag(z, input.value != 0)
            : session_.setRegister(static_cast<int>(input.name), input.value);
    if (!refused) {
        emit travelled();
        emit restarted();
        noteStop();
    }
    return refused;
}

void Debugger::toggleBreakpoint(int line) {
    workbench_.toggleBreakpoint(line);
    emit breakpointsChanged();
}

void Debugger::clearBreakpoints() {
    workbench_.clearBreakpoints();
    emit breakpointsChanged();
}

void Debugger::setBreakpoints(const std::vector<int>& lines) {
    workbench_.clearBreakpoints();
    for (const int line : lines) {
        workbench_.setBreakpoint(line, true);
    }
    emit breakpointsChanged();
}

void Debugger::editLines(int first, int removed, int inserted) {
    workbench_.editLines(first, removed, inserted);
    emit breakpointsChanged();
}

void Debugger::runTo(int line, const std::function<void()>& run) {
    workbench_.runTo(line, [&] {
        emit breakpointsChanged();
        run();
    });
    emit breakpointsChanged();
}

} // namespace korin
