#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>
#include <vector>

class QWidget;

namespace korin {

/// Scales the whole window by one factor, for a projector: every position and size of the
/// window's controls and every font multiply by it, so the layout keeps its proportions. At
/// 100 % every control is exactly where it was laid out. Ctrl+= (or Ctrl++), Ctrl+- and
/// Ctrl with the mouse wheel step the factor; Ctrl+0 returns to 100 %.
///
/// The places and fonts at 100 % are taken each time the window leaves 100 %, so whatever
/// features do to them at 100 % is kept; controls that appear while zoomed are taken as they
/// come and scaled at once. A SidePanel follows the window's size and is scaled through it.
class Zoom : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 9> kSteps{100, 125, 150, 175, 200, 225, 250, 275, 300};

    explicit Zoom(QWidget* window);

    int percent() const { return kSteps[step_]; }
    void zoomIn();
    void zoomOut();
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect geometry;
    };
    struct Lettered {
        QPointer<QWidget> widget;
        QFont font;
    };

    void setStep(std::size_t step);
    void takeBase();
    void takeNewcomers();
    void apply();
    bool wheel(QObject* watched, QEvent* event);

    QWidget* window_;
    std::size_t step_ = 0;
    int wheelRest_ = 0; ///< wheel turns short of one notch
    std::vector<Placed> placed_;
    std::vector<Lettered> lettered_;
};

} // namespace korin
