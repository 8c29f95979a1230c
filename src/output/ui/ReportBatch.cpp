/*
 * Writes a report as a PDF file from the command line, without the main window. The report number
 * comes from the argument or else the stored preference, and it must have a report name. The
 * report is rendered over the table opened as the main window shows it. Its strings are looked up
 * in the stored language's section of the main window's script, and the PDF's title and author
 * come from the preferences.
 */
#include "output/ui/ReportBatch.h"
#include "output/ui/BatchSetup.h"

#include "addressbook/AddressTable.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "lang/Script.h"
#include "lang/Scripts.h"
#include "output/report/ReportRows.h"
#include "output/report/ReportSystem.h"
#include "settings/Preferences.h"

namespace kalvendo {

namespace {

QStringList namedStringLines(const QString& storedLanguage) {
    const QStringList script = scriptForm1();
    return selectLanguageLines(script, scriptLanguage(script, storedLanguage));
}

} // namespace

void exportPdfBatch(const QString& applicationPath, const QString& pdfPath,
                    std::optional<int> reportNumber) {
    requireFonts();
    const IniFile ab(AppPaths(applicationPath).preferences());
    const int number = reportNumber.value_or(readPref(ab, prefs::output::exportPrint));
    // An empty report name marks an unknown number.
    if (reportName(number).isEmpty())
        throw EReportError(QStringLiteral("Einen Report %1 gibt es nicht, nur 0 bis 3 / there is "
                                          "no report %1, only 0 to 3")
                               .arg(number));

    const QStringList lines = namedStringLines(readPref(ab, prefs::output::language));
    // The lambda captures lines by reference; lines outlives the exportReportPdf call that uses
    // strings.
    const NamedStrings strings = [&lines](const QString& key) { return lookUpString(lines, key); };

    AddressTable table;
    openShownTable(table, applicationPath, ab);

    PdfInfo info;
    info.title = readPref(ab, prefs::output::pdfTitle);
    info.author = readPref(ab, prefs::output::pdfAuthor);
    // AddressTableRows presents the opened table to the report as its rows.
    exportReportPdf(reportProjectPath(applicationPath), number, strings, AddressTableRows(table),
                    pdfPath, info);
}

} // namespace kalvendo
