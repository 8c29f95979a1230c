#pragma once

#include "addressbook/Fields.h"

#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>

#include <functional>

namespace kalvendo::bench {

// Wall time of one run, in milliseconds.
double timeMs(const std::function<void()>& work);

// The best of `repeat` runs; `before` runs untimed ahead of each.
double bestMs(const std::function<void()>& work, int repeat = 3,
              const std::function<void()>& before = {});

// One line: our figure, the baseline's, and their ratio.
void printRatio(const char* what, double ours, const char* baseline, double plain);

// A capitalised word of `minParts` .. `maxParts` German-looking syllables.
QString word(QRandomGenerator& rng, int minParts, int maxParts);

// A record with every searched field filled, group "Gruppe <i % 10>".
Record generatedRecord(QRandomGenerator& rng, int i);

// Plain SQLite for baselines: any failure ends the program with its message.
void check(int rc, sqlite3* db);
void exec(sqlite3* db, const char* sql);

} // namespace kalvendo::bench
