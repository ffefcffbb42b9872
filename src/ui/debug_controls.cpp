/*
 * Adds three buttons to the window of an existing Step button and connects their clicks. Two go
 * straight to the debugger's history commands; the third asks the marks for the caret's line at
 * the moment of the click and has the debugger run to it. An EnabledLike then keeps the three in
 * step with the Step button.
 */
#include "ui/debug_controls.h"

#include "ui/breakpoint_marks.h"
#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/enabled_like.h"
#include "ui/window_button.h"

#include <QPushButton>

namespace korin {
namespace {

QPushButton* makeButton(QWidget* window, const char* name, const char* caption, int left) {
    QPushButton* button = makeWindowButton(window, name, caption);
    button->setGeometry(left, 16, 65, 25);
    return button;
}

} // namespace

DebugControls::DebugControls(Debugger& debugger, const BreakpointMarks& marks,
                             QPushButton* stepProg, std::function<void()> run)
    : QObject(stepProg->window()),
      stepBack_(makeButton(stepProg->window(), "stepBack", "Step Bac&k", 312)),
      runBack_(makeButton(stepProg->window(), "runBack", "Run Back", 384)),
      // "Run to Cursor" is wider than the button at the window's face.
      runToCursor_(makeButton(stepProg->window(), "runToCursor", "To Cursor", 456)) {
    new EnabledLike(stepProg, {stepBack_, runBack_, runToCursor_});
    describe(stepBack_, "Step back", "Returns the machine to the state before the last word run");
    describe(runBack_, "Run back",
             "Goes back until a breakpoint word is about to run or the history starts");
    describe(runToCursor_, "Run to cursor",
             "Runs until a word of the line that holds the cursor is about to run");
    connect(stepBack_, &QPushButton::clicked, &debugger, &Debugger::stepBack);
    connect(runBack_, &QPushButton::clicked, &debugger, &Debugger::runBack);
    // The debugger and the marks are held by reference and must outlive this connection, which
    // ends with this object; the run command is moved in and lives here.
    connect(runToCursor_, &QPushButton::clicked, this,
            [&debugger, &marks, run = std::move(run)] { debugger.runTo(marks.caretLine(), run); });
}

} // namespace korin
