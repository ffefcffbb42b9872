#include "ui/theme.h"

#include "ui/control_descriptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>

namespace korin {
namespace {

// The six syntax colours here and in kDark are looked up by the number of a SyntaxKind, so their
// order must match that enumeration.
const MarkColours kLight{
    .breakpoint{200, 30, 30},
    .breakpointTint{255, 225, 225},
    .changeTint{255, 236, 150},
    .pcTint{255, 244, 170},
    .storeTint{255, 244, 170},
    .error{0xE0, 0x00, 0x00},
    .errorText{0xC0, 0x00, 0x00},
    .note{0x50, 0x50, 0x50},
    .syntax{QColor(0x00, 0x00, 0xC0), QColor(0x80, 0x00, 0x80), QColor(0xA0, 0x50, 0x00),
            QColor(0x00, 0x70, 0x00), QColor(0x00, 0x60, 0x70), QColor(0x6E, 0x6E, 0x6E)},
};

const MarkColours kDark{
    .breakpoint{0xFF, 0x60, 0x60},
    .breakpointTint{0x50, 0x22, 0x22},
    .changeTint{0x5A, 0x4A, 0x10},
    .pcTint{0x4A, 0x44, 0x1E},
    .storeTint{0x4A, 0x44, 0x1E},
    .error{0xFF, 0x50, 0x50},
    .errorText{0xFF, 0x80, 0x80},
    .note{0xB0, 0xB0, 0xB0},
    .syntax{QColor(0x80, 0xB4, 0xFF), QColor(0xD8, 0xA0, 0xFF), QColor(0xE8, 0xB0, 0x70),
            QColor(0x80, 0xD0, 0x80), QColor(0x70, 0xD0, 0xD8), QColor(0xA0, 0xA0, 0xA0)},
};

// Relative luminance from 0 for black to 1 for white. Each channel is first turned from its sRGB
// value into linear light, then weighted; green counts most.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// Calls react_ each time its widget's palette has changed. A reaction that gives the same widget
// yet another palette would be called again.
class PaletteWatch : public QObject {
public:
    PaletteWatch(QWidget* widget, std::function<void()> react)
        : QObject(widget), react_(std::move(react)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            react_();
        }
        // The widget still gets the event for its own handling.
        return false;
    }

private:
    std::function<void()> react_;
};

} // namespace

// Equal lightness counts as light.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < palette.color(QPalette::Text).lightness();
}

const MarkColours& markColours(const QPalette& palette) {
    return isDark(palette) ? kDark : kLight;
}

double contrastRatio(const QColor& one, const QColor& other) {
    const double a = luminance(one);
    const double b = luminance(other);
    // Taking the larger luminance first makes the order of the arguments irrelevant. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x1E, 0x1E, 0x1E);
    const QColor text(0xE8, 0xE8, 0xE8);
    const QColor disabled(0x8A, 0x8A, 0x8A);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xFF, 0x60, 0x60));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x6E, 0xB8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6A, 0xB0, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0xC0, 0x90, 0xFF));
    // setColor() without a group sets all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    // A disabled field takes the window's colour as its background and so looks flat.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

void onPaletteChange(QWidget* widget, std::function<void()> react) {
    new PaletteWatch(widget, std::move(react));
}

Theme::Theme(QWidget* window)
    : QObject(window), window_(window), desktop_(QApplication::palette()), dark_(isDark(desktop_)),
      toggle_(new QCheckBox("Dark the&me", window)) {
    setObjectName("theme");
    toggle_->setObjectName("darkTheme");
    toggle_->setGeometry(kTogglePlace);
    toggle_->setChecked(dark_);
    describe(toggle_, "Dark theme", "Light text on dark backgrounds, or the light theme");
    connect(toggle_, &QCheckBox::toggled, this, &Theme::setDark);
}

Theme::~Theme() {
    // The application outlives the window.
    if (dark_ != isDark(desktop_)) {
        QApplication::setPalette(desktop_);
    }
}

void Theme::setDark(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    {
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(dark);
    }
    // The desktop's own palette where it is of the scheme asked for.
    if (dark == isDark(desktop_)) {
        QApplication::setPalette(desktop_);
    } else {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    }
    // A control with a style sheet of its own (the base options' spacing, the zoom's indicator
    // sizes) keeps the palette it had when the sheet was applied; it is given the new one.
    for (QWidget* control : window_->findChildren<QWidget*>()) {
        if (!control->styleSheet().isEmpty()) {
            control->setPalette(QApplication::palette());
        }
    }
    emit changed(dark);
}

} // namespace korin
