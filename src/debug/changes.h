#pragma once

#include "machine/machine.h"

#include <array>

namespace korin {

/// The registers, flags and page of a machine: what the register and flag displays show.
struct RegisterState {
    std::array<Word, 8> registers{}; ///< r0-r6 and PC of the current bank
    bool zFlag = false;
    bool cFlag = false;
    int progPage = 0;

    friend bool operator==(const RegisterState&, const RegisterState&) = default;
};

/// The registers, flags and page of a machine as they stand.
RegisterState registerState(const Machine& machine);

/// Which of the registers, flags and page differ between two states, for change highlighting.
struct RegisterChanges {
    std::array<bool, 8> registers{}; ///< r0-r6 and PC
    bool zFlag = false;
    bool cFlag = false;
    bool progPage = false;

    friend bool operator==(const RegisterChanges&, const RegisterChanges&) = default;
};

/// What differs from `before` to `after`.
RegisterChanges changesBetween(const RegisterState& before, const RegisterState& after);

} // namespace korin
