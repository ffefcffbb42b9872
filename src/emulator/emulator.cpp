#include "emulator/emulator.h"

#include "emulator/blocks.h"
#include "emulator/executor.h"
#ifdef KORIN_HAS_NATIVE
#include "emulator/native.h"
#endif
#ifdef KORIN_HAS_WASM
#include "emulator/wasm_tier.h"
#endif

#include <cstdlib>

namespace korin {

namespace detail {

/// The translations of the engines that translate the program.
struct Tiers {
    BlockCache blocks;
#ifdef KORIN_HAS_NATIVE
    NativeCode native;
#endif
#ifdef KORIN_HAS_WASM
    WasmCode wasm;
#endif
};

} // namespace detail

std::span<const Engine> availableEngines() {
#if defined(KORIN_HAS_NATIVE)
    static constexpr Engine kEngines[] = {Engine::interp, Engine::block, Engine::native};
#elif defined(KORIN_HAS_WASM)
    static constexpr Engine kEngines[] = {Engine::interp, Engine::block, Engine::wasm};
#else
    static constexpr Engine kEngines[] = {Engine::interp, Engine::block};
#endif
    return kEngines;
}

std::string_view engineName(Engine engine) {
    switch (engine) {
    case Engine::interp:
        return "interp";
    case Engine::block:
        return "block";
    case Engine::native:
        return "native";
    case Engine::wasm:
        return "wasm";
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

namespace {

Engine& chosenEngine() {
    static Engine chosen = [] {
        const char* name = std::getenv("KORIN_ENGINE");
        const Engine fastest = availableEngines().back();
        return name != nullptr ? engineNamed(name).value_or(fastest) : fastest;
    }();
    return chosen;
}

} // namespace

Engine defaultEngine() {
    return chosenEngine();
}

void setDefaultEngine(Engine engine) {
    chosenEngine() = engine;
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
    if (engine_ == Engine::interp) {
        return detail::execute(machine_, job, stopAtHalt);
    }
    if (!tiers_) {
        tiers_ = std::make_unique<detail::Tiers>();
    }
#ifdef KORIN_HAS_NATIVE
    if (engine_ == Engine::native) {
        return tiers_->native.run(machine_, job, stopAtHalt, tiers_->blocks);
    }
#endif
#ifdef KORIN_HAS_WASM
    if (engine_ == Engine::wasm) {
        return tiers_->wasm.run(machine_, job, stopAtHalt, tiers_->blocks);
    }
#endif
    return detail::executeBlocks(machine_, job, stopAtHalt, tiers_->blocks);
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
