#pragma once

// The WebAssembly tier: the blocks of each region of program memory (a page of block indexes)
// translated to one small WebAssembly module at run time, instantiated on the module's own
// memory, the emulated registers and flags held in the function's locals. Internal to the
// emulator library, in Emscripten builds only.

#include "emulator/blocks.h"
#include "emulator/executor.h"

#include <cstdint>
#include <memory>

namespace korin::detail {

/// The WebAssembly code of one emulator's blocks, made from the block tier's translation once a
/// run has entered a block twice and thrown away with it. A block that has no code (yet, or
/// because making code is held back or failed) runs in the block tier, and the code goes on
/// after it.
class WasmCode {
public:
    WasmCode();
    ~WasmCode();
    WasmCode(const WasmCode&) = delete;
    WasmCode& operator=(const WasmCode&) = delete;

    /// execute() through the WebAssembly tier: the same states and results, the same Stop.
    Stop run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The modules the tier has made in this process, and those the environment refused to compile
/// or instantiate (whose blocks stayed with the block tier).
struct WasmModuleCounts {
    std::uint64_t made = 0;
    std::uint64_t refused = 0;
};
WasmModuleCounts wasmModuleCounts();

} // namespace korin::detail
