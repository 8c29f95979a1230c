// Times the address grid over generated records (100,000 unless given) and
// prints each figure beside a plain SQLite ORDER BY of the same rows, read
// into strings, measured in the same run.
//
//   bench_grid [records]

#include "BenchSupport.h"
#include "addressbook/AddressStore.h"
#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "addressbook/ui/AddressGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kalvendo;
using namespace kalvendo::bench;

namespace {

// All shown fields of every record, ordered by town, read into strings.
double plainOrderBy(const QString& folder) {
    // The connection is read-only and opened straight on the table file, outside the store, so the
    // index file is never attached and the sort is SQLite's own ORDER BY over the town column.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(QDir(folder).filePath(AddressStore::kTableFile)).constData(),
                    &db, SQLITE_OPEN_READONLY, nullptr);
    QByteArray cols;
    // Fields 0 through fGruppe inclusive are selected, each name wrapped in double quotes and all
    // but the first led by a comma, giving a list such as "A", "B", "C".
    for (int f = 0; f <= fGruppe; ++f)
        cols += (f ? ", \"" : "\"") + QByteArray(fieldDef(f).name) + '"';
    // rowid is column 0, so field f is read from result column f + 1 in the loop below.
    const QByteArray sql = "SELECT rowid, " + cols + " FROM adressen ORDER BY \"Wohnort\"";
    // Only the prepare, step and copy loop is timed; opening the connection and building the SQL
    // text stay outside the figure.
    const double t = bestMs([&]() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        // Every row is kept, its rowid beside its Record, so copying into QStrings and holding all
        // rows in memory both count in the baseline.
        std::vector<std::pair<qint64, Record>> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Record r;
            for (int f = 0; f <= fGruppe; ++f)
                r[size_t(f)] =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, f + 1)),
                                      sqlite3_column_bytes(st, f + 1));
            rows.emplace_back(sqlite3_column_int64(st, 0), std::move(r));
        }
        sqlite3_finalize(st);
    });
    sqlite3_close(db);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when the caller chose none, and it must be set before
    // QApplication is built so the grid can be shown and grabbed with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max raises that to 1, so "abc" runs with one
    // record.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    AddressStore::createTable(dir.path());
    {
        // The fixed seed gives the generator the same sequence on every run, the same seed the
        // other benches use.
        QRandomGenerator rng(2009);
        std::vector<Record> records;
        records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            records.push_back(bench::generatedRecord(rng, i));
        // The inner block ends the store and the records vector before anything is timed.
        AddressStore store;
        store.open(dir.path());
        store.insertRecords(records);
    }
    std::printf("%d records\n", count);

    // The baseline is measured before the AddressTable opens the folder.
    const double plain = plainOrderBy(dir.path());

    AddressTable table;
    table.connectFolder(dir.path());
    table.open();

    std::unique_ptr<TDBAdvGrid> grid;
    // The figure covers construction, resize, show, one pass of the event loop and a grab into a
    // pixmap, so the first paint is counted.
    const double build = timeMs([&]() {
        grid = std::make_unique<TDBAdvGrid>(&table);
        grid->resize(900, 600);
        grid->show();
        QApplication::processEvents();
        (void)grid->grab();
    });
    printRatio("build and paint the view", build, "plain ORDER BY", plain);

    const double scroll = timeMs([&]() {
        // grab repaints after the move, so the jump and the paint are measured together.
        table.last();
        (void)grid->grab();
    });
    printRatio("go to the last record and paint", scroll, "plain ORDER BY", plain);

    double clicks = 0;
    double worst = 0;
    const int rounds = 4;
    for (int i = 0; i < rounds; ++i) {
        const double t = timeMs([&]() {
            // Even rounds click column 6 and odd rounds column 1. The check below expects i = 0 to
            // give WOHNORT and i = 1 to give NAME, so every click has to switch the order.
            grid->DBAdvGrid1ClickCell(0, i % 2 == 0 ? 6 : 1);
            (void)grid->grab();
        });
        if (table.indexName() !=
            (i % 2 == 0 ? QStringLiteral("WOHNORT") : QStringLiteral("NAME"))) {
            // Exiting with 1 keeps a click that left the order unchanged from passing as a fast
            // one.
            std::fprintf(stderr, "header click did not change the order\n");
            return 1;
        }
        clicks += t;
        worst = std::max(worst, t);
    }
    printRatio("header click (mean) and paint", clicks / rounds, "plain ORDER BY", plain);
    printRatio("header click (worst) and paint", worst, "plain ORDER BY", plain);
    // The target is judged on the worst click, not the mean.
    std::printf("header click target: under 300 ms: %s\n", worst < 300 ? "met" : "NOT met");
    return 0;
}
