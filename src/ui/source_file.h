#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <filesystem>
#include <optional>

namespace korin {

/// A path of the window's as the file system takes it.
std::filesystem::path toPath(const QString& path);

/// program.txt in a given directory: Windows-1252 text with CR LF line ends, shown in the
/// source pane with '\n' line ends.
class SourceFile {
public:
    static constexpr const char* kFileName = "program.txt";

    explicit SourceFile(QString directory);

    const QString& directory() const { return directory_; }

    /// The file's full path.
    QString path() const;

    struct Loaded {
        QString paneText;             ///< the file's lines for the pane; empty on failure
        std::optional<QString> error; ///< a box text naming the file and the reason
        bool unread = false;          ///< the file exists, but the pane does not hold its text
    };

    /// Reads the whole file (a regular file of at most 64 MiB), creating it empty when it does
    /// not exist.
    Loaded load() const;

    /// Reads any file as program.txt is read; a missing file is an error too.
    static Loaded loadFile(const QString& file);

    /// The bytes a save of the pane's text writes: CR LF line ends, and "?" for every character
    /// that Windows-1252 cannot hold.
    static QByteArray bytesOf(QStringView paneText);

    struct Saved {
        QByteArray bytes;             ///< what the file now holds
        std::optional<QString> error; ///< a box text naming the file and the reason
    };

    /// Writes the pane's text with CR LF line ends and no line end added after the last line.
    /// A failed write leaves the old file intact, unless the directory takes no new file and
    /// program.txt had to be overwritten in place (the reason says so).
    Saved save(QStringView paneText) const;

    /// Writes the pane's text to any file as to program.txt.
    static Saved saveFile(const QString& file, QStringView paneText);

private:
    QString directory_;
};

} // namespace korin
