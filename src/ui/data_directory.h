#pragma once

#include <QString>

namespace korin {

/// Where the workbench keeps program.txt and the output files.
struct DataDirectory {
    QString path;
    QString note; ///< for the status line when this is not the program's directory; else empty

    /// The program's directory when new files can be made there, as designed; otherwise (a
    /// program installed where the user cannot write, such as /usr/bin) the user's data
    /// directory of the application, created when missing.
    static DataDirectory choose(const QString& programDirectory);

    /// Whether a new file can be created in `directory`, tried with a temporary file.
    static bool takesNewFiles(const QString& directory);
};

} // namespace korin
