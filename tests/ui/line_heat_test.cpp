#include "form_fixture.h"
#include "ui/line_heat.h"
#include "ui/source_editor.h"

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

    /// The background of source line n's heat tint, if it has one.
    std::optional<QColor> heatOf(int n) const {
        for (const QTextEdit::ExtraSelection& tint : editor()->extraSelections()) {
            if (tint.format.hasProperty(LineHeat::kHeatProperty) &&
                tint.cursor.blockNumber() + 1 == n) {
                return tint.format.background().color();
            }
        }
        return std::nullopt;
    }

    /// The tool tip the mouse brings up, moved onto source line n in the margin.
    QString hover(int n) const {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QTextBlock block = pane()->document()->findBlockByNumber(n - 1);
        const QRect line = pane()->cursorRect(QTextCursor(block));
        const QPoint global = pane()->viewport()->mapToGlobal(line.center());
        QWidget* margin = editor()->margin();
        QTest::mouseMove(margin, QPoint(margin->width() / 2, margin->mapFromGlobal(global).y()));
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
    // mov once; add, str twice; b once: the hottest two share the strongest tint.
    ASSERT_TRUE(heatOf(1) && heatOf(2) && heatOf(4));
    EXPECT_EQ(*heatOf(1), *heatOf(4));
    EXPECT_NE(*heatOf(1), *heatOf(2));
    EXPECT_EQ(hover(2), "Ran 2 times");
    EXPECT_EQ(hover(1), "Ran once");
    key(Qt::Key_F8); // Step Back: the str has run once
    EXPECT_EQ(hover(3), "Ran once");
    // Reset and the next assembly start the counts again.
    key(Qt::Key_F12);
    EXPECT_EQ(heatOf(1), std::nullopt);
    EXPECT_EQ(hover(1), "");
}

} // namespace
} // namespace korin
