#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace korin {

/// Keeps the pane's unsaved text safe from a crash: a few seconds after each edit it goes to the
/// window's own recovery file in the user's data folder, written through the safe writer, and
/// once nothing is unsaved the file goes. A normal close removes it.
///
/// Every window has a file of its own, named for the window, and holds a lock beside it while it
/// lives; the file names the document its text belongs to. A file whose lock nobody holds is
/// what a window that crashed or was killed left behind, and the next window to start offers it.
/// Two windows therefore never restore or remove each other's text.
class Recovery : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 2000;
    /// The folder in the user's data folder that holds the windows' files.
    static constexpr const char* kFolder = "recovery";

    /// What a recovery file holds: the pane's text and the document it belonged to (empty for
    /// program.txt).
    struct Kept {
        QString document;
        QString paneText;
    };

    /// `unsaved` tells whether the pane holds edits its document lacks, `document` names that
    /// document (empty for program.txt).
    Recovery(QPlainTextEdit* pane, std::function<bool()> unsaved,
             std::function<QString()> document);
    ~Recovery() override;

    /// The folder of the recovery files, in the user's data folder.
    static QString folder();
    /// This window's recovery file.
    const QString& path() const { return path_; }
    /// What a recovery file holds, if it is one.
    static std::optional<Kept> read(const QString& file);

    /// The text a window that did not close normally left, if there is one; the file is this
    /// window's to offer until dropClaimed (no other window offers it meanwhile).
    std::optional<Kept> claimLeft();
    /// Removes the file claimLeft gave: its text was restored or is not wanted.
    void dropClaimed();

    /// Writes the window's file now (or removes it when nothing is unsaved).
    void keepNow();
    /// Removes the window's file: the text is safe or not wanted.
    void discard();

private:
    QPlainTextEdit* pane_;
    std::function<bool()> unsaved_;
    std::function<QString()> document_;
    QTimer timer_;
    QString path_;
    QLockFile lock_;
    QString claimed_;
    std::unique_ptr<QLockFile> claimedLock_;
};

} // namespace korin
