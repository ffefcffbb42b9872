/*
 * Copies a machine's registers, flags and page into a plain value, and compares two such copies
 * field by field.
 */
#include "debug/changes.h"

namespace korin {

RegisterState registerState(const Machine& machine) {
    RegisterState state;
    for (int r = 0; r < 8; ++r) {
        state.registers[static_cast<std::size_t>(r)] = machine.reg(r);
    }
    state.zFlag = machine.zFlag;
    state.cFlag = machine.cFlag;
    state.progPage = machine.progPage;
    return state;
}

// Compares the two end states alone: a register that went from 5 to 7 and back to 5 between them
// counts as unchanged.
RegisterChanges changesBetween(const RegisterState& before, const RegisterState& after) {
    RegisterChanges changes;
    for (std::size_t r = 0; r < changes.registers.size(); ++r) {
        changes.registers[r] = before.registers[r] != after.registers[r];
    }
    changes.zFlag = before.zFlag != after.zFlag;
    changes.cFlag = before.cFlag != after.cFlag;
    changes.progPage = before.progPage != after.progPage;
    return changes;
}

} // namespace korin
