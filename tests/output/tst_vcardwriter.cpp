/*
 * Checks the vCard 3.0 output from two sides. card() and foldsLongLines() inspect the raw bytes of
 * vcardFromRecord with checkPhysicalLines, then compare whole logical lines after unfoldCard.
 * vobjectReadsEveryCard writes a file with writeVCardFile and has Python's vobject parser read it
 * back as JSON, so the output is also checked by an independent reader. The birthday tests call
 * birthdayFromText directly and through the writers, and expect EConvertError for text that is not
 * a valid date. The file tests check that a failed export, from a bad birthday or a full disk,
 * leaves an existing file byte for byte as it was, and the last tests cover the single-contact
 * helpers.
 */
#include "VCardTestUtil.h"

#include "output/vcard/ContactExport.h"
#include "output/vcard/VCardWriter.h"
#include "testsupport/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace kalvendo;
using kalvendo::test::fullRecord;
using kalvendo::test::record;
using kalvendo::test::unfoldCard;

namespace {

// Builds a QString from a UTF-8 literal; every expected text goes through it, so umlauts and emoji
// compare as the code points the writer produces.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of aborting the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every physical line: CRLF-ended, at most 75 octets, whole UTF-8 and no
// escape pair torn apart.
void checkPhysicalLines(const QByteArray& bytes) {
    // The whole card must end in CRLF; chopping those two bytes and splitting on LF leaves every
    // line but the last with its own trailing CR.
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Any line but the last must have had a CR before its LF; the last one lost its CRLF to
        // the chop above.
        QVERIFY2(line.endsWith('\r') || i == lines.size() - 1, "bare LF");
        if (line.endsWith('\r'))
            line.chop(1);
        QVERIFY2(!line.contains('\r'), "bare CR");
        // The limit counts octets, not characters: a line of 40 'ä' is 80 octets and fails. The
        // line itself is the failure message.
        QVERIFY2(line.size() <= 75, line.constData());
        // A fresh stateless decoder per line makes each physical line decode on its own, so a fold
        // that splits a multi-octet UTF-8 sequence shows up as a decoding error.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)utf8.decode(line);
        QVERIFY2(!utf8.hasError(), line.constData());
        // A line is folded when the next one starts with a space, the continuation marker that
        // unfolding removes.
        const bool folded = i + 1 < lines.size() && lines.at(i + 1).startsWith(' ');
        if (folded) {
            qsizetype backslashes = 0;
            // Counts trailing backslashes. A line ending in one backslash (odd) tore an escape
            // pair across the fold; a line ending in two holds a complete escaped backslash and
            // passes.
            while (backslashes < line.size() && line.at(line.size() - 1 - backslashes) == '\\')
                ++backslashes;
            QVERIFY2(backslashes % 2 == 0, "escape pair split by a fold");
        }
    }
}

// Debian's interpreter, where python3-vobject installs the module.
QString pythonWithVobject() {
    // /usr/bin/python3 is tried before the python3 found first on PATH; if both are the same
    // interpreter it is only probed twice.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    // An interpreter qualifies only if 'import vobject' exits with status 0; an executable that
    // cannot start gives a negative result from QProcess::execute and is passed over.
    for (const QString& python : candidates) {
        if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import vobject")}) ==
            0)
            return python;
    }
    // An empty string means no usable interpreter, which vobjectReadsEveryCard turns into a skip.
    return {};
}

// What vobject reads from each card of a file, as JSON.
const char* kVobjectDump = R"PY(
import json, sys, vobject
out = []
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    for card in vobject.readComponents(f.read(), validate=True):
        c = {"n": [card.n.value.family, card.n.value.given], "fn": card.fn.value}
        if hasattr(card, "adr"):
            a = card.adr.value
            c["adr"] = [a.street, a.city, a.code, a.country]
        c["tel"] = [[t.value, ",".join(t.params.get("TYPE", []))] for t in card.contents.get("tel", [])]
        for key in ("email", "url", "bday"):
            if key in card.contents:
                c[key] = card.contents[key][0].value
        out.append(c)
print(json.dumps(out))
)PY";

} // namespace

// Each private slot is a test function. A slot with a _data twin runs once per row that twin adds
// and reads the row's columns with QFETCH.
class TestVCardWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void card_data();
    void card();
    void foldsLongLines();
    void invalidBirthday_data();
    void invalidBirthday();
    void pickedBirthdayUnderMonthNameLocale();
    void dottedBirthdayUnderAnyLocale();
    void fileWithManyCards();
    void badBirthdayLeavesFileAsItWas();
    void fullDiskLeavesFileAsItWas();
    void vobjectReadsEveryCard();
    void contactExportCaptions();
    void contactFileName_data();
    void contactFileName();
    void contactCard();
};

// Each row pairs a record with whole unfolded content lines that must appear and with property
// names that must not start any line. Other lines are not checked, so the order of the properties
// is free.
void TestVCardWriter::card_data() {
    QTest::addColumn<Record>("record");
    QTest::addColumn<QStringList>("present"); // whole content lines
    QTest::addColumn<QStringList>("absent");  // property names

    // One record with every field set; the fields beyond those in the expected lines are filled
    // too, and the row expects no CATEGORIES or NOTE line from them.
    const Record erika = record({{fName, "Muster"},
                                 {fVorname, "Erika"},
                                 {fStrasse, "Hauptstraße"},
                                 {fNr, "12a"},
                                 {fPLZ, "63619"},
                                 {fWohnort, "Bad Orb"},
                                 {fLand, "Deutschland"},
                                 {fTelefon, "06052 1234"},
                                 {fMobil, "0170 1234567"},
                                 {fFax, "06052 1235"},
                                 {fEmail, "erika@example.de"},
                                 {fHomepage, "www.example.de"},
                                 {fGeburtstag, "31.01.1970"},
                                 {fGruppe, "Familie"},
                                 {fDefinierbar, "K-17"},
                                 {fTsuche, "060521234"},
                                 {fHsuche, "01701234567"}});
    // The mapping this row fixes: N is family;given with three empty components, FN is given then
    // family, street and number join with one space in ADR's third component, and the dotted
    // 31.01.1970 becomes 1970-01-31.
    QTest::newRow("every field") << erika
                                 << QStringList{s("BEGIN:VCARD"),
                                                s("VERSION:3.0"),
                                                s("N:Muster;Erika;;;"),
                                                s("FN:Erika Muster"),
                                                s("ADR;TYPE=HOME:;;Hauptstraße 12a;Bad Orb;;63619;"
                                                  "Deutschland"),
                                                s("TEL;TYPE=HOME,VOICE:06052 1234"),
                                                s("TEL;TYPE=CELL:0170 1234567"),
                                                s("TEL;TYPE=HOME,FAX:06052 1235"),
                                                s("EMAIL;TYPE=INTERNET:erika@example.de"),
                                                s("URL:www.example.de"),
                                                s("BDAY:1970-01-31"),
                                                s("END:VCARD")}
                                 << QStringList{s("CATEGORIES"), s("NOTE")};

    // With the number cleared the street keeps its joining space, so the component reads
    // 'Hauptstraße ' and not the bare street.
    Record noNumber = erika;
    noNumber[fNr].clear();
    QTest::newRow("empty number: street and one blank")
        << noNumber << QStringList{s("ADR;TYPE=HOME:;;Hauptstraße ;Bad Orb;;63619;Deutschland")}
        << QStringList{};

    Record noBirthday = erika;
    noBirthday[fGeburtstag].clear();
    QTest::newRow("empty birthday not written")
        << noBirthday << QStringList{s("END:VCARD")} << QStringList{s("BDAY")};
    // A birthday of only whitespace counts as empty: no BDAY line and no conversion error.
    noBirthday[fGeburtstag] = s("   ");
    QTest::newRow("blank birthday not written")
        << noBirthday << QStringList{s("END:VCARD")} << QStringList{s("BDAY")};

    // With only a family name, FN is that name without a leading space, and no address, phone,
    // email, URL or birthday line is written.
    QTest::newRow("only a name") << record({{fName, "Muster"}})
                                 << QStringList{s("N:Muster;;;;"), s("FN:Muster")}
                                 << QStringList{s("ADR"), s("TEL"), s("EMAIL"), s("URL"),
                                                s("BDAY")};

    // An ADR line appears as soon as the town is set; with no street and no number the street
    // component stays empty and holds no lone space.
    QTest::newRow("only a town: no street line")
        << record({{fName, "Muster"}, {fWohnort, "Bad Orb"}})
        << QStringList{s("ADR;TYPE=HOME:;;;Bad Orb;;;")} << QStringList{};

    // Backslash, semicolon and comma are escaped in every text value. In the C++ literals each
    // backslash is doubled, so the expected 'C:\\\\Weg' is an escaped backslash followed by Weg.
    QTest::newRow("semicolon, comma, backslash escaped")
        << record({{fName, "Meier;Schulze"},
                   {fVorname, "Anna, Dr."},
                   {fStrasse, "C:\\Weg"},
                   {fNr, "1"},
                   {fEmail, "a;b@example.de"}})
        << QStringList{s("N:Meier\\;Schulze;Anna\\, Dr.;;;"), s("FN:Anna\\, Dr. Meier\\;Schulze"),
                       s("ADR;TYPE=HOME:;;C:\\\\Weg 1;;;;"),
                       s("EMAIL;TYPE=INTERNET:a\\;b@example.de")}
        << QStringList{};

    // CRLF, a lone LF and a lone CR each become one \n escape, so the four parts are joined by
    // exactly three escapes and no empty part appears.
    QTest::newRow("line breaks escaped")
        << record({{fName, "Zeile1\r\nZeile2\nZeile3\rZeile4"}})
        << QStringList{s("N:Zeile1\\nZeile2\\nZeile3\\nZeile4;;;;")} << QStringList{};

    // Non-ASCII letters and a flag emoji made of four-octet characters must pass through as UTF-8
    // without escaping.
    QTest::newRow("umlauts intact") << record({{fName, "Öztürk"},
                                               {fVorname, "Ayşe"},
                                               {fWohnort, "Düsseldorf"},
                                               {fLand, "Türkiye 🇹🇷"}})
                                    << QStringList{s("N:Öztürk;Ayşe;;;"), s("FN:Ayşe Öztürk"),
                                                   s("ADR;TYPE=HOME:;;;Düsseldorf;;;Türkiye 🇹🇷")}
                                    << QStringList{};

    // A day and a month without leading zeros are still read day first: 1.2.1970 is the first of
    // February.
    QTest::newRow("single-digit day and month")
        << record({{fName, "X"}, {fGeburtstag, "1.2.1970"}}) << QStringList{s("BDAY:1970-02-01")}
        << QStringList{};
}

// The first and last logical lines must be BEGIN and END. A name counts as present only when a
// line starts with the name followed by ':' or ';', so ADR matches 'ADR;TYPE=HOME:' but not a
// longer property name with the same prefix.
void TestVCardWriter::card() {
    QFETCH(Record, record);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QByteArray bytes = vcardFromRecord(record);
    checkPhysicalLines(bytes);
    const QStringList lines = unfoldCard(bytes);
    QCOMPARE(lines.first(), s("BEGIN:VCARD"));
    QCOMPARE(lines.last(), s("END:VCARD"));
    for (const QString& line : present)
        QVERIFY2(lines.contains(line), qPrintable(line + u"\n in \n" + lines.join(u'\n')));
    for (const QString& name : absent) {
        for (const QString& line : lines)
            QVERIFY2(!line.startsWith(name + u':') && !line.startsWith(name + u';'),
                     qPrintable(line));
    }
}

// The street is 200 UTF-16 units of a pattern that mixes a two-octet letter, a three-octet euro
// sign, the three characters that get escaped and a surrogate-pair emoji. The street is checked
// with first names of zero to five 'x' characters.
void TestVCardWriter::foldsLongLines() {
    // 200 characters in which multi-octet characters and escape pairs fall on
    // every position relative to the fold.
    QString street;
    const QString pattern = s("Ä;b€,c\\d🙂e");
    while (street.size() < 200)
        street += pattern;
    street.truncate(200);
    // The cut at 200 units could end on the first half of the emoji's surrogate pair; dropping
    // that half keeps the string valid before it reaches the writer.
    if (street.back().isHighSurrogate())
        street.chop(1);
    for (int shift = 0; shift < 6; ++shift) {
        const QString name = QString(shift, u'x');
        const Record r = record({{fName, "N"}, {fVorname, name.toUtf8().constData()}});
        Record withStreet = r;
        withStreet[fStrasse] = street;
        const QByteArray bytes = vcardFromRecord(withStreet);
        checkPhysicalLines(bytes);
        // The escaped street alone is longer than 75 octets, so at least one fold must be present.
        QVERIFY(bytes.contains("\r\n "));
        // The same escapes are applied here, backslashes first, so the backslashes added for ';'
        // and ',' are not doubled again.
        QString escaped = street;
        escaped.replace(u'\\', s("\\\\")).replace(u';', s("\\;")).replace(u',', s("\\,"));
        // The number is empty, so the street keeps its trailing joining space, followed by the
        // four remaining empty components.
        QVERIFY(unfoldCard(bytes).contains(s("ADR;TYPE=HOME:;;") + escaped + s(" ;;;;")));
    }
}

// The birthday picker writes numbers where the locale's short date has a
// month name (C: "d MMM yyyy"); both forms are read.
void TestVCardWriter::pickedBirthdayUnderMonthNameLocale() {
    QCOMPARE(birthdayFromText(s("17 12 2026"), QLocale::c()), QDate(2026, 12, 17));
    QCOMPARE(birthdayFromText(s("17 Dec 2026"), QLocale::c()), QDate(2026, 12, 17));
}

void TestVCardWriter::invalidBirthday_data() {
    QTest::addColumn<QString>("birthday");
    // The rows cover an impossible calendar day, a word and a year-first ISO string, a form the
    // other tests do not accept.
    QTest::newRow("no such day") << s("31.02.2009");
    QTest::newRow("words") << s("morgen");
    QTest::newRow("other order") << s("2009-02-01");
}

void TestVCardWriter::invalidBirthday() {
    QFETCH(QString, birthday);
    Record r = record({{fName, "Muster"}});
    r[fGeburtstag] = birthday;
    // vcardFromRecord must throw; reaching QFAIL means it returned normally. The exception's
    // className() must name EConvertError and its message must contain the rejected text.
    try {
        vcardFromRecord(r);
        QFAIL("no error for an invalid birthday");
    } catch (const EConvertError& e) {
        QCOMPARE(QString::fromLatin1(e.className()), s("EConvertError"));
        QVERIFY(e.message().contains(birthday));
    }
}

// Imported address books carry day.month.year whatever the desktop's locale;
// the locale's own form still comes first.
void TestVCardWriter::dottedBirthdayUnderAnyLocale() {
    // Under a US locale a dotted day-first date still parses, the locale's own month/day/year form
    // reads 2/1/1970 as the first of February, and an impossible dotted date still throws.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(birthdayFromText(s("31.12.1999"), us), QDate(1999, 12, 31));
    QCOMPARE(birthdayFromText(s("1.2.1970"), QLocale::c()), QDate(1970, 2, 1));
    QCOMPARE(birthdayFromText(s("2/1/1970"), us), QDate(1970, 2, 1));
    QVERIFY_THROWS_EXCEPTION(EConvertError, birthdayFromText(s("31.02.2009"), us));
}

// The file must equal the three single cards joined in order with nothing between or around them,
// and must hold exactly three BEGIN lines.
void TestVCardWriter::fileWithManyCards() {
    QTemporaryDir dir;
    const QString path = dir.filePath(s("alle.vcf"));
    std::vector<Record> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(fullRecord(i));
    writeVCardFile(path, records);
    const QByteArray bytes = readAll(path);
    QCOMPARE(bytes, vcardFromRecord(records[0]) + vcardFromRecord(records[1]) +
                        vcardFromRecord(records[2]));
    QCOMPARE(bytes.count("BEGIN:VCARD\r\n"), 3);
}

void TestVCardWriter::badBirthdayLeavesFileAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(s("alle.vcf"));
    // The existing file holds 'old'. The second record's birthday 32.13.2000 has an impossible day
    // and month, so the export throws and the file must still hold 'old'.
    writeFileAtomically(path, "old");
    std::vector<Record> records{fullRecord(1), record({{fName, "B"}, {fGeburtstag, "32.13.2000"}})};
    QVERIFY_THROWS_EXCEPTION(EConvertError, writeVCardFile(path, records));
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestVCardWriter::fullDiskLeavesFileAsItWas() {
    // FullDisk provides a small file system of its own. available() is false where it cannot be
    // set up, and the test is then skipped.
    test::FullDisk disk(64);
    if (!disk.available())
        QSKIP("no tmpfs can be mounted here (needs root)");
    const QString path = disk.file(s("alle.vcf"));
    writeFileAtomically(path, "old");
    // The disk is filled only after 'old' is in place. Writing a thousand full records must then
    // fail with EWriteError and leave 'old' unchanged.
    disk.fill();
    std::vector<Record> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(fullRecord(i));
    QVERIFY_THROWS_EXCEPTION(EWriteError, writeVCardFile(path, records));
    QCOMPARE(readAll(path), QByteArray("old"));
}

// Skips when no interpreter with vobject is found. The records are twenty full ones, one whose
// street is 200 'ß' (400 octets, so folds fall beside two-octet characters) with an empty number,
// and one with only a family name that holds a semicolon.
void TestVCardWriter::vobjectReadsEveryCard() {
    const QString python = pythonWithVobject();
    if (python.isEmpty())
        QSKIP("Python's vobject module is not installed (Debian: python3-vobject)");

    std::vector<Record> records;
    for (int i = 0; i < 20; ++i)
        records.push_back(fullRecord(i));
    Record longStreet = fullRecord(99);
    longStreet[fStrasse] = QString(200, u'ß');
    longStreet[fNr].clear();
    records.push_back(longStreet);
    records.push_back(record({{fName, "Nur;Name"}}));
    QTemporaryDir dir;
    const QString path = dir.filePath(s("alle.vcf"));
    writeVCardFile(path, records);

    QProcess p;
    // The script receives the file path as argv[1]. The wait is capped at sixty seconds, and a
    // non-zero exit fails with Python's error output.
    p.start(python, {s("-c"), QString::fromUtf8(kVobjectDump), path});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonArray cards = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // vobject must find as many cards as were written; JSON entries are matched to records by
    // index, so the order must also hold.
    QCOMPARE(cards.size(), qsizetype(records.size()));

    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Record& r = records[size_t(i)];
        const QJsonObject c = cards.at(i).toObject();
        QCOMPARE(c[s("n")].toArray().at(0).toString(), r[fName]);
        QCOMPARE(c[s("n")].toArray().at(1).toString(), r[fVorname]);
        // FN is first name, a space and family name, trimmed, so a record without a first name
        // gives the family name alone.
        QCOMPARE(c[s("fn")].toString(), QString(r[fVorname] + u' ' + r[fName]).trimmed());
        // A record with an empty street must produce neither ADR nor TEL; the name-only record
        // takes this branch.
        if (r[fStrasse].isEmpty()) {
            QVERIFY(!c.contains(s("adr")));
            QVERIFY(c[s("tel")].toArray().isEmpty());
            continue;
        }
        const QJsonArray adr = c[s("adr")].toArray();
        // vobject removes the escapes, so the raw record text is compared, with street and number
        // joined by one space as the writer joins them.
        QCOMPARE(adr.at(0).toString(), r[fStrasse] + u' ' + r[fNr]);
        QCOMPARE(adr.at(1).toString(), r[fWohnort]);
        QCOMPARE(adr.at(2).toString(), r[fPLZ]);
        QCOMPARE(adr.at(3).toString(), r[fLand]);
        const QJsonArray tel = c[s("tel")].toArray();
        // Exactly three TEL lines in the order home voice, cell and home fax; the script joins
        // each TYPE list with commas.
        QCOMPARE(tel.size(), 3);
        QCOMPARE(tel.at(0).toArray().at(0).toString(), r[fTelefon]);
        QCOMPARE(tel.at(0).toArray().at(1).toString(), s("HOME,VOICE"));
        QCOMPARE(tel.at(1).toArray().at(0).toString(), r[fMobil]);
        QCOMPARE(tel.at(1).toArray().at(1).toString(), s("CELL"));
        QCOMPARE(tel.at(2).toArray().at(0).toString(), r[fFax]);
        QCOMPARE(tel.at(2).toArray().at(1).toString(), s("HOME,FAX"));
        QCOMPARE(c[s("email")].toString(), r[fEmail]);
        QCOMPARE(c[s("url")].toString(), r[fHomepage]);
        // BDAY must be the ISO form of the parsed birthday; here birthdayFromText runs with its
        // default locale argument.
        QCOMPARE(c[s("bday")].toString(), birthdayFromText(r[fGeburtstag]).toString(Qt::ISODate));
    }
}

void TestVCardWriter::contactExportCaptions() {
    // Both captions are compared exactly, including the differing runs of spaces around the dash;
    // the done caption ends with the first name followed by the family name.
    QCOMPARE(contactExportRunningCaption(), s("Kalvendo 2009  -   Outlook-Export ..."));
    QCOMPARE(contactExportDoneCaption(record({{fName, "Muster"}, {fVorname, "Erika"}})),
             s("Kalvendo 2009   -   Erika Muster"));
}

// Names are the first name, a space, the family name and .vcf, with a fixed fallback when both
// names are empty. Slash, backslash, colon and a leading dot become underscores, and a line break
// becomes a space.
void TestVCardWriter::contactFileName_data() {
    QTest::addColumn<Record>("record");
    QTest::addColumn<QString>("name");
    QTest::newRow("first name and name")
        << record({{fName, "Muster"}, {fVorname, "Erika"}}) << s("Erika Muster.vcf");
    QTest::newRow("only a name") << record({{fName, "Müller"}}) << s("Müller.vcf");
    QTest::newRow("no name") << record({{fEmail, "a@b.de"}}) << s("Kontakt.vcf");
    QTest::newRow("path characters") << record({{fName, "../../etc/passwd"}, {fVorname, "a\\b:c"}})
                                     << s("a_b_c .._.._etc_passwd.vcf");
    QTest::newRow("leading dot, line break")
        << record({{fName, ".hidden\nx"}}) << s("_hidden x.vcf");
}

void TestVCardWriter::contactFileName() {
    QFETCH(Record, record);
    QFETCH(QString, name);
    QCOMPARE(kalvendo::contactFileName(record), name);
}

void TestVCardWriter::contactCard() {
    QTemporaryDir dir;
    const Record erika = fullRecord(3);
    // The card must land directly in the given folder and hold exactly the bytes of
    // vcardFromRecord.
    const QString path = writeContactCard(erika, dir.path());
    QCOMPARE(QFileInfo(path).dir().path(), dir.path());
    QCOMPARE(readAll(path), vcardFromRecord(erika));

    // Very long names still make a name the file system takes.
    Record wide = record({{fName, QString(50, QChar(0x20AC)).toUtf8().constData()}});
    // The family name is 50 three-octet euro signs, and the first name adds 25 letters and 12
    // four-octet emoji. The path that comes back must name a file that exists.
    wide[fVorname] = QString(25, u'x') + s("😀").repeated(12);
    QVERIFY(QFileInfo::exists(writeContactCard(wide, dir.path())));

    // An invalid birthday must throw before any file is created, so no Falsch.vcf is left behind.
    Record bad = record({{fName, "Falsch"}, {fGeburtstag, "30.02.2001"}});
    QVERIFY_THROWS_EXCEPTION(EConvertError, writeContactCard(bad, dir.path()));
    QVERIFY(!QFileInfo::exists(dir.filePath(s("Falsch.vcf"))));
}

// Generates main() with a non-GUI application object; no test here creates widgets.
QTEST_GUILESS_MAIN(TestVCardWriter)
#include "tst_vcardwriter.moc"
