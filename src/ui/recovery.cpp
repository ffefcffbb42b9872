#include "ui/recovery.h"

#include "io/file_access.h"
#include "ui/source_file.h"
#include "ui/source_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QUuid>

namespace korin {
namespace {

// The first line names the document; the pane's text follows in UTF-8, so that nothing the
// pane holds is lost, not even what Windows-1252 cannot hold.
constexpr const char* kHeader = "Korin recovery; document: ";
constexpr const char* kExtension = ".txt";
// The single file of the versions before windows had files of their own, still offered.
constexpr const char* kOlderFile = "recovery.txt";

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString lockOf(const QString& file) {
    return file + ".lock";
}

} // namespace

Recovery::Recovery(QPlainTextEdit* pane, std::function<bool()> unsaved,
                   std::function<QString()> document)
    : QObject(pane), pane_(pane), unsaved_(std::move(unsaved)), document_(std::move(document)),
      path_(
          QDir(folder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + kExtension)),
      lock_(lockOf(path_)) {
    setObjectName("recovery");
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &Recovery::keepNow);
    connect(pane->document(), &QTextDocument::contentsChanged, &timer_,
            qOverload<>(&QTimer::start));
}

Recovery::~Recovery() = default;

QString Recovery::folder() {
    return QDir(dataFolder()).filePath(kFolder);
}

std::optional<Recovery::Kept> Recovery::read(const QString& file) {
    const FileContent content = readFile(toPath(file));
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

std::optional<Recovery::Kept> Recovery::claimLeft() {
    claimedLock_.reset();
    claimed_.clear();
    QStringList files{QDir(dataFolder()).filePath(kOlderFile)};
    const QDir recoveries(folder());
    for (const QString& name : recoveries.entryList({QString("*") + kExtension}, QDir::Files,
                                                    QDir::Time | QDir::Reversed)) {
        files.append(recoveries.filePath(name));
    }
    for (const QString& file : files) {
        if (file == path_ || !QFileInfo::exists(file)) {
            continue;
        }
        // A live window holds its file's lock; the lock of a window that crashed is stale and
        // goes.
        auto lock = std::make_unique<QLockFile>(lockOf(file));
        if (!lock->tryLock(0)) {
            continue;
        }
        if (std::optional<Kept> kept = read(file)) {
            claimed_ = file;
            claimedLock_ = std::move(lock);
            return kept;
        }
    }
    return std::nullopt;
}

void Recovery::dropClaimed() {
    if (!claimed_.isEmpty()) {
        QFile::remove(claimed_);
    }
    claimed_.clear();
    claimedLock_.reset();
}

void Recovery::keepNow() {
    timer_.stop();
    if (!unsaved_()) {
        discard();
        return;
    }
    const QByteArray bytes =
        (kHeader + document_() + '\n' + fromDocumentText(pane_->document()->toRawText())).toUtf8();
    QDir().mkpath(folder());
    // The lock comes before the file, so no other window takes the file for a crashed one's.
    // Without it (a data folder that cannot be written) the write fails all the same.
    if (!lock_.isLocked()) {
        lock_.tryLock(0);
    }
    // A failure leaves the file before it; the pane keeps the text either way.
    writeFile(toPath(path_),
              std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void Recovery::discard() {
    timer_.stop();
    QFile::remove(path_);
}

} // namespace korin
