/*
 * Tests the CSV, HTML and XLSX writers and the export dispatcher on in-memory record lists and
 * table fixtures. Byte-exact expectations pin CSV quoting and HTML escaping. Workbooks are read
 * back by an embedded Python script and, when installed, by LibreOffice, so readers other than the
 * writer check them. FailingDevice and FullDisk make writes fail part way, and progress callbacks
 * cancel, to check that an existing file keeps its content. Data-driven slots cover sheet naming,
 * link detection, XML text escaping and choosing a format from a file name.
 */
#include "ImportExportFixture.h"
#include "testsupport/FullDisk.h"

#include "output/export/CsvExport.h"
#include "output/export/FileExport.h"
#include "output/export/HtmlExport.h"
#include "output/export/OutStream.h"
#include "output/export/XlsxExport.h"
#include "output/package/Package.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace kalvendo;
using namespace kalvendo::test;

// Registered so that ExportFormat can be a QTest data column.
Q_DECLARE_METATYPE(kalvendo::ExportFormat)

namespace {

// Accepts `limit` bytes, then refuses like a full disk.
class FailingDevice final : public QBuffer {
public:
    // The buffer is opened at construction, so writers can write to it at once.
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::ReadWrite); }

protected:
    qint64 writeData(const char* data, qint64 len) override {
        // Refuses any write that would pass the limit, not just its excess, so the buffer never
        // grows beyond the limit. With a limit of 100, at position 90, a 20-byte write returns -1
        // and the buffer stays at 90 bytes.
        if (pos() + len > m_limit) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_limit;
};

// Serves a fixed record list as export rows; readRow copies the first kShownFieldCount fields of
// the record at that index.
class ListRows final : public ExportRows {
public:
    explicit ListRows(std::vector<Record> records) : m_records(std::move(records)) {}
    qint64 rowCount() const override { return static_cast<qint64>(m_records.size()); }
    void readRow(qint64 row, ShownRow& out) const override {
        for (int f = 0; f < kShownFieldCount; ++f)
            out[static_cast<size_t>(f)] =
                m_records[static_cast<size_t>(row)][static_cast<size_t>(f)];
    }

private:
    std::vector<Record> m_records;
};

// The fifteen column headers in field order; htmlPage compares the parsed header row with this
// list.
const QStringList kHeaders = QString::fromUtf8("Name,Vorname,Straße,Nr.,PLZ.,Stadt,Land,Telefon,"
                                               "Mobil,Fax,Firma,E-Mail,Internetseite,Geburtstag,"
                                               "Gruppe")
                                 .split(u',');

ExportOptions options() {
    ExportOptions o;
    o.html.title = QStringLiteral("Adressen");
    o.html.language = QStringLiteral("de");
    o.html.headers = kHeaders;
    return o;
}

// Pdf, and any value the switch does not name, give "pdf".
QString suffixOf(ExportFormat f) {
    switch (f) {
    case ExportFormat::Excel:
        return QStringLiteral("xlsx");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

// An independent look at a workbook: Python's zipfile (CRCs checked) and
// ElementTree, following the relationships from the package root. Per sheet
// its name, id, part and cells A..O; the defined names.
const QString kReadWorkbook = QStringLiteral(R"(
import json, posixpath, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
def rels(part):
    return {r.get('Id'): (r.get('Type'), r.get('Target')) for r in ET.fromstring(z.read(part))}
def resolve(folder, target):
    return target.lstrip('/') if target.startswith('/') else posixpath.normpath(posixpath.join(folder, target))
wbpath = [resolve('', t) for ty, t in rels('_rels/.rels').values() if ty.endswith('/officeDocument')][0]
folder = posixpath.dirname(wbpath)
wbrels = rels(posixpath.join(folder, '_rels', posixpath.basename(wbpath) + '.rels'))
types = {o.get('PartName').lstrip('/'): o.get('ContentType') for o in ET.fromstring(z.read('[Content_Types].xml')) if o.tag.endswith('Override')}
shared = []
for ty, t in wbrels.values():
    if ty.endswith('/sharedStrings'):
        shared = [''.join(x.text or '' for x in si.iter(M + 't')) for si in ET.fromstring(z.read(resolve(folder, t)))]
wb = ET.fromstring(z.read(wbpath))
out = {'sheets': [], 'definedNames': [d.get('name') for d in wb.iter(M + 'definedName')]}
for s in wb.find(M + 'sheets'):
    ty, target = wbrels[s.get(R + 'id')]
    assert ty.endswith('/worksheet'), ty
    part = resolve(folder, target)
    assert types[part].endswith('spreadsheetml.worksheet+xml'), part
    cells = {}
    for c in ET.fromstring(z.read(part)).iter(M + 'c'):
        ref = c.get('r')
        if c.get('t') == 'inlineStr':
            v = ''.join(x.text or '' for x in c.iter(M + 't'))
        elif c.get('t') == 's':
            v = shared[int(c.find(M + 'v').text)]
        else:
            v = c.find(M + 'v').text
        cells.setdefault(int(ref[1:]), {})[ord(ref[0]) - 65] = v
    grid = [[cells.get(r, {}).get(c, '') for c in range(15)] for r in range(1, max(cells, default=0) + 1)]
    out['sheets'].append({'name': s.get('name'), 'id': s.get('sheetId'), 'part': part, 'rows': grid})
print(json.dumps(out))
)");

// Returns an empty object when python gives no output; callers then skip.
QJsonObject readWorkbook(const QString& path) {
    const auto out = python(kReadWorkbook, {path});
    if (!out)
        return {};
    return QJsonDocument::fromJson(*out).object();
}

// Builds one array of field values per record, the same shape the workbook script reports for a
// sheet's rows.
QJsonArray rowsOf(const std::vector<Record>& records) {
    QJsonArray rows;
    for (const Record& r : records) {
        QJsonArray row;
        for (int f = 0; f < kShownFieldCount; ++f)
            row.append(r[static_cast<size_t>(f)]);
        rows.append(row);
    }
    return rows;
}

// LibreOffice's reading of every sheet, as CSV files named after the sheets;
// empty when LibreOffice is not installed.
std::optional<QMap<QString, QList<QStringList>>> libreOfficeSheets(const QString& path,
                                                                   const QString& stem) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    // One profile for the whole run: setting one up takes LibreOffice seconds.
    static QTemporaryDir profile;
    QTemporaryDir work;
    QProcess p;
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,"
                            "false,-1"),
             QStringLiteral("--outdir"), work.filePath(QStringLiteral("out")), path});
    // If the conversion runs past three minutes, the result is an empty map, which fails the
    // caller's comparisons rather than skipping.
    if (!p.waitForFinished(180000))
        return QMap<QString, QList<QStringList>>{};
    QMap<QString, QList<QStringList>> sheets;
    const QDir out(work.filePath(QStringLiteral("out")));
    for (const QString& name : out.entryList({QStringLiteral("*.csv")})) {
        const auto parsed = python(QStringLiteral("import csv,json,sys\n"
                                                  "print(json.dumps(list(csv.reader(open(sys."
                                                  "argv[1],newline='',encoding='utf-8')))))"),
                                   {out.filePath(name)});
        QList<QStringList> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(parsed.value_or("[]")).array()) {
            QStringList values;
            for (const QJsonValue& v : row.toArray())
                values << v.toString();
            // Trailing empty cells are trimmed, so a row ends at its last non-empty cell.
            while (!values.isEmpty() && values.last().isEmpty())
                values.removeLast();
            rows << values;
        }
        // Drops the stem, the one character after it and the four characters of ".csv". For
        // example, with stem "neu", "neu-Adressen.csv" gives the key "Adressen".
        sheets.insert(name.mid(stem.size() + 1).chopped(4), rows);
    }
    return sheets;
}

// Each of the three records exercises its own escaping cases. The first has a comma in its street,
// a leading-zero postcode and a URL with "&". The second has an umlaut. The third has quotes in a
// name, markup, a script-scheme value and an address without scheme.
std::vector<Record> people() {
    std::vector<Record> r;
    r.push_back(
        rec({"Abel", "Anna", "Hauptstr. 1, Hof", "2", "01067", "Dresden", "", "0351 / 123", "", "",
             "", "anna@example.org", "https://example.org/a?x=1&y=2", "01.02.1980", "Familie"}));
    r.push_back(rec({"Bauer", "", "Weg", "", "", "Köln", "Deutschland", "", "0170-1", "", "", "",
                     "", "", "Freunde"}));
    r.push_back(rec({"Christ", "Carl \"CC\"", "<b>fett</b> & so", "", "", "", "", "", "", "",
                     "javascript://%0aalert(1)", "", "www.example.org", "", "Familie"}));
    return r;
}

} // namespace

class TestFileExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvOfThreeRecords() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("out.csv"));
        // Format 2 is CSV. Rows end with CRLF and the umlaut is written as UTF-8. Fields with a
        // comma or a quote are quoted, with inner quotes doubled, and markup is written unchanged.
        QCOMPARE(exportTable(fx.table, path, 2), ExportResult::Written);
        QCOMPARE(readFile(path),
                 QByteArray("Abel,Anna,\"Hauptstr. 1, Hof\",2,01067,Dresden,,0351 / 123,,,,"
                            "anna@example.org,https://example.org/a?x=1&y=2,01.02.1980,Familie\r\n"
                            "Bauer,,Weg,,,K\xC3\xB6ln,Deutschland,,0170-1,,,,,,Freunde\r\n"
                            "Christ,\"Carl \"\"CC\"\"\",<b>fett</b> & so,,,,,,,,"
                            "javascript://%0aalert(1),,www.example.org,,Familie\r\n"));
    }

    void csvCell_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << QStringLiteral("Köln") << QStringLiteral("Köln");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("separator") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("5\" Disk") << QStringLiteral("\"5\"\" Disk\"");
        QTest::newRow("line break") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        // Only a comma, a quote or a line break forces quotes; semicolons and edge blanks stay
        // bare.
        QTest::newRow("semicolon and blanks stay bare")
            << QStringLiteral(" a;b ") << QStringLiteral(" a;b ");
    }
    void csvCell() {
        QFETCH(QString, value);
        QFETCH(QString, cell);
        QCOMPARE(kalvendo::csvCell(value), cell);
    }

    void csvFileThatCannotBeCreated() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("fehlt/out.csv"));
        try {
            exportTable(fx.table, path, 2);
            QFAIL("no error raised");
        } catch (const EFCreateError& e) {
            // The message is the fixed text plus the full path, and className() names the
            // exception type.
            QCOMPARE(e.message(), QStringLiteral("Cannot Create file ") + path);
            QCOMPARE(e.className(), "EFCreateError");
        }
    }

    // Every writer stops at the first refused write and says so.
    void refusedWrites_data() {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<int>("percent"); // of what the whole file takes
        // Three formats times four cut points give twelve rows.
        for (const ExportFormat f : {ExportFormat::Csv, ExportFormat::Html, ExportFormat::Excel}) {
            for (const int percent : {0, 1, 50, 99})
                QTest::addRow("%s after %d %%", qPrintable(suffixOf(f)), percent) << f << percent;
        }
    }
    void refusedWrites() {
        QFETCH(ExportFormat, format);
        QFETCH(int, percent);
        std::vector<Record> many;
        for (int i = 0; i < 3000; ++i)
            many.push_back(rec({"Name", qPrintable(QString::number(i)), "Straße 1"}));
        const ListRows rows(many);
        const auto run = [&](QIODevice& device) {
            switch (format) {
            case ExportFormat::Csv:
                return writeCsv(rows, device);
            case ExportFormat::Html:
                return writeHtml(rows, options().html, device);
            default:
                return writeXlsx(rows, QStringLiteral("Adressen"), device);
            }
        };
        // A first run on an unlimited device measures the whole file. For example, a 200000-byte
        // file with percent 50 allows 100000 bytes on the second run.
        FailingDevice whole(std::numeric_limits<qint64>::max());
        QVERIFY(run(whole));
        const qint64 limit = whole.size() * percent / 100;
        FailingDevice device(limit);
        QVERIFY_THROWS_EXCEPTION(EWriteError, run(device));
        // The second run must throw and must not have written past the limit.
        QVERIFY(device.size() <= limit);
    }

    void fullDiskKeepsTheOldFile() {
        FullDisk disk(256);
        if (!disk.available())
            QSKIP("cannot mount a tmpfs here (needs root); full-disk case not run");
        std::vector<Record> many;
        for (int i = 0; i < 5000; ++i)
            many.push_back(rec({"Name", "Vorname", "Straße 1"}));
        const QString path = disk.file(QStringLiteral("out.csv"));
        writeFile(path, "old");
        // The old content is written before the disk is filled, so each export below runs out of
        // space and must leave that content.
        disk.fill();
        for (const ExportFormat f : {ExportFormat::Csv, ExportFormat::Html}) {
            QVERIFY_THROWS_EXCEPTION(EWriteError, exportRows(ListRows(many), path, f, options()));
            QCOMPARE(readFile(path), QByteArray("old"));
        }
    }

    void htmlPage() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("out.html"));
        // Format 3 is HTML.
        QCOMPARE(exportTable(fx.table, path, 3, options()), ExportResult::Written);
        const QByteArray html = readFile(path);
        QVERIFY(html.startsWith("<!DOCTYPE html>\r\n<html lang=\"de\">"));
        QVERIFY(html.contains("<meta charset=\"utf-8\">"));
        QVERIFY(html.contains("<title>Adressen</title>"));
        // Markup and ampersands in cells are escaped, the URL's "&" is escaped both in href and in
        // the link text, and the script-scheme value never becomes a link.
        QVERIFY(html.contains("&lt;b&gt;fett&lt;/b&gt; &amp; so"));
        QVERIFY(html.contains("<a href=\"https://example.org/a?x=1&amp;y=2\">"
                              "https://example.org/a?x=1&amp;y=2</a>"));
        QVERIFY(!html.contains("href=\"javascript"));

        // Python's HTML parser: one header row of the fifteen headers, one row
        // of fifteen cells per record, links' texts the full addresses.
        const auto out = python(QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    rows = []; cell = None; links = []
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
        if tag == 'a': self.links.append(dict(attrs)['href'])
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P(convert_charrefs=True)
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'rows': p.rows, 'links': p.links}))
)"),
                                {path});
        if (!out)
            QSKIP("python3 not found: the page was not parsed by an independent reader");
        const QJsonObject page = QJsonDocument::fromJson(*out).object();
        const QJsonArray rows = page[u"rows"].toArray();
        // The header row plus three records give four rows. The parser resolves character
        // references, so cells must equal the raw field values.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].toArray(), QJsonArray::fromStringList(kHeaders));
        QCOMPARE(rows.at(1), rowsOf(people()).at(0));
        QCOMPARE(rows.at(3), rowsOf(people()).at(2));
        // Only the https address becomes a link.
        QCOMPARE(page[u"links"].toArray(),
                 QJsonArray{QStringLiteral("https://example.org/a?x=1&y=2")});
    }

    void htmlLinks_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("link");
        QTest::newRow("https") << QStringLiteral("https://example.org") << true;
        QTest::newRow("ftp, any case") << QStringLiteral("FTP://files.example.org/x") << true;
        QTest::newRow("no scheme") << QStringLiteral("www.example.org") << false;
        QTest::newRow("script") << QStringLiteral("javascript://%0aalert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("text around") << QStringLiteral("siehe http://x.de") << false;
        // A value counts as a link only when the whole value is an address with a web or ftp
        // scheme, in any case, and something after the scheme. Text around it, another scheme, no
        // scheme or a bare scheme is not a link.
        QTest::newRow("scheme alone") << QStringLiteral("http://") << false;
    }
    void htmlLinks() {
        QFETCH(QString, value);
        QFETCH(bool, link);
        QCOMPARE(isHtmlLink(value), link);
    }

    // Sheets are measured before they are written: the two must agree.
    void xmlText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("markup") << QStringLiteral("<a href=\"x\">&</a>")
                                << QByteArray("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
        // Control characters other than tab, LF and CR are dropped, as is U+FFFE. CR is kept as a
        // character reference.
        QTest::newRow("controls dropped, CR kept")
            << QString::fromUtf16(u"a\u0001b\u000bc\r\n\td\uFFFEe") << QByteArray("abc&#13;\n\tde");
        QTest::newRow("umlauts, euro, emoji") << QString::fromUtf16(u"ä€\U0001F600")
                                              << QByteArray("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
        QTest::newRow("lone surrogates dropped")
            << QString(QChar(0xD800)) + u'x' + QChar(0xDC00) << QByteArray("x");
    }
    void xmlText() {
        QFETCH(QString, text);
        QFETCH(QByteArray, xml);
        QByteArray out;
        appendXmlText(out, text);
        QCOMPARE(out, xml);
        // xmlTextLength must give exactly the byte count appendXmlText writes. For example, "ä€😀"
        // is 2 + 3 + 4 = 9 bytes of UTF-8.
        QCOMPARE(xmlTextLength(text), xml.size());
    }

    // A new file: one sheet, the first record in A1, as Python and LibreOffice read it.
    void xlsxNewFile() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("neu.xlsx"));
        // Format 0 is Excel.
        QCOMPARE(exportTable(fx.table, path, 0, options()), ExportResult::Written);
        const QJsonObject wb = readWorkbook(path);
        if (wb.isEmpty())
            QSKIP("python3 not found: the workbook was not read by an independent reader");
        const QJsonArray sheets = wb[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0][u"name"].toString(), QStringLiteral("Adressen"));
        // Python must read exactly the record fields in columns A to O, with the first record in
        // row 1 and no header row.
        QCOMPARE(sheets[0][u"rows"].toArray(), rowsOf(people()));

        const auto lo = libreOfficeSheets(path, QStringLiteral("neu"));
        if (!lo)
            QSKIP("LibreOffice (soffice) not installed: the workbook was not opened by it");
        QCOMPARE(lo->keys(), QStringList{QStringLiteral("Adressen")});
        const QList<QStringList> rows = lo->value(QStringLiteral("Adressen"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].first(), QStringLiteral("Abel"));
        QCOMPARE(rows[0].at(4), QStringLiteral("01067")); // text, leading zero kept
        QCOMPARE(rows[2].at(2), QStringLiteral("<b>fett</b> & so"));
    }

    // Onto a workbook of two sheets: three, the new one last with a unique
    // name; every other part, defined names and styles unchanged.
    void xlsxOntoWorkbook_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("default namespaces") << QStringLiteral("two-sheets");
        QTest::newRow("prefixed elements") << QStringLiteral("two-sheets-prefixed");
    }
    void xlsxOntoWorkbook() {
        QFETCH(QString, fixture);
        TableFixture fx(people());
        // The workbook is worked on as a copy, so the original stays as the reference for
        // comparison.
        const QString original = QStringLiteral(KALVENDO_TEST_DATA "/") + fixture + u".xlsx";
        const QString path = fx.file(fixture + u".xlsx");
        QVERIFY(QFile::copy(original, path));
        QCOMPARE(exportFile(fx.table, path, 2, options()), ExportResult::Written);

        const PackageReader before(original);
        const PackageReader after(path);
        // Only these three parts may change; every other entry of the old package must come
        // through byte for byte.
        const QSet<QString> changed{QStringLiteral("[Content_Types].xml"),
                                    QStringLiteral("xl/workbook.xml"),
                                    QStringLiteral("xl/_rels/workbook.xml.rels")};
        for (const PackageEntry& e : before.entries()) {
            QVERIFY2(after.contains(e.name), qPrintable(e.name));
            if (!changed.contains(e.name))
                QVERIFY2(after.read(e.name) == before.read(e.name), qPrintable(e.name));
        }
        // The one new part is the new sheet, appended last as sheet3.
        QCOMPARE(after.entries().size(), before.entries().size() + 1);
        QCOMPARE(after.entries().last().name, QStringLiteral("xl/worksheets/sheet3.xml"));
        // The sheet list only gained its last entry.
        QString workbook = QString::fromUtf8(after.read(QStringLiteral("xl/workbook.xml")));
        // The new sheet's element is cut out of the new workbook.xml, from its '<' to its "/>".
        // What remains must equal the old workbook.xml exactly.
        const qsizetype at = workbook.indexOf(QStringLiteral("name=\"Adressen (2)\""));
        QVERIFY(at > 0);
        const qsizetype start = workbook.lastIndexOf(u'<', at);
        workbook.remove(start, workbook.indexOf(QStringLiteral("/>"), at) + 2 - start);
        QCOMPARE(workbook, QString::fromUtf8(before.read(QStringLiteral("xl/workbook.xml"))));

        const QJsonObject wb = readWorkbook(path);
        if (wb.isEmpty())
            QSKIP("python3 not found: the workbook was not read by an independent reader");
        const QJsonObject old = readWorkbook(original);
        const QJsonArray sheets = wb[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 3);
        QCOMPARE(sheets[0], old[u"sheets"].toArray()[0]);
        QCOMPARE(sheets[1], old[u"sheets"].toArray()[1]);
        QCOMPARE(sheets[2][u"name"].toString(), QStringLiteral("Adressen (2)"));
        QCOMPARE(sheets[2][u"id"].toString(), QStringLiteral("8"));
        QCOMPARE(sheets[2][u"rows"].toArray(), rowsOf(people()));
        // Defined names must come through unchanged.
        QCOMPARE(wb[u"definedNames"], old[u"definedNames"]);

        const auto lo = libreOfficeSheets(path, fixture);
        if (!lo)
            QSKIP("LibreOffice (soffice) not installed: the workbook was not opened by it");
        const auto loOld = libreOfficeSheets(original, fixture);
        // QMap keys are sorted, so this order is alphabetical, not the workbook's sheet order.
        QCOMPARE(lo->keys(),
                 (QStringList{QStringLiteral("Adressen"), QStringLiteral("Adressen (2)"),
                              QStringLiteral("Kunden")}));
        QCOMPARE(lo->value(QStringLiteral("Kunden")), loOld->value(QStringLiteral("Kunden")));
        QCOMPARE(lo->value(QStringLiteral("Adressen")), loOld->value(QStringLiteral("Adressen")));
        QCOMPARE(lo->value(QStringLiteral("Adressen (2)")).size(), 3);
        // Row 1 is the second record, Bauer, whose city is at index 5.
        QCOMPARE(lo->value(QStringLiteral("Adressen (2)"))[1].at(5), QStringLiteral("Köln"));
    }

    void xlsxExportedTwiceHasTwoSheets() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("zweimal.xlsx"));
        writeFile(path, QByteArray()); // an empty file counts as none
        QCOMPARE(exportTable(fx.table, path, 0, options()), ExportResult::Written);
        // The second export onto the same file adds "Adressen (2)" with the same rows.
        QCOMPARE(exportTable(fx.table, path, 0, options()), ExportResult::Written);
        const QJsonObject wb = readWorkbook(path);
        if (wb.isEmpty())
            QSKIP("python3 not found: the workbook was not read by an independent reader");
        const QJsonArray sheets = wb[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[1][u"name"].toString(), QStringLiteral("Adressen (2)"));
        QCOMPARE(sheets[1][u"rows"], sheets[0][u"rows"]);
    }

    void notAWorkbookIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("Name,Vorname\r\n");
        QTest::newRow("old binary workbook")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\0');
        // A valid package whose main part is a word-processing document, not a workbook.
        PackageWriter document;
        document.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
        document.add(QStringLiteral("_rels/.rels"),
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
                     "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"word/document.xml\"/></Relationships>");
        document.add(QStringLiteral("word/document.xml"), "<w:document xmlns:w=\"urn:w\"/>");
        QTest::newRow("word document") << document.toBytes();
        PackageWriter broken;
        broken.add(QStringLiteral("xl/workbook.xml"), "<workbook>");
        QTest::newRow("zip without parts") << broken.toBytes();
        // Without the fixture the bytes are empty, and chopping leaves them empty.
        QByteArray cut = QFile(QStringLiteral(KALVENDO_TEST_DATA "/two-sheets.xlsx")).exists()
                             ? readFile(QStringLiteral(KALVENDO_TEST_DATA "/two-sheets.xlsx"))
                             : QByteArray();
        cut.chop(300);
        QTest::newRow("cut short") << cut;
    }
    void notAWorkbookIsLeftAlone() {
        QFETCH(QByteArray, bytes);
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("alt.xlsx"));
        writeFile(path, bytes);
        try {
            exportTable(fx.table, path, 0, options());
            QFAIL("no error raised");
        } catch (const EExportError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("keine Excel-Arbeitsmappe")),
                     qPrintable(e.message()));
        }
        // The refused file keeps its bytes, and no other file, hidden or not, is left in the
        // folder.
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(QDir(fx.folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("alt.xlsx")});
    }

    void formatOutsideTheListWritesNothing_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("4") << 4;
        QTest::newRow("-1") << -1;
        QTest::newRow("99") << 99;
    }
    void formatOutsideTheListWritesNothing() {
        QFETCH(int, format);
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("out.csv"));
        // Numbers outside the format list give NothingDone and create no file.
        QCOMPARE(exportTable(fx.table, path, format, options()), ExportResult::NothingDone);
        QVERIFY(!QFile::exists(path));
    }

    void pdfNeedsTheReportEngine() {
        TableFixture fx(people());
        const QString path = fx.file(QStringLiteral("out.pdf"));
        // Without a pdf callback, format 1 throws. With one, the callback receives the target path
        // and the export reports Written.
        QVERIFY_THROWS_EXCEPTION(EExportError, exportTable(fx.table, path, 1, options()));
        ExportOptions withPdf = options();
        QString asked;
        withPdf.pdf = [&](const QString& file) { asked = file; };
        QCOMPARE(exportTable(fx.table, path, 1, withPdf), ExportResult::Written);
        QCOMPARE(asked, path);
    }

    // Only the records the group filter shows, in every format; the current
    // record stays and a pending change is saved first.
    void groupFilterAndCurrentRecord_data() {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("xlsx") << ExportFormat::Excel;
        QTest::newRow("csv") << ExportFormat::Csv;
        QTest::newRow("html") << ExportFormat::Html;
    }
    void groupFilterAndCurrentRecord() {
        QFETCH(ExportFormat, format);
        TableFixture fx(people());
        // The filter keeps the two "Familie" records, Abel and Christ. last() makes Christ
        // current, and an unsaved edit changes its country.
        fx.table.setFilter(QStringLiteral("Gruppe = [Familie]"));
        fx.table.setFiltered(true);
        fx.table.last();
        fx.table.edit();
        fx.table.setFieldValue(fLand, QStringLiteral("Schweiz"));
        const QString path = fx.file(QStringLiteral("out.") + suffixOf(format));
        QCOMPARE(exportTable(fx.table, path, static_cast<int>(format), options()),
                 ExportResult::Written);
        // After the export the table is back in browse state with Christ still current at row 1,
        // and the file holds the edited country.
        QCOMPARE(fx.table.state(), AddressTable::State::Browse);
        QCOMPARE(fx.table.fieldValue(fName), QStringLiteral("Christ"));
        QCOMPARE(fx.table.currentRow(), 1);

        QStringList names;
        if (format == ExportFormat::Excel) {
            const QString sheet = QString::fromUtf8(
                PackageReader(path).read(QStringLiteral("xl/worksheets/sheet1.xml")));
            // The sheet has two data rows and no header row; CSV likewise has two lines, and HTML
            // has three rows counting the header.
            QCOMPARE(sheet.count(QStringLiteral("<row ")), 2);
            QVERIFY(sheet.contains(QStringLiteral("Schweiz")));
            QVERIFY(!sheet.contains(QStringLiteral("Bauer")));
            return;
        }
        const QString text = QString::fromUtf8(readFile(path));
        if (format == ExportFormat::Csv) {
            QCOMPARE(text.count(QStringLiteral("\r\n")), 2);
        } else {
            QCOMPARE(text.count(QStringLiteral("<tr>")), 3);
        }
        QVERIFY(text.contains(QStringLiteral("Schweiz")));
        QVERIFY(!text.contains(QStringLiteral("Bauer")));
    }

    // A cancel, at once or half way, leaves an existing file as it was.
    void cancelLeavesTheFile_data() { groupFilterAndCurrentRecord_data(); }
    void cancelLeavesTheFile() {
        QFETCH(ExportFormat, format);
        std::vector<Record> many;
        for (int i = 0; i < 1000; ++i)
            many.push_back(rec({"Name", qPrintable(QString::number(i))}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.") + suffixOf(format));
        // Every format's target starts with the workbook fixture's bytes, which the cancel must
        // leave as they are.
        const QByteArray old = readFile(QStringLiteral(KALVENDO_TEST_DATA "/two-sheets.xlsx"));
        writeFile(path, old);
        for (const qint64 stopAt : {0, 300}) {
            ExportOptions o = options();
            qint64 last = -1;
            // Returning false cancels. The export goes on while done is below stopAt or total is
            // 0, so it cancels at the first call with a nonzero total and done at or past stopAt.
            o.progress = [&](qint64 done, qint64 total) {
                last = done;
                return done < stopAt || total == 0;
            };
            QCOMPARE(exportRows(ListRows(many), path, format, o), ExportResult::Cancelled);
            // The export must have reported progress at least up to stopAt before it was
            // cancelled.
            QVERIFY(last >= stopAt);
            QCOMPARE(readFile(path), old);
        }
        // No temporary file is left beside the kept one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void sheetNames_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("free") << QStringLiteral("Adressen") << QStringList{}
                              << QStringLiteral("Adressen");
        // Names compare regardless of case, and the suffix counts past taken numbers: "ADRESSEN"
        // and "adressen (2)" leave "Adressen (3)".
        QTest::newRow("taken, any case")
            << QStringLiteral("Adressen")
            << QStringList{QStringLiteral("ADRESSEN"), QStringLiteral("adressen (2)")}
            << QStringLiteral("Adressen (3)");
        QTest::newRow("forbidden characters")
            << QStringLiteral("a[b]:c*d?e/f\\g\th") << QStringList{} << QStringLiteral("abcdefgh");
        QTest::newRow("apostrophes at the ends")
            << QStringLiteral("'Liste'") << QStringList{} << QStringLiteral("Liste");
        // When nothing is left, the default "Adressen" is used.
        QTest::newRow("nothing left")
            << QStringLiteral("[]") << QStringList{} << QStringLiteral("Adressen");
        const QString long40(40, u'x');
        QTest::newRow("31 characters") << long40 << QStringList{} << QString(31, u'x');
        // The 31-character limit includes the suffix: 27 characters plus " (2)" make 31.
        QTest::newRow("31 with suffix")
            << long40 << QStringList{QString(31, u'x')} << QString(27, u'x') + u" (2)";
    }
    void sheetNames() {
        QFETCH(QString, wanted);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QCOMPARE(uniqueSheetName(wanted, existing), name);
    }

    void formatForFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("configured");
        QTest::addColumn<int>("format"); // -1: none
        QTest::newRow("xlsx") << QStringLiteral("a.XLSX") << 2 << 0;
        QTest::newRow("pdf") << QStringLiteral("a.pdf") << 0 << 1;
        QTest::newRow("csv") << QStringLiteral("/x/a.b.csv") << 0 << 2;
        QTest::newRow("htm") << QStringLiteral("a.htm") << 0 << 3;
        QTest::newRow("html") << QStringLiteral("a.html") << 0 << 3;
        // .txt also maps to CSV.
        QTest::newRow("txt: the CSV dialog's other type") << QStringLiteral("a.txt") << 0 << 2;
        // Without an extension the configured format is used, and a configured value outside the
        // list gives none.
        QTest::newRow("none: configured") << QStringLiteral("liste") << 3 << 3;
        QTest::newRow("none: configured out of range") << QStringLiteral("a") << 7 << -1;
        // A workbook named .vcf or .xls would be refused by whatever opens it.
        QTest::newRow("vcf: no export format") << QStringLiteral("kontakte.vcf") << 0 << -1;
        QTest::newRow("xls: no export format") << QStringLiteral("a.xls") << 0 << -1;
    }
    void formatForFile() {
        QFETCH(QString, file);
        QFETCH(int, configured);
        QFETCH(int, format);
        const auto f = exportFormatForFile(file, configured);
        // An empty optional stands for no format and is written as -1 here.
        QCOMPARE(f ? static_cast<int>(*f) : -1, format);
    }

    void gridHeadersFromNamedStrings() {
        // The lookup wraps each key in angle brackets to show which key fed which header; the
        // column keys run from Columns[1] to Columns[15].
        const QStringList headers =
            gridHeaders([](const QString& key) { return QStringLiteral("<%1>").arg(key); },
                        QStringLiteral("Firma: Name:"));
        QCOMPARE(headers.size(), 15);
        QCOMPARE(headers[0], QStringLiteral("<DBAdvGrid1.Columns[1].Header>"));
        // Header 10 comes from the second argument instead: "Firma: Name:" with its colons removed
        // gives "Firma Name".
        QCOMPARE(headers[10], QStringLiteral("Firma Name"));
        QCOMPARE(headers[14], QStringLiteral("<DBAdvGrid1.Columns[15].Header>"));
    }
};

QTEST_GUILESS_MAIN(TestFileExport)
#include "tst_fileexport.moc"
