#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kalvendo {

// The top-left corner of the frame of a window whose client area is
// `clientSize` and whose frame adds `frame`, centred over `overFrame` (the
// frame of the window it belongs to) and kept inside `screen` where it fits.
// Frame and client coordinates are never mixed, so opening the same window
// again gives the same place.
QPoint centredFramePosition(const QRect& overFrame, const QSize& clientSize, const QMargins& frame,
                            const QRect& screen);

// Opens a secondary window: on its first opening centred over the window it
// belongs to, afterwards where it stood when it was last closed; brought to
// the front with its first field focused.
void showSecondaryWindow(QWidget* window);

// The first control the Tab key reaches in `window` (visible, enabled, taking
// focus by Tab); null when there is none.
QWidget* firstTabStop(QWidget* window);

} // namespace kalvendo
