#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>

namespace korin {

class Debugger;

/// The rows of the program view: one per word of the program as assembled, with its
/// breakpoint, address, word, disassembly and source line; the row at PC tinted.
class ProgramModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        markColumn,
        addressColumn,
        wordColumn,
        instructionColumn,
        lineColumn,
        sourceColumn,
        kColumns
    };

    /// `lineText` gives the current text of a 1-based source line.
    ProgramModel(Debugger& debugger, std::function<QString(int)> lineText, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The row of PC, or -1 when PC is outside the program.
    int pcRow() const;
    /// Every row may show something new.
    void refresh();
    /// The program changed its length.
    void reset();

private:
    Debugger& debugger_;
    std::function<QString(int)> lineText_;
    int rows_ = 0;
};

/// The "Program" tab of the side panel. It follows PC after every stop and step, and a
/// double-click on a row toggles the breakpoint of its source line.
class ProgramView : public QTableView {
    Q_OBJECT

public:
    ProgramView(Debugger& debugger, std::function<QString(int)> lineText, QWidget* parent);

    ProgramModel* programModel() const { return model_; }

private:
    void follow();

    Debugger& debugger_;
    ProgramModel* model_;
};

} // namespace korin
