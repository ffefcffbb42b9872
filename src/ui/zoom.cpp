#include "ui/zoom.h"

#include "ui/side_panel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace korin {
namespace {

constexpr int kNotch = 120; ///< the wheel's angle of one notch, in eighths of a degree
constexpr int kScrollStep = 20;

int scaled(int value, double factor) {
    return static_cast<int>(std::lround(value * factor));
}

/// Scales the edges, so that controls that meet at 100 % still meet.
QRect scaled(const QRect& place, double factor) {
    // At 110 % a control from 5 to 10 runs from 6 to 11, and its neighbour at 10 starts at 11.
    // Scaling the width of 5 by itself would give 6 and an overlap.
    const int left = scaled(place.left(), factor);
    const int top = scaled(place.top(), factor);
    return {left, top, scaled(place.left() + place.width(), factor) - left,
            scaled(place.top() + place.height(), factor) - top};
}

QFont scaled(const QFont& font, double factor) {
    QFont result = font;
    // A font set in pixels reports a point size of -1 and is scaled by its pixels, which Qt wants
    // above zero.
    if (font.pointSizeF() > 0) {
        result.setPointSizeF(font.pointSizeF() * factor);
    } else {
        result.setPixelSize(std::max(scaled(font.pixelSize(), factor), 1));
    }
    return result;
}

/// A font scaled by `factor` whose text keeps its proportion to the layout. Below 100 % the
/// glyphs' advances, rounded to whole pixels, grow relative to the size, so that a display's
/// line (the instruction's field names, a register) would wrap in the box scaled with it; the
/// font of a display steps down until a line of digits and letters is no wider than it was at
/// 100 %, scaled.
QFont fitted(const QWidget* widget, const QFont& base, double factor) {
    QFont font = scaled(base, factor);
    const auto* display = qobject_cast<const QPlainTextEdit*>(widget);
    if (factor >= 1 || display == nullptr || !display->isReadOnly()) {
        return font;
    }
    static const QString sample = "ooo kcc i bbb aaa ddd 0123456789";
    const double wanted = QFontMetrics(base).horizontalAdvance(sample) * factor;
    constexpr double kStep = 0.94;
    for (int n = 0; n < 12 && QFontMetrics(font).horizontalAdvance(sample) > wanted; ++n) {
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(font.pointSizeF() * kStep);
        } else if (font.pixelSize() > 1) {
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
    return font;
}

bool hasIndicator(const QWidget* widget) {
    return qobject_cast<const QRadioButton*>(widget) != nullptr ||
           qobject_cast<const QCheckBox*>(widget) != nullptr;
}

} // namespace

Zoom::Zoom(QWidget* window, SidePanel* panel)
    : QObject(window), window_(window), panel_(panel),
      horizontal_(new QScrollBar(Qt::Horizontal, window)),
      vertical_(new QScrollBar(Qt::Vertical, window)) {
    setObjectName("zoom");
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->setObjectName(bar == horizontal_ ? "layoutScrollH" : "layoutScrollV");
        // The keyboard scrolls by moving the focus; the bars are for the mouse.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(kScrollStep);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!layingOut_) {
                layOut();
            }
        });
    }
    const auto bind = [this, window](QKeySequence keys, void (Zoom::*action)()) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), &Zoom::zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Plus), &Zoom::zoomIn);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), &Zoom::zoomOut);
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), &Zoom::reset);
    bind(QKeySequence(Qt::CTRL | Qt::Key_9), &Zoom::fitToWindow);
    window->installEventFilter(this);
    // The wheel goes to the control under the mouse, and text boxes would zoom their own text.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // Only a move of the focus inside the window scrolls: the window opens (and
        // comes back from another) showing the top left of the layout.
        if (before != nullptr && before->window() == window_) {
            showControl(now);
        }
    });
    layOut();
}

QSize Zoom::normalSize(const QScreen* screen) {
    // The smaller of layout and screen is taken separately for width and height.
    return screen == nullptr ? kLayoutSize
                             : kLayoutSize.boundedTo(screen->availableGeometry().size());
}

void Zoom::setPercent(int percent) {
    percent = std::clamp(percent, kSteps.front(), kSteps.back());
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    // The layout is finished before listeners hear of the new percent. An unchanged percent ends
    // above, without a signal.
    layOut();
    emit zoomed(percent_);
}

void Zoom::zoomIn() {
    // The first step above the current percent, which need not be a step itself after
    // fitToWindow(). Between steps of 100 and 125, a percent of 110 would go in to 125 and out to
    // 100. Both searches need kSteps in ascending order.
    const auto* next = std::upper_bound(kSteps.begin(), kSteps.end(), percent_);
    setPercent(next == kSteps.end() ? kSteps.back() : *next);
}

void Zoom::zoomOut() {
    // lower_bound finds the first step that is not below the percent, so the entry before it is
    // truly smaller.
    const auto* next = std::lower_bound(kSteps.begin(), kSteps.end(), percent_);
    setPercent(next == kSteps.begin() ? kSteps.front() : *(next - 1));
}

void Zoom::reset() {
    setPercent(100);
}

void Zoom::fitToWindow() {
    // The largest whole percent at which the scaled layout's edges stay inside the window.
    int fit = kSteps.front();
    // Tries each percent downwards and stops at the first that fits. The smallest step is not
    // tested, as it is the answer anyway when nothing else fits.
    for (int percent = kSteps.back(); percent > kSteps.front(); --percent) {
        const QRect layout = scaled(QRect(QPoint(0, 0), kLayoutSize), percent / 100.0);
        if (layout.width() <= window_->width() && layout.height() <= window_->height()) {
            fit = percent;
            break;
        }
    }
    setPercent(fit);
}

QPoint Zoom::scrolled() const {
    // A hidden bar counts as zero whatever value it still holds. Bars also count as hidden until
    // the window itself is shown.
    return {horizontal_->isVisible() ? horizontal_->value() : 0,
            vertical_->isVisible() ? vertical_->value() : 0};
}

// Call this only while controls have their unscaled, unscrolled places; otherwise scaled values
// would become the base for all later layouts.
void Zoom::takeBase() {
    placed_.clear();
    lettered_.clear();
    indicated_.clear();
    takeNewcomers();
}

// Adds controls that are not recorded yet and leaves existing records alone, so it can run while
// the window is zoomed.
void Zoom::takeNewcomers() {
    const auto known = [](const auto& list, const QWidget* widget) {
        return std::any_of(list.begin(), list.end(),
                           [widget](const auto& entry) { return entry.widget == widget; });
    };
    // Only the window's own controls have places of their own; what lies inside them is laid
    // out by them. The panel and the scroll bars follow the window's size.
    for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child != panel_ && child != horizontal_ && child != vertical_ &&
            !known(placed_, child)) {
            placed_.push_back({child, child->geometry()});
        }
    }
    // The window's font reaches the children that have none of their own; the others must be
    // recorded and scaled one by one.
    std::vector<QWidget*> lettered{window_};
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (widget->isWindow()) {
            continue;
        }
        if (hasIndicator(widget) && !known(indicated_, widget)) {
            const QStyle::PixelMetric metric = qobject_cast<QRadioButton*>(widget) != nullptr
                                                   ? QStyle::PM_ExclusiveIndicatorWidth
                                                   : QStyle::PM_IndicatorWidth;
            // The original style sheet is kept with the size, because scaling appends a rule to it
            // and 100 % restores it.
            indicated_.push_back({widget, widget->styleSheet(),
                                  widget->style()->pixelMetric(metric, nullptr, widget)});
        }
        // A style sheet's widget takes no font from its parent once it is polished, and the
        // indicators get a style sheet.
        if (widget->testAttribute(Qt::WA_SetFont) || !widget->styleSheet().isEmpty() ||
            hasIndicator(widget)) {
            lettered.push_back(widget);
        }
    }
    for (QWidget* widget : lettered) {
        if (!known(lettered_, widget)) {
            lettered_.push_back({widget, widget->font()});
        }
    }
}

void Zoom::layOut() {
    layingOut_ = true;
    const double factor = this->factor();
    const QSize layout = scaled(QRect(QPoint(0, 0), kLayoutSize), factor).size();
    const QSize window = window_->size();
    const int bar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
    bool wide = layout.width() > window.width();
    bool tall = layout.height() > window.height();
    // One bar takes room from the other direction.
    tall = tall || (wide && layout.height() > window.height() - bar);
    wide = wide || (tall && layout.width() > window.width() - bar);
    const QSize view(window.width() - (tall ? bar : 0), window.height() - (wide ? bar : 0));
    for (QScrollBar* scroll : {horizontal_, vertical_}) {
        const bool across = scroll == horizontal_;
        const int extent = across ? view.width() : view.height();
        scroll->setRange(0, std::max((across ? layout.width() : layout.height()) - extent, 0));
        scroll->setPageStep(extent);
        scroll->setGeometry(across ? QRect(0, view.height(), view.width(), bar)
                                   : QRect(view.width(), 0, bar, view.height()));
        scroll->setVisible(across ? wide : tall);
        scroll->raise();
    }
    const QPoint offset = scrolled();
    const QSize content = layout.expandedTo(view);

    const int left = scaled(SidePanel::kLeft, factor);
    const int top = scaled(SidePanel::kTop, factor);
    const int margin = scaled(SidePanel::kMargin, factor);
    panel_->setGeometry(QRect(left, top, std::max(content.width() - left - margin, 1),
                              std::max(content.height() - top - margin, 1))
                            .translated(-offset));

    const bool moved = percent_ != 100 || offset != QPoint(0, 0);
    if (moved && !moved_) {
        takeBase();
    }
    if (moved || moved_) {
        for (const Placed& entry : placed_) {
            if (entry.widget) {
                entry.widget->setGeometry(scaled(entry.geometry, factor).translated(-offset));
            }
        }
    }
    moved_ = moved;
    if (lettersAt_ != percent_) {
        scaleLetters();
    }
    if (moved) {
        widenCaptions();
    }
    layingOut_ = false;
}

void Zoom::widenCaptions() {
    // A caption's text does not shrink exactly with its font, so a label or an option scaled
    // down with the layout could cut its last letters; it takes the width its text needs, into
    // the free space on its right.
    for (const Placed& entry : placed_) {
        QWidget* caption = entry.widget;
        const auto* label = qobject_cast<const QLabel*>(caption);
        if ((label != nullptr && !label->wordWrap()) || hasIndicator(caption)) {
            const int needed = caption->sizeHint().width();
            if (needed > caption->width()) {
                caption->resize(needed, caption->height());
            }
        }
    }
}

void Zoom::scaleLetters() {
    lettersAt_ = percent_;
    const double factor = this->factor();
    for (const Lettered& entry : lettered_) {
        if (entry.widget) {
            entry.widget->setFont(fitted(entry.widget, entry.font, factor));
        }
    }
    for (const Indicated& entry : indicated_) {
        if (!entry.widget) {
            continue;
        }
        if (percent_ == 100) {
            entry.widget->setStyleSheet(entry.styleSheet);
            continue;
        }
        const int side = std::max(scaled(entry.size, factor), 1);
        entry.widget->setStyleSheet(
            entry.styleSheet +
            QString(" QRadioButton::indicator, QCheckBox::indicator { width: %1px; height: %1px; }")
                .arg(side));
    }
}

void Zoom::showControl(QWidget* control) {
    // Nothing has the focus when the application loses it, and a dialog's controls belong to
    // another window.
    if (control == nullptr || control->window() != window_ || control == window_) {
        return;
    }
    // The window's own control that holds it, or the control itself inside the panel.
    QWidget* shown = control;
    // Climbs to the window's direct child, so a field in a group box brings the whole box into
    // view. Inside the panel it stops at once, since the panel can be far larger than the view.
    while (shown->parentWidget() != window_ && shown->parentWidget() != nullptr &&
           !(shown->parentWidget() == panel_ || panel_->isAncestorOf(shown->parentWidget()))) {
        shown = shown->parentWidget();
    }
    const QRect place(shown->mapTo(window_, QPoint(0, 0)), shown->size());
    const QRect view(0, 0, vertical_->isVisible() ? vertical_->x() : window_->width(),
                     horizontal_->isVisible() ? horizontal_->y() : window_->height());
    // Scrolls just far enough. With a view of 500, a control from 480 to 560 moves by 60. One from
    // 100 to 900 is too large to fit and moves by 100, not 400, so that its start stays visible.
    // Setting the value triggers the layout.
    const auto follow = [](QScrollBar* bar, int start, int end, int viewEnd) {
        if (!bar->isVisible()) {
            return;
        }
        if (end > viewEnd) {
            bar->setValue(bar->value() + std::min(end - viewEnd, start));
        } else if (start < 0) {
            bar->setValue(bar->value() + start);
        }
    };
    // QRect's right() and bottom() name the last pixel inside, hence the 1 for the end.
    follow(horizontal_, place.left(), place.right() + 1, view.width());
    follow(vertical_, place.top(), place.bottom() + 1, view.height());
}

bool Zoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        return wheel(watched, event);
    }
    // The application-wide filter passes the events of all objects through here; apart from the
    // wheel, only the window's own matter.
    if (watched != window_) {
        return false;
    }
    if (event->type() == QEvent::Resize) {
        layOut();
    } else if (event->type() == QEvent::ChildAdded && moved_) {
        // A control added while zoomed gets its place after its creator has set it.
        QTimer::singleShot(0, this, [this] {
            if (moved_) {
                takeNewcomers();
                layOut();
                // Called directly, because the percent has not changed and layOut() would skip the
                // newcomer's letters.
                scaleLetters();
            }
        });
    }
    return false;
}

bool Zoom::wheel(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* turn = static_cast<QWheelEvent*>(event);
    if (widget == nullptr || widget->window() != window_) {
        return false;
    }
    if (!turn->modifiers().testFlag(Qt::ControlModifier)) {
        // A spin box or a slider the wheel passes over while the user scrolls keeps its value:
        // it takes the wheel only once the user chose it.
        const QWidget* setting = settingOf(widget);
        const bool passing = setting != nullptr && !setting->hasFocus();
        // The wheel over free space, which no control took, scrolls the layout.
        if (passing || widget == window_) {
            scrollLayout(*turn);
            return true;
        }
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

const QWidget* Zoom::settingOf(const QWidget* widget) const {
    // A spin box's field is the widget under the pointer.
    for (const QWidget* at = widget; at != nullptr && at != window_; at = at->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(at) != nullptr ||
            (qobject_cast<const QAbstractSlider*>(at) != nullptr &&
             qobject_cast<const QScrollBar*>(at) == nullptr)) {
            return at;
        }
    }
    return nullptr;
}

void Zoom::scrollLayout(const QWheelEvent& turn) {
    // A turn across (a tilted wheel or a touchpad's sideways swipe) scrolls across.
    const QPoint angle = turn.angleDelta();
    const bool across = std::abs(angle.x()) > std::abs(angle.y());
    QScrollBar* bar = across ? horizontal_ : vertical_;
    if (!bar->isVisible()) {
        return;
    }
    const int notches = across ? angle.x() : angle.y();
    const int step = QApplication::wheelScrollLines() * bar->singleStep();
    bar->setValue(bar->value() - static_cast<int>(std::lround(notches * step / double(kNotch))));
}

} // namespace korin
