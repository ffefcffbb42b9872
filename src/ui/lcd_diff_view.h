#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <optional>

namespace korin {

/// The difference picture of a failed LCD or pixel check, as the Tests tab shows it: the
/// expected LCD with the differing pixels in red beside the LCD the run left, each captioned,
/// and below them both again around the first difference, magnified. Every picture is drawn at
/// a whole factor (or, where the tab is narrower than two LCDs, smoothed evenly), so that a
/// single red pixel stays visible. The label's pixmap is the difference picture 1:1.
class LcdDiffView : public QLabel {
    Q_OBJECT

public:
    static constexpr const char* kExpectedCaption = "Expected, differing pixels in red";
    static constexpr const char* kActualCaption = "Actual";
    /// The side of the magnified square around the first difference, in LCD pixels.
    static constexpr int kCloseUp = 32;

    explicit LcdDiffView(QWidget* parent);

    /// Shows a difference picture and the LCD the run left (none when it could not be had).
    void showDiff(const QImage& diff, const std::optional<QImage>& actual);

    /// Where each of the four pictures is drawn: expected and actual, then their close-ups.
    struct Places {
        QRect expected;
        QRect actual;
        QRect expectedCloseUp;
        QRect actualCloseUp;
    };
    Places places() const;
    /// The LCD pixels the close-ups show.
    QRect closeUpArea() const;
    /// How many screen pixels a side of an LCD pixel takes in the close-ups.
    int closeUpFactor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The side of each full picture at `width`.
    int pictureSide(int width) const;
    int closeUpSide(int width) const;

    QImage diff_;
    std::optional<QImage> actual_;
    QPoint first_; ///< the first differing pixel
};

} // namespace korin
