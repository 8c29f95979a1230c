// The main window and its dialogs as a keyboard user meets them: where the
// focus is at the start and on each opening, where Tab goes, the window
// titles, and where dialogs open.
#include "addressbook/AddressTable.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "common/WindowPlacement.h"
#include "testsupport/AppFolder.h"
#include "testsupport/DialogRecorder.h"
#include "testsupport/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

QString focusName() {
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Whether the platform knows the window's frame: at once offscreen, after the
// window manager has framed the window under X.
bool hasFrame(const QWidget* w) {
    return QGuiApplication::platformName() != QStringLiteral("xcb") ||
           w->frameGeometry() != w->geometry();
}

void preferences(const AppFolder& folder) {
    folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=German\r\n");
}

} // namespace

class TestKeyboardAndWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typing right after the start goes into the name; F4 stores it.
    void startsWithTheFocusInTheName() {
        AppFolder folder;
        preferences(folder);
        DialogRecorder dialogs;
        ProgramFixture p(folder);
        QVERIFY(QTest::qWaitForWindowActive(p.main));
        QCOMPARE(focusName(), QStringLiteral("DBEdit1"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Neumann"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(p.stored(fName), QStringLiteral("Neumann"));
        QCOMPARE(p.main->table()->recordCount(), 1);
    }

    // Tab from the start walks the fields, the tool bar's search panel, the
    // navigation buttons, the grid, the user-defined field and the e-mail,
    // and comes back to the name; no tool button is on the way.
    void tabWalksTheWindowInItsOrder() {
        AppFolder folder;
        preferences(folder);
        folder.addRecords({{"Adler", "Anna", ""}});
        DialogRecorder dialogs;
        ProgramFixture p(folder);
        QVERIFY(QTest::qWaitForWindowActive(p.main));
        const QStringList expected =
            QStringLiteral("DBEdit1 DBEdit2 DBEdit3 DBEdit4 DBEdit5 DBEdit6 DBEdit7 DBEdit8 "
                           "DBEdit9 DBEdit10 DBEdit12 DBEdit13 DateTimePicker1 DBComboBox1 "
                           "Edit1 ComboBox1 Button1 Button3 Button2 Button4 DBAdvGrid1 "
                           "DBEdit14 DBEdit11 DBEdit1")
                .split(u' ');
        QStringList walked{focusName()};
        while (walked.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focusName();
        }
        QCOMPARE(walked, expected);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Every dialog opens with its first field focused, and opens again where
    // it stood: the first time centred over the main window.
    void dialogsOpenInPlaceWithTheirFirstFieldFocused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("firstField");
        QTest::newRow("settings") << QStringLiteral("Einstellungen1") << QStringLiteral("Form2")
                                  << QStringLiteral("Edit1");
        QTest::newRow("number search") << QStringLiteral("SucheimInternet1")
                                       << QStringLiteral("Form3") << QStringLiteral("Edit1");
        QTest::newRow("about box")
            << QStringLiteral("Info1") << QStringLiteral("Form5") << QStringLiteral("Button1");
    }
    void dialogsOpenInPlaceWithTheirFirstFieldFocused() {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(QString, firstField);
        AppFolder folder;
        preferences(folder);
        DialogRecorder dialogs;
        ProgramFixture p(folder);
        QVERIFY(QTest::qWaitForWindowActive(p.main));
        auto* window = p.main->findChild<QWidget*>(dialog);
        QVERIFY(window);

        // Under X the window manager adds the frame after the window maps.
        QTRY_VERIFY_WITH_TIMEOUT(hasFrame(p.main), 5000);

        // Compared in client geometry, which is where the user sees the
        // dialog's content, however late the platform learns the frame.
        QPoint first;
        for (int opening = 0; opening < 4; ++opening) {
            p.main->action(command)->trigger();
            QTRY_COMPARE(QApplication::activeWindow(), window);
            QCOMPARE(QApplication::focusWidget()->window(), window);
            QCOMPARE(focusName(), firstField);
            if (opening == 0) {
                first = window->geometry().topLeft();
                // Both windows have the same decoration, so centred frames
                // have centred client areas.
                const QPoint offCentre = window->geometry().center() - p.main->geometry().center();
                QVERIFY2(offCentre.manhattanLength() <= 2,
                         qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
            }
            QTRY_COMPARE(window->geometry().topLeft(), first);
            // A field further down has the focus when it closes.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            window->close();
            QVERIFY(!window->isVisible());
        }
        // Moved by the user: it opens there next time.
        p.main->action(command)->trigger();
        QTRY_COMPARE(window->geometry().topLeft(), first);
        window->move(window->pos() + QPoint(30, 40));
        QTRY_VERIFY(window->geometry().topLeft() != first);
        const QPoint moved = window->geometry().topLeft();
        window->close();
        p.main->action(command)->trigger();
        QTRY_COMPARE(window->geometry().topLeft(), moved);
        window->close();
    }

    // Centring counts in frame geometry throughout, whatever the decoration.
    void centringCountsInFrameGeometry_data() {
        QTest::addColumn<QMargins>("frame");
        QTest::newRow("no frame") << QMargins();
        QTest::newRow("title bar") << QMargins(4, 28, 4, 4);
        QTest::newRow("thick frame") << QMargins(10, 40, 10, 10);
    }
    void centringCountsInFrameGeometry() {
        QFETCH(QMargins, frame);
        const QRect screen(0, 0, 1920, 1080);
        const QRect over(300, 200, 894, 584);
        const QSize client(420, 300);
        const QPoint p = centredFramePosition(over, client, frame, screen);
        const QRect outer(p, client.grownBy(frame));
        QVERIFY((outer.center() - over.center()).manhattanLength() <= 1);

        // Near the screen's edge it stays on the screen.
        const QPoint edge = centredFramePosition(QRect(-200, 900, 600, 400), client, frame, screen);
        QVERIFY(screen.contains(QRect(edge, client.grownBy(frame))));
    }

    // Titles are the windows' own texts: no program name appended by the
    // platform, which appends the application's display name when one is set.
    void titlesAreTheWindowsOwnTexts() {
        AppFolder folder;
        preferences(folder);
        DialogRecorder dialogs;
        ProgramFixture p(folder);
        QCOMPARE(p.main->windowTitle(), QStringLiteral("Kalvendo 2009"));
        p.main->action(QStringLiteral("Einstellungen1"))->trigger();
        auto* settings = p.main->findChild<QWidget*>(QStringLiteral("Form2"));
        QCOMPARE(settings->windowTitle(), QStringLiteral("Einstellungen - Nutzerdaten"));
        // Under X, the title the window manager shows is the window's name property.
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (QGuiApplication::platformName() == QStringLiteral("xcb") && !xprop.isEmpty()) {
            for (const QWidget* w : {static_cast<QWidget*>(p.main), settings}) {
                QProcess query;
                query.start(xprop, {QStringLiteral("-id"), QString::number(w->winId()),
                                    QStringLiteral("_NET_WM_NAME")});
                QVERIFY(query.waitForFinished());
                QCOMPARE(
                    QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
                    QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(w->windowTitle()));
            }
        }
        settings->close();

        const QString name = QCoreApplication::applicationName();
        const auto restore = qScopeGuard([name] { QCoreApplication::setApplicationName(name); });
        QCOMPARE(name, QStringLiteral("Kalvendo 2009"));
        // Without a display name of its own, the display name follows the
        // application name; a set one would not, and would end every title.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("de.ktw.kalvendo"));
    }
};

// The program's own application object, as main() makes it.
int main(int argc, char** argv) {
    KalvendoApplication app(argc, argv);
    TestKeyboardAndWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardandwindows.moc"
