// The main window as a user meets it: the whole program created, commands by
// keyboard and mouse, files checked afterwards.
#include "addressbook/AddressTable.h"
#include "addressbook/ui/AddressGrid.h"
#include "addressbook/ui/DBControls.h"
#include "addressbook/ui/FieldsPanel.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "common/IniFile.h"
#include "common/StatusBar.h"
#include "testsupport/AppFolder.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/FullDisk.h"
#include "testsupport/ProgramFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace kalvendo;
using namespace kalvendo::test;

// Each slot builds its own AppFolder with an ini file and records, starts the whole program on it
// through ProgramFixture, drives it with QTest key and mouse events, and then checks widgets, the
// table state and what was stored.
class TestMainWindow : public QObject {
    Q_OBJECT

    using Program = ProgramFixture;

    // Writes ab.ini with German as the language, so the expected captions below are the German
    // ones, followed by the caller's extra lines, which must bring their own CRLF endings; every
    // test calls it before the program starts.
    static void prefs(AppFolder& folder, const QByteArray& lines) {
        folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n" + lines);
    }

private Q_SLOTS:
    // The typed text goes through the field's key filter: the plus and the brackets are dropped,
    // so "+030 (12)/34-5" is shown as "030 12/34-5" after Return; leaving the field with Tab saves
    // it and writes the digits-only search copy.
    void leavingTelephoneFieldPreparesAndSaves() {
        AppFolder folder;
        prefs(folder, "");
        folder.addRecords({{"Adler", "Anna", ""}});
        DialogRecorder dialogs;
        Program p(folder);
        TDBEdit* tel = p.edit(8);
        tel->setFocus();
        // The checks below depend on focus leaving this field, so the test first proves that it
        // really took the focus.
        QVERIFY(tel->hasFocus());
        QTest::keyClicks(tel, QStringLiteral("+030 (12)/34-5"));
        QTest::keyClick(tel, Qt::Key_Return);
        QCOMPARE(tel->text(), QStringLiteral("030 12/34-5"));
        QTest::keyClick(tel, Qt::Key_Tab);
        QCOMPARE(p.stored(fTelefon), QStringLiteral("030 12/34-5"));
        // Only the digits of the stored number remain: "030 12/34-5" gives "03012345".
        QCOMPARE(p.stored(fTsuche), QStringLiteral("03012345"));

        // Pasted text is not filtered.
        p.edit(9)->setFocus();
        // Pasting skips the key filter, so the plus stays in the search copy; "+49 171 2" gives
        // "+491712" once focus moves on to edit 1.
        QApplication::clipboard()->setText(QStringLiteral("+49 171 2"));
        p.edit(9)->paste();
        p.edit(1)->setFocus();
        QCOMPARE(p.stored(fHsuche), QStringLiteral("+491712"));
        // Neither edit may raise a dialog of any kind.
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Only entering and leaving the field, with no key pressed, still derives the search copy from
    // the stored "089 / 77" as "08977", and the table is back in Browse, so nothing is left
    // pending.
    void leavingUnchangedTelephoneFieldStillWrites() {
        AppFolder folder;
        prefs(folder, "");
        folder.addRecord({{fName, "Adler"}, {fTelefon, "089 / 77"}});
        Program p(folder);
        p.edit(8)->setFocus();
        p.edit(9)->setFocus();
        QCOMPARE(p.stored(fTsuche), QStringLiteral("08977"));
        QCOMPARE(p.main->table()->state(), AddressTable::State::Browse);
    }

    void numberPreparationCommand() {
        AppFolder folder;
        prefs(folder, "");
        folder.addRecord({{fTelefon, "0421 - 1"}, {fMobil, "0160 / 2"}});
        Program p(folder);
        // Ctrl+Alt+N fills both search copies from the record: "0421 - 1" gives "04211" and "0160
        // / 2" gives "01602".
        QTest::keyClick(p.main, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(p.stored(fTsuche), QStringLiteral("04211"));
        QCOMPARE(p.stored(fHsuche), QStringLiteral("01602"));
        // Status panel 2 is empty again once the command has finished.
        QCOMPARE(p.main->statusPanels()->panelText(2), QString());
    }

    // The preparation walks the table to its end, where it leaves the current record.
    void numberPreparationEndsAtTheLastRecord() {
        AppFolder folder;
        prefs(folder, "");
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Bernd", ""}, {"Zander", "Zoe", ""}});
        Program p(folder);
        // Records come up in name order, so the first one shown is Adler.
        QCOMPARE(p.edit(1)->text(), QStringLiteral("Adler"));
        QTest::keyClick(p.main, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        // The shown fields and the table cursor both stop on the last record.
        QCOMPARE(p.edit(1)->text(), QStringLiteral("Zander"));
        QCOMPARE(p.main->table()->fieldValue(fName), QStringLiteral("Zander"));
    }

    void startupPresetsAndHeaders() {
        AppFolder folder;
        // searchbox selects entry 3 of the search list, and definably sets both Label9's caption
        // and the header of grid column 11.
        prefs(folder, "searchbox=3\r\ndefinably=Kd.-Nr.:\r\n");
        Program p(folder);
        auto* search = p.main->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        QCOMPARE(search->currentIndex(), 3);
        QCOMPARE(search->currentText(), QStringLiteral("PLZ"));
        QCOMPARE(p.main->findChild<QLabel*>(QStringLiteral("Label9"))->text(),
                 QStringLiteral("Kd.-Nr.:"));
        QAbstractItemModel* m = p.main->grid()->model();
        // The header drops the caption's trailing colon: "Kd.-Nr.:" becomes "Kd.-Nr.".
        QCOMPARE(m->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Kd.-Nr."));
        QCOMPARE(m->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Stadt"));
        QCOMPARE(p.main->statusPanels()->panelText(0), QStringLiteral("Anzahl Datensätze:"));
    }

    // The defaults are 20 for column 0 and 64 for column 3; each inner block destroys its Program
    // at the closing brace.
    void columnWidthsSurviveARestart() {
        AppFolder folder;
        prefs(folder, "");
        {
            Program p(folder);
            QCOMPARE(p.main->grid()->columnWidth(0), 20);
            QCOMPARE(p.main->grid()->columnWidth(3), 64);
            p.main->grid()->setColumnWidth(3, 150);
        }
        // col.ini has been written by the time the first Program is destroyed.
        QVERIFY(folder.read(QStringLiteral("col.ini")).contains("Col3=150"));
        {
            Program p(folder);
            // The second start reads the saved width back from col.ini.
            QCOMPARE(p.main->grid()->columnWidth(3), 150);
        }
        // Without col.ini, the next start falls back to the default width of 64.
        QFile::remove(folder.dataFile(QStringLiteral("col.ini")));
        Program p(folder);
        QCOMPARE(p.main->grid()->columnWidth(3), 64);
    }

    // Exactly the commands that have code are enabled: a command whose code
    // arrives must join the command table, and nothing half-built may be offered.
    void enabledCommandsAreTheImplementedOnes() {
        AppFolder folder;
        prefs(folder, "");
        Program p(folder);
        // Sorted as QStringList::sort orders them, case-sensitively, so the lower-case
        // "nderungenspeichern1" comes after every upper-case name.
        const QStringList implemented = {QStringLiteral("AlleAlsvCardspeichern1"),
                                         QStringLiteral("AlsvCardspeichern1"),
                                         QStringLiteral("Beenden1"),
                                         QStringLiteral("Datenpacken1"),
                                         QStringLiteral("Datensatzlschen1"),
                                         QStringLiteral("Drucken1"),
                                         QStringLiteral("Einstellungen1"),
                                         QStringLiteral("Errorlogsenden1"),
                                         QStringLiteral("Export1"),
                                         QStringLiteral("Hilfe2"),
                                         QStringLiteral("Import1"),
                                         QStringLiteral("Info1"),
                                         QStringLiteral("NeuerDatensatz1"),
                                         QStringLiteral("Nummernaufbereiten1"),
                                         QStringLiteral("OutlookExport1"),
                                         QStringLiteral("Sichern1"),
                                         QStringLiteral("SucheimInternet1"),
                                         QStringLiteral("SucheinDatenstzen1"),
                                         QStringLiteral("Wiederherstellen1"),
                                         QStringLiteral("WindowsMobile1"),
                                         QStringLiteral("nderungenspeichern1")};
        const QStringList implementedButtons = {
            QStringLiteral("SpeedButton1"), QStringLiteral("SpeedButton2"),
            QStringLiteral("SpeedButton3"), QStringLiteral("SpeedButton4"),
            QStringLiteral("ToolButton1"),  QStringLiteral("ToolButton10"),
            QStringLiteral("ToolButton2"),  QStringLiteral("ToolButton3"),
            QStringLiteral("ToolButton4"),  QStringLiteral("ToolButton5"),
            QStringLiteral("ToolButton6"),  QStringLiteral("ToolButton7"),
            QStringLiteral("ToolButton8"),  QStringLiteral("ToolButton9")};

        QStringList enabled;
        QStringList all;
        // Only direct children of the main window are taken; actions without a name and those
        // carrying a submenu are skipped.
        for (const QAction* a : p.main->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            if (a->objectName().isEmpty() || a->menu())
                continue;
            all << a->objectName();
            if (a->isEnabled())
                enabled << a->objectName();
        }
        enabled.sort();
        QCOMPARE(enabled, implemented);
        // With all 21 menu entries enabled, this count matches the 21 names of the implemented
        // list.
        QCOMPARE(all.size(), 21); // every menu entry was looked at

        QStringList enabledButtons;
        // findChildren searches recursively, so it also finds buttons of windows parented to the
        // main window; the window() check drops those.
        for (const QToolButton* b : p.main->findChildren<QToolButton*>()) {
            const QString name = b->objectName();
            if (b->window() != p.main) // the settings dialog's page buttons
                continue;
            if ((name.startsWith(QStringLiteral("ToolButton")) ||
                 name.startsWith(QStringLiteral("SpeedButton"))) &&
                b->isEnabled())
                enabledButtons << name;
        }
        enabledButtons.sort();
        QCOMPARE(enabledButtons, implementedButtons);

        // The command table binds every menu action, but of the buttons only the SpeedButtons;
        // filter keeps the four names that contain "SpeedButton".
        QStringList bound = p.main->commands().bound();
        bound.sort();
        QStringList boundExpected =
            implemented + implementedButtons.filter(QStringLiteral("SpeedButton"));
        boundExpected.sort();
        QCOMPARE(bound, boundExpected);
    }

    // Closing (Ctrl+F12) while a record is being changed asks first; Cancel
    // and a save that fails keep the window open with the edit.
    void closeAsksAboutPendingEdit_data() {
        // Each row gives the answer to the confirmation, whether the data folder sits on a full
        // disk, whether the window closes, and the name stored afterwards.
        QTest::addColumn<DialogResult>("answer");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Yes saves")
            << DialogResult::Yes << false << true << QStringLiteral("Adlerin");
        QTest::newRow("No discards")
            << DialogResult::No << false << true << QStringLiteral("Adler");
        QTest::newRow("Cancel stays")
            << DialogResult::Cancel << false << false << QStringLiteral("Adler");
        QTest::newRow("Yes on a full disk stays")
            << DialogResult::Yes << true << false << QStringLiteral("Adler");
    }
    void closeAsksAboutPendingEdit() {
        QFETCH(DialogResult, answer);
        QFETCH(bool, diskFull);
        QFETCH(bool, closes);
        QFETCH(QString, stored);
        AppFolder folder;
        prefs(folder, "");
        folder.addRecords({{"Adler", "Anna", ""}});
        // Built in every row but used only when diskFull is set; takeOver moves the data folder
        // onto a 4096-sized disk.
        const FullDisk disk(4096);
        if (diskFull) {
            if (!disk.available())
                QSKIP("needs a small tmpfs of its own (mounting it needs root)");
            QVERIFY(disk.takeOver(folder.data()));
        }
        DialogRecorder dialogs;
        Program p(folder);
        // End and then "in" turn "Adler" into "Adlerin" and put the table into Edit.
        QTest::keyClick(p.edit(1), Qt::Key_End);
        QTest::keyClicks(p.edit(1), QStringLiteral("in"));
        // The disk is filled only after the program has loaded and the edit is made, so only the
        // save on closing fails.
        if (diskFull)
            disk.fill();
        // The answer must be queued before Ctrl+F12, because the confirmation is shown while the
        // key is still being handled.
        dialogs.answerNext(answer);
        QTest::keyClick(p.main, Qt::Key_F12, Qt::ControlModifier);

        QVERIFY(!dialogs.shown.isEmpty());
        QCOMPARE(dialogs.shown.at(0).text,
                 QStringLiteral("Der aktuelle Datensatz wurde geändert. Änderungen speichern?"));
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Confirmation);
        QCOMPARE(dialogs.shown.at(0).buttons, DialogButtons::YesNoCancel);
        // The window is visible afterwards exactly when it was meant to stay open.
        QCOMPARE(p.main->isVisible(), !closes);
        if (diskFull) {
            QCOMPARE(dialogs.shown.size(), 2); // the write error, through the error handler
            QCOMPARE(dialogs.shown.at(1).kind, DialogKind::Error);
            disk.release();
        } else {
            QCOMPARE(dialogs.shown.size(), 1);
        }
        QCOMPARE(p.stored(fName), stored);
        if (!closes) {
            // When the window stays open, the unsaved edit is still there, both in the table state
            // and in the field.
            QCOMPARE(p.main->table()->state(), AddressTable::State::Edit);
            QCOMPARE(p.edit(1)->text(), QStringLiteral("Adlerin"));
        }
        // Nothing pending: closing asks nothing.
        p.main->table()->cancel();
        const qsizetype shown = dialogs.shown.size();
        QVERIFY(p.main->close());
        QCOMPARE(dialogs.shown.size(), shown);
    }

    void newRecordWithKeyboard() {
        AppFolder folder;
        prefs(folder, "");
        DialogRecorder dialogs;
        Program p(folder);
        // F2 starts a new record and F4 saves it; afterwards the record count is 1 and the name is
        // stored.
        QTest::keyClick(p.main, Qt::Key_F2);
        p.edit(1)->setFocus();
        QTest::keyClicks(p.edit(1), QStringLiteral("Neumann"));
        QTest::keyClick(p.main, Qt::Key_F4);
        QCOMPARE(p.main->statusPanels()->panelText(1), QStringLiteral("1"));
        QCOMPARE(p.stored(fName), QStringLiteral("Neumann"));
        // The window title ends with the name of the current record.
        QCOMPARE(p.main->windowTitle(), QStringLiteral("Kalvendo 2009 -    Neumann"));
        QVERIFY(dialogs.shown.isEmpty());
    }
};

// Creates the QApplication and runs every private slot in turn, each _data slot feeding its rows
// to the test of the same name.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
