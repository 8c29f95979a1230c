/*
 * Carries out the import command: it picks a file, decides how to read it and appends its records
 * to the main window's table under a progress dialog. A vCard file goes straight to importFile.
 * Any other file is previewed as CSV. When that file's first line is a caption line, the user
 * confirms the column mapping in the caption dialog before CsvRecordSource reads the file with
 * that layout. Afterwards the status panel shows the record count.
 */
#include "output/ui/ImportController.h"

#include "common/CommandProgress.h"
#include "common/FileDialogs.h"
#include "common/IniFile.h"
#include "lang/Multilanguage.h"
#include "output/export/FileExport.h"
#include "output/import/CsvImport.h"
#include "output/import/FileImport.h"
#include "output/ui/CaptionMappingDialog.h"
#include "settings/Preferences.h"

#include <optional>

namespace kalvendo {

ImportController::ImportController(const MainWindowContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("ImportController"));
}

void ImportController::ToolButton5Click() {
    const QString file = chooseOpenFile(m_ctx.window, m_ctx.text("Import1.Caption"),
                                        m_ctx.paths().root(), importDialogFilter());
    if (file.isEmpty())
        return;
    importFrom(file);
}

void ImportController::importFrom(const QString& file) {
    const IniFile ab(m_ctx.paths().preferences());
    ImportOptions options;
    options.userLabel = readPref(ab, prefs::startup::definably);

    // A caption line is mapped as the user confirms it; a file without one
    // imports by position, unasked.
    std::optional<CsvLayout> layout;
    // Every file not recognised as vCard is treated as CSV, so layout is set on every such path
    // and selects the CSV branch below.
    if (!isVCardFile(file)) {
        const CsvPreview preview = previewCsv(file, options.userLabel, 6);
        layout = preview.layout;
        if (layout->mapping.captionLine) {
            const CaptionMappingDialog::Texts texts{
                m_ctx.text("captiontitle"), m_ctx.text("captiontext"), m_ctx.text("captionignore"),
                gridHeaders([this](const QString& key) { return m_ctx.lng->GetString(key); },
                            options.userLabel)};
            const std::optional<ColumnMapping> chosen =
                askCaptionMapping(preview, texts, m_ctx.window);
            // Cancelling the caption dialog ends the command before any progress dialog opens or
            // any record is read.
            if (!chosen)
                return;
            layout->mapping = *chosen;
        }
    }

    CommandProgress progress(m_ctx.window, m_ctx.text("Import1.Caption"));
    const QString label = m_ctx.text("importprogress");
    // The bar follows the position in the file; the label counts records.
    options.progress = [&](const ImportProgress& p) {
        // label is copied on each call because replace changes its string in place. Replacing on
        // label itself would leave no %d for the next update.
        progress.setLabel(QString(label).replace(QStringLiteral("%d"), QString::number(p.records)));
        return progress.update(p.position, p.size);
    };
    ImportResult result;
    if (layout) {
        CsvRecordSource source(file, *layout);
        // importRecords gets only the progress callback; userLabel already went into previewCsv.
        result = importRecords(*m_ctx.table, source, options.progress);
    } else {
        result = importFile(*m_ctx.table, file, options);
    }
    m_ctx.showStatus(StatusPanel::RecordCount, QString::number(result.recordCount));
}

} // namespace kalvendo
