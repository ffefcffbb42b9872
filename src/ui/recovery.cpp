#include "ui/recovery.h"

#include "io/file_access.h"
#include "ui/source_file.h"
#include "ui/source_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStandardPaths>

namespace korin {
namespace {

// The first line names the document; the pane's text follows in UTF-8, so that nothing the
// pane holds is lost, not even what Windows-1252 cannot hold.
constexpr const char* kHeader = "Korin recovery; document: ";

} // namespace

Recovery::Recovery(QPlainTextEdit* pane, std::function<bool()> unsaved,
                   std::function<QString()> document)
    : QObject(pane), pane_(pane), unsaved_(std::move(unsaved)), document_(std::move(document)) {
    setObjectName("recovery");
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &Recovery::keepNow);
    connect(pane->document(), &QTextDocument::contentsChanged, &timer_,
            qOverload<>(&QTimer::start));
}

QString Recovery::path() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(data).filePath(kFileName);
}

std::optional<Recovery::Kept> Recovery::left() {
    const FileContent content = readFile(toPath(path()));
    if (content.error) {
        return std::nullopt;
    }
    const QString text =
        QString::fromUtf8(content.bytes.data(), static_cast<qsizetype>(content.bytes.size()));
    const qsizetype lineEnd = text.indexOf('\n');
    if (!text.startsWith(kHeader) || lineEnd < 0) {
        return std::nullopt;
    }
    const qsizetype start = static_cast<qsizetype>(qstrlen(kHeader));
    return Kept{text.mid(start, lineEnd - start), text.mid(lineEnd + 1)};
}

void Recovery::keepNow() {
    timer_.stop();
    if (!unsaved_()) {
        discard();
        return;
    }
    const QByteArray bytes =
        (kHeader + document_() + '\n' + fromDocumentText(pane_->document()->toRawText())).toUtf8();
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // A failure leaves the file before it; the pane keeps the text either way.
    writeFile(toPath(path()),
              std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void Recovery::discard() {
    timer_.stop();
    QFile::remove(path());
}

} // namespace korin
