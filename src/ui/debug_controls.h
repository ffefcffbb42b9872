#pragma once

#include <QObject>
#include <functional>

class QPushButton;

namespace korin {

class BreakpointMarks;
class Debugger;

/// The buttons of the top row for travelling and running to a line: "Step Bac&k", "Run Back"
/// and "To Cursor". They work while Step does.
class DebugControls : public QObject {
    Q_OBJECT

public:
    /// `stepProg` is the window's Step button, whose window the new buttons join; `run` is the
    /// window's Run command.
    DebugControls(Debugger& debugger, const BreakpointMarks& marks, QPushButton* stepProg,
                  std::function<void()> run);

    QPushButton* stepBack() const { return stepBack_; }
    QPushButton* runBack() const { return runBack_; }
    QPushButton* runToCursor() const { return runToCursor_; }

private:
    QPushButton* stepBack_;
    QPushButton* runBack_;
    QPushButton* runToCursor_;
};

} // namespace korin
