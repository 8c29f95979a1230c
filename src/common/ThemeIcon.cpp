/*
 * Looks up icons by theme name after a one-time setup that adds the XDG data folders' icon
 * directories to Qt's search paths. The setup also names Breeze as the fallback theme, and as the
 * theme when none is set. The two-argument overload falls back to the style's standard icon, and
 * another function reports whether Breeze is found on the search paths.
 */
#include "common/ThemeIcon.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

namespace kalvendo {

namespace {

const QString kFallbackTheme = QStringLiteral("breeze");

void setUpIconThemes() {
    // The static flag runs the setup once, on the first call of any of the three functions.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Platforms without a desktop theme (offscreen, a bare X server) search
    // only Qt's resources; the XDG data folders hold the installed themes.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataDirs =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    // Folders already on the search path are skipped, so no path is listed twice.
    for (const QString& dir : dataDirs)
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(kFallbackTheme);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(kFallbackTheme);
}

} // namespace

QIcon themeIcon(const QString& name) {
    setUpIconThemes();
    return QIcon::fromTheme(name);
}

QIcon themeIcon(const QString& name, QStyle::StandardPixmap lastResort) {
    QIcon icon = themeIcon(name);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(lastResort);
    return icon;
}

bool fallbackIconThemeInstalled() {
    setUpIconThemes();
    // The search paths include the XDG folders added by the setup; a Breeze folder counts only
    // when it holds index.theme.
    for (const QString& dir : QIcon::themeSearchPaths())
        if (QDir(dir).exists(kFallbackTheme + QStringLiteral("/index.theme")))
            return true;
    return false;
}

} // namespace kalvendo
