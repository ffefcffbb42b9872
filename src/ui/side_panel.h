#pragma once

#include <QTabWidget>

namespace korin {

/// The tabbed panel right of the LCD. It fills the window from its left edge to the window's
/// right edge and from the top row to the bottom, following the window's size.
class SidePanel : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int kLeft = 712;
    static constexpr int kTop = 16;
    static constexpr int kMargin = 8;

    explicit SidePanel(QWidget* window);

    /// Multiplies the panel's left edge, top and margin by `factor`, for a zoomed window.
    void setScale(double factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    double scale_ = 1.0;
};

} // namespace korin
