/*
 * Helpers for the benchmarks: they time a callable as wall-clock milliseconds and keep the fastest
 * of several runs. They print one comparison line against a baseline figure and build random
 * address records from a caller's generator. A SQLite call that fails stops the program.
 * generatedRecord() builds its names from word(), and exec() passes every result through check(),
 * so a baseline never runs on after a failed statement.
 */
#include "BenchSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kalvendo::bench {

// nsecsElapsed() divided by 1e6 keeps sub-millisecond precision, e.g. 2,500,000 ns gives 2.5 ms.
double timeMs(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

double bestMs(const std::function<void()>& work, int repeat, const std::function<void()>& before) {
    // Starts far above any real time, so the first run always becomes the best; with repeat of
    // zero or less this value is what comes back.
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        // before() runs outside timeMs(), so its cost never enters the figure.
        if (before)
            before();
        best = std::min(best, timeMs(work));
    }
    return best;
}

void printRatio(const char* what, double ours, const char* baseline, double plain) {
    // A baseline of zero or less prints ratio 0 instead of dividing by it; ours 30 ms against 12
    // ms prints 2.50.
    std::printf("%-40s %9.2f ms   %-22s %9.2f ms   ratio %6.2f\n", what, ours, baseline, plain,
                plain > 0 ? ours / plain : 0.0);
    // Flushing after every line makes each result appear at once, even when stdout goes to a pipe.
    std::fflush(stdout);
}

QString word(QRandomGenerator& rng, int minParts, int maxParts) {
    static const char* syllables[] = {"mül", "ler", "schmi", "dt",   "mey", "er", "wag", "ner",
                                      "bec", "ker", "hof",   "mann", "öz",  "de", "mir", "kä",
                                      "zan", "der", "ab",    "el",   "wei", "ß",  "fi",  "scher"};
    QString w;
    // bounded(min, max) excludes max, hence the + 1: word(rng, 2, 3) gives two or three syllables.
    const int parts = int(rng.bounded(minParts, maxParts + 1));
    for (int p = 0; p < parts; ++p)
        w += QString::fromUtf8(syllables[rng.bounded(int(std::size(syllables)))]);
    w[0] = w[0].toUpper();
    return w;
}

Record generatedRecord(QRandomGenerator& rng, int i) {
    Record r;
    r[fName] = word(rng, 2, 3);
    r[fVorname] = word(rng, 2, 2);
    r[fStrasse] = word(rng, 2, 2) + QStringLiteral("straße");
    r[fNr] = QString::number(rng.bounded(200));
    // Pads to five digits with leading zeros, so 1000 becomes "01000".
    r[fPLZ] = QStringLiteral("%1").arg(rng.bounded(1000, 99999), 5, 10, QChar(u'0'));
    r[fWohnort] = word(rng, 2, 2);
    r[fLand] = QStringLiteral("Deutschland");
    const QString tel =
        QStringLiteral("0%1 / %2").arg(rng.bounded(30, 999)).arg(rng.bounded(100000, 9999999));
    r[fTelefon] = tel;
    r[fMobil] = QStringLiteral("017%1 %2").arg(rng.bounded(10)).arg(rng.bounded(1000000, 9999999));
    r[fEmail] = r[fVorname].toLower() + QStringLiteral("@example.org");
    r[fGeburtstag] = QStringLiteral("01.02.19%1").arg(rng.bounded(30, 99));
    r[fGruppe] = QStringLiteral("Gruppe %1").arg(i % 10);
    // The search forms drop separators: "030 / 123456" becomes "030123456", and the mobile number
    // loses its spaces.
    r[fTsuche] = QString(tel).remove(u' ').remove(u'/');
    r[fHsuche] = QString(r[fMobil]).remove(u' ');
    return r;
}

void check(int rc, sqlite3* db) {
    // SQLITE_DONE and SQLITE_ROW are normal results of a step, so only other codes end the
    // program.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

} // namespace kalvendo::bench
