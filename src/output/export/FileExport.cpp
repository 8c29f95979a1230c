/*
 * Chooses an export format from a preference value or a file extension and writes rows as CSV,
 * HTML, an Excel workbook or PDF. CSV and HTML go through SaveFile inside one helper that turns
 * creation and write failures into errors naming the file. The Excel writer takes the path itself,
 * and PDF is handed to a callback. The table entry points reject an unknown format and then check
 * that the table is open and in browse mode before any rows are read.
 */
#include "output/export/FileExport.h"

#include "addressbook/AddressTable.h"
#include "output/export/CsvExport.h"
#include "output/export/XlsxExport.h"

#include <QFileInfo>

namespace kalvendo {

std::optional<ExportFormat> exportFormat(int configured) {
    // Only 0 to 3 name a format; any other value, negative or larger, gives nullopt.
    if (configured < 0 || configured > 3)
        return std::nullopt;
    return static_cast<ExportFormat>(configured);
}

std::optional<ExportFormat> exportFormatForFile(const QString& path, int configured) {
    // The suffix is lowercased, so "Liste.XLSX" is treated like ".xlsx".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return ExportFormat::Excel;
    if (suffix == u"pdf")
        return ExportFormat::Pdf;
    if (suffix == u"csv" || suffix == u"txt")
        return ExportFormat::Csv;
    if (suffix == u"html" || suffix == u"htm")
        return ExportFormat::Html;
    // Any other extension promises a format we do not write (.vcf, .xls).
    if (!suffix.isEmpty())
        return std::nullopt;
    // A name without an extension, such as "adressen", takes the configured format, which may
    // itself be invalid.
    return exportFormat(configured);
}

SaveDialogSetup saveDialogSetup(ExportFormat format) {
    switch (format) {
    case ExportFormat::Excel:
        return {QStringLiteral("Excel-Dateien (*.xlsx)"), QStringLiteral("xlsx")};
    case ExportFormat::Pdf:
        return {QStringLiteral("Pdf-Dateien (*.pdf)"), QStringLiteral("pdf")};
    case ExportFormat::Csv:
        return {QStringLiteral("Csv-Dateien (*.csv);;Textdateien (*.txt)"), QStringLiteral("csv")};
    case ExportFormat::Html:
        return {QStringLiteral("Html-Dateien (*.html, *.htm) (*.html *.htm)"),
                QStringLiteral("htm")};
    }
    return {};
}

QStringList gridHeaders(const std::function<QString(const QString& key)>& namedString,
                        const QString& definably) {
    QStringList headers;
    for (int column = 1; column <= kShownFieldCount; ++column) {
        // The user label loses every colon, so "Frei:" becomes "Frei"; the other columns are
        // looked up by their one-based index.
        if (column == 11)
            headers.append(QString(definably).remove(u':'));
        else
            headers.append(
                namedString(QStringLiteral("DBAdvGrid1.Columns[%1].Header").arg(column)));
    }
    return headers;
}

namespace {

// Writes through SaveFile; a failed write names the file.
template <typename Write> ExportResult save(const QString& path, bool csv, Write&& write) {
    // SaveFile is built inside its own try block, so a failure to create the file is told apart
    // from a failure while writing.
    std::optional<SaveFile> file;
    try {
        file.emplace(path);
    } catch (const EWriteError&) {
        // Only CSV turns a creation failure into EFCreateError; HTML rethrows the original
        // EWriteError.
        if (csv)
            throw EFCreateError(QStringLiteral("Cannot Create file ") + path);
        throw;
    }
    try {
        // A writer returning false means the user cancelled, and commit is skipped.
        if (!write(file->device()))
            return ExportResult::Cancelled;
    } catch (const EWriteError&) {
        // The message gains the device's own error text, in parentheses.
        throw EWriteError(SaveFile::cannotWriteMessage(path) + QStringLiteral(" (") +
                          file->device().errorString() + u')');
    }
    // Commit is reached only after the writer returned true without throwing.
    file->commit();
    return ExportResult::Written;
}

} // namespace

ExportResult exportRows(const ExportRows& rows, const QString& path, ExportFormat format,
                        const ExportOptions& options) {
    switch (format) {
    case ExportFormat::Csv:
        return save(path, true,
                    [&](QIODevice& out) { return writeCsv(rows, out, options.progress); });
    case ExportFormat::Html:
        return save(path, false, [&](QIODevice& out) {
            return writeHtml(rows, options.html, out, options.progress);
        });
    case ExportFormat::Excel:
        // The Excel writer opens the path itself and does not go through the save helper.
        return exportXlsx(rows, path, options.sheetName, options.progress)
                   ? ExportResult::Written
                   : ExportResult::Cancelled;
    case ExportFormat::Pdf:
        // Without a PDF callback nothing is written and the export is refused.
        if (!options.pdf)
            throw EExportError(QStringLiteral("Die PDF-Ausgabe ist nicht verfügbar / the PDF "
                                              "export is not available"));
        options.pdf(path);
        return ExportResult::Written;
    }
    // Reached only for a value outside the four enumerators.
    return ExportResult::NothingDone;
}

ExportResult exportTable(AddressTable& table, const QString& path, int format,
                         const ExportOptions& options) {
    const std::optional<ExportFormat> f = exportFormat(format);
    // An unknown format returns before the table is touched.
    if (!f)
        return ExportResult::NothingDone;
    table.recordCount(); // an open table, or EDatabaseError
    table.checkBrowseMode();
    return exportRows(TableRows(table), path, *f, options);
}

ExportResult exportFile(AddressTable& table, const QString& path, int configured,
                        const ExportOptions& options) {
    const std::optional<ExportFormat> f = exportFormatForFile(path, configured);
    if (!f)
        return ExportResult::NothingDone;
    // The format found from the extension goes back through its int value, so exportTable checks
    // it again and reads the table once.
    return exportTable(table, path, static_cast<int>(*f), options);
}

} // namespace kalvendo
