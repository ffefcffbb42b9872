#include "ui/zoom.h"

#include "ui/side_panel.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace korin {
namespace {

constexpr int kNotch = 120; ///< the wheel's angle of one notch, in eighths of a degree

int scaled(int value, double factor) {
    return static_cast<int>(std::lround(value * factor));
}

/// Scales the edges, so that controls that meet at 100 % still meet.
QRect scaled(const QRect& place, double factor) {
    const int left = scaled(place.left(), factor);
    const int top = scaled(place.top(), factor);
    return {left, top, scaled(place.left() + place.width(), factor) - left,
            scaled(place.top() + place.height(), factor) - top};
}

QFont scaled(const QFont& font, double factor) {
    QFont result = font;
    if (font.pointSizeF() > 0) {
        result.setPointSizeF(font.pointSizeF() * factor);
    } else {
        result.setPixelSize(std::max(scaled(font.pixelSize(), factor), 1));
    }
    return result;
}

} // namespace

Zoom::Zoom(QWidget* window) : QObject(window), window_(window) {
    setObjectName("zoom");
    const auto bind = [this, window](QKeySequence keys, void (Zoom::*action)()) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), &Zoom::zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Plus), &Zoom::zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), &Zoom::zoomOut);
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), &Zoom::reset);
    window->installEventFilter(this);
    // The wheel goes to the control under the mouse, and text boxes would zoom their own text.
    qApp->installEventFilter(this);
}

void Zoom::zoomIn() {
    setStep(std::min(step_ + 1, kSteps.size() - 1));
}

void Zoom::zoomOut() {
    setStep(step_ == 0 ? 0 : step_ - 1);
}

void Zoom::reset() {
    setStep(0);
}

void Zoom::setStep(std::size_t step) {
    if (step == step_) {
        return;
    }
    if (step_ == 0) {
        takeBase();
    }
    step_ = step;
    apply();
}

void Zoom::takeBase() {
    placed_.clear();
    lettered_.clear();
    takeNewcomers();
}

void Zoom::takeNewcomers() {
    const auto known = [](const auto& list, const QWidget* widget) {
        return std::any_of(list.begin(), list.end(),
                           [widget](const auto& entry) { return entry.widget == widget; });
    };
    // Only the window's own controls have places of their own; what lies inside them is laid
    // out by them.
    for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && qobject_cast<SidePanel*>(child) == nullptr &&
            !known(placed_, child)) {
            placed_.push_back({child, child->geometry()});
        }
    }
    std::vector<QWidget*> lettered{window_};
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        // A style sheet's widget takes no font from its parent once it is polished.
        if (!widget->isWindow() &&
            (widget->testAttribute(Qt::WA_SetFont) || !widget->styleSheet().isEmpty())) {
            lettered.push_back(widget);
        }
    }
    for (QWidget* widget : lettered) {
        if (!known(lettered_, widget)) {
            lettered_.push_back({widget, widget->font()});
        }
    }
}

void Zoom::apply() {
    const double factor = percent() / 100.0;
    for (const Lettered& entry : lettered_) {
        if (entry.widget) {
            entry.widget->setFont(scaled(entry.font, factor));
        }
    }
    for (const Placed& entry : placed_) {
        if (entry.widget) {
            entry.widget->setGeometry(scaled(entry.geometry, factor));
        }
    }
    for (SidePanel* panel : window_->findChildren<SidePanel*>(Qt::FindDirectChildrenOnly)) {
        panel->setScale(factor);
    }
}

bool Zoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        return wheel(watched, event);
    }
    if (watched == window_ && event->type() == QEvent::ChildAdded && step_ != 0) {
        // A control added while zoomed gets its place after its creator has set it.
        QTimer::singleShot(0, this, [this] {
            takeNewcomers();
            apply();
        });
    }
    return false;
}

bool Zoom::wheel(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* turn = static_cast<QWheelEvent*>(event);
    if (widget == nullptr || widget->window() != window_ ||
        !turn->modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    wheelRest_ += turn->angleDelta().y();
    for (; wheelRest_ >= kNotch; wheelRest_ -= kNotch) {
        zoomIn();
    }
    for (; wheelRest_ <= -kNotch; wheelRest_ += kNotch) {
        zoomOut();
    }
    return true;
}

} // namespace korin
