#include "ui/hand_inputs.h"

#include "grading/inputs.h"
#include "ui/debugger.h"
#include "ui/lcd_view.h"
#include "ui/status_line.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextBlock>

namespace korin {

namespace {

constexpr int kRegisterLines = 8; ///< R0 to R6, PC

} // namespace

HandInputs::HandInputs(Debugger& debugger, QPlainTextEdit* regDisp, QPlainTextEdit* flagDisp,
                       StatusLine* status)
    : QObject(regDisp), debugger_(debugger), regDisp_(regDisp), flagDisp_(flagDisp),
      regViewport_(regDisp->viewport()), flagViewport_(flagDisp->viewport()), status_(status) {
    regViewport_->installEventFilter(this);
    regDisp_->installEventFilter(this);
    flagViewport_->installEventFilter(this);
}

void HandInputs::takePixels(LcdView* lcd) {
    lcd_ = lcd;
    lcd_->installEventFilter(this);
}

void HandInputs::takeWords(QTableView* memory) {
    // Activated by a double-click and by Enter.
    connect(memory, &QAbstractItemView::activated, this, &HandInputs::askWord);
}

bool HandInputs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lcd_ && event->type() == QEvent::MouseButtonDblClick) {
        if (const std::optional<QPoint> pixel =
                lcd_->pixelAt(static_cast<QMouseEvent*>(event)->position())) {
            askPixel(*pixel);
        }
        return true;
    }
    // Compared with the viewports kept: the filter also sees the events of a display being
    // destroyed, whose members may no longer be called.
    if (watched == regViewport_ && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        askRegister(regDisp_->cursorForPosition(mouse->position().toPoint()).blockNumber());
        return true;
    }
    if (watched == regDisp_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            askRegister(regDisp_->textCursor().blockNumber());
            return true;
        }
    }
    if (watched == flagViewport_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switchFlag(flagDisp_->cursorForPosition(mouse->position().toPoint()).blockNumber());
    }
    return false;
}

void HandInputs::askRegister(int line) {
    if (line < 0 || line >= kRegisterLines) {
        return;
    }
    if (const std::optional<std::string> refused = debugger_.session().inputRefusal()) {
        tell(refused);
        return;
    }
    const QString name = QString::fromLatin1(inputName(static_cast<InputName>(line)).data());
    const QString shown = regDisp_->document()->findBlockByNumber(line).text().mid(4);
    bool given = false;
    const QString value = QInputDialog::getText(
        regDisp_->window(), name.toUpper(),
        "Value of " + name.toUpper() + " at step 0:", QLineEdit::Normal, shown.trimmed(), &given);
    if (given) {
        give(name, value);
    }
}

void HandInputs::switchFlag(int line) {
    if (line < 0 || line > 1) {
        return;
    }
    const Machine& machine = debugger_.emulator().machine();
    const bool z = line == 0;
    give(z ? "z" : "c", (z ? machine.zFlag : machine.cFlag) ? "0" : "1");
}

void HandInputs::give(const QString& name, const QString& value) {
    const auto assignment = parseAssignment(name.toStdString(), value.trimmed().toStdString());
    if (const std::string* error = std::get_if<std::string>(&assignment)) {
        status_->setInputNote(QString::fromStdString(*error));
        return;
    }
    const Assignment& input = std::get<Assignment>(assignment);
    tell(debugger_.give(input));
}

void HandInputs::askPixel(QPoint pixel) {
    const auto address = static_cast<Word>(pixel.y() * LcdSurface::kWidth + pixel.x());
    if (const std::optional<std::uint32_t> grey = askNumber(
            "Pixel",
            QString("Grey level of the pixel x %1 y %2 at step 0:").arg(pixel.x()).arg(pixel.y()),
            debugger_.emulator().lcd().load(address), 255)) {
        tell(debugger_.givePixel(address, static_cast<std::uint8_t>(*grey)));
    }
}

void HandInputs::askWord(const QModelIndex& row) {
    const auto address = static_cast<Word>(row.row());
    if (const std::optional<std::uint32_t> value =
            askNumber("Memory", QString("Value of [%1] at step 0:").arg(address),
                      debugger_.emulator().machine().dataMem[address], 65535)) {
        tell(debugger_.giveWord(address, static_cast<Word>(*value)));
    }
}

std::optional<std::uint32_t> HandInputs::askNumber(const QString& title, const QString& label,
                                                   std::uint32_t shown, std::uint32_t max) {
    if (const std::optional<std::string> refused = debugger_.session().inputRefusal()) {
        tell(refused);
        return std::nullopt;
    }
    bool given = false;
    const QString text = QInputDialog::getText(regDisp_->window(), title, label, QLineEdit::Normal,
                                               QString::number(shown), &given)
                             .trimmed();
    if (!given) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> number = parseInputNumber(text.toStdString(), max);
    if (!number) {
        status_->setInputNote(QString("value '%1' is not %2")
                                  .arg(text, QString::fromStdString(inputNumberText(max))));
    }
    return number;
}

void HandInputs::tell(const std::optional<std::string>& refused) {
    status_->setInputNote(refused ? QString::fromStdString(*refused) : QString());
}

} // namespace korin
