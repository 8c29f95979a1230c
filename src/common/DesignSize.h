#pragma once

#include <QSize>

class QWidget;

namespace kalvendo {

// Keeps a window at its design size, or larger where its layout needs more
// room (a translation longer than the German text): from now on the window's
// minimum size, or for a window that cannot be resized its only size, follows
// the minimum its layout needs, never going below the design size.
enum class Resizable { Yes, No };
void followLayoutMinimum(QWidget* window, QSize designSize, Resizable resizable);

} // namespace kalvendo
