#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace korin {

/// Keeps the pane's unsaved text safe from a crash: a few seconds after each edit it goes to a
/// recovery file in the user's data folder, written through the safe writer, and once nothing is
/// unsaved the file goes. A normal close removes it; a file found at the next start is what a
/// crash or a kill left behind.
class Recovery : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 2000;
    static constexpr const char* kFileName = "recovery.txt";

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

    /// The recovery file's path, in the user's data folder.
    static QString path();
    /// What a recovery file left by an earlier window holds, if there is one.
    static std::optional<Kept> left();

    /// Writes the file now (or removes it when nothing is unsaved).
    void keepNow();
    /// Removes the file: the text is safe or not wanted.
    void discard();

private:
    QPlainTextEdit* pane_;
    std::function<bool()> unsaved_;
    std::function<QString()> document_;
    QTimer timer_;
};

} // namespace korin
