#include "ui/speed_control.h"

#include "ui/control_descriptions.h"
#include "ui/debugger.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <chrono>

namespace korin {
namespace {

// Below 100 one decimal is kept: 12.34 gives "12.3 words/s", 250.4 gives "250 words/s".
QString rateText(double rate) {
    // Tenths where they tell something.
    const QString number =
        rate < 100 ? QString::number(rate, 'f', 1) : QString::number(rate, 'f', 0);
    // The singular goes by the rounded text, not the number, so 0.96 reads "1.0 word/s".
    return number + (number == "1.0" ? " word/s" : " words/s");
}

} // namespace

SpeedControl::SpeedControl(Debugger& debugger, QWidget* window)
    : QObject(window), debugger_(debugger), field_(new QSpinBox(window)),
      reached_(new QLabel(window)) {
    auto* caption = new QLabel("Speed", window);
    caption->setObjectName("speedCaption");
    caption->move(280, kTop);
    caption->resize(caption->sizeHint());
    caption->setBuddy(field_);
    field_->setObjectName("speed");
    // The wheel changes the speed only once the user chose the field, never in passing.
    field_->setFocusPolicy(Qt::StrongFocus);
    field_->setGeometry(280, kTop + 16, 153, 21);
    field_->setRange(0, kMaxRate);
    field_->setSpecialValueText("Full speed");
    field_->setSuffix(" words/s");
    field_->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    field_->setToolTip("Full speed, or 1 to 1000 words a second with the words shown as they run");
    describe(field_, "Speed",
             "Full speed, or 1 to 1000 words a second with the displays following the run");
    reached_->setObjectName("speedReached");
    reached_->setGeometry(kReachedPlace);
    describe(reached_, "Speed reached", "The rate of words a second the last run reached");
    connect(field_, &QSpinBox::valueChanged, this, [this](int rate) {
        field_->setSuffix(rate == 1 ? " word/s" : " words/s");
        debugger_.setWordsPerSecond(rate);
    });
}

bool SpeedControl::paced() const {
    return debugger_.wordsPerSecond() > 0;
}

void SpeedControl::beginRun() {
    debugger_.session().beginChunks();
}

// With `showRate` false the label keeps the rate it showed before.
void SpeedControl::endRun(bool showRate) {
    if (showRate) {
        showReached();
    }
}

std::uint64_t SpeedControl::wordsDue() {
    return debugger_.session().chunkWords();
}

Session::ChunkDue SpeedControl::ran(std::uint64_t words) {
    return debugger_.session().chunkRan(words);
}

void SpeedControl::redrawn() {
    showReached();
}

void SpeedControl::showReached() {
    reached_->setText("reached " + rateText(debugger_.session().reached()));
}

bool SpeedControl::waitForNextWord(const std::function<bool()>& goOn) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (bool first = true;; first = false) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                              debugger_.session().nextWord() - Session::Clock::now())
                              .count();
        if (!first && left <= 0) {
            return true;
        }
        if (left > 0) {
            wake.start(static_cast<int>((left + 999) / 1000));
        }
        QCoreApplication::processEvents(left > 0 ? QEventLoop::WaitForMoreEvents
                                                 : QEventLoop::AllEvents);
        if (!goOn()) {
            return false;
        }
    }
}

} // namespace korin
