#pragma once

#include "emulator/emulator.h"

namespace korin {

/// A program that needs more generated code than any code buffer should hold: `pages` pages of
/// stores, each ending in a tail that counts r6 through offsets 0-248 and jumps, computed, to
/// the next page at that offset. Every page is entered at every one of those offsets in turn,
/// so each offset starts a block of its own. Put straight into program memory after a reset.
void loadCodeChurn(Emulator& emulator, int pages = kPageCount);

} // namespace korin
