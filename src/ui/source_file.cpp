#include "ui/source_file.h"

#include "assembler/file_access.h"
#include "ui/source_text.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace korin {
namespace {

QString failure(const char* action, const QString& path, const FileError& error) {
    return QString("Cannot %1 %2\n%3")
        .arg(action, QDir::toNativeSeparators(path),
             QString::fromLocal8Bit(error.reason.data(),
                                    static_cast<qsizetype>(error.reason.size())));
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
    const FileContent content = readFile(toPath(path()));
    if (!content.error) {
        const QByteArrayView bytes(content.bytes.data(),
                                   static_cast<qsizetype>(content.bytes.size()));
        return {toPaneText(fromWindows1252(bytes)), std::nullopt, false};
    }
    if (content.error->kind != FileErrorKind::missing) {
        return {{}, failure("read", path(), *content.error), true};
    }
    if (const auto created = writeFile(toPath(path()), {})) {
        return {{}, failure("create", path(), *created), false};
    }
    return {};
}

QByteArray SourceFile::bytesOf(QStringView paneText) {
    return toWindows1252(toCrLfText(paneText));
}

SourceFile::Saved SourceFile::save(QStringView paneText) const {
    QByteArray bytes = bytesOf(paneText);
    if (const auto failed =
            writeFile(toPath(path()), std::string_view(bytes.constData(),
                                                       static_cast<std::size_t>(bytes.size())))) {
        return {{}, failure("write", path(), *failed)};
    }
    return {std::move(bytes), std::nullopt};
}

} // namespace korin
