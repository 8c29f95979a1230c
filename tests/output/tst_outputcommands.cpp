// The output commands of the whole program: print, export and import run from
// the main window's menu with the dialogs answered through the seams.
#include "addressbook/Fields.h"
#include "common/CommandProgress.h"
#include "common/IniFile.h"
#include "common/StatusBar.h"
#include "output/export/FileExport.h"
#include "output/import/FileImport.h"
#include "output/package/Package.h"
#include "output/ui/CaptionMappingDialog.h"
#include "output/ui/TForm4.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/Files.h"
#include "testsupport/ProgramFixture.h"
#include "testsupport/Records.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Finds the menu action by its object name and fires it, and does so only when the action exists
// and is enabled. QVERIFY2 records a failure with the name as its message and then returns from
// this helper alone, so the calling test goes on to its own checks.
void trigger(const ProgramFixture& p, const QString& name) {
    QAction* a = p.main->action(name);
    QVERIFY2(a && a->isEnabled(), qPrintable(name));
    a->trigger();
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty file compare the same.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stores the export format as an integer under section "export", key "format", in the folder's
// ab.ini. The tests here use 0 for xlsx, 1 for PDF, 2 for CSV and 3 for HTML.
// exportPdfAndUnknownFormat changes it after the fixture is built and expects the next command to
// follow it.
void setFormat(const AppFolder& folder, int format) {
    IniFile(folder.dataFile(QStringLiteral("ab.ini")))
        .writeInteger(QStringLiteral("export"), QStringLiteral("format"), format);
}

// Dereferences the table pointer in the main window's context without a check, so a fixture
// without a table cannot be used here.
AddressTable& tableOf(const ProgramFixture& p) {
    return *p.main->context().table;
}

// Every row of the table in its order, the fields Name .. hsuche joined by "|".
QStringList rowsOf(const AddressTable& t) {
    // Reads every row through t.value with field indexes 0 .. kFieldCount-1, so two tables compare
    // equal only if both their records and their order match.
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList values;
        for (int f = 0; f < kFieldCount; ++f)
            values << t.value(r, f);
        rows << values.join(u'|');
    }
    return rows;
}

// The CSV expected from the two records Adler/Anna and Berg/Ben: one line per record, CRLF
// endings, and empty fields kept as bare commas with no quoting.
const QByteArray kTwoRows = "Adler,Anna,,,,,,,,,,,,,\r\nBerg,Ben,,,,,,,,,,,,,\r\n";

} // namespace

// Each private slot is one QtTest case. Each case builds its own AppFolder and ProgramFixture, so
// no table contents carry over between cases. The recorders answer the modal dialogs, and a dialog
// with no queued answer is treated as cancelled.
class TestOutputCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The print command opens the preview of the table's rows.
    void printPreviews() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Ben", ""}});
        ProgramFixture p(folder);
        CaughtErrors errors;
        int pages = 0;
        // trigger blocks while the modal preview runs, so this 5 ms timer is what inspects the
        // preview. It waits until a visible TForm4 is the active modal widget, reads the page
        // count and clicks tool button 11. The final check that no modal widget remains shows that
        // this click closes the preview.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            auto* form = qobject_cast<TForm4*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible())
                return;
            poll.stop();
            pages = form->RvRenderPreview()->Pages();
            QTest::mouseClick(form->toolButton(11), Qt::LeftButton);
        });
        poll.start();
        trigger(p, QStringLiteral("Drucken1"));
        QCOMPARE(errors.messages, QStringList());
        // Two short records fit on a single preview page.
        QCOMPARE(pages, 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // CSV: the save dialog's filter, the default suffix added, the rows in the
    // grid's order, the current record left current.
    void exportWritesTheShownRows() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Ben", ""}});
        setFormat(folder, 2);
        ProgramFixture p(folder);
        CaughtErrors errors;
        DialogRecorder dialogs;
        FileDialogRecorder files;
        // Makes Berg the current record, so the last check can confirm that exporting leaves the
        // cursor where it was.
        QVERIFY(tableOf(p).locate(QStringLiteral("Name"), QStringLiteral("Berg")));
        QTemporaryDir out;
        // The answer has no suffix, yet the bytes are read from liste.csv, which shows that the
        // CSV suffix is added.
        files.answerNext(out.filePath(QStringLiteral("liste")));
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(files.asked.size(), 1);
        QCOMPARE(files.asked.first().kind, FileDialogKind::Save);
        QCOMPARE(files.asked.first().filter, saveDialogSetup(ExportFormat::Csv).filter);
        QCOMPARE(bytesOf(out.filePath(QStringLiteral("liste.csv"))), kTwoRows);
        // No confirmation appears because liste.csv did not exist before.
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(tableOf(p).fieldValue(fName), QStringLiteral("Berg"));
    }

    // Replacing asks first; No and a cancelled dialog write nothing.
    void exportConfirmsReplacing() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Ben", ""}});
        setFormat(folder, 2);
        ProgramFixture p(folder);
        CaughtErrors errors;
        DialogRecorder dialogs;
        FileDialogRecorder files;
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("liste.csv"));
        // Seeds the target with three known bytes, so an export that was refused can be told apart
        // from one that wrote the file.
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("alt") == 3);
        f.close();

        trigger(p, QStringLiteral("Export1")); // dialog cancelled
        dialogs.answerNext(DialogResult::No);
        files.answerNext(csv);
        trigger(p, QStringLiteral("Export1"));
        // Only the second trigger asked anything. The first had no file name queued, so its save
        // dialog was cancelled before any question.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().kind, DialogKind::Confirmation);
        QVERIFY(dialogs.shown.first().text.contains(csv));
        QCOMPARE(bytesOf(csv), QByteArray("alt"));

        dialogs.answerNext(DialogResult::Yes);
        files.answerNext(csv);
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(bytesOf(csv), kTwoRows);
        QCOMPARE(errors.messages, QStringList());
    }

    // An existing workbook gains a sheet, and the question says so rather than
    // offering to replace the file.
    void exportAsksToAddASheet() {
        // Format 0 is the workbook. The first export creates the file without a question, and the
        // second must add to it.
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        setFormat(folder, 0);
        ProgramFixture p(folder);
        CaughtErrors errors;
        DialogRecorder dialogs;
        FileDialogRecorder files;
        QTemporaryDir out;
        const QString xlsx = out.filePath(QStringLiteral("liste.xlsx"));
        files.answerNext(xlsx);
        trigger(p, QStringLiteral("Export1"));
        QVERIFY(dialogs.shown.isEmpty());

        dialogs.answerNext(DialogResult::Yes);
        files.answerNext(xlsx);
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(dialogs.shown.size(), 1);
        const QString question = dialogs.shown.first().text;
        QVERIFY2(question.contains(xlsx) && question.contains(QStringLiteral("Blatt")) &&
                     !question.contains(QStringLiteral("ersetzt")),
                 qPrintable(question));
        // After the second export the workbook lists two sheet elements, one from each export.
        QCOMPARE(PackageReader(xlsx).read(QStringLiteral("xl/workbook.xml")).count("<sheet "), 2);
    }

    // PDF through the report controller; a format outside 0 .. 3 asks nothing.
    void exportPdfAndUnknownFormat() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        setFormat(folder, 1);
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        QTemporaryDir out;
        files.answerNext(out.filePath(QStringLiteral("liste.pdf")));
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(files.asked.first().filter, saveDialogSetup(ExportFormat::Pdf).filter);
        QVERIFY(bytesOf(out.filePath(QStringLiteral("liste.pdf"))).startsWith("%PDF-"));

        // Writes format 4 after the fixture is running. The asked count stays at 1, so no save
        // dialog was opened for it.
        setFormat(folder, 4);
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(files.asked.size(), 1);
    }

    void exportErrorReachesTheHandler() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        setFormat(folder, 2);
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        // A directory that does not exist makes file creation fail. CaughtErrors records the class
        // of the error that reached the handler.
        files.answerNext(QStringLiteral("/nonexistent/dir/liste.csv"));
        trigger(p, QStringLiteral("Export1"));
        QCOMPARE(errors.classes, QStringList{QStringLiteral("EFCreateError")});
    }

    // Cancelling the progress writes nothing: an existing file keeps its
    // bytes, a new name is never created, no temporary file is left behind.
    void exportCancelledByProgress_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << 0 << QStringLiteral("xlsx");
        QTest::newRow("csv") << 2 << QStringLiteral("csv");
        QTest::newRow("html") << 3 << QStringLiteral("html");
    }
    void exportCancelledByProgress() {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Ben", ""}});
        setFormat(folder, format);
        ProgramFixture p(folder);
        CaughtErrors errors;
        // Every confirmation is answered Yes, so the existing file is accepted as a target and
        // only the progress cancel can stop the write.
        DialogRecorder dialogs(DialogResult::Yes);
        FileDialogRecorder files;
        int updates = 0;
        // Cancels on the first progress update. An updates count of 2 across two exports means
        // each export stopped at its first update.
        setProgressWatcher([&updates](QProgressDialog& d) {
            ++updates;
            d.cancel();
        });
        QTemporaryDir out;
        const QString existing = out.filePath(QStringLiteral("alt.") + suffix);
        // A workbook we could extend, else plain bytes.
        const QByteArray old =
            format == 0 ? bytesOf(testDataFile(QStringLiteral("two-sheets.xlsx"))) : "alt";
        QVERIFY(!old.isEmpty());
        putFile(existing, old);
        const QString fresh = out.filePath(QStringLiteral("neu.") + suffix);
        files.answerNext(existing);
        trigger(p, QStringLiteral("Export1"));
        files.answerNext(fresh);
        trigger(p, QStringLiteral("Export1"));
        // Clears the watcher so that later progress dialogs in this process are not cancelled.
        setProgressWatcher({});

        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(updates, 2);
        QCOMPARE(dialogs.shown.size(), 1); // replacing the existing file
        QCOMPARE(bytesOf(existing), old);
        QVERIFY(!QFile::exists(fresh));
        // Hidden files are listed too, so a leftover temporary file beside the target would show
        // up as a second entry.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(existing).fileName()});
    }

    // CSV and vCard: appended, the count in panel 1, the last record current.
    void importAppends() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Ben", ""}});
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        QTemporaryDir in;
        const QString csv = in.filePath(QStringLiteral("neu.csv"));
        QFile f(csv);
        // A CSV without a caption line, so its columns are taken by position and the import runs
        // without the mapping dialog.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Muster,Erika\r\nAal,Udo\r\n") > 0);
        f.close();
        files.answerNext(csv);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(files.asked.first().kind, FileDialogKind::Open);
        QCOMPARE(files.asked.first().filter, importDialogFilter());
        QVERIFY(importDialogFilter().contains(QStringLiteral("*.vcf")));
        // Panel 1 shows the record count: 2 existing plus 2 imported gives 4.
        QCOMPARE(p.main->statusPanels()->panelText(1), QStringLiteral("4"));
        // Muster is expected to be current even though Aal is read after it. The current record is
        // therefore not simply the last line of the file.
        QCOMPARE(tableOf(p).fieldValue(fName), QStringLiteral("Muster"));
        QCOMPARE(tableOf(p).fieldValue(fVorname), QStringLiteral("Erika"));

        const QString vcf = in.filePath(QStringLiteral("karte.vcf"));
        QFile v(vcf);
        QVERIFY(v.open(QIODevice::WriteOnly) &&
                v.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zander;Zoe;;;\r\nFN:Zoe Zander\r\n"
                        "END:VCARD\r\n") > 0);
        v.close();
        files.answerNext(vcf);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(errors.messages, QStringList());
        // One vCard adds one record: 4 + 1 = 5. The N property's family name lands in Name.
        QCOMPARE(p.main->statusPanels()->panelText(1), QStringLiteral("5"));
        QCOMPARE(tableOf(p).fieldValue(fName), QStringLiteral("Zander"));
    }

    // Cancelling the progress keeps what was read and shows its count.
    void importCancelledByProgress() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        QTemporaryDir in;
        const QString csv = in.filePath(QStringLiteral("viele.csv"));
        QByteArray lines;
        // 200000 lines make the import long enough for its progress dialog to appear before the
        // import ends.
        for (int i = 0; i < 200000; ++i)
            lines += "Name" + QByteArray::number(i) + ",Vorname\r\n";
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(lines) == lines.size());
        f.close();
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        // The timer fires only while events are processed during the import. It cancels the first
        // visible progress dialog that belongs to the main window.
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            for (QProgressDialog* d : p.main->findChildren<QProgressDialog*>()) {
                if (d->isVisible()) {
                    shown = true;
                    poll.stop();
                    d->cancel();
                }
            }
        });
        poll.start();
        files.answerNext(csv);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(errors.messages, QStringList());
        // On a fast machine the import can end before the dialog appears, and then there is
        // nothing to check about cancelling.
        if (!shown)
            QSKIP("the import finished before its progress dialog showed");
        const qint64 count = tableOf(p).recordCount();
        // The count must be more than the single original record, so part of the file was kept,
        // and less than 1 + 200000, so the import did stop early.
        QVERIFY2(count > 1 && count < 200001, qPrintable(QString::number(count)));
        QCOMPARE(p.main->statusPanels()->panelText(1), QString::number(count));
    }

    // A caption line opens the mapping dialog, preset to the fields the
    // captions name: Cancel imports nothing, OK imports as --import does, a
    // changed choice is honoured. A file without captions is never asked about.
    void importCaptionMapping() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        QTemporaryDir in;
        const QString csv = in.filePath(QStringLiteral("kontakte.csv"));
        putFile(csv, "Last Name,First Name,Mobile Phone,Notes\r\n"
                     "Muster,Erika,0170 1,egal\r\nZorn,Udo,0171 2,x\r\n");
        const QString plain = in.filePath(QStringLiteral("plain.csv"));
        putFile(plain, "Berg,Ben,,,,,,030 9\r\n");

        int asked = 0;
        std::function<bool(CaptionMappingDialog&)> answer;
        // The answerer counts each time the dialog is asked for and hands it to the current
        // answer, which each phase below replaces. Returning false acts as Cancel and true as OK.
        setCaptionMappingAnswerer([&](CaptionMappingDialog& d) {
            ++asked;
            return answer(d);
        });
        // The scope guard resets the answerer even when a failed check returns from this test
        // early.
        const auto restore = qScopeGuard([] { setCaptionMappingAnswerer({}); });

        // What the dialog shows: captions, rows, the preset choices.
        QStringList shown;
        answer = [&shown](CaptionMappingDialog& d) {
            // Records the title, the column count, the first header, cell (1,0) holding Muster and
            // cell (2,3) holding Zorn's note x. After these comes each column's preset choice as
            // text=data, where the data is a field index and -1 means not imported.
            shown << d.windowTitle() << QString::number(d.columnCount())
                  << d.table()->horizontalHeaderItem(0)->text() << d.table()->item(1, 0)->text()
                  << d.table()->item(2, 3)->text();
            for (int c = 0; c < d.columnCount(); ++c)
                shown << d.fieldChoice(c)->currentText() + u'=' +
                             d.fieldChoice(c)->currentData().toString();
            return false;
        };
        files.answerNext(csv);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(asked, 1);
        QCOMPARE(tableOf(p).recordCount(), 1);
        // Only one column is mapped by caption here: Last Name to Name 0, First Name to Vorname 1
        // and Mobile Phone to Mobil 8. Notes has no match, so it stays unimported at -1.
        QCOMPARE(shown, QStringList({QStringLiteral("Spalten zuordnen"), QStringLiteral("4"),
                                     QStringLiteral("Last Name"), QStringLiteral("Muster"),
                                     QStringLiteral("x"), QStringLiteral("Name=0"),
                                     QStringLiteral("Vorname=1"), QStringLiteral("Mobil=8"),
                                     QString::fromUtf8("— nicht importieren —=-1")}));

        // The defaults give what the command line's import gives.
        answer = [](CaptionMappingDialog&) { return true; };
        files.answerNext(csv);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(asked, 2);
        // A second folder with the same single record is given the same file through importFile
        // with no dialog. Its rows must equal the main window's rows in order.
        AppFolder other;
        other.addRecords({{"Adler", "Anna", ""}});
        {
            AddressTable t;
            t.connectFolder(other.data());
            t.open();
            importFile(t, csv);
            QCOMPARE(rowsOf(tableOf(p)), rowsOf(t));
        }
        QCOMPARE(tableOf(p).recordCount(), 3);
        QVERIFY(
            rowsOf(tableOf(p)).contains(QStringLiteral("Muster|Erika|||||||0170 1||||||||01701")));

        // Mobile Phone into Telefon, Notes into the user-defined field.
        answer = [](CaptionMappingDialog& d) {
            // findData looks up the combo entry whose data is the field index, so the selection
            // does not depend on the order of the entries.
            d.fieldChoice(2)->setCurrentIndex(d.fieldChoice(2)->findData(int(fTelefon)));
            d.fieldChoice(3)->setCurrentIndex(d.fieldChoice(3)->findData(int(fDefinierbar)));
            return true;
        };
        files.answerNext(csv);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(asked, 3);
        QCOMPARE(tableOf(p).recordCount(), 5);
        // Here 0171 2 sits in Telefon and x in the user-defined field. The space-free digit run
        // appears at a different position than when the number went to Mobil.
        QVERIFY(rowsOf(tableOf(p)).contains(QStringLiteral("Zorn|Udo||||||0171 2|||x|||||01712|")));

        // A file without a caption line does not open the dialog, so asked stays 3 and the columns
        // go in by position. The eighth column lands in the same slot as Telefon above.
        files.answerNext(plain);
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(asked, 3);
        QCOMPARE(tableOf(p).recordCount(), 6);
        QVERIFY(rowsOf(tableOf(p)).contains(QStringLiteral("Berg|Ben||||||030 9||||||||0309|")));
        QCOMPARE(errors.messages, QStringList());
    }

    // A cancelled dialog imports nothing; an unreadable file reaches the handler.
    void importCancelAndError() {
        AppFolder folder;
        folder.addRecords({{"Adler", "Anna", ""}});
        ProgramFixture p(folder);
        CaughtErrors errors;
        FileDialogRecorder files;
        // No file name is queued, so the open dialog is cancelled and the table keeps its one
        // record.
        trigger(p, QStringLiteral("Import1"));
        QCOMPARE(tableOf(p).recordCount(), 1);
        files.answerNext(QStringLiteral("/nonexistent/neu.csv"));
        trigger(p, QStringLiteral("Import1"));
        // Exactly one error reaches the handler, and the table is left unchanged at one record.
        QCOMPARE(errors.classes.size(), 1);
        QCOMPARE(tableOf(p).recordCount(), 1);
    }
};

// Because the widget headers are included, QTEST_MAIN creates a QApplication and runs the private
// slots in their declared order.
QTEST_MAIN(TestOutputCommands)
#include "tst_outputcommands.moc"
