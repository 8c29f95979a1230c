/*
 * Qt Test cases check the information window (TForm5), the help lookup behind F1, and how
 * createWindows wires the program's windows together. LaunchRecorder (Opened) and DialogRecorder
 * capture URLs and message boxes for the tests to inspect, so nothing actually leaves the process.
 * Help tests build throw-away folder trees in QTemporaryDir and add index files one at a time.
 * Each addition shows which location helpIndexFile and openHelp now prefer.
 */
#include "app/Help.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "app/TForm5.h"
#include "app/Windows.h"
#include "common/Launcher.h"
#include "lang/Multilanguage.h"
#include "lang/Scripts.h"
#include "testsupport/AppFolder.h"
#include "testsupport/DialogRecorder.h"

#include <QAction>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kalvendo;
using namespace kalvendo::test;

namespace {

// Looks a control up by objectName and stops the whole run through qFatal if it is missing, so
// callers can dereference the result without a null check.
template <typename T> T* child(const QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (c == nullptr)
        qFatal("no control %s", name);
    return c;
}

// Records what would be opened outside the program.
using Opened = LaunchRecorder;

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captionKeepsTheLanguageOfItsCreation() {
        QObject mainWindow;
        TMultilanguage engine(&mainWindow, QStringLiteral("lng"));
        engine.setScript(scriptForm1());
        engine.Loaded();
        engine.setLanguage(QStringLiteral("English"));
        TForm5 box(&engine);
        QCOMPARE(box.windowTitle(), QStringLiteral("Information - Version: 6.1"));
        // Switching the engine to German after the box exists must leave the caption as it was
        // when the box was built.
        engine.setLanguage(QStringLiteral("German"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Information - Version: 6.1"));

        // With no language engine the translated word is empty, so only " - Version: 6.1" remains.
        TForm5 early(nullptr);
        QCOMPARE(early.windowTitle(), QStringLiteral(" - Version: 6.1"));
    }

    void layout() {
        TForm5 box(nullptr);
        box.show();
        QCOMPARE(box.size(), QSize(420, 300));
        // Equal minimum and maximum sizes mean the box cannot be resized.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(child<QLabel>(box, "Image1")->pixmap().size(), QSize(64, 64));
        QCOMPARE(child<QLabel>(box, "Label1")->text(), QStringLiteral("Kalvendo 2009"));
        QCOMPARE(child<QLabel>(box, "Label7")->text(), QStringLiteral("Besonderen Dank an:"));
        // Six people and three tools, one per line.
        QCOMPARE(child<QLabel>(box, "HTMLabel2")->text().count(QStringLiteral("<br>")), 8);
        // The button only hides the box; the box object still exists after the click.
        child<QPushButton>(box, "Button1")->click();
        QVERIFY(!box.isVisible());
    }

    void makerNameHighlightsOnHover() {
        TForm5 box(nullptr);
        box.show();
        auto* maker = child<QLabel>(box, "Label2");
        // Sending the enter event straight to the label makes the check independent of where the
        // real pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(maker, &enter);
        QVERIFY(maker->font().underline());
        QCOMPARE(maker->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(maker, &leave);
        QVERIFY(!maker->font().underline());
        QCOMPARE(maker->palette().color(QPalette::WindowText), QColor(Qt::black));
        // The pointing-hand cursor stays on the label after the pointer leaves, unlike the
        // underline and the colour.
        QCOMPARE(maker->cursor().shape(), Qt::PointingHandCursor);
    }

    void linksOpenOutside() {
        // The recorder must exist before the clicks so that it captures their launches.
        Opened opened;
        TForm5 box(nullptr);
        box.show();
        QTest::mouseClick(child<QLabel>(box, "Label1"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>(box, "Image1"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>(box, "Label2"), Qt::LeftButton);
        QCOMPARE(opened.urls,
                 (QList<QUrl>{productWebAddress(), productWebAddress(), makerWebAddress()}));

        auto* credits = child<QLabel>(box, "HTMLabel2");
        // Collects every href value from the credits text; exactly three links are expected.
        const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        QStringList links;
        for (auto it = href.globalMatch(credits->text()); it.hasNext();)
            links << it.next().captured(1);
        QCOMPARE(links.size(), 3);
        // Clearing the list first means only the credit links are counted below.
        opened.urls.clear();
        for (const QString& link : links)
            Q_EMIT credits->linkActivated(link);
        QCOMPARE(opened.urls.size(), 3);
        for (const QUrl& url : opened.urls)
            QVERIFY2(url.isValid() && url.scheme() == QStringLiteral("https"),
                     qPrintable(url.toString()));
    }

    // The application folder's help first, then the installed one beside the
    // program, else nothing is opened and F1 says so.
    void helpOpensTheShippedPages() {
        QTemporaryDir root;
        const QString prefix = root.path() + QStringLiteral("/usr");
        const QString exeDir = prefix + QStringLiteral("/bin");
        const QString appDir = root.path() + QStringLiteral("/kunden/");
        // appDir gets a daten subfolder but no help folder, so the first lookups must find nothing
        // there.
        QVERIFY(QDir().mkpath(exeDir) && QDir().mkpath(appDir + QStringLiteral("daten")));
        const QString installed = prefix + QStringLiteral("/share/kalvendo/help/index.html");
        const QString own = appDir + QStringLiteral("help/index.html");
        const QString besideExe = exeDir + QStringLiteral("/help/index.html");

        const auto put = [](const QString& file) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            // Only whether the file exists matters to the lookup, not its content.
            putFile(file, "<html/>");
        };
        Opened opened;
        // With no index anywhere, openHelp returns false and opens no URL.
        QVERIFY(!openHelp(appDir, exeDir));
        QVERIFY(opened.urls.isEmpty());
        put(besideExe);
        QCOMPARE(helpIndexFile(appDir, exeDir), besideExe);
        put(installed);
        // prefix/share/kalvendo/help, the sibling tree of exeDir, wins over exeDir/help once both
        // exist.
        QVERIFY(openHelp(appDir, exeDir));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(installed)});
        put(own);
        QCOMPARE(helpIndexFile(appDir, exeDir), own);
        // The application folder's own help wins even when no program directory is given.
        QCOMPARE(helpIndexFile(appDir, QString()), own);

        // Every in-page link of the shipped help has its target.
        QFile page(QStringLiteral(KALVENDO_DEFAULTS "/help/index.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        const QRegularExpression anchor(QStringLiteral("href=\"#([^\"]+)\""));
        int anchors = 0;
        // The increment on anchors counts the matches, and the check after the loop makes sure at
        // least one in-page link was tested.
        for (auto it = anchor.globalMatch(html); it.hasNext(); ++anchors) {
            const QString id = it.next().captured(1);
            // The closing quote keeps an id that merely starts with the link's name from counting
            // as its target.
            QVERIFY2(html.contains(QStringLiteral("id=\"") + id + u'"'), qPrintable(id));
        }
        QVERIFY(anchors > 0);
    }

    void helpKeyWithoutHelpSaysSo() {
        AppFolder folder; // daten/ only, as a copied folder has it
        folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=English\r\n");
        QTemporaryDir exeDir;
        DialogRecorder dialogs;
        Opened opened;
        // The program directory is an empty temporary folder, so F1 finds no help at first.
        ProgramWindows w = createWindows(exeDir.path(), folder.path());
        w.form1->show();
        // The key click only reaches the window once it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.form1.get()));
        QTest::keyClick(w.form1.get(), Qt::Key_F1);
        QVERIFY(opened.urls.isEmpty());
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.at(0).kind, DialogKind::Warning);
        QCOMPARE(dialogs.shown.at(0).text,
                 QStringLiteral("No help found: there is no help folder in the application "
                                "folder or in the installation."));

        QVERIFY(QDir(exeDir.path()).mkpath(QStringLiteral("help")));
        putFile(exeDir.filePath(QStringLiteral("help/index.html")), "<html/>");
        // After help appears beside the program, the same key opens it with no new dialog. This
        // shows that each key press looks for help again.
        QTest::keyClick(w.form1.get(), Qt::Key_F1);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(
                                  exeDir.filePath(QStringLiteral("help/index.html")))});
        QCOMPARE(dialogs.shown.size(), 1);
        w.form1->close();
    }

    // The program's windows: the stored language reaches all of them, and the
    // settings button and the about entry show their windows.
    void createdWindows() {
        AppFolder folder;
        folder.write(QStringLiteral("ab.ini"), "[preferences]\r\nlanguage=English\r\n");
        DialogRecorder dialogs;
        ProgramWindows w = createWindows(QString(), folder.path());
        // Actions are found by their German object names, while their texts follow the stored
        // English language.
        QCOMPARE(w.form1->action(QStringLiteral("Einstellungen1"))->text(),
                 QStringLiteral("Preferences"));
        QCOMPARE(w.form2->windowTitle(), QStringLiteral("Preferences - User data"));
        QCOMPARE(w.form5->windowTitle(), QStringLiteral("Information - Version: 6.1"));

        w.form1->show();
        w.form1->action(QStringLiteral("Einstellungen1"))->trigger();
        QVERIFY(w.form2->isVisible());
        QVERIFY(!w.form2->isModal());
        w.form2->close();
        // Closing the settings dialog must leave the stored language line unchanged.
        QVERIFY(folder.read(QStringLiteral("ab.ini")).contains("language=English\r\n"));

        w.form1->action(QStringLiteral("Info1"))->trigger();
        QVERIFY(w.form5->isVisible());
        QVERIFY(!w.form5->isModal());
        // Showing either window must not raise any message box.
        QCOMPARE(dialogs.shown.size(), 0);
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because a Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
