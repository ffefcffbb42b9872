#pragma once

#include "assembler/assembler.h"
#include "assembler/disassembler.h"
#include "debug/breakpoints.h"
#include "debug/history.h"
#include "machine/state_text.h"

#include <QObject>
#include <functional>

namespace korin {

/// What the debugging features share: the history of the machine since the last Assemble or
/// Reset, the breakpoints of the source lines, whether a run is active and at which speed, and
/// the program as last assembled. The features follow its signals; the window's run loop and
/// commands tell it what happened.
class Debugger : public QObject {
    Q_OBJECT

public:
    /// `base` tells the chosen display base.
    Debugger(Emulator& emulator, std::function<Base()> base, QObject* parent);

    Emulator& emulator() { return emulator_; }
    History& history() { return history_; }
    const Breakpoints& breakpoints() const { return breakpoints_; }
    Base base() const { return base_(); }

    /// An Assemble or Reset: the history starts again at the machine as it stands.
    void restart();
    /// An assembly ended (whatever its outcome): the breakpoints find the words of their lines.
    void assembled(const AssemblyResult& result);
    /// Names program addresses by the labels of the last assembly.
    const LabelNamer& labels() const { return labels_; }
    /// The words of the program as last assembled: addresses 0 to wordCount() - 1.
    int wordCount() const { return wordCount_; }

    /// A run loop starts or ends; runs can nest.
    void runStarted();
    void runEnded();
    bool running() const { return runs_ > 0; }

    /// Words a second at which a run shows every word; 0 for full speed.
    int wordsPerSecond() const { return wordsPerSecond_; }
    void setWordsPerSecond(int rate) { wordsPerSecond_ = rate; }
    /// Whether a run is active at full speed, when nothing but the LCD follows it.
    bool runningFullSpeed() const { return running() && wordsPerSecond_ == 0; }

    /// The machine stands at a new place (a stop, a step, an assembly, a Reset, a word of a
    /// paced run): the views follow, unless a run is going at full speed.
    void noteStop();
    /// The display base changed: the views follow, unless a run is going at full speed.
    void noteBase();

    /// Travels through the history; each ends with the displays refreshed and noteStop.
    void goTo(std::uint64_t step);
    void stepBack();
    void runBack();

    void toggleBreakpoint(int line);
    void clearBreakpoints();
    /// A text edit replaced `removed` lines after `first` with `inserted` ones.
    void editLines(int first, int removed, int inserted);
    /// Runs `run` with a breakpoint, used once, on the words of `line` beside the others.
    void runTo(int line, const std::function<void()>& run);

signals:
    /// The history moved the machine: the displays are to be refreshed.
    void travelled();
    /// See noteStop.
    void stopped();
    void baseChanged();
    void restarted();
    void programChanged();
    void breakpointsChanged();
    void runningChanged(bool running);

private:
    void travel(const std::function<void()>& move);
    void install();

    Emulator& emulator_;
    std::function<Base()> base_;
    History history_;
    Breakpoints breakpoints_;
    LabelNamer labels_;
    int wordCount_ = 0;
    int runs_ = 0;
    int wordsPerSecond_ = 0;
};

} // namespace korin
