#pragma once

#include "machine/state_text.h"
#include "ui/data_directory.h"
#include "ui/recovery.h"
#include "ui/settings.h"
#include "ui/source_file.h"
#include "workbench/session.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QWidget>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korin {

class Debugger;
class LcdView;
class SidePanel;
class SpeedControl;
class StatusLine;
class SourceEditor;
class TestsTab;
class Theme;
class Zoom;
class PaneLines;

/// The workbench window: the source pane, the four command buttons, the register, flag and
/// instruction displays with their base selector, and the LCD. It owns the workbench, which
/// holds the machine and decides what each command does; the window lays out, draws, and runs
/// the workbench's run loop with its events dispatched between the words.
class Form1 : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Korin - RISC CPU EMULATOR";
    /// The application's name, which titles the boxes that have no title of their own.
    static constexpr const char* kApplicationName = "Korin";
    /// The status line's note while the pane's text is not the one the machine's program was
    /// assembled from.
    static constexpr const char* kChangedNote = "Source changed since the last Assemble";

    /// Creates the window with its controls, maximised, and loads program.txt from
    /// `directory` into the source pane (creating the file when it is missing).
    explicit Form1(const QString& directory, QWidget* parent = nullptr);
    ~Form1() override;

    Workbench& workbench() { return workbench_; }
    Emulator& emulator() { return workbench_.emulator(); }

    /// Writes the pane to program.txt. Returns the bytes written, or nothing after showing
    /// the box that says why the file could not be written.
    std::optional<QByteArray> saveProg();

    /// Rewrites the register, flag and instruction displays in the chosen base and selects
    /// the source line of the instruction at PC.
    void updateRegDisp();

    /// Selects source line n (1-based) in the pane; a number that names no line leaves the
    /// selection as it is.
    void selectLine(int n);

    /// Marks source line n with the tint of the line at PC, without touching the selection;
    /// 0 takes the mark away.
    void markPcLine(int n);

    /// The Reset command: resets the machine and the LCD, then refreshes the displays.
    void resetCommand();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    /// Adds the debugging features (breakpoints, travel through the history, views of the
    /// program and memory, change tints, run speed) and their keys.
    void addDebugger();
    /// Adds the editing features (line numbers, colours, live errors, find, zoom, help, examples,
    /// open and save as).
    void addEditorFeatures();
    void load();
    /// The pane shows its selection in the active colours also while it has no focus.
    void keepSelectionShown();
    /// Asks Save / Discard / Cancel when the pane has unsaved edits; false when the user cancels
    /// or the save fails.
    bool settleEdits();
    /// Writes the pane to the document; false after the box that says why it could not.
    bool saveDocument();
    /// Puts a text into the pane in place of the one there.
    void replacePane(const QString& text);
    /// Restores what the settings kept and keeps it from now on.
    void keepSettings(Zoom* zoom, Theme* theme);
    /// The document's file: the one opened or saved as last, or program.txt.
    QString documentPath() const;
    /// Keeps the breakpoints in the settings as the document's.
    void keepBreakpoints();
    /// Asks whether to restore the text a window that did not close normally left unsaved
    /// (when the document does not hold it after all, the next such text, if any).
    void offerRecovery(Recovery::Kept kept);
    /// Whether the program assembled and its files were written.
    bool assembleClick();
    /// Puts the machine where the run of test case `index` ended, the program assembled anew
    /// and the case's inputs given; the history starts with them.
    void travelToCaseEnd(int index);
    void runProgClick();
    void stepProgClick();
    void dispatchEvents();
    /// Gives the command buttons the workbench's enabled states and Run caption.
    void applyControls();
    /// Shows display texts and selects the workbench's selected line.
    void showDisplays(const DisplayTexts& texts);
    Base base() const;
    QString paneText() const;
    /// Keeps the lines of the text being assembled, which the machine's line numbers name.
    void noteAssembledText();
    /// The pane's line that line n of the text assembled last became through the edits since
    /// (n itself before any Assemble); 0 when the line was deleted or the pane took another
    /// text.
    int paneLine(int n) const;
    /// Says in the status line and with the title's mark whether the pane holds edits that the
    /// machine's program or the document lack.
    void showChanges();

    DataDirectory data_;
    SourceFile source_;
    Session session_;
    Workbench& workbench_ = session_.workbench();
    QString document_;        ///< the file opened or saved as last; empty for program.txt
    QByteArray savedBytes_;   ///< a save of the document's text as loaded or last saved
    QByteArray programBytes_; ///< the same for program.txt
    int markedLine_ = 0;      ///< the line markPcLine marked
    /// The text the machine's program was assembled from, as saved, and a cursor at the start of
    /// each of its lines and at its end, which the pane's edits carry along; nothing before the
    /// first Assemble, no cursors once the pane took another text.
    std::optional<QByteArray> assembledBytes_;
    QStringList assembledLines_;
    std::vector<QTextCursor> assembledStarts_;
    /// The pane's caret and text, to tell whether the user typed or moved it during a run.
    struct Caret {
        int position = 0;
        int anchor = 0;
        int revision = 0;
        friend bool operator==(const Caret&, const Caret&) = default;
    };
    Caret caret() const;
    Caret caretAtRun_;
    bool keepCaret_ = false; ///< the displays refresh without selecting the line of PC
    Settings settings_;
    Recovery* recovery_ = nullptr;
    bool restoring_ = false;    ///< the pane's text is being replaced
    bool sourceUnread_ = false; ///< program.txt could not be read when the window opened
    bool closed_ = false;

    SourceEditor* progWin_;
    PaneLines* paneLines_;
    StatusLine* status_ = nullptr;
    QPushButton* assemble_;
    QPushButton* runProg_;
    QPlainTextEdit* regDisp_;
    LcdView* picture1_;
    QPlainTextEdit* flagDisp_;
    QPushButton* stepProg_;
    QPushButton* resetProg_;
    QButtonGroup* baseSelector_;
    QPlainTextEdit* instructionDisp_;
    SidePanel* sidePanel_;
    Debugger* debugger_;
    SpeedControl* speed_;
    TestsTab* testsTab_ = nullptr;
};

} // namespace korin
