/*
 * Runs the machine in single steps or batches and keeps the breakpoints, leaving the work on each
 * word to the executors. A run packs the decode cache, breakpoint flags, LCD pixels and budget
 * into a job, hands it to the chosen engine, then adds the returned store count to the LCD's
 * generation. Executors leave the last word unadvanced, so the final step of PC is made here or
 * left to the caller.
 */
#include "emulator/emulator.h"

#include "emulator/blocks.h"
#include "emulator/executor.h"

#include <cstdlib>

namespace korin {

std::span<const Engine> availableEngines() {
    static constexpr Engine kEngines[] = {Engine::interp, Engine::block};
    return kEngines;
}

std::string_view engineName(Engine engine) {
    switch (engine) {
    case Engine::interp:
        return "interp";
    case Engine::block:
        return "block";
    }
    return {};
}

std::optional<Engine> engineNamed(std::string_view name) {
    for (const Engine engine : availableEngines()) {
        if (name == engineName(engine)) {
            return engine;
        }
    }
    return std::nullopt;
}

Engine defaultEngine() {
    static const Engine chosen = [] {
        const char* name = std::getenv("KORIN_ENGINE");
        // Relies on the list running from slowest to fastest; an unset or unknown name falls back
        // to this engine.
        const Engine fastest = availableEngines().back();
        return name != nullptr ? engineNamed(name).value_or(fastest) : fastest;
    }();
    return chosen;
}

Emulator::Emulator() : cache_(std::make_unique<detail::DecodeCache>()), engine_(defaultEngine()) {}
Emulator::~Emulator() = default;

void Emulator::resetMachine() {
    lcd_.clear();
    korin::resetMachine(machine_);
}

void Emulator::advancePC() {
    machine_.reg(kPC) = static_cast<Word>(detail::nextOffset(machine_.pc()));
}

Outcome Emulator::executeInstruction() {
    // With a budget of 1 the executor stops before advancing PC, and the first word runs even with
    // a breakpoint on it.
    const detail::Job job{cache_->entries.data(), cache_->breakpoints.data(), lcd_.pixels_.data(),
                          1};
    const detail::Stop stop = detail::execute(machine_, job, false);
    lcd_.generation_ += stop.stores;
    return stop.last;
}

RunResult Emulator::run(std::uint64_t maxSteps, LastAdvance last) {
    return run(maxSteps, RunOptions{.last = last});
}

RunResult Emulator::run(std::uint64_t maxSteps, const RunOptions& options) {
    // The executors need a budget of at least 1: the interpreter decrements before it tests for
    // zero, so 0 would wrap around.
    if (maxSteps == 0) {
        return {RunEnd::budget, 0};
    }
    const detail::Job job{cache_->entries.data(),
                          cache_->breakpoints.data(),
                          lcd_.pixels_.data(),
                          maxSteps,
                          options.ignoreBreakpoints,
                          options.storeLog != nullptr ? options.storeLog->cells_.data() : nullptr,
                          options.stepsBefore};
    const detail::Stop stop = runOn(job, options.stopAtHalt);
    lcd_.generation_ += stop.stores;
    // PC must stay on the illegal word, so this returns before the advance below.
    if (stop.end == RunEnd::illegal) {
        return {RunEnd::illegal, stop.steps};
    }
    // PC is one before the next word here, even after a jump: a jump to offset 0 leaves 255, and
    // (255 + 1) AND 255 gives 0.
    if (options.last == LastAdvance::advance) {
        advancePC();
    }
    return {stop.end, stop.steps};
}

detail::Stop Emulator::runOn(const detail::Job& job, bool stopAtHalt) {
    switch (engine_) {
    case Engine::interp:
        break;
    case Engine::block:
        // Made on the first block run and kept for later ones.
        if (!blocks_) {
            blocks_ = std::make_unique<detail::BlockCache>();
        }
        return detail::executeBlocks(machine_, job, stopAtHalt, *blocks_);
    }
    return detail::execute(machine_, job, stopAtHalt);
}

void Emulator::setBreakpoint(int address, bool on) {
    // The cast turns negatives into huge values, so one comparison rejects both -1 and 3584.
    if (static_cast<unsigned>(address) >= kProgramWords) {
        return;
    }
    const auto at = static_cast<std::size_t>(address);
    cache_->breakpoints[at] = on;
    // Rebuilt at once because a fetch decodes afresh only when the word itself changed, and would
    // miss a changed flag.
    cache_->entries[at] = detail::entryOf(machine_.progMem[at], on);
}

void Emulator::clearBreakpoints() {
    for (int address = 0; address < kProgramWords; ++address) {
        if (hasBreakpoint(address)) {
            setBreakpoint(address, false);
        }
    }
}

bool Emulator::hasBreakpoint(int address) const {
    return static_cast<unsigned>(address) < kProgramWords &&
           cache_->breakpoints[static_cast<std::size_t>(address)];
}

bool Emulator::atBreakpoint() const {
    // Pages past the last hold no breakpoints, so they are ruled out before an address is formed.
    return static_cast<unsigned>(machine_.progPage) < kPageCount &&
           hasBreakpoint(machine_.pcAddress());
}

} // namespace korin
