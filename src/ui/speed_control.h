#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QSpinBox;
class QWidget;

namespace korin {

class Debugger;

/// The speed of Run, below the state column: full speed (the default), or a rate of 1 to 1000
/// words a second at which a run shows every word.
class SpeedControl : public QObject {
    Q_OBJECT

public:
    static constexpr int kTop = 417;
    static constexpr int kMaxRate = 1000;

    SpeedControl(Debugger& debugger, QWidget* window);

    QSpinBox* field() const { return field_; }

    /// Whether a run shows every word.
    bool paced() const;
    /// Between two words of a paced run: dispatches the window's events at least once and
    /// until the next word is due. False as soon as `goOn` is, after an event, such as a Stop.
    bool waitForNextWord(const std::function<bool()>& goOn);

private:
    Debugger& debugger_;
    QSpinBox* field_;
    QElapsedTimer sinceWord_;
};

} // namespace korin
