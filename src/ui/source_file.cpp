#include "ui/source_file.h"

#include "ui/source_text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <utility>

namespace korin {
namespace {

constexpr const char* kNoConverter = "This Qt build has no Windows-1252 text converter.";

QString failure(const char* action, const QString& path, const QString& reason) {
    return QString("Cannot %1 %2\n%3").arg(action, QDir::toNativeSeparators(path), reason);
}

} // namespace

SourceFile::SourceFile(QString directory) : directory_(std::move(directory)) {}

QString SourceFile::path() const {
    return QDir(directory_).filePath(kFileName);
}

SourceFile::Loaded SourceFile::load() const {
    QFile file(path());
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)) {
            return {{}, failure("create", path(), file.errorString())};
        }
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {{}, failure("read", path(), file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {{}, failure("read", path(), file.errorString())};
    }
    const std::optional<QString> text = decodeWindows1252(bytes);
    if (!text) {
        return {{}, failure("read", path(), kNoConverter)};
    }
    return {toPaneText(*text), std::nullopt};
}

SourceFile::Saved SourceFile::save(const QString& paneText) const {
    const std::optional<QByteArray> bytes = encodeWindows1252(toCrLfText(paneText));
    if (!bytes) {
        return {{}, {}, failure("write", path(), kNoConverter)};
    }
    QSaveFile file(path());
    // A directory without write access may still hold a writable program.txt.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        return {{}, {}, failure("write", path(), file.errorString())};
    }
    // Characters the code page cannot hold were written as "?", so the file may hold less
    // than the pane.
    return {*bytes, toPaneText(decodeWindows1252(*bytes).value_or(QString())), std::nullopt};
}

} // namespace korin
