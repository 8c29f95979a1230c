#pragma once

#include <QIcon>
#include <QStyle>

namespace kalvendo {

// An icon by its freedesktop name from the desktop's icon theme; Breeze fills
// in what that theme lacks and stands in where no theme is set (a bare X
// server, the offscreen platform). The icon is the theme's own, so it scales
// to any size and greys itself when its button is disabled. Without any theme
// providing the name, the icon is null.
QIcon themeIcon(const QString& name);
// The same with the style's standard icon as the last resort.
QIcon themeIcon(const QString& name, QStyle::StandardPixmap lastResort);

// True when the fallback theme is installed, so themeIcon() finds its names.
bool fallbackIconThemeInstalled();

} // namespace kalvendo
