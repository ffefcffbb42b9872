#pragma once

#include "assembler/assembler.h"
#include "assembler/disassembler.h"
#include "assembler/output_bytes.h"
#include "debug/breakpoints.h"
#include "debug/history.h"
#include "emulator/emulator.h"
#include "machine/state_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korin {

/// Where the run protocol stands.
enum class RunState {
    notAssembled,  ///< no assembly has completed yet: Run and Step are off
    idle,          ///< waiting for a command
    running,       ///< a run loop is active
    stopRequested, ///< Stop was clicked; the loop ends at its next test
    stepping,      ///< a step is in progress (its single pass of the run loop included)
};

inline constexpr const char* kRunCaption = "&Run";
inline constexpr const char* kStopCaption = "S&top";

/// Which controls take clicks, and the Run button's caption.
struct ControlStates {
    bool assemble = true;
    bool run = false;
    bool step = false;
    bool reset = true;
    bool stepBack = false;
    bool runBack = false;
    bool toCursor = false;
    bool timeline = false;
    std::string runCaption = kRunCaption;

    friend bool operator==(const ControlStates&, const ControlStates&) = default;
};

/// A message box: its title (empty for the platform's default title) and its text, both
/// Windows-1252 with CR LF inside.
struct Message {
    std::string title;
    std::string text;

    friend bool operator==(const Message&, const Message&) = default;
};

/// What an assembly gave.
struct AssembleReport {
    bool ok = false;
    int words = 0;                   ///< words 0..words-1 of program memory
    std::optional<Diagnostic> error; ///< the box the window shows and the line it selects
};

/// How a run or step ended: the words it ran and why it stopped.
using RunReport = RunResult;

/// The texts of the register, flag and instruction displays (Windows-1252, CR LF).
struct DisplayTexts {
    std::string registers;
    std::string flags;
    std::string instruction;

    friend bool operator==(const DisplayTexts&, const DisplayTexts&) = default;
};

/// One machine with its history and breakpoints, the program as last assembled, and the run
/// protocol of the window: Assemble, Run, Stop, Step, Reset and travel through the history.
/// Frontends draw; this decides what each command does, which controls work, what the displays
/// show and which source line is selected.
///
/// The protocol comes in two forms. The headless commands (assemble, run, step, runToLine, ...)
/// each run to their end. The window, which dispatches its events between the words of a run,
/// drives the same protocol in steps instead: pressRun, then runChunk and advance in a loop,
/// then endRun; a step wraps that in beginStep and endStep. A Stop (pressRun again), a Reset or
/// a nested run may come from the events dispatched between two chunks.
class Workbench {
public:
    Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // The headless commands.

    /// Reset, then assembles Windows-1252 source (lines end at CR LF or LF). A line error
    /// resets once more; a label error leaves the machine as pass two left it. Success enables
    /// Run and Step.
    AssembleReport assemble(std::string_view windows1252Source);
    /// Runs at full speed until a halting word, an illegal word, a breakpoint or maxSteps
    /// words. Nothing runs (0 steps, budget) unless the protocol is idle.
    RunReport run(std::uint64_t maxSteps);
    /// Runs one word whatever its breakpoint; `halted` when that word halts the program.
    /// Nothing runs unless the protocol is idle.
    RunReport step();
    /// run() with a breakpoint, used once, on the words of `line` beside the others.
    RunReport runToLine(int line, std::uint64_t maxSteps);
    /// Travel through the history, refused while a run loop is active.
    bool stepBack();
    bool goTo(std::uint64_t step);
    /// Back to the latest earlier step about to run a breakpoint word, or the start; returns
    /// the step reached.
    std::uint64_t runBack();
    /// The Reset command: the machine and LCD reset and the history starts again. Allowed at
    /// any time: a run loop that is active goes on over the reset machine.
    void reset();
    /// The machine was changed from outside (a test case's inputs put in): the history starts
    /// again at the machine as it stands. Refused while a run loop is active.
    bool restartHistory();
    /// Runs as a test case does: up to maxSteps words, a halting or an illegal word, whatever
    /// the breakpoints. Nothing runs unless the protocol is idle.
    RunReport runCase(std::uint64_t maxSteps);

    void setBreakpoint(int line, bool on);
    /// Flips a line's breakpoint; lines below 1 are ignored. Returns whether it now has one.
    bool toggleBreakpoint(int line);
    void clearBreakpoints();
    /// A text edit replaced `removed` lines after `first` with `inserted` ones.
    void editLines(int first, int removed, int inserted);

    std::uint64_t position() const { return history_.position(); }
    std::uint64_t length() const { return history_.length(); }
    const Machine& machine() const { return emulator_.machine(); }
    const LcdSurface& lcd() const { return emulator_.lcd(); }
    const History& history() const { return history_; }
    const Breakpoints& breakpoints() const { return breakpoints_; }
    /// The emulator itself, for writing into the machine from outside (tests, loaders). Words
    /// are run through the workbench only, so that the history stays true.
    Emulator& emulator() { return emulator_; }
    const Emulator& emulator() const { return emulator_; }

    /// The displays' texts for the machine as it stands.
    DisplayTexts texts(Base base) const;
    /// The display refresh: texts(base), and the line of PC becomes the selected line.
    DisplayTexts refresh(Base base);
    /// progH.bin, progL.bin and progbin.txt of the last assembly that succeeded.
    const OutputBytes& outputFiles() const { return output_; }
    /// The source line the window selects after the last command (0 for none yet).
    int selectedLine() const { return selectedLine_; }
    ControlStates controls() const;
    RunState state() const;
    /// Whether a run loop is active, nested ones counted once.
    bool running() const { return loops_ > 0; }

    /// Names program addresses by the labels of the last assembly.
    const LabelNamer& labels() const { return labels_; }
    /// The words of the last assembly, whatever its outcome.
    int wordCount() const { return wordCount_; }

    /// The box an illegal word shows; its title is the platform's default.
    static Message illegalMessage() { return {"", "Illegal Instruction!"}; }

    // The run protocol in the steps the window drives.

    /// One run loop, as pressRun started it.
    struct RunLoop {
        bool stepping;           ///< a step's single pass: one word, breakpoints ignored
        bool stopAtHalt = false; ///< a chunk ends at a halting word (RunEnd::halted)
    };
    /// A click on Run. While a run loop is active this is Stop: the loop ends at its next
    /// test, and nothing is returned. Otherwise a run loop starts and is returned to be driven.
    std::optional<RunLoop> pressRun();
    /// Runs up to `words` words of the loop (one in a step) through the history, the last one
    /// not advanced. An illegal word ends the loop: its line becomes the selected line and the
    /// caller shows illegalMessage(), then calls endRun without advance.
    RunResult runChunk(const RunLoop& loop, std::uint64_t words);
    /// Advances PC over the word just run; returns whether the loop goes on: as goesOn, and
    /// not when the word now at PC has a breakpoint.
    bool advance(const RunLoop& loop);
    /// Whether the loop goes on to another word: not in a step and not after a Stop.
    bool goesOn(const RunLoop& loop) const { return !loop.stepping && runTag_; }
    /// The loop ended: the line of PC is selected and the controls return to idle.
    void endRun();
    /// A click on Step, before its run loop (pressRun) and after it (endStep).
    void beginStep();
    void endStep();
    /// Runs `run` with a breakpoint, used once, on the words of `line` beside the others.
    void runTo(int line, const std::function<void()>& run);
    /// The same in two halves, for a run driven in slices.
    void setOneShot(int line);
    void clearOneShot();
    /// The words of this line alone stop runs and travels until cleared (nullopt).
    void setOnlyBreakpoint(std::optional<int> line);

    /// Travel in pieces (see History): refused while a run loop is active. endTravel also ends
    /// a finished travel: the line of PC is selected.
    bool beginGoTo(std::uint64_t step);
    bool beginRunBack(std::function<bool()> accept = {}, std::uint64_t floor = 0);
    bool continueTravel(std::uint64_t words) { return history_.continueTravel(words); }
    void endTravel();

    /// The window's assembly in its steps: reset() first, then assembleText, which records the
    /// program and selects the line of an error. After a line error's box, resetAfterLineError;
    /// after success and any files written, completeAssembly enables Run and Step.
    AssembleReport assembleText(std::string_view windows1252Source);
    void resetAfterLineError();
    void completeAssembly();

private:
    void install();

    Emulator emulator_;
    History history_;
    Breakpoints breakpoints_;
    LabelNamer labels_;
    int wordCount_ = 0;
    OutputBytes output_;
    std::optional<Diagnostic> lastError_;
    int selectedLine_ = 0;
    int loops_ = 0;

    // The protocol's state, as the window's buttons show it.
    bool runTag_ = false;  ///< a run loop is active and no Stop was asked
    bool stepTag_ = false; ///< a step is in progress
    bool stopCaption_ = false;
    bool runEnabled_ = false;
    bool stepEnabled_ = false;
    bool assembleEnabled_ = true;
};

} // namespace korin
