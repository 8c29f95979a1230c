// The commands that hand the shown address to other programs, run in the
// whole program; what would be opened or started is recorded, never done.
#include "../output/LetterTestUtil.h"
#include "addressbook/ui/DBControls.h"
#include "addressbook/ui/FieldsPanel.h"
#include "app/TForm1.h"
#include "common/CommandProgress.h"
#include "output/vcard/VCardReader.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLibrary>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <cstdint>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Converts a UTF-8 literal to QString, so the umlauts and the single-character ellipsis in the
// expected German texts compare exactly.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Types into the panel's edit for the field without storing it, so the commands are seen acting on
// what the window shows rather than on the saved record.
void setShown(const ProgramFixture& p, int field, const QString& text) {
    p.main->fieldsPanel()->editFor(field)->setText(text);
}

} // namespace

// Each slot builds its own application folder and program, so nothing carries over between tests
// except the environment variables that the device tests set and unset.
class TestLinkCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttons_data();
    void buttons();
    void allFieldsEmpty();
    void letterTakesUnsavedEdits();
    void contactExport();
    void contactExportWithoutHandlerOrWithBadBirthday();
    void saveAsVCard();
    void saveAllShownAsVCard();
    void windowsMobile();
    void windowsMobileSlowDevice();
};

// Each row gives the map service URL for the ini, the field to fill, its text, the button to
// click, the exact encoded URL expected and the expected warning. Map rows fill only the street:
// house number 7, postcode and city come from the stored record.
void TestLinkCommands::buttons_data() {
    QTest::addColumn<QByteArray>("mapUrl");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("opened"); // empty: nothing opened
    QTest::addColumn<QString>("warning");   // empty: no message
    // One warning shared by every refused scheme, whether the address comes from the record or
    // from the map setting.
    const QString refused = s("Diese Adresse wird nicht geöffnet: nur Internetadressen mit "
                              "http, https oder ftp sind erlaubt.");
    // Outer spaces are trimmed and the '?' becomes %3F, so the text after it stays part of the
    // address instead of becoming a mailto header such as bcc.
    QTest::newRow("mail encoded") << QByteArray() << int(fEmail) << s(" a@b.de?bcc=x@y.z ")
                                  << s("SpeedButton2") << QByteArray("mailto:a@b.de%3Fbcc=x@y.z")
                                  << QString();
    QTest::newRow("mail empty") << QByteArray() << int(fEmail) << QString() << s("SpeedButton2")
                                << QByteArray() << s("Keine E-Mail Adresse angegeben!");
    QTest::newRow("web without scheme")
        << QByteArray() << int(fHomepage) << s("www.example.de/a b") << s("SpeedButton3")
        << QByteArray("https://www.example.de/a%20b") << QString();
    QTest::newRow("web javascript refused")
        << QByteArray() << int(fHomepage) << s("javascript:alert(1)") << s("SpeedButton3")
        << QByteArray() << refused;
    // A bare path is refused rather than read as a host name.
    QTest::newRow("web local path refused") << QByteArray() << int(fHomepage) << s("/etc/passwd")
                                            << s("SpeedButton3") << QByteArray() << refused;
    // Text of spaces only counts as empty and gets the empty warning, not the refusal.
    QTest::newRow("web empty") << QByteArray() << int(fHomepage) << s("  ") << s("SpeedButton3")
                               << QByteArray() << s("Keine Internetadresse angegeben!");
    // A configured service gets the path /maps/qvd.php, with street plus number and postcode plus
    // city each joined by '+', and the language taken from the preferences.
    QTest::newRow("map service set") << QByteArray("http://maps.example.com") << int(fStrasse)
                                     << s("Alte Gasse") << s("SpeedButton4")
                                     << QByteArray("http://maps.example.com/maps/qvd.php"
                                                   "?street=Alte+Gasse+7&city=12345+Bad+Orb"
                                                   "&lng=German")
                                     << QString();
    // With an empty url setting, one OpenStreetMap search query "Alte Gasse 7, 12345 Bad Orb" is
    // built, with %20 for spaces and %2C for the comma.
    QTest::newRow("map OpenStreetMap")
        << QByteArray() << int(fStrasse) << s("Alte Gasse") << s("SpeedButton4")
        << QByteArray("https://www.openstreetmap.org/search"
                      "?query=Alte%20Gasse%207%2C%2012345%20Bad%20Orb")
        << QString();
    // A file URL as the service is refused like record text, even though it comes from the
    // settings.
    QTest::newRow("map refused service")
        << QByteArray("file:///etc") << int(fStrasse) << s("Alte Gasse") << s("SpeedButton4")
        << QByteArray() << refused;
}

// Each button reads the edit fields as shown, saved or not. The map goes to
// the system browser here (map/window=0); the map window has its own test.
void TestLinkCommands::buttons() {
    QFETCH(QByteArray, mapUrl);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, button);
    QFETCH(QByteArray, opened);
    QFETCH(QString, warning);

    // The ini uses CRLF lines; the map URL is pasted in raw, so rows without a service write an
    // empty "url=" line.
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"),
                 "[preferences]\r\nlanguage=German\r\n[map]\r\nwindow=0\r\nurl=" + mapUrl + "\r\n");
    folder.addRecord({{fName, "Muster"}, {fNr, "7"}, {fPLZ, "12345"}, {fWohnort, "Bad Orb"}});
    ProgramFixture p(folder);
    // The recorders capture message boxes and launches instead of showing or performing them.
    DialogRecorder dialogs;
    LaunchRecorder launches;
    setShown(p, field, value);
    p.main->toolButton(button)->click();

    // toEncoded compares the percent-encoding byte for byte, not just the decoded address.
    QCOMPARE(launches.urls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(launches.urls.first().toEncoded(), opened);
    QCOMPARE(dialogs.shown.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QCOMPARE(dialogs.shown.first().text, warning);
        QCOMPARE(dialogs.shown.first().kind, DialogKind::Warning);
    }
    // None of the three buttons may start a program, only hand over a URL.
    QVERIFY(launches.programs.isEmpty());
}

// A record with every field empty: mail and web warn, the map searches for nothing.
void TestLinkCommands::allFieldsEmpty() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"),
                 "[preferences]\r\nlanguage=German\r\n[map]\r\nwindow=0\r\n");
    // Only the name is given, so every other field the buttons read is empty.
    folder.addRecord({{fName, ""}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    LaunchRecorder launches;
    // Clicked in the order mail, web, map, which is the order the two warnings are expected in.
    for (const char* b : {"SpeedButton2", "SpeedButton3", "SpeedButton4"})
        p.main->toolButton(QString::fromLatin1(b))->click();
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown[0].text, s("Keine E-Mail Adresse angegeben!"));
    QCOMPARE(dialogs.shown[1].text, s("Keine Internetadresse angegeben!"));
    // The map does not warn: it still opens a search, with an empty query.
    QCOMPARE(launches.urls,
             QList<QUrl>{QUrl(QStringLiteral("https://www.openstreetmap.org/search?query="))});
}

void TestLinkCommands::letterTakesUnsavedEdits() {
    LetterFolder folder;
    folder.setIni("[preferences]\r\nlanguage=German\r\n" + senderIni(1, "0", "0").mid(15));
    folder.addRecord({{fName, "Gespeichert"}, {fVorname, "Erika"}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    LaunchRecorder launches;
    // Angle brackets and an ampersand check that the letter carries the text literally, not as
    // markup.
    setShown(p, fName, s("Geändert <b> & Co"));
    p.main->toolButton(QStringLiteral("SpeedButton1"))->click();

    // LibreOffice when it is on the PATH, else the desktop's handler.
    QString file;
    // The letter file is the last program argument, or the local file behind the URL when no
    // program was started.
    if (!launches.programs.isEmpty())
        file = launches.programs.first().last();
    else if (!launches.urls.isEmpty())
        file = launches.urls.first().toLocalFile();
    QVERIFY2(!file.isEmpty(), "nothing was opened");
    // Exactly one launch of either kind, so the letter is not opened twice.
    QCOMPARE(launches.programs.size() + launches.urls.size(), 1);
    // readMarks reads the written letter's marks; the surname mark must hold the unsaved shown
    // text unchanged.
    QCOMPARE(readMarks(file)[QStringLiteral("enachname")].text, s("Geändert <b> & Co"));
    // Making the letter does not save the edit.
    QCOMPARE(p.stored(fName), s("Gespeichert"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestLinkCommands::contactExport() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    folder.addRecord({{fName, "Muster"}, {fVorname, "Erika"}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    LaunchRecorder launches;
    // An unsaved non-ASCII city, to check both the unsaved value and UTF-8 output.
    setShown(p, fWohnort, s("Köln"));
    QTest::keyClick(p.main, Qt::Key_F12);

    // The title shows first name then surname after the export.
    QCOMPARE(p.main->windowTitle(), s("Kalvendo 2009   -   Erika Muster"));
    QCOMPARE(launches.urls.size(), 1);
    const QString file = launches.urls.first().toLocalFile();
    // The card file is named "first name surname.vcf".
    QCOMPARE(QFileInfo(file).fileName(), s("Erika Muster.vcf"));
    // The mask 0x0077 covers the group and other bits of QFileDevice::Permissions; none set means
    // only the owner can reach the folder that holds the card.
    QCOMPARE(QFileInfo(QFileInfo(file).path()).permissions() & 0x0077, QFileDevice::Permissions());
    const QByteArray card = readBytes(file);
    QVERIFY(card.contains("FN:Erika Muster\r\n"));
    // The city appears as UTF-8 between the address field's semicolons.
    QVERIFY(card.contains(s(";Köln;").toUtf8()));
    QVERIFY(dialogs.shown.isEmpty());

    // The folder stays while the program runs, for the contacts program to read.
    QTest::keyClick(p.main, Qt::Key_F12);
    QVERIFY(QFile::exists(file));
}

void TestLinkCommands::contactExportWithoutHandlerOrWithBadBirthday() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    folder.addRecord({{fName, "Muster"}, {fVorname, "Erika"}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    {
        // A recorder built with false reports each launch as failed; its scope ends at the brace,
        // so the later recorder takes over.
        LaunchRecorder refusing(false);
        p.main->action(QStringLiteral("OutlookExport1"))->trigger();
        // The launch is still attempted once before the failure message appears.
        QCOMPARE(refusing.urls.size(), 1);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().text, s("MS Outlook konnte nicht gestartet werden!"));
        // A failed launch leaves the title at the contact's name.
        QCOMPARE(p.main->windowTitle(), s("Kalvendo 2009   -   Erika Muster"));
    }
    dialogs.shown.clear();
    LaunchRecorder launches;
    // 31 February is not a date, so the export has to stop on it.
    setShown(p, fGeburtstag, s("31.02.1980"));
    p.main->action(QStringLiteral("OutlookExport1"))->trigger();
    // The bad birthday stops the export before any launch.
    QVERIFY(launches.urls.isEmpty());
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().kind, DialogKind::Error);
    // The error names the bad date; on failure the whole message is printed.
    QVERIFY2(dialogs.shown.first().text.contains(s("31.02.1980")),
             qPrintable(dialogs.shown.first().text));
    // The title is left at the export caption instead of the name.
    QCOMPARE(p.main->windowTitle(), s("Kalvendo 2009  -   Outlook-Export ..."));
}

void TestLinkCommands::saveAsVCard() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    folder.addRecord({{fName, "Muster"}, {fVorname, "Erika"}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    FileDialogRecorder files;
    LaunchRecorder launches;
    QAction* entry = p.main->action(QStringLiteral("AlsvCardspeichern1"));
    QVERIFY(entry->isEnabled());

    // With no answer queued, the file dialog is cancelled and nothing is written.
    entry->trigger(); // cancelled
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.first().kind, FileDialogKind::Save);
    // The suggested start is a path ending in the contact's "first name surname.vcf".
    QVERIFY(files.asked.first().start.endsWith(s("/Erika Muster.vcf")));

    const QString target = folder.path() + QStringLiteral("kontakt");
    // The answer has no extension; the save appends .vcf, as the read below expects.
    files.answerNext(target);
    // Edited after the cancel, so the card shows what is on screen at the moment of saving.
    setShown(p, fTelefon, s("030 12345"));
    entry->trigger();
    const QByteArray card = readBytes(target + QStringLiteral(".vcf"));
    // A vCard 3.0 with CRLF line ends.
    QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    // N holds surname and first name, then three empty components.
    QVERIFY(card.contains("N:Muster;Erika;;;\r\n"));
    QVERIFY(card.contains("030 12345"));
    QVERIFY(dialogs.shown.isEmpty());
    // Saving does not open the file afterwards.
    QVERIFY(launches.urls.isEmpty());
}

// Every row the grid shows, in its order and within the group filter, as one
// file that our reader and vobject read back.
void TestLinkCommands::saveAllShownAsVCard() {
    AppFolder folder;
    // The group filter limits the grid to the three "Freunde" records.
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\ngroup=Freunde\r\n");
    // Each entry is surname, first name, group; Ben's first name holds a semicolon and a
    // backslash, which vCard must escape.
    folder.addRecords({{"Zander", "Zoe", "Freunde"},
                       {"Adler", "Anna", "Familie"},
                       {"Berg", "Ben; \\Jr.", "Freunde"},
                       {"Cäsar", "Carl", "Freunde"}});
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    FileDialogRecorder files;
    QAction* entry = p.main->action(QStringLiteral("AlleAlsvCardspeichern1"));
    QVERIFY(entry->isEnabled());
    // The ellipsis is one character, not three dots.
    QCOMPARE(entry->text(), s("Alle angezeigten als vCard speichern…"));
    setShown(p, fName, s("Ungespeichert")); // the grid shows stored values

    const QString target = folder.path() + QStringLiteral("alle");
    entry->trigger(); // cancelled: nothing written
    QCOMPARE(files.asked.size(), 1);
    // The whole-list save suggests "Adressen.vcf" instead of a contact name.
    QVERIFY(files.asked.first().start.endsWith(s("/Adressen.vcf")));
    QVERIFY(!QFile::exists(target + QStringLiteral(".vcf")));
    files.answerNext(target);
    entry->trigger();
    QVERIFY(dialogs.shown.isEmpty());

    // Grid order by surname with Adler filtered out; the escaped first name must come back intact.
    const QStringList expected{s("Berg|Ben; \\Jr."), s("Cäsar|Carl"), s("Zander|Zoe")};
    QStringList ours;
    VCardReader reader(target + QStringLiteral(".vcf"));
    // next() gives one record per card until the file ends.
    while (auto r = reader.next())
        ours << (*r)[fName] + u'|' + (*r)[fVorname];
    QCOMPARE(ours, expected);

    // Debian's interpreter first: python3-vobject installs the module for it.
    QString python;
    // The fixed interpreter is tried before the one on PATH; the first that can import vobject
    // wins, and findExecutable may return an empty string, which is skipped.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"),
                                     QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (python.isEmpty() && !candidate.isEmpty() &&
            QProcess::execute(candidate,
                              {QStringLiteral("-c"), QStringLiteral("import vobject")}) == 0)
            python = candidate;
    }
    if (python.isEmpty())
        QSKIP("python3-vobject is not installed: the file was checked with our reader only");
    QProcess py;
    // newline='' keeps the CRLF line ends as written, and validate=True makes vobject reject
    // malformed cards; one "surname|first name" line is printed per card.
    py.start(python, {QStringLiteral("-c"),
                      QStringLiteral("import sys, vobject\n"
                                     "for c in vobject.readComponents(open(sys.argv[1], "
                                     "encoding='utf-8', newline='').read(), validate=True):\n"
                                     "    print(c.n.value.family + '|' + c.n.value.given)\n"),
                      target + QStringLiteral(".vcf")});
    QVERIFY(py.waitForFinished(30000));
    QCOMPARE(py.exitCode(), 0);
    // SkipEmptyParts drops the empty piece after the last newline.
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
             expected);
}

void TestLinkCommands::windowsMobile() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    QAction* entry = p.main->action(QStringLiteral("WindowsMobile1"));

    // A library path that does not exist: the command must end without any message.
    qputenv("KALVENDO_RAPI_LIBRARY", QFile::encodeName(folder.path() + s("no-librapi.so")));
    entry->trigger();
    QVERIFY(dialogs.shown.isEmpty());

    // The fake library's path comes from KALVENDO_RAPIFAKE in the test environment; the program
    // and this QLibrary load the same file.
    qputenv("KALVENDO_RAPI_LIBRARY", qgetenv("KALVENDO_RAPIFAKE"));
    QLibrary fake(qEnvironmentVariable("KALVENDO_RAPIFAKE"));
    using Set = void (*)(std::int32_t, std::int32_t, int);
    const auto set = reinterpret_cast<Set>(fake.resolve("rapifake_set"));
    // Null if the library did not load or lacks the symbol.
    QVERIFY(set);
    set(std::int32_t(0x80004005), 0, 0); // no device
    entry->trigger();
    QVERIFY(dialogs.shown.isEmpty());

    set(0, 0, 0);
    // With all zeros the device answers, and the command reports "oki".
    entry->trigger();
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().text, s("oki"));
    // Unset so the library setting does not reach later tests in this process.
    qunsetenv("KALVENDO_RAPI_LIBRARY");
}

// A device that takes its time: the window keeps running its event loop
// under a busy dialog and a wait cursor, and the answer still arrives.
void TestLinkCommands::windowsMobileSlowDevice() {
    AppFolder folder;
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    ProgramFixture p(folder);
    DialogRecorder dialogs;
    qputenv("KALVENDO_RAPI_LIBRARY", qgetenv("KALVENDO_RAPIFAKE"));
    QLibrary fake(qEnvironmentVariable("KALVENDO_RAPIFAKE"));
    using Set = void (*)(std::int32_t, std::int32_t, int);
    const auto set = reinterpret_cast<Set>(fake.resolve("rapifake_set"));
    QVERIFY(set);
    set(0, 0, 1200);

    QList<int> busyMaximum;
    QString label;
    // Called for each progress dialog the command opens, recording its maximum and label.
    setProgressWatcher([&](QProgressDialog& d) {
        busyMaximum << d.maximum();
        label = d.labelText();
    });
    int ticks = 0;
    bool waitCursor = false;
    // Ticks every 20 ms only while the event loop runs during the trigger, and notes whether the
    // wait cursor is on at any tick.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        ++ticks;
        waitCursor = waitCursor || (QApplication::overrideCursor() &&
                                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    timer.start();
    p.main->action(QStringLiteral("WindowsMobile1"))->trigger();
    timer.stop();
    // The empty function removes the watcher for later code.
    setProgressWatcher({});
    qunsetenv("KALVENDO_RAPI_LIBRARY");

    // One dialog, with maximum 0, which QProgressDialog shows as busy with no percentage.
    QCOMPARE(busyMaximum, QList<int>{0});
    QCOMPARE(label, s("Windows-Mobile-Gerät wird gesucht …"));
    // At least 5 ticks of 20 ms, so the loop ran for 100 ms or more inside the call; on failure
    // the count is printed.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(waitCursor);
    // The wait cursor is removed once the answer has come.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().text, s("oki"));
}

QTEST_MAIN(TestLinkCommands)
#include "tst_linkcommands.moc"
