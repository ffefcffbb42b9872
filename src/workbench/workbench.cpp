#include "workbench/workbench.h"

#include "debug/view_rows.h"

namespace korin {

// The history is built on emulator_, which must stay declared before history_ in the class so that
// it is constructed first.
Workbench::Workbench() : history_(emulator_), labels_(labelNamer({})) {}

AssembleReport Workbench::assemble(std::string_view windows1252Source) {
    reset();
    AssembleReport report = assembleText(windows1252Source);
    // Neither failure path touches runEnabled_ or stepEnabled_, so after an earlier success Run
    // and Step stay enabled.
    if (report.error && report.error->kind == DiagnosticKind::badLine) {
        resetAfterLineError();
    } else if (report.ok) {
        completeAssembly();
    }
    return report;
}

AssembleReport Workbench::assembleText(std::string_view windows1252Source) {
    const AssemblyResult result = korin::assemble(windows1252Source, emulator_.machine());
    wordCount_ = result.wordCount;
    labels_ = labelNamer(result.labels);
    // Whatever the outcome, the breakpoints find the words their lines now hold.
    breakpoints_.map(emulator_.machine());
    install();
    lastError_ = result.error;
    if (result.error) {
        selectedLine_ = result.error->line;
    } else {
        // Written only on success, so a failed assembly keeps the previous program's output files.
        output_ = outputBytes(emulator_.machine(), result.wordCount);
    }
    return {.ok = !result.error, .words = result.wordCount, .error = result.error};
}

void Workbench::resetAfterLineError() {
    // reset() selects the line at PC, so the error's line has to be put back afterwards.
    reset();
    if (lastError_) {
        selectedLine_ = lastError_->line;
    }
}

void Workbench::completeAssembly() {
    runEnabled_ = true;
    stepEnabled_ = true;
    // The displays still show the opening reset; the first Step executes the program's first
    // word, so they show that and its line.
    selectedLine_ = emulator_.machine().lineAtPC();
}

void Workbench::reset() {
    emulator_.resetMachine();
    // Must follow the machine's reset, because the history starts from the machine as it stands.
    history_.restart();
    selectedLine_ = emulator_.machine().lineAtPC();
}

bool Workbench::restartHistory() {
    if (running()) {
        return false;
    }
    history_.restart();
    return true;
}

RunReport Workbench::runCase(std::uint64_t maxSteps) {
    if (state() != RunState::idle) {
        return {RunEnd::budget, 0};
    }
    pressRun();
    const RunResult ran = history_.run(maxSteps, {.stopAtHalt = true, .ignoreBreakpoints = true});
    endRun();
    return ran;
}

RunReport Workbench::run(std::uint64_t maxSteps) {
    if (state() != RunState::idle) {
        return {RunEnd::budget, 0};
    }
    pressRun();
    const RunResult ran = history_.run(maxSteps, {.stopAtHalt = true});
    endRun();
    return ran;
}

RunReport Workbench::step() {
    if (state() != RunState::idle) {
        return {RunEnd::budget, 0};
    }
    beginStep();
    // The idle test above means runTag_ is false, so pressRun surely returns a loop; beginStep has
    // set stepTag_, which makes it a stepping one.
    const RunLoop loop = *pressRun();
    // A step does not stop at a halt, but tells of it.
    RunResult ran = history_.run(
        1, {.last = LastAdvance::leaveToCaller, .stopAtHalt = true, .ignoreBreakpoints = true});
    // The run left PC on its word, so advance moves it on. After an illegal word PC stays there,
    // and endRun selects that word's line.
    if (ran.end != RunEnd::illegal) {
        advance(loop);
    }
    endRun();
    endStep();
    return ran;
}

RunReport Workbench::runToLine(int line, std::uint64_t maxSteps) {
    RunReport ran{RunEnd::budget, 0};
    runTo(line, [&] { ran = run(maxSteps); });
    return ran;
}

bool Workbench::stepBack() {
    // The running() test comes first so that an active loop's history is not touched; false
    // therefore means either refused or nowhere to go.
    if (running() || !history_.stepBack()) {
        return false;
    }
    selectedLine_ = emulator_.machine().lineAtPC();
    return true;
}

bool Workbench::goTo(std::uint64_t step) {
    if (running() || !history_.goTo(step)) {
        return false;
    }
    selectedLine_ = emulator_.machine().lineAtPC();
    return true;
}

std::uint64_t Workbench::runBack() {
    if (running()) {
        return history_.position();
    }
    const std::uint64_t reached = history_.runBack();
    selectedLine_ = emulator_.machine().lineAtPC();
    return reached;
}

void Workbench::setBreakpoint(int line, bool on) {
    if (line > 0) {
        breakpoints_.set(line, on);
        install();
    }
}

bool Workbench::toggleBreakpoint(int line) {
    if (line <= 0) {
        return false;
    }
    const bool on = breakpoints_.toggle(line);
    install();
    return on;
}

void Workbench::clearBreakpoints() {
    breakpoints_.clear();
    install();
}

void Workbench::editLines(int first, int removed, int inserted) {
    breakpoints_.edit(first, removed, inserted);
    install();
}

void Workbench::runTo(int line, const std::function<void()>& run) {
    setOneShot(line);
    run();
    clearOneShot();
}

void Workbench::setOneShot(int line) {
    if (line > 0) {
        breakpoints_.setOneShot(line);
        install();
    }
}

void Workbench::clearOneShot() {
    breakpoints_.clearOneShot();
    install();
}

void Workbench::setOnlyBreakpoint(std::optional<int> line) {
    breakpoints_.setOnly(line);
    install();
}

bool Workbench::beginGoTo(std::uint64_t step) {
    return !running() && history_.beginGoTo(step);
}

bool Workbench::beginRunBack(std::function<bool()> accept, std::uint64_t floor) {
    if (running()) {
        return false;
    }
    history_.beginRunBack(std::move(accept), floor);
    return true;
}

void Workbench::endTravel() {
    history_.endTravel();
    selectedLine_ = emulator_.machine().lineAtPC();
}

// The emulator tests its own installed breakpoints, so every change to breakpoints_ must be
// followed by this call or runs would go on using the old set.
void Workbench::install() {
    breakpoints_.install(emulator_);
}

DisplayTexts Workbench::texts(Base base) const {
    const Machine& machine = emulator_.machine();
    return {registerText(machine, base), flagText(machine), instructionText(machine)};
}

DisplayTexts Workbench::refresh(Base base) {
    selectedLine_ = emulator_.machine().lineAtPC();
    return texts(base);
}

RunState Workbench::state() const {
    // The order matters: a step also sets runTag_, so stepping is tested first. After a Stop
    // runTag_ is already false while stopCaption_ lasts until endRun, which is how stopRequested
    // is told from idle.
    if (stepTag_) {
        return RunState::stepping;
    }
    if (runTag_) {
        return RunState::running;
    }
    if (stopCaption_) {
        return RunState::stopRequested;
    }
    return runEnabled_ ? RunState::idle : RunState::notAssembled;
}

ControlStates Workbench::controls() const {
    // The debugger's controls work exactly while Step does.
    return {.assemble = assembleEnabled_,
            .run = runEnabled_,
            .step = stepEnabled_,
            .reset = true,
            .stepBack = stepEnabled_,
            .runBack = stepEnabled_,
            .toCursor = stepEnabled_,
            .timeline = stepEnabled_,
            .runCaption = stopCaption_ ? kStopCaption : kRunCaption};
}

std::optional<Workbench::RunLoop> Workbench::pressRun() {
    if (runTag_) {
        // Stop: the active loop further down the call stack ends at its next test.
        runTag_ = false;
        return std::nullopt;
    }
    assembleEnabled_ = false;
    stepEnabled_ = false;
    stopCaption_ = true;
    runTag_ = true;
    ++loops_;
    // A step runs one word; Step stays disabled, so the step cannot change during the loop.
    return RunLoop{.stepping = stepTag_, .stopAtHalt = false};
}

RunResult Workbench::runChunk(const RunLoop& loop, std::uint64_t words) {
    const RunResult ran =
        history_.run(loop.stepping ? 1 : words, {.last = LastAdvance::leaveToCaller,
                                                 .stopAtHalt = loop.stopAtHalt,
                                                 .ignoreBreakpoints = loop.stepping});
    if (ran.end == RunEnd::illegal) {
        selectedLine_ = emulator_.machine().lineAtPC();
    }
    return ran;
}

bool Workbench::advance(const RunLoop& loop) {
    // PC moves even when a Stop was asked, so the next Run does not repeat the word just run; the
    // breakpoint test then looks at the word to come.
    emulator_.advancePC();
    // A breakpoint on the word now at PC ends the run as a Stop clicked now would.
    return goesOn(loop) && !emulator_.atBreakpoint();
}

void Workbench::endRun() {
    selectedLine_ = emulator_.machine().lineAtPC();
    stepEnabled_ = true;
    assembleEnabled_ = true;
    stopCaption_ = false;
    runTag_ = false;
    --loops_;
}

// Has to come before pressRun, which copies stepTag_ into the loop it returns.
void Workbench::beginStep() {
    stepEnabled_ = false;
    assembleEnabled_ = false;
    stepTag_ = true;
}

void Workbench::endStep() {
    stepEnabled_ = true;
    assembleEnabled_ = true;
    stepTag_ = false;
}

} // namespace korin
