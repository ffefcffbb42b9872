#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korin {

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
    };

    /// Reads the whole file, creating it empty when it does not exist.
    Loaded load() const;

    struct Saved {
        QByteArray bytes;             ///< what the file now holds
        QString paneText;             ///< the file's text as a load gives it back
        std::optional<QString> error; ///< set when the file was left unchanged
    };

    /// Writes the pane's text with CR LF line ends and no line end added after the last line.
    /// The old file stays intact when the write fails.
    Saved save(const QString& paneText) const;

private:
    QString directory_;
};

} // namespace korin
