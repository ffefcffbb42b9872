#include "editor_fixture.h"
#include "ui/source_highlighter.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextLayout>

namespace korin {
namespace {

class Themes : public EditorTest {
protected:
    void TearDown() override {
        form.reset(); // gives the application its palette back
        EXPECT_FALSE(isDark(QApplication::palette()));
    }

    /// The colour of the status line's second row's text that stands out most from the
    /// background: its glyphs' cores.
    std::pair<QColor, QColor> noteTextAndBackground() const {
        const QImage shot = status()->grab().toImage();
        const QColor background = status()->palette().color(QPalette::Window);
        // Starting from the background, whose contrast with itself is 1, lets the first pixel that
        // differs take over. If no text is drawn the background is returned as the text, and the
        // caller's check for 4.5 fails.
        QColor strongest = background;
        for (int y = shot.height() / 2; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // Smoothed glyph edges are blends of text and background with a lower contrast, so
                // the maximum finds the text's own colour.
                if (contrastRatio(pixel, background) > contrastRatio(strongest, background)) {
                    strongest = pixel;
                }
            }
        }
        return {strongest, background};
    }
};

TEST_F(Themes, TheStatusLinesNoteIsReadableInBothThemes) {
    status()->setFileNote("Opened /home/student/a rather long name for a program.txt");
    // Light comes first because the window starts in it; the one key press in the second round
    // then switches to dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        if (dark) {
            key(Qt::Key_M, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return isDark(status()->palette()); }));
        }
        const auto [text, background] = noteTextAndBackground();
        EXPECT_GE(contrastRatio(text, background), 4.5) << text.name().toStdString();
    }
}

TEST_F(Themes, EveryMarkAndSyntaxColourIsReadableOnItsBackground) {
    // Both palettes are examined as values, so this test needs no switch of the window's theme.
    const std::array<QPalette, 2> palettes{QApplication::style()->standardPalette(), darkPalette()};
    for (const QPalette& palette : palettes) {
        const MarkColours& colours = markColours(palette);
        SCOPED_TRACE(isDark(palette));
        const QColor base = palette.color(QPalette::Base);
        const QColor text = palette.color(QPalette::Text);
        const QColor window = palette.color(QPalette::Window);
        for (const QColor& syntax : colours.syntax) {
            EXPECT_GE(contrastRatio(syntax, base), 4.5) << syntax.name().toStdString();
        }
        for (const QColor& tint :
             {colours.breakpointTint, colours.changeTint, colours.pcTint, colours.storeTint}) {
            // The tints lie behind the pane's ordinary text, so here the tint is the background
            // and the text colour stays the same.
            EXPECT_GE(contrastRatio(text, tint), 4.5) << tint.name().toStdString();
        }
        EXPECT_GE(contrastRatio(colours.errorText, window), 4.5);
        EXPECT_GE(contrastRatio(colours.note, window), 4.5);
        EXPECT_GE(contrastRatio(palette.color(QPalette::WindowText), window), 4.5);
        EXPECT_GE(contrastRatio(text, base), 4.5);
        // The selection's colours are the style's own in the light theme.
        EXPECT_TRUE(!isDark(palette) || contrastRatio(palette.color(QPalette::HighlightedText),
                                                      palette.color(QPalette::Highlight)) >= 4.5);
    }
}

TEST_F(Themes, TheToggleDarkensTheWindowButTheLcdKeepsTheMachinesGreys) {
    // A copy taken before the switch, to compare with after the second toggle.
    const QPalette light = QApplication::palette();
    auto* toggle = child<QCheckBox>("darkTheme");
    EXPECT_FALSE(toggle->isChecked()); // the desktop's scheme
    EXPECT_EQ(toggle->text(), "Dark the&me");
    // The store uses r1 as both value and address: 52 goes to address 52, which is pixel (52, 0)
    // in grey 52. Two steps carry out the mov and the str.
    pane()->setPlainText(" mov r1 #52\n str r1 r1\nend b end");
    click("Assemble");
    click("stepProg");
    click("stepProg");
    pane()->setFocus();

    key(Qt::Key_M, Qt::AltModifier);
    // The application's palette reaches the controls through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDark(child<QWidget>("regDisp")->palette()); }));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(isDark(pane()->palette()));
    // The pane's colours are the dark theme's, its selection shows without the focus.
    const QTextBlock first = pane()->document()->firstBlock();
    const QColor mnemonic = first.layout()->formats().value(0).format.foreground().color();
    EXPECT_EQ(mnemonic, markColours(darkPalette()).syntaxColour(SyntaxKind::mnemonic));
    EXPECT_EQ(SourceHighlighter::colourOf(SyntaxKind::mnemonic), mnemonic);
    EXPECT_EQ(pane()->palette().color(QPalette::Inactive, QPalette::Highlight),
              pane()->palette().color(QPalette::Active, QPalette::Highlight));
    // The changed lines of the registers are tinted in the dark tint.
    bool darkTint = false;
    // Other selections may be in the list too, so one with the dark change tint is enough.
    for (const QTextEdit::ExtraSelection& tint :
         child<QPlainTextEdit>("regDisp")->extraSelections()) {
        darkTint =
            darkTint || tint.format.background().color() == markColours(darkPalette()).changeTint;
    }
    EXPECT_TRUE(darkTint);
    // The LCD: grey 52 where the word stored, the cleared white elsewhere.
    const QImage lcd = child<QWidget>("Picture1")->grab().toImage();
    // The stored grey must be exact in the dark theme as well: the LCD shows the machine's memory,
    // not the palette.
    EXPECT_EQ(lcd.pixelColor(52, 0), QColor(52, 52, 52));
    EXPECT_EQ(lcd.pixelColor(53, 0), QColor(255, 255, 255));

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isDark(child<QWidget>("regDisp")->palette()); }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
    EXPECT_EQ(first.layout()->formats().value(0).format.foreground().color(),
              markColours(light).syntaxColour(SyntaxKind::mnemonic));
}

TEST_F(Themes, TheBaseOptionsAndTheToggleFollowTheThemeAtEveryZoom) {
    // The strongest contrast of a control's label, right of its circle or box, with the window's
    // background.
    const auto labelContrast = [&](QWidget* control) {
        QStyleOptionButton look;
        look.initFrom(control);
        const bool option = qobject_cast<QRadioButton*>(control) != nullptr;
        const QRect label = control->style()->subElementRect(
            option ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &look, control);
        // As the window shows it.
        const QImage shot =
            form->grab(QRect(control->mapTo(form.get(), label.topLeft()), label.size())).toImage();
        const QColor background = form->palette().color(QPalette::Window);
        double strongest = 1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                strongest = std::max(strongest, contrastRatio(shot.pixelColor(x, y), background));
            }
        }
        return strongest;
    };
    for (const int zoomIns : {0, 4}) {
        SCOPED_TRACE(zoomIns);
        for (int n = 0; n < zoomIns; ++n) {
            key(Qt::Key_Equal, Qt::ControlModifier);
        }
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark);
            key(Qt::Key_M, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return isDark(form->palette()) == dark; }));
            QCoreApplication::processEvents();
            for (QWidget* control :
                 {static_cast<QWidget*>(option(0)), static_cast<QWidget*>(option(1)),
                  static_cast<QWidget*>(option(2)), child<QWidget>("darkTheme")}) {
                SCOPED_TRACE(control->objectName().toStdString());
                EXPECT_GE(labelContrast(control), 4.5);
                EXPECT_LE(control->sizeHint().width(), control->width()); // the caption whole
                const QPalette& colours = control->palette();
                EXPECT_EQ(colours.color(QPalette::Window).lightness() <
                              colours.color(QPalette::WindowText).lightness(),
                          dark);
            }
        }
        key(Qt::Key_0, Qt::ControlModifier);
    }
}

} // namespace
} // namespace korin
