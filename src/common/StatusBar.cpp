#include "common/StatusBar.h"

#include "common/Exception.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kalvendo {

namespace {

// A panel at least as wide as its design width and never narrower than its
// text, so a translation longer than the German one is not cut off. The last
// panel takes the rest of the bar: its notices may be long, and it must not
// widen the window for them.
class Panel : public QLabel {
public:
    Panel(int designWidth, QWidget* parent) : QLabel(parent), m_designWidth(designWidth) {}

    void setLast(bool last) {
        m_last = last;
        setSizePolicy(last ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return widened(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override {
        if (m_last)
            return {m_designWidth, QLabel::minimumSizeHint().height()};
        return widened(QLabel::minimumSizeHint());
    }

private:
    QSize widened(QSize s) const {
        s.setWidth(qMax(s.width(), m_designWidth));
        return s;
    }

    int m_designWidth;
    bool m_last = false;
};

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), m_row(new QWidget(this)) {
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    addWidget(m_row, 1);
    setSizeGripEnabled(true);
}

int TStatusBar::addPanel(int width, Qt::Alignment alignment) {
    auto* label = new Panel(width, m_row);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAlignment(alignment);
    label->setLast(true);
    // The previous last panel gives up the remaining width to the new one.
    if (!m_panels.isEmpty()) {
        static_cast<Panel*>(m_panels.last())->setLast(false);
        m_layout->setStretch(int(m_panels.size()) - 1, 0);
    }
    m_layout->addWidget(label, 1);
    m_panels.append(label);
    return int(m_panels.size()) - 1;
}

void TStatusBar::checkIndex(int index) const {
    if (index < 0 || index >= m_panels.size())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
}

QString TStatusBar::panelText(int index) const {
    checkIndex(index);
    return m_panels.at(index)->text();
}

void TStatusBar::setPanelText(int index, const QString& text) {
    checkIndex(index);
    m_panels.at(index)->setText(text);
}

QLabel* TStatusBar::panel(int index) const {
    checkIndex(index);
    return m_panels.at(index);
}

} // namespace kalvendo
