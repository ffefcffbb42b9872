#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QPushButton;
class QWidget;

namespace korin {

class StatusLine;

/// The "&Open..." and "Sa&ve As..." buttons of the top row. Open loads any text file into the
/// source pane as program.txt is loaded (Windows-1252, CR LF or LF line ends), Save As writes the
/// pane to a chosen file as program.txt is written. program.txt stays the file that Assemble
/// saves and reads; the status line names the file opened last.
class OpenSave : public QObject {
    Q_OBJECT

public:
    static constexpr QRect kOpenPlace{528, 16, 65, 25};
    static constexpr QRect kSaveAsPlace{600, 16, 65, 25};

    /// The pane's text.
    using PaneText = std::function<QString()>;
    /// Puts a text into the pane after asking about unsaved edits; false when the user kept the
    /// pane as it was.
    using ReplacePane = std::function<bool(const QString& paneText)>;

    OpenSave(QWidget* window, PaneText paneText, ReplacePane replacePane, StatusLine* status,
             QString startDirectory);

    QPushButton* openButton() const { return open_; }
    QPushButton* saveAsButton() const { return saveAs_; }

    /// Asks for a file and opens it.
    void open();
    /// Asks for a file name and saves the pane there.
    void saveAs();

    /// Loads `file` into the pane; false when it cannot be read (a box says why) or the user
    /// kept the pane.
    bool openFile(const QString& file);
    /// Writes the pane to `file`; false after a box that says why it cannot be written.
    bool saveFile(const QString& file);

private:
    QString choose(bool saving);

    QWidget* window_;
    PaneText paneText_;
    ReplacePane replacePane_;
    StatusLine* status_;
    QString directory_; ///< where the next file dialog starts
    QPushButton* open_;
    QPushButton* saveAs_;
};

} // namespace korin
