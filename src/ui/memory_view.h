#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QTableView;

namespace korin {

class Debugger;

/// The rows of the memory view: all 65536 data addresses with the data-memory value and the
/// LCD grey level, the address the last word stored to tinted.
class MemoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { addressColumn, valueColumn, greyColumn, kColumns };
    static constexpr int kRows = 65536;

    MemoryModel(Debugger& debugger, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The address the last word run stored to, if it did.
    std::optional<int> changedRow() const { return changed_; }
    /// After a stop: every row may show something new.
    void refresh();

private:
    Debugger& debugger_;
    std::optional<int> changed_;
};

/// The "Memory" tab of the side panel: a "Go to" field over the rows of every data address.
class MemoryView : public QWidget {
    Q_OBJECT

public:
    MemoryView(Debugger& debugger, QWidget* parent);

    QTableView* table() const { return table_; }
    QLineEdit* goToField() const { return goTo_; }
    MemoryModel* memoryModel() const { return model_; }

private:
    void goTo();

    MemoryModel* model_;
    QLineEdit* goTo_;
    QLabel* problem_;
    QTableView* table_;
};

} // namespace korin
