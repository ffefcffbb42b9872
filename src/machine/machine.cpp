#include "machine/machine.h"

namespace korin {

void resetMachine(Machine& machine) {
    machine.cFlag = false;
    machine.zFlag = true;
    machine.regFile.fill(0);
    machine.progMem.fill(kFillWord);
    // A page left over from the last run would place the next program where none of its
    // branches lead, so every reset starts again at page 0.
    machine.progPage = 0;
}

} // namespace korin
