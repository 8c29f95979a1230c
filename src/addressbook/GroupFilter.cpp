/*
 * Turns a group choice into the table's filter. One of the five all-groups captions, compared
 * case-sensitively, switches filtering off. Any other name becomes the expression Gruppe = [name]
 * with filtering on.
 */
#include "addressbook/GroupFilter.h"

#include "addressbook/AddressTable.h"

namespace kalvendo {

const QStringList& allGroupsCaptions() {
    static const QStringList all = {QStringLiteral("Alle Gruppen"), QStringLiteral("All groups"),
                                    QStringLiteral("Tous les groupes"),
                                    QStringLiteral("Todos los grupos"),
                                    QStringLiteral("Tutti i gruppi")};
    return all;
}

bool isAllGroupsCaption(const QString& group) {
    return allGroupsCaptions().contains(group, Qt::CaseSensitive);
}

bool isUsableGroupName(const QString& group) {
    return !group.contains(u'[') && !group.contains(u']');
}

void setGroupFilter(AddressTable& table, const QString& group) {
    if (isAllGroupsCaption(group)) {
        table.setFiltered(false);
        return;
    }
    // If setFilter() throws, setFiltered(true) is never reached.
    table.setFilter(QStringLiteral("Gruppe = [") + group + u']');
    table.setFiltered(true);
}

} // namespace kalvendo
