#include "ui/debugger.h"

#include "debug/view_rows.h"

namespace korin {

Debugger::Debugger(Emulator& emulator, std::function<Base()> base, QObject* parent)
    : QObject(parent), emulator_(emulator), base_(std::move(base)), history_(emulator),
      labels_(labelNamer({})) {}

void Debugger::restart() {
    history_.restart();
    emit restarted();
}

void Debugger::assembled(const AssemblyResult& result) {
    wordCount_ = result.wordCount;
    labels_ = labelNamer(result.labels);
    breakpoints_.map(emulator_.machine());
    install();
    emit programChanged();
}

void Debugger::runStarted() {
    if (runs_++ == 0) {
        emit runningChanged(true);
    }
}

void Debugger::runEnded() {
    if (--runs_ == 0) {
        emit runningChanged(false);
    }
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
    if (running()) {
        return; // a run owns the machine
    }
    move();
    emit travelled();
    noteStop();
}

void Debugger::goTo(std::uint64_t step) {
    travel([&] { history_.goTo(step); });
}

void Debugger::stepBack() {
    travel([&] { history_.stepBack(); });
}

void Debugger::runBack() {
    travel([&] { history_.runBack(); });
}

void Debugger::toggleBreakpoint(int line) {
    if (line > 0) {
        breakpoints_.toggle(line);
        install();
    }
}

void Debugger::clearBreakpoints() {
    breakpoints_.clear();
    install();
}

void Debugger::editLines(int first, int removed, int inserted) {
    breakpoints_.edit(first, removed, inserted);
    install();
}

void Debugger::runTo(int line, const std::function<void()>& run) {
    breakpoints_.setOneShot(line);
    install();
    run();
    breakpoints_.clearOneShot();
    install();
}

void Debugger::install() {
    breakpoints_.install(emulator_);
    emit breakpointsChanged();
}

} // namespace korin
