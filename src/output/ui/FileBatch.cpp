/*
 * Runs file export and import from the command line, without the main window. The stored
 * preferences supply the export format when the file's extension does not choose one, the language
 * of the HTML headers, and the group filter. PDF goes to the report batch instead. Both directions
 * open the table through openShownTable, so they see the same records, in name order and within
 * the stored group, that the main window shows at start-up.
 */
#include "output/ui/FileBatch.h"

#include "addressbook/AddressTable.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "lang/Script.h"
#include "lang/Scripts.h"
#include "output/export/FileExport.h"
#include "output/import/FileImport.h"
#include "output/ui/BatchSetup.h"
#include "output/ui/ReportBatch.h"
#include "settings/Preferences.h"

namespace kalvendo {

namespace {

// The stored language's section of the main window's script, and its code
// for the page's lang attribute.
struct Language {
    QStringList lines;
    QString code;
};

// Takes the script language that matches the stored preference, else the script's first one, so a
// stale setting still yields headers.
Language storedLanguage(const IniFile& ab) {
    const QStringList script = scriptForm1();
    const QString language = scriptLanguage(script, readPref(ab, prefs::output::language));
    return {selectLanguageLines(script, language), languageCode(language)};
}

} // namespace

void exportFileBatch(const QString& applicationPath, const QString& file,
                     std::optional<int> reportNumber) {
    const IniFile ab(AppPaths(applicationPath).preferences());
    const std::optional<ExportFormat> format =
        exportFormatForFile(file, readPref(ab, prefs::output::exportFormat));
    // The bilingual message lists every extension that chooses a format.
    if (!format)
        throw EExportError(QStringLiteral("Kein Exportformat für %1: die Endung .xlsx, .csv, "
                                          ".txt, .html, .htm oder .pdf wählt eines, ohne Endung "
                                          "gilt die Einstellung / no export format for %1: the "
                                          "extension .xlsx, .csv, .txt, .html, .htm or .pdf "
                                          "chooses one, without one the setting applies")
                               .arg(file));
    // Only PDF uses reportNumber; the other formats ignore it.
    if (*format == ExportFormat::Pdf) {
        exportPdfBatch(applicationPath, file, reportNumber);
        return;
    }
    const Language language = storedLanguage(ab);
    ExportOptions options;
    options.html.title = QStringLiteral("Adressen");
    options.html.language = language.code;
    options.html.headers =
        gridHeaders([&](const QString& key) { return lookUpString(language.lines, key); },
                    readPref(ab, prefs::startup::definably));
    AddressTable table;
    openShownTable(table, applicationPath, ab);
    // The format found for the file is passed as its int value, so an extension overrides the
    // stored setting.
    exportTable(table, file, static_cast<int>(*format), options);
}

ImportResult importFileBatch(const QString& applicationPath, const QString& file) {
    const IniFile ab(AppPaths(applicationPath).preferences());
    AddressTable table;
    openShownTable(table, applicationPath, ab);
    // Only the stored user label is set in the import options; the other member is left default.
    return importFile(table, file, {readPref(ab, prefs::startup::definably), {}});
}

} // namespace kalvendo
