#include "ui/speed_control.h"

#include "ui/control_descriptions.h"
#include "ui/debugger.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

namespace korin {

SpeedControl::SpeedControl(Debugger& debugger, QWidget* window)
    : QObject(window), debugger_(debugger), field_(new QSpinBox(window)) {
    auto* caption = new QLabel("Speed", window);
    caption->setObjectName("speedCaption");
    caption->move(280, kTop);
    caption->resize(caption->sizeHint());
    caption->setBuddy(field_);
    field_->setObjectName("speed");
    field_->setGeometry(280, kTop + 16, 153, 21);
    field_->setRange(0, kMaxRate);
    field_->setSpecialValueText("Full speed");
    field_->setSuffix(" words/s");
    field_->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    field_->setToolTip("Full speed, or 1 to 1000 words a second with every word shown");
    describe(field_, "Speed",
             "Full speed, or 1 to 1000 words a second with the displays refreshed after each");
    connect(field_, &QSpinBox::valueChanged, this,
            [this](int rate) { debugger_.setWordsPerSecond(rate); });
    sinceWord_.start();
}

bool SpeedControl::paced() const {
    return debugger_.wordsPerSecond() > 0;
}

bool SpeedControl::waitForNextWord(const std::function<bool()>& goOn) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    bool first = true;
    for (;;) {
        const int rate = debugger_.wordsPerSecond();
        const qint64 left = rate > 0 ? 1'000'000'000 / rate - sinceWord_.nsecsElapsed() : 0;
        if (!first && left <= 0) {
            break;
        }
        if (left > 0) {
            wake.start(static_cast<int>((left + 999'999) / 1'000'000));
        }
        QCoreApplication::processEvents(left > 0 ? QEventLoop::WaitForMoreEvents
                                                 : QEventLoop::AllEvents);
        first = false;
        if (!goOn()) {
            return false;
        }
    }
    sinceWord_.restart();
    return true;
}

} // namespace korin
