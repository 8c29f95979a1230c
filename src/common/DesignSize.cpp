#include "common/DesignSize.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace kalvendo {

namespace {

// Runs before the window's own layout handles the request, so the minimum is
// in place when the layout resizes the window.
class LayoutMinimumFollower : public QObject {
public:
    LayoutMinimumFollower(QWidget* window, QSize design, Resizable resizable)
        : QObject(window), m_window(window), m_design(design), m_resizable(resizable) {
        window->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            apply();
            if (event->type() == QEvent::Show)
                m_shown = true;
        }
        return false;
    }

private:
    void apply() {
        QSize needed = m_design;
        if (const QLayout* layout = m_window->layout())
            needed = needed.expandedTo(layout->totalMinimumSize());
        // Until it first shows, a window that grows keeps the centre it was
        // placed at (the language is applied after the window was placed).
        const QPoint centre = m_window->geometry().center();
        const QSize before = m_window->size();
        if (m_resizable == Resizable::No) {
            if (m_window->minimumSize() != needed || m_window->maximumSize() != needed)
                m_window->setFixedSize(needed);
        } else if (m_window->minimumSize() != needed) {
            m_window->setMinimumSize(needed);
        }
        if (!m_shown && m_window->size() != before)
            m_window->move(centre - m_window->rect().center());
    }

    QWidget* m_window;
    QSize m_design;
    Resizable m_resizable;
    bool m_shown = false;
};

} // namespace

void followLayoutMinimum(QWidget* window, QSize designSize, Resizable resizable) {
    new LayoutMinimumFollower(window, designSize, resizable);
}

} // namespace kalvendo
