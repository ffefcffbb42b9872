#include "ui/program_view.h"

#include "debug/view_rows.h"
#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/table_rows.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QHeaderView>

namespace korin {

ProgramModel::ProgramModel(Debugger& debugger, std::function<QString(int)> lineText,
                           QObject* parent)
    : QAbstractTableModel(parent), debugger_(debugger), lineText_(std::move(lineText)) {}

int ProgramModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ProgramModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ProgramModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) {
        return {};
    }
    const Machine& machine = debugger_.emulator().machine();
    if (role == Qt::BackgroundRole) {
        return index.row() == pcRow() ? QVariant(markColours(QGuiApplication::palette()).pcTint)
                                      : QVariant();
    }
    if (index.column() == markColumn) {
        // The breakpoint of the line the word belongs to in the pane, which edits may have
        // moved since the assembly.
        const int paneLine = debugger_.breakpoints().lineOf(index.row());
        const bool marked = paneLine > 0 && debugger_.breakpoints().has(paneLine);
        if (role == Qt::DisplayRole) {
            return marked ? QString(QChar(0x25CF)) : QString();
        }
        if (role == Qt::ForegroundRole) {
            return markColours(QGuiApplication::palette()).breakpoint;
        }
        if (role == Qt::TextAlignmentRole) {
            return Qt::AlignCenter;
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const ProgramRow row = programRow(machine, index.row(), debugger_.base(), debugger_.labels());
    switch (index.column()) {
    case addressColumn:
        return QString::fromStdString(row.address);
    case wordColumn:
        return QString::fromStdString(row.word);
    case instructionColumn:
        return QString::fromStdString(row.instruction);
    case lineColumn:
        return row.line > 0 ? QVariant(row.line) : QVariant();
    case sourceColumn:
        return row.line > 0 ? lineText_(row.line) : QString();
    default:
        return {};
    }
}

QVariant ProgramModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kTitles[] = {"", "Address", "Word", "Disassembly", "Line", "Source"};
    return section >= 0 && section < kColumns ? QString(kTitles[section]) : QString();
}

int ProgramModel::pcRow() const {
    const int address = debugger_.emulator().machine().pcAddress();
    // With 3 rows, address 2 gives row 2 and address 3 gives -1, which equals no row, so data()
    // tints nothing.
    return address < rows_ ? address : -1;
}

void ProgramModel::refresh() {
    // Without rows there is no last cell to name in the signal.
    if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, kColumns - 1));
    }
}

void ProgramModel::reset() {
    beginResetModel();
    // The count may change only between the begin and end calls, which make the view drop its old
    // indexes.
    rows_ = std::clamp(debugger_.wordCount(), 0, kProgramWords);
    endResetModel();
}

ProgramView::ProgramView(Debugger& debugger, std::function<QString(int)> lineText, QWidget* parent)
    : QTableView(parent), debugger_(debugger),
      model_(new ProgramModel(debugger, std::move(lineText), this)) {
    setObjectName("programView");
    setModel(model_);
    // The mark, address, word, instruction and line columns; the source takes the rest.
    setUpRows(this, {18, 70, 110, 130, 40});
    setToolTip("Double-click a row, or press F9 on its source line, to toggle its breakpoint");
    describe(this, "Program",
             "Each word of the assembled program: address, word, instruction and source line; "
             "the row at PC is highlighted");

    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The row's line as the pane shows it now.
        debugger_.toggleBreakpoint(debugger_.breakpoints().lineOf(index.row()));
    });
    connect(&debugger, &Debugger::programChanged, model_, &ProgramModel::reset);
    connect(&debugger, &Debugger::breakpointsChanged, model_, &ProgramModel::refresh);
    connect(&debugger, &Debugger::stopped, this, &ProgramView::follow);
    connect(&debugger, &Debugger::baseChanged, model_, &ProgramModel::refresh);
}

// Repaints every row first, because the tint leaves one row and enters another. When PC is outside
// the program the view stays where it was scrolled.
void ProgramView::follow() {
    model_->refresh();
    if (const int row = model_->pcRow(); row >= 0) {
        scrollTo(model_->index(row, ProgramModel::addressColumn));
    }
}

} // namespace korin
