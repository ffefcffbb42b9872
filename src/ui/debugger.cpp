/*
 * Passes commands on to the workbench, then emits signals, so that a directly connected slot
 * already reads the new state. The history moves share one helper that does nothing during a run.
 */
#include "ui/debugger.h"

namespace korin {

Debugger::Debugger(Workbench& workbench, std::function<Base()> base, QObject* parent)
    : QObject(parent), workbench_(workbench), base_(std::move(base)) {}

void Debugger::reset() {
    workbench_.reset();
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
    // A run at a rate above 0 does not count as full speed, so the signal goes out during a paced
    // run too.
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
    if (workbench_.running()) {
        return; // a run owns the machine
    }
    // Also at either end of the history, where nothing moves, the displays show PC again.
    move();
    // Before noteStop, so that displays are refreshed by the time the slots of stopped run.
    emit travelled();
    noteStop();
}

void Debugger::goTo(std::uint64_t step) {
    travel([&] { workbench_.goTo(step); });
}

void Debugger::stepBack() {
    travel([&] { workbench_.stepBack(); });
}

void Debugger::runBack() {
    travel([&] { workbench_.runBack(); });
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
    // The callback holds run by reference, so it is valid only until this method returns.
    workbench_.runTo(line, [&] {
        emit breakpointsChanged();
        run();
    });
    emit breakpointsChanged();
}

} // namespace korin
