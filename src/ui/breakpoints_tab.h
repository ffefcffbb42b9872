#pragma once

#include <QString>
#include <QWidget>
#include <map>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace korin {

class Debugger;
class SidePanel;

/// The "Breakpoints" tab of the side panel: every breakpoint of the pane with its condition and
/// hit count, which the session reads (a cell is edited in place; what the session cannot read
/// stays in the cell with the session's reason beside it, and the breakpoint keeps what it had),
/// and the watchpoints, added from an address, a range or a pixel with an optional value and
/// removed again.
class BreakpointsTab : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Breakpoints";
    enum Column { lineColumn, conditionColumn, hitColumn, noteColumn, kColumns };

    BreakpointsTab(Debugger& debugger, SidePanel* panel);

    QTableWidget* table() const { return table_; }
    QLineEdit* placeField() const { return place_; }
    QLineEdit* valueField() const { return value_; }
    QPushButton* addButton() const { return add_; }
    QListWidget* watchList() const { return watches_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* watchProblem() const { return problem_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBreakpoints();
    void edited(QTableWidgetItem* item);
    void showWatches();
    void addWatch();
    void removeWatch();

    Debugger& debugger_;
    QTableWidget* table_;
    QLineEdit* place_;
    QLineEdit* value_;
    QPushButton* add_;
    QLabel* problem_;
    QListWidget* watches_;
    QPushButton* remove_;
    /// What was typed for a line's breakpoint that the session could not read, and why.
    struct Refused {
        QString condition;
        QString hitCondition;
        QString reason;
    };
    std::map<int, Refused> refused_;
    bool drawing_ = false;  ///< the table is being filled, not edited
    bool applying_ = false; ///< an edit of the table is being given to the session
};

} // namespace korin
