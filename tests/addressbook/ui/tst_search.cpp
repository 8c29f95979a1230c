// The search in the tool bar and the group filter of the grid's popup menu.

#include "RecordsHost.h"
#include "addressbook/ui/GroupChooser.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Four records with extra fields set so each search column has a value to match; "Haus & Hof"
// carries an ampersand. The grid opens at Haus, the first name in the order.
std::vector<Record> people() {
    Record meier = rec("MEIER", "Jörg", "Berlin", "Familie");
    meier[fEmail] = QStringLiteral("JOERG@example.org");
    Record schmidt = rec("Schmidt", "Anna", "München", "Arbeit");
    schmidt[fTelefon] = QStringLiteral("030 / 12 34");
    schmidt[fDefinierbar] = QStringLiteral("Kollegin");
    Record zander = rec("Zander", "Ute", "Köln", "Familie");
    zander[fPLZ] = QStringLiteral("50667");
    return {meier, schmidt, zander, rec("Haus", "", "", "Haus & Hof")};
}

// Separators become "-" so the whole menu layout compares as one list.
QStringList entryTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Matches the group name kept in the action's data, not its text, since the text doubles an
// ampersand; returns nullptr when no entry matches.
QAction* entry(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toString() == caption)
            return a;
    return nullptr;
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

    // Opens the popup menu the way a right click on the grid does and chooses an entry.
    static void choose(RecordsHost& host, const QString& caption) {
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        QMenu* menu = host.controller->popupMenu();
        QAction* a = entry(menu, caption);
        QVERIFY2(a, qPrintable(caption));
        a->trigger();
        menu->close();
    }

    // The combo index chooses the field to search; -1 chooses none.
    static void search(RecordsHost& host, int field, const QString& text) {
        host.combo1->setCurrentIndex(field);
        host.edit1->setText(text);
        QTest::mouseClick(host.searchButton, Qt::LeftButton);
    }

private Q_SLOTS:
    // found is the name of the record that should become current; empty means Zander, made current
    // before the search, stays.
    void findsBeginningOfField_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // name of the record found; empty: none
        QTest::newRow("lower case finds capitals") << 0 << QStringLiteral("mei") << "MEIER";
        // Only the beginning of a field matches, so "chmi" inside "Schmidt" finds nothing.
        QTest::newRow("middle of a name") << 0 << QStringLiteral("chmi") << QString();
        QTest::newRow("first name, umlaut") << 1 << QStringLiteral("jö") << "MEIER";
        QTest::newRow("town") << 4 << QStringLiteral("MÜN") << "Schmidt";
        QTest::newRow("postcode") << 3 << QStringLiteral("506") << "Zander";
        QTest::newRow("telephone as entered") << 5 << QStringLiteral("030 /") << "Schmidt";
        // The phone number is matched as stored, "030 / 12 34", so the digits alone find nothing.
        QTest::newRow("telephone, prepared form") << 5 << QStringLiteral("03012") << QString();
        QTest::newRow("e-mail") << 7 << QStringLiteral("joerg@") << "MEIER";
        QTest::newRow("user field") << 8 << QStringLiteral("koll") << "Schmidt";
        // The leading space is kept, so " mei" does not match "MEIER".
        QTest::newRow("not trimmed") << 0 << QStringLiteral(" mei") << QString();
    }
    void findsBeginningOfField() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, found);
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        DialogRecorder dialogs;
        // Zander is made current first, so a search that finds nothing shows as no move.
        QTest::mouseClick(host.gridPanel->button(4), Qt::LeftButton); // Zander
        search(host, field, text);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(host.dbEdit(1)->text(), found.isEmpty() ? QStringLiteral("Zander") : found);
    }

    void enterInSearchFieldSearches() {
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        host.combo1->setCurrentIndex(0);
        QSignalSpy returns(host.edit1, &QLineEdit::returnPressed);
        QTest::keyClicks(host.edit1, QStringLiteral("schm"));
        QTest::keyClick(host.edit1, Qt::Key_Return);
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Schmidt"));
        // Enter in the search field searches, but QLineEdit never emits returnPressed, and the
        // typed text stays.
        QCOMPARE(returns.count(), 0); // the field never saw the Enter
        QCOMPARE(host.edit1->text(), QStringLiteral("schm"));
    }

    void leavingSearchFieldClearsGridMarks() {
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        QAbstractItemModel* m = host.grid->model();
        // Marks cells in rows 0 to 2, columns 1 to 3.
        host.grid->selectionModel()->select(QItemSelection(m->index(0, 1), m->index(2, 3)),
                                            QItemSelectionModel::Select);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // The focus-out event is sent straight to the search edit, without moving real focus.
        QApplication::sendEvent(host.edit1, &out);
        QVERIFY(!host.grid->selectionModel()->hasSelection());
    }

    void emptyTextOrNoFieldChosen() {
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        DialogRecorder dialogs;
        search(host, 0, QString());
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.at(0).text, QStringLiteral("Kein Suchbegriff eingegeben!"));
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Warning);
        QCOMPARE(dialogs.shown.at(0).buttons, DialogButtons::Ok);
        // With no field chosen the search shows no dialog and leaves the current record on Haus.
        search(host, -1, QStringLiteral("Zan"));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Haus"));
    }

    // Texts with characters that mean something to SQL, filter expressions or regular expressions,
    // very long text, a NUL and broken or supplementary UTF-16.
    void anySearchTextIsSafe_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("very long") << QString(100000, u'x');
        QTest::newRow("SQL wildcards") << QStringLiteral("%_%");
        QTest::newRow("quotes") << QStringLiteral("'\"); DROP TABLE adressen; --");
        QTest::newRow("brackets") << QStringLiteral("]Gruppe = [");
        // The explicit length of 7 keeps the NUL inside the string.
        QTest::newRow("NUL inside") << QString::fromUtf16(u"Zan\u0000der", 7);
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        QTest::newRow("emoji") << QStringLiteral("\U0001F600");
        QTest::newRow("regex") << QStringLiteral(".*");
    }
    void anySearchTextIsSafe() {
        QFETCH(QString, text);
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        DialogRecorder dialogs;
        CaughtErrors errors;
        // Each text is searched in all nine fields, 0 to 8; none may raise a dialog or an error,
        // move the current record or change the count.
        for (int field = 0; field < 9; ++field)
            search(host, field, text);
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(errors.classes.isEmpty());
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Haus"));
        QCOMPARE(host.table->recordCount(), 4);
    }

    void popupListsGroups() {
        AppFolder folder;
        folder.write(QStringLiteral("group.txt"), "Familie\r\nHaus & Hof\r\n");
        RecordsHost host(folder);
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        QMenu* menu = host.controller->popupMenu();
        QTRY_VERIFY(menu->isVisible());
        // The menu text doubles the ampersand; the tooltip shows the group name as written in the
        // file.
        QCOMPARE(entryTexts(menu),
                 QStringList({QStringLiteral("Alle Gruppen"), QStringLiteral("-"),
                              QStringLiteral("Familie"), QStringLiteral("Haus && Hof")}));
        QCOMPARE(menu->actions().at(3)->toolTip(), QStringLiteral("Haus & Hof"));
        menu->close();
        // Rebuilt from the file at each opening.
        folder.write(QStringLiteral("group.txt"), "Verein\r\n");
        // The second opening reuses the same menu object, now holding the new file's groups.
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        QCOMPARE(entryTexts(menu), QStringList({QStringLiteral("Alle Gruppen"), QStringLiteral("-"),
                                                QStringLiteral("Verein")}));
        menu->close();
    }

    void groupFilterNarrowsEverything() {
        AppFolder folder;
        folder.write(QStringLiteral("group.txt"), "Familie\r\nArbeit\r\nHaus & Hof\r\n");
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        DialogRecorder dialogs;
        // The preferences file is read before choosing, to show the filter choice does not write
        // it.
        const QByteArray preferences = folder.read(QStringLiteral("ab.ini"));
        choose(host, QStringLiteral("Familie"));
        QVERIFY(host.table->isFiltered());
        // The choice lives in the table only: the next start uses the preferences.
        QCOMPARE(folder.read(QStringLiteral("ab.ini")), preferences);
        // Only MEIER and Zander are in Familie.
        QCOMPARE(host.grid->model()->rowCount(), 2);
        QCOMPARE(host.panel1(), QStringLiteral("2"));
        // Schmidt is in another group: not found, nothing moves.
        const QString before = host.dbEdit(1)->text();
        search(host, 0, QStringLiteral("schmidt"));
        QCOMPARE(host.dbEdit(1)->text(), before);
        // The next save shows the count of all records again.
        QTest::keyClicks(host.dbEdit(7), QStringLiteral("DE"));
        QTest::mouseClick(host.saveButton, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(host.panel1(), QStringLiteral("4"));
        // An ampersand is part of the group name.
        choose(host, QStringLiteral("Haus & Hof"));
        QCOMPARE(host.grid->model()->rowCount(), 1);
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Haus"));
    }

    void allGroupsEntryClearsFilter_data() {
        // Columns: the language set, and the caption of the entry to choose.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::newRow("German") << QStringLiteral("German") << QStringLiteral("Alle Gruppen");
        QTest::newRow("Italian") << QStringLiteral("Italian") << QStringLiteral("Tutti i gruppi");
        // A group.txt line reading "All groups" also clears the filter when chosen under German,
        // rather than filtering on a group of that name.
        QTest::newRow("English line of group.txt under German")
            << QStringLiteral("German") << QStringLiteral("All groups");
    }
    void allGroupsEntryClearsFilter() {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        AppFolder folder;
        folder.write(QStringLiteral("group.txt"), "Familie\r\nAll groups\r\n");
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        host.sync.setLanguage(language);
        choose(host, QStringLiteral("Familie"));
        QCOMPARE(host.grid->model()->rowCount(), 2);
        choose(host, caption);
        QVERIFY(!host.table->isFiltered());
        QCOMPARE(host.grid->model()->rowCount(), 4);
        QCOMPARE(host.panel1(), QStringLiteral("4"));
    }

    void unusableGroupNameChangesNothing() {
        AppFolder folder;
        folder.write(QStringLiteral("group.txt"), "Familie\r\nA]B\r\n");
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        choose(host, QStringLiteral("Familie"));
        CaughtErrors errors;
        // "A]B" raises EDatabaseError, and the Familie filter, grid rows and count stay as they
        // were.
        choose(host, QStringLiteral("A]B"));
        QCOMPARE(errors.classes, QStringList(QStringLiteral("EDatabaseError")));
        QCOMPARE(host.table->filter(), QStringLiteral("Gruppe = [Familie]"));
        QCOMPARE(host.grid->model()->rowCount(), 2);
        QCOMPARE(host.panel1(), QStringLiteral("2"));
    }

    // Ten thousand groups: the menu keeps to one screen, and "Weitere…" opens a
    // searchable list whose choice filters exactly as a menu entry would.
    void manyGroupsFitOnOneScreen() {
        AppFolder folder;
        QByteArray lines;
        for (int i = 0; i < 10000; ++i)
            lines += QStringLiteral("Gruppe %1\r\n").arg(i, 5, 10, QChar(u'0')).toUtf8();
        folder.write(QStringLiteral("group.txt"), lines);
        insertRecords(folder.data(),
                      {rec("Adler", "", "", "Gruppe 09999"), rec("Berg", "", "", "Gruppe 00001"),
                       rec("Cramer", "", "", "Gruppe 09999")});
        RecordsHost host(folder);
        host.show();
        // The menu object is taken before opening; the same object is filled on the right click.
        QMenu* menu = host.controller->popupMenu();
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        const QList<QAction*> actions = menu->actions();
        const int screen = host.window.screen()->availableGeometry().height();
        QVERIFY2(menu->sizeHint().height() <= screen,
                 qPrintable(QStringLiteral("%1 > %2").arg(menu->sizeHint().height()).arg(screen)));
        // Menu rows are at least a line of text high: no more than that many entries.
        QVERIFY(actions.size() <= screen / menu->fontMetrics().height());
        QVERIFY(actions.size() >= 8);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Alle Gruppen"));
        QCOMPARE(actions.at(2)->data().toString(), QStringLiteral("Gruppe 00000"));
        // Index 0 is the all-groups entry, 1 a separator, and groups fill index 2 up to size-2
        // before "Weitere…", so the last listed group is number size-4: with 20 entries, 00016 at
        // index 18.
        QCOMPARE(actions.at(actions.size() - 2)->data().toString(),
                 QStringLiteral("Gruppe %1").arg(actions.size() - 4, 5, 10, QChar(u'0')));
        QAction* more = actions.last();
        QCOMPARE(more->text(), QStringLiteral("Weitere…"));
        QVERIFY(!more->data().isValid()); // no group of that name is chosen by it

        QStringList listed;
        QStringList narrowed;
        // The answerer drives the chooser: "GRUPPE 0999" matches without regard to case and leaves
        // 09990 to 09999, ten names; two Down keys move to 09992, and true accepts it.
        setGroupChooserAnswerer([&](GroupChooser& chooser) {
            listed = chooser.shown();
            QTest::keyClicks(chooser.filterEdit(), QStringLiteral("GRUPPE 0999"));
            narrowed = chooser.shown();
            QTest::keyClick(chooser.filterEdit(), Qt::Key_Down); // from 09990 to 09991
            QTest::keyClick(chooser.filterEdit(), Qt::Key_Down);
            QTest::keyClick(chooser.filterEdit(), Qt::Key_End);
            return chooser.chosen() == QStringLiteral("Gruppe 09992");
        });
        more->trigger();
        menu->close();
        QCOMPARE(listed.size(), 10000);
        QCOMPARE(narrowed.size(), 10);
        QCOMPARE(narrowed.first(), QStringLiteral("Gruppe 09990"));
        QCOMPARE(host.table->filter(), QStringLiteral("Gruppe = [Gruppe 09992]"));
        // No record is in Gruppe 09992, so the filtered grid is empty.
        QCOMPARE(host.grid->model()->rowCount(), 0);

        // The last group, out of the menu's reach, chosen by typing its name.
        setGroupChooserAnswerer([](GroupChooser& chooser) {
            // The name is typed in lower case yet chooses "Gruppe 09999", which Adler and Cramer
            // share.
            chooser.filterEdit()->setText(QStringLiteral("gruppe 09999"));
            return true;
        });
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        menu->actions().last()->trigger();
        menu->close();
        QCOMPARE(host.table->filter(), QStringLiteral("Gruppe = [Gruppe 09999]"));
        QCOMPARE(host.grid->model()->rowCount(), 2);
        QCOMPARE(host.panel1(), QStringLiteral("2"));

        // Cancel changes nothing.
        setGroupChooserAnswerer([](GroupChooser&) { return false; });
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        menu->actions().last()->trigger();
        menu->close();
        // The answerer is cleared with an empty function once these checks are done.
        setGroupChooserAnswerer({});
        QCOMPARE(host.table->filter(), QStringLiteral("Gruppe = [Gruppe 09999]"));
    }

    void missingGroupListOpensNoMenu() {
        AppFolder folder;
        RecordsHost host(folder);
        // group.txt is removed after the host opened, so the right click is the first to miss it.
        QFile::remove(folder.dataFile(QStringLiteral("group.txt")));
        CaughtErrors errors;
        Q_EMIT host.grid->RightClickCell(QPoint(10, 10));
        QCOMPARE(errors.classes, QStringList(QStringLiteral("EInOutError")));
        QVERIFY(!host.controller->popupMenu()->isVisible());
    }

    void rightClickAnywhereOpensMenu() {
        AppFolder folder;
        insertRecords(folder.data(), people());
        RecordsHost host(folder);
        host.show();
        QSignalSpy clicks(host.grid, &TDBAdvGrid::RightClickCell);
        // A context-menu event on the grid's cell area and one on its header each emit
        // RightClickCell, two in all, and the menu opens.
        for (QWidget* w : {static_cast<QWidget*>(host.grid->viewport()),
                           host.grid->horizontalHeader()->viewport()}) {
            QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(30, 10),
                                 w->mapToGlobal(QPoint(30, 10)));
            QApplication::sendEvent(w, &ev);
        }
        QCOMPARE(clicks.count(), 2);
        QTRY_VERIFY(host.controller->popupMenu()->isVisible());
        host.controller->popupMenu()->close();
    }
};

// Runs every private slot; the _data slots feed rows to the slots of the same name.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
