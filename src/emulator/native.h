#pragma once

// The native tier: blocks translated to x86-64 machine code, the emulated registers and flags
// held in host registers. Internal to the emulator library, in x86-64 Linux builds only.

#include "emulator/blocks.h"
#include "emulator/executor.h"

#include <memory>

namespace korin::detail {

/// The machine code of one emulator's blocks, made from the block tier's translation when a
/// run first enters them and thrown away with it. A block that gets no code (while making code
/// is held back) runs in the block tier, and the native code goes on after it.
class NativeCode {
public:
    NativeCode();
    ~NativeCode();
    NativeCode(const NativeCode&) = delete;
    NativeCode& operator=(const NativeCode&) = delete;

    /// execute() through the native tier: the same states and results, the same Stop.
    Stop run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace korin::detail
