/*
 * Drives the batch entry points exportFileBatch and importFileBatch on an application folder
 * prepared by Batch. Batch writes records and the ab.ini preferences these calls read. An export
 * takes its format from the file's extension, or from the stored export format when the name has
 * none. It shows only the records of the stored group, with headers in the stored language. An
 * import adds records to the folder's table and reports counts.
 */
#include "ImportExportFixture.h"

#include "common/IniFile.h"
#include "output/export/FileExport.h"
#include "output/report/ReportSystem.h"
#include "output/ui/FileBatch.h"

#include <QTest>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

struct Batch {
    AppFolder folder;
    // Seeds four records, of which only Berg belongs to group "Familie". ab.ini gets the language,
    // the group filter, the "definably" label and the export format.
    Batch(const char* language, const char* group, int format) {
        AddressStore store;
        store.open(folder.data());
        store.insertRecords(std::vector<Record>{rec({"Abel", "Anna"}), rec({"Bauer", "Bea"}),
                                                rec({"Christ", "Carl"})});
        Record family = rec({"Berg", "Ben"});
        family[fGruppe] = QStringLiteral("Familie");
        store.insertRecord(family);
        IniFile ab(folder.dataFile(QStringLiteral("ab.ini")));
        ab.writeString(QStringLiteral("preferences"), QStringLiteral("language"),
                       QString::fromUtf8(language));
        ab.writeString(QStringLiteral("preferences"), QStringLiteral("group"),
                       QString::fromUtf8(group));
        ab.writeString(QStringLiteral("preferences"), QStringLiteral("definably"),
                       QStringLiteral("Firma:"));
        ab.writeInteger(QStringLiteral("export"), QStringLiteral("format"), format);
    }
    // Appends the name to folder.path() as it stands.
    QString file(const char* name) const { return folder.path() + QString::fromUtf8(name); }
};

} // namespace

class TestFileBatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows the window shows after start-up, headers in the stored language.
    void exportByExtension() {
        Batch b("English", "Familie", 0);
        exportFileBatch(b.folder.path(), b.file("a.csv"));
        // The "Familie" filter leaves only Berg's row, with the group in its last field.
        QCOMPARE(readFile(b.file("a.csv")), QByteArray("Berg,Ben,,,,,,,,,,,,,Familie\r\n"));
        exportFileBatch(b.folder.path(), b.file("a.HTM"));
        const QByteArray html = readFile(b.file("a.HTM"));
        QVERIFY(html.contains("<html lang=\"en\">"));
        QVERIFY(html.contains("<th>Last name</th><th>First name</th>"));
        // The "definably" preference "Firma:" becomes the header "Firma", without its colon.
        QVERIFY(html.contains("<th>Firma</th>"));
        QVERIFY(!html.contains("Abel"));
    }

    void exportByPreferenceWithoutExtension() {
        Batch b("German", "", 3);
        exportFileBatch(b.folder.path(), b.file("liste"));
        const QByteArray html = readFile(b.file("liste"));
        QVERIFY(html.contains("<th>Name</th><th>Vorname</th><th>Straße</th>"));
        // With an empty group filter, the header row and the four records give five rows.
        QCOMPARE(html.count("<tr>"), 5);
    }

    void noFormatIsAnError() {
        Batch b("German", "", 7);
        // Format 7 with no extension gives no format, and a .vcf name gives none even with format
        // 0. In both cases the export throws and no file appears.
        QVERIFY_THROWS_EXCEPTION(EExportError, exportFileBatch(b.folder.path(), b.file("a")));
        QVERIFY(!QFile::exists(b.file("a")));
        Batch excel("German", "", 0);
        QVERIFY_THROWS_EXCEPTION(EExportError,
                                 exportFileBatch(excel.folder.path(), excel.file("a.vcf")));
        QVERIFY(!QFile::exists(excel.file("a.vcf")));
    }

    // A PDF is the report engine's: without fonts it refuses, nothing written.
    void pdfGoesToTheReportEngine() {
        Batch b("German", "", 0);
        QVERIFY_THROWS_EXCEPTION(EReportError, exportFileBatch(b.folder.path(), b.file("a.pdf")));
        QVERIFY(!QFile::exists(b.file("a.pdf")));
    }

    void importIntoTheFolder() {
        Batch b("German", "Familie", 0);
        writeFile(b.file("neu.csv"), "Vorname;Nachname;Firma\r\nErika;Muster;ACME\r\n");
        const ImportResult result = importFileBatch(b.folder.path(), b.file("neu.csv"));
        // One record imported, and 4 seeded plus 1 gives a count of 5. The "Firma" column lands in
        // the definable field.
        QCOMPARE(result.imported, 1);
        QCOMPARE(result.recordCount, 5);
        AddressTable t;
        t.connectFolder(b.folder.data());
        t.open();
        QVERIFY(t.locate(QStringLiteral("Name"), QStringLiteral("Muster")));
        QCOMPARE(t.fieldValue(fVorname), QStringLiteral("Erika"));
        QCOMPARE(t.fieldValue(fDefinierbar), QStringLiteral("ACME"));
    }
};

QTEST_GUILESS_MAIN(TestFileBatch)
#include "tst_filebatch.moc"
