#pragma once

#include <QObject>

class QLabel;
class QSlider;
class QSpinBox;
class QWidget;

namespace korin {

class Debugger;

/// The timeline below the LCD: "step N of M" over a slider across every step of the history
/// and a field for a step's number. Dragging the slider or entering a number moves the machine
/// to that step. It works while `model` (the Step button) does, so never during a run.
class Timeline : public QObject {
    Q_OBJECT

public:
    static constexpr int kTop = 372;

    Timeline(Debugger& debugger, QWidget* model);

    QSlider* slider() const { return slider_; }
    QSpinBox* field() const { return field_; }

private:
    void show();

    Debugger& debugger_;
    QLabel* caption_;
    QSlider* slider_;
    QSpinBox* field_;
};

} // namespace korin
