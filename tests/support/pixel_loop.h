#pragma once

#include "emulator/emulator.h"

#include <string_view>

namespace korin {

/// The pixel loop the benchmarks time, as source: count r0 up, paint pixel r0, compare with r1
/// and branch back while they differ; when r0 reaches r1 an unconditional branch starts the
/// loop over. A store every fourth word, as a drawing program has.
constexpr std::string_view kPixelLoopSource = "loop adds r0 r0 #1\n"
                                              "     str r0 r0\n"
                                              "     cmp r0 r1\n"
                                              "     bne loop\n"
                                              "     b loop\n";

/// The same loop put straight into program memory after a reset, with r1 = 0xFFF0.
void loadPixelLoop(Emulator& emulator);

} // namespace korin
