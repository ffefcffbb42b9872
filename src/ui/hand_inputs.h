#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QModelIndex;
class QPlainTextEdit;
class QTableView;

namespace korin {

class Debugger;
class LcdView;
class StatusLine;

/// Inputs by hand at step 0 in the register and flag displays: a double-click (or Enter) on a
/// register line asks its value, written as `--set` reads it; a click on a flag line switches
/// the flag. Also a double-click on an LCD pixel asks its grey level, and a double-click (or
/// Enter) on a row of the memory view its data word. The session gives them, or refuses, and
/// the status line says why when a value is bad or the machine is not at step 0.
class HandInputs : public QObject {
    Q_OBJECT

public:
    HandInputs(Debugger& debugger, QPlainTextEdit* regDisp, QPlainTextEdit* flagDisp,
               StatusLine* status);
    /// Takes the LCD's pixels and the memory view's words as inputs too.
    void takePixels(LcdView* lcd);
    void takeWords(QTableView* memory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Asks the value of display line n (R0 to R6, then PC).
    void askRegister(int line);
    void switchFlag(int line);
    /// Gives the register (0-7) or flag the text names as `--set NAME=VALUE` does.
    void give(const QString& name, const QString& value);
    void askPixel(QPoint pixel);
    void askWord(const QModelIndex& row);
    /// Asks a number from 0 to `max` at step 0 under `title` and `label`, shown as `shown`;
    /// nothing when the machine is not at step 0, the user cancelled or the number was bad (the
    /// status line then says why).
    std::optional<std::uint32_t> askNumber(const QString& title, const QString& label,
                                           std::uint32_t shown, std::uint32_t max);
    void tell(const std::optional<std::string>& refused);

    Debugger& debugger_;
    QPlainTextEdit* regDisp_;
    QPlainTextEdit* flagDisp_;
    QObject* regViewport_;
    QObject* flagViewport_;
    LcdView* lcd_ = nullptr;
    StatusLine* status_;
};

} // namespace korin
