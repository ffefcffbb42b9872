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
    if (position.x() < 0 || position.y() < 0 || position.x() >= image.width() ||
        position.y() >= image.height()) {
        return std::nullopt;
    }
    // Each pixel covers an equal share of the picture, whatever its scale.
    const auto cell = [](double at, int pixels, int span) {
        return std::min(static_cast<int>(at * pixels / span), pixels - 1);
    };
    return QPoint(cell(position.x(), LcdSurface::kWidth, image.width()),
                  cell(position.y(), LcdSurface::kHeight, image.height()));
}

QRect LcdView::imageRect() const {
    // 1:1 in the laid-out box; a zoomed window scales the picture with its box.
    return {0, 0, width() * LcdSurface::kWidth / kBoxSize,
            height() * LcdSurface::kHeight / kBoxSize};
}

void LcdView::paintEvent(QPaintEvent*) {
    shownGeneration_ = surface_.generation();
    QPainter painter(this);
    // The row and column beyond the LCD are the box's edge.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    const QImage image(surface_.data(), LcdSurface::kWidth, LcdSurface::kHeight, LcdSurface::kWidth,
                       QImage::Format_Grayscale8);
    painter.drawImage(imageRect(), image);
}

} // namespace korin
