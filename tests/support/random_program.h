#pragma once

#include "machine/machine.h"

#include <random>

namespace korin {

/// A random word of any instruction form, weighted so that runs go on for a while: every
/// operation with register and immediate operands, conditional or not, flags set or not, moves
/// and branches (with and without link) to near targets, writes of computed values to PC (which
/// change pages, also to those past the last) and now and then an illegal word.
Word randomWord(std::mt19937& rng);

/// A fresh machine state with a random program in pages 0 and 1 and here and there in the other
/// pages, random registers, flags, PC and page (mostly 0 or 1).
void randomProgram(std::mt19937& rng, Machine& m);

} // namespace korin
