#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;
class QWidget;

namespace korin {

class StatusLine;

/// The "&Open..." and "Sa&ve As..." buttons of the top row. Open first settles the unsaved edits,
/// then loads any text file into the source pane as program.txt is loaded (Windows-1252, CR LF
/// or LF line ends); Save As writes the pane to a chosen file as program.txt is written. Either
/// file becomes the window's document; program.txt stays the file that Assemble saves and reads.
/// The status line names the file opened or saved last.
class OpenSave : public QObject {
    Q_OBJECT

public:
    static constexpr QRect kOpenPlace{528, 16, 65, 25};
    static constexpr QRect kSaveAsPlace{600, 16, 65, 25};

    /// The pane's text.
    using PaneText = std::function<QString()>;
    /// Asks what becomes of the unsaved edits; false when the user keeps them in the pane.
    using SettleEdits = std::function<bool()>;

    OpenSave(QWidget* window, PaneText paneText, SettleEdits settleEdits, StatusLine* status,
             QString startDirectory);

    QPushButton* openButton() const { return open_; }
    QPushButton* saveAsButton() const { return saveAs_; }

    /// The files opened or saved last, the latest first: the dialogs start in the latest one's
    /// folder (Open with that file chosen) and offer the others' folders in their history.
    void setRecentFiles(const QStringList& files);

    /// Asks for a file and opens it.
    void open();
    /// Asks for a file name and saves the pane there.
    void saveAs();

    /// Reads `file` and offers it for the pane, the edits settled before; false when it
    /// cannot be read (a box says why).
    bool openFile(const QString& file);
    /// Writes the pane to `file`; false after a box that says why it cannot be written.
    bool saveFile(const QString& file);

signals:
    /// `file` was read: its text is to go into the pane, and the file is the document now.
    void opened(const QString& file, const QString& paneText);
    /// The pane was written to `file` as `bytes`; the file is the document now.
    void savedAs(const QString& file, const QByteArray& bytes);

private:
    QString choose(bool saving);

    QWidget* window_;
    PaneText paneText_;
    SettleEdits settleEdits_;
    StatusLine* status_;
    QString directory_;   ///< where the next file dialog starts
    QStringList history_; ///< folders the dialogs offer
    QString latest_;      ///< the file opened or saved last, which Open offers first
    QPushButton* open_;
    QPushButton* saveAs_;
};

} // namespace korin
