#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QSortFilterProxyModel;

namespace kalvendo {

// A small searchable list of groups, for a group list too long for a menu:
// typing narrows the list to the names that contain the text (any case);
// Enter, OK or a double click chooses the marked name (the first one shown
// when none is marked).
class GroupChooser : public QDialog {
    Q_OBJECT
public:
    GroupChooser(const QStringList& groups, const QString& title, QWidget* parent = nullptr);

    QLineEdit* filterEdit() const { return m_filter; }
    QListView* list() const { return m_list; }
    // The names the list shows now, in order.
    QStringList shown() const;
    // What OK would choose; nothing when the list shows no name.
    std::optional<QString> chosen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_filter;
    QListView* m_list;
    QSortFilterProxyModel* m_proxy;
};

// Shows the chooser modally; nothing when it was cancelled or no name was left.
std::optional<QString> chooseGroup(const QStringList& groups, const QString& title,
                                   QWidget* parent);

// Tests work the chooser through this hook instead of a modal loop: it gets
// the dialog, filled and not shown, and returns whether to accept it.
using GroupChooserAnswerer = std::function<bool(GroupChooser&)>;
// An empty function restores the modal dialog.
void setGroupChooserAnswerer(GroupChooserAnswerer answerer);

} // namespace kalvendo
