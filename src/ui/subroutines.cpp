#include "ui/subroutines.h"

#include "debug/view_rows.h"
#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/message_box.h"
#include "ui/shortcuts.h"
#include "ui/source_text.h"
#include "ui/table_rows.h"
#include "ui/window_button.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace korin {

CallStackView::CallStackView(Debugger& debugger, std::function<QString(int)> lineText,
                             std::function<void(int)> selectLine, QWidget* parent)
    : QTableWidget(0, kColumns, parent), debugger_(debugger), lineText_(std::move(lineText)),
      selectLine_(std::move(selectLine)), again_(new QTimer(this)) {
    setObjectName("callStack");
    again_->setSingleShot(true);
    connect(again_, &QTimer::timeout, this, &CallStackView::refresh);
    setHorizontalHeaderLabels({"Subroutine", "Address", "Line", "Source"});
    setUpRows(this, {110, 70, 40});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip("Double-click a call, or press Enter on it, to select its line");
    describe(this, "Calls",
             "The calls open at this step, innermost first, each at the line it stands at; "
             "the program itself last");
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
    connect(&debugger, &Debugger::stopped, this, &CallStackView::refresh);
    connect(&debugger, &Debugger::travelled, this, &CallStackView::refresh);
    connect(&debugger, &Debugger::restarted, this, &CallStackView::refresh);
    connect(&debugger, &Debugger::programChanged, this, &CallStackView::refresh);
    connect(&debugger, &Debugger::baseChanged, this, &CallStackView::refresh);
}

void CallStackView::refresh() {
    if (debugger_.workbench().running()) {
        // The stack is read at a stop; a paced run shows it when it ends.
        again_->stop();
        return;
    }
    const CallStackAnswer answer = debugger_.session().callStack();
    complete_ = answer.complete;
    if (complete_) {
        again_->stop();
    } else {
        again_->start(0);
    }
    const std::vector<StackFrame>& calls = answer.frames;
    const Machine& machine = debugger_.emulator().machine();
    setRowCount(static_cast<int>(calls.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const StackFrame& call = calls[static_cast<std::size_t>(row)];
        const ProgramRow word =
            programRow(machine, call.address, debugger_.base(), debugger_.labels());
        setItem(row, nameColumn, new QTableWidgetItem(QString::fromStdString(call.name)));
        setItem(row, addressColumn, new QTableWidgetItem(QString::fromStdString(word.address)));
        setItem(row, lineColumn,
                new QTableWidgetItem(call.line > 0 ? QString::number(call.line) : QString()));
        item(row, lineColumn)->setData(Qt::UserRole, call.line);
        setItem(row, sourceColumn,
                new QTableWidgetItem(call.line > 0 ? lineText_(call.line) : QString()));
    }
    emit refreshed();
}

void CallStackView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        choose(currentRow());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CallStackView::choose(int row) {
    const int line = item(row, lineColumn)->data(Qt::UserRole).toInt();
    if (line > 0) {
        selectLine_(line);
    }
}

Subroutines::Subroutines(Debugger& debugger, QPushButton* stepProg, Shortcuts& keys,
                         std::function<QString(int)> lineText, std::function<void(int)> selectLine)
    : QObject(stepProg->window()), debugger_(debugger), stepProg_(stepProg),
      stepOver_(makeWindowButton(stepProg->window(), "stepOver", "Step Over")),
      stepOut_(makeWindowButton(stepProg->window(), "stepOut", "Step Out")),
      view_(new CallStackView(debugger, std::move(lineText), std::move(selectLine),
                              stepProg->window())) {
    stepOver_->setGeometry(kStepOverPlace);
    stepOut_->setGeometry(kStepOutPlace);
    describe(stepOver_, "Step over",
             "Runs the word at PC; a call runs with its subroutine up to the word after it");
    describe(stepOut_, "Step out", "Runs on to the return of the subroutine PC is in");
    keys.bind(Qt::Key_F10, stepOver_, "Step over");
    keys.bind(Qt::SHIFT | Qt::Key_F11, stepOut_, "Step out");
    stepProg->installEventFilter(this);
    connect(stepOver_, &QPushButton::clicked, this, [this] { ran(debugger_.stepOver()); });
    connect(stepOut_, &QPushButton::clicked, this, [this] { ran(debugger_.stepOut()); });
    connect(&debugger, &Debugger::stopped, this, &Subroutines::follow);
    connect(&debugger, &Debugger::restarted, this, &Subroutines::follow);
    connect(view_, &CallStackView::refreshed, this, &Subroutines::follow);
    follow();
}

bool Subroutines::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stepProg_ && event->type() == QEvent::EnabledChange) {
        follow();
    }
    return QObject::eventFilter(watched, event);
}

void Subroutines::follow() {
    const bool step = stepProg_->isEnabled();
    stepOver_->setEnabled(step);
    stepOut_->setEnabled(step && view_->mayStepOut());
}

void Subroutines::ran(const std::optional<StopReport>& stop) {
    if (stop && stop->box) {
        const Message& box = *stop->box;
        const auto text = [](const std::string& bytes) {
            return toPaneText(fromWindows1252(QByteArrayView(bytes)));
        };
        // The line of PC is selected already, as after the window's own runs.
        MessageBox::tell(stepProg_->window(),
                         box.title.empty() ? QGuiApplication::applicationDisplayName()
                                           : text(box.title),
                         text(box.text));
    }
}

} // namespace korin
