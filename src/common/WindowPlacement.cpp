#include "common/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace kalvendo {

namespace {

QMargins frameMargins(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Where a window's client area stood when it was last hidden, for its next
// opening. Client geometry, not pos(): under X the frame is learnt only after
// the window manager has framed the window, so a frame position read then
// may still be the client's, and moving there shifted the window by its title
// bar on every other opening.
constexpr char kLastPosition[] = "kalvendoLastClientPosition";

class PlacementKeeper : public QObject {
public:
    explicit PlacementKeeper(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Hide)
            m_window->setProperty(kLastPosition, m_window->geometry().topLeft());
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

QPoint centredFramePosition(const QRect& overFrame, const QSize& clientSize, const QMargins& frame,
                            const QRect& screen) {
    const QSize outer = clientSize.grownBy(frame);
    QPoint p(overFrame.left() + (overFrame.width() - outer.width()) / 2,
             overFrame.top() + (overFrame.height() - outer.height()) / 2);
    if (screen.isValid()) {
        p.setX(qMax(screen.left(), qMin(p.x(), screen.right() + 1 - outer.width())));
        p.setY(qMax(screen.top(), qMin(p.y(), screen.bottom() + 1 - outer.height())));
    }
    return p;
}

void showSecondaryWindow(QWidget* window) {
    if (!window)
        return;
    if (!window->isVisible()) {
        const QVariant last = window->property(kLastPosition);
        if (last.isValid()) {
            window->setGeometry(QRect(last.toPoint(), window->size()));
        } else if (!window->findChild<QObject*>(QStringLiteral("PlacementKeeper"),
                                                Qt::FindDirectChildrenOnly)) {
            (new PlacementKeeper(window))->setObjectName(QStringLiteral("PlacementKeeper"));
            const QWidget* over =
                window->parentWidget() ? window->parentWidget()->window() : nullptr;
            if (over && over->isVisible()) {
                // The window's own frame is not known before it is first shown;
                // it gets the same decoration as the window it belongs to.
                const QScreen* screen = over->screen();
                const QMargins frame = frameMargins(over);
                const QPoint framePos =
                    centredFramePosition(over->frameGeometry(), window->size(), frame,
                                         screen ? screen->availableGeometry() : QRect());
                window->setGeometry(
                    QRect(framePos + QPoint(frame.left(), frame.top()), window->size()));
            }
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* first = firstTabStop(window))
        first->setFocus(Qt::TabFocusReason);
}

QWidget* firstTabStop(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy())
            return w;
    }
    return nullptr;
}

} // namespace kalvendo
