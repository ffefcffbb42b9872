#include "form_fixture.h"
#include "ui/breakpoint_marks.h"
#include "ui/line_heat.h"
#include "ui/source_editor.h"
#include "ui/theme.h"

#include <QApplication>
#include <QStyle>
#include <QTextBlock>
#include <QToolTip>

namespace korin {
namespace {

constexpr const char* kLoop = " mov r1 #0\nloop add r1 r1 #1\n str r1 r1\n b loop";

class LineHeatTest : public FormTest {
protected:
    void SetUp() override {
        open();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void key(Qt::Key key) const { QTest::keyClick(form->windowHandle(), key); }

    SourceEditor* editor() const { return static_cast<SourceEditor*>(pane()); }

    /// The heat of source line n's tint, and the colour of its bar in the margin, if it ran.
    std::optional<std::pair<int, QColor>> heatOf(int n) const {
        for (const QTextEdit::ExtraSelection& tint : editor()->extraSelections()) {
            if (tint.format.hasProperty(LineHeat::kHeatProperty) &&
                tint.cursor.blockNumber() + 1 == n) {
                const QImage margin = editor()->margin()->grab().toImage();
                const QPoint at(BreakpointMarks::kWidth + LineHeat::kWidth / 2, lineCentre(n).y());
                return std::pair{tint.format.property(LineHeat::kHeatProperty).toInt(),
                                 margin.pixelColor(at * margin.devicePixelRatio())};
            }
        }
        return std::nullopt;
    }

    /// The centre of source line n in the margin's coordinates.
    QPoint lineCentre(int n) const {
        const QTextBlock block = pane()->document()->findBlockByNumber(n - 1);
        const QPoint inText = pane()->cursorRect(QTextCursor(block)).center();
        QWidget* margin = editor()->margin();
        return {margin->width() / 2,
                margin->mapFromGlobal(pane()->viewport()->mapToGlobal(inText)).y()};
    }

    /// The tool tip the mouse brings up, moved onto source line n in the margin.
    QString hover(int n) const {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QTest::mouseMove(editor()->margin(), lineCentre(n));
        static_cast<void>(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(LineHeatTest, LinesThatRanAreTintedByHeatAndTellTheirCountUnderTheMouse) {
    assemble(kLoop);
    EXPECT_EQ(heatOf(2), std::nullopt);
    for (int n = 0; n < 6; ++n) {
        key(Qt::Key_F7);
    }
    // mov once; add, str twice; b once: the coolest and the hottest bars.
    const QPalette palette = pane()->palette();
    for (const auto& [line, heat] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 5}, {3, 5}, {4, 1}}) {
        EXPECT_EQ(heatOf(line), std::pair(heat, heatBar(palette, heat))) << line;
    }
    EXPECT_EQ(hover(2), "Ran 2 times");
    EXPECT_EQ(hover(1), "Ran once");
    key(Qt::Key_F8); // Step Back: the str has run once
    EXPECT_EQ(hover(3), "Ran once");
    // Reset and the next assembly start the counts again.
    key(Qt::Key_F12);
    EXPECT_EQ(heatOf(1), std::nullopt);
    EXPECT_EQ(hover(1), "");
}

TEST(LineHeatColours, EverySyntaxColourStaysReadableOnTheTintAndTheBarsGoFromCoolToHot) {
    for (const QPalette& palette : {QApplication::style()->standardPalette(), darkPalette()}) {
        SCOPED_TRACE(isDark(palette));
        const QColor tint = heatTint(palette);
        EXPECT_NE(tint, palette.color(QPalette::Base));
        EXPECT_GE(contrastRatio(palette.color(QPalette::Text), tint), 4.5);
        for (const QColor& syntax : markColours(palette).syntax) {
            EXPECT_GE(contrastRatio(syntax, tint), 4.5) << syntax.name().toStdString();
        }
        // Each heat stands further from the margin than the one below it.
        const QColor margin = palette.color(QPalette::Window);
        for (int heat = 2; heat <= kHeatLevels; ++heat) {
            EXPECT_GT(contrastRatio(heatBar(palette, heat), margin),
                      contrastRatio(heatBar(palette, heat - 1), margin))
                << heat;
        }
    }
}

} // namespace
} // namespace korin
