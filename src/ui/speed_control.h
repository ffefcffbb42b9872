#pragma once

#include "workbench/session.h"

#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>

class QLabel;
class QSpinBox;
class QWidget;

namespace korin {

class Debugger;

/// The speed of Run, below the state column: full speed (the default), or a rate of 1 to 1000
/// words a second at which a run shows its words as they go, the displays redrawn at most once
/// a screen frame. Beside it, the rate the last run reached.
class SpeedControl : public QObject {
    Q_OBJECT

public:
    static constexpr int kTop = 417;
    static constexpr int kMaxRate = 1000;
    static constexpr QRect kReachedPlace{440, kTop + 16, 257, 21};

    SpeedControl(Debugger& debugger, QWidget* window);

    QSpinBox* field() const { return field_; }
    QLabel* reachedLabel() const { return reached_; }

    /// Whether a run goes at a set rate.
    bool paced() const;

    /// A run loop starts, or ends; a step's single word tells nothing of a rate.
    void beginRun();
    void endRun(bool showRate);
    /// The words a paced run is to run now, one at least.
    std::uint64_t wordsDue();
    /// `words` words of the run ran; whether the events and the displays are due.
    Session::ChunkDue ran(std::uint64_t words);
    /// A paced run redrew its displays.
    void redrawn();
    /// Between two words of a paced run: dispatches the window's events at least once and
    /// until the next word is due. False as soon as `goOn` is, after an event, such as a Stop.
    bool waitForNextWord(const std::function<bool()>& goOn);

private:
    void showReached();

    Debugger& debugger_;
    QSpinBox* field_;
    QLabel* reached_;
};

} // namespace korin
