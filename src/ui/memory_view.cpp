#include "ui/memory_view.h"

#include "debug/view_rows.h"
#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/source_text.h"
#include "ui/table_rows.h"
#include "ui/theme.h"
#include "ui/value_forms.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace korin {
MemoryModel::MemoryModel(Debugger& debugger, QObject* parent)
    : QAbstractTableModel(parent), debugger_(debugger) {}

int MemoryModel::rowCount(const QModelIndex& parent) const {
    // Only the invalid root index has rows; a valid parent is a cell, and cells of a table have no
    // children.
    return parent.isValid() ? 0 : kRows;
}

int MemoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::BackgroundRole) {
        return changed_ == index.row() ? QVariant(markColours(QGuiApplication::palette()).storeTint)
                                       : QVariant();
    }
    const Emulator& emulator = debugger_.emulator();
    const auto address = static_cast<Word>(index.row());
    if (role == Qt::ToolTipRole) {
        // The word in every form; a double-click gives another one at step 0.
        return QString("[%1] %2")
            .arg(index.row())
            .arg(valueForms(emulator.machine().dataMem[address]));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const MemoryRow row = memoryRow(address, emulator.machine().dataMem[address],
                                    emulator.lcd().load(address), debugger_.base());
    switch (index.column()) {
    case addressColumn:
        return QString::fromStdString(row.address);
    case valueColumn:
        return QString::fromStdString(row.value);
    case greyColumn:
        return QString::fromStdString(row.grey);
    default:
        return {};
    }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kTitles[] = {"Address", "Value", "LCD grey"};
    // The range check keeps a section outside the three titles from reading past the array.
    return section >= 0 && section < kColumns ? QString(kTitles[section]) : QString();
}

void MemoryModel::refresh() {
    // Cleared first, so that the tint of an earlier stop does not remain when the last word stored
    // nothing.
    changed_.reset();
    if (const std::optional<Word> stored = debugger_.history().lastWordStore()) {
        changed_ = *stored;
    }
    // The model keeps no old values to compare with, so it reports the full range; the table then
    // asks again for the cells it shows.
    emit dataChanged(index(0, 0), index(kRows - 1, kColumns - 1));
}

MemoryView::MemoryView(Debugger& debugger, QWidget* parent)
    : QWidget(parent), model_(new MemoryModel(debugger, this)), goTo_(new QLineEdit(this)),
      problem_(new QLabel(this)), table_(new QTableView(this)) {
    setObjectName("memoryView");
    goTo_->setObjectName("memoryGoTo");
    goTo_->setPlaceholderText("address");
    goTo_->setToolTip("An address in any literal form: 4096, &1000, %1000000000000, 1<<12");
    problem_->setObjectName("memoryGoToProblem");
    table_->setObjectName("memoryTable");
    describe(goTo_, "Go to address", "Shows the row of an address given in any literal form");
    describe(problem_, "Address problem", "Why the address to go to was not understood");
    describe(table_, "Memory",
             "Every data address with its value and LCD grey level; the rows the last word "
             "changed are tinted. At step 0, a double-click or Enter gives a row's word");
    table_->setModel(model_);
    // The address and value columns; the grey level takes the rest.
    setUpRows(table_, {130, 130});

    auto* field = new QHBoxLayout;
    auto* label = new QLabel("Go to", this);
    label->setBuddy(goTo_);
    field->addWidget(label);
    field->addWidget(goTo_);
    field->addWidget(problem_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addWidget(table_);

    connect(goTo_, &QLineEdit::returnPressed, this, &MemoryView::goTo);
    connect(&debugger, &Debugger::stopped, model_, &MemoryModel::refresh);
    connect(&debugger, &Debugger::baseChanged, model_, &MemoryModel::refresh);
}

void MemoryView::goTo() {
    const std::optional<Word> address = parseAddress(toWindows1252(goTo_->text()).toStdString());
    if (!address) {
        // The text stays in the field to be corrected.
        problem_->setText(QString("\"%1\" is no address").arg(goTo_->text()));
        return;
    }
    // Removes the complaint about an earlier entry once an address is understood.
    problem_->clear();
    // An address of 4096 selects row 4096, which then scrolls to the top of the table.
    const QModelIndex row = model_->index(*address, MemoryModel::addressColumn);
    table_->setCurrentIndex(row);
    table_->scrollTo(row, QAbstractItemView::PositionAtTop);
}

} // namespace korin
