#include "ui/debugger.h"

#include "ui/source_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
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
    if (workbench_.running() || session_.active()) {
        return; // a run owns the machine
    }
    // Also at either end of the history, where nothing moves, the displays show PC again.
    told_.clear();
    move();
    emit travelled();
    noteStop();
    emit told(fromWindows1252(told_));
}

void Debugger::drive(const std::optional<std::string>& refused) {
    if (refused) {
        return;
    }
    emit controlsChanged();
    for (;;) {
        const Slice slice = session_.slice();
        if (slice.stop) {
            told_ = slice.stop->description;
        }
        if (!slice.active) {
            break;
        }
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
    return given(z || input.name == InputName::c
                     ? session_.setFlag(z, input.value != 0)
                     : session_.setRegister(static_cast<int>(input.name), input.value));
}

std::optional<std::string> Debugger::givePixel(Word address, std::uint8_t grey) {
    return given(session_.setPixel(address, grey));
}

std::optional<std::string> Debugger::giveWord(Word address, Word value) {
    return given(session_.writeData(address, std::span(&value, 1)));
}

std::optional<std::string> Debugger::given(std::optional<std::string> refused) {
    if (!refused) {
        emit travelled();
        emit restarted();
        noteStop();
    }
    return refused;
}

void Debugger::toggleBreakpoint(int line) {
    if (!workbench_.toggleBreakpoint(line)) {
        conditions_.erase(line);
    }
    applyConditions();
    emit breakpointsChanged();
}

void Debugger::clearBreakpoints() {
    workbench_.clearBreakpoints();
    conditions_.clear();
    applyConditions();
    emit breakpointsChanged();
}

void Debugger::setBreakpoints(const std::vector<int>& lines) {
    workbench_.clearBreakpoints();
    conditions_.clear();
    for (const int line : lines) {
        workbench_.setBreakpoint(line, true);
    }
    applyConditions();
    emit breakpointsChanged();
}

void Debugger::editLines(int first, int removed, int inserted) {
    workbench_.editLines(first, removed, inserted);
    std::map<int, BreakpointSetting> moved;
    for (auto& [line, setting] : conditions_) {
        if (const std::optional<int> to = movedLine(line, first, removed, inserted)) {
            setting.line = *to;
            moved[*to] = std::move(setting);
        }
    }
    conditions_ = std::move(moved);
    applyConditions();
    emit breakpointsChanged();
}

BreakpointSetting Debugger::setting(int line) const {
    const auto found = conditions_.find(line);
    return found == conditions_.end()
               ? BreakpointSetting{.line = line, .condition = {}, .hitCondition = {}}
               : found->second;
}

std::optional<std::string> Debugger::setCondition(int line, const std::string& condition,
                                                  const std::string& hitCondition) {
    const BreakpointSetting before = setting(line);
    const auto keep = [this](const BreakpointSetting& kept) {
        if (kept.condition.empty() && kept.hitCondition.empty()) {
            conditions_.erase(kept.line);
        } else {
            conditions_[kept.line] = kept;
        }
    };
    keep({.line = line, .condition = condition, .hitCondition = hitCondition});
    const std::vector<BreakpointAnswer> answers = applyConditions();
    std::optional<std::string> refused;
    if (!workbench_.breakpoints().has(line)) {
        // The session left the line without a breakpoint: it could not read the condition.
        const auto answer = std::ranges::find(answers, line, &BreakpointAnswer::line);
        refused = answer == answers.end() ? std::string() : answer->message;
        workbench_.setBreakpoint(line, true);
        keep(before);
        applyConditions();
    }
    emit breakpointsChanged();
    return refused;
}

std::vector<BreakpointAnswer> Debugger::applyConditions() {
    std::vector<BreakpointSetting> settings;
    for (const int line : workbench_.breakpoints().lines()) {
        settings.push_back(setting(line));
    }
    // Setting the breakpoints again ends a run to a line's breakpoint, which stays.
    const std::optional<int> once = workbench_.breakpoints().oneShot();
    std::vector<BreakpointAnswer> answers = session_.setBreakpoints(session_.source(), settings);
    if (once) {
        workbench_.setOneShot(*once);
    }
    return answers;
}

void Debugger::setWatches(std::vector<Watch> watches) {
    session_.setWatchpoints(std::move(watches));
    emit watchesChanged();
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
