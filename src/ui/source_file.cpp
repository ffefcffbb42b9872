/*
 * Carries program text between disk and the source pane. Loading reads a file's bytes, decodes
 * them as Windows-1252 and turns the line ends into '\n'; saving goes the other way and returns
 * the bytes it wrote. The members load and save apply the static loadFile and saveFile to path().
 * File errors come back as display text inside the result.
 */
#include "ui/source_file.h"

#include "io/file_access.h"
#include "ui/source_text.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace korin {
namespace {

QString failure(const char* action, const QString& path, const Diagnostic& error) {
    // One arg() call with all three texts fills the places in a single pass, so a "%1" or "%3"
    // inside a path stays as it is.
    return QString("Cannot %1 %2\n%3")
        .arg(action, QDir::toNativeSeparators(path),
             QString::fromLocal8Bit(error.message.data(),
                                    static_cast<qsizetype>(error.message.size())));
}

} // namespace

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

SourceFile::SourceFile(QString directory) : directory_(std::move(directory)) {}

QString SourceFile::path() const {
    return QDir(directory_).filePath(kFileName);
}

SourceFile::Loaded SourceFile::load() const {
    Loaded loaded = loadFile(path());
    // An error with `unread` false means the file is missing, and only then is one created. A file
    // that exists but could not be read leaves here, since the write below would empty it.
    if (!loaded.error || loaded.unread) {
        return loaded;
    }
    // A missing program.txt is no error: the window starts with an empty one.
    if (const auto created = writeFile(toPath(path()), {})) {
        return {{}, failure("create", path(), *created), false};
    }
    return {};
}

SourceFile::Loaded SourceFile::loadFile(const QString& file) {
    const FileContent content = readFile(toPath(file));
    if (content.error) {
        return {{},
                failure("read", file, *content.error),
                content.error->kind != DiagnosticKind::missing};
    }
    const QByteArrayView bytes(content.bytes.data(), static_cast<qsizetype>(content.bytes.size()));
    return {toPaneText(fromWindows1252(bytes)), std::nullopt, false};
}

QByteArray SourceFile::bytesOf(QStringView paneText) {
    return toWindows1252(toCrLfText(paneText));
}

SourceFile::Saved SourceFile::save(QStringView paneText) const {
    return saveFile(path(), paneText);
}

SourceFile::Saved SourceFile::saveFile(const QString& file, QStringView paneText) {
    // Kept in a local because writeFile only views these bytes and the caller gets them
    // afterwards.
    QByteArray bytes = bytesOf(paneText);
    if (const auto failed =
            writeFile(toPath(file), std::string_view(bytes.constData(),
                                                     static_cast<std::size_t>(bytes.size())))) {
        return {{}, failure("write", file, *failed)};
    }
    return {std::move(bytes), std::nullopt};
}

} // namespace korin
