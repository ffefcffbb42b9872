/*
 * Checks the window as it stands before any program runs: names, captions, positions, tab order,
 * start state, access keys and fonts. One table, kControls, feeds both the placement test and the
 * focus test, so the order of its rows matters as much as the geometry in them. Each test opens
 * its own window through the fixture and looks the widgets up by object name, which makes those
 * names part of what is tested.
 */
#include "form_fixture.h"
#include "ui/zoom.h"

#include <QFontInfo>
#include <QLabel>

namespace korin {
namespace {

using FormLayout = FormTest;

struct Control {
    const char* name;
    const char* caption; ///< nullptr for the text boxes and the picture box
    QRect place;
};

// In tab order.
const Control kControls[] = {
    {"progWin", nullptr, {8, 72, 265, 537}},
    {"Assemble", "&Assemble", {8, 16, 65, 25}},
    {"runProg", "&Run", {80, 16, 65, 25}},
    {"regDisp", nullptr, {280, 72, 153, 121}},
    {"Picture1", nullptr, {440, 72, 257, 257}},
    {"flagDisp", nullptr, {280, 224, 81, 35}},
    {"stepProg", "&Step", {152, 16, 65, 25}},
    {"resetProg", "R&eset", {232, 16, 65, 25}},
    {"baseSelector(0)", "&Decimal", {280, 280, 81, 17}},
    {"baseSelector(1)", "&Hexadecimal", {280, 296, 81, 17}},
    {"baseSelector(2)", "&Binary", {280, 312, 81, 17}},
    {"instructionDisp", nullptr, {280, 368, 153, 41}},
};

TEST_F(FormLayout, EveryControlHasItsNameCaptionAndPlace) {
    open();
    EXPECT_EQ(form->windowTitle(), "Korin - RISC CPU EMULATOR");
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    for (const Control& control : kControls) {
        SCOPED_TRACE(control.name);
        auto* widget = child<QWidget>(control.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), form.get());
        EXPECT_EQ(widget->geometry(), control.place);
        // Rows without a caption name widgets that are no buttons, for which the cast would give
        // null, so the text is read only where a caption is expected.
        if (control.caption != nullptr) {
            EXPECT_EQ(qobject_cast<QAbstractButton*>(widget)->text(), control.caption);
        }
    }
}

TEST_F(FormLayout, RestoredTheWindowShowsTheWholeLayout) {
    open();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    form->setWindowState(Qt::WindowNoState);
    // The window system may deliver the new size only after the call returns, so the test
    // processes events until the size matches or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == Zoom::kLayoutSize; }))
        << form->width() << "x" << form->height();
    for (const char* name : {"progWin", "Picture1", "statusLine", "speed", "saveAs"}) {
        EXPECT_TRUE(form->rect().contains(child<QWidget>(name)->geometry())) << name;
    }
}

TEST_F(FormLayout, LabelsSizeThemselvesToTheirCaptions) {
    open();
    const struct {
        const char* name;
        const char* caption;
        QPoint place;
    } labels[] = {{"Label1", "Source", {8, 56}},
                  {"Label3", "Registers", {280, 56}},
                  {"Label4", "LCD", {440, 56}},
                  {"Label5", "Flags", {280, 208}},
                  {"Label2", "Instruction at PC", {280, 352}}};
    for (const auto& expected : labels) {
        SCOPED_TRACE(expected.name);
        auto* label = child<QLabel>(expected.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected.caption);
        EXPECT_EQ(label->pos(), expected.place);
        EXPECT_EQ(label->size(), label->sizeHint());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(FormLayout, FocusMovesThroughTheControlsInTabOrder) {
    open();
    QWidget* widget = child<QWidget>(kControls[0].name);
    for (std::size_t n = 1; n < std::size(kControls); ++n) {
        SCOPED_TRACE(kControls[n].name);
        // Skip what lies between, such as the inner parts of the text boxes.
        do {
            // Moves at least one step, then passes over widgets whose parent is not the form and
            // over those that take no focus. A focusable direct child that is missing from
            // kControls stops the loop and fails the name check if it lies between two rows; what
            // comes after the last row is not checked.
            widget = widget->nextInFocusChain();
        } while (widget->parentWidget() != form.get() || widget->focusPolicy() == Qt::NoFocus);
        EXPECT_EQ(widget->objectName(), kControls[n].name);
        // A widget that takes focus by click alone gets through the loop above and fails only
        // here.
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
    }
}

TEST_F(FormLayout, TheWindowStartsReadyToAssemble) {
    open();
    EXPECT_TRUE(button("Assemble")->isEnabled());
    EXPECT_TRUE(button("resetProg")->isEnabled());
    EXPECT_FALSE(button("runProg")->isEnabled());
    EXPECT_FALSE(button("stepProg")->isEnabled());
    EXPECT_EQ(form->workbench().state(), RunState::notAssembled);
    EXPECT_TRUE(option(0)->isChecked());
    EXPECT_FALSE(option(1)->isChecked());
    EXPECT_FALSE(option(2)->isChecked());
    for (const char* name : {"regDisp", "flagDisp", "instructionDisp"}) {
        EXPECT_EQ(boxText(name), "") << name;
    }
    EXPECT_EQ(form->focusWidget(), pane());
}

TEST_F(FormLayout, AccessKeysClickTheButtonsAndSelectTheOptions) {
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // An access key clicks after a short animation of the button.
    QTest::keyClick(form.get(), Qt::Key_E, Qt::AltModifier);
    // The register box starts out empty, so this text shows that the Reset click has arrived. The
    // line end after the single 0 tells decimal from binary, where R0 has sixteen digits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxText("regDisp").startsWith("R0  0\r\n"); }));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return boxText("regDisp").startsWith("R0  0000000000000000\r\n"); }));
    EXPECT_TRUE(option(2)->isChecked());
}

TEST_F(FormLayout, TheSourceAndTheDisplaysUseAFixedPitchFace) {
    open();
    for (const char* name : {"progWin", "regDisp", "instructionDisp"}) {
        SCOPED_TRACE(name);
        const QFont font = child<QWidget>(name)->font();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
        EXPECT_EQ(font.families().value(0), "Courier New");
        // The family above is only what was requested; QFontInfo describes the font actually
        // matched, so a substitute passes as long as it is fixed pitch.
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
    EXPECT_FALSE(QFontInfo(child<QWidget>("flagDisp")->font()).fixedPitch());
}

} // namespace
} // namespace korin
