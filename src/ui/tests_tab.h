#pragma once

#include "grading/grader.h"
#include "grading/test_file.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace korin {

class LcdDiffView;
class SidePanel;

/// The "Tests" tab of the side panel: a test file (the document's, found beside it with the same
/// name and ".toml", an example's, or one loaded with "Load Tests..."), its cases run on the
/// pane's program by the grader korin-cli test uses, and a row per case with its points and what
/// differed, long lines wrapped; the difference picture of a wrong LCD below, beside the LCD the
/// run left. A double-click on a case asks to travel to the step where its run ended and leaves
/// its details open.
class TestsTab : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Tests";

    /// `source` gives the pane's program as Assemble saves it (Windows-1252, CR LF) and its
    /// name for the reports.
    using Source = std::function<std::pair<std::string, QString>()>;

    TestsTab(SidePanel* panel, Source source);

    /// Reads a test file and shows its cases, not yet run; false after a line in the tab that
    /// says why it cannot be used.
    bool loadTests(const QString& file);
    /// Takes the test file that belongs to a document (empty: none) or to an example.
    void findTestsFor(const QString& document);
    void findTestsForExample(const QString& name);

    /// Runs every case on the pane's program.
    void runTests();

    const std::optional<TestFile>& tests() const { return tests_; }
    const std::vector<CaseResult>& results() const { return results_; }

signals:
    /// The user asked to see the end of case `index`'s run in the window.
    void travelRequested(int index);

private:
    void show(const QString& note);
    void showCase(QTreeWidgetItem* item);

    Source source_;
    QString file_;
    std::optional<TestFile> tests_;
    std::vector<CaseResult> results_;
    QLabel* fileLabel_;
    QPushButton* load_;
    QPushButton* run_;
    QTreeWidget* list_;
    QLabel* summary_;
    LcdDiffView* picture_;
    QScrollArea* pictures_;
    /// The LCD each case's run left, for the cases with a difference picture.
    std::vector<std::optional<QImage>> actuals_;
};

} // namespace korin
