#pragma once

#include "grading/inputs.h"
#include "workbench/session.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korin {

/// The Qt side of the workbench for the debugging features: its commands that move the machine
/// or change the breakpoints, each followed by the signal the views follow, and the speed at
/// which the window runs.
class Debugger : public QObject {
    Q_OBJECT

public:
    /// `base` tells the chosen display base.
    Debugger(Session& session, std::function<Base()> base, QObject* parent);

    Session& session() { return session_; }
    const Workbench& workbench() const { return workbench_; }
    const Emulator& emulator() const { return workbench_.emulator(); }
    const History& history() const { return workbench_.history(); }
    const Breakpoints& breakpoints() const { return workbench_.breakpoints(); }
    const LabelNamer& labels() const { return workbench_.labels(); }
    int wordCount() const { return workbench_.wordCount(); }
    Base base() const { return base_(); }

    /// The Reset command on the workbench; the history starts again.
    void reset();
    /// The second reset of an assembly that stopped at a bad line.
    void resetAfterLineError();
    /// The assembly of the window (after its reset and save): the program and its breakpoints
    /// change, whatever the outcome.
    AssembleReport assemble(std::string_view windows1252Source);

    /// Words a second at which a run shows every word; 0 for full speed.
    int wordsPerSecond() const { return session_.speed(); }
    void setWordsPerSecond(int rate) { session_.setSpeed(rate); }
    /// Whether a run is active at full speed, when nothing but the LCD follows it.
    bool runningFullSpeed() const { return workbench_.running() && session_.speed() == 0; }

    /// The machine stands at a new place (a stop, a step, an assembly, a Reset, a word of a
    /// paced run): the views follow, unless a run is going at full speed.
    void noteStop();
    /// The display base changed: the views follow, unless a run is going at full speed.
    void noteBase();

    /// Travels through the history; each ends with the displays refreshed and noteStop. A jump
    /// and Run Back go in the session's slices with the window's events dispatched between
    /// them, so that Stop (the Run button meanwhile) ends them.
    void goTo(std::uint64_t step);
    void stepBack();
    void runBack();
    /// Step Over and Step Out: runs in the session's slices with the window's events dispatched
    /// until each is due (a paced one shows its words once a frame), refreshed at the end as a
    /// travel is; how they stopped (the box of an illegal word), or nothing when refused.
    std::optional<StopReport> stepOver();
    std::optional<StopReport> stepOut();

    /// Gives a register or flag by hand through the session, at step 0 only; the displays then
    /// show it and the run starts again from it. The session's refusal, or nothing.
    std::optional<std::string> give(const Assignment& input);
    /// The same for an LCD pixel's grey level and a data word.
    std::optional<std::string> givePixel(Word address, std::uint8_t grey);
    std::optional<std::string> giveWord(Word address, Word value);

    void toggleBreakpoint(int line);
    void clearBreakpoints();
    /// Replaces every breakpoint with those of `lines`.
    void setBreakpoints(const std::vector<int>& lines);
    /// A text edit replaced `removed` lines after `first` with `inserted` ones.
    void editLines(int first, int removed, int inserted);
    /// Runs `run` with a breakpoint, used once, on the words of `line` beside the others.
    void runTo(int line, const std::function<void()>& run);

    /// The condition and hit condition of a line's breakpoint, empty for none.
    BreakpointSetting setting(int line) const;
    /// Gives a line's breakpoint a condition and a hit condition through the session, which
    /// reads them; when it cannot, the breakpoint keeps the ones it had and this is why.
    /// Conditions move with their lines in edits, as the breakpoints do.
    std::optional<std::string> setCondition(int line, const std::string& condition,
                                            const std::string& hitCondition);
    /// The watchpoints, which the session keeps.
    void setWatches(std::vector<Watch> watches);
    const std::vector<Watch>& watches() const { return session_.watchpoints(); }

signals:
    /// The history moved the machine: the displays are to be refreshed.
    void travelled();
    /// A travel began or ended: the buttons follow the session's controls.
    void controlsChanged();
    /// See noteStop.
    void stopped();
    void baseChanged();
    void restarted();
    void programChanged();
    void breakpointsChanged();
    void watchesChanged();
    /// A travel ended: what its stop was ("Stored 7 to [100]"), empty for a plain one.
    void told(const QString& description);

private:
    void travel(const std::function<void()>& move);
    /// Drives a travel the session began, if it began.
    void drive(const std::optional<std::string>& refused);
    /// Step Over or Step Out as `begin` begins it.
    std::optional<StopReport> runSubroutine(std::optional<std::string> (Session::*begin)());
    /// An input the session took or refused: the displays follow what it took.
    std::optional<std::string> given(std::optional<std::string> refused);
    /// Gives the session the breakpoints with their conditions; its answers.
    std::vector<BreakpointAnswer> applyConditions();

    Session& session_;
    Workbench& workbench_;
    std::function<Base()> base_;
    /// The breakpoints with a condition or a hit condition, by line.
    std::map<int, BreakpointSetting> conditions_;
    std::string told_; ///< the stop of the travel driven last
};

} // namespace korin
