// One Kalvendo per application folder: a second window start brings the
// running window to the front, a crashed instance does not block the next one.
#include "ProgramRun.h"
#include "app/InstanceGuard.h"
#include "testsupport/AppFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kalvendo;
using namespace kalvendo::test;

class TestInstanceGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // serverName must give one key for one folder however the path is spelled, and different keys
    // for different folders.
    void oneKeyPerFolder() {
        AppFolder folder;
        AppFolder other;
        const QString key = InstanceGuard::serverName(folder.path());
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(folder.path().chopped(1), link));
        QCOMPARE(InstanceGuard::serverName(folder.path().chopped(1)), key);
        // "daten/.." leads back to the folder itself, so it must give the same key.
        QCOMPARE(InstanceGuard::serverName(folder.path() + QStringLiteral("daten/..")), key);
        QCOMPARE(InstanceGuard::serverName(link + u'/'), key);
        QVERIFY(InstanceGuard::serverName(other.path()) != key);

        InstanceGuard first(folder.path());
        InstanceGuard second(other.path());
        // Guards on two different folders both win their claims; one folder's claim does not block
        // another.
        QCOMPARE(first.claim(InstanceGuard::Role::Window), InstanceGuard::Holder::None);
        QCOMPARE(second.claim(InstanceGuard::Role::Window), InstanceGuard::Holder::None);
        // Asking through the link finds the first guard's window, as both paths give the same key.
        QCOMPARE(InstanceGuard::holderOf(link), InstanceGuard::Holder::Window);
        QCOMPARE(InstanceGuard::holderOf(other.path()), InstanceGuard::Holder::Window);
    }

    // The program's second start finds the running window and leaves.
    void secondStartActivatesTheRunningWindow() {
        AppFolder folder;
        InstanceGuard running(folder.path());
        QCOMPARE(running.claim(InstanceGuard::Role::Window), InstanceGuard::Holder::None);
        QSignalSpy activations(&running, &InstanceGuard::activationRequested);
        const ProgramResult r = runProgram({QStringLiteral("--appdir"), folder.path().chopped(1)},
                                           offscreenEnvironment());
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(!r.err.contains(QStringLiteral("kalvendo:")), qPrintable(r.err));
        QCOMPARE(r.code, 0);
        // QTRY waits because the request arrives over a local connection handled by this event
        // loop, possibly after the child has exited.
        QTRY_COMPARE(activations.count(), 1);
        // Asking who holds the folder does not activate anything.
        QCOMPARE(InstanceGuard::holderOf(folder.path()), InstanceGuard::Holder::Window);
        // Processing events again catches any late request; the count must stay 1.
        QCoreApplication::processEvents();
        QCOMPARE(activations.count(), 1);
    }

    // A start given a file (opened from the desktop) hands it to the running
    // window, which imports it there.
    void secondStartPassesItsFileOn() {
        AppFolder folder;
        InstanceGuard running(folder.path());
        QCOMPARE(running.claim(InstanceGuard::Role::Window), InstanceGuard::Holder::None);
        QSignalSpy opened(&running, &InstanceGuard::openRequested);
        QSignalSpy activations(&running, &InstanceGuard::activationRequested);
        // The name holds a space, a non-ASCII letter and "%20", so the path must reach the window
        // byte for byte, not decoded as a URL.
        const QString file = folder.path() + QStringLiteral("Kontakte Müller %20.vcf");
        const ProgramResult r = runProgram(
            {QStringLiteral("--appdir"), folder.path().chopped(1), file}, offscreenEnvironment());
        QVERIFY(r.finished);
        QCOMPARE(r.code, 0);
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(opened.count(), 1);
        // The first emission's first argument is the file path, unchanged.
        QCOMPARE(opened.first().first().toString(), file);
    }

    void windowStartRefused_data() {
        QTest::addColumn<bool>("answering");
        QTest::addColumn<QString>("message");
        QTest::newRow("operation running")
            << true
            << QStringLiteral("kalvendo: another Kalvendo operation is running on the "
                              "application folder %1.\n");
        QTest::newRow("holder does not answer")
            << false
            << QStringLiteral("kalvendo: a running Kalvendo holds the application folder %1 "
                              "but does not answer.\n");
    }
    void windowStartRefused() {
        QFETCH(bool, answering);
        QFETCH(QString, message);
        AppFolder folder;
        InstanceGuard operation(folder.path());
        // A listener that accepts connections but never replies: this thread
        // is blocked while the program runs.
        QLocalServer silent;
        // The answering row claims as a batch operation, so the guard can reply with its role; the
        // other row only occupies the same server name with a listener that accepts connections
        // but never replies.
        if (answering)
            QCOMPARE(operation.claim(InstanceGuard::Role::Batch), InstanceGuard::Holder::None);
        else
            QVERIFY(silent.listen(InstanceGuard::serverName(folder.path())));
        const ProgramResult r =
            runProgram({QStringLiteral("--appdir"), folder.path()}, offscreenEnvironment());
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        // Only the end of standard error is compared, with the folder path filled in exactly as
        // given on the command line.
        QVERIFY2(r.err.endsWith(message.arg(folder.path())), qPrintable(r.err));
        QCOMPARE(r.code, 1);
    }

    // Two real programs; the first is then killed and leaves its socket file
    // behind, which must not keep the next start off.
    void runningProgramComesToFrontAndACrashDoesNotBlock() {
        AppFolder folder;
        QProcessEnvironment env = offscreenEnvironment();
        // Enables info logging in this category so the first program reports on standard error
        // when it brings its window to the front.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("kalvendo.instance.info=true"));
        QProcess first;
        startProgram(first, {QStringLiteral("--appdir"), folder.path()}, env);
        // Waits up to 60 seconds for the first program to claim the folder as a window.
        QTRY_COMPARE_WITH_TIMEOUT(InstanceGuard::holderOf(folder.path()),
                                  InstanceGuard::Holder::Window, 60000);

        const ProgramResult second =
            runProgram({QStringLiteral("--appdir"), folder.path()}, offscreenEnvironment());
        QVERIFY(second.finished);
        QCOMPARE(second.code, 0);
        QByteArray firstErr;
        // readAllStandardError returns only new data, so output is added to firstErr until the
        // line appears or 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            (firstErr += first.readAllStandardError()).contains("brought the window to the front"),
            10000);
        // Being brought to the front does not end the first program.
        QCOMPARE(first.state(), QProcess::Running);

        // A kill leaves no chance to clean up; the socket file is still there, yet holderOf must
        // find no holder, since nothing listens on it.
        first.kill();
        QVERIFY(first.waitForFinished());
        const QString socketFile = InstanceGuard::serverName(folder.path());
        QVERIFY(QFileInfo::exists(socketFile));
        QCOMPARE(InstanceGuard::holderOf(folder.path()), InstanceGuard::Holder::None);

        QProcess third;
        // Despite the leftover socket file, a new program must be able to claim the folder as a
        // window.
        startProgram(third, {QStringLiteral("--appdir"), folder.path()}, env);
        QTRY_COMPARE_WITH_TIMEOUT(InstanceGuard::holderOf(folder.path()),
                                  InstanceGuard::Holder::Window, 60000);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished());
        // The third program is killed too, so its socket file is removed here by hand.
        QLocalServer::removeServer(socketFile);
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
