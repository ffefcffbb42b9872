#include "ui/timeline.h"

#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/enabled_like.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <limits>

namespace korin {
namespace {

// The controls count in int; a history longer than that shows its first two thousand million
// steps on them, and the caption stays exact.
int clamped(std::uint64_t step) {
    return static_cast<int>(std::min<std::uint64_t>(step, std::numeric_limits<int>::max()));
}

} // namespace

Timeline::Timeline(Debugger& debugger, QWidget* model)
    : QObject(model->window()), debugger_(debugger), caption_(new QLabel(model->window())),
      slider_(new QSlider(Qt::Horizontal, model->window())), field_(new QSpinBox(model->window())) {
    caption_->setObjectName("timelineCaption");
    caption_->setGeometry(440, kTop, 170, 17);
    field_->setObjectName("timelineStep");
    field_->setGeometry(617, kTop - 2, 80, 21);
    field_->setKeyboardTracking(false); // a number goes when entered, not digit by digit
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

    connect(slider_, &QSlider::valueChanged, this,
            [this](int step) { debugger_.goTo(static_cast<std::uint64_t>(step)); });
    connect(field_, &QSpinBox::valueChanged, this,
            [this](int step) { debugger_.goTo(static_cast<std::uint64_t>(step)); });
    connect(&debugger, &Debugger::stopped, this, &Timeline::show);
    connect(&debugger, &Debugger::restarted, this, &Timeline::show);
    show();
}

void Timeline::show() {
    const History& history = debugger_.history();
    caption_->setText(QString("step %1 of %2").arg(history.position()).arg(history.length()));
    const QSignalBlocker quietSlider(slider_);
    const QSignalBlocker quietField(field_);
    slider_->setRange(0, clamped(history.length()));
    slider_->setPageStep(std::max(1, clamped(history.length() / 20)));
    slider_->setValue(clamped(history.position()));
    field_->setRange(0, clamped(history.length()));
    field_->setValue(clamped(history.position()));
}

} // namespace korin
