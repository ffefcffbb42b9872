#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace korin {

/// The status line below the source pane: its first row tells what the latest check of the
/// source found, its second row whether the source changed since the last Assemble, where the
/// files are and which file was opened last. Clicking
/// it (or Enter or Space while it has the focus) goes to the line of the error it shows.
class StatusLine : public QWidget {
    Q_OBJECT

public:
    static constexpr QRect kPlace{8, 617, 265, 30};

    explicit StatusLine(QWidget* window);

    /// The check's text; `line` is the source line it names, 0 for none.
    void setCheck(const QString& text, int line);
    /// That the machine holds a program assembled from another text than the pane's; empty
    /// when it holds the pane's.
    void setChangeNote(const QString& note);
    /// Which file was opened last.
    void setFileNote(const QString& note);
    /// What the last stop of a run or a travel was ("Stored 7 to [100]"); empty for a plain one.
    void setStopNote(const QString& note);
    /// Why an input by hand was not given; empty when it was.
    void setInputNote(const QString& note);
    /// Where program.txt and the output files are, when that is not the program's directory.
    void setDirectoryNote(const QString& note);

    const QString& checkText() const { return check_; }
    int checkLine() const { return line_; }
    /// The second row in full.
    QString noteText() const;

signals:
    /// The user asked for the line the check names.
    void lineChosen(int line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changed();
    void choose();

    QString check_;
    int line_ = 0;
    QString changeNote_;
    QString fileNote_;
    QString stopNote_;
    QString inputNote_;
    QString directoryNote_;
};

} // namespace korin
