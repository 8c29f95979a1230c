/*
 * Runs the main window's export command. It reads the configured format from the preferences, asks
 * for a target file, confirms replacing or extending an existing one, and writes the table under a
 * progress dialog. HTML output gets a title, the interface language's code and the grid's column
 * headers. PDF output is handed to the report controller.
 */
#include "output/ui/ExportController.h"

#include "common/CommandProgress.h"
#include "common/FileDialogs.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "lang/Multilanguage.h"
#include "lang/Scripts.h"
#include "output/export/FileExport.h"
#include "output/ui/ReportController.h"
#include "settings/Preferences.h"

#include <QFileInfo>

namespace kalvendo {

ExportController::ExportController(const MainWindowContext& ctx, ReportController* reports,
                                   QObject* parent)
    : QObject(parent), m_ctx(ctx), m_reports(reports) {
    setObjectName(QStringLiteral("ExportController"));
}

void ExportController::ToolButton6Click() {
    const IniFile ab(m_ctx.paths().preferences());
    const int configured = readPref(ab, prefs::output::exportFormat);
    const std::optional<ExportFormat> format = exportFormat(configured);
    // A stored value that names no known format ends the command without a message.
    if (!format)
        return;
    const SaveDialogSetup dialog = saveDialogSetup(*format);
    // Replacing is confirmed here, after the default suffix is known.
    QString file = chooseSaveFile(m_ctx.window, m_ctx.text("Export1.Caption"), m_ctx.paths().root(),
                                  dialog.filter, false);
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets dialog.defaultSuffix before the existence check. That is
    // why the dialog itself was told not to confirm replacing.
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + dialog.defaultSuffix;
    if (QFileInfo::exists(file)) {
        // A workbook is extended by one sheet, not replaced.
        const char* key = *format == ExportFormat::Excel ? "exportappend" : "exportreplace";
        // The text's %s is replaced by the full path of the file.
        const QString question = m_ctx.text(key).replace(QStringLiteral("%s"), file);
        if (messageDlg(question, DialogKind::Confirmation, DialogButtons::YesNo, m_ctx.window) !=
            DialogResult::Yes)
            return;
    }

    CommandProgress progress(m_ctx.window, m_ctx.text("Export1.Caption"),
                             m_ctx.text("exportprogress"));

    ExportOptions options;
    options.html.title = QStringLiteral("Adressen");
    options.html.language = m_ctx.lng ? languageCode(m_ctx.lng->Language()) : QString();
    options.html.headers =
        gridHeaders([this](const QString& key) { return m_ctx.lng->GetString(key); },
                    readPref(ab, prefs::startup::definably));
    // The exporter receives update's answer, which is false once the user cancels.
    options.progress = [&progress](qint64 done, qint64 total) {
        return progress.update(done, total);
    };
    // PDF output goes through the report controller rather than the table exporter.
    options.pdf = [this](const QString& path) { m_reports->exportPdf(path); };
    exportTable(*m_ctx.table, file, configured, options);
}

} // namespace kalvendo
