#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace korin {

/// A home of its own for a program that drives the window: its settings and its data files
/// (the recovery file) go there, never to the user's. Made before the first window.
class ScratchHome {
public:
    ScratchHome() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("config"));
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
    }

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace korin
