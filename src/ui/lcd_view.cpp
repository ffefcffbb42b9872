#include "ui/lcd_view.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace korin {

LcdView::LcdView(const LcdSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface), shownGeneration_(surface.generation()) {
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the box is painted, so the toolkit need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LcdView::refresh() {
    if (surface_.generation() != shownGeneration_) {
        shownGeneration_ = surface_.generation();
        update(imageRect());
    }
}

void LcdView::repaintNow() {
    if (surface_.generation() != shownGeneration_) {
        repaint(imageRect());
    }
}

std::optional<QPoint> LcdView::pixelAt(QPointF position) const {
    const QRect image = imageRect();
    const QPointF at = position - image.topLeft();
    if (at.x() < 0 || at.y() < 0 || at.x() >= image.width() || at.y() >= image.height()) {
        return std::nullopt;
    }
    // Each pixel covers an equal share of the picture, whatever its scale.
    const auto cell = [](double along, int pixels, int span) {
        return std::min(static_cast<int>(along * pixels / span), pixels - 1);
    };
    return QPoint(cell(at.x(), LcdSurface::kWidth, image.width()),
                  cell(at.y(), LcdSurface::kHeight, image.height()));
}

QRect LcdView::imageRect() const {
    // The box less its edge: 1:1 in the laid-out box, scaled with the box when zoomed.
    const QSize room(width() * LcdSurface::kWidth / kBoxSize,
                     height() * LcdSurface::kHeight / kBoxSize);
    const int whole =
        std::min(room.width() / LcdSurface::kWidth, room.height() / LcdSurface::kHeight);
    if (whole < 1) {
        // Smaller than the LCD: the whole room, each pixel smoothed into it evenly.
        return {QPoint(0, 0), room};
    }
    // Every pixel the same square of screen pixels, the picture centred in the room.
    const QSize picture(whole * LcdSurface::kWidth, whole * LcdSurface::kHeight);
    return {QPoint((room.width() - picture.width()) / 2, (room.height() - picture.height()) / 2),
            picture};
}

void LcdView::paintEvent(QPaintEvent*) {
    shownGeneration_ = surface_.generation();
    QPainter painter(this);
    // The row and column beyond the LCD are the box's edge, and so is the room around a picture
    // scaled by a whole factor.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    const QImage image(surface_.data(), LcdSurface::kWidth, LcdSurface::kHeight, LcdSurface::kWidth,
                       QImage::Format_Grayscale8);
    const QRect place = imageRect();
    if (place.width() < LcdSurface::kWidth) {
        // Averaged over the screen pixel's area, so that every LCD pixel weighs the same.
        painter.drawImage(place.topLeft(), image.scaled(place.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation));
    } else {
        painter.drawImage(place, image);
    }
}

} // namespace korin
