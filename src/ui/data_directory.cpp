#include "ui/data_directory.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace korin {

bool DataDirectory::takesNewFiles(const QString& directory) {
    // A real file rather than the permission bits, which say nothing of a read-only file system
    // and little of what an administrator may do.
    QTemporaryFile probe(QDir(directory).filePath(".korin-write-test-XXXXXX"));
    return probe.open();
}

DataDirectory DataDirectory::choose(const QString& programDirectory) {
    if (takesNewFiles(programDirectory)) {
        return {programDirectory, {}};
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) {
        // Nowhere better: the files stay where they are, and each failure says why.
        return {programDirectory, {}};
    }
    return {data, "program.txt and the output files: " + QDir::toNativeSeparators(data)};
}

} // namespace korin
