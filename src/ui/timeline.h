#pragma once

#include <QObject>
#include <cstdint>

class QLabel;
class QSlider;
class QWidget;

namespace korin {

class Debugger;
class StepField;

/// The slider counts in int. Up to its largest value a slider position is a step; a longer
/// history is spread over that many positions, each the first step at or past its share.
int sliderMaximum(std::uint64_t length);
int sliderPosition(std::uint64_t step, std::uint64_t length);
std::uint64_t stepAtSlider(int position, std::uint64_t length);

/// The timeline below the LCD: "step N of M" over a slider across every step of the history
/// and a field for a step's number. Dragging the slider or entering a number moves the machine
/// to that step. It works while `model` (the Step button) does, so never during a run.
class Timeline : public QObject {
    Q_OBJECT

public:
    static constexpr int kTop = 372;

    Timeline(Debugger& debugger, QWidget* model);

    QSlider* slider() const { return slider_; }
    StepField* field() const { return field_; }

private:
    void show();

    Debugger& debugger_;
    QLabel* caption_;
    QSlider* slider_;
    StepField* field_;
};

} // namespace korin
