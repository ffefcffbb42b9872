/*
 * Gives a window's controls their accessible texts by walking a constant table and looking up each
 * control by its object name. The same helper that sets the texts is open to other code for
 * controls outside the table.
 */
#include "ui/control_descriptions.h"

#include <QWidget>

namespace korin {
namespace {

// `control` is the lookup key and must equal the widget's Qt object name exactly; the other two
// are the texts handed to accessibility tools.
struct Description {
    const char* control;
    const char* name;
    const char* description;
};

// Parentheses, as in "baseSelector(0)", are part of the object name, not an index that gets
// evaluated.
constexpr Description kDescriptions[] = {
    {"progWin", "Source",
     "The assembly source; Tab indents, Ctrl+Tab moves on, Ctrl+F finds, Ctrl+G goes to a line"},
    {"Assemble", "Assemble",
     "Resets the machine, saves the source to program.txt, assembles it and writes the output "
     "files"},
    {"runProg", "Run", "Runs the assembled program until it is stopped; Stop during a run"},
    {"regDisp", "Registers", "The registers R0 to R6 and the program counter PC"},
    {"Picture1", "LCD", "The 256 by 256 pixel grey display that the program paints"},
    {"flagDisp", "Flags", "The zero flag Z and the carry flag C"},
    {"stepProg", "Step", "Executes the instruction at PC"},
    {"resetProg", "Reset", "Resets the registers, the flags, the memory and the LCD"},
    {"baseSelector(0)", "Decimal", "Shows the registers in decimal"},
    {"baseSelector(1)", "Hexadecimal", "Shows the registers in hexadecimal"},
    {"baseSelector(2)", "Binary", "Shows the registers in binary"},
    {"instructionDisp", "Instruction at PC",
     "The instruction word at PC, its bits grouped under the field names"},
    {"sidePanel", "Side panel", "The program and memory views, help and the example programs"},
};

} // namespace

void describeControls(QWidget* window) {
    for (const Description& entry : kDescriptions) {
        // The search covers nested children too, and yields null for a name the window lacks, so
        // that entry is skipped.
        if (auto* control = window->findChild<QWidget*>(entry.control)) {
            describe(control, entry.name, entry.description);
        }
    }
}

void describe(QWidget* control, const char* name, const char* description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

} // namespace korin
