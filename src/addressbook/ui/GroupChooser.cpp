/*
 * Builds a modal picker over a list of group names: a filter line above a list view, with a
 * case-insensitive proxy between the string model and the view, so typing narrows the rows to
 * names containing the text. The first visible row is marked after the initial fill and after each
 * filter change, and the event filter passes the arrow and page keys from the filter line to the
 * list, so the user can type and move without moving focus. chosen() reads the marked row, falling
 * back to the first one shown. chooseGroup either runs the dialog modally or, when a test answerer
 * is set, hands the filled dialog to it instead.
 */
#include "addressbook/ui/GroupChooser.h"

#include "common/TestHook.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

namespace kalvendo {

GroupChooser::GroupChooser(const QStringList& groups, const QString& title, QWidget* parent)
    : QDialog(parent), m_filter(new QLineEdit(this)), m_list(new QListView(this)),
      m_proxy(new QSortFilterProxyModel(this)) {
    setObjectName(QStringLiteral("GroupChooser"));
    setWindowTitle(title);
    m_filter->setObjectName(QStringLiteral("GroupFilterEdit"));
    m_filter->setClearButtonEnabled(true);
    m_list->setObjectName(QStringLiteral("GroupList"));

    // The string model is parented to the proxy, so it is deleted with it; the proxy filters
    // column 0 by display text, which here is the group name itself.
    m_proxy->setSourceModel(new QStringListModel(groups, m_proxy));
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list->setModel(m_proxy);
    // Uniform rows keep the view quick with tens of thousands of names.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true); // Enter in the filter line chooses
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(320, 400);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A fixed string matches as a substring, not a pattern: with case sensitivity off, typing
        // "ver" keeps both "Verein" and "Lieferverkehr".
        m_proxy->setFilterFixedString(text);
        // Marking row 0 again after each change keeps Enter and OK on a visible name rather than
        // on whichever row was current before the filter changed.
        if (m_proxy->rowCount() > 0)
            m_list->setCurrentIndex(m_proxy->index(0, 0));
    });
    // The list emits activated on a double click or on Enter inside the list, and this accepts the
    // dialog at once.
    connect(m_list, &QListView::activated, this, [this]() { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (m_proxy->rowCount() > 0)
        m_list->setCurrentIndex(m_proxy->index(0, 0));
    m_filter->installEventFilter(this);
    m_filter->setFocus();
}

bool GroupChooser::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys move through the list while the focus stays in the filter line.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            // The same event object goes to the list, whose key handling moves its current row;
            // returning true keeps the line edit from also acting on it, where Up or Down would
            // otherwise move its cursor.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QStringList GroupChooser::shown() const {
    QStringList out;
    out.reserve(m_proxy->rowCount());
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        out << m_proxy->index(row, 0).data().toString();
    return out;
}

std::optional<QString> GroupChooser::chosen() const {
    QModelIndex index = m_list->currentIndex();
    // An invalid current index while rows are visible falls back to row 0, so OK still chooses a
    // name.
    if (!index.isValid() && m_proxy->rowCount() > 0)
        index = m_proxy->index(0, 0);
    if (!index.isValid())
        return std::nullopt;
    return index.data().toString();
}

void setGroupChooserAnswerer(GroupChooserAnswerer answerer) {
    testHook<GroupChooserAnswerer>() = std::move(answerer);
}

std::optional<QString> chooseGroup(const QStringList& groups, const QString& title,
                                   QWidget* parent) {
    GroupChooser chooser(groups, title, parent);
    // A test answerer replaces exec(): it gets the dialog already filled, may type into
    // filterEdit() or pick in list(), and its return value decides acceptance just as Accepted
    // would.
    const bool accepted = testHook<GroupChooserAnswerer>()
                              ? testHook<GroupChooserAnswerer>()(chooser)
                              : chooser.exec() == QDialog::Accepted;
    // The choice is read before the dialog is destroyed at the end of this scope; a rejected
    // dialog yields nothing, even when a row was marked.
    return accepted ? chooser.chosen() : std::nullopt;
}

} // namespace kalvendo
