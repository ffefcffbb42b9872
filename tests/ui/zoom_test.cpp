#include "editor_fixture.h"
#include "ui/side_panel.h"
#include "ui/zoom.h"

#include <QLabel>
#include <QTabBar>
#include <QWheelEvent>

namespace korin {
namespace {

using Zooming = EditorTest;

struct Snapshot {
    std::map<QString, QRect> places;
    std::map<QString, double> points;
};

/// The places of the window's own controls and the point sizes of every named widget.
Snapshot snapshot(const QWidget* window) {
    Snapshot shot;
    for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->objectName().isEmpty()) {
            shot.places[child->objectName()] = child->geometry();
        }
    }
    shot.points[window->objectName()] = window->font().pointSizeF();
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isWindow() && !widget->objectName().isEmpty()) {
            shot.points[widget->objectName()] = widget->font().pointSizeF();
        }
    }
    return shot;
}

TEST_F(Zooming, ScalesEveryPlaceAndFontByOneFactorAndComesBackExactly) {
    // A control added after the window was laid out is scaled too.
    auto* late = new QLabel("late", form.get());
    late->setObjectName("lateLabel");
    late->setGeometry(440, 340, 50, 13);
    const Snapshot base = snapshot(form.get());
    auto* zoom = form->findChild<Zoom*>();
    ASSERT_NE(zoom, nullptr);

    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 125);
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(zoom->percent(), 200);
    const Snapshot doubled = snapshot(form.get());
    for (const auto& [name, place] : base.places) {
        SCOPED_TRACE(name.toStdString());
        if (name == "sidePanel") {
            EXPECT_EQ(doubled.places.at(name).topLeft(), 2 * place.topLeft());
        } else {
            EXPECT_EQ(doubled.places.at(name), QRect(2 * place.topLeft(), 2 * place.size()));
        }
    }
    for (const auto& [name, points] : base.points) {
        EXPECT_DOUBLE_EQ(doubled.points.at(name), 2 * points) << name.toStdString();
    }
    EXPECT_DOUBLE_EQ(pane()->font().pointSizeF(), 16.5);

    // Controls that meet at 100 % still meet at odd factors.
    key(Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_EQ(zoom->percent(), 175);
    const QRect runProg = button("runProg")->geometry();
    const QRect stepProg = button("stepProg")->geometry();
    EXPECT_EQ(stepProg.left() - runProg.right() - 1,
              std::lround((152 - 145) * 1.75)); // the 7 px gap, scaled

    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 100);
    const Snapshot back = snapshot(form.get());
    EXPECT_EQ(back.places, base.places);
    EXPECT_EQ(back.points, base.points);
}

TEST_F(Zooming, StopsAtItsEndsAndFollowsCtrlWithTheWheel) {
    auto* zoom = form->findChild<Zoom*>();
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 100);
    for (int n = 0; n < 12; ++n) {
        key(Qt::Key_Equal, Qt::ControlModifier);
    }
    EXPECT_EQ(zoom->percent(), 300);
    key(Qt::Key_0, Qt::ControlModifier);

    const auto turn = [&](QWidget* over, int angle, Qt::KeyboardModifiers held) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent wheel(at, over->mapToGlobal(at), {}, {0, angle}, Qt::NoButton, held,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
    };
    const double points = pane()->font().pointSizeF();
    turn(pane()->viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 125);
    EXPECT_DOUBLE_EQ(pane()->font().pointSizeF(), points * 1.25); // the window's, not the pane's
    turn(child<QWidget>("Picture1"), 60, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 125); // half a notch
    turn(child<QWidget>("Picture1"), 60, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 150);
    turn(pane()->viewport(), -240, Qt::ControlModifier);
    EXPECT_EQ(zoom->percent(), 100);
    turn(pane()->viewport(), 120, Qt::NoModifier); // scrolls only
    EXPECT_EQ(zoom->percent(), 100);
}

using Accessibility = EditorTest;

TEST_F(Accessibility, EveryControlHasANameAndADescription) {
    // Every control the focus can reach, in the panel's tabs too, but the toolkit's own parts of
    // compound controls (a spin box's field, a tab widget's bar).
    std::vector<QWidget*> controls;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const bool toolkits = widget->objectName().startsWith("qt_") ||
                              qobject_cast<QTabBar*>(widget->parentWidget()) != nullptr;
        if (widget->focusPolicy() != Qt::NoFocus && !toolkits) {
            controls.push_back(widget);
        }
    }
    EXPECT_GT(controls.size(), 30U);
    for (const QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_FALSE(control->accessibleDescription().isEmpty());
    }
    EXPECT_NE(child<QWidget>("regDisp")->accessibleName(),
              child<QWidget>("instructionDisp")->accessibleName());
    EXPECT_NE(child<QWidget>("lcdReadout")->accessibleName(), "");
}

} // namespace
} // namespace korin
