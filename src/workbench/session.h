#pragma once

// The session every frontend drives: one Workbench, and the rules of an interactive run on top
// of it. A frontend routes its commands in and draws what view() gives; it decides nothing about
// how a run proceeds.
//
//     Session session;                         // or Session(fakeClock) in tests
//     session.assemble(source, "program.txt");
//     session.setSpeed(1000);                  // words a second, 0 for full speed
//     if (const auto refused = session.run({})) { show(*refused); }
//     while (session.active()) {               // a frontend does this from its event loop
//         const Slice slice = session.slice(); // a few milliseconds of work at the most
//         if (slice.redraw) { draw(session.view(base)); }
//         if (slice.stop) { draw(session.view(base)); tell(*slice.stop); }
//         waitUntil(slice.next);               // meanwhile a Stop may come: session.stop()
//     }
//
// Every long operation (a run, a run to a line, Run Back, back to the last run of a line, a jump
// on the timeline) goes in slices and ends at once on stop(); progress() tells how far it got.
// The window drives the forward runs itself, with the events it dispatches between two
// chunks; it takes the size of each chunk and the pace of a paced run from here too
// (chunkWords, chunkRan), and whether the run stops after a chunk (chunkStop), so that every
// frontend runs at the same speed and stops by the same rules.

#include "debug/call_stack.h"
#include "debug/changes.h"
#include "debug/line_counts.h"
#include "grading/inputs.h"
#include "workbench/condition.h"
#include "workbench/run_pace.h"
#include "workbench/workbench.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// The long operation a session is doing.
enum class Operation : std::uint8_t { none, run, runBack, travel };

/// Why a long operation ended.
enum class StopCause : std::uint8_t {
    stopped,    ///< Stop (Pause) ended it
    breakpoint, ///< before a word with a breakpoint (or the line a run to a line was asked)
    halted,     ///< the program halted (in runs that stop at halts)
    illegal,    ///< an illegal word, not run: the illegal-instruction box
    budget,     ///< a run ran the most words it was asked to
    start,      ///< a run back found no breakpoint word and reached step 0
    reached,    ///< a jump reached its step
    watch,      ///< a watched data address was stored to (a run stops after the store)
    stepped,    ///< a Step Over or Step Out reached the word after its call
};

struct Watch;

/// The texts a frontend shows for the session's answers, Windows-1252.
namespace session_text {
inline constexpr const char* kRunning = "The program is running: pause it first";
inline constexpr const char* kNotAssembled = "Assemble the program first";
inline constexpr const char* kHalted = "The program halted";
inline constexpr const char* kAtStart = "At the start of the run";
inline constexpr const char* kNoWord = "No word is assembled from this line";
inline constexpr const char* kLostWord = "The line no longer holds a word";
inline constexpr const char* kNotAtStart = "Inputs are given before the first word: go to step 0";
inline constexpr const char* kPixelForm = "A pixel is 'pixel X Y', X and Y from 0 to 255";
inline constexpr const char* kNoSubroutine = "The program is not in a subroutine";
/// The frame of the program itself, below every call.
inline constexpr const char* kProgramFrame = "program";
/// The one frame, at PC, of a call stack still being followed after a long run.
inline constexpr const char* kFollowing = "(following the run...)";
/// carryOn with no run stopped at a breakpoint where the machine stands.
inline constexpr const char* kNothingToCarryOn = "No run stopped at a breakpoint here";
inline constexpr const char* kWatchForm =
    "A watchpoint is an address, a range of them 'A..B' or a pixel 'pixel X Y'";
/// A watched value that is no number: "A watched value is a number from 0 to 65535: 'x'".
std::string watchValueForm(std::string_view value);
/// A watchpoint as a frontend lists it: "[100]", "[100..163]", "[772] = 7".
std::string watched(const Watch& watch);
/// What a watchpoint stop tells: "Stored 255 to [100]".
std::string stored(Word value, Word address);
/// A breakpoint in a file other than the program's.
std::string otherSource(std::string_view program);
/// A jump past the end of the history.
std::string noSuchStep(std::uint64_t step, std::uint64_t steps);
/// How often a line's words ran: "Ran once", "Ran 12 times".
std::string ran(std::uint64_t times);
} // namespace session_text

/// How a long operation ended.
struct StopReport {
    StopCause cause = StopCause::stopped;
    /// A box to show, if any: the illegal word's.
    std::optional<Message> box;
    /// What the stop was: "The program halted", "At the start of the run", ...; empty for
    /// the plain ones.
    std::string description;

    friend bool operator==(const StopReport&, const StopReport&) = default;
};

/// A long operation's progress: words done of at most `total` (0 when not known, as in a run).
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    friend bool operator==(const Progress&, const Progress&) = default;
};

/// What one slice did.
struct Slice {
    /// The operation goes on: the next slice is due at `next`.
    bool active = false;
    std::chrono::steady_clock::time_point next{};
    /// A screen frame has passed since the last redraw: draw view() now.
    bool redraw = false;
    /// The operation ended, and why.
    std::optional<StopReport> stop;
};

/// A breakpoint as a frontend sets it: its line and, optionally, a condition on the machine
/// ("r1 == 5", "z") and a hit condition ("5", ">= 5", "% 5"; see condition.h).
struct BreakpointSetting {
    int line = 0;
    std::string condition;
    std::string hitCondition;
};

/// A watchpoint: a run stops after a store to a data address from `first` to `last` (an LCD
/// pixel is the data address of its row * 256 + column), when `value` is set only a store of
/// that value. Run Back stops at the last store to one of them, whatever its value.
struct Watch {
    Word first = 0;
    Word last = 0;
    std::optional<Word> value;

    friend bool operator==(const Watch&, const Watch&) = default;
};

/// A watchpoint as a user writes it: `place` an address ("100", "&64", any literal form of the
/// assembler), a range "A..B" or a pixel "pixel X Y"; `value` empty for any store, otherwise the
/// value a store must have. What is wrong, when something is.
std::variant<Watch, std::string> watchFrom(std::string_view place, std::string_view value);

/// A breakpoint line as the session takes it.
struct BreakpointAnswer {
    int line = 0;
    bool verified = false; ///< a word of the program is assembled from the line
    std::string message;   ///< why not, when not

    friend bool operator==(const BreakpointAnswer&, const BreakpointAnswer&) = default;
};

/// An assembly through the session.
struct SessionAssembly {
    AssembleReport report;
    /// Breakpoints that had a word before and have none now.
    std::vector<int> lostBreakpoints;
};

/// What a frontend draws: everything the displays, the controls and the views show.
struct View {
    DisplayTexts texts;
    ControlStates controls;
    /// The register and flag lines whose value changed at the last stop.
    RegisterChanges changes;
    /// The line to select (0 for none), and the line of PC, which a run tints instead.
    int selectedLine = 0;
    int pcLine = 0;
    /// The program address at PC: page * 256 + offset.
    int pcAddress = 0;
    std::uint64_t step = 0;
    std::uint64_t steps = 0;
    /// The data address the word of this step stored to, -1 for none.
    int lastStore = -1;
    /// Words a second the current (or last) run reached.
    double rate = 0;
    Operation operation = Operation::none;
    Progress progress;
    /// The last assembly succeeded, so the output files exist.
    bool assembled = false;
};

/// A frame of the call stack as a frontend lists it, innermost first: the subroutine (its
/// label, or its address in decimal when it has none; the program itself for the last), and
/// where it stands: PC in the innermost, the call it waits on in the others.
struct StackFrame {
    std::string name;
    int address = 0; ///< page * 256 + offset
    int line = 0;    ///< the source line of that word, 0 for none

    friend bool operator==(const StackFrame&, const StackFrame&) = default;
};

/// The call stack at the current step.
struct CallStackAnswer {
    /// False while the calls are still being followed up to the step (after a long run): the
    /// one frame then stands at PC, named session_text::kFollowing. Ask again for the rest
    /// (after a slice's wait).
    bool complete = true;
    /// Innermost first, ending with the program's frame.
    std::vector<StackFrame> frames;
};

/// The heat of a line that ran goes from 1 to this, the hottest line's.
inline constexpr int kHeatLevels = 5;

/// How often the words of one source line ran from the start of the run to the current step.
struct LineCount {
    int line = 0;
    std::uint64_t count = 0;
    /// 1 to kHeatLevels: the count beside the hottest line's, on a logarithmic scale, for a
    /// tint that shows the hot lines at a glance.
    int heat = 0;
    /// What a hover over the line tells.
    std::string text;

    friend bool operator==(const LineCount&, const LineCount&) = default;
};

/// The counts of the lines that ran, in line order.
struct LineCounts {
    /// False while the counting is not done: ask again for the rest (after a slice's wait).
    bool complete = true;
    std::vector<LineCount> lines;
};

/// What a run asks beyond a plain Run.
struct RunRequest {
    /// Stop once before the words of this source line too (To Cursor, "on to the next run").
    int toLine = 0;
    /// End at a halting word, as the debug adapter and korin-cli run do; the window's Run goes
    /// on through an end loop until Stop.
    bool stopAtHalt = false;
    /// The most words the run runs.
    std::uint64_t maxSteps = UINT64_MAX;
};

class Session {
public:
    using Clock = std::chrono::steady_clock;

    explicit Session(std::function<Clock::time_point()> clock = Clock::now);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Workbench& workbench() { return workbench_; }
    const Workbench& workbench() const { return workbench_; }

    /// Assembles the source of `source` (its name or path: breakpoints of other sources are
    /// refused). Refused while an operation goes on.
    SessionAssembly assemble(std::string_view windows1252Source, std::string source = {});
    /// Names the program's source ahead of its first assembly, so that its breakpoints are
    /// taken before it; another name drops the breakpoints of the one before.
    void setSource(std::string source);
    const std::string& source() const { return source_; }

    /// Sets the breakpoints of a source to exactly these lines and says which hold a word. The
    /// lines of another source than the program's change nothing and are all refused.
    std::vector<BreakpointAnswer> setBreakpoints(std::string_view source,
                                                 std::span<const int> lines);
    /// The same with conditions and hit conditions; one that cannot be read leaves its line
    /// without a breakpoint and says why. Setting breakpoints starts their hit counts again.
    std::vector<BreakpointAnswer> setBreakpoints(std::string_view source,
                                                 std::span<const BreakpointSetting> settings);
    /// Replaces the watchpoints.
    void setWatchpoints(std::vector<Watch> watches);
    const std::vector<Watch>& watchpoints() const { return watches_; }

    /// Inputs by hand: a register (0-7) or flag, data words, an LCD pixel, given at step 0
    /// (also after going back to it); the run starts again from the machine with them, so
    /// step back and the timeline replay from them. The refusal, or nothing when given.
    std::optional<std::string> setRegister(int n, Word value);
    std::optional<std::string> setFlag(bool z, bool value);
    std::optional<std::string> writeData(Word first, std::span<const Word> words);
    std::optional<std::string> setPixel(Word address, std::uint8_t grey);
    /// Whether inputs can be given now, for frontends that put them in themselves, which then
    /// call inputsGiven.
    bool acceptsInputs() const { return !inputRefusal(); }
    void inputsGiven();
    /// Why inputs cannot be given now, or nothing when they can.
    std::optional<std::string> inputRefusal() const;

    /// A test case's run in the debugger, as a double-click on the case shows it: the case's
    /// inputs given to the program as it was assembled, then up to `steps` words run as the
    /// grader runs them, whatever the breakpoints; the history holds the run from its step 0,
    /// so stepping back and the timeline reach every word of it. The frontend assembles the
    /// program just before, as the grader does. The refusal, or nothing when it ran.
    std::optional<std::string> runCase(const Inputs& given, std::uint64_t steps);
    /// A test case's inputs given to the program as it was assembled, at step 0 and with no word
    /// run, as a debugger that starts on a case stops on entry: whatever step the machine stood
    /// at, the history starts again from them. The refusal, or nothing when they are given.
    std::optional<std::string> giveCase(const Inputs& given);

    /// The value of an expression on the machine as it stands: what a breakpoint condition
    /// takes ("r1", "[100]", "r1 == 5"), or "pixel X Y" for the LCD's grey level at column X,
    /// row Y. The reason when it cannot be read.
    std::variant<std::uint32_t, std::string> evaluate(std::string_view expression) const;
    /// A logpoint's message with each "{expression}" replaced by its value in decimal, or by
    /// "{reason}" when it cannot be read; "{{" and "}}" stand for a brace.
    std::string logMessage(std::string_view text) const;
    /// The program's breakpoints as they stand.
    std::vector<BreakpointAnswer> breakpoints() const;

    /// Words a second for runs, 0 for full speed; a run going on follows a change at once.
    void setSpeed(int wordsPerSecond);
    int speed() const { return speed_; }

    // The long operations: each gives its refusal, or begins and goes on in slice().

    std::optional<std::string> run(const RunRequest& request);
    /// Back to the latest earlier step about to run a breakpoint word, or to the start. With a
    /// line, that line's words are the only breakpoints for this once.
    std::optional<std::string> runBack(int onlyLine = 0);
    /// A jump on the timeline to a step of the history. A jump asked during another one
    /// replaces it, from the step that one got to, so a slider can be dragged on.
    std::optional<std::string> goTo(std::uint64_t step);

    /// Step Over: the word at PC, and when it is a call that runs, its subroutine too, up to
    /// the return to the word after the call (or of a call further out). Step Out: on to the
    /// return of the innermost open call. Both are runs (slices, stop(), breakpoints, halts and
    /// illegal words on the way, StopCause::stepped at their end); see call_stack.h for what a
    /// call and a return are.
    std::optional<std::string> stepOver();
    std::optional<std::string> stepOut();
    /// The calls open at the current step, innermost first, ending with the program's frame.
    /// Read at a stop: during a run it follows the run on to where it stands. Following takes a
    /// slice at the most, so after a long run the answer is incomplete until asked again.
    /// Step Over and Step Out follow in their own slices, before their first word.
    CallStackAnswer callStack();
    /// A run (Run, a run to a line, Step Over, Step Out) that stopped at a breakpoint goes on
    /// from there toward the same end: the same return, line and words left. For a logpoint,
    /// which logs and does not stop. Refused when the machine moved since, or its last stop
    /// was no such breakpoint.
    std::optional<std::string> carryOn();

    bool active() const { return operation_ != Operation::none; }
    Operation operation() const { return operation_; }
    /// Runs the operation for one slice: at full speed a few milliseconds, at a set rate the
    /// words due by the clock.
    Slice slice();
    /// Stop (Pause): ends the operation in progress at once.
    std::optional<StopReport> stop();
    Progress progress() const;

    // The short commands, refused while an operation goes on.

    /// One word, whatever its breakpoint; `stop` tells of an illegal word or a halt.
    std::optional<std::string> step(std::optional<StopReport>* stop = nullptr);
    std::optional<std::string> stepBack();
    /// Reset: the machine and the history start again. A run goes on over the reset machine,
    /// as in the window; a travel ends.
    void reset();

    View view(Base base) const;
    /// How often every line's words ran up to the step the history stands at, exact after any
    /// travel; derived on demand from the history (see LineCounter), so runs pay nothing for
    /// it. Counting takes a slice at the most; nothing while an operation goes on.
    std::optional<LineCounts> lineCounts();
    /// The workbench's controls; during a travel, those of a run (Stop ends it), with the
    /// timeline kept on during a jump.
    ControlStates controls() const;
    /// The machine stopped after a command from outside the session (the window's, korin-cli
    /// style headless runs): the next changes count from here.
    void noteStop();

    // The window's own run loop takes its pacing from here.

    /// A run loop begins now.
    void beginChunks();
    /// The words the next chunk runs: those due by the clock at a set rate, otherwise a chunk
    /// sized to take about a millisecond.
    std::uint64_t chunkWords();
    /// A chunk ran `words` words. Whether the events are due (full speed) and whether the
    /// displays are (at most once a frame, at a set rate).
    struct ChunkDue {
        bool events = false;
        bool redraw = false;
    };
    ChunkDue chunkRan(std::uint64_t words);
    /// The window dispatched its events: their time does not count as run time.
    void eventsDone() { pacer_.eventsDone(clock_()); }
    /// When the next word of a paced run is due.
    Clock::time_point nextWord() const { return pace_.nextWord(); }
    /// The rate the run reached so far.
    double reached() const;
    /// The window's loop ran a chunk from step `since` and advanced over its last word;
    /// `atBreakpoint` when the word now at PC has a breakpoint (the advance said so). Whether
    /// the run stops here, and why: after the first store of the chunk a watchpoint takes (the
    /// machine then stands just after it, the report tells "Stored V to [A]"), or before a
    /// breakpoint word whose condition holds and whose hit count says so (a word of the
    /// line a run to a line was asked for always stops it). Nothing when the run goes on.
    std::optional<StopReport> chunkStop(std::uint64_t since, bool atBreakpoint);

private:
    Slice finish(StopCause cause);
    /// Where a Step Over or Step Out ends.
    struct StepGoal {
        /// The history it began in: a Reset on the way closed every call.
        std::uint64_t generation = 0;
        /// A Step Over of a word that calls nothing: that word.
        bool plain = false;
        /// Step Out: one call fewer than at its start.
        bool out = false;
        /// The calls at most open at its end; nothing while the follower catches up.
        std::optional<std::uint64_t> depth;
    };
    /// Begins a Step Over or Step Out toward `goal`, following the calls up to the current step
    /// for a slice first; refused for a Step Out outside a subroutine when that is known.
    std::optional<std::string> runToGoal(StepGoal goal);
    /// Follows the calls on toward the current step for a slice at the most: whether done.
    bool followCalls();
    /// A Step Over or Step Out still catching up: a slice of following. The slice to answer
    /// while it goes on or when it ended there, nothing once its goal is known.
    std::optional<Slice> catchUp();
    /// Runs `piece` until it says it is done, for a slice of the clock at the most.
    bool forASlice(const std::function<bool()>& piece);
    /// The words of the next chunk: `words`, or for a Step Over or Step Out as many as lead to
    /// its return when that comes sooner, so that the run ends exactly there.
    std::uint64_t untilReturn(std::uint64_t words);
    /// After a chunk from `since`: whether the Step Over or Step Out reached its return.
    bool returnedSince(std::uint64_t since);
    Slice runSlice();
    Slice travelSlice();
    std::optional<std::string> refusal() const;
    /// Whether the breakpoint the run stopped at stops it: its condition holds and its hit
    /// count says so (counted when the condition holds). The breakpoint is found by the
    /// address of PC, so that its line is the one the pane shows after edits.
    bool breakpointStops();
    /// The line with a breakpoint whose words include the word at PC, 0 for none.
    int breakpointLineAtPC() const;
    /// Whether the breakpoint at PC counts in a run back (its condition holds).
    bool breakpointHolds() const;
    /// The latest store to a watched address as the log of the current step holds it (step 0:
    /// none).
    struct WatchedStore {
        std::uint64_t step = 0;
        Word address = 0;
    };
    WatchedStore latestWatchedStore() const;
    /// A watched address was stored to since step `since`.
    bool watchedStoreSince(std::uint64_t since) const;
    /// After a chunk from `since` stored to a watched address: whether a watch takes one of
    /// its stores; the run then stands just after the first such store, otherwise where the
    /// chunk ended. The run loop (the session's or the window's) goes on from there.
    bool findWatchedStore(std::uint64_t since);
    void restartHits();
    /// The latest step before the current one that stored to a watched address, 0 for none.
    std::uint64_t lastWatchedStore();
    /// "Stored V to [A]" for the watched store of the current step.
    std::string watchedStoreText() const;

    std::function<Clock::time_point()> clock_;
    Workbench workbench_;
    std::string source_;
    int speed_ = 0;
    Operation operation_ = Operation::none;
    std::optional<Workbench::RunLoop> loop_;
    RunRequest request_;
    std::uint64_t ran_ = 0;
    RunPacer pacer_;
    WordPace pace_;
    Clock::time_point begun_{};
    Clock::time_point lastFrame_{};
    double rate_ = 0;
    std::optional<RegisterState> lastStop_;
    RegisterChanges changes_;
    /// The breakpoints with a condition or a hit condition, by line.
    struct LineStop {
        std::optional<StopCondition> condition;
        std::optional<HitCondition> hit;
        std::uint64_t hits = 0;
    };
    std::map<int, LineStop> lineStops_;
    std::vector<Watch> watches_;
    CallStack calls_;
    /// The end of the Step Over or Step Out going on.
    std::optional<StepGoal> goal_;
    /// A run that stopped at a breakpoint, as carryOn takes it on.
    struct Carried {
        RunRequest request;
        std::optional<StepGoal> goal;
        std::uint64_t generation = 0;
        std::uint64_t step = 0;
    };
    std::optional<Carried> carried_;
    LineCounter counter_;
};

} // namespace korin
