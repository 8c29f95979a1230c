// The windows as they look: in each shipped language every caption fits its
// text and the search field stays usable; the tool bar's icons come from one
// icon theme and are greyed when disabled; the grid's indicator column stays
// in place while the columns scroll.
#include "addressbook/AddressTable.h"
#include "addressbook/ui/AddressGrid.h"
#include "addressbook/ui/FieldsPanel.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "common/StatusBar.h"
#include "common/ThemeIcon.h"
#include "settings/ui/TForm2.h"
#include "testsupport/AppFolder.h"
#include "testsupport/ProgramFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// The width a caption needs to show all of its text.
int neededWidth(const QWidget* w, const QString& text) {
    int needed = w->minimumSizeHint().width();
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap()) {
        const int frame = label->frameWidth();
        const int indent = qMax(label->indent(), 0);
        needed = qMax(needed, label->fontMetrics().horizontalAdvance(text) + 2 * frame +
                                  2 * label->margin() + indent);
    }
    return needed;
}

// "name 'text' width < needed" for every shown label and button narrower than its text.
QStringList clippedCaptions(const QWidget* top) {
    QStringList clipped;
    const auto check = [&](const QWidget* w, const QString& text) {
        if (!w->isVisible() || text.isEmpty())
            return;
        const int needed = neededWidth(w, text);
        if (w->width() < needed)
            clipped << QStringLiteral("%1 '%2' %3 < %4")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(needed);
    };
    for (const QLabel* label : top->findChildren<QLabel*>())
        check(label, label->text());
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>())
        check(button, button->text());
    return clipped;
}

void settle() {
    // Layouts react to a language switch through posted layout requests.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The smallest rectangle holding the image's visible pixels.
QRect drawnArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

void prefs(AppFolder& folder, const QByteArray& language) {
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=" + language + "\r\n");
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captionsFitInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        for (const char* l : {"German", "English", "French", "Spanish", "Italian"})
            QTest::newRow(l) << QString::fromLatin1(l);
    }

    // The language is switched in the settings dialog, as a user does, so the
    // windows must adapt after they were laid out in German.
    void captionsFitInEveryLanguage() {
        QFETCH(QString, language);
        AppFolder folder;
        prefs(folder, "German");
        folder.addRecords({{"Adler", "Anna", ""}});
        ProgramFixture p(folder);
        TForm2* settings = p.windows->form2.get();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        auto* list = settings->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        const int index = list->findText(language);
        QVERIFY(index >= 0);
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
        settle();
        QCOMPARE(p.main->statusPanels()->panelText(0).isEmpty(), false);

        // Room for a search term of about fifteen characters.
        auto* search = p.main->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        QVERIFY2(search->width() >= 15 * search->fontMetrics().averageCharWidth(),
                 qPrintable(QString::number(search->width())));

        const QStringList mainClipped = clippedCaptions(p.main);
        QVERIFY2(mainClipped.isEmpty(), qPrintable(mainClipped.join(QStringLiteral("; "))));
        // No tool button went into the tool bar's overflow menu.
        for (const QToolButton* b : p.main->findChild<QToolBar*>()->findChildren<QToolButton*>(
                 QRegularExpression(QStringLiteral("^ToolButton\\d+$"))))
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
        for (int page = 1; page <= 4; ++page) {
            settings->findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(page))->click();
            settle();
            const QStringList clipped = clippedCaptions(settings);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
    }

    // Every button of the tool bar and beside the fields shows a theme icon
    // that fills its icon size and is drawn greyed when the button is disabled.
    void buttonIconsFillTheirSizeAndGreyOut() {
        if (!fallbackIconThemeInstalled())
            QSKIP("the Breeze icon theme (Debian package breeze-icon-theme) is not installed");
        AppFolder folder;
        prefs(folder, "German");
        ProgramFixture p(folder);
        const QRegularExpression names(QStringLiteral("^(Tool|Speed)Button\\d+$"));
        QList<QToolButton*> buttons =
            p.main->findChild<QToolBar*>()->findChildren<QToolButton*>(names);
        buttons += p.main->fieldsPanel()->findChildren<QToolButton*>(names);
        QCOMPARE(buttons.size(), 14);
        for (const QToolButton* b : buttons) {
            const QString name = b->objectName();
            QVERIFY2(!b->icon().isNull(), qPrintable(name));
            const QSize size = b->iconSize();
            if (name.startsWith(QLatin1String("ToolButton")))
                QCOMPARE(size, p.main->findChild<QToolBar*>()->iconSize());
            const QImage normal = b->icon().pixmap(size, QIcon::Normal).toImage();
            const QImage disabled = b->icon().pixmap(size, QIcon::Disabled).toImage();
            QCOMPARE(normal.size(), size);
            const QRect drawn = drawnArea(normal);
            QVERIFY2(qMax(drawn.width(), drawn.height()) * 3 >= size.width() * 2,
                     qPrintable(name + QStringLiteral(" draws only ") +
                                QString::number(drawn.width()) + u'x' +
                                QString::number(drawn.height())));
            QVERIFY2(normal != disabled.convertedTo(normal.format()), qPrintable(name));
        }
    }

    // The indicator column stays at the left edge however far the columns are
    // scrolled, and a restart with widened columns opens scrolled to the left.
    void indicatorColumnStaysInPlace() {
        AppFolder folder;
        prefs(folder, "German");
        folder.addRecords({{"Adler", "Anna", ""}, {"Berg", "Bernd", ""}, {"Christ", "Clara", ""}});
        QByteArray widths = "[all]\r\nCol0=20\r\n";
        for (int c = 1; c < 16; ++c)
            widths += "Col" + QByteArray::number(c) + "=260\r\n";
        folder.write(QStringLiteral("col.ini"), widths);
        ProgramFixture p(folder);
        TDBAdvGrid* grid = p.main->grid();
        QScrollBar* bar = grid->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        // The header and the rows left of the first column's right edge.
        const QRect strip(0, 0, grid->frameWidth() + grid->columnWidth(0),
                          grid->viewport()->geometry().bottom());
        const QImage before = grid->grab(strip).toImage();
        bar->setValue(bar->maximum());
        settle();
        QVERIFY(grid->columnViewportPosition(0) < 0); // the grid's own column 0 left
        QCOMPARE(grid->grab(strip).toImage(), before);

        // Moving to another record keeps the columns where the user put them.
        const int scrolled = bar->value();
        p.main->table()->last();
        settle();
        QCOMPARE(bar->value(), scrolled);

        // The fixed column is the grid's column 0: its width and its rows.
        QTableView* fixed = grid->indicatorColumn();
        grid->setColumnWidth(0, 30);
        QCOMPARE(fixed->width(), 30);
        QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {},
                          fixed->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(p.main->table()->currentRow(), 0);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("\u25B6"));
    }
};

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
