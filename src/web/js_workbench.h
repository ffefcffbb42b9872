#pragma once

#include "debug/changes.h"
#include "editor/live_check.h"
#include "workbench/session.h"

#include <cstddef>
#include <emscripten/val.h>
#include <optional>
#include <string>

namespace korin::web {

using emscripten::val;

/// The JavaScript Workbench: the workbench library's object with its answers as JavaScript
/// values, and what a frontend draws beside it: the change tints, the views' rows, the LCD
/// readout and the labels of the last assembly.
class JsWorkbench {
public:
    val assemble(const std::u16string& source);
    val run(double maxSteps);
    val step();
    val runToLine(int line, double maxSteps);
    bool stepBack();
    bool goTo(double step);

    /// The run protocol in the steps a frontend drives when it takes its own events between the
    /// words of a run, as the window does: pressRun (true when a run loop starts, false when it
    /// was Stop), then runChunk and advance in turns while advance says so, then endRun.
    bool pressRun();
    val runChunk(double words);
    bool advance();
    void endRun();

    double runBack();
    void reset();

    /// The session: the long operations in slices, as every frontend drives them. Each begin
    /// gives the text of its refusal, or null when it began; slice() runs it on; stop() ends it.
    void setSource(const std::string& source);
    val setBreakpointsOf(const std::string& source, const val& lines);
    val sessionBreakpoints() const;
    void setSpeed(int wordsPerSecond);
    val beginRun(int toLine, bool stopAtHalt, double maxSteps);
    val beginRunBack(int onlyLine);
    val beginGoTo(double step);
    val slice();
    val stop();
    /// The session's short commands: the refusal text or null, and the stop a step made.
    val sessionStep();
    val sessionStepBack();
    /// Step Over and Step Out, long operations as beginRun; callStack(): the open calls as
    /// {complete, frames}, frames innermost first as [{name, address, line}], the program's
    /// frame last (one frame at PC while complete is false: ask again); carryOn(): a run that
    /// stopped at a breakpoint goes on toward the same end.
    val beginStepOver();
    val beginStepOut();
    val callStack();
    val carryOn();
    val view(const std::string& base) const;
    /// Breakpoints with conditions and hit conditions: [{line, condition, hitCondition}].
    val setBreakpointsWith(const std::string& source, const val& settings);
    /// Watchpoints: [{first, last, value}], value null for any.
    void setWatchpoints(const val& watches);
    val inputRefusal() const;
    val evaluate(const std::u16string& expression) const;
    val logMessage(const std::u16string& text) const;
    /// How often each line's words ran up to the current step: {complete, lines: [{line,
    /// count, heat, text}]}, null while an operation goes on; ask again while not complete.
    val lineCounts();

    void setBreakpoint(int line, bool on);
    bool toggleBreakpoint(int line);
    void clearBreakpoints();
    void editLines(int first, int removed, int inserted);
    val breakpoints() const;

    double position() const { return static_cast<double>(workbench_.position()); }
    double length() const { return static_cast<double>(workbench_.length()); }
    val state() const;
    val texts(const std::string& base) const;
    val lcd() const;
    val outputFiles() const;
    int selectedLine() const { return workbench_.selectedLine(); }
    val controls() const;
    std::string runState() const;
    val changes() const;

    val labels() const;
    std::u16string hoverText(const std::u16string& line, std::size_t column) const;
    val programRows(int first, int count, const std::string& base) const;
    val memoryRows(int first, int count, const std::string& base) const;
    val readData(int first, int count) const;
    std::u16string pixelReadout(int x, int y, const std::string& base) const;
    val lastStore(int address) const;
    val beforeLastStore(int address) const;
    val lastWordStore() const;
    /// The picture of what the word at a program address (-1: the word at PC) does now.
    std::string wordPicture(int address, const std::string& theme) const;

    /// Inputs before the first word, as korin-cli's --set, --pixel and --lcd-in: false, and
    /// nothing changes, once a word has run since the last Assemble or Reset, or for a bad name
    /// or value.
    bool setInput(const std::string& name, double value);
    bool setPixel(int address, int grey);
    bool loadLcd(const val& pixels);
    bool writeData(int first, const val& values);

    /// Case `index` of a test file run again in the debugger (Session::runCase), on the program
    /// assembled last: the refusal text, or null when it ran. A test file that cannot be used
    /// throws an Error with korin-cli's message, as grade does.
    val runCase(const std::u16string& tests, const val& images, const std::string& testFile,
                int index);
    /// Case `index`'s inputs given at step 0 with no word run (Session::giveCase), on the program
    /// assembled last: the refusal, or null when they are given; throws as runCase does.
    val giveCase(const std::u16string& tests, const val& images, const std::string& testFile,
                 int index);

private:
    bool travelled(bool moved);
    bool beforeFirstWord() const { return session_.acceptsInputs(); }

    Session session_;
    Workbench& workbench_ = session_.workbench();
    std::optional<Workbench::RunLoop> loop_; ///< the innermost run loop pressRun started
    LiveChecker labelsOf_; ///< assembles the source again for its label definitions
    std::optional<AssemblyResult> assembled_;
};

} // namespace korin::web
