#include "ui/lcd_diff_view.h"

#include "emulator/lcd_surface.h"

#include <QPainter>
#include <algorithm>

namespace korin {
namespace {

constexpr int kGap = 8;
constexpr int kLcd = LcdSurface::kWidth;

/// The first pixel in red, row by row.
QPoint firstMarked(const QImage& diff) {
    for (int y = 0; y < diff.height(); ++y) {
        for (int x = 0; x < diff.width(); ++x) {
            if (diff.pixelColor(x, y) == QColor(255, 0, 0)) {
                return {x, y};
            }
        }
    }
    return {};
}

/// Draws `source` into `place` by whole factors, or smoothed when `place` is smaller.
void drawEvenly(QPainter& painter, const QRect& place, const QImage& source) {
    if (place.width() < source.width()) {
        painter.drawImage(place.topLeft(), source.scaled(place.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
    } else {
        painter.drawImage(place, source);
    }
}

} // namespace

LcdDiffView::LcdDiffView(QWidget* parent) : QLabel(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LcdDiffView::showDiff(const QImage& diff, const std::optional<QImage>& actual) {
    diff_ = diff;
    actual_ = actual;
    first_ = firstMarked(diff);
    setPixmap(QPixmap::fromImage(diff));
    updateGeometry();
    update();
}

int LcdDiffView::pictureSide(int width) const {
    const int half = (width - kGap) / 2;
    // The largest whole factor that fits half the width, or smaller than 1:1 when even that
    // does not fit.
    return half >= kLcd ? half / kLcd * kLcd : std::max(half, 1);
}

int LcdDiffView::closeUpSide(int width) const {
    return std::max((width - kGap) / 2 / kCloseUp, 1) * kCloseUp;
}

int LcdDiffView::closeUpFactor() const {
    return closeUpSide(width()) / kCloseUp;
}

QRect LcdDiffView::closeUpArea() const {
    const int left = std::clamp(first_.x() - kCloseUp / 2, 0, kLcd - kCloseUp);
    const int top = std::clamp(first_.y() - kCloseUp / 2, 0, kLcd - kCloseUp);
    return {left, top, kCloseUp, kCloseUp};
}

LcdDiffView::Places LcdDiffView::places() const {
    const int line = fontMetrics().height();
    const int side = pictureSide(width());
    const int close = closeUpSide(width());
    const int second = side + kGap;
    const int closeTop = line + side + kGap + line;
    return {{0, line, side, side},
            {second, line, side, side},
            {0, closeTop, close, close},
            {close + kGap, closeTop, close, close}};
}

int LcdDiffView::heightForWidth(int width) const {
    const int line = fontMetrics().height();
    return line + pictureSide(width) + kGap + line + closeUpSide(width);
}

QSize LcdDiffView::sizeHint() const {
    const int width = 2 * kLcd + kGap;
    return {width, heightForWidth(width)};
}

QSize LcdDiffView::minimumSizeHint() const {
    return {2 * kCloseUp + kGap, heightForWidth(2 * kCloseUp + kGap)};
}

void LcdDiffView::paintEvent(QPaintEvent*) {
    if (diff_.isNull()) {
        return;
    }
    QPainter painter(this);
    const Places at = places();
    const int line = fontMetrics().height();
    const auto caption = [&](const QRect& picture, const QString& text) {
        const QRect room(picture.left(), picture.top() - line, picture.width(), line);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, room.width()));
    };
    painter.setPen(palette().color(QPalette::WindowText));
    caption(at.expected, kExpectedCaption);
    drawEvenly(painter, at.expected, diff_);
    const QRect area = closeUpArea();
    const QString closeCaption = QString("Around column %1, row %2, %3 times")
                                     .arg(first_.x())
                                     .arg(first_.y())
                                     .arg(closeUpFactor());
    caption(at.expectedCloseUp, closeCaption);
    painter.drawImage(at.expectedCloseUp, diff_.copy(area));
    if (actual_) {
        caption(at.actual, kActualCaption);
        drawEvenly(painter, at.actual, *actual_);
        painter.drawImage(at.actualCloseUp, actual_->copy(area));
    }
}

} // namespace korin
