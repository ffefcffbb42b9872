#pragma once

#include "emulator/lcd_surface.h"

#include <QWidget>
#include <cstdint>
#include <optional>

namespace korin {

/// The picture box Picture1: shows the emulator's LCD 1:1 at (0, 0) of its 257 x 257 box. In a
/// zoomed window every LCD pixel stays even: a box larger than the LCD shows it at the largest
/// whole factor that fits, centred; a smaller one shows it smoothed, each pixel averaged in.
class LcdView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBoxSize = LcdSurface::kWidth + 1;

    LcdView(const LcdSurface& surface, QWidget* parent);

    /// Asks for a repaint when the surface changed since it was last drawn; costs next to
    /// nothing otherwise.
    void refresh();

    /// As refresh, but paints at once, for a moment when no events are dispatched before the
    /// user looks, such as a modal box about to open.
    void repaintNow();

    /// The LCD pixel drawn at `position` in the box, through the zoom's scale; nothing over the
    /// box's edge or outside it.
    std::optional<QPoint> pixelAt(QPointF position) const;

    /// Where the LCD's pixels are drawn in the box.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const LcdSurface& surface_;
    std::uint64_t shownGeneration_;
};

} // namespace korin
