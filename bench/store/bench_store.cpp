// Times the address table on 100,000 generated records and prints each figure
// beside the same work done with plain SQLite calls in the same run.
//
//   bench_store [records]

#include "BenchSupport.h"
#include "addressbook/AddressStore.h"
#include "addressbook/AddressTable.h"
#include "addressbook/Collation.h"
#include "addressbook/Fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kalvendo;
using namespace kalvendo::bench;

namespace {

// The table file is opened read-write and created if missing. The index file is attached only on
// request, which the initial fill does not make.
sqlite3* openPlain(const QString& folder, bool attach) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(
              QFile::encodeName(QDir(folder).filePath(AddressStore::kTableFile)).constData(), &db,
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          db);
    // The store's settings, so that the baseline differs only in the work done.
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-64000");
    if (attach) {
        const QByteArray sql =
            "ATTACH DATABASE '" +
            QFile::encodeName(QDir(folder).filePath(AddressStore::kIndexFile)) +
            "' AS idx; PRAGMA idx.journal_mode=DELETE; PRAGMA idx.synchronous=FULL";
        exec(db, sql.constData());
    }
    return db;
}

// A column is read as UTF-8 with its byte length; a NULL column gives an empty QString.
QString text(sqlite3_stmt* st, int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                             sqlite3_column_bytes(st, c));
}

// All kFieldCount fields, search fields included, each prefixed with a. for the joined address
// table.
QByteArray columns() {
    QByteArray s;
    for (int i = 0; i < kFieldCount; ++i)
        s += QByteArray(i ? ", " : "") + "a.\"" + fieldDef(i).name + '"';
    return s;
}

// Plain SQLite: everything in index order, all fields read as text.
int plainWalk(sqlite3* db, const char* where, const QString& value) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT " + columns() +
                           " FROM idx.\"NAME\" AS o CROSS JOIN main.adressen AS a ON a.id = o.id " +
                           where + " ORDER BY o.key, o.id";
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db);
    if (*where) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(st, 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int n = 0;
    QString sink;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < kFieldCount; ++c)
            sink = text(st, c);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString folder = dir.path();
    AddressStore::createTable(folder);

    // The records go in with plain SQL in one transaction; the index file is
    // then removed, so the first open has to rebuild it.
    std::printf("generating %d records in %s\n", records, qPrintable(folder));
    {
        // The seed matches the other benches, so the generated records are the same.
        QRandomGenerator rng(2009);
        sqlite3* db = openPlain(folder, false);
        exec(db, "BEGIN");
        // The insert names every field and numbers its placeholders ?1 to ?N in field order.
        QByteArray sql = "INSERT INTO adressen(";
        for (int i = 0; i < kFieldCount; ++i)
            sql += QByteArray(i ? ", " : "") + '"' + fieldDef(i).name + '"';
        sql += ") VALUES (?1";
        for (int i = 2; i <= kFieldCount; ++i)
            sql += ",?" + QByteArray::number(i);
        sql += ')';
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db);
        for (int n = 0; n < records; ++n) {
            const Record r = generatedRecord(rng, n);
            for (int i = 0; i < kFieldCount; ++i) {
                // v ends with each iteration, so SQLITE_TRANSIENT is needed to make SQLite copy
                // the value before step.
                const QByteArray v = r[i].toUtf8();
                sqlite3_bind_text(st, i + 1, v.constData(), static_cast<int>(v.size()),
                                  SQLITE_TRANSIENT);
            }
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
    const QString indexFile = QDir(folder).filePath(AddressStore::kIndexFile);
    // Without the index file, the first open has to build it again.
    QFile::remove(indexFile);

    AddressTable table;
    table.connectFolder(folder);

    // Open with rebuild, against plain SQL building the same eleven tables.
    const double rebuild = bestMs([&] { table.open(); }, 1);
    if (!table.indexRebuilt())
        std::fprintf(stderr, "expected a rebuild\n");
    // The table is closed before its file is copied, so the plain folder gets a table file with no
    // index beside it.
    table.close();
    const QString plainFolder = QDir(folder).filePath(QStringLiteral("plain"));
    QDir().mkpath(plainFolder);
    QFile::copy(QDir(folder).filePath(AddressStore::kTableFile),
                QDir(plainFolder).filePath(AddressStore::kTableFile));
    const double plainRebuild = bestMs(
        [&] {
            Collation collation;
            sqlite3* db = openPlain(plainFolder, true);
            exec(db, "BEGIN");
            QByteArray cols;
            for (int k = 0; k < kIndexCount; ++k)
                cols += QByteArray(", \"") + fieldDef(indexDef(k).field).name + '"';
            sqlite3_stmt* st = nullptr;
            check(sqlite3_prepare_v2(db,
                                     QByteArray("SELECT id" + cols + " FROM adressen").constData(),
                                     -1, &st, nullptr),
                  db);
            // All keys are gathered in memory and sorted by key and id, then inserted in that
            // order into each WITHOUT ROWID table.
            std::vector<std::pair<QByteArray, qint64>> keys[kIndexCount];
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int k = 0; k < kIndexCount; ++k)
                    keys[k].emplace_back(collation.sortKey(text(st, k + 1)),
                                         sqlite3_column_int64(st, 0));
            }
            sqlite3_finalize(st);
            for (int k = 0; k < kIndexCount; ++k) {
                std::sort(keys[k].begin(), keys[k].end());
                const QByteArray name = QByteArray("idx.\"") + indexDef(k).name + '"';
                exec(db,
                     QByteArray(
                         "CREATE TABLE " + name +
                         "(key BLOB NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(key, id)) WITHOUT "
                         "ROWID")
                         .constData());
                check(sqlite3_prepare_v2(
                          db, QByteArray("INSERT INTO " + name + " VALUES (?1, ?2)").constData(),
                          -1, &st, nullptr),
                      db);
                // SQLITE_STATIC is enough because each key stays alive in keys[k] until after step
                // and reset.
                for (const auto& [key, id] : keys[k]) {
                    sqlite3_bind_blob(st, 1, key.constData(), static_cast<int>(key.size()),
                                      SQLITE_STATIC);
                    sqlite3_bind_int64(st, 2, id);
                    check(sqlite3_step(st), db);
                    sqlite3_reset(st);
                }
                sqlite3_finalize(st);
            }
            exec(db, "COMMIT");
            sqlite3_close(db);
        },
        1);
    printRatio("open, index rebuilt", rebuild, "plain SQLite", plainRebuild);
    std::printf("   (files: table %.1f MB, index %.1f MB)\n",
                QFileInfo(QDir(folder).filePath(AddressStore::kTableFile)).size() / 1e6,
                QFileInfo(indexFile).size() / 1e6);

    // Open without rebuild: checks, counts and the order list.
    const double open = bestMs([&] {
        // Each repetition closes and reopens, so every figure is a full open on an index that
        // already exists.
        table.close();
        table.open();
    });
    if (table.indexRebuilt())
        std::fprintf(stderr, "unexpected rebuild\n");
    // The baseline counts and loads the order list; with the check it also
    // runs SQLite's page check on the table file, as the store does at open.
    auto plainOpen = [&](const std::vector<const char*>& checks) {
        sqlite3* db = openPlain(folder, true);
        sqlite3_stmt* st = nullptr;
        // Each schema in checks gets a quick_check, and any first result other than ok is
        // reported.
        for (const char* schema : checks) {
            const QByteArray sql = QByteArray("PRAGMA ") + schema + ".quick_check";
            check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db);
            sqlite3_step(st);
            if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") != 0)
                std::fprintf(stderr, "quick_check of %s failed\n", schema);
            sqlite3_finalize(st);
        }

        // The counts are stepped but their values are not read.
        for (const char* sql :
             {"SELECT count(*) FROM main.adressen", "SELECT count(*) FROM idx.\"NAME\""}) {
            check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
        std::vector<std::pair<QByteArray, qint64>> order;
        order.reserve(static_cast<size_t>(records));
        // The whole NAME order is loaded into memory as key and id pairs.
        check(sqlite3_prepare_v2(db, "SELECT key, id FROM idx.\"NAME\" ORDER BY key, id", -1, &st,
                                 nullptr),
              db);
        while (sqlite3_step(st) == SQLITE_ROW)
            order.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                          sqlite3_column_bytes(st, 0)),
                               sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        sqlite3_close(db);
    };
    const double plainPlain = bestMs([&] { plainOpen({}); });
    // The check of main alone matches the table-file check this comparison sets against the
    // store's open.
    const double plainChecked = bestMs([&] { plainOpen({"main"}); });
    // The two quick_check timings use a fresh connection each, which isolates the check from the
    // rest of the open.
    const double checkTable = bestMs([&] {
        sqlite3* db = openPlain(folder, true);
        exec(db, "PRAGMA main.quick_check");
        sqlite3_close(db);
    });
    const double checkIndex = bestMs([&] {
        sqlite3* db = openPlain(folder, true);
        exec(db, "PRAGMA idx.quick_check");
        sqlite3_close(db);
    });
    printRatio("open, no rebuild", open, "plain SQLite", plainPlain);
    printRatio("  the same against plain with the check", open, "plain SQLite", plainChecked);
    std::printf("   (quick_check alone: table file %.2f ms at open; index file %.2f ms, run on "
                "a second connection after open)\n",
                checkTable, checkIndex);

    // One post: a changed name (moves the row, rewrites one index row). The
    // three contenders take turns, so a busy disk hits them alike; the figure
    // is the median of the rounds' averages.
    table.moveToRow(records / 2);
    // single touches only the copied table file; both also writes to the index file and a counter
    // in each file.
    sqlite3* single = openPlain(plainFolder, false);
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(single, "UPDATE adressen SET \"Name\" = ?1 WHERE id = ?2", -1, &update,
                             nullptr),
          single);
    // The same row change plus one index row and both stamps, over both files.
    sqlite3* both = openPlain(plainFolder, true);
    // INSERT OR IGNORE and IF NOT EXISTS let the setup run on files that already have the counter
    // tables.
    exec(both, "CREATE TABLE IF NOT EXISTS pmeta(key TEXT PRIMARY KEY, value);"
               "INSERT OR IGNORE INTO pmeta VALUES ('generation', 0);"
               "CREATE TABLE IF NOT EXISTS idx.pmeta(key TEXT PRIMARY KEY, value);"
               "INSERT OR IGNORE INTO idx.pmeta VALUES ('generation', 0)");
    const int rounds = 7;
    const int posts = 10;
    std::vector<double> ours, plainOne, plainBoth;
    int flip = 0;
    // In each round the three contenders run in turn, ten posts each. One run is timed and divided
    // by posts, giving milliseconds per post.
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(bestMs(
                           [&] {
                               for (int i = 0; i < posts; ++i) {
                                   table.edit();
                                   // The value alternates between Aaa and Zzz, so every post
                                   // writes a changed name.
                                   table.setFieldValue(fName, (flip++ % 2) ? QStringLiteral("Aaa")
                                                                           : QStringLiteral("Zzz"));
                                   table.post();
                               }
                           },
                           1) /
                       posts);
        plainOne.push_back(bestMs(
                               [&] {
                                   for (int i = 0; i < posts; ++i) {
                                       exec(single, "BEGIN IMMEDIATE");
                                       sqlite3_bind_text(update, 1, (i % 2) ? "Aaa" : "Zzz", -1,
                                                         SQLITE_STATIC);
                                       sqlite3_bind_int64(update, 2, records / 2);
                                       check(sqlite3_step(update), single);
                                       sqlite3_reset(update);
                                       exec(single, "COMMIT");
                                   }
                               },
                               1) /
                           posts);
        plainBoth.push_back(
            bestMs(
                [&] {
                    for (int i = 0; i < posts; ++i) {
                        exec(both, "BEGIN IMMEDIATE");
                        // The id of 7 and the key x'01' are fixed literals. The delete and
                        // reinsert still write one index row per post.
                        exec(both, (i % 2) ? "UPDATE adressen SET \"Name\" = 'Aaa' WHERE id = 7"
                                           : "UPDATE adressen SET \"Name\" = 'Zzz' WHERE id = 7");
                        exec(both, "DELETE FROM idx.\"NAME\" WHERE key = x'01' AND id = 7;"
                                   "INSERT INTO idx.\"NAME\" VALUES (x'01', 7);"
                                   "UPDATE pmeta SET value = value + 1;"
                                   "UPDATE idx.pmeta SET value = value + 1");
                        exec(both, "COMMIT");
                    }
                },
                1) /
            posts);
    }
    sqlite3_finalize(update);
    sqlite3_close(single);
    sqlite3_close(both);
    // The vector is copied, sorted, and its middle element taken: with seven rounds, index 3, the
    // fourth smallest.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    printRatio("one post (changed name)", median(ours), "plain SQLite", median(plainOne));
    printRatio("  the same against plain two-file", median(ours), "plain SQLite",
               median(plainBoth));

    // Full walk in NAME order, every record's fields read.
    table.setIndexName(QStringLiteral("NAME"));
    int walked = 0;
    const double walk = bestMs([&] {
        walked = 0;
        QString sink;
        // Only fName is read here, while the plain walk converts every field.
        for (table.first(); !table.eof(); table.next()) {
            sink = table.fieldValue(fName);
            ++walked;
        }
    });
    sqlite3* plain = openPlain(folder, true);
    const double plainWalkMs = bestMs([&] { plainWalk(plain, "", QString()); });
    printRatio("full walk First..Next (NAME)", walk, "plain SQLite", plainWalkMs);
    // A walk that misses records is reported but not fatal.
    if (walked != records)
        std::fprintf(stderr, "walked %d of %d\n", walked, records);

    // Locate matching the last record in NAME order (case-insensitive, partial):
    // the last record gets a first name no other record begins with.
    table.last();
    table.edit();
    table.setFieldValue(fVorname, QStringLiteral("Zuletzt"));
    table.post();
    // Mixed case tests the case-insensitive flag against the stored Zuletzt.
    const QString lastFirst = QStringLiteral("zuLETZT");
    const double locate = bestMs([&] {
        table.first();
        // The search starts from the first row each time, and success also requires landing on the
        // last row.
        if (!table.locate(QStringLiteral("Vorname"), lastFirst,
                          AddressTable::CaseInsensitive | AddressTable::Partial) ||
            table.currentRow() != table.rowCount() - 1)
            std::fprintf(stderr, "locate failed\n");
    });
    const double plainLocate = bestMs([&] {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(plain,
                                 "SELECT o.id, a.\"Vorname\" FROM idx.\"NAME\" AS o CROSS JOIN "
                                 "main.adressen AS a ON a.id = o.id ORDER BY o.key, o.id",
                                 -1, &st, nullptr),
              plain);
        // The plain scan reads in NAME order and stops at the first first name that begins with
        // the search text, ignoring case.
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (text(st, 1).startsWith(lastFirst, Qt::CaseInsensitive))
                break;
        }
        sqlite3_finalize(st);
    });
    printRatio("locate, matching the last record", locate, "plain SQLite", plainLocate);

    // Caller look-up: exact match on a prepared number through its index.
    table.last();
    // The last record's prepared number is the value searched for.
    const QString number = table.fieldValue(fTsuche);
    const double exact = bestMs([&] {
        table.first();
        if (!table.locate(QStringLiteral("tsuche"), number))
            std::fprintf(stderr, "exact locate failed\n");
    });
    const double plainExact = bestMs([&] {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(plain, "SELECT id FROM adressen WHERE tsuche = ?1", -1, &st,
                                 nullptr),
              plain);
        const QByteArray v = number.toUtf8();
        // A length of -1 makes SQLite read up to the terminating NUL.
        sqlite3_bind_text(st, 1, v.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    });
    printRatio("locate, exact prepared number", exact, "plain SQLite", plainExact);

    // Filtered walk: one group of ten.
    const QString group = QStringLiteral("Gruppe 3");
    int filtered = 0;
    const double filterWalk = bestMs([&] {
        table.setFiltered(false);
        // The filter reads Gruppe = [Gruppe 3]. Turning it off and then on in every repetition
        // puts the cost of setting the filter into the figure.
        table.setFilter(QStringLiteral("Gruppe = [") + group + u']');
        table.setFiltered(true);
        filtered = 0;
        QString sink;
        for (table.first(); !table.eof(); table.next()) {
            sink = table.fieldValue(fName);
            ++filtered;
        }
    });
    const double plainFilterWalk =
        bestMs([&] { plainWalk(plain, "WHERE a.\"Gruppe\" = ?1", group); });
    printRatio("filtered walk (set filter + walk)", filterWalk, "plain SQLite", plainFilterWalk);
    std::printf("   (%d records in the group)\n", filtered);
    sqlite3_close(plain);

    // The targets are printed as text only; nothing here tests them.
    std::printf("targets: open without rebuild < 300 ms, post < 3x plain, walk < 300 ms\n");
    return 0;
}
