#include "editor_fixture.h"
#include "ui/lcd_view.h"
#include "ui/side_panel.h"
#include "ui/zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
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
        // The scroll bars belong to the window's edges rather than to the layout.
        if (!child->isWindow() && !child->objectName().isEmpty() &&
            qobject_cast<const QScrollBar*>(child) == nullptr) {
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
    for (const int percent : {75, 50, 50}) {
        key(Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(zoom->percent(), percent);
    }
    EXPECT_DOUBLE_EQ(pane()->font().pointSizeF(), 8.25 / 2);
    for (int n = 0; n < 14; ++n) {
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

TEST_F(Zooming, ALayoutLargerThanTheWindowScrollsBothWays) {
    // Maximised on the 1600 x 1000 screen: the doubled layout is larger both ways.
    auto* zoom = form->findChild<Zoom*>();
    auto* across = child<QScrollBar>("layoutScrollH");
    auto* down = child<QScrollBar>("layoutScrollV");
    EXPECT_FALSE(across->isVisible());
    EXPECT_FALSE(down->isVisible());
    for (int n = 0; n < 4; ++n) {
        key(Qt::Key_Equal, Qt::ControlModifier);
    }
    ASSERT_EQ(zoom->percent(), 200);
    ASSERT_TRUE(across->isVisible());
    ASSERT_TRUE(down->isVisible());
    // The panel keeps its doubled width instead of being squeezed into what is left.
    auto* panel = child<QWidget>("sidePanel");
    EXPECT_EQ(panel->width(), 2 * (Zoom::kLayoutSize.width() - 712 - 8));

    // Clicks in the bars' troughs page on to the far ends.
    const auto clickToEnd = [](QScrollBar* bar, QPoint nearEnd) {
        for (int n = 0; n < 10 && bar->value() < bar->maximum(); ++n) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, nearEnd);
        }
        return bar->value() == bar->maximum();
    };
    const QRect view(0, 0, down->x(), across->y());
    ASSERT_TRUE(clickToEnd(down, {down->width() / 2, down->height() - 20}));
    EXPECT_TRUE(view.contains(status()->geometry())) << status()->y();
    ASSERT_TRUE(clickToEnd(across, {across->width() - 20, across->height() / 2}));
    EXPECT_TRUE(view.contains(panel->geometry().bottomRight()));
    EXPECT_EQ(panel->geometry().right(), view.right() - 16);
    EXPECT_EQ(pane()->pos(), QPoint(16, 144) - zoom->scrolled());

    // Back at the top left, the focus moved to a control out of view scrolls to it: backward
    // from the pane to the panel's program view.
    down->setValue(0);
    across->setValue(0);
    auto* program = child<QWidget>("programView");
    const auto placeOf = [&](QWidget* control) {
        return QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size());
    };
    ASSERT_FALSE(view.contains(placeOf(program).topRight()));
    pane()->setFocus();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(form->focusWidget(), program);
    // Taller than the view, it shows from its top.
    EXPECT_TRUE(view.contains(placeOf(program).topLeft()));
    EXPECT_TRUE(view.contains(placeOf(program).topRight()));

    // At 100 % the window shows the layout where it was laid out.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(down->isVisible());
    EXPECT_EQ(pane()->geometry(), QRect(8, 72, 265, 537));
    EXPECT_EQ(status()->geometry(), StatusLine::kPlace);
}

TEST_F(Zooming, TheWheelTurnsOnlyAFocusedSpinBoxAndScrollsTheZoomedWindowBothWays) {
    auto* speed = child<QSpinBox>("speed");
    speed->setFocus();
    speed->selectAll();
    QTest::keyClicks(speed, "1000");
    key(Qt::Key_Return);
    ASSERT_EQ(speed->value(), 1000);
    pane()->setFocus();
    for (int n = 0; n < 4; ++n) {
        key(Qt::Key_Equal, Qt::ControlModifier);
    }
    auto* across = child<QScrollBar>("layoutScrollH");
    auto* down = child<QScrollBar>("layoutScrollV");
    ASSERT_TRUE(across->isVisible() && down->isVisible());
    // The wheel goes to the widget under the pointer and on to its parents, as the toolkit's
    // delivery of a real turn does.
    const auto turn = [&](QWidget* over, QPoint angle) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent wheel(at, over->mapToGlobal(at), {}, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(over, &wheel);
    };
    const auto lineEditOf = [](QWidget* spin) {
        return spin->findChild<QLineEdit*>();
    };

    // Scrolling down past the speed and the step field changes neither.
    auto* step = child<QAbstractSpinBox>("timelineStep");
    for (QWidget* field : {static_cast<QWidget*>(speed), static_cast<QWidget*>(step)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const int scrolled = down->value();
        const QString shown = lineEditOf(field)->text();
        turn(lineEditOf(field), {0, -120});
        EXPECT_EQ(lineEditOf(field)->text(), shown);
        EXPECT_GT(down->value(), scrolled);
        EXPECT_EQ(QApplication::focusWidget(), pane());
    }
    EXPECT_EQ(speed->value(), 1000);

    // The horizontal wheel scrolls across, over free space and over a spin box alike.
    ASSERT_EQ(across->value(), 0);
    const QPoint free = QRect(0, 0, down->x(), across->y()).center();
    QWidget* under = form->childAt(free);
    turn(under == nullptr ? form.get() : under, {-120, 0});
    EXPECT_GT(across->value(), 0);
    const int scrolled = across->value();
    turn(lineEditOf(speed), {-120, 0});
    EXPECT_GT(across->value(), scrolled);
    EXPECT_EQ(speed->value(), 1000);

    // Focused, the spin box takes the wheel.
    speed->setFocus();
    turn(lineEditOf(speed), {0, -120});
    EXPECT_LT(speed->value(), 1000);
}

TEST_F(Zooming, AWindowOpeningLargerThanItsScreenShowsTheTopLeftOfTheLayout) {
    // As with a desktop scale factor of 2 on a small screen: the layout kept at 200 % is larger
    // than the window, the source pane (which has the focus) taller than the view.
    form.reset();
    Settings().setZoomPercent(200);
    form = std::make_unique<Form1>(dir.path());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    auto* zoom = form->findChild<Zoom*>();
    ASSERT_EQ(zoom->percent(), 200);
    ASSERT_TRUE(child<QScrollBar>("layoutScrollV")->isVisible());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(form->focusWidget(), pane());
    EXPECT_EQ(zoom->scrolled(), QPoint(0, 0));
    EXPECT_EQ(button("Assemble")->pos(), QPoint(16, 32));

    // Moving the focus within the window still scrolls to the control.
    status()->setFocus();
    EXPECT_GT(zoom->scrolled().y(), 0);
}

TEST_F(Zooming, EveryLcdPixelWeighsTheSameAtEveryZoom) {
    // A checkerboard of single pixels, black and white: drawn evenly it averages to mid grey.
    LcdSurface& lcd = form->emulator().lcd();
    for (int y = 0; y < LcdSurface::kHeight; ++y) {
        for (int x = 0; x < LcdSurface::kWidth; ++x) {
            lcd.store(static_cast<std::uint16_t>(y * LcdSurface::kWidth + x),
                      (x + y) % 2 == 0 ? 0 : 255);
        }
    }
    auto* view = child<LcdView>("Picture1");
    view->refresh();
    auto* zoom = form->findChild<Zoom*>();
    for (const int percent : Zoom::kSteps) {
        SCOPED_TRACE(percent);
        zoom->setPercent(percent);
        const QRect place = view->imageRect();
        const QImage shot = view->grab().toImage().copy(place);
        double sum = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                sum += qGray(shot.pixel(x, y));
            }
        }
        EXPECT_NEAR(sum / (shot.width() * shot.height()), 127.5, 2);
        if (percent >= 100) {
            // A whole factor, centred: the picture's middle is the LCD's, and pixel (1, 0) is one
            // whole square right of pixel (0, 0).
            const int side = place.width() / LcdSurface::kWidth;
            EXPECT_EQ(place.width(), side * LcdSurface::kWidth);
            const int room = view->width() * LcdSurface::kWidth / LcdView::kBoxSize;
            EXPECT_LE(std::abs(place.left() - (room - place.right() - 1)), 1);
            EXPECT_EQ(view->pixelAt(place.topLeft() + QPointF(side + 0.5, 0.5)), QPoint(1, 0));
            EXPECT_EQ(shot.pixelColor(side, 0), QColor(Qt::white));
            EXPECT_EQ(shot.pixelColor(side - 1, 0), QColor(Qt::black));
        }
        EXPECT_EQ(view->pixelAt(place.topLeft() - QPointF(0.5, 0.5)), std::nullopt);
    }
}

TEST_F(Zooming, EveryStepShowsEveryCaptionAndDisplayLineWhole) {
    pane()->setPlainText(" mov r1 #5\nend b end");
    click("Assemble");
    auto* zoom = form->findChild<Zoom*>();
    auto* instruction = child<QPlainTextEdit>("instructionDisp");
    for (const int percent : Zoom::kSteps) {
        SCOPED_TRACE(percent);
        zoom->setPercent(percent);
        QCoreApplication::processEvents();
        for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<QLabel*>(control);
            const bool captioned = (label != nullptr && !label->text().isEmpty()) ||
                                   qobject_cast<QRadioButton*>(control) != nullptr ||
                                   qobject_cast<QCheckBox*>(control) != nullptr;
            if (captioned && control->isVisible()) {
                EXPECT_LE(control->sizeHint().width(), control->width())
                    << control->objectName().toStdString();
            }
        }
        // The field names over their bits, one line each.
        ASSERT_EQ(instruction->document()->blockCount(), 2);
        for (QTextBlock block = instruction->document()->begin(); block.isValid();
             block = block.next()) {
            instruction->document()->documentLayout()->blockBoundingRect(block); // lays it out
            EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        }
    }
}

TEST_F(Zooming, CtrlNineFitsTheWholeLayoutIntoTheWindow) {
    auto* zoom = form->findChild<Zoom*>();
    const struct {
        QSize window;
        int percent;
    } cases[] = {
        {{1600, 1000}, 132}, // 1000 / 753
        {{1080, 753}, 100},
        {{700, 700}, 64}, // 700 / 1080
        {{300, 200}, 50}, // no smaller
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        form->setWindowState(Qt::WindowNoState);
        form->resize(c.window);
        key(Qt::Key_9, Qt::ControlModifier);
        EXPECT_EQ(zoom->percent(), c.percent);
        EXPECT_EQ(child<QScrollBar>("layoutScrollV")->isVisible(), c.percent == 50);
        const QRect window = form->rect();
        for (const char* name : {"progWin", "Picture1", "statusLine", "speed", "sidePanel"}) {
            EXPECT_TRUE(c.percent == 50 || window.contains(child<QWidget>(name)->geometry()))
                << name;
        }
    }
}

TEST_F(Zooming, TheOptionCirclesAndTheHelpsCodeScaleWithTheRest) {
    const auto circle = [&] {
        QRadioButton* decimal = option(0);
        QStyleOptionButton look;
        look.initFrom(decimal);
        look.text = decimal->text();
        return decimal->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &look, decimal);
    };
    auto* reference = child<QTextBrowser>("helpReference");
    const auto codePoints = [&] {
        // The first code of the reference, in the font it is drawn with.
        QTextDocument* document = reference->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.fontFixedPitch()) {
                    return format.font().resolve(document->defaultFont()).pointSizeF();
                }
            }
        }
        return 0.0;
    };
    const QRect before = circle();
    const double code = codePoints();
    ASSERT_GT(code, 0);
    for (int n = 0; n < 4; ++n) {
        key(Qt::Key_Equal, Qt::ControlModifier);
    }
    EXPECT_EQ(circle().size(), 2 * before.size());
    EXPECT_DOUBLE_EQ(codePoints(), 2 * code);
    EXPECT_LE(option(1)->sizeHint().width(), option(1)->width()); // "Hexadecimal" in full
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(circle(), before);
    EXPECT_DOUBLE_EQ(codePoints(), code);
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
