/*
 * Checks the locale-dependent date and time helpers and the legacy text decoding against fixed
 * examples. Each `_data` slot feeds locale names and expected strings to its test slot. Most
 * helpers get an explicit QLocale; the system-format check instead depends on the test process
 * running under a German system locale.
 */
#include "common/LocaleFormat.h"
#include "common/TextFile.h"

#include <QLocale>
#include <QTest>

using namespace kalvendo;

class TestLocaleFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The date 5 March 2026 and the time 07:08:09 make order and padding visible. German pads day,
    // month and hour. US English puts the month first, leaves the hour unpadded and adds an AM
    // marker.
    void widensTheSystemFormats_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("05.03.2026")
                                << QStringLiteral("07:08:09");
        QTest::newRow("US English") << QStringLiteral("en_US") << QStringLiteral("03/05/2026")
                                    << QStringLiteral("7:08:09 AM");
    }
    void widensTheSystemFormats() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const QLocale l(locale);
        QCOMPARE(formatShortDate(QDate(2026, 3, 5), l), date);
        QCOMPARE(formatLongTime(QTime(7, 8, 9), l), time);
    }

    // The birthday field holds ten characters: the date is numeric in the
    // locale's order and separator, also where the locale writes month names.
    void numericDateFitsTheBirthdayField_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("17 12 2026");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("17.12.2026");
        QTest::newRow("US English") << QStringLiteral("en_US") << QStringLiteral("12/17/2026");
        QTest::newRow("French") << QStringLiteral("fr_FR") << QStringLiteral("17/12/2026");
        QTest::newRow("Hungarian") << QStringLiteral("hu_HU") << QStringLiteral("2026.12.17");
    }
    void numericDateFitsTheBirthdayField() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        const QLocale l(locale);
        QCOMPARE(formatNumericDate(QDate(2026, 12, 17), l), date);
        // The round trip parses the expected text with the format numericDateFormat gives, so the
        // formatter and that format must agree for each locale.
        QCOMPARE(l.toDate(date, numericDateFormat(l)), QDate(2026, 12, 17));
    }

    // These two comparisons hold only when the process runs under a German system locale; under
    // any other they fail.
    void testsRunUnderGermanSystemLocale() {
        QCOMPARE(shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(longTimeFormat(), QStringLiteral("HH:mm:ss"));
    }

    void legacyTextIsWindows1252() {
        // Bytes that are not valid UTF-8 must come out as Windows-1252 text, while valid UTF-8 is
        // still read as UTF-8. A leading UTF-8 byte-order mark is dropped.
        QCOMPARE(decodeText(QByteArray("Stra\xdf"
                                       "e \x80")),
                 QStringLiteral("Straße €"));
        QCOMPARE(decodeText(QByteArray("Stra\xc3\x9f"
                                       "e")),
                 QStringLiteral("Straße"));
        QCOMPARE(decodeText(QByteArray("\xef\xbb\xbf"
                                       "abc")),
                 QStringLiteral("abc"));
        // CRLF, LF and a lone CR each end a line. So "c\r\r" gives "c" and an empty line, and the
        // final CRLF adds no empty entry.
        QCOMPARE(splitLines(QStringLiteral("a\r\nb\nc\r\rd\r\n")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QString(), QStringLiteral("d")}));
    }
};

QTEST_GUILESS_MAIN(TestLocaleFormat)
#include "tst_localeformat.moc"
