/*
 * Helpers shared by the command-line export, import and PDF runs: one opens the data folder's
 * address table as the main window shows it at start-up, the other settles which language section
 * of a script to use.
 */
#include "output/ui/BatchSetup.h"

#include "addressbook/AddressTable.h"
#include "addressbook/GroupFilter.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "lang/Script.h"
#include "settings/Preferences.h"

namespace kalvendo {

void openShownTable(AddressTable& table, const QString& applicationPath, const IniFile& ab) {
    table.connectFolder(AppPaths(applicationPath).dataFolder());
    table.setIndexName(QStringLiteral("NAME"));
    table.open();
    // An empty stored group sets no filter, so every record is shown.
    if (const QString group = readPref(ab, prefs::startup::group); !group.isEmpty()) {
        try {
            setGroupFilter(table, group);
        } catch (const std::exception&) {
            // As at start-up: a stored group the filter cannot carry shows all.
        }
    }
}

QString scriptLanguage(const QStringList& script, const QString& stored) {
    QStringList languages;
    ListLanguages(script, languages);
    for (const QString& l : languages) {
        if (l.compare(stored, Qt::CaseInsensitive) == 0)
            return l;
    }
    // QStringList::value returns an empty string when the script lists no languages.
    return languages.value(0);
}

} // namespace kalvendo
