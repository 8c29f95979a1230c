// Bound edit fields, the record commands, navigation and the window caption.

#include "RecordsHost.h"
#include "testsupport/FullDisk.h"

#include <QDateEdit>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace kalvendo;
using namespace kalvendo::test;

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks the focus chain once around, starting and ending at DBEdit1, and keeps only the
    // sixteen expected names, so other widgets in the chain are ignored but the relative tab order
    // of these sixteen must match exactly.
    void namesTabOrderAndLanguage() {
        AppFolder folder;
        RecordsHost host(folder);
        const QStringList expected =
            QStringLiteral("DBEdit1 DBEdit2 DBEdit3 DBEdit4 DBEdit5 DBEdit6 DBEdit7 DBEdit8 "
                           "DBEdit9 DBEdit10 DBEdit12 DBEdit13 DateTimePicker1 DBComboBox1 "
                           "DBEdit14 DBEdit11")
                .split(u' ');
        QStringList named;
        QWidget* w = host.dbEdit(1);
        // A do-while loop, so the start widget is recorded before the loop condition compares
        // against it.
        do {
            if (expected.contains(w->objectName()))
                named << w->objectName();
            w = w->nextInFocusChain();
        } while (w != host.dbEdit(1));
        QCOMPARE(named, expected);
        // In a fresh, empty folder all four speed buttons start disabled.
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!host.speedButton(n)->isEnabled());
        QCOMPARE(host.label(8)->text(), QStringLiteral("Telefax::"));
        // setLanguage changes the texts of the existing label, grid button and speed button in
        // place; no widget is rebuilt for the checks below.
        host.sync.setLanguage(QStringLiteral("English"));
        QCOMPARE(host.label(1)->text(), QStringLiteral("Last name:"));
        QCOMPARE(host.gridPanel->button(3)->text(), QStringLiteral("back"));
        QCOMPARE(host.speedButton(1)->toolTip(), QStringLiteral("Write a letter to..."));
    }

    // Each row names the button that finishes the insert; the slot looks it up by object name with
    // findChild on the window.
    void newRecordIsSaved_data() {
        QTest::addColumn<QString>("saveBy");
        QTest::newRow("save button") << QStringLiteral("ToolButton3");
        QTest::newRow("next-record button") << QStringLiteral("Button2");
    }
    void newRecordIsSaved() {
        QFETCH(QString, saveBy);
        AppFolder folder;
        // Two stored records, so the new one must become the third.
        insertRecords(folder.data(), {rec("Adler", "Anna"), rec("Berg", "Bernd")});
        RecordsHost host(folder);
        DialogRecorder dialogs;
        QTest::mouseClick(host.newButton, Qt::LeftButton);
        QCOMPARE(host.table->state(), AddressTable::State::Insert);
        QCOMPARE(host.dbEdit(1)->text(), QString()); // the new record shows empty fields
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("Zander"));
        // The caption already shows the typed last name while the record is still being inserted.
        QCOMPARE(host.caption(), QStringLiteral("Kalvendo 2009 -    Zander"));
        QTest::mouseClick(host.window.findChild<QAbstractButton*>(saveBy), Qt::LeftButton);

        // Neither way of saving may ask or warn.
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(host.table->state(), AddressTable::State::Browse);
        QCOMPARE(host.table->recordCount(), 3);
        QCOMPARE(storedValuesIn(folder.data(), fName),
                 QStringList(
                     {QStringLiteral("Adler"), QStringLiteral("Berg"), QStringLiteral("Zander")}));
        // The status panel count is checked only for the save-button row.
        if (saveBy == QStringLiteral("ToolButton3"))
            QCOMPARE(host.panel1(), QStringLiteral("3"));
    }

    // Typing into an edit of an empty table starts an insert on its own, without the New button;
    // after saving, the status panel counts one record.
    void typingIntoEmptyTableStartsRecord() {
        AppFolder folder;
        RecordsHost host(folder);
        DialogRecorder dialogs;
        QTest::keyClicks(host.dbEdit(2), QStringLiteral("Eva"));
        QCOMPARE(host.table->state(), AddressTable::State::Insert);
        QCOMPARE(host.table->fieldValue(fVorname), QStringLiteral("Eva"));
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(host.panel1(), QStringLiteral("1"));
    }

    void typingChangesOnlyThatField() {
        AppFolder folder;
        // The third argument of rec is the town, as the fWohnort check below shows.
        insertRecords(folder.data(), {rec("Adler", "Anna", "Aachen")});
        RecordsHost host(folder);
        // Key_End puts the cursor after the text, so the typed text appends: "Aachen" plus "-Ost"
        // gives "Aachen-Ost" in the table buffer.
        QTest::keyClick(host.dbEdit(6), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(6), QStringLiteral("-Ost"));
        QCOMPARE(host.table->state(), AddressTable::State::Edit);
        // The other fields still show the record being changed.
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Adler"));
        QCOMPARE(host.dbEdit(2)->text(), QStringLiteral("Anna"));
        QCOMPARE(host.table->fieldValue(fWohnort), QStringLiteral("Aachen-Ost"));
        QCOMPARE(host.table->fieldValue(fName), QStringLiteral("Adler"));
    }

    // What letters, links and the contact export read: the fields as shown,
    // the edit being typed into included, before anything is saved.
    void shownRecordHoldsUnsavedEdits() {
        AppFolder folder;
        Record stored = rec("Adler", "Anna", "Aachen", "Familie");
        stored[fTsuche] = QStringLiteral("0241");
        insertRecords(folder.data(), {stored});
        RecordsHost host(folder);
        // Before any typing, the shown record equals the stored one field for field.
        QCOMPARE(host.fields->shownRecord(), stored);
        QTest::keyClick(host.fields->editFor(fWohnort), Qt::Key_End);
        QTest::keyClicks(host.fields->editFor(fWohnort), QStringLiteral("-Ost"));
        // The phone edit starts empty, so the typed text is its whole value.
        QTest::keyClicks(host.fields->editFor(fTelefon), QStringLiteral("0241 / 1"));
        const Record shown = host.fields->shownRecord();
        QCOMPARE(shown[fWohnort], QStringLiteral("Aachen-Ost"));
        QCOMPARE(shown[fTelefon], QStringLiteral("0241 / 1"));
        QCOMPARE(shown[fGruppe], QStringLiteral("Familie"));
        QCOMPARE(shown[fTsuche], QStringLiteral("0241")); // not shown: the record's value
        // The file still holds the old town: shownRecord reads the edits, and nothing has been
        // saved.
        QCOMPARE(storedValuesIn(folder.data(), fWohnort), QStringList(QStringLiteral("Aachen")));

        // An empty table shows an empty record.
        AppFolder empty;
        RecordsHost none(empty);
        QCOMPARE(none.fields->shownRecord(), Record());
    }

    // Columns: records stored beforehand (0 or 2), the answer to the confirmation, the text of an
    // expected second dialog (empty: none), and the record count afterwards.
    void deleteRecord_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("answered No") << 2 << false << QString() << 2;
        QTest::newRow("answered Yes") << 2 << true << QString() << 1;
        QTest::newRow("empty table, Yes")
            << 0 << true << QStringLiteral("Die Datenbank ist bereits leer!") << 0;
    }
    void deleteRecord() {
        QFETCH(int, records);
        QFETCH(bool, yes);
        QFETCH(QString, error);
        QFETCH(int, countAfter);
        AppFolder folder;
        std::vector<Record> rs = {rec("Adler"), rec("Berg")};
        // Resizing to 0 drops both records so the empty-table row stores nothing; 2 keeps both.
        rs.resize(size_t(records));
        insertRecords(folder.data(), rs);
        RecordsHost host(folder);
        DialogRecorder dialogs;
        // The answer is set before the click, because the confirmation comes up during the click.
        dialogs.answerNext(yes ? DialogResult::Yes : DialogResult::No);
        QTest::mouseClick(host.deleteButton, Qt::LeftButton);

        // The confirmation is asked even when the table is empty; only after Yes does the
        // empty-table error follow, which makes two dialogs in that row.
        QVERIFY(!dialogs.shown.isEmpty());
        QCOMPARE(dialogs.shown.at(0).text, QStringLiteral("Aktuellen Datensatz wirklich löschen?"));
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Confirmation);
        QCOMPARE(dialogs.shown.at(0).buttons, DialogButtons::YesNo);
        QCOMPARE(dialogs.shown.size(), error.isEmpty() ? 1 : 2);
        if (!error.isEmpty()) {
            QCOMPARE(dialogs.shown.at(1).text, error);
            QCOMPARE(dialogs.shown.at(1).kind, DialogKind::Error);
            QCOMPARE(dialogs.shown.at(1).buttons, DialogButtons::Ok);
        }
        QCOMPARE(host.table->recordCount(), countAfter);
        QCOMPARE(host.panel1(), QString::number(countAfter));
        // Deleting the current record Adler out of two leaves Berg current.
        if (records == 2 && yes)
            QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Berg"));
    }

    void saveWithNothingToSave() {
        AppFolder folder;
        insertRecords(folder.data(), {rec("Adler")});
        RecordsHost host(folder);
        DialogRecorder dialogs;
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        // Saving in Browse state gives one information message and leaves the state as it was.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.at(0).text,
                 QStringLiteral("Keine neuen Daten zum Speichern vorhanden!"));
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Information);
        QCOMPARE(dialogs.shown.at(0).buttons, DialogButtons::Ok);
        QCOMPARE(host.table->state(), AddressTable::State::Browse);
        // Typed and typed back: nothing changed, nothing to save either.
        QTest::keyClick(host.dbEdit(1), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("x"));
        QTest::keyClick(host.dbEdit(1), Qt::Key_Backspace);
        // Typing "x" and removing it puts the table in Edit state although the value equals the
        // stored one; the save still finds nothing to save, so the check goes by the values and
        // not by the state alone.
        QCOMPARE(host.table->state(), AddressTable::State::Edit);
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown.at(1).text,
                 QStringLiteral("Keine neuen Daten zum Speichern vorhanden!"));
        QCOMPARE(host.table->state(), AddressTable::State::Browse);
    }

    // A data folder that refuses the write: the save reports the real error
    // (never "nothing to save") and keeps everything typed for another try.
    void failedSaveKeepsEdit_data() {
        // Two ways the write is refused: a read-only mount, or a disk filled after the table
        // opened.
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only data folder") << true;
        QTest::newRow("full data folder") << false;
    }
    void failedSaveKeepsEdit() {
        QFETCH(bool, readOnly);
        AppFolder folder;
        insertRecords(folder.data(), {rec("Adler", "Anna")});
        // A 4096-sized disk of its own; the test is skipped where it cannot be mounted.
        const FullDisk disk(4096);
        if (!disk.available())
            QSKIP("needs a small tmpfs of its own (mounting it needs root)");
        // The data folder is moved onto the small disk before RecordsHost opens the table.
        QVERIFY(disk.takeOver(folder.data()));
        if (readOnly) // before the table opens: the mount refuses while files are open for writing
            QVERIFY(disk.setReadOnly(true));
        // The table file bytes are taken before opening, to show at the end that neither refused
        // write changed them.
        const QByteArray tableBefore = readBytes(folder.dataFile(QStringLiteral("adressen.adt")));
        RecordsHost host(folder);
        DialogRecorder dialogs;
        CaughtErrors errors;
        QTest::keyClick(host.dbEdit(2), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(2), QStringLiteral(" Maria"));
        // Only the full-disk row fills the disk; in the read-only row the mount refuses already.
        if (!readOnly)
            disk.fill();
        QTest::mouseClick(host.newButton, Qt::LeftButton); // inserting saves first: refused too
        QTest::mouseClick(host.saveButton, Qt::LeftButton);

        QVERIFY(dialogs.shown.isEmpty()); // no "nothing to save"
        // One EDatabaseError from the New click and one from the Save click, and no dialog
        // besides.
        QCOMPARE(errors.classes,
                 QStringList({QStringLiteral("EDatabaseError"), QStringLiteral("EDatabaseError")}));
        QCOMPARE(host.table->state(), AddressTable::State::Edit);
        // The typed text " Maria" is still in the edit after both refusals.
        QCOMPARE(host.dbEdit(2)->text(), QStringLiteral("Anna Maria"));
        QCOMPARE(readBytes(folder.dataFile(QStringLiteral("adressen.adt"))), tableBefore);
        if (readOnly)
            return;
        // Room again: the same edit is saved.
        disk.release();
        // After release the same, unchanged edit is saved; the error count stays at 2, so this
        // save raised nothing.
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(errors.classes.size(), 2);
        QCOMPARE(host.table->state(), AddressTable::State::Browse);
        QCOMPARE(storedValuesIn(folder.data(), fVorname),
                 QStringList(QStringLiteral("Anna Maria")));
    }

    // Damage the open-time checks cannot see (an orphaned page) is found on the
    // index file soon after open: the user is warned that writes are refused
    // until the next start, and a save then reports that refusal.
    void damagedIndexIsAnnounced() {
        AppFolder folder;
        insertRecords(folder.data(), {rec("Adler", "Anna"), rec("Berg", "Bernd")});
        const QString index = folder.dataFile(QStringLiteral("adressen.adi"));
        QByteArray bytes = readBytes(index);
        // Reads size bytes starting at offset at as an unsigned big-endian number.
        const auto be = [&bytes](int at, int size) {
            quint32 v = 0;
            for (int i = 0; i < size; ++i)
                v = (v << 8) | quint8(bytes.at(at + i));
            return v;
        };
        // A stored 1 stands for 65536; any other value is used as the page size as it is.
        const quint32 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
        // The count at offset 28 is raised by one and written back most significant byte first,
        // e.g. 3 becomes bytes 00 00 00 04.
        const quint32 pages = be(28, 4) + 1;
        for (int i = 0; i < 4; ++i)
            bytes[28 + i] = char(pages >> (8 * (3 - i)));
        // The file is padded with zero bytes to exactly pages times pageSize, e.g. 4 pages of 4096
        // give 16384 bytes, so the added page exists but holds nothing.
        bytes.resize(qsizetype(pages) * pageSize, '\0');
        QVERIFY(writeBytes(index, bytes));

        // The recorders are created before the host, since the warning can come up while or after
        // the table opens.
        DialogRecorder dialogs;
        CaughtErrors errors;
        RecordsHost host(folder);
        QVERIFY(!host.table->indexRebuilt());
        // The damage is found after open, so the warning is polled for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), 1, 10000);
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Warning);
        const QString text = dialogs.shown.at(0).text;
        QVERIFY2(text.startsWith(QStringLiteral(
                     "Die Indexdatei der Adressen ist beschädigt. Änderungen können erst nach "
                     "dem nächsten Programmstart gespeichert werden, der sie neu aufbaut.")),
                 qPrintable(text));
        // The warning names the full path of the index file.
        QVERIFY2(text.contains(index), qPrintable(text));

        // A save after typing raises EDamagedTable and no further dialog, keeps the edit, and
        // leaves the index bytes exactly as written above.
        QTest::keyClicks(host.dbEdit(2), QStringLiteral("x"));
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(errors.classes, QStringList(QStringLiteral("EDamagedTable")));
        QCOMPARE(host.table->state(), AddressTable::State::Edit);
        QCOMPARE(readBytes(index), bytes);
    }

    void captionFollowsFields() {
        AppFolder folder;
        insertRecords(folder.data(), {rec("Müller", "Hans"), rec("")});
        RecordsHost host(folder);
        QCOMPARE(host.dbEdit(1)->text(), QString()); // the nameless record comes first
        // Grid button 4 goes to the last record, here Müller, since the nameless record sorts
        // first.
        QTest::mouseClick(host.gridPanel->button(4), Qt::LeftButton);
        QCOMPARE(host.caption(), QStringLiteral("Kalvendo 2009  -   Hans Müller"));
        QTest::keyClick(host.dbEdit(2), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(2), QStringLiteral("i"));
        // The caption follows each typed character of the first name at once, before any save.
        QCOMPARE(host.caption(), QStringLiteral("Kalvendo 2009  -   Hansi Müller"));
        QTest::keyClick(host.dbEdit(1), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("s"));
        // After typing into the last-name edit the caption is compared with one space before the
        // dash, while the two checks before compare two.
        QCOMPARE(host.caption(), QStringLiteral("Kalvendo 2009 -   Hansi Müllers"));
        // Another record became current: both names are empty there.
        QTest::mouseClick(host.gridPanel->button(1), Qt::LeftButton);
        QCOMPARE(host.dbEdit(1)->text(), QString());
        // Either spacing is accepted for the caption of a record with both names empty.
        QVERIFY2(host.caption() == QStringLiteral("Kalvendo 2009 -    ") ||
                     host.caption() == QStringLiteral("Kalvendo 2009  -    "),
                 qPrintable(host.caption()));
    }

    void datePicker_data() {
        QTest::addColumn<bool>("newRecord");
        QTest::newRow("new record") << true;
        QTest::newRow("browsed record") << false;
    }
    void datePicker() {
        QFETCH(bool, newRecord);
        AppFolder folder;
        // The fifth argument of rec is the birthday, as the fGeburtstag checks below show.
        insertRecords(folder.data(), {rec("Adler", "Anna", "", "", "01.02.1960")});
        RecordsHost host(folder);
        QDateEdit* picker = host.fields->DateTimePicker1();
        // The picker starts at today's date, whatever birthday the current record holds.
        QCOMPARE(picker->date(), QDate::currentDate());
        picker->setDate(QDate(2000, 1, 1));
        // Setting the picker writes the date into DBEdit13 at once.
        QCOMPARE(host.dbEdit(13)->text(), QStringLiteral("01.01.2000"));
        host.fields->resetDatePicker(); // as at start-up: not a pick
        // resetDatePicker moves the picker back to today without writing into DBEdit13.
        QCOMPARE(picker->date(), QDate::currentDate());
        QCOMPARE(host.dbEdit(13)->text(), QStringLiteral("01.01.2000"));
        QCOMPARE(picker->toolTip(), QStringLiteral("Datum auswählen"));
        QVERIFY(picker->calendarPopup());
        DialogRecorder dialogs;
        // In the new-record row a last name is typed first, so the insert has something to save.
        if (newRecord) {
            QTest::mouseClick(host.newButton, Qt::LeftButton);
            QTest::keyClicks(host.dbEdit(1), QStringLiteral("Berg"));
        }
        picker->setDate(QDate(1971, 5, 7));
        QCOMPARE(host.dbEdit(13)->text(), QStringLiteral("07.05.1971"));
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        if (newRecord) {
            // The new record is stored with the picked date next to the birthday already stored.
            QVERIFY(dialogs.shown.isEmpty());
            QCOMPARE(storedValuesIn(folder.data(), fGeburtstag),
                     QStringList({QStringLiteral("01.02.1960"), QStringLiteral("07.05.1971")}));
        } else {
            // On a browsed record a pick alone does not count as a change: save reports nothing to
            // save and the stored date stays.
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown.at(0).text,
                     QStringLiteral("Keine neuen Daten zum Speichern vorhanden!"));
            QCOMPARE(storedValuesIn(folder.data(), fGeburtstag),
                     QStringList(QStringLiteral("01.02.1960")));
            // Typing now changes the record as stored, not the shown date.
            QTest::keyClicks(host.dbEdit(7), QStringLiteral("D"));
            QCOMPARE(host.dbEdit(13)->text(), QStringLiteral("01.02.1960"));
        }
    }

    // Whatever the locale, the pick is stored whole: numeric, ten characters.
    void datePickerWritesNumericDate_data() {
        // The date column is the text expected both in DBEdit13 and in the file, ten characters
        // each.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("17 12 2026");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("17.12.2026");
        QTest::newRow("US English") << QStringLiteral("en_US") << QStringLiteral("12/17/2026");
        QTest::newRow("French") << QStringLiteral("fr_FR") << QStringLiteral("17/12/2026");
    }
    void datePickerWritesNumericDate() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QLocale::setDefault(QLocale(locale));
        // The guard restores the system locale when the slot returns, also when a QCOMPARE returns
        // early, so later slots see the usual locale.
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
        AppFolder folder;
        RecordsHost host(folder);
        DialogRecorder dialogs;
        QTest::mouseClick(host.newButton, Qt::LeftButton);
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("Berg"));
        host.fields->DateTimePicker1()->setDate(QDate(2026, 12, 17));
        QCOMPARE(host.dbEdit(13)->text(), date);
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(storedValuesIn(folder.data(), fGeburtstag), QStringList(date));
    }

    void fieldWidthLimitsInput_data() {
        // Columns: the DBEdit number, the field it is bound to and that field's width.
        QTest::addColumn<int>("edit");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("width");
        QTest::newRow("name") << 1 << int(fName) << 50;
        QTest::newRow("house number") << 4 << int(fNr) << 8;
        QTest::newRow("postcode") << 5 << int(fPLZ) << 8;
        QTest::newRow("birthday") << 13 << int(fGeburtstag) << 10;
    }
    void fieldWidthLimitsInput() {
        QFETCH(int, edit);
        QFETCH(int, field);
        QFETCH(int, width);
        AppFolder folder;
        RecordsHost host(folder);
        // Sixty sevens are more than any width here; the edit and the table buffer keep only the
        // first width characters, e.g. 8 for the house number.
        QTest::keyClicks(host.dbEdit(edit), QString(60, u'7'));
        QCOMPARE(host.dbEdit(edit)->text().size(), width);
        QCOMPARE(host.table->fieldValue(field), QString(width, u'7'));
    }

    void groupListWritesGroup() {
        AppFolder folder;
        // group.txt lines end in CRLF; readTextLines turns them into the two list items.
        folder.write(QStringLiteral("group.txt"), "Arbeit\r\nFamilie\r\n");
        insertRecords(folder.data(), {rec("Adler", "", "", "Familie"), rec("Berg", "", "", "Alt")});
        RecordsHost host(folder);
        TDBComboBox* groups = host.fields->DBComboBox1();
        groups->setItems(readTextLines(folder.dataFile(QStringLiteral("group.txt"))));
        QVERIFY(!groups->isEditable());
        // The combo box shows the group stored in the current record.
        QCOMPARE(groups->currentText(), QStringLiteral("Familie"));
        // Key_Up moves from Familie (second item) to Arbeit (first) and writes it into the table,
        // which enters Edit state.
        QTest::keyClick(groups, Qt::Key_Up);
        QCOMPARE(host.table->state(), AddressTable::State::Edit);
        QCOMPARE(host.table->fieldValue(fGruppe), QStringLiteral("Arbeit"));
        // A stored group that is not in the list shows as no choice.
        QTest::mouseClick(host.gridPanel->button(2), Qt::LeftButton);
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Berg"));
        // Berg's stored "Alt" is not a list item, so no item is chosen, and the stored value is
        // left as "Alt".
        QCOMPARE(groups->currentIndex(), -1);
        QCOMPARE(storedValuesIn(folder.data(), fGruppe),
                 QStringList({QStringLiteral("Arbeit"), QStringLiteral("Alt")}));
    }

    void navigationButtons() {
        AppFolder folder;
        // Stored out of order; the grid shows them by name: Adler, Berg, Cäsar.
        insertRecords(folder.data(), {rec("Cäsar"), rec("Adler"), rec("Berg")});
        RecordsHost host(folder);
        auto click = [&](int n) {
            QTest::mouseClick(host.gridPanel->button(n), Qt::LeftButton);
            return host.dbEdit(1)->text();
        };
        // Button 1 goes to the first record, 2 to the next, 3 back, 4 to the last; at either end 2
        // and 3 do nothing.
        QCOMPARE(click(4), QStringLiteral("Cäsar"));
        QCOMPARE(click(2), QStringLiteral("Cäsar")); // at the end nothing happens
        QCOMPARE(click(3), QStringLiteral("Berg"));
        QCOMPARE(click(1), QStringLiteral("Adler"));
        QCOMPARE(click(3), QStringLiteral("Adler"));
        QCOMPARE(click(2), QStringLiteral("Berg"));
        // A changed record is saved by moving on, and takes its place in the order.
        QTest::keyClick(host.dbEdit(1), Qt::Key_Home);
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("Z"));
        QCOMPARE(click(1), QStringLiteral("Adler"));
        // "ZBerg" sorts after "Cäsar", so the saved record is now last.
        QCOMPARE(click(4), QStringLiteral("ZBerg"));
    }

    void phoneFieldsReportLeaving() {
        AppFolder folder;
        insertRecords(folder.data(), {rec("Adler")});
        RecordsHost host(folder);
        // Focus changes need a shown, active window.
        host.show();
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QSignalSpy left(host.dbEdit(8), &TDBEdit::Exit);
        host.dbEdit(8)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(host.dbEdit(8)->hasFocus());
        // Moving focus from DBEdit8 to DBEdit9 emits Exit once.
        host.dbEdit(9)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(left.count(), 1);
        // A key filter sees each typed character first.
        QString seen;
        // The filter is called with each character and returns whether the edit takes it: of
        // "0+3a0" only 0, 3 and 0 are taken, giving "030".
        host.dbEdit(8)->setKeyFilter([&](QChar c) {
            seen += c;
            return c.isDigit() || c == u'\b';
        });
        QTest::keyClicks(host.dbEdit(8), QStringLiteral("0+3a0"));
        QCOMPARE(host.dbEdit(8)->text(), QStringLiteral("030"));
        // Backspace leaves "03"; Return reaches the filter as '\r' and is refused; Home and Delete
        // then remove the leading 0, leaving "3", and Delete never reaches the filter, so seen
        // ends with '\r'.
        QTest::keyClick(host.dbEdit(8), Qt::Key_Backspace);
        QTest::keyClick(host.dbEdit(8), Qt::Key_Return);
        QTest::keyClick(host.dbEdit(8), Qt::Key_Home);
        QTest::keyClick(host.dbEdit(8), Qt::Key_Delete);
        QCOMPARE(host.dbEdit(8)->text(), QStringLiteral("3"));
        QCOMPARE(seen, QStringLiteral("0+3a0\b\r"));
    }

    void inactiveTableIsReadOnly() {
        AppFolder folder;
        RecordsHost host(folder);
        CaughtErrors errors;
        // With the table closed, typing changes nothing and raises no error.
        host.table->close();
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("x"));
        QCOMPARE(host.dbEdit(1)->text(), QString());
        QVERIFY(errors.classes.isEmpty());
        // Commands on a closed table report through their own messages or the handler.
        DialogRecorder dialogs;
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        // Next-record navigation on a closed table raises EDatabaseError through the handler, not
        // a dialog.
        QTest::mouseClick(host.gridPanel->button(2), Qt::LeftButton);
        QCOMPARE(errors.classes, QStringList(QStringLiteral("EDatabaseError")));
    }
};

// Runs every private slot; each _data slot supplies the rows of the slot with the same name
// without the suffix.
QTEST_MAIN(TestRecords)
#include "tst_records.moc"
