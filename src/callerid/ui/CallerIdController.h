#pragma once

#include "addressbook/ui/MainWindowContext.h"
#include "callerid/CallDeduplicator.h"

#include <QObject>
#include <QString>

class QTimer;

namespace kalvendo {

class CallMonitorClient;
class DesktopNotifier;
class TCapiMonitor;

// Caller identification in the main window: the prepared numbers written when
// the telephone or mobile field is left, the bulk "Nummern aufbereiten", and
// the two sources of incoming calls (the ISDN monitor and the router's call
// monitor), whose calls meet in one handler that looks them up and announces
// them. Both sources say in the status bar when their connection is lost and
// when it is back, and try again meanwhile.
class CallerIdController : public QObject {
    Q_OBJECT
public:
    explicit CallerIdController(const MainWindowContext& context, QObject* parent = nullptr);
    // Releases the monitor's registration while the window is still whole.
    ~CallerIdController() override;

    // Start-up, before the table opens: the number index is built with the
    // table, for the home country and area code of ab.ini.
    void prepareTable();
    // Start-up: listens for calls on the first controller; a failure is not
    // reported (no driver, no ISDN), but a connection lost later is retried.
    void activateMonitor();
    // Start-up and whenever the settings were stored: starts, moves or stops
    // the router's call monitor, and re-keys the number index when the home
    // country or area code changed.
    void applySettings();

    void DBEdit8Exit();
    void DBEdit9Exit();
    void CapiMonitor1IncomingCall(const QString& CallingPartyNumber,
                                  const QString& CalledPartyNumber, quint16 CipValue,
                                  const QString& CipValueString);
    void Nummernaufbereiten1Click();
    void isdnnumbers();

    TCapiMonitor* capiMonitor() const { return CapiMonitor1; }
    CallMonitorClient* callMonitor() const { return m_callMonitor; }
    // Waits between attempts to reach a lost source: the first, doubled after
    // each failure up to the longest (5000 and 60000 ms; tests shorten them).
    void setRetryDelays(int firstMs, int longestMs);
    // The delay before the next attempt to re-activate CAPI, 0 when none is due.
    int capiRetryDelay() const;

private:
    void writePreparedNumber(int source, int prepared);
    void capiStateChanged();
    void reactivateCapi();
    void scheduleCapiRetry();

    MainWindowContext m_ctx;
    TCapiMonitor* CapiMonitor1 = nullptr;
    CallMonitorClient* m_callMonitor = nullptr;
    DesktopNotifier* m_notifier = nullptr; // made at the first notice
    CallDeduplicator m_calls;
    QString m_keysIdentity;

    QTimer* m_capiRetry = nullptr;
    bool m_capiLost = false;
    int m_firstDelay = 5000;
    int m_longestDelay = 60000;
    int m_capiDelay = 5000;
};

} // namespace kalvendo
