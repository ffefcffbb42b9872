#pragma once

#include <QObject>

class QPushButton;

namespace korin {

class BreakpointMarks;
class Debugger;

/// The buttons of the top row for travelling and running to a line: "Step Bac&k", "Run Back"
/// and "To Cursor". They work while Step does.
class DebugControls : public QObject {
    Q_OBJECT

public:
    /// `stepProg` and `runProg` are the window's Step and Run buttons; the new buttons become
    /// children of their window.
    DebugControls(Debugger& debugger, const BreakpointMarks& marks, QPushButton* stepProg,
                  QPushButton* runProg);

    QPushButton* stepBack() const { return stepBack_; }
    QPushButton* runBack() const { return runBack_; }
    QPushButton* runToCursor() const { return runToCursor_; }

private:
    QPushButton* stepBack_;
    QPushButton* runBack_;
    QPushButton* runToCursor_;
};

} // namespace korin
