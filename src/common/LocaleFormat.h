#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace kalvendo {

// The system's short date order and separator with a numeric two-digit day and
// month and a four-digit year, always ten characters (German: dd.MM.yyyy; the
// C locale: dd MM yyyy). Month and weekday names never appear.
QString shortDateFormat(const QLocale& locale = QLocale::system());
QString formatShortDate(const QDate& date, const QLocale& locale = QLocale::system());

// The system's long time format without the time zone (German: HH:mm:ss).
QString longTimeFormat(const QLocale& locale = QLocale::system());
QString formatLongTime(const QTime& time, const QLocale& locale = QLocale::system());

} // namespace kalvendo
