#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

class QScreen;
class QScrollBar;
class QWheelEvent;
class QWidget;

namespace korin {

class SidePanel;

/// Scales the whole window by one factor, for a projector or a small screen: every position and
/// size of the window's controls, every font and the circles of the option buttons and check
/// boxes multiply by it, so the layout keeps its proportions. At 100 % every control is exactly
/// where it was laid out. Below 100 % a caption takes the width its text needs and a display's
/// font steps down until its lines fit as they did, so that every step shows every text whole.
/// Ctrl+= (or Ctrl++), Ctrl+- and Ctrl with the mouse wheel step the factor from 50 % to 300 %;
/// Ctrl+0 returns to 100 %; Ctrl+9 picks the largest factor at which the whole layout fits the
/// window.
///
/// When the scaled layout is larger than the window it scrolls, in both directions, with the
/// window's scroll bars, the wheel (up and down, and across) over free space or over a spin box
/// or slider that has no focus (which takes the wheel only when focused), and whenever the focus
/// moves within the window to a control out of view; it opens showing the top left of the
/// layout. The side panel fills the rest of the window right of the state
/// column.
///
/// The places and fonts at 100 % are taken each time the window leaves 100 % (or scrolls), so
/// whatever features do to them at 100 % is kept; controls that appear while zoomed are taken as
/// they come and scaled at once.
class Zoom : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 11> kSteps{50,  75,  100, 125, 150, 175,
                                                200, 225, 250, 275, 300};
    /// The laid-out window at 100 %: every control lies inside it, the side panel at its
    /// narrowest.
    static constexpr QSize kLayoutSize{1080, 753};

    Zoom(QWidget* window, SidePanel* panel);

    /// The size a window takes when not maximised: the laid-out window, within the screen.
    static QSize normalSize(const QScreen* screen);

    int percent() const { return percent_; }
    /// Sets any factor from 50 % to 300 %.
    void setPercent(int percent);
    void zoomIn();
    void zoomOut();
    void reset();
    void fitToWindow();

    /// How far the layout is scrolled, in pixels of the scaled layout.
    QPoint scrolled() const;
    QScrollBar* horizontalBar() const { return horizontal_; }
    QScrollBar* verticalBar() const { return vertical_; }

signals:
    /// The factor changed; `percent` is the new one.
    void zoomed(int percent);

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
    struct Indicated {
        QPointer<QWidget> widget;
        QString styleSheet;
        int size; ///< the indicator's side at 100 %
    };

    double factor() const { return percent_ / 100.0; }
    void takeBase();
    void takeNewcomers();
    /// Lays the window out at the current factor and scroll position.
    void layOut();
    void scaleLetters();
    void widenCaptions();
    void showControl(QWidget* control);
    bool wheel(QObject* watched, QEvent* event);
    /// The spin box or slider `widget` is or lies in, if any.
    const QWidget* settingOf(const QWidget* widget) const;
    void scrollLayout(const QWheelEvent& turn);

    QWidget* window_;
    SidePanel* panel_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    int percent_ = 100;
    int lettersAt_ = 100;    ///< the factor the fonts and indicators were last scaled to
    bool moved_ = false;     ///< the controls stand elsewhere than at their 100 % places
    bool layingOut_ = false; ///< the scroll bars change while the layout is made
    int wheelRest_ = 0;      ///< wheel turns short of one notch
    std::vector<Placed> placed_;
    std::vector<Lettered> lettered_;
    std::vector<Indicated> indicated_;
};

} // namespace korin
