#pragma once

#include "emulator/emulator.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace korin {

/// Takes the trace text in chunks of whole lines; returns false when it could not be written.
using TraceSink = std::function<bool(std::string_view chunk)>;

struct TraceResult {
    RunResult run;
    bool written = true; ///< false: the sink failed, and the run stopped after that chunk
};

/// Runs up to `maxSteps` words one at a time, exactly as single steps run them, and writes one
/// JSON object per word run as a line of JSON Lines: step (from 1), page, pc, word (before the
/// word ran), line (its source line, or null), outcome (executed, skipped or illegal), r (the
/// eight registers after it, PC last and advanced), z, c, and store {address, value} when the
/// word stored. An illegal word ends the run with its line, PC still at the word; a word that
/// halts (leaves the machine and the LCD as it found them) ends it after its line, as the batch
/// runner's RunOptions::stopAtHalt does.
TraceResult runTraced(Emulator& emulator, std::uint64_t maxSteps, const TraceSink& sink);

} // namespace korin
