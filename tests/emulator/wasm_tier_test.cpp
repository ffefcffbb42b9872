// The WebAssembly tier, beyond agreeing with the interpreter (engine_test.cpp): it does make code
// for the programs it runs, and every module it makes compiles, since a module that the engine
// refused would leave its blocks to the block tier unnoticed.
#include "emulator/emulator.h"
#include "emulator/wasm_tier.h"
#include "support/random_program.h"

#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

TEST(WasmTier, MakesCodeThatCompilesForRandomPrograms) {
    const detail::WasmModuleCounts before = detail::wasmModuleCounts();
    std::mt19937 rng(31);
    Emulator emu;
    emu.setEngine(Engine::wasm);
    StoreLog log;
    for (int trial = 0; trial < 300; ++trial) {
        emu.resetMachine();
        randomProgram(rng, emu.machine());
        emu.setBreakpoint(static_cast<int>(rng() % 512), trial % 3 == 0);
        emu.run(50000, RunOptions{.stopAtHalt = trial % 2 == 0,
                                  .ignoreBreakpoints = trial % 5 == 0,
                                  .storeLog = trial % 4 == 0 ? &log : nullptr});
    }
    const detail::WasmModuleCounts after = detail::wasmModuleCounts();
    EXPECT_GT(after.made - before.made, 100U);
    EXPECT_EQ(after.refused, before.refused);
}

} // namespace
} // namespace korin
