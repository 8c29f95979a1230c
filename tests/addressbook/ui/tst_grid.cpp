// The address grid: model over the cursor, header clicks, column widths,
// following the current record, in-place editing, hints and links.

#include "RecordsHost.h"

#include "common/IniFile.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QToolTip>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Four records whose name order (Adler, Berg, Christ, Dorn) differs from their town order (Aachen
// for Berg, Bonn for Dorn, München for Christ, Zwickau for Adler), so a change of order visibly
// moves rows; only Adler and Christ share the group Familie.
std::vector<Record> towns() {
    return {rec("Adler", "Anna", "Zwickau", "Familie"), rec("Berg", "Bernd", "Aachen", "Arbeit"),
            rec("Christ", "Clara", "München", "Familie"), rec("Dorn", "Dora", "Bonn", "Verein")};
}

// Collects the display text of column c for every row from top to bottom; the tests read names
// from column 1, towns from column 6 and the row marks from column 0.
QStringList column(const QAbstractItemModel* m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

// The tests treat the underlined header as the mark of the column the grid is ordered by, so this
// returns every column whose header font is underlined.
QList<int> underlined(const QAbstractItemModel* m) {
    QList<int> out;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().underline())
            out << c;
    return out;
}

// Clicks the horizontal centre of section c at half the header height; sectionViewportPosition
// already allows for horizontal scrolling, so the click lands on the section as drawn.
void clickHeader(TDBAdvGrid* grid, int c) {
    QHeaderView* h = grid->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
}

// Converts UTF-8 literals so expected values with umlauts, such as München, compare equal to the
// model's QStrings.
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list)
        out << QString::fromUtf8(n);
    return out;
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QAbstractItemModelTester fails the test on any inconsistent model signal, so every insert,
    // edit, delete, reorder, filter and close below also checks that the grid model reports its
    // changes correctly.
    void modelFollowsEveryChange() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        QAbstractItemModelTester tester(host.grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        AddressTable* t = host.table;
        t->insert();
        t->setFieldValue(fName, QStringLiteral("Bach"));
        t->post();
        QCOMPARE(column(host.grid->model(), 1), names({"Adler", "Bach", "Berg", "Christ", "Dorn"}));
        t->first();
        t->edit();
        // After Bach is inserted the order is Adler, Bach, Berg, Christ, Dorn; first() is Adler,
        // and renaming it to Zeh sorts it after Dorn, so the current row becomes 4.
        t->setFieldValue(fName, QStringLiteral("Zeh")); // moves to the end
        t->post();
        QCOMPARE(host.grid->currentIndex().row(), 4);
        // Deletes the current record, Zeh, leaving Bach, Berg, Christ and Dorn.
        t->deleteRecord();
        t->setIndexName(QStringLiteral("WOHNORT"));
        t->setFilter(QStringLiteral("Gruppe = [Familie]"));
        t->setFiltered(true);
        // Bach was saved without a group and Adler is gone, so only Christ is left in Familie.
        QCOMPARE(host.grid->model()->rowCount(), 1);
        t->setFiltered(false);
        t->refresh();
        // Ordered by town, Bach's empty town comes first, then Aachen (Berg), Bonn (Dorn) and
        // München (Christ).
        QCOMPARE(column(host.grid->model(), 6), names({"", "Aachen", "Bonn", "München"}));
        t->close();
        QCOMPARE(host.grid->model()->rowCount(), 0);
    }

    // Random edits, moves, orders and filters: after each step the grid shows
    // exactly the stored records the filter lets through, in the cursor's
    // order, with the current record under the cursor; a new record left
    // pending has its own marked row, which the next step saves or drops.
    void randomOperationsKeepGridConsistent() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        AddressTable* t = host.table;
        QAbstractItemModel* m = host.grid->model();
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed seed makes the 300 steps the same on every run, so a failure can be replayed.
        QRandomGenerator rng(4711);
        const QStringList groups = {QStringLiteral("Familie"), QStringLiteral("Arbeit")};
        const QStringList sortable = {QStringLiteral("NAME"), QStringLiteral("WOHNORT"),
                                      QStringLiteral("GRUPPE")};
        // Joins two random parts; the empty part allows empty or one-part names, and the umlauts
        // and ß exercise ordering and comparison of non-ASCII text.
        auto randomText = [&]() -> QString {
            static const char* parts[] = {"Au", "Bö", "ce", "Dä", "eß", "Fo", "gu", ""};
            return QString::fromUtf8(parts[rng.bounded(8)]) +
                   QString::fromUtf8(parts[rng.bounded(8)]);
        };
        for (int step = 0; step < 300; ++step) {
            // Nine operations: cases 0 to 7 and the default, which steps forward or back.
            const int op = int(rng.bounded(9));
            switch (op) {
            case 0:
                t->insert();
                // One insert in four is left pending with no fields set.
                if (rng.bounded(4) == 0)
                    break; // pending and empty: the next step drops it
                t->setFieldValue(fName, randomText());
                t->setFieldValue(fGruppe, groups[rng.bounded(2)]);
                // Half of the filled inserts are saved; the rest stay pending for the next step.
                if (rng.bounded(2))
                    t->post();
                break;
            case 1:
                // Editing and deleting need a current record; currentRow() is negative when there
                // is none.
                if (t->currentRow() >= 0) {
                    t->edit();
                    t->setFieldValue(rng.bounded(2) ? fName : fWohnort, randomText());
                    if (rng.bounded(4) == 0)
                        t->setFieldValue(fGruppe, groups[rng.bounded(2)]);
                    t->post();
                }
                break;
            case 2:
                if (t->currentRow() >= 0 && rng.bounded(2))
                    t->deleteRecord();
                break;
            case 3:
                if (t->rowCount() > 0)
                    t->moveToRow(int(rng.bounded(t->rowCount())));
                break;
            case 4:
                t->setIndexName(sortable[rng.bounded(3)]);
                break;
            case 5:
                t->setFilter(QStringLiteral("Gruppe = [") + groups[rng.bounded(2)] + u']');
                // The filter text is always set, but it takes effect in only half of the steps, so
                // an inactive filter must not hide anything.
                t->setFiltered(rng.bounded(2) == 0);
                break;
            case 6:
                t->refresh();
                break;
            case 7:
                // Partial, case-insensitive search on a prefix of up to two characters; an empty
                // prefix is possible too.
                t->locate(QStringLiteral("Name"), randomText().left(2),
                          AddressTable::CaseInsensitive | AddressTable::Partial);
                break;
            default:
                rng.bounded(2) ? t->next() : t->prior();
            }
            // The expected names come from the stored file, not from the table, so a grid and
            // cursor that agree with each other but not with the data still fail.
            QStringList expected;
            const QStringList storedNames = storedValuesIn(folder.data(), fName);
            const QStringList storedGroups = storedValuesIn(folder.data(), fGruppe);
            for (int i = 0; i < storedNames.size(); ++i)
                if (!t->isFiltered() ||
                    t->filter() == QStringLiteral("Gruppe = [") + storedGroups[i] + u']')
                    expected << storedNames[i];
            QStringList shown = column(m, 1);
            // The model's index of the pending new row, or a negative value when no record is
            // being inserted.
            const int pending = host.grid->gridModel()->insertRow();
            // A pending row exists exactly while the table is in Insert state.
            QCOMPARE(pending >= 0, t->state() == AddressTable::State::Insert);
            if (pending >= 0) {
                QCOMPARE(m->index(pending, 0).data().toString(), QStringLiteral("*"));
                // The pending row holds the unsaved field value; removing it leaves only the
                // stored rows for the checks that follow.
                QCOMPARE(shown.takeAt(pending), t->fieldValue(fName));
                QCOMPARE(host.grid->currentIndex().row(), pending);
            }
            // Row count, content as a set, and row-by-row order must all match the cursor.
            QCOMPARE(shown.size(), t->rowCount());
            expected.sort();
            QStringList sortedShown = shown;
            sortedShown.sort();
            QCOMPARE(sortedShown, expected);
            for (int r = 0; r < shown.size(); ++r)
                QCOMPARE(shown[r], t->value(r, fName));
            // While a new record is pending its row is current, so the current row is compared
            // with the cursor only when there is none; an invalid index counts as -1.
            if (pending < 0)
                QCOMPARE(host.grid->currentIndex().isValid() ? host.grid->currentIndex().row() : -1,
                         t->currentRow());
            // The record edit for column 1 must show the name of the record the grid shows as
            // current.
            if (t->currentRow() >= 0)
                QCOMPARE(host.dbEdit(1)->text(), shown[t->currentRow()]);
        }
    }

    // While a new record is being inserted the grid shows it in a row of its
    // own, marked "*" and current, where the current record stood; the record
    // that was current keeps its data and loses only the mark.
    void newRecordHasMarkedRowOfItsOwn() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        TDBAdvGrid* g = host.grid;
        QAbstractItemModel* m = g->model();
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        AddressTable* t = host.table;
        // The current record's mark; a pending new record is marked "*" instead.
        const QString mark = QStringLiteral("\u25B6");
        // selectedIndexes() lists one index per selected cell, so rows are collected only once
        // each.
        const auto selectedRows = [g]() {
            QList<int> rows;
            for (const QModelIndex& i : g->selectionModel()->selectedIndexes())
                if (!rows.contains(i.row()))
                    rows << i.row();
            return rows;
        };

        t->moveToRow(1); // Berg
        t->insert();
        // The empty new row is placed where Berg stood, pushing Berg and the rows after it down by
        // one.
        QCOMPARE(column(m, 1), names({"Adler", "", "Berg", "Christ", "Dorn"}));
        QCOMPARE(column(m, 0), QStringList({{}, QStringLiteral("*"), {}, {}, {}}));
        QCOMPARE(g->currentIndex().row(), 1);
        QCOMPARE(selectedRows(), QList<int>{1});
        // Typing shows in the new row.
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("Bach"));
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("Bach"));
        // Saved, it stands at its place in the order, marked as the current record.
        t->post();
        // Saved, Bach sorts between Adler and Berg, which is also the row it was inserted at.
        QCOMPARE(column(m, 1), names({"Adler", "Bach", "Berg", "Christ", "Dorn"}));
        QCOMPARE(column(m, 0), QStringList({{}, mark, {}, {}, {}}));
        QCOMPARE(g->currentIndex().row(), 1);

        // Dropped, its row goes and the record current before is marked again.
        t->moveToRow(4); // Dorn
        t->insert();
        // Five stored records plus the pending row.
        QCOMPARE(m->rowCount(), 6);
        QCOMPARE(m->index(4, 0).data().toString(), QStringLiteral("*"));
        t->cancel();
        QCOMPARE(column(m, 1), names({"Adler", "Bach", "Berg", "Christ", "Dorn"}));
        // After cancel the pending row is removed and Dorn, current before the insert, gets the
        // mark back.
        QCOMPARE(m->index(4, 0).data().toString(), mark);
        QCOMPARE(g->currentIndex().row(), 4);

        // A click on another row saves the new record and makes that row current.
        t->insert();
        QTest::keyClicks(host.dbEdit(1), QStringLiteral("Zeh"));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(m->index(0, 1)).center());
        QCOMPARE(t->state(), AddressTable::State::Browse);
        // The click saves Zeh, which sorts last, then moves to Adler; six records are stored: the
        // four towns plus Bach and Zeh.
        QCOMPARE(column(m, 1), names({"Adler", "Bach", "Berg", "Christ", "Dorn", "Zeh"}));
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Adler"));
        QCOMPARE(g->currentIndex().row(), 0);
        QCOMPARE(m->index(0, 0).data().toString(), mark);
        QCOMPARE(storedValuesIn(folder.data(), fName).size(), 6);
    }

    // With no stored records the pending row is the grid's only row, and cancelling leaves it
    // empty again.
    void newRecordInEmptyTableHasItsRow() {
        AppFolder folder;
        RecordsHost host(folder);
        host.show();
        QAbstractItemModel* m = host.grid->model();
        host.table->insert();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("*"));
        QCOMPARE(host.grid->currentIndex().row(), 0);
        host.table->cancel();
        QCOMPARE(m->rowCount(), 0);
    }

    void layoutAndHeaders() {
        AppFolder folder;
        RecordsHost host(folder);
        TDBAdvGrid* g = host.grid;
        QCOMPARE(g->objectName(), QStringLiteral("DBAdvGrid1"));
        // Column 0 is the 20-pixel mark column; the 15 data columns each start 64 pixels wide.
        QCOMPARE(g->model()->columnCount(), 16);
        QCOMPARE(g->columnWidth(0), 20);
        for (int c = 1; c < 16; ++c)
            QCOMPARE(g->columnWidth(c), 64);
        QCOMPARE(g->verticalHeader()->defaultSectionSize(), 22);
        QCOMPARE(g->horizontalHeader()->height(), 22);
        // The grid starts ordered by name, so only column 1 is underlined.
        QCOMPARE(underlined(g->model()), QList<int>({1}));
        // The colon-separated user field text gives column 11 its header, which the test expects
        // as "Geb.Ort".
        g->setUserFieldHeader(QStringLiteral("Geb.:Ort:"));
        auto header = [&](int c) { return g->model()->headerData(c, Qt::Horizontal).toString(); };
        QCOMPARE(header(0), QString());
        QCOMPARE(header(1), QStringLiteral("Name"));
        QCOMPARE(header(6), QStringLiteral("Stadt"));
        QCOMPARE(header(11), QStringLiteral("Geb.Ort"));
        QCOMPARE(header(13), QStringLiteral("Internetseite"));
        // Switching the language changes the translated headers but not the user field header.
        host.sync.setLanguage(QStringLiteral("English"));
        QCOMPARE(header(1), QStringLiteral("Last name"));
        QCOMPARE(header(2), QStringLiteral("First name"));
        QCOMPARE(header(11), QStringLiteral("Geb.Ort"));
        // Before any language is chosen the engine gives empty headers.
        TMultilanguage silent(nullptr);
        g->ReadHeaders(silent);
        QCOMPARE(header(1), QString());
        QCOMPARE(header(11), QStringLiteral("Geb.Ort"));
    }

    void sortableHeaders() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        QAbstractItemModel* m = host.grid->model();
        // The panel's button 2 moves to the next record, so Berg becomes current.
        QTest::mouseClick(host.gridPanel->button(2), Qt::LeftButton); // Berg is current
        clickHeader(host.grid, 6);                                    // "Stadt"
        // Clicking the town header orders the table by WOHNORT; Berg (Aachen) moves to row 0 and
        // stays current.
        QCOMPARE(host.table->indexName(), QStringLiteral("WOHNORT"));
        QCOMPARE(column(m, 6), names({"Aachen", "Bonn", "München", "Zwickau"}));
        QCOMPARE(underlined(m), QList<int>({6}));
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Berg")); // still current
        QCOMPARE(host.grid->currentIndex().row(), 0);
        clickHeader(host.grid, 1);
        // Clicking the name header restores name order, and Berg, still current, goes back to row
        // 1.
        QCOMPARE(column(m, 1), names({"Adler", "Berg", "Christ", "Dorn"}));
        QCOMPARE(underlined(m), QList<int>({1}));
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Berg"));
    }

    // These columns, the mark column among them, must not change the order when their header is
    // clicked.
    void otherHeadersDoNothing_data() {
        QTest::addColumn<int>("col");
        for (int c : {0, 4, 7, 8, 9, 10, 12, 13, 14})
            QTest::newRow(qPrintable(QString::number(c))) << c;
    }
    // Each click leaves the NAME order, the underline on column 1 and Adler current.
    void otherHeadersDoNothing() {
        QFETCH(int, col);
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        clickHeader(host.grid, col);
        QCOMPARE(host.table->indexName(), QStringLiteral("NAME"));
        QCOMPARE(underlined(host.grid->model()), QList<int>({1}));
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Adler"));
    }

    void dataCellClickMakesRowCurrent() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        TDBAdvGrid* g = host.grid;
        // Typing into the edit for column 7 starts an edit of Adler without saving it.
        QTest::keyClicks(host.dbEdit(7), QStringLiteral("DE")); // Adler is being changed
        const QRect cell = g->visualRect(g->model()->index(2, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Christ"));
        // Moving to another row saves the pending change first; the changed value is stored with
        // Adler, the first stored record.
        QCOMPARE(storedValuesIn(folder.data(), fLand).first(),
                 QStringLiteral("DE")); // saved by the move
        QCOMPARE(host.table->indexName(), QStringLiteral("NAME"));
        // The keyboard moves the record too.
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Dorn"));
        // And the grid follows the table.
        QTest::mouseClick(host.gridPanel->button(1), Qt::LeftButton);
        QCOMPARE(g->currentIndex().row(), 0);
    }

    void headerClickSavesChangedRecordFirst() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        // Appends to Adler's town, giving Zwickau-Ost.
        QTest::keyClick(host.dbEdit(6), Qt::Key_End);
        QTest::keyClicks(host.dbEdit(6), QStringLiteral("-Ost"));
        // The header click first saves the changed record, then orders by town; Zwickau-Ost sorts
        // last, so Adler, still current, is at row 3.
        clickHeader(host.grid, 6);
        QCOMPARE(host.table->state(), AddressTable::State::Browse);
        QVERIFY(storedValuesIn(folder.data(), fWohnort).contains(QStringLiteral("Zwickau-Ost")));
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Adler"));
        QCOMPARE(host.grid->currentIndex().row(), 3);
    }

    void inPlaceEditGoesToTable() {
        AppFolder folder;
        insertRecords(folder.data(), towns());
        RecordsHost host(folder);
        host.show();
        TDBAdvGrid* g = host.grid;
        // Row 1 is Berg, column 6 its town, Aachen.
        const QModelIndex cell = g->model()->index(1, 6);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
        QCOMPARE(host.dbEdit(1)->text(), QStringLiteral("Berg"));
        g->edit(cell);
        auto* editor = g->findChild<QLineEdit*>();
        QVERIFY(editor);
        // The in-place editor is limited to 50 characters.
        QCOMPARE(editor->maxLength(), 50);
        editor->selectAll();
        // selectAll makes the typed text replace Aachen.
        QTest::keyClicks(editor, QStringLiteral("Aalen"));
        // A header click hands the open editor's text to the record before ordering.
        clickHeader(g, 6);
        QCOMPARE(host.dbEdit(6)->text(), QStringLiteral("Aalen"));
        // Aalen sorts before Bonn, München and Zwickau, so the edited record leads the town order.
        QCOMPARE(column(g->model(), 6), names({"Aalen", "Bonn", "München", "Zwickau"}));
        QVERIFY(storedValuesIn(folder.data(), fWohnort).contains(QStringLiteral("Aalen")));
    }

    void columnWidthsPersist() {
        AppFolder folder;
        const QString ini = folder.dataFile(QStringLiteral("col.ini"));
        {
            RecordsHost host(folder);
            host.grid->setColumnWidth(0, 33);
            host.grid->setColumnWidth(6, 150);
            host.grid->saveColumnWidths(ini);
        }
        // Widths are stored in section "all" under the key Col followed by the column number.
        QCOMPARE(IniFile(ini).readInteger(QStringLiteral("all"), QStringLiteral("Col6"), 0), 150);
        {
            RecordsHost host(folder);
            host.grid->loadColumnWidths(ini);
            QCOMPARE(host.grid->columnWidth(0), 33);
            QCOMPARE(host.grid->columnWidth(6), 150);
            // A column whose width was not changed keeps its design width after loading.
            QCOMPARE(host.grid->columnWidth(7), 64);
        }
        // Absent keys and unusable values keep the design widths.
        folder.write(QStringLiteral("col.ini"),
                     "[all]\r\nCol1=abc\r\nCol2=-5\r\nCol3=0\r\nCol4=90\r\n");
        {
            RecordsHost host(folder);
            host.grid->loadColumnWidths(ini);
            QCOMPARE(host.grid->columnWidth(0), 20);
            for (int c : {1, 2, 3, 5})
                QCOMPARE(host.grid->columnWidth(c), 64);
            QCOMPARE(host.grid->columnWidth(4), 90);
        }
        QVERIFY(QFile::remove(ini));
        {
            // A missing file leaves every column at its design width.
            RecordsHost host(folder);
            host.grid->loadColumnWidths(ini);
            QCOMPARE(host.grid->columnWidth(0), 20);
            QCOMPARE(host.grid->columnWidth(6), 64);
        }
    }

    void hintForTextThatDoesNotFit() {
        AppFolder folder;
        Record r = rec("Kurz");
        r[fStrasse] = QStringLiteral("Hauptstraße am langen Ende der Stadt");
        insertRecords(folder.data(), {r});
        RecordsHost host(folder);
        const QAbstractItemModel* m = host.grid->model();
        // The street text is wider than the 64-pixel column, so its hint is the full text; the
        // short name fits and has no hint.
        QCOMPARE(host.grid->cellHint(m->index(0, 3)), r[fStrasse]);
        QCOMPARE(host.grid->cellHint(m->index(0, 1)), QString());
        // Hovering shows the hint as a tool tip.
        host.show();
        const QPoint at = host.grid->visualRect(m->index(0, 3)).center();
        // A synthetic tool-tip event on the cell's centre stands in for hovering, and QTRY_COMPARE
        // waits for the tip to appear.
        QHelpEvent help(QEvent::ToolTip, at, host.grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(host.grid->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), r[fStrasse]);
        // At 600 pixels the street fits, so the hint disappears.
        host.grid->setColumnWidth(3, 600);
        QCOMPARE(host.grid->cellHint(m->index(0, 3)), QString());
    }

    void linkTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::newRow("web") << QStringLiteral("http://example.org/a?b=c") << true;
        QTest::newRow("www") << QStringLiteral("www.example.org") << true;
        QTest::newRow("mail") << QStringLiteral("anna@example.org") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:anna@example.org") << true;
        QTest::newRow("name") << QStringLiteral("Anna Adler") << false;
        QTest::newRow("at without domain") << QStringLiteral("a@b") << false;
        QTest::newRow("blank inside") << QStringLiteral("www.a b.de") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void linkTexts() {
        QFETCH(QString, text);
        QFETCH(bool, link);
        QCOMPARE(AddressGridDelegate::looksLikeLink(text), link);
    }

    void linksDrawnBlueAndUnderlined() {
        // Exposes the delegate's protected initStyleOption so the style chosen for a cell can be
        // inspected without painting.
        struct Probe : AddressGridDelegate {
            using AddressGridDelegate::AddressGridDelegate;
            using AddressGridDelegate::initStyleOption;
        };
        AppFolder folder;
        Record r = rec("Adler");
        r[fEmail] = QStringLiteral("anna@example.org");
        r[fHomepage] = QStringLiteral("www.example.org");
        insertRecords(folder.data(), {r});
        RecordsHost host(folder);
        Probe probe;
        // Column 12 holds the mail address and column 13 the homepage, both links; the name in
        // column 1 is not.
        for (int c : {1, 12, 13}) {
            QStyleOptionViewItem o;
            probe.initStyleOption(&o, host.grid->model()->index(0, c));
            const bool link = c != 1;
            QCOMPARE(o.font.underline(), link);
            // Link cells use pure blue text with an underline; other cells use neither.
            QCOMPARE(o.palette.color(QPalette::Text) == QColor(0, 0, 255), link);
        }
        // Still editable like any cell.
        QVERIFY(host.grid->model()->flags(host.grid->model()->index(0, 12)) & Qt::ItemIsEditable);
    }
};

// Creates the application object the widgets need and runs every private slot as a test; the
// included moc file is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
