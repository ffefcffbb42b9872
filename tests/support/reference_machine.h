#pragma once

#include "emulator/emulator.h"
#include "machine/machine.h"

#include <array>
#include <cstdint>
#include <optional>

namespace korin {

/// The instruction set read plainly, field by field, one word at a time, with none of the fast
/// executor's decoding ahead or dispatch tables: the model that the emulator is held against.
class ReferenceMachine {
public:
    Machine machine;
    /// Grey levels in address order, as the LCD keeps them.
    std::array<std::uint8_t, LcdSurface::kWidth * LcdSurface::kHeight> lcd{};
    /// The data address the last executeInstruction stored to.
    std::optional<Word> stored;

    /// The same machine and LCD picture as the emulator holds now.
    explicit ReferenceMachine(const Emulator& emulator);

    /// Reset of the machine state plus clearing the LCD.
    void resetMachine();
    /// Performs the word at PC; `stored` then names the data address it stored to, if any.
    Outcome executeInstruction();
    void advancePC();

    /// True when the emulator holds this machine state and this LCD picture.
    bool sameAs(const Emulator& emulator) const;
};

/// True when two emulators hold the same machine state, LCD picture and LCD generation.
bool sameState(const Emulator& a, const Emulator& b);

} // namespace korin
