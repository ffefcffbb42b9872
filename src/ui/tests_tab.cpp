#include "ui/tests_tab.h"

#include "grading/grade_report.h"
#include "grading/inputs.h"
#include "ui/control_descriptions.h"
#include "ui/lcd_diff_view.h"
#include "ui/side_panel.h"
#include "ui/window_button.h"
#include "workbench/workbench.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korin {
namespace {

// The leading ':' marks a Qt resource. show() and the load dialog tell an example from a file on
// disk by it.
constexpr const char* kExamples = ":/examples";

/// The pixels of an LCD image: PNG or whatever else the toolkit reads, in greys.
std::variant<LcdPixels, Diagnostic> loadImage(const std::filesystem::path& file) {
    const QString path = QFile::decodeName(file.string().c_str());
    QImage image;
    if (!image.load(path)) {
        return Diagnostic{DiagnosticKind::badContent, file.string(), 0,
                          "not an image the window can read"};
    }
    // The size is checked before any pixel is copied, so an image that is returned has exactly
    // kPixelCount values.
    if (image.size() != QSize(LcdSurface::kWidth, LcdSurface::kWidth)) {
        return Diagnostic{DiagnosticKind::badContent, file.string(), 0, "not 256 x 256 pixels"};
    }
    // One byte per pixel from here on, whatever depth or colours the file had.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    LcdPixels pixels;
    pixels.reserve(LcdSurface::kPixelCount);
    // Copied line by line, because QImage may pad its scan lines.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        pixels.insert(pixels.end(), row, row + image.width());
    }
    return pixels;
}

/// Rows as tall as their wrapped text at the list's width (the tree's own row heights take one
/// line whatever the wrapping).
class WrappedRows : public QStyledItemDelegate {
public:
    explicit WrappedRows(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {
        connect(list->header(), &QHeaderView::sectionResized, list, &QTreeView::doItemsLayout);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem look = option;
        initStyleOption(&look, index);
        int depth = 1;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
            ++depth;
        }
        const int margin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int width =
            std::max(list_->header()->sectionSize(0) - depth * list_->indentation() - margin, 1);
        const QRect text =
            look.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, look.text);
        const QSize own = QStyledItemDelegate::sizeHint(option, index);
        return {own.width(), std::max(own.height(), text.height() + 2)};
    }

private:
    QTreeWidget* list_;
};

/// The LCD a case's run leaves, run again as the grader runs it: the program assembled, the
/// case's inputs given, up to its steps run.
std::optional<QImage> caseLcd(const std::string& source, const TestCase& test) {
    Workbench scratch;
    if (scratch.assemble(source).error) {
        return std::nullopt;
    }
    applyInputs(test.given, scratch.emulator());
    scratch.restartHistory();
    scratch.runCase(test.steps);
    return QImage(scratch.lcd().data(), LcdSurface::kWidth, LcdSurface::kHeight, LcdSurface::kWidth,
                  QImage::Format_Grayscale8)
        .copy();
}

} // namespace

TestsTab::TestsTab(SidePanel* panel, Source source)
    : QWidget(panel), source_(std::move(source)), fileLabel_(new QLabel(this)),
      load_(makeWindowButton(this, "loadTests", "Load Tests...")),
      run_(makeWindowButton(this, "runTests", "Run Tests")), list_(new QTreeWidget(this)),
      summary_(new QLabel(this)), picture_(new LcdDiffView(this)),
      pictures_(new QScrollArea(this)) {
    setObjectName("testsTab");
    fileLabel_->setObjectName("testsFile");
    fileLabel_->setWordWrap(true);
    list_->setObjectName("testResults");
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(true);
    // A double-click travels; the case's details stay open.
    list_->setExpandsOnDoubleClick(false);
    // The lines as korin-cli test writes them, wrapped rather than cut.
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->header()->setSectionResizeMode(QHeaderView::Stretch);
    list_->setItemDelegate(new WrappedRows(list_));
    summary_->setObjectName("testsSummary");
    picture_->setObjectName("testDiff");
    describe(load_, "Load tests", "Reads a test file of cases to run on the program");
    describe(run_, "Run tests",
             "Runs every case of the test file on the program in the source pane");
    describe(list_, "Test results",
             "Each case with its points and what differed; a double-click shows where its run "
             "ended");
    describe(picture_, "LCD difference",
             "The expected LCD with every pixel that differs marked in red, beside the LCD the "
             "run left, and both magnified around the first difference");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load_);
    buttons->addWidget(run_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(fileLabel_);
    column->addLayout(buttons);
    column->addWidget(list_, 1);
    column->addWidget(summary_);
    // The pictures as tall as their width needs, scrolled where the tab is shorter.
    pictures_->setObjectName("testDiffArea");
    pictures_->setFrameShape(QFrame::NoFrame);
    pictures_->setWidgetResizable(true);
    pictures_->setFocusPolicy(Qt::NoFocus); // nothing in it takes keys; the wheel scrolls it
    pictures_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pictures_->setWidget(picture_);
    pictures_->hide();
    column->addWidget(pictures_, 2);
    panel->addTab(this, kTitle);
    show({});

    connect(load_, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, "Load Tests", file_.startsWith(':') ? QString() : QFileInfo(file_).absolutePath(),
            "Test files (*.toml);;All files (*)");
        if (!file.isEmpty()) {
            loadTests(file);
        }
    });
    connect(run_, &QPushButton::clicked, this, &TestsTab::runTests);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showCase(item); });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The case's row, also from one of its lines.
        QTreeWidgetItem* row = item->parent() != nullptr ? item->parent() : item;
        emit travelRequested(list_->indexOfTopLevelItem(row));
    });
}

bool TestsTab::loadTests(const QString& file) {
    QFile input(file);
    results_.clear();
    actuals_.clear();
    tests_.reset();
    file_ = file;
    if (!input.open(QIODevice::ReadOnly)) {
        show("Cannot read " + QDir::toNativeSeparators(file) + ": " + input.errorString());
        return false;
    }
    const QByteArray bytes = input.readAll();
    std::variant<TestFile, Diagnostic> parsed =
        parseTestFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      std::filesystem::path(QFile::encodeName(file).toStdString()), loadImage);
    if (const auto* failure = std::get_if<Diagnostic>(&parsed)) {
        show(QString::fromStdString(diagnosticText(*failure)));
        return false;
    }
    tests_ = std::get<TestFile>(std::move(parsed));
    show({});
    return true;
}

void TestsTab::findTestsFor(const QString& document) {
    const QFileInfo info(document);
    // Only the last suffix is replaced: "lab.v2.asm" looks for "lab.v2.toml" in the same folder.
    // Without such a file the tab keeps what it has.
    const QString tests = info.absoluteDir().filePath(info.completeBaseName() + ".toml");
    if (!document.isEmpty() && QFile::exists(tests)) {
        loadTests(tests);
    }
}

void TestsTab::findTestsForExample(const QString& name) {
    const QString tests = QDir(kExamples).filePath(name + ".toml");
    if (QFile::exists(tests)) {
        loadTests(tests);
    }
}

void TestsTab::runTests() {
    if (!tests_) {
        return;
    }
    auto [bytes, name] = source_();
    const Submission submission{name.toStdString(), Program(std::move(bytes))};
    std::vector<SourceResult> graded =
        grade({&submission, 1}, *tests_, GradeOptions{.lcdDiffs = true, .threads = 1});
    results_ = std::move(graded.front().cases);
    actuals_.assign(results_.size(), std::nullopt);
    const std::string program = source_().first;
    for (std::size_t n = 0; n < results_.size(); ++n) {
        if (results_[n].lcdDiff) {
            actuals_[n] = caseLcd(program, tests_->cases[n]);
        }
    }
    show({});
}

void TestsTab::show(const QString& note) {
    const QString shown = file_.startsWith(':') ? "Example " + QFileInfo(file_).fileName()
                                                : QDir::toNativeSeparators(file_);
    fileLabel_->setText(!note.isEmpty()   ? note
                        : file_.isEmpty() ? QString("No test file: load one")
                                          : "Tests: " + shown);
    run_->setEnabled(tests_.has_value());
    list_->clear();
    pictures_->hide();
    if (!tests_) {
        summary_->clear();
        return;
    }
    int passed = 0;
    for (std::size_t n = 0; n < tests_->cases.size(); ++n) {
        auto* row = new QTreeWidgetItem(list_);
        if (n >= results_.size()) {
            row->setText(0, QString::fromStdString(tests_->cases[n].name) + " (not run)");
            continue;
        }
        const CaseResult& result = results_[n];
        passed += result.passed ? 1 : 0;
        // As korin-cli test's text report has it.
        const CaseText text = caseText(result);
        row->setText(0, QString::fromStdString(text.line));
        for (const std::string& detail : text.details) {
            new QTreeWidgetItem(row, {QString::fromStdString(detail)});
        }
        row->setExpanded(true);
    }
    summary_->setText(results_.empty() ? QString("Run the tests to see which cases pass")
                                       : QString("%1 passed, %2 failed")
                                             .arg(passed)
                                             .arg(static_cast<int>(results_.size()) - passed));
}

void TestsTab::showCase(QTreeWidgetItem* item) {
    pictures_->hide();
    if (item == nullptr) {
        return;
    }
    QTreeWidgetItem* row = item->parent() != nullptr ? item->parent() : item;
    const auto index = static_cast<std::size_t>(list_->indexOfTopLevelItem(row));
    if (index >= results_.size() || !results_[index].lcdDiff) {
        return;
    }
    const LcdDiffImage& diff = *results_[index].lcdDiff;
    const QImage image(diff.rgb.data(), LcdSurface::kWidth, LcdSurface::kWidth,
                       3 * LcdSurface::kWidth, QImage::Format_RGB888);
    picture_->showDiff(image.copy(), actuals_[index]);
    pictures_->show();
}

} // namespace korin
