#pragma once

#include "machine/machine.h"

#include <string>

namespace korin {

inline constexpr const char* kHighBytesFile = "progH.bin";
inline constexpr const char* kLowBytesFile = "progL.bin";
inline constexpr const char* kListingFile = "progbin.txt";

/// The contents of the three files an assembly gives for hardware.
struct OutputBytes {
    std::string high;    ///< progH.bin: the high byte of every word
    std::string low;     ///< progL.bin: the low byte of every word
    std::string listing; ///< progbin.txt: every word as 16 binary digits and CR LF
};

/// The output files of the words 0..wordCount-1 of program memory.
OutputBytes outputBytes(const Machine& machine, int wordCount);

} // namespace korin
