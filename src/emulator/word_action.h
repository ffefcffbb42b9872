#pragma once

// What a program word does beyond its registers, read from its decoding: where a store writes
// and whether it calls. For the debugger's watchpoints and call stack.
//
//     if (const auto address = storeTarget(machine)) { ... } // the word at PC stores there

#include "machine/machine.h"

#include <optional>

namespace korin {

/// The data address the word at PC stores to, if it is a store (whether its condition holds is
/// not asked).
std::optional<Word> storeTarget(const Machine& machine);

} // namespace korin
