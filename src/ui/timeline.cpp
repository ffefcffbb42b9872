/*
 * Links a slider and a number field to the debugger's history. User input goes to
 * Debugger::goTo(); the debugger's stopped and restarted signals come back to show(), which writes
 * position and length into the controls with their signals blocked. Three free functions convert
 * between 64-bit steps and the slider's int positions.
 */
#include "ui/timeline.h"

#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/enabled_like.h"
#include "ui/step_field.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <limits>

namespace korin {

int sliderMaximum(std::uint64_t length) {
    return static_cast<int>(std::min<std::uint64_t>(length, std::numeric_limits<int>::max()));
}

// Rounds down. The product needs 128 bits: a step near 2^40 times a maximum near 2^31 is about
// 2^71. An empty history returns early, as its length equals the maximum 0, so nothing is divided
// by zero.
int sliderPosition(std::uint64_t step, std::uint64_t length) {
    const int maximum = sliderMaximum(length);
    if (length == static_cast<std::uint64_t>(maximum)) {
        return static_cast<int>(step);
    }
    return static_cast<int>(static_cast<unsigned __int128>(step) * static_cast<unsigned>(maximum) /
                            length);
}

std::uint64_t stepAtSlider(int position, std::uint64_t length) {
    const int maximum = sliderMaximum(length);
    if (length == static_cast<std::uint64_t>(maximum)) {
        return static_cast<std::uint64_t>(position);
    }
    // Rounded up, so that the step shows at the position it came from.
    const auto scaled = static_cast<unsigned __int128>(position) * length;
    // In small numbers, with 4 positions for 10 steps, position 1 gives 2.5, rounded up to step 3,
    // and 3 * 4 / 10 leads back to 1. Step 2 would lead back to 0.
    return static_cast<std::uint64_t>((scaled + static_cast<unsigned>(maximum) - 1) /
                                      static_cast<unsigned>(maximum));
}

Timeline::Timeline(Debugger& debugger, QWidget* model)
    : QObject(model->window()), debugger_(debugger), caption_(new QLabel(model->window())),
      slider_(new QSlider(Qt::Horizontal, model->window())),
      field_(new StepField(model->window())) {
    caption_->setObjectName("timelineCaption");
    // The caption over the whole width and the field under the slider's end, so that steps of
    // twelve digits and more show whole.
    caption_->setGeometry(440, kTop, 257, 17);
    field_->setObjectName("timelineStep");
    field_->setGeometry(587, kTop + 45, 110, 21);
    field_->setToolTip("The step to go to");
    slider_->setObjectName("timeline");
    slider_->setGeometry(440, kTop + 21, 257, 21);
    slider_->setToolTip("Drag to travel through the steps since the last Assemble or Reset");
    new EnabledLike(model, {slider_, field_});
    describe(caption_, "Timeline position",
             "The step the machine stands at and the steps since "
             "the last Assemble or Reset");
    describe(slider_, "Timeline", "Moves the machine to any step since the last Assemble or Reset");
    describe(field_, "Timeline step", "The number of the step to move the machine to");

    // The history's length is read at each move, since it can change between them.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        debugger_.goTo(stepAtSlider(position, debugger_.history().length()));
    });
    connect(field_, &StepField::valueChanged, this,
            [this](std::uint64_t step) { debugger_.goTo(step); });
    connect(&debugger, &Debugger::stopped, this, &Timeline::show);
    connect(&debugger, &Debugger::restarted, this, &Timeline::show);
    show();
}

void Timeline::show() {
    const History& history = debugger_.history();
    caption_->setText(QString("step %1 of %2").arg(history.position()).arg(history.length()));
    // Without the blockers, the values set below would count as user input and call goTo() again;
    // in a long history the slider's rounded position could even move the machine to another step.
    const QSignalBlocker quietSlider(slider_);
    const QSignalBlocker quietField(field_);
    const int maximum = sliderMaximum(history.length());
    // The range comes before the value, because a slider clamps its value to the range it has.
    slider_->setRange(0, maximum);
    // A page is a twentieth of the history: 50 steps of 1000, but at least 1 for a short one.
    slider_->setPageStep(std::max(1, maximum / 20));
    slider_->setValue(sliderPosition(history.position(), history.length()));
    field_->setMaximum(history.length());
    field_->setValue(history.position());
}

} // namespace korin
