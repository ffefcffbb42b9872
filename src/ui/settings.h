#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korin {

/// What the window keeps from one start to the next, in the user's settings (QSettings): the
/// zoom, the speed, the theme, the side panel's tab, the files opened last and the breakpoints
/// of each file. Every value is written as it changes, so a crash loses none.
///
/// They live in one file named after the program (`~/.config/Korin.conf` on Linux). Earlier
/// versions kept them under an organisation folder the toolkit names when it is told none; when
/// the file is missing, what that older file holds is taken over once.
class Settings {
public:
    static constexpr int kRecentFiles = 8;
    static constexpr const char* kName = "Korin";

    Settings();

    /// The file the settings live in.
    QString fileName() const { return settings_.fileName(); }

    std::optional<int> zoomPercent() const;
    void setZoomPercent(int percent);
    int speed() const;
    void setSpeed(int wordsPerSecond);
    /// Unset until the user chose a theme: the window then follows the desktop.
    std::optional<bool> darkTheme() const;
    void setDarkTheme(bool dark);
    int panelTab() const;
    void setPanelTab(int index);

    /// The files opened or saved as, the latest first.
    QStringList recentFiles() const;
    void noteRecentFile(const QString& file);

    /// The breakpoint lines of a file (by its absolute path).
    std::vector<int> breakpoints(const QString& file) const;
    void setBreakpoints(const QString& file, const std::vector<int>& lines);

private:
    /// The value kept under `key`, if any.
    template <class T> std::optional<T> kept(const QString& key) const;
    void write(const QString& key, const QVariant& value);

    // In the default format, which a test may point elsewhere than the user's settings.
    mutable QSettings settings_{QSettings::defaultFormat(), QSettings::UserScope, kName};
};

} // namespace korin
