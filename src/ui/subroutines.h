#pragma once

#include <QObject>
#include <QTableWidget>
#include <functional>
#include <optional>

class QPushButton;
class QTimer;

namespace korin {

class Debugger;
class Shortcuts;
struct StopReport;

/// The "Calls" tab of the side panel: the calls open at the machine's step, innermost first,
/// each with its subroutine, the address, number and text of the line it stands at (PC in the
/// innermost, the call it waits on in the others), the program's own frame last. A double-click on
/// a row (or Enter) selects its line in the pane. After a long run the session follows the calls
/// in slices: the tab shows its one frame at PC meanwhile and asks again from the event loop, so
/// the window takes its events in between.
class CallStackView : public QTableWidget {
    Q_OBJECT

public:
    enum Column { nameColumn, addressColumn, lineColumn, sourceColumn, kColumns };

    /// `lineText` gives a source line's text as assembled, `selectLine` selects it in the pane.
    CallStackView(Debugger& debugger, std::function<QString(int)> lineText,
                  std::function<void(int)> selectLine, QWidget* parent);

    /// After a stop: the calls as the session has them now.
    void refresh();
    /// Whether Step Out may run: a call is open, or the calls are still being followed (the
    /// session then tells when it is in none).
    bool mayStepOut() const { return !complete_ || rowCount() > 1; }

signals:
    /// The rows were filled again.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int row);

    Debugger& debugger_;
    std::function<QString(int)> lineText_;
    std::function<void(int)> selectLine_;
    QTimer* again_;
    bool complete_ = true;
};

/// Step Over and Step Out, two buttons in the free space below the LCD with F10 and Shift+F11.
/// They work while Step does; Step Out only while a call is open (or the calls are still being
/// followed). They run in the session's
/// slices, so the Run button stops them; an illegal word on the way shows its box.
class Subroutines : public QObject {
    Q_OBJECT

public:
    static constexpr QRect kStepOverPlace{440, 464, 65, 25};
    static constexpr QRect kStepOutPlace{512, 464, 65, 25};

    /// `stepProg` is the window's Step button, whose window the buttons join; the functions are
    /// the view's.
    Subroutines(Debugger& debugger, QPushButton* stepProg, Shortcuts& keys,
                std::function<QString(int)> lineText, std::function<void(int)> selectLine);

    QPushButton* stepOver() const { return stepOver_; }
    QPushButton* stepOut() const { return stepOut_; }
    CallStackView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void ran(const std::optional<StopReport>& stop);

    Debugger& debugger_;
    QPushButton* stepProg_;
    QPushButton* stepOver_;
    QPushButton* stepOut_;
    CallStackView* view_;
};

} // namespace korin
