#pragma once

#include "emulator/lcd_surface.h"
#include "emulator/store_log.h"
#include "machine/machine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace korin {

namespace detail {
struct DecodeCache;
struct Tiers;
struct Job;
struct Stop;
} // namespace detail

/// How batch runs execute words. Every engine leaves exactly the same states and results; they
/// differ in speed only. Single steps (executeInstruction) always go word by word.
enum class Engine : std::uint8_t {
    interp, ///< one word at a time, each fetched through the decode cache
    block,  ///< the words translated into blocks that chain, one budget check per block
    native, ///< the blocks translated to x86-64 machine code (x86-64 Linux builds)
    wasm,   ///< the blocks translated to WebAssembly modules at run time (WebAssembly builds)
};

/// The engines this build has, slowest first.
std::span<const Engine> availableEngines();
/// The name korin-cli and KORIN_ENGINE give the engine: "interp", "block", "native", "wasm".
std::string_view engineName(Engine engine);
/// The engine of that name, if this build has it.
std::optional<Engine> engineNamed(std::string_view name);
/// The engine new emulators use: the fastest this build has, unless the environment variable
/// KORIN_ENGINE names another, as for comparing them (read once), or setDefaultEngine chose one.
Engine defaultEngine();
/// Makes the engine the one new emulators use, as the module's JavaScript API lets its caller
/// choose.
void setDefaultEngine(Engine engine);

/// What one executeInstruction did.
enum class Outcome : std::uint8_t {
    executed, ///< the condition held and the operation was performed
    skipped,  ///< a conditional word whose condition failed; nothing changed
    illegal,  ///< group sub-operation 4-7 whose condition held; nothing changed
};

/// How a batch run ended.
enum class RunEnd : std::uint8_t {
    budget,  ///< the requested number of instructions ran
    illegal, ///< an illegal word stopped the run; PC still addresses it
    /// The last word run (counted in `steps`) left the machine exactly as it found it: every
    /// register, PC after its advance, both flags, the page, data memory and the LCD. It would
    /// repeat forever, so the program has halted. Only with RunOptions::stopAtHalt.
    halted,
    /// The word now at PC has a breakpoint and has not run. The word a run starts on never
    /// stops it, so running again goes on from there.
    breakpoint,
};

/// Whether the batch runner advances PC after the last instruction it runs.
enum class LastAdvance : std::uint8_t { advance, leaveToCaller };

/// How a batch run goes, beyond its budget.
struct RunOptions {
    /// With leaveToCaller the last word run is not advanced, also when the run halts.
    LastAdvance last = LastAdvance::advance;
    /// End the run at a halting word (RunEnd::halted). Only a word that writes PC with its own
    /// address can halt: the end loop `end b end`, a conditional branch to itself whose
    /// condition holds, a store of PC to itself once the cell and pixel hold PC. After a halt
    /// with LastAdvance::advance, PC addresses the halting word and the state, the display texts
    /// included, is the one any further steps would show; with leaveToCaller PC is one before
    /// the word's offset in its page, and the caller's advancePC reaches that same state. Off by
    /// default: the window's Run goes on through an end loop until Stop.
    bool stopAtHalt = false;
    /// Run through breakpoints as if none were set, as a replay of known steps does.
    bool ignoreBreakpoints = false;
    /// When set, every store records its step and its word's program address here.
    StoreLog* storeLog = nullptr;
    /// Words run before this run in the log's count: the first word run is step
    /// stepsBefore + 1.
    std::uint64_t stepsBefore = 0;
};

struct RunResult {
    RunEnd end;
    /// Executed or skipped words: a halting word is counted, an illegal one and the word at a
    /// breakpoint are not.
    std::uint64_t steps;
};

/// The processor: machine state, LCD and execution. Breakpoints belong to the emulator and
/// last until cleared; executeInstruction runs the word at PC whatever its breakpoint.
class Emulator {
public:
    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    Machine& machine() { return machine_; }
    const Machine& machine() const { return machine_; }
    LcdSurface& lcd() { return lcd_; }
    const LcdSurface& lcd() const { return lcd_; }

    /// The engine of batch runs; defaultEngine() to start with.
    Engine engine() const { return engine_; }
    void setEngine(Engine engine) { engine_ = engine; }

    /// resetMachine of the machine state plus clearing the LCD.
    void resetMachine();

    /// Fetches the word at PC, tests its condition and performs it. Does not advance PC.
    Outcome executeInstruction();

    /// PC := (PC + 1) AND 255; the page does not change.
    void advancePC();

    /// executeInstruction + advancePC repeated until an illegal word (not advanced) or until
    /// maxSteps words ran. With LastAdvance::leaveToCaller the last executed or skipped word is
    /// not advanced, so the caller can act between it and its advancePC. Leaves exactly the
    /// state that the same single calls would leave, on every engine. Words are decoded (and
    /// translated) once and kept; a word changed in program memory between two calls is
    /// decoded afresh when it is fetched (translations are checked once per run).
    RunResult run(std::uint64_t maxSteps, LastAdvance last = LastAdvance::advance);

    /// The batch run above with further options: see RunOptions.
    ///
    /// RunEnd::breakpoint: the run stopped before a word at a breakpoint address, having run
    /// `steps` words; as after any last word, PC addresses that word with LastAdvance::advance
    /// and is one before it (in its page) with leaveToCaller. A run that ends on its budget does
    /// not look at the next word: a caller that runs in chunks asks atBreakpoint() after its
    /// own advancePC.
    RunResult run(std::uint64_t maxSteps, const RunOptions& options);

    /// Sets or clears a breakpoint at a program address (page * 256 + offset, 0-3583; others
    /// are ignored). It costs nothing until a run reaches that word.
    void setBreakpoint(int address, bool on);
    /// Clears every breakpoint.
    void clearBreakpoints();
    /// Whether the program address has a breakpoint.
    bool hasBreakpoint(int address) const;
    /// Whether the word at PC, in the current page, has a breakpoint.
    bool atBreakpoint() const;

private:
    /// One execution on the chosen engine.
    detail::Stop runOn(const detail::Job& job, bool stopAtHalt);

    Machine machine_;
    LcdSurface lcd_;
    std::unique_ptr<detail::DecodeCache> cache_;
    std::unique_ptr<detail::Tiers> tiers_; ///< made by the first run on a translating engine
    Engine engine_;
};

} // namespace korin
