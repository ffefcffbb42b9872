#include "ui/settings.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace korin {
namespace {

/// A settings key for a file: a path may hold characters a key cannot.
QString fileKey(const QString& file) {
    // The slashes of a path would split a key into groups, so its hash stands in. The key follows
    // the exact spelling: two spellings of one path keep separate breakpoints.
    return "breakpoints/" +
           QString::fromLatin1(
               QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

Settings::Settings() {
    if (QFileInfo::exists(settings_.fileName())) {
        return;
    }
    // The file of the versions that named no organisation, as the toolkit then names it.
    const QSettings older(QSettings::defaultFormat(), QSettings::UserScope, QString(), kName);
    if (!QFileInfo::exists(older.fileName())) {
        return;
    }
    for (const QString& key : older.allKeys()) {
        settings_.setValue(key, older.value(key));
    }
    settings_.sync();
}

void Settings::write(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
    settings_.sync();
}

template <class T> std::optional<T> Settings::kept(const QString& key) const {
    const QVariant value = settings_.value(key);
    // Validity, not the value, decides: a stored 0 or false is returned as such, and only a
    // missing key gives nullopt.
    return value.isValid() ? std::optional<T>(value.value<T>()) : std::nullopt;
}

std::optional<int> Settings::zoomPercent() const {
    return kept<int>("zoom");
}

void Settings::setZoomPercent(int percent) {
    write("zoom", percent);
}

int Settings::speed() const {
    return kept<int>("speed").value_or(0);
}

void Settings::setSpeed(int wordsPerSecond) {
    write("speed", wordsPerSecond);
}

std::optional<bool> Settings::darkTheme() const {
    return kept<bool>("darkTheme");
}

void Settings::setDarkTheme(bool dark) {
    write("darkTheme", dark);
}

int Settings::panelTab() const {
    return kept<int>("panelTab").value_or(0);
}

void Settings::setPanelTab(int index) {
    write("panelTab", index);
}

QStringList Settings::recentFiles() const {
    return settings_.value("recentFiles").toStringList();
}

void Settings::noteRecentFile(const QString& file) {
    QStringList files = recentFiles();
    // Removed before it is prepended, so a file opened again moves to the front instead of
    // appearing twice.
    files.removeAll(file);
    files.prepend(file);
    write("recentFiles", files.mid(0, kRecentFiles));
}

std::vector<int> Settings::breakpoints(const QString& file) const {
    std::vector<int> lines;
    for (const QVariant& line : settings_.value(fileKey(file)).toList()) {
        // An entry that is no number converts to 0 and is dropped here as well.
        if (line.toInt() > 0) {
            lines.push_back(line.toInt());
        }
    }
    return lines;
}

void Settings::setBreakpoints(const QString& file, const std::vector<int>& lines) {
    // An empty list removes the key, which breakpoints() reads back as empty too.
    if (lines.empty()) {
        settings_.remove(fileKey(file));
        settings_.sync();
        return;
    }
    QVariantList list;
    for (const int line : lines) {
        list.append(line);
    }
    write(fileKey(file), list);
}

} // namespace korin
