#include "ui/lcd_view.h"

#include <QImage>
#include <QPainter>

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
        update(0, 0, LcdSurface::kWidth, LcdSurface::kHeight);
    }
}

void LcdView::repaintNow() {
    if (surface_.generation() != shownGeneration_) {
        repaint(0, 0, LcdSurface::kWidth, LcdSurface::kHeight);
    }
}

void LcdView::paintEvent(QPaintEvent*) {
    shownGeneration_ = surface_.generation();
    QPainter painter(this);
    // The row and column beyond the LCD are the box's edge.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    const QImage image(surface_.data(), LcdSurface::kWidth, LcdSurface::kHeight, LcdSurface::kWidth,
                       QImage::Format_Grayscale8);
    painter.drawImage(0, 0, image);
}

} // namespace korin
