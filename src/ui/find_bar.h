#pragma once

#include <QRect>
#include <QTextDocument>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korin {

/// The find bar below the status line: Ctrl+F opens it to find text in the source pane (next,
/// previous, match case), Ctrl+H also with replace and replace all; Escape closes it and gives
/// the focus back to the pane. Searches wrap around the ends of the text.
class FindBar : public QWidget {
    Q_OBJECT

public:
    static constexpr QRect kPlace{8, 649, 265, 96};

    FindBar(QWidget* window, QPlainTextEdit* pane);

    /// Opens the bar, with the replace row or without, the find field focused and filled with
    /// the pane's selection when that is part of one line.
    void open(bool replacing);
    void close();

    /// Selects the next (or previous) match after (before) the pane's cursor; false when the
    /// text holds none.
    bool findNext(bool backward = false);
    /// Replaces the selected match, then finds the next one.
    void replace();
    /// Replaces every match in the text as one edit; returns how many.
    int replaceAll();

    /// The controls in their tab order.
    std::vector<QWidget*> controls() const;

private:
    QTextDocument::FindFlags flags(bool backward) const;
    bool selectionMatches() const;
    void tell(const QString& result);

    QPlainTextEdit* pane_;
    QLineEdit* findText_;
    QPushButton* next_;
    QPushButton* previous_;
    QLineEdit* replaceText_;
    QPushButton* replace_;
    QPushButton* replaceAll_;
    QCheckBox* matchCase_;
    QLabel* result_;
    QPushButton* close_;
};

} // namespace korin
