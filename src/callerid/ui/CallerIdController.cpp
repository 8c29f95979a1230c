#include "callerid/ui/CallerIdController.h"

#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "addressbook/PreparedNumber.h"
#include "addressbook/ui/DBControls.h"
#include "addressbook/ui/FieldsPanel.h"
#include "callerid/CallMonitorClient.h"
#include "callerid/CallNotice.h"
#include "callerid/DesktopNotice.h"
#include "callerid/PhoneNumber.h"
#include "callerid/PhoneNumberKeys.h"
#include "capi/CapiBinding.h"
#include "capi/CapiMonitor.h"
#include "common/CommandGuard.h"
#include "common/IniFile.h"
#include "common/StatusBar.h"
#include "settings/Preferences.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace kalvendo {

CallerIdController::CallerIdController(const MainWindowContext& context, QObject* parent)
    : QObject(parent), m_ctx(context) {
    CapiMonitor1 = new TCapiMonitor(this);
    CapiMonitor1->setObjectName(QStringLiteral("CapiMonitor1"));
    // Both sources feed one handler; a call that both report is announced once.
    m_calls.OnIncomingCall = [this](const QString& caller, const QString& called, quint16 cip,
                                    const QString& cipText) {
        CapiMonitor1IncomingCall(caller, called, cip, cipText);
    };
    CapiMonitor1->OnIncomingCall = m_calls.input(CallDeduplicator::Capi);
    CapiMonitor1->OnStateChange = [this](bool, bool) { capiStateChanged(); };

    m_callMonitor = new CallMonitorClient(this);
    m_callMonitor->setObjectName(QStringLiteral("CallMonitor"));
    m_callMonitor->OnIncomingCall = m_calls.input(CallDeduplicator::CallMonitor);
    connect(m_callMonitor, &CallMonitorClient::connectionLost, this,
            [this]() { m_ctx.showStatus(StatusPanel::Notice, m_ctx.text("callmonitorlost")); });
    connect(m_callMonitor, &CallMonitorClient::connectionRestored, this,
            [this]() { m_ctx.showStatus(StatusPanel::Notice, m_ctx.text("callmonitorback")); });

    m_capiRetry = new QTimer(this);
    m_capiRetry->setSingleShot(true);
    connect(m_capiRetry, &QTimer::timeout, this, [this]() { reactivateCapi(); });

    // Leaving the telephone or mobile field writes its prepared number and
    // saves the record; typing there takes the phone key set only.
    const std::pair<int, void (CallerIdController::*)()> exits[] = {
        {fTelefon, &CallerIdController::DBEdit8Exit}, {fMobil, &CallerIdController::DBEdit9Exit}};
    for (const auto& [field, handler] : exits) {
        TDBEdit* edit = m_ctx.fields->editFor(field);
        edit->setKeyFilter(&isPhoneKey);
        connectCommand(edit, &TDBEdit::Exit, this,
                       [this, handler = handler]() { (this->*handler)(); });
    }
}

CallerIdController::~CallerIdController() {
    m_capiRetry->stop();
    m_callMonitor->stop();
    delete CapiMonitor1;
    CapiMonitor1 = nullptr;
}

void CallerIdController::prepareTable() {
    auto keys = phoneNumberKeysFromPreferences(m_ctx.paths().preferences());
    m_keysIdentity = keys->identity();
    m_ctx.table->setNumberKeys(std::move(keys));
}

void CallerIdController::activateMonitor() {
    CapiMonitor1->Activate(1, 0);
}

void CallerIdController::applySettings() {
    const IniFile ab(m_ctx.paths().preferences());
    const QString host = readPref(ab, prefs::callerId::callmonitorHost).trimmed();
    const int port = readPref(ab, prefs::callerId::callmonitorPort);
    const bool wanted = readPref(ab, prefs::callerId::callmonitorEnabled) && !host.isEmpty() &&
                        port > 0 && port <= 65535;
    if (!wanted) {
        if (m_callMonitor->state() != CallMonitorClient::State::Stopped) {
            m_callMonitor->stop();
            // A lost connection that is no longer wanted is no longer news.
            const QString lost = m_ctx.text("callmonitorlost");
            if (!lost.isEmpty() && m_ctx.status->panelText(int(StatusPanel::Notice)) == lost)
                m_ctx.showStatus(StatusPanel::Notice, QString());
        }
    } else if (m_callMonitor->state() == CallMonitorClient::State::Stopped ||
               m_callMonitor->host() != host || m_callMonitor->port() != port) {
        m_callMonitor->start(host, quint16(port));
    }

    auto keys = phoneNumberKeysFromPreferences(m_ctx.paths().preferences());
    if (keys->identity() == m_keysIdentity)
        return;
    // Rebuilding the number index reads every record: seconds at 100,000.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_keysIdentity = keys->identity();
        m_ctx.table->setNumberKeys(std::move(keys));
    } catch (...) {
        // Calls are then found by their exact numbers only, until the next try.
        m_keysIdentity.clear();
        QApplication::restoreOverrideCursor();
        try {
            m_ctx.table->setNumberKeys(nullptr);
        } catch (const std::exception&) {
        }
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void CallerIdController::setRetryDelays(int firstMs, int longestMs) {
    m_firstDelay = std::max(1, firstMs);
    m_longestDelay = std::max(m_firstDelay, longestMs);
    m_capiDelay = m_firstDelay;
    m_callMonitor->setRetryDelays(firstMs, longestMs);
}

int CallerIdController::capiRetryDelay() const {
    return m_capiRetry->isActive() ? m_capiDelay : 0;
}

// The monitor reports a lost driver connection (the remote CAPI server went
// away) as a state change with Error 0x1108 and stays inactive: the program
// activates it again, backing off, and says so once per outage.
void CallerIdController::capiStateChanged() {
    if (m_capiLost || CapiMonitor1->Error() != CapiInfoConnectionLost)
        return;
    m_capiLost = true;
    m_capiDelay = m_firstDelay;
    m_ctx.showStatus(StatusPanel::Notice, m_ctx.text("capilost"));
    m_capiRetry->start(m_capiDelay);
}

void CallerIdController::reactivateCapi() {
    if (CapiMonitor1->Activate(1, 0)) {
        m_capiLost = false;
        m_capiDelay = m_firstDelay;
        m_ctx.showStatus(StatusPanel::Notice, m_ctx.text("capiback"));
        return;
    }
    scheduleCapiRetry();
}

void CallerIdController::scheduleCapiRetry() {
    m_capiDelay = std::min(m_capiDelay * 2, m_longestDelay);
    m_capiRetry->start(m_capiDelay);
}

void CallerIdController::DBEdit8Exit() {
    writePreparedNumber(fTelefon, fTsuche);
}

void CallerIdController::DBEdit9Exit() {
    writePreparedNumber(fMobil, fHsuche);
}

void CallerIdController::writePreparedNumber(int source, int prepared) {
    AddressTable* table = m_ctx.table;
    // With no record shown there is nothing to save: tabbing through the empty
    // fields of an empty table must not create records.
    if (!table->isActive() ||
        (table->state() == AddressTable::State::Browse && table->rowCount() == 0))
        return;
    const QString number = m_ctx.fields->editFor(source)->text();
    if (table->state() == AddressTable::State::Browse)
        table->edit();
    table->setFieldValue(prepared, prepareNumber(number));
    table->post();
}

void CallerIdController::CapiMonitor1IncomingCall(const QString& CallingPartyNumber,
                                                  const QString& CalledPartyNumber,
                                                  quint16 CipValue, const QString& CipValueString) {
    Q_UNUSED(CipValue);
    Q_UNUSED(CipValueString);
    // Runs inside the hand-over of the CAPI thread, which drops any error; the
    // steps before an error have taken effect.
    IncomingCall call(
        *m_ctx.table, m_ctx.paths().preferences(),
        {m_ctx.text("call"), m_ctx.text("to"), m_ctx.text("nrunknown")},
        {[this](const QString& notice) { m_ctx.showStatus(StatusPanel::Notice, notice); },
         [this]() { m_ctx.bringToFront(); },
         [this](const CallAnnouncement& announcement) {
             // Without a session bus nothing is sent and nothing is said.
             if (!m_notifier)
                 m_notifier = new DesktopNotifier(this);
             m_notifier->show(announcement,
                              {m_ctx.text("call"), m_ctx.text("to"), m_ctx.text("nrunknown")});
         }});
    call.handle(CallingPartyNumber, CalledPartyNumber);
}

void CallerIdController::Nummernaufbereiten1Click() {
    isdnnumbers();
}

void CallerIdController::isdnnumbers() {
    const QString message = m_ctx.text("msgprepnumbers");
    m_ctx.showStatus(StatusPanel::Notice, message);
    // A long run shows its progress and keeps the window painted; it cannot be
    // cancelled half way, as every record is written in one go.
    QProgressDialog progress(message, QString(), 0, std::max(1, m_ctx.table->rowCount()),
                             m_ctx.window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setCancelButton(nullptr);
    prepareAllNumbers(*m_ctx.table,
                      [&progress](qsizetype done) { progress.setValue(static_cast<int>(done)); });
    progress.reset();
    // The walk ends at the end of the table: the last record is current.
    m_ctx.table->last();
    m_ctx.showStatus(StatusPanel::Notice, QString());
}

} // namespace kalvendo
