#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QLabel;

namespace korin {

class Debugger;
class LcdView;

/// The readout under the LCD for the pixel under the mouse (see pixelReadout), and pixel
/// history: a click on a pixel travels to the moment just before the last store to it ran, so
/// that the store's line is selected with the registers it used.
class LcdInspector : public QObject {
    Q_OBJECT

public:
    static constexpr int kTop = 337;

    LcdInspector(Debugger& debugger, LcdView* lcd);

    QLabel* readout() const { return readout_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void travel(QPoint pixel);

    Debugger& debugger_;
    LcdView* lcd_;
    QLabel* readout_;
    std::optional<QPoint> pixel_; ///< under the mouse
};

} // namespace korin
