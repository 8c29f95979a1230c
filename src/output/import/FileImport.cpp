/*
 * Chooses the import source by the file's suffix: a vCard file is read card by card, and any other
 * file is read as comma-separated text with the layout its preview proposes. Both sources are
 * stored through importRecords with the caller's progress function.
 */
#include "output/import/FileImport.h"

#include "output/import/CsvImport.h"
#include "output/import/VCardSource.h"

#include <QFileInfo>

namespace kalvendo {

QString importDialogFilter() {
    return QStringLiteral(
        "Comma Separated Values (*.csv);;Textdateien (*.txt);;vCard-Dateien (*.vcf)");
}

QString importDefaultSuffix() {
    return QStringLiteral("csv");
}

bool isVCardFile(const QString& path) {
    // The comparison ignores case, so ".VCF" counts; a name without a suffix is read as CSV.
    return QFileInfo(path).suffix().compare(u"vcf", Qt::CaseInsensitive) == 0;
}

ImportResult importFile(AddressTable& table, const QString& path, const ImportOptions& options) {
    if (isVCardFile(path)) {
        VCardSource source(path);
        return importRecords(table, source, options.progress);
    }
    // The preview only sets the layout; the records are then read from the file again through
    // CsvRecordSource.
    const CsvPreview preview = previewCsv(path, options.userLabel, 1);
    CsvRecordSource source(path, preview.layout);
    return importRecords(table, source, options.progress);
}

} // namespace kalvendo
