#pragma once

#include <QString>
#include <QStringList>

namespace kalvendo {

class AddressTable;
class IniFile;

// What the command line's operations share with the main window after
// start-up.

// The table of the data folder in name order within the stored group; a stored
// group the filter cannot carry shows all, as at start-up.
void openShownTable(AddressTable& table, const QString& applicationPath, const IniFile& ab);

// The language of `script` named by `stored` (any case), else its first one.
QString scriptLanguage(const QStringList& script, const QString& stored);

} // namespace kalvendo
