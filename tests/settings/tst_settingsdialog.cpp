/*
 * Exercises the settings dialog TForm2 through a Host that implements SettingsHost in a temporary
 * folder. Host seeds daten/group.txt, owns the main window's widgets and language engine, points
 * the CAPI library variable at a working or a missing library, and counts stores and group
 * reloads. Each test writes ab.ini or group.txt, opens the dialog, reads or changes its controls
 * by object name, then closes it; the close is what writes both files, so the assertions read the
 * files afterwards. init installs an exception handler that collects every error into m_errors,
 * and cleanup removes it along with any file dialog answerer.
 */
#include "capi/CapiBinding.h"
#include "capi/CapiInfo.h"
#include "common/CommandGuard.h"
#include "common/FileDialogs.h"
#include "common/IniFile.h"
#include "common/TextFile.h"
#include "lang/Multilanguage.h"
#include "lang/Scripts.h"
#include "settings/ui/DirectoryEdit.h"
#include "settings/ui/SettingsHost.h"
#include "settings/ui/TForm2.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/Files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// The main window as the dialog sees it: its search-field list, its group
// field list and its language engine (created first, as in the program).
class Host : public SettingsHost {
public:
    // The order matters. The folders and group.txt exist before any dialog reads them, and the
    // engine's Loaded() already translates once, which is why mainLanguages is cleared afterwards
    // so tests see only the translations the dialog causes.
    explicit Host(bool driverUsable) {
        QVERIFY(QDir().mkpath(data()));
        QVERIFY(QDir().mkpath(exeFolder()));
        putFile(data() + QStringLiteral("/group.txt"), "Familie\r\nFreunde\r\nArbeit\r\n");
        main.setObjectName(QStringLiteral("Form1"));
        search = new QComboBox(&main);
        search->setObjectName(QStringLiteral("ComboBox1"));
        groups = new QComboBox(&main);
        groups->setObjectName(QStringLiteral("DBComboBox1"));
        // The engine is a child of main, so it lives as long as the Host and needs no deletion.
        engine = new TMultilanguage(&main, QStringLiteral("lng"));
        engine->setScript(scriptForm1());
        // Records the engine's language on each OnTranslate, giving tests the order in which the
        // main window was translated.
        QObject::connect(engine, &TMultilanguage::OnTranslate, engine,
                         [this]() { mainLanguages << engine->Language(); });
        engine->Loaded();
        mainLanguages.clear();

        // UnloadCapi runs before the environment variable changes and before TCapiInfo is built,
        // so the new info object is created after the variable names either the simulator library
        // or a path that does not exist.
        UnloadCapi();
        qputenv("KALVENDO_CAPI_LIBRARY",
                driverUsable ? QByteArray(CAPISIM_LIBRARY) : QByteArray("/nonexistent/libcapi.so"));
        info = std::make_unique<TCapiInfo>();
    }

    QString applicationPath() const override { return m_dir.path() + u'/'; }
    QComboBox* searchFieldList() const override { return search; }
    IsdnStatus isdnStatus() const override {
        // Reports the driver as unusable, with its error text, whenever info->Error is non-zero;
        // otherwise it reports the version text. isdnBoxes expects one or the other in the label.
        if (info->Error != 0)
            return {false, info->ErrorString};
        return {true, info->VersionText()};
    }
    QString executableFolder() const override { return exeFolder(); }
    void settingsStored() override { ++stored; }
    // Counts each call and refills the groups list from group.txt, so tests can check both that a
    // close caused one reload and what the main window now lists.
    void reloadGroupList() override {
        ++reloads;
        groups->clear();
        groups->addItems(readTextLines(file("group.txt")));
    }

    // All files live under the temporary folder, data in daten and the executable folder in bin.
    QString data() const { return m_dir.path() + QStringLiteral("/daten"); }
    QString exeFolder() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString file(const char* name) const { return data() + u'/' + QString::fromLatin1(name); }

    // Declared first, so it is destroyed last, after the widgets; its path is also the
    // applicationPath.
    QTemporaryDir m_dir;
    // Parent of search, groups and engine, so these raw pointers are deleted with it.
    QWidget main;
    QComboBox* search = nullptr;
    QComboBox* groups = nullptr;
    TMultilanguage* engine = nullptr;
    std::unique_ptr<TCapiInfo> info;
    // Raised by reloadGroupList and settingsStored; tests compare them with the number of closes
    // that got as far as storing.
    int reloads = 0;
    int stored = 0;
    QStringList mainLanguages;
};

// Looks a control up by object name among all descendants. A missing name ends the whole run with
// qFatal instead of handing back null.
template <typename T> T* child(const QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (c == nullptr)
        qFatal("no control %s", name);
    return c;
}

// The user closes the dialog, which is shown first as in the program.
void showAndClose(TForm2& dialog) {
    // The dialog is shown before it is closed, as in the program. The check confirms the dialog
    // did not refuse the close, which is where it stores.
    dialog.show();
    dialog.close();
    QVERIFY(!dialog.isVisible());
}

// The user picks an entry of a list.
void pick(QComboBox* box, int index) {
    // setCurrentIndex alone does not emit activated, the user-pick signal the dialog reacts to, so
    // the signal is emitted by hand.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

QByteArray userSection(const QByteArray& name = {}) {
    // The [user] section as the dialog writes it: every key present, all empty except the given
    // name.
    return "[user]\r\nname=" + name +
           "\r\nfirstname=\r\ncompany=\r\nstreet=\r\nzip=\r\ncity=\r\ncountry=\r\ntel=\r\n"
           "fax=\r\nmobil=\r\nmail=\r\nwebsite=\r\nbank=\r\ncode=\r\naccount=\r\n";
}

// A complete file in the dialog's layout.
QByteArray fullFile(const QByteArray& preferences, const QByteArray& rest) {
    // Sections are separated by one blank line, the same layout the dialog writes.
    return "[preferences]\r\n" + preferences + "\r\n" + userSection("M\xc3\xbcller") + "\r\n" +
           rest;
}

} // namespace

// Test functions run in declaration order; init and cleanup run around each one.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    QStringList m_errors; // "Class: message" of every error that reached the handler

    // Each test owns its dialog through a unique_ptr. The dialog receives a reference to the Host,
    // so the Host must outlive it.
    std::unique_ptr<TForm2> open(Host& host) { return std::make_unique<TForm2>(host); }

private Q_SLOTS:
    void init() {
        m_errors.clear();
        // Every exception that reaches the application handler is recorded as 'Class: message';
        // tests that expect no errors compare m_errors with an empty list.
        setApplicationExceptionHandler([this](QObject*, const std::exception& e) {
            m_errors << exceptionClassName(e) + QStringLiteral(": ") + exceptionMessage(e);
        });
    }
    void cleanup() {
        setApplicationExceptionHandler({});
        setFileDialogAnswerer({});
    }

    // With no ab.ini, the first close writes every section and key: empty texts, 0 for options,
    // and isdnpath set to the application path plus daten. group.txt is rewritten unchanged and
    // the main window reloads its groups once.
    void firstCloseLaysOutTheWholeFile() {
        Host host(true);
        auto dialog = open(host);
        showAndClose(*dialog);
        const QByteArray app = host.applicationPath().toUtf8();
        QCOMPARE(readBytes(host.file("ab.ini")),
                 "[preferences]\r\nlanguage=\r\ndbpath=\r\ngroup=\r\noffice=0\r\ndefinably=\r\n"
                 "isdn=0\r\nisdnlog=0\r\nisdncp=0\r\nisdnpath=" +
                     app + "daten\r\n\r\n" + userSection() +
                     "\r\n[letter]\r\nadresses=\r\ngreetings=\r\nbank=0\r\ncountry=0\r\n\r\n"
                     "[export]\r\nformat=0\r\nprint=0\r\n\r\n[pdf]\r\ntitle=\r\nauthor=\r\n");
        QCOMPARE(readBytes(host.file("group.txt")), QByteArray("Familie\r\nFreunde\r\nArbeit\r\n"));
        QCOMPARE(host.reloads, 1);
        QCOMPARE(m_errors, QStringList());
    }

    // Every key is rewritten in place with the value it had; a legacy group
    // file comes back as UTF-8 with the same groups in the same order.
    void closeWithoutChangeRewritesEverything() {
        Host host(true);
        // The canonical file uses UTF-8 for its umlauts. The loop turns each 'key=value' into 'key
        // = value', leaving section headers, the number= line and lines without '=' untouched.
        const QByteArray canonical = fullFile(
            "language=German\r\ndbpath=/srv/backup\r\ngroup=Gr\xc3\xbc"
            "ne\r\noffice=1\r\ndefinably=Kunden-Nr.:\r\nisdn=1\r\nisdnlog=1\r\nisdncp=0\r\n"
            "isdnpath=/var/log/isdn\r\n",
            "[letter]\r\nadresses=Liebe Freunde,\r\ngreetings=Gru\xc3\x9f\r\nbank=1\r\n"
            "country=0\r\n\r\n[export]\r\nformat=2\r\nprint=3\r\n\r\n[pdf]\r\ntitle=Liste\r\n"
            "author=A. M.\r\n\r\n[search]\r\nnumber=https://example.org/?q=%variable:name%\r\n");
        QByteArray spaced;
        for (const QByteArray& line : canonical.split('\n')) {
            QByteArray l = line;
            if (!l.startsWith('[') && !l.startsWith("number=") && l.contains('='))
                l.replace(l.indexOf('='), 1, " = ");
            // Splitting on LF leaves the CR on each piece, and the LF is put back only where a CR
            // shows that a line ended, so the empty piece after the last LF adds nothing.
            spaced += l + (line.endsWith('\r') ? "\n" : "");
        }
        putFile(host.file("ab.ini"), spaced);
        // The group file uses bare LF, has no final line break and holds a single non-UTF-8 byte
        // for the umlaut; the dialog must still show Grüne as the stored group.
        putFile(host.file("group.txt"), "Familie\nGr\xfcne\nArbeit");

        auto dialog = open(host);
        QCOMPARE(child<QComboBox>(*dialog, "ComboBox2")->currentText(), QStringLiteral("Grüne"));
        QCOMPARE(child<QLineEdit>(*dialog, "Edit1")->text(), QStringLiteral("Müller"));
        showAndClose(*dialog);
        // A close without edits must give back exactly the canonical bytes: the spaces around '='
        // are gone, every key stays in place and the [search] section is kept.
        QCOMPARE(readBytes(host.file("ab.ini")), canonical);
        QCOMPARE(readBytes(host.file("group.txt")),
                 QByteArray("Familie\r\nGr\xc3\xbcne\r\nArbeit\r\n"));
        QCOMPARE(host.groups->count(), 3);
        QCOMPARE(m_errors, QStringList());
    }

    void isdnBoxes_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("driver");
        QTest::addColumn<QString>("ticked");  // ISDN, log, search offer: "1" ticked
        QTest::addColumn<QString>("enabled"); // the same three, then the log folder
        QTest::addColumn<QString>("written"); // the three keys as stored by the close
        // A ticked log or search offer also ticks ISDN, and isdncp=5 is shown ticked and stored as
        // 1. With ISDN unticked only its own box is enabled. Without a driver all boxes are
        // unticked and disabled and are stored as 0.
        QTest::newRow("no keys") << QByteArray() << true << QStringLiteral("000")
                                 << QStringLiteral("1000") << QStringLiteral("000");
        QTest::newRow("isdn only") << QByteArray("isdn=1\r\n") << true << QStringLiteral("100")
                                   << QStringLiteral("1111") << QStringLiteral("100");
        QTest::newRow("log implies isdn")
            << QByteArray("isdn=0\r\nisdnlog=1\r\n") << true << QStringLiteral("110")
            << QStringLiteral("1111") << QStringLiteral("110");
        QTest::newRow("search offer implies isdn")
            << QByteArray("isdn=0\r\nisdncp=5\r\n") << true << QStringLiteral("101")
            << QStringLiteral("1111") << QStringLiteral("101");
        QTest::newRow("driver missing")
            << QByteArray("isdn=1\r\nisdnlog=1\r\nisdncp=1\r\n") << false << QStringLiteral("000")
            << QStringLiteral("0000") << QStringLiteral("000");
    }
    void isdnBoxes() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, driver);
        QFETCH(QString, ticked);
        QFETCH(QString, enabled);
        QFETCH(QString, written);
        Host host(driver);
        // The file holds only the preferences section with the row's keys, so every other value
        // takes its default.
        putFile(host.file("ab.ini"), "[preferences]\r\n" + stored);
        auto dialog = open(host);
        QCheckBox* boxes[3] = {child<QCheckBox>(*dialog, "CheckBox3"),
                               child<QCheckBox>(*dialog, "CheckBox4"),
                               child<QCheckBox>(*dialog, "CheckBox5")};
        QString isTicked, isEnabled;
        for (QCheckBox* b : boxes) {
            isTicked += b->isChecked() ? u'1' : u'0';
            isEnabled += b->isEnabled() ? u'1' : u'0';
        }
        // The fourth flag is the log folder edit.
        isEnabled += child<DirectoryEdit>(*dialog, "AdvDirectoryEdit2")->isEnabled() ? u'1' : u'0';
        QCOMPARE(isTicked, ticked);
        QCOMPARE(isEnabled, enabled);
        const QString label = child<QLabel>(*dialog, "Label30")->text();
        // With the simulator library the label shows the CAPI and driver versions; without it, the
        // TCapiInfo error text, which must contain 'not found'.
        if (driver) {
            QCOMPARE(label, QStringLiteral("CAPI: 2.0  Version: 0.5"));
        } else {
            QCOMPARE(label, host.info->ErrorString);
            QVERIFY2(label.contains(QStringLiteral("not found")), qPrintable(label));
        }
        showAndClose(*dialog);
        // The three keys are read with an empty default, so a missing key adds nothing and the
        // result string comes out shorter than expected.
        const IniFile ab(host.file("ab.ini"));
        QString result;
        for (const char* key : {"isdn", "isdnlog", "isdncp"})
            result += ab.readString(QStringLiteral("preferences"), QString::fromLatin1(key), {});
        QCOMPARE(result, written);
    }

    // The user's clicks follow the same rules as the loading.
    // The router's call monitor, the home country and area code and the
    // desktop notice: shown with the program's defaults, written once changed,
    // applied by the main window after every close.
    void callerIdControls() {
        // No CAPI driver, so the ISDN boxes start disabled. The defaults are: monitor unticked, a
        // preset host that is not editable, port 1012, country DE, an empty area code and the
        // notice ticked.
        Host host(false);
        auto dialog = open(host);
        auto* monitor = child<QCheckBox>(*dialog, "CheckBox6");
        auto* host22 = child<QLineEdit>(*dialog, "Edit22");
        auto* port = child<QSpinBox>(*dialog, "SpinEdit1");
        auto* log = child<QCheckBox>(*dialog, "CheckBox4");
        QVERIFY(!monitor->isChecked());
        QCOMPARE(host22->text(), QStringLiteral("fritz.box"));
        QVERIFY(!host22->isEnabled());
        QCOMPARE(port->value(), 1012);
        QCOMPARE(child<QLineEdit>(*dialog, "Edit23")->text(), QStringLiteral("DE"));
        QCOMPARE(child<QLineEdit>(*dialog, "Edit24")->text(), QString());
        QVERIFY(child<QCheckBox>(*dialog, "CheckBox7")->isChecked());
        showAndClose(*dialog);
        // The first close stores once but writes none of these defaults: no [callmonitor] section
        // and no country, areacode or notify key.
        QCOMPARE(host.stored, 1);
        QByteArray ab = readBytes(host.file("ab.ini"));
        for (const char* absent : {"[callmonitor]", "country=DE", "areacode=", "notify="})
            QVERIFY2(!ab.contains(absent), absent);

        // Without a CAPI driver the call log and the search offer still serve
        // the call monitor's calls.
        QVERIFY(!log->isEnabled());
        // Ticking the monitor enables its host and also the log box and its folder, despite the
        // missing driver.
        monitor->setChecked(true);
        QVERIFY(host22->isEnabled());
        QVERIFY(log->isEnabled());
        QVERIFY(child<DirectoryEdit>(*dialog, "AdvDirectoryEdit2")->isEnabled());
        log->setChecked(true);
        // The host with spaces around it and the lower-case country are expected back trimmed and
        // in upper case.
        host22->setText(QStringLiteral(" 192.168.178.1 "));
        port->setValue(1013);
        child<QLineEdit>(*dialog, "Edit23")->setText(QStringLiteral("at"));
        child<QLineEdit>(*dialog, "Edit24")->setText(QStringLiteral("01"));
        child<QCheckBox>(*dialog, "CheckBox7")->setChecked(false);
        showAndClose(*dialog);
        QCOMPARE(host.stored, 2);
        ab = readBytes(host.file("ab.ini"));
        QVERIFY2(ab.contains("isdnlog=1\r\n"), ab.constData());
        QVERIFY2(ab.contains("country=AT\r\nareacode=01\r\nnotify=0\r\n"), ab.constData());
        // The monitor section is written at the end of the file, after all the existing sections.
        QVERIFY2(ab.endsWith("[callmonitor]\r\nenabled=1\r\nhost=192.168.178.1\r\nport=1013\r\n"),
                 ab.constData());

        // The next start shows what was stored, the log box still usable.
        auto again = open(host);
        QVERIFY(child<QCheckBox>(*again, "CheckBox6")->isChecked());
        QVERIFY(child<QCheckBox>(*again, "CheckBox4")->isChecked());
        QVERIFY(child<QCheckBox>(*again, "CheckBox4")->isEnabled());
        QVERIFY(!child<QCheckBox>(*again, "CheckBox3")->isChecked());
        QCOMPARE(child<QSpinBox>(*again, "SpinEdit1")->value(), 1013);
        QVERIFY(!child<QCheckBox>(*again, "CheckBox7")->isChecked());
        QCOMPARE(m_errors, QStringList());
    }

    // Starting from all three boxes stored as 1, with a driver. Unticking ISDN clears and disables
    // the log, the offer and the folder. Ticking ISDN again enables them without restoring their
    // ticks. Ticking the log ticks ISDN, and unticking it leaves ISDN ticked.
    void isdnBoxClicks() {
        Host host(true);
        putFile(host.file("ab.ini"), "[preferences]\r\nisdn=1\r\nisdnlog=1\r\nisdncp=1\r\n");
        auto dialog = open(host);
        auto* isdn = child<QCheckBox>(*dialog, "CheckBox3");
        auto* log = child<QCheckBox>(*dialog, "CheckBox4");
        auto* offer = child<QCheckBox>(*dialog, "CheckBox5");
        auto* folder = child<DirectoryEdit>(*dialog, "AdvDirectoryEdit2");
        dialog->show();
        QVERIFY(log->isChecked() && offer->isChecked());
        isdn->click();
        QVERIFY(!log->isChecked() && !offer->isChecked());
        QVERIFY(!log->isEnabled() && !offer->isEnabled() && !folder->isEnabled());
        isdn->click();
        QVERIFY(log->isEnabled() && offer->isEnabled() && folder->isEnabled());
        QVERIFY(!log->isChecked() && !offer->isChecked());
        log->click();
        QVERIFY(log->isChecked() && isdn->isChecked());
        log->click();
        QVERIFY(!log->isChecked() && isdn->isChecked());
    }

    void storedValuesShown_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("written");
        // Any non-zero letter bank value shows a ticked box, stored as 1. An export format or
        // office value outside the list is stored as -1, meaning no entry. A given isdnpath is
        // kept instead of the default.
        QTest::newRow("letter bank 2 shows ticked")
            << QByteArray("[letter]\r\nbank=2\r\n") << QByteArray("bank=1\r\n");
        QTest::newRow("format out of range")
            << QByteArray("[export]\r\nformat=7\r\n") << QByteArray("format=-1\r\n");
        QTest::newRow("office out of range")
            << QByteArray("[preferences]\r\noffice=-3\r\n") << QByteArray("office=-1\r\n");
        QTest::newRow("isdnpath kept")
            << QByteArray("[preferences]\r\nisdnpath=/x/y\r\n") << QByteArray("isdnpath=/x/y\r\n");
    }
    void storedValuesShown() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, written);
        Host host(true);
        putFile(host.file("ab.ini"), file);
        auto dialog = open(host);
        showAndClose(*dialog);
        // The preceding LF anchors the match to a whole key, so a key that only ends with the same
        // letters cannot satisfy it.
        QVERIFY2(readBytes(host.file("ab.ini")).contains(QByteArray("\n" + written)),
                 readBytes(host.file("ab.ini")).constData());
    }

    void typedListText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("format");
        // Text typed into the editable format list selects the entry with exactly that text,
        // spaces included; any other text, or none, is stored as -1.
        QTest::newRow("matches no entry") << QStringLiteral("Word-Datei") << -1;
        QTest::newRow("an entry's text") << QStringLiteral("Csv-Dateien   (*.csv)") << 2;
        QTest::newRow("emptied") << QString() << -1;
    }
    void typedListText() {
        QFETCH(QString, text);
        QFETCH(int, format);
        Host host(true);
        putFile(host.file("ab.ini"), "[export]\r\nformat=1\r\n");
        auto dialog = open(host);
        auto* box = child<QComboBox>(*dialog, "ComboBox4");
        QCOMPARE(box->currentIndex(), 1);
        // setEditText changes only the text shown. The stored index comes from matching that text
        // at the close, starting from the stored format 1.
        box->setEditText(text);
        showAndClose(*dialog);
        QVERIFY(readBytes(host.file("ab.ini"))
                    .contains(QByteArray("format=" + QByteArray::number(format) + "\r\n")));
    }

    void displayedGroup_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("shown");
        // The list holds an all-groups caption in the current language and then the three groups
        // from group.txt. A stored group matches regardless of case and is shown in the list's
        // spelling. An empty value shows the caption. Another language's caption or an unknown
        // group shows nothing and leaves the index below 0.
        QTest::newRow("empty means all groups")
            << QByteArray("German") << QByteArray() << QStringLiteral("Alle Gruppen");
        QTest::newRow("a group") << QByteArray("German") << QByteArray("Arbeit")
                                 << QStringLiteral("Arbeit");
        QTest::newRow("other case")
            << QByteArray("German") << QByteArray("FREUNDE") << QStringLiteral("Freunde");
        QTest::newRow("English caption under German")
            << QByteArray("German") << QByteArray("All groups") << QString();
        QTest::newRow("French caption under French")
            << QByteArray("French") << QByteArray("Tous les groupes")
            << QStringLiteral("Tous les groupes");
        QTest::newRow("unknown group") << QByteArray("German") << QByteArray("Verein") << QString();
    }
    void displayedGroup() {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, group);
        QFETCH(QString, shown);
        Host host(true);
        putFile(host.file("ab.ini"),
                "[preferences]\r\nlanguage=" + language + "\r\ngroup=" + group + "\r\n");
        auto dialog = open(host);
        auto* box = child<QComboBox>(*dialog, "ComboBox2");
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->currentText(), shown);
        QCOMPARE(box->currentIndex() < 0, shown.isEmpty());
        showAndClose(*dialog);
        // The shown text is what gets stored, so FREUNDE is written back as Freunde, and an
        // unmatched group is written empty.
        QVERIFY(readBytes(host.file("ab.ini"))
                    .contains(QByteArray("\ngroup=" + shown.toUtf8() + "\r\n")));
    }

    void startupLanguage_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("mainLanguages");
        QTest::addColumn<QString>("firstSearchField");
        // The stored language is matched regardless of case against the five in the script.
        // Opening the dialog translates the main window twice, first to German and then to the
        // stored language, or to an empty language when nothing matches; the dialog caption then
        // stays German.
        QTest::newRow("English") << QByteArray("language=English\r\n") << QStringLiteral("English")
                                 << QStringLiteral("Preferences - User data")
                                 << QStringList{QStringLiteral("German"), QStringLiteral("English")}
                                 << QStringLiteral("Last Name");
        QTest::newRow("other case")
            << QByteArray("language=iTALIAN\r\n") << QStringLiteral("Italian")
            << QStringLiteral("Impostazioni - Dati personali")
            << QStringList{QStringLiteral("German"), QStringLiteral("Italian")}
            << QStringLiteral("Cognome");
        // The main window keeps the German texts; every message reads empty.
        QTest::newRow("missing") << QByteArray() << QString() << QStringLiteral("Nutzerdaten")
                                 << QStringList{QStringLiteral("German"), QString()}
                                 << QStringLiteral("Name");
        QTest::newRow("not in the script")
            << QByteArray("language=Klingon\r\n") << QString() << QStringLiteral("Nutzerdaten")
            << QStringList{QStringLiteral("German"), QString()} << QStringLiteral("Name");
    }
    void startupLanguage() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, listed);
        QFETCH(QString, caption);
        QFETCH(QStringList, mainLanguages);
        QFETCH(QString, firstSearchField);
        Host host(true);
        putFile(host.file("ab.ini"), "[preferences]\r\n" + stored);
        auto dialog = open(host);
        QCOMPARE(host.mainLanguages, mainLanguages);
        auto* list = child<QComboBox>(*dialog, "ComboBox1");
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->currentText(), listed);
        QCOMPARE(dialog->windowTitle(), caption);
        // A message looked up in the engine is empty exactly when no language was listed.
        QCOMPARE(host.engine->GetString(QStringLiteral("errormsg")).isEmpty(), listed.isEmpty());
        // The main window's search field list is translated along with it.
        QCOMPARE(host.search->itemText(0), firstSearchField);
        showAndClose(*dialog);
        QVERIFY(readBytes(host.file("ab.ini"))
                    .contains(QByteArray("language=" + listed.toUtf8() + "\r\n")));
        QCOMPARE(m_errors, QStringList());
    }

    // Picking French must translate the main window once and keep the selected indexes: search
    // field 3 and report 2 (stored as print=2) keep their positions and show their French texts.
    void switchingLanguageKeepsChoices() {
        Host host(true);
        putFile(host.file("ab.ini"), "[preferences]\r\nlanguage=German\r\n[export]\r\nprint=2\r\n");
        auto dialog = open(host);
        host.search->setCurrentIndex(3);
        auto* reports = child<QComboBox>(*dialog, "ComboBox5");
        QCOMPARE(reports->currentText(), QStringLiteral("Geburtstagsliste"));
        // Cleared so that only the translation caused by the pick is recorded.
        host.mainLanguages.clear();

        pick(child<QComboBox>(*dialog, "ComboBox1"), 2);
        QCOMPARE(host.mainLanguages, QStringList{QStringLiteral("French")});
        QCOMPARE(host.search->currentIndex(), 3);
        QCOMPARE(host.search->currentText(), QStringLiteral("Code postal"));
        QCOMPARE(reports->currentIndex(), 2);
        QCOMPARE(reports->currentText(), QStringLiteral("Liste d'anniversaire"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Préférences - Programme"));
        QCOMPARE(child<QComboBox>(*dialog, "ComboBox1")->currentText(), QStringLiteral("French"));
        showAndClose(*dialog);
        QVERIFY(readBytes(host.file("ab.ini")).contains("language=French\r\n"));
        QVERIFY(readBytes(host.file("ab.ini")).contains("print=2\r\n"));
    }

    void pageSwitching() {
        Host host(true);
        putFile(host.file("ab.ini"), "[preferences]\r\nlanguage=German\r\ngroup=Freunde\r\n");
        auto dialog = open(host);
        dialog->show();
        const char* pages[4] = {"GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5"};
        const char* buttons[4] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"};
        const QString captions[4] = {QStringLiteral("Einstellungen - Nutzerdaten"),
                                     QStringLiteral("Einstellungen - Programm"),
                                     QStringLiteral("Einstellungen - Export/ISDN"),
                                     QStringLiteral("Einstellungen - Gruppen")};
        // Each speed button shows exactly one of the four group boxes and sets the caption to its
        // page. The order 2, 3, 0, 1 makes every page follow a different one.
        for (int i : {2, 3, 0, 1}) {
            child<QToolButton>(*dialog, buttons[i])->click();
            QCOMPARE(dialog->windowTitle(), captions[i]);
            for (int j = 0; j < 4; ++j)
                QCOMPARE(child<QGroupBox>(*dialog, pages[j])->isVisible(), i == j);
        }

        // Opening the "Programm" page reads group.txt and the stored group
        // again, replacing a choice that was not stored.
        auto* shown = child<QComboBox>(*dialog, "ComboBox2");
        // A group typed but never stored is dropped when the Programm page opens again: the list
        // is refilled from the new group.txt (the caption plus two groups), and the stored neu
        // selects Neu.
        shown->setEditText(QStringLiteral("getippt"));
        putFile(host.file("group.txt"), "Neu\r\nFreunde\r\n");
        putFile(host.file("ab.ini"), "[preferences]\r\nlanguage=German\r\ngroup=neu\r\n");
        child<QToolButton>(*dialog, "SpeedButton2")->click();
        QCOMPARE(shown->count(), 3);
        QCOMPARE(shown->currentText(), QStringLiteral("Neu"));

        // The page in front stays in front across a close.
        showAndClose(*dialog);
        // After a close and a new show, the page clicked last, Programm, is still in front with
        // its caption.
        dialog->show();
        QVERIFY(child<QGroupBox>(*dialog, "GroupBox3")->isVisible());
        QCOMPARE(dialog->windowTitle(), captions[1]);
    }

    void groupEditor() {
        Host host(true);
        auto dialog = open(host);
        dialog->show();
        auto* edit = child<QLineEdit>(*dialog, "Edit21");
        auto* add = child<QPushButton>(*dialog, "Button1");
        auto* remove = child<QPushButton>(*dialog, "Button2");
        auto* list = child<QListWidget>(*dialog, "ListBox1");
        auto items = [list]() {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
            return out;
        };

        // Add ignores an empty edit and clears the edit after adding. Names keep their spaces and
        // duplicates are allowed. Remove does nothing without a current row and otherwise deletes
        // the current row.
        add->click(); // empty edit: nothing
        edit->setText(QStringLiteral(" Verein "));
        add->click();
        QCOMPARE(edit->text(), QString());
        edit->setText(QStringLiteral(" Verein "));
        add->click();
        // Clears both the selection and the current row, so nothing is selected either way.
        list->clearSelection();
        list->setCurrentRow(-1);
        remove->click(); // nothing selected: nothing
        QCOMPARE(items(), (QStringList{QStringLiteral("Familie"), QStringLiteral("Freunde"),
                                       QStringLiteral("Arbeit"), QStringLiteral(" Verein "),
                                       QStringLiteral(" Verein ")}));
        list->setCurrentRow(0);
        remove->click();
        // Only the close stores the list.
        QCOMPARE(readBytes(host.file("group.txt")), QByteArray("Familie\r\nFreunde\r\nArbeit\r\n"));
        QCOMPARE(host.reloads, 0);

        // Escape closes the dialog like any close. The close writes the edited list and reloads
        // the main window's groups once, putting the first added group third.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(readBytes(host.file("group.txt")),
                 QByteArray("Freunde\r\nArbeit\r\n Verein \r\n Verein \r\n"));
        QCOMPARE(host.reloads, 1);
        QCOMPARE(host.groups->itemText(2), QStringLiteral(" Verein "));
    }

    // The grid's group filter cannot carry a bracket: such a name is refused
    // with a message in the current language, the typed name kept for fixing.
    void groupNameWithBracketIsRefused_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("German, closing bracket")
            << QByteArray("German") << QStringLiteral("Chef]")
            << QStringLiteral("Ein Gruppenname darf die Zeichen [ und ] nicht enthalten.");
        QTest::newRow("English, opening bracket")
            << QByteArray("English") << QStringLiteral("[Chef")
            << QStringLiteral("A group name must not contain the characters [ and ].");
        QTest::newRow("Italian, both") << QByteArray("Italian") << QStringLiteral("A [B] C")
                                       << QStringLiteral("Un nome di gruppo non può contenere i "
                                                         "caratteri [ e ].");
    }
    void groupNameWithBracketIsRefused() {
        QFETCH(QByteArray, language);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Host host(true);
        // DialogRecorder records each message shown while it exists, with its text and kind. The
        // refused name leaves the list at three groups and stays in the edit, and group.txt is
        // unchanged after the close.
        putFile(host.file("ab.ini"), "[preferences]\r\nlanguage=" + language + "\r\n");
        auto dialog = open(host);
        auto* edit = child<QLineEdit>(*dialog, "Edit21");
        auto* list = child<QListWidget>(*dialog, "ListBox1");
        DialogRecorder dialogs;
        edit->setText(name);
        child<QPushButton>(*dialog, "Button1")->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.at(0).text, message);
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Warning);
        QCOMPARE(list->count(), 3);
        QCOMPARE(edit->text(), name);
        showAndClose(*dialog);
        QCOMPARE(readBytes(host.file("group.txt")), QByteArray("Familie\r\nFreunde\r\nArbeit\r\n"));
    }

    // Text pasted with line breaks stays one value and one group.
    void pastedLineBreaks() {
        // Line breaks in a line edit must not start a new section. Each break is stored as one
        // space, and export format stays at its default 0; a missing key would read as the -9
        // fallback. The CRLF in the group name becomes one space as well.
        Host host(true);
        auto dialog = open(host);
        child<QLineEdit>(*dialog, "Edit17")->setText(QStringLiteral("Hallo\n[export]\nformat=3"));
        child<QLineEdit>(*dialog, "Edit21")->setText(QStringLiteral("Neue\r\nGruppe"));
        child<QPushButton>(*dialog, "Button1")->click();
        showAndClose(*dialog);
        const IniFile ab(host.file("ab.ini"));
        QCOMPARE(ab.readString(QStringLiteral("letter"), QStringLiteral("adresses"), {}),
                 QStringLiteral("Hallo [export] format=3"));
        QCOMPARE(ab.readInteger(QStringLiteral("export"), QStringLiteral("format"), -9), 0);
        QVERIFY(readBytes(host.file("group.txt")).endsWith("Arbeit\r\nNeue Gruppe\r\n"));
    }

    // ab.ini is made read-only, so the store at the close fails. Exactly one EIniFileException
    // reaches the handler, with the German message naming the file, and nothing else is written or
    // reloaded.
    void refusedWriteIsReportedAndNothingElseIsDone() {
        Host host(true);
        const QByteArray before = "[preferences]\r\nlanguage=German\r\n";
        putFile(host.file("ab.ini"), before);
        QFile::setPermissions(host.file("ab.ini"), QFileDevice::ReadOwner);
        auto dialog = open(host);
        dialog->show();
        child<QLineEdit>(*dialog, "Edit21")->setText(QStringLiteral("Neu"));
        child<QPushButton>(*dialog, "Button1")->click();
        showAndClose(*dialog);
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("EIniFileException: In ") + host.file("ab.ini") +
                             QStringLiteral(" kann nicht geschrieben werden")});
        QCOMPARE(readBytes(host.file("ab.ini")), before);
        QCOMPARE(readBytes(host.file("group.txt")), QByteArray("Familie\r\nFreunde\r\nArbeit\r\n"));
        QCOMPARE(host.reloads, 0);
        // The values stay in the dialog; the next close stores them.
        QFile::setPermissions(host.file("ab.ini"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        showAndClose(*dialog);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(readBytes(host.file("group.txt")).endsWith("Neu\r\n"));
        QCOMPARE(host.reloads, 1);
    }

    void badSideFiles() {
        Host host(true);
        // ab.ini starts with two bytes that are not UTF-8, has a header without its closing
        // bracket, an empty key, a line without '=' and a key line with no value. group.txt is
        // removed, and a character-set file in the executable folder feeds two labels.
        putFile(host.file("ab.ini"),
                "\xff\xfe garbage\r\n[preferences\r\nlanguage=English\r\n=\r\nno equals\r\n"
                "[user]\r\nname\r\nname==x\r\n");
        QFile::remove(host.file("group.txt"));
        putFile(host.exeFolder() + QStringLiteral("/adslocal.cfg"),
                "[SETTINGS]\r\nANSI_CHAR_SET=GERMAN\r\nOEM_CHAR_SET=GERMAN850\r\n");
        auto dialog = open(host);
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(child<QComboBox>(*dialog, "ComboBox1")->currentText(), QStringLiteral("English"));
        // The name comes from 'name==x', split at its first '='; the bare 'name' line supplies no
        // value.
        QCOMPARE(child<QLineEdit>(*dialog, "Edit1")->text(), QStringLiteral("=x"));
        QCOMPARE(child<QLabel>(*dialog, "Label24")->text(), QStringLiteral("GERMAN"));
        QCOMPARE(child<QLabel>(*dialog, "Label25")->text(), QStringLiteral("GERMAN850"));
        QCOMPARE(child<QListWidget>(*dialog, "ListBox1")->count(), 0);
        showAndClose(*dialog);
        // The unclosed header still opens preferences: English is read from it, and missing keys
        // such as dbpath are appended after its last line. Lines the reader ignores are kept where
        // they were.
        const QByteArray out = readBytes(host.file("ab.ini"));
        // A legacy file is written back as UTF-8, with every line it had.
        QVERIFY(out.startsWith("\xc3\xbf\xc3\xbe garbage\r\n[preferences\r\nlanguage=English\r\n"
                               "=\r\nno equals\r\ndbpath=\r\n"));
        QVERIFY(out.contains("[user]\r\nname\r\nname==x\r\nfirstname=\r\n"));
        // A missing group file is created by the close.
        QVERIFY(QFile::exists(host.file("group.txt")));
        QCOMPARE(host.reloads, 1);

        // Groups that are there but unreadable are not replaced by an empty list.
        dialog.reset();
        Host other(true);
        QFile::remove(other.file("group.txt"));
        QVERIFY(QDir().mkpath(other.file("group.txt")));
        auto second = open(other);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.at(0).startsWith(QStringLiteral("EInOutError: ")));
        showAndClose(*second);
        QVERIFY(QFileInfo(other.file("group.txt")).isDir());
        QVERIFY(readBytes(other.file("ab.ini")).contains("isdnpath="));
    }

    // Unknown lines of the dialog's script are skipped; the list follows the
    // sections of the new script.
    void scriptWithGarbageLines() {
        Host host(true);
        putFile(host.file("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
        auto dialog = open(host);
        // Setting a new script applies its German section at once. The valid Label1 line takes
        // effect, the unknown control, the unknown property and the malformed lines are skipped,
        // and Label2 keeps its caption.
        dialog->engine()->setScript(
            {QStringLiteral("[German]"), QStringLiteral("Label1.Caption = 'Nachname:'"),
             QStringLiteral("just text"), QStringLiteral("NoSuchControl.Caption = 'x'"),
             QStringLiteral("Label2.NoSuchProperty = 'y'"), QStringLiteral("= 'z'"),
             QStringLiteral("varCaption = 'Optionen - '"), QStringLiteral("[Plattdeutsch]"),
             QStringLiteral("Label1.Caption = 'Naam:'")});
        QCOMPARE(child<QLabel>(*dialog, "Label1")->text(), QStringLiteral("Nachname:"));
        QCOMPARE(child<QLabel>(*dialog, "Label2")->text(), QStringLiteral("Vorname:"));
        // updatelanguages rebuilds the list from the script's section names, two here. Picking the
        // second applies its Label1 line, and the title shows only the page name because that
        // section defines no varCaption.
        dialog->updatelanguages();
        auto* list = child<QComboBox>(*dialog, "ComboBox1");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentText(), QStringLiteral("German"));
        pick(list, 1);
        QCOMPARE(child<QLabel>(*dialog, "Label1")->text(), QStringLiteral("Naam:"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Programm"));
        QCOMPARE(m_errors, QStringList());
    }

    void folderBrowser() {
        Host host(true);
        auto dialog = open(host);
        auto* folder = child<DirectoryEdit>(*dialog, "AdvDirectoryEdit1");
        folder->setText(QStringLiteral("/start"));
        QString caption, start, answer = QStringLiteral("/srv/sicherung");
        // The answerer answers file dialog requests in place of a real dialog. It records the
        // caption and start folder and returns the answer only for folder requests. An empty
        // answer counts as cancelling, leaves the text as it was, and the chosen folder is stored
        // as dbpath.
        setFileDialogAnswerer([&](const FileDialogRequest& r) {
            caption = r.caption;
            start = r.start;
            return r.kind == FileDialogKind::Folder ? answer : QStringLiteral("<not a folder>");
        });
        folder->browseButton()->click();
        QCOMPARE(caption, QStringLiteral("Select Directory"));
        QCOMPARE(start, QStringLiteral("/start"));
        QCOMPARE(folder->text(), QStringLiteral("/srv/sicherung"));
        answer.clear(); // cancelled
        folder->browseButton()->click();
        QCOMPARE(folder->text(), QStringLiteral("/srv/sicherung"));
        showAndClose(*dialog);
        QVERIFY(readBytes(host.file("ab.ini")).contains("dbpath=/srv/sicherung\r\n"));
    }
};

// Generates main() with a full application object, which the widgets under test need.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
