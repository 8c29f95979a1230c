// Both sources of incoming calls in the whole program: the router's call
// monitor (a fake router on 127.0.0.1) and the ISDN monitor (the simulated
// driver) feed the main window's one handler; their connections are watched
// and re-made; the settings dialog switches the call monitor and the home
// area code without a restart.
#include "FakeCallMonitor.h"

#include "addressbook/AddressTable.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "callerid/CallMonitorClient.h"
#include "callerid/ui/CallerIdController.h"
#include "capi/CapiMonitor.h"
#include "capi/CapiSimFixture.h"
#include "common/IniFile.h"
#include "common/StatusBar.h"
#include "settings/ui/TForm2.h"
#include "testsupport/AppFolder.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/ProgramFixture.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <optional>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

const QString kLost =
    QStringLiteral("Anrufmonitor des Routers nicht erreichbar, neuer Versuch folgt");
const QString kBack = QStringLiteral("Anrufmonitor des Routers wieder verbunden");

QByteArray ring(const char* caller, const char* called = "4711") {
    return QByteArray("11.12.26 09:05:07;RING;0;") + caller + ';' + called + ";SIP0;\r\n";
}

} // namespace

// org.freedesktop.Notifications as a desktop offers it, remembering each summary.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap&, int) {
        summaries << summary;
        return uint(summaries.size());
    }
    void CloseNotification(uint) {}
};

class TestCallSources : public QObject {
    Q_OBJECT

    struct Program {
        AppFolder folder;
        QTemporaryDir logDir;
        CapiSimControl sim;
        FakeCallMonitor router;
        std::optional<ProgramFixture> program;
        TForm1* main = nullptr;

        // The call monitor is on and points at the fake router unless told otherwise.
        explicit Program(const QByteArray& extraPrefs = {}, bool callMonitor = true) {
            sim.reset();
            QVERIFY(router.listen());
            QByteArray ini =
                "[preferences]\r\nlanguage=German\r\nisdn=1\r\nisdnpath=" + logDir.path().toUtf8() +
                "\r\n" + extraPrefs;
            if (callMonitor)
                ini += "[callmonitor]\r\nenabled=1\r\nhost=127.0.0.1\r\nport=" +
                       QByteArray::number(router.port()) + "\r\n";
            folder.write(QStringLiteral("ab.ini"), ini);
            insertRecords(folder.data(),
                          {record({{fName, "Adler"}, {fVorname, "Anna"}, {fTsuche, "0301234567"}}),
                           record({{fName, "Berg"}, {fVorname, "Bernd"}, {fHsuche, "0171999"}}),
                           // Found only through the international form of the number.
                           record({{fName, "Cramer"},
                                   {fVorname, "Cora"},
                                   {fTelefon, "+49 (0)30 987 65 43"},
                                   {fTsuche, "+49(0)309876543"}}),
                           // Written without area code: found once the home area code is known.
                           record({{fName, "Dorn"},
                                   {fVorname, "Dora"},
                                   {fTelefon, "765 43 21"},
                                   {fTsuche, "7654321"}})});
            program.emplace(folder, false);
            main = program->main;
            main->callerId()->setRetryDelays(40, 200);
        }
        QString panel() const { return main->statusPanels()->panelText(2); }
        // Waits for the next call notice.
        QString notice() {
            if (!QTest::qWaitFor([&] { return panel().contains(u"Anruf von:"); }, 5000))
                return QStringLiteral("<no notice>");
            const QString shown = panel();
            main->statusPanels()->setPanelText(2, QString());
            return shown;
        }
        QString current() const { return main->table()->fieldValue(fName); }
        QString pref(const char* key) const {
            return IniFile(folder.dataFile(QStringLiteral("ab.ini")))
                .readString(QStringLiteral("preferences"), QString::fromLatin1(key),
                            QStringLiteral("<none>"));
        }
        QByteArray log() const { return readBytes(logDir.filePath(QStringLiteral("isdnlog.txt"))); }
        CallMonitorClient* client() const { return main->callerId()->callMonitor(); }
        bool connected() {
            return router.waitForClient() &&
                   QTest::qWaitFor([this] { return client()->isConnected(); }, 5000);
        }
        void capiCall(const QString& digits) {
            sim.queue(sim.lastApplId(), simtest::connectInd(0x101 + sim.putCount(), 0x21, digits));
        }
    };

private Q_SLOTS:
    void initTestCase() {
        CapiSimControl sim;
        QVERIFY2(sim.isValid(), "the simulated driver is not loadable");
    }

    // A RING is looked up, shown and logged as a CAPI call is, by the same handler.
    void ringIsAnnouncedAsACapiCall() {
        DialogRecorder dialogs;
        Program p;
        QVERIFY(p.connected());
        p.main->table()->last();

        p.router.send(ring("0301234567"));
        const QString byRouter = p.notice();
        QVERIFY2(byRouter.endsWith(QStringLiteral("  -   Anruf von:  Anna Adler  an:  4711")),
                 qPrintable(byRouter));
        QCOMPARE(p.current(), QStringLiteral("Adler"));

        p.capiCall(QStringLiteral("171999"));
        const QString byCapi = p.notice();
        QVERIFY2(byCapi.endsWith(QStringLiteral("  -   Anruf von:  Bernd Berg  an:  4711")),
                 qPrintable(byCapi));
        QCOMPARE(p.log(),
                 (byRouter + QStringLiteral("\r\n") + byCapi + QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(p.pref("isdncpn"), QStringLiteral("<none>"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Withheld and unknown numbers; the router's other lines change nothing.
    void withheldUnknownAndOtherLines() {
        Program p("isdncpn=0301\r\n");
        QVERIFY(p.connected());
        p.main->table()->last();
        p.router.send("11.12.26 09:05:07;RING;1;;4711;ISDN;\n");
        QVERIFY(p.notice().endsWith(QStringLiteral("Anruf von:  Nummer unbekannt!  an:  4711")));
        QCOMPARE(p.current(), QStringLiteral("Dorn"));
        QCOMPARE(p.pref("isdncpn"), QStringLiteral("0301"));

        p.main->statusPanels()->setPanelText(2, QStringLiteral("before"));
        p.router.send("11.12.26 09:06:00;CALL;2;10;4711;0891234;SIP0;\r\n"
                      "11.12.26 09:06:05;CONNECT;2;10;0891234;\r\n"
                      "11.12.26 09:07:05;DISCONNECT;2;60;\r\n" +
                      ring("089777", "4712"));
        QTRY_COMPARE(p.log().count("\r\n"), 2);
        QCOMPARE(p.client()->skippedLines(), 0);
        QVERIFY(p.panel().endsWith(QStringLiteral("Anruf von:  089777  an:  4712")));
        QCOMPARE(p.pref("isdncpn"), QStringLiteral("089777"));
        QCOMPARE(p.current(), QStringLiteral("Dorn"));
    }

    // After the exact look-ups, the international form, indexed with the table.
    void numbersInAnotherFormAreFound() {
        Program p;
        QVERIFY(p.connected());
        p.router.send(ring("0309876543"));
        QVERIFY(p.notice().endsWith(QStringLiteral("Anruf von:  Cora Cramer  an:  4711")));
        QCOMPARE(p.current(), QStringLiteral("Cramer"));
        // Dorn's number was stored without area code, and none is set.
        p.router.send(ring("0307654321"));
        QVERIFY(p.notice().endsWith(QStringLiteral("Anruf von:  0307654321  an:  4711")));
    }

    void callSeenByBothSourcesIsAnnouncedOnce() {
        Program p;
        QVERIFY(p.connected());
        p.capiCall(QStringLiteral("301234567"));
        QVERIFY(p.notice().endsWith(QStringLiteral("Anna Adler  an:  4711")));
        p.router.send(ring("0301234567"));
        // A later call of another caller comes through: the duplicate was read and dropped.
        p.router.send(ring("0171999"));
        QVERIFY(p.notice().endsWith(QStringLiteral("Bernd Berg  an:  4711")));
        QCOMPARE(p.log().count("\r\n"), 2);
    }

    void lostRouterIsToldAndReconnected() {
        DialogRecorder dialogs;
        Program p;
        QVERIFY(p.connected());
        const quint16 port = p.router.port();
        p.router.shutDown();
        QTRY_COMPARE(p.panel(), kLost);
        QTRY_COMPARE(p.client()->nextRetryDelay(), 200);

        QVERIFY(p.router.listen(port));
        QTRY_COMPARE(p.panel(), kBack);
        QVERIFY(p.connected());
        p.router.send(ring("0301234567"));
        QVERIFY(p.notice().contains(QStringLiteral("Anna Adler")));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The remote CAPI server gone: told once, re-activated with growing waits
    // while registration fails, back when it works again.
    void lostCapiIsToldAndReactivated() {
        DialogRecorder dialogs;
        Program p({}, false);
        const unsigned firstApp = p.sim.lastApplId();
        QVERIFY(firstApp != 0);
        p.sim.setRegisterInfo(0x1108);
        p.sim.dropConnection(firstApp);
        QTRY_COMPARE(p.panel(), QStringLiteral("Verbindung zu CAPI verloren, neuer Versuch folgt"));
        QTRY_COMPARE(p.main->callerId()->capiRetryDelay(), 200);
        QCOMPARE(p.panel(), QStringLiteral("Verbindung zu CAPI verloren, neuer Versuch folgt"));

        p.sim.setRegisterInfo(0);
        QTRY_COMPARE(p.panel(), QStringLiteral("CAPI wieder verbunden"));
        QVERIFY(p.sim.lastApplId() != firstApp);
        QCOMPARE(p.main->callerId()->capiRetryDelay(), 0);
        p.capiCall(QStringLiteral("301234567"));
        QVERIFY(p.notice().contains(QStringLiteral("Anna Adler")));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Closing while both sources wait to try again ends at once: the program
    // waits for no retry.
    void closingWhileRetrying() {
        Program p;
        QVERIFY(p.connected());
        p.main->callerId()->setRetryDelays(60000, 60000);
        p.router.shutDown();
        QTRY_COMPARE(p.panel(), kLost);
        p.sim.setRegisterInfo(0x1108);
        p.sim.dropConnection(p.sim.lastApplId());
        QTRY_COMPARE(p.panel(), QStringLiteral("Verbindung zu CAPI verloren, neuer Versuch folgt"));
        QCOMPARE(p.main->callerId()->capiRetryDelay(), 60000);
        p.program.reset();
        QCOMPARE(p.sim.releaseCount(), 1u);
    }

    // The settings dialog's close applies the call monitor and the home area
    // code at once; nothing needs a restart.
    void settingsApplyWithoutRestart() {
        Program p({}, false);
        QCOMPARE(p.client()->state(), CallMonitorClient::State::Stopped);
        TForm2* dialog = p.program->windows->form2.get();
        dialog->show();
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox6"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit22"))
            ->setText(QStringLiteral("127.0.0.1"));
        dialog->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(p.router.port());
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit24"))->setText(QStringLiteral("030"));
        dialog->close();
        QVERIFY(p.connected());

        // The number index now reads local numbers in Berlin.
        p.router.send(ring("0307654321"));
        QVERIFY(p.notice().endsWith(QStringLiteral("Anruf von:  Dora Dorn  an:  4711")));

        dialog->show();
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox6"))->setChecked(false);
        dialog->close();
        QCOMPARE(p.client()->state(), CallMonitorClient::State::Stopped);
        QTRY_COMPARE(p.router.clientCount(), 0);
        const QByteArray ini = p.folder.read(QStringLiteral("ab.ini"));
        QVERIFY2(ini.contains("[callmonitor]\r\nenabled=0\r\nhost=127.0.0.1\r\nport="),
                 ini.constData());
        QVERIFY2(ini.contains("areacode=030\r\n"), ini.constData());
    }

    // An index the table could not build is named in the error log; calls
    // are still found by their exact numbers.
    void unbuildableNumberIndexIsLogged() {
        AppFolder folder;
        folder.addRecord({{fName, "Adler"}, {fVorname, "Anna"}, {fTsuche, "0301234567"}});
        // Another program holds the index file for writing while the program starts.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(
                     QFile::encodeName(folder.dataFile(QStringLiteral("adressen.adi"))).constData(),
                     &other),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        DialogRecorder dialogs;
        {
            ProgramFixture program(folder, false);
            QCOMPARE(program.main->table()->recordCount(), 1);
            QVERIFY(!program.main->table()->numberIndexError().isEmpty());
        }
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        const QByteArray log = folder.read(QStringLiteral("log.txt"));
        QVERIFY2(log.contains("EDatabaseError"), log.constData());
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void desktopNoticeFollowsThePreference() {
        if (qgetenv("KALVENDO_PRIVATE_BUS") != "1")
            QSKIP("needs a private session bus: dbus-run-session (Debian package dbus) is not "
                  "installed");
        FakeNotifications fake;
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        {
            Program p;
            QVERIFY(p.connected());
            p.router.send(ring("0301234567"));
            QVERIFY(p.notice().contains(QStringLiteral("Anna Adler")));
            QTRY_COMPARE(fake.summaries, QStringList{QStringLiteral("Anruf von Anna Adler")});
        }
        {
            Program p("notify=0\r\n");
            QVERIFY(p.connected());
            p.router.send(ring("0171999"));
            QVERIFY(p.notice().contains(QStringLiteral("Bernd Berg")));
            // A notice would have been sent at once, before the status bar's turn ended.
            QTest::qWait(200);
            QCOMPARE(fake.summaries.size(), 1);
        }
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
};

QTEST_MAIN(TestCallSources)
#include "tst_callsources.moc"
