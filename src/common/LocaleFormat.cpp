/*
 * Derives date and time patterns from a QLocale's own formats for fixed-width display: short dates
 * with a two-digit day and month and a four-digit year, an all-numeric date, and a long time
 * without its time zone. Patterns are walked as runs of one letter, and quoted text is copied or
 * skipped whole.
 */
#include "common/LocaleFormat.h"

#include <QLocale>

namespace kalvendo {

namespace {

// Rewrites each run of one pattern letter; quoted text stays as it is.
template <typename Fn> QString rewriteRuns(const QString& format, Fn rewrite) {
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // An unclosed quote runs to the end of the pattern and is copied as literal text.
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format.at(j) == c)
            ++j;
        out += rewrite(c, int(j - i));
        i = j;
    }
    return out;
}

} // namespace

QString shortDateFormat(const QLocale& locale) {
    // Only one- or two-letter day and month runs are widened, so weekday and month names stay:
    // "d.M.yy" becomes "dd.MM.yyyy".
    return rewriteRuns(locale.dateFormat(QLocale::ShortFormat), [](QChar c, int n) -> QString {
        if (c == u'd' && n <= 2)
            return QStringLiteral("dd");
        if (c == u'M' && n <= 2)
            return QStringLiteral("MM");
        if (c == u'y')
            return QStringLiteral("yyyy");
        return QString(n, c);
    });
}

QString numericDateFormat(const QLocale& locale) {
    // Built from the order of day, month and year and the first separator
    // between them: month and weekday names would make the text longer than
    // the birthday field's ten characters (the C locale's "d MMM yyyy").
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString order;
    QString separator;
    QString pending;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format.at(j) == c)
            ++j;
        // Three or more d form a weekday name, not the day; a month name run such as MMM still
        // counts as the month.
        const bool weekday = c == u'd' && j - i > 2;
        if ((c == u'd' || c == u'M' || c == u'y') && !weekday && !order.contains(c)) {
            // The separator is the non-letter text between the first two fields, trimmed, or its
            // first blank if it is only blanks: "d MMM yyyy" gives order dMy, separator " " and
            // the result "dd MM yyyy".
            if (!order.isEmpty() && separator.isEmpty())
                separator = pending.trimmed().isEmpty() ? pending.left(1) : pending.trimmed();
            order += c;
            pending.clear();
        } else if (!c.isLetter()) {
            pending += format.mid(i, j - i);
        } else {
            // A letter that is no field resets the text gathered since the last field.
            pending.clear();
        }
        i = j;
    }
    if (order.size() != 3 || separator.size() != 1)
        return QStringLiteral("yyyy-MM-dd");
    QStringList parts;
    for (const QChar c : order)
        parts << (c == u'd'   ? QStringLiteral("dd")
                  : c == u'M' ? QStringLiteral("MM")
                              : QStringLiteral("yyyy"));
    return parts.join(separator);
}

QString formatShortDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, shortDateFormat(locale));
}

QString formatNumericDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, numericDateFormat(locale));
}

QString longTimeFormat(const QLocale& locale) {
    const QString noZone = rewriteRuns(locale.timeFormat(QLocale::LongFormat), [](QChar c, int n) {
        // Every t run, the time zone, is dropped; trimmed removes the blank this leaves at either
        // end.
        return c == u't' ? QString() : QString(n, c);
    });
    return noZone.trimmed();
}

QString formatLongTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, longTimeFormat(locale));
}

} // namespace kalvendo
