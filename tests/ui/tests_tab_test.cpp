#include "editor_fixture.h"
#include "ui/examples_list.h"
#include "ui/lcd_diff_view.h"
#include "ui/tests_tab.h"
#include "ui/theme.h"
#include "ui/zoom.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>

namespace korin {
namespace {

class TestsInTheWindow : public EditorTest {
protected:
    /// Loads an example through the Help tab, as a student does.
    void loadExample(const QString& name) {
        key(Qt::Key_F1);
        auto* list = child<QListWidget>("examplesList");
        list->setFocus();
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
        key(Qt::Key_Return);
    }

    /// The Tests tab's rows, a case's line followed by its failures indented.
    QStringList rows() const {
        QStringList lines;
        auto* list = child<QTreeWidget>("testResults");
        for (int n = 0; n < list->topLevelItemCount(); ++n) {
            const QTreeWidgetItem* row = list->topLevelItem(n);
            lines += row->text(0);
            for (int m = 0; m < row->childCount(); ++m) {
                lines += "    " + row->child(m)->text(0);
            }
        }
        return lines;
    }

    /// korin-cli test's text report on `source` for `tests`, without the source's name and
    /// the closing count.
    static QStringList cliReport(const QString& source, const QString& tests) {
        QProcess cli;
        cli.start(KORIN_CLI, {"test", source, "--tests", tests, "--report", "text"});
        EXPECT_TRUE(cli.waitForFinished());
        QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n');
        lines.removeAll("");
        lines.removeLast(); // "N passed, N failed"
        for (QString& line : lines) {
            line.replace(source + ": ", "");
        }
        return lines;
    }

    void runTests() {
        auto* panel = child<QTabWidget>("sidePanel");
        panel->setCurrentWidget(child<QWidget>("testsTab"));
        click("runTests");
    }
};

TEST_F(TestsInTheWindow, EveryExamplesCasesGiveWhatKorinCliReports) {
    const QDir examples(KORIN_EXAMPLES);
    for (const QString& file : examples.entryList({"*.toml"})) {
        const QString name = QFileInfo(file).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        boxes.answerWith(QMessageBox::Discard);
        loadExample(name);
        EXPECT_EQ(child<QLabel>("testsFile")->text(), "Tests: Example " + name + ".toml");
        runTests();
        const QStringList report =
            cliReport(examples.filePath(name + ".txt"), examples.filePath(file));
        ASSERT_FALSE(report.isEmpty());
        EXPECT_EQ(rows(), report);
        EXPECT_TRUE(child<QLabel>("testsSummary")->text().endsWith(" 0 failed"));
    }
}

TEST_F(TestsInTheWindow, AFailedCaseShowsWhatDifferedAndADoubleClickTravelsToItsEnd) {
    loadExample("line");
    // The step becomes 256 in place of 257: the line runs down the first column.
    QTextCursor third(pane()->document()->findBlockByNumber(2));
    third.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    pane()->setTextCursor(third);
    pane()->setFocus();
    QTest::keyClicks(pane(), "        mov r3 #0");
    runTests();
    QFile broken(filePath("broken.txt"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(SourceFile::bytesOf(paneText()));
    broken.close();
    EXPECT_EQ(rows(),
              cliReport(filePath("broken.txt"), QDir(KORIN_EXAMPLES).filePath("line.toml")));
    EXPECT_TRUE(rows().value(0).startsWith("FAIL draws the diagonal"));
    EXPECT_EQ(child<QLabel>("testsSummary")->text(), "0 passed, 1 failed");

    // The case selected shows the difference picture, the pixels that differ in red.
    auto* list = child<QTreeWidget>("testResults");
    QTreeWidgetItem* row = list->topLevelItem(0);
    const QRect place = list->visualItemRect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    auto* picture = child<QLabel>("testDiff");
    ASSERT_TRUE(picture->isVisible());
    const QImage diff = picture->pixmap().toImage();
    EXPECT_EQ(diff.pixelColor(0, 1), QColor(255, 0, 0)); // expected white, painted black

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, place.center());
    // The machine where the case's run ended: in its end loop, r1 past the last row.
    EXPECT_EQ(form->workbench().machine().lineAtPC(), 8);
    EXPECT_EQ(form->workbench().machine().reg(2), 256);
    EXPECT_GT(form->workbench().position(), 500U);
    EXPECT_EQ(boxText("regDisp").split("\r\n").value(2), "R2  256");
    // And back from there, step by step.
    click("stepBack");
    EXPECT_EQ(form->workbench().position(), form->workbench().length() - 1);
}

TEST_F(TestsInTheWindow, TheDifferenceShowsExpectedBesideActualMagnifiedAndTheDetailsWhole) {
    // The window as laid out, its panel at its narrowest.
    form->setWindowState(Qt::WindowNoState);
    form->resize(Zoom::kLayoutSize);
    loadExample("line");
    QTextCursor third(pane()->document()->findBlockByNumber(2));
    third.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    pane()->setTextCursor(third);
    pane()->setFocus();
    QTest::keyClicks(pane(), "        mov r3 #0"); // the line runs down the first column
    runTests();
    auto* list = child<QTreeWidget>("testResults");
    QTreeWidgetItem* row = list->topLevelItem(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());

    // The expected picture with its differences in red beside the LCD the run left, each
    // captioned, and both again around the first difference (column 0, row 1), magnified.
    auto* view = child<LcdDiffView>("testDiff");
    ASSERT_TRUE(view->isVisible());
    const LcdDiffView::Places at = view->places();
    EXPECT_EQ(at.actual.top(), at.expected.top());
    EXPECT_GT(at.actual.left(), at.expected.right());
    EXPECT_TRUE(view->rect().contains(at.actual) && view->rect().contains(at.actualCloseUp));
    EXPECT_GE(view->closeUpFactor(), 4);
    EXPECT_EQ(view->closeUpArea().topLeft(), QPoint(0, 0));
    const QImage shot = view->grab().toImage();
    const int factor = view->closeUpFactor();
    const auto closeUp = [&](const QRect& place, int x, int y) {
        return shot.pixelColor(place.left() + x * factor + factor / 2,
                               place.top() + y * factor + factor / 2);
    };
    EXPECT_EQ(closeUp(at.expectedCloseUp, 0, 1), QColor(255, 0, 0));
    EXPECT_EQ(closeUp(at.actualCloseUp, 0, 1), QColor(0, 0, 0));     // painted black
    EXPECT_EQ(closeUp(at.expectedCloseUp, 1, 1), QColor(255, 0, 0)); // the diagonal, missing
    EXPECT_EQ(closeUp(at.actualCloseUp, 1, 1), QColor(255, 255, 255));
    EXPECT_EQ(closeUp(at.expectedCloseUp, 2, 1), QColor(255, 255, 255));
    EXPECT_EQ(closeUp(at.actualCloseUp, 2, 1), QColor(255, 255, 255));
    // The captions stand above their pictures, in the window's text colour.
    const QColor background = view->palette().color(QPalette::Window);
    for (const QRect& picture : {at.expected, at.actual}) {
        bool captioned = false;
        for (int y = 0; y < picture.top() && !captioned; ++y) {
            for (int x = picture.left(); x < picture.left() + 40 && !captioned; ++x) {
                captioned = contrastRatio(shot.pixelColor(x, y), background) > 4.5;
            }
        }
        EXPECT_TRUE(captioned);
    }

    // A double-click travels and leaves the case's details open.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    EXPECT_EQ(form->workbench().machine().lineAtPC(), 8);
    EXPECT_TRUE(row->isExpanded());

    // Every line shows whole: one longer than the list is wide wraps onto more rows.
    QCoreApplication::processEvents();
    bool wrapped = false;
    for (int n = 0; n < row->childCount(); ++n) {
        const QTreeWidgetItem* detail = row->child(n);
        const QRect place = list->visualItemRect(detail);
        const int width = list->fontMetrics().horizontalAdvance(detail->text(0));
        SCOPED_TRACE(detail->text(0).toStdString());
        EXPECT_LE(place.right(), list->viewport()->width());
        const int rows = (width + place.width() - 1) / std::max(place.width(), 1);
        EXPECT_GE(place.height(), std::min(rows, 2) * list->fontMetrics().height());
        wrapped = wrapped || rows > 1;
    }
    EXPECT_TRUE(wrapped); // the lcd line is longer than the tab is wide
}

} // namespace
} // namespace korin
