#include "ui/breakpoints_tab.h"

#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/side_panel.h"
#include "ui/source_text.h"
#include "ui/table_rows.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korin {
namespace {

QLabel* makeNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

/// Puts a text into a cell, in the item there when there is one: the cell may be the one whose
/// edit is being handled.
QTableWidgetItem* setCell(QTableWidget* table, int row, int column, const QString& text,
                          bool editable) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        if (!editable) {
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
        table->setItem(row, column, item);
    }
    item->setText(text);
    return item;
}

std::string machineString(const QString& text) {
    return toWindows1252(text.trimmed()).toStdString();
}

} // namespace

BreakpointsTab::BreakpointsTab(Debugger& debugger, SidePanel* panel)
    : QWidget(panel), debugger_(debugger), table_(new QTableWidget(0, kColumns, this)),
      place_(new QLineEdit(this)), value_(new QLineEdit(this)), add_(new QPushButton("Add", this)),
      problem_(new QLabel(this)), watches_(new QListWidget(this)),
      remove_(new QPushButton("Remove", this)) {
    setObjectName("breakpointsTab");
    table_->setObjectName("breakpointTable");
    place_->setObjectName("watchPlace");
    value_->setObjectName("watchValue");
    add_->setObjectName("watchAdd");
    problem_->setObjectName("watchProblem");
    watches_->setObjectName("watchList");
    remove_->setObjectName("watchRemove");

    table_->setHorizontalHeaderLabels({"Line", "Condition", "Hit count", "Note"});
    // The line, condition and hit count columns; the note takes the rest. Unlike the other
    // views' rows, a cell is chosen and edited.
    setUpRows(table_, {44, 130, 80});
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    place_->setPlaceholderText("100, 100..163 or pixel 4 3");
    value_->setPlaceholderText("any value");
    problem_->setWordWrap(true);
    remove_->setEnabled(false);
    describe(table_, "Breakpoints",
             "Every breakpoint with its condition and hit count; edit a cell to change them");
    describe(place_, "Watched address",
             "An address, a range of them A..B or a pixel 'pixel X Y' whose stores stop a run");
    describe(value_, "Watched value", "Only a store of this value stops the run; empty for any");
    describe(add_, "Add watchpoint", "Adds the watchpoint of the address and value fields");
    describe(problem_, "Watchpoint problem", "Why the watchpoint could not be added");
    describe(watches_, "Watchpoints", "The watchpoints; Delete removes the chosen one");
    describe(remove_, "Remove watchpoint", "Removes the chosen watchpoint");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeNote("A breakpoint with a condition (r1 == 5, [100] > 3, z) stops a run "
                               "only where it holds; with a hit count (5, >= 5, % 5) only at "
                               "those hits. Toggle breakpoints in the source pane (F9).",
                               this));
    layout->addWidget(table_, 3);
    layout->addWidget(makeNote("A watchpoint stops a run after a store to its addresses (of any "
                               "value, or of the one given); Run Back stops at the last such "
                               "store.",
                               this));
    auto* fields = new QHBoxLayout;
    fields->addWidget(place_, 2);
    fields->addWidget(value_, 1);
    fields->addWidget(add_);
    layout->addLayout(fields);
    layout->addWidget(problem_);
    auto* list = new QHBoxLayout;
    list->addWidget(watches_, 1);
    list->addWidget(remove_, 0, Qt::AlignTop);
    layout->addLayout(list, 2);
    panel->addTab(this, kTitle);

    connect(table_, &QTableWidget::itemChanged, this, &BreakpointsTab::edited);
    connect(&debugger, &Debugger::breakpointsChanged, this, [this] {
        if (!applying_) {
            // The lines moved or changed: what was typed for them belongs to other lines now.
            refused_.clear();
        }
        showBreakpoints();
    });
    connect(&debugger, &Debugger::watchesChanged, this, &BreakpointsTab::showWatches);
    connect(add_, &QPushButton::clicked, this, &BreakpointsTab::addWatch);
    connect(place_, &QLineEdit::returnPressed, this, &BreakpointsTab::addWatch);
    connect(value_, &QLineEdit::returnPressed, this, &BreakpointsTab::addWatch);
    connect(remove_, &QPushButton::clicked, this, &BreakpointsTab::removeWatch);
    connect(watches_, &QListWidget::currentRowChanged, this,
            [this](int row) { remove_->setEnabled(row >= 0); });
    watches_->installEventFilter(this);
    const auto colour = [this] {
        // The tab's palette is the theme's by now; its children may not have theirs yet.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, markColours(palette).errorText);
        problem_->setPalette(palette);
        showBreakpoints();
    };
    colour();
    onPaletteChange(this, colour);
}

bool BreakpointsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watches_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeWatch();
        return true;
    }
    return false;
}

void BreakpointsTab::showBreakpoints() {
    drawing_ = true;
    const std::vector<BreakpointAnswer> answers = debugger_.session().breakpoints();
    table_->setRowCount(static_cast<int>(answers.size()));
    for (int row = 0; row < static_cast<int>(answers.size()); ++row) {
        const BreakpointAnswer& answer = answers[static_cast<std::size_t>(row)];
        const BreakpointSetting setting = debugger_.setting(answer.line);
        QString condition = fromWindows1252(setting.condition);
        QString hit = fromWindows1252(setting.hitCondition);
        QString note = fromWindows1252(answer.message);
        if (const auto typed = refused_.find(answer.line); typed != refused_.end()) {
            condition = typed->second.condition;
            hit = typed->second.hitCondition;
            note = typed->second.reason;
        }
        setCell(table_, row, lineColumn, QString::number(answer.line), false)
            ->setData(Qt::UserRole, answer.line);
        setCell(table_, row, conditionColumn, condition, true);
        setCell(table_, row, hitColumn, hit, true);
        QTableWidgetItem* noted = setCell(table_, row, noteColumn, note, false);
        // The whole reason, also where the column cuts it off.
        noted->setToolTip(note);
        noted->setForeground(markColours(palette()).errorText);
    }
    drawing_ = false;
}

void BreakpointsTab::edited(QTableWidgetItem* item) {
    if (drawing_ || (item->column() != conditionColumn && item->column() != hitColumn)) {
        return;
    }
    const int row = item->row();
    const int line = table_->item(row, lineColumn)->data(Qt::UserRole).toInt();
    const QString condition = table_->item(row, conditionColumn)->text();
    const QString hit = table_->item(row, hitColumn)->text();
    applying_ = true;
    const std::optional<std::string> refused =
        debugger_.setCondition(line, machineString(condition), machineString(hit));
    applying_ = false;
    if (refused) {
        refused_[line] = {condition, hit, fromWindows1252(*refused)};
    } else {
        refused_.erase(line);
    }
    showBreakpoints();
}

void BreakpointsTab::showWatches() {
    watches_->clear();
    for (const Watch& watch : debugger_.watches()) {
        watches_->addItem(fromWindows1252(session_text::watched(watch)));
    }
    remove_->setEnabled(watches_->currentRow() >= 0);
}

void BreakpointsTab::addWatch() {
    const auto watch = watchFrom(machineString(place_->text()), machineString(value_->text()));
    if (const std::string* problem = std::get_if<std::string>(&watch)) {
        // The fields keep what was typed, to be corrected.
        problem_->setText(fromWindows1252(*problem));
        return;
    }
    problem_->clear();
    std::vector<Watch> watches = debugger_.watches();
    watches.push_back(std::get<Watch>(watch));
    debugger_.setWatches(std::move(watches));
    place_->clear();
    value_->clear();
}

void BreakpointsTab::removeWatch() {
    const int row = watches_->currentRow();
    std::vector<Watch> watches = debugger_.watches();
    if (row < 0 || row >= static_cast<int>(watches.size())) {
        return;
    }
    watches.erase(watches.begin() + row);
    debugger_.setWatches(std::move(watches));
    watches_->setCurrentRow(std::min(row, watches_->count() - 1));
}

} // namespace korin
