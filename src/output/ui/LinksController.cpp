/*
 * Hands the address shown in the edit fields to outside programs and files: mail and web links, a
 * map in the embedded window or the system browser, a contact card opened by the desktop, vCard
 * files of one or all records, and a Windows Mobile device probe. The commands that hand over an
 * address read shownRecord() from the fields panel at click time. The controller owns the
 * temporary folder for contact cards and, once a probe succeeds, the device connection. It keeps a
 * guarded pointer to the map window, which it finds or creates on first use.
 */
#include "output/ui/LinksController.h"

#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "addressbook/ui/FieldsPanel.h"
#include "common/CommandProgress.h"
#include "common/FileDialogs.h"
#include "common/IniFile.h"
#include "common/Launcher.h"
#include "common/MessageDialog.h"
#include "common/SaveFile.h"
#include "lang/Multilanguage.h"
#include "output/links/Links.h"
#include "output/mobile/RapiConnection.h"
#include "output/ui/TForm6.h"
#include "output/vcard/ContactExport.h"
#include "output/vcard/VCardWriter.h"
#include "settings/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <QWidget>

namespace kalvendo {

namespace {

void openWebAddress(const MainWindowContext& ctx, const WebAddress& address) {
    // Used by the web page and map buttons: any address that is not ok gets this warning. The home
    // page button catches the empty case first with its own message.
    if (!address.ok()) {
        messageDlg(ctx.text("msginetrefused"), DialogKind::Warning, DialogButtons::Ok);
        return;
    }
    openExternal(address.url);
}

} // namespace

LinksController::LinksController(const MainWindowContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx) {}

LinksController::~LinksController() = default;

void LinksController::SpeedButton2Click() {
    const QUrl url = mailUrl(m_ctx.fields->shownRecord()[fEmail]);
    if (url.isEmpty()) {
        messageDlg(m_ctx.text("msgnomail"), DialogKind::Warning, DialogButtons::Ok);
        return;
    }
    openExternal(url);
}

void LinksController::SpeedButton3Click() {
    const WebAddress address = webAddress(m_ctx.fields->shownRecord()[fHomepage]);
    if (address.refusal == WebRefusal::Empty) {
        messageDlg(m_ctx.text("msgnoinet"), DialogKind::Warning, DialogButtons::Ok);
        return;
    }
    openWebAddress(m_ctx, address);
}

void LinksController::SpeedButton4Click() {
    const Record r = m_ctx.fields->shownRecord();
    const IniFile ab(m_ctx.paths().preferences());
    const MapQuery query{r[fStrasse], r[fNr], r[fPLZ], r[fWohnort],
                         m_ctx.lng ? m_ctx.lng->Language() : QString()};
    const WebAddress address = mapAddress(readPref(ab, prefs::map::url), query);
    // The map window is used only when the address is ok, the map/window preference is set and
    // canEmbed allows it. Otherwise openWebAddress opens the URL externally or warns.
    if (address.ok() && readPref(ab, prefs::map::window) && TForm6::canEmbed()) {
        mapWindow()->showMap(address.url, m_ctx.text("SpeedButton4.Hint"));
        return;
    }
    openWebAddress(m_ctx, address);
}

TForm6* LinksController::mapWindow() {
    // The program creates the window at start-up beside the main window.
    if (!m_map)
        m_map = m_ctx.window->findChild<TForm6*>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_map)
        m_map = new TForm6(m_ctx.window);
    return m_map;
}

void LinksController::OutlookExport1Click() {
    const Record record = m_ctx.fields->shownRecord();
    // The running caption is set before the card is written and stays while the folder is made and
    // the desktop is asked to open the file.
    m_ctx.setCaption(contactExportRunningCaption());
    // One temporary folder is made on first use and reused afterwards. It is replaced only when an
    // earlier attempt left an invalid one.
    if (!m_exportFolder || !m_exportFolder->isValid()) {
        m_exportFolder = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/kalvendo-contact-XXXXXX"));
        if (!m_exportFolder->isValid())
            throw EWriteError(m_exportFolder->errorString());
    }
    const QString file = writeContactCard(record, m_exportFolder->path());
    // openExternal tells whether the desktop took the file. The caption is reset either way, and
    // false then brings up the error message.
    const bool opened = openExternal(QUrl::fromLocalFile(file));
    // No contacts program took the card: the title must not claim an export still runs.
    m_ctx.setCaption(contactExportDoneCaption(record));
    if (!opened)
        messageDlg(m_ctx.text("outlookerror"), DialogKind::Error, DialogButtons::Ok);
}

QString LinksController::chooseVCardFile(const char* entryName, const QString& suggested) const {
    QString caption;
    if (const QAction* entry = m_ctx.window->findChild<QAction*>(QString::fromLatin1(entryName)))
        caption = entry->text().remove(u'&').remove(u'…');
    QString path = chooseSaveFile(m_ctx.window, caption, QDir::home().filePath(suggested),
                                  QStringLiteral("vCard (*.vcf)"));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vcf");
    return path;
}

void LinksController::AlsvCardspeichern1Click() {
    const Record record = m_ctx.fields->shownRecord();
    const QString path = chooseVCardFile("AlsvCardspeichern1", contactFileName(record));
    if (path.isEmpty())
        return;
    VCardFileWriter writer(path);
    writer.add(record);
    writer.commit();
}

void LinksController::AlleAlsvCardspeichern1Click() {
    const QString path = chooseVCardFile("AlleAlsvCardspeichern1", QStringLiteral("Adressen.vcf"));
    if (path.isEmpty())
        return;
    // The rows as the grid shows them, stored values in the current order and
    // within the group filter; a cancel or an error leaves the file as it was.
    const AddressTable& table = *m_ctx.table;
    const qint64 rows = table.rowCount();
    CommandProgress progress(m_ctx.window, m_ctx.text("AlleAlsvCardspeichern1.Caption"),
                             m_ctx.text("vcardprogress"));
    VCardFileWriter writer(path);
    for (qint64 row = 0; row < rows; ++row) {
        // Progress is checked every 256 rows, first at row 0. A cancel returns before commit().
        if (row % 256 == 0 && !progress.update(row, rows))
            return;
        Record record;
        // Only the first kShownFieldCount fields come from the table; the rest of the record stays
        // default.
        for (int f = 0; f < kShownFieldCount; ++f)
            record[static_cast<size_t>(f)] = table.value(int(row), f);
        writer.add(record);
    }
    // A final update at rows/rows reports completion and gives a last chance to cancel before the
    // file is committed.
    if (!progress.update(rows, rows))
        return;
    writer.commit();
}

void LinksController::WindowsMobile1Click() {
    // The connection stays in a local pointer until the probe succeeds; after a failed probe it is
    // destroyed when the function returns.
    auto rapi = std::make_unique<RapiConnection>();
    bool connected = false;
    {
        // The probe may wait 5 s for a device; the window keeps painting
        // meanwhile, but takes no input, so no second command starts.
        CommandProgress progress(m_ctx.window, QStringLiteral("Windows Mobile"),
                                 m_ctx.text("mobileprobe"));
        progress.setBusy();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The scope guard restores the cursor when the block ends, also when an exception leaves
        // it.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        RapiConnection* connection = rapi.get();
        std::unique_ptr<QThread> probe(
            QThread::create([connection, &connected] { connected = connection->connect(5000); }));
        QEventLoop loop;
        QObject::connect(probe.get(), &QThread::finished, &loop, &QEventLoop::quit);
        probe->start();
        // The nested loop keeps repainting while holding back user input, and ends when the
        // thread's finished signal quits it.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // wait() joins the thread before the unique_ptr deletes it, because destroying a running
        // QThread is not allowed.
        probe->wait();
    }
    if (!connected)
        return; // no library or no device: nothing to say
    // Only a connected device is kept, and it replaces any earlier connection.
    m_rapi = std::move(rapi);
    messageDlg(QStringLiteral("oki"), DialogKind::Information, DialogButtons::Ok);
}

} // namespace kalvendo
