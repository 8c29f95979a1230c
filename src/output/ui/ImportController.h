#pragma once

#include "addressbook/ui/MainWindowContext.h"

#include <QObject>

namespace kalvendo {

// The import command (menu entry Import1, tool button "Daten importieren (F5)"):
// a CSV file whose first line names fields is mapped as the user confirms in
// the caption dialog (preset to those fields), any other CSV file by position,
// a vCard file card by card; the records are appended to the table.
class ImportController : public QObject {
    Q_OBJECT
public:
    ImportController(const MainWindowContext& ctx, QObject* parent);

    // A cancelled open or caption dialog does nothing; a cancelled progress keeps what was
    // read. Afterwards status panel 1 shows the record count and the last
    // record of the order is current. Errors (EInOutError, EDatabaseError) are
    // thrown to the command guard; the records stored before them stay.
    void ToolButton5Click();
    // The same for a file named without the dialog (a file the desktop opens
    // with the program).
    void importFrom(const QString& file);

private:
    MainWindowContext m_ctx;
};

} // namespace kalvendo
