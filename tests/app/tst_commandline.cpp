// The program's arguments: what runs without a display, what --help offers and
// how a batch operation reports success and failure.
#include "ProgramRun.h"
#include "app/BatchOperations.h"
#include "app/CommandLine.h"
#include "app/InstanceGuard.h"
#include "common/Exception.h"
#include "testsupport/AppFolder.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>

#include <stdexcept>
#include <vector>

using namespace kalvendo;
using namespace kalvendo::test;

namespace kalvendo {
// Gives the tests an exception of the program's own Exception kind, which
// batchFailurePrintsOneLine throws to compare its one-line message with that of a plain
// std::runtime_error.
KALVENDO_DECLARE_EXCEPTION(ETestBatchFailure, Exception)
} // namespace kalvendo

// QTest data columns and QFETCH need these enums registered as metatypes before they can hold
// CommandLine::Action and InstanceGuard::Role values.
Q_DECLARE_METATYPE(kalvendo::CommandLine::Action)
Q_DECLARE_METATYPE(kalvendo::InstanceGuard::Role)

namespace {

// Pairs a batch operation with the option that starts it, so a test can match what a build offers
// against what its registry holds.
struct OperationName {
    BatchOperation operation;
    const char* option;
};
// withoutDisplay_data and helpListsWhatWorks walk this table against the shipped registry, so an
// operation missing from this table goes unchecked by both.
const OperationName kOperations[] = {
    {BatchOperation::Export, "--export"}, {BatchOperation::Import, "--import"},
    {BatchOperation::Backup, "--backup"}, {BatchOperation::Restore, "--restore"},
    {BatchOperation::Pack, "--pack"},
};

// Records every batch call; `fail` decides what a call throws.
struct Calls {
    // One entry per handler call, in call order: the operation and a copy of the context it
    // received, kept by value in the pair.
    std::vector<std::pair<BatchOperation, BatchContext>> seen;
    // Left empty, a handler returns normally; when set, it runs after the call is recorded, so a
    // throwing call still shows up in seen.
    std::function<void()> fail;
};

// Each handler only records and then maybe fails; the lambdas hold calls by reference, so calls
// must outlive the registry and every run that uses it.
BatchRegistry registryOf(Calls& calls, std::initializer_list<BatchOperation> operations) {
    BatchRegistry registry;
    for (BatchOperation op : operations)
        registry.add(op, [&calls, op](const BatchContext& context) {
            // Recording comes before fail runs, which is why batchFailurePrintsOneLine still finds
            // exactly one call.
            calls.seen.emplace_back(op, context);
            if (calls.fail)
                calls.fail();
        });
    return registry;
}

// The exit code from runWithoutWindow together with the text written to its two streams.
struct Outcome {
    int code;
    QString out;
    QString err;
};

// Runs the command-line path inside this process with a test registry instead of the shipped one,
// so handlers, settings files and listening sockets set up here are seen by the run.
Outcome runInProcess(const BatchRegistry& registry, const QStringList& arguments) {
    CommandLine commandLine(registry);
    // parse takes the whole argument vector including the program name, so it is prepended here
    // and callers pass only what follows it.
    commandLine.parse(QStringList{QStringLiteral("kalvendo")} + arguments);
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The executable folder is fixed so batchRunsOnTheApplicationFolder can expect this exact path
    // back as exeDir.
    const int code = runWithoutWindow(commandLine, registry, QStringLiteral("/opt/kalvendo/bin"),
                                      outStream, errStream);
    return {code, out, err};
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shipped program, started with no display at all.
    void withoutDisplay_data() {
        // Each row gives the arguments after the program name plus the exact exit code, standard
        // output and standard error to expect.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Built from the compile-time KALVENDO_VERSION macro, so the expected line follows
        // whatever version the build carries.
        const QString version = QStringLiteral("kalvendo " KALVENDO_VERSION "\n");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << version
                                 << QString();
        QTest::newRow("short version")
            << QStringList{QStringLiteral("-v")} << 0 << version << QString();
        // Qt's own options, given with a separate value or with "=", must be neither rejected nor
        // in the way of --version.
        QTest::newRow("version with Qt's own options")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                           QStringLiteral("-style=fusion"), QStringLiteral("--version")}
            << 0 << version << QString();
        // Argument errors exit with code 2, print one line prefixed "kalvendo: " on standard error
        // and nothing on standard output.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                        << QStringLiteral("kalvendo: Unknown option 'bogus'.\n");
        // --appdir consumes "/tmp", leaving "extra" as a positional word that nothing here
        // accepts.
        QTest::newRow("stray argument")
            << QStringList{QStringLiteral("--appdir"), QStringLiteral("/tmp"),
                           QStringLiteral("extra")}
            << 2 << QString() << QStringLiteral("kalvendo: Unexpected argument 'extra'.\n");
        QTest::newRow("appdir without folder")
            << QStringList{QStringLiteral("--appdir")} << 2 << QString()
            << QStringLiteral("kalvendo: Missing value after '--appdir'.\n");
        // An operation that this build cannot run yet is not pretended.
        const BatchRegistry shipped = shippedBatchOperations();
        // A row is added only for an operation the shipped registry lacks; if the build ships all
        // five, this loop adds none.
        for (const OperationName& o : kOperations) {
            if (shipped.find(o.operation))
                continue;
            // The error names the option without its dashes: "--pack" gives "pack".
            const QString name = QLatin1String(o.option).mid(2);
            QTest::addRow("%s not offered", o.option)
                << QStringList{QLatin1String(o.option), QStringLiteral("x")} << 2 << QString()
                << QStringLiteral("kalvendo: Unknown option '%1'.\n").arg(name);
        }
    }
    // Starts the shipped program as a child process with no display; finished and NormalExit are
    // checked first so a hang or crash is not mistaken for wrong output.
    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const ProgramResult r = runProgram(arguments, environmentWithoutDisplay());
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        // QCOMPARE ends the row at its first mismatch, so comparing err first reports the
        // program's error message when a row fails.
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, out);
        QCOMPARE(r.code, code);
    }

    // --capi-info must run to exit code 0 without any display and print something mentioning CAPI.
    void capiInfoNeedsNoDisplay() {
        const ProgramResult r =
            runProgram({QStringLiteral("--capi-info")}, environmentWithoutDisplay());
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("CAPI")), qPrintable(r.out));
    }

    // With the router's call monitor switched on, --capi-info also says
    // whether it answers; switched off, it is not mentioned.
    void capiInfoReportsTheCallMonitor() {
        AppFolder folder;
        QTcpServer router;
        // listen without a port takes a free one; serverPort then feeds both the settings file and
        // the expected line.
        QVERIFY(router.listen(QHostAddress::LocalHost));
        const QByteArray port = QByteArray::number(router.serverPort());
        const QStringList args{QStringLiteral("--appdir"), folder.path(),
                               QStringLiteral("--capi-info")};
        const QString line = QStringLiteral("Call monitor 127.0.0.1:%1: ").arg(router.serverPort());

        // The settings file uses CRLF line ends and points an enabled call monitor at the listener
        // just opened.
        folder.write(QStringLiteral("ab.ini"),
                     "[callmonitor]\r\nenabled=1\r\nhost=127.0.0.1\r\nport=" + port + "\r\n");
        // While the server listens, the connection attempt succeeds and the line ends in
        // "reachable".
        Outcome o = runInProcess(BatchRegistry(), args);
        QCOMPARE(o.code, 0);
        QVERIFY2(o.out.contains(line + QStringLiteral("reachable\n")), qPrintable(o.out));

        // With the listener closed, the same settings give "not reachable (" followed by a reason
        // this test does not pin down.
        router.close();
        o = runInProcess(BatchRegistry(), args);
        QCOMPARE(o.code, 0);
        QVERIFY2(o.out.contains(line + QStringLiteral("not reachable (")), qPrintable(o.out));

        // With enabled=0 no call-monitor line appears at all, while the CAPI part is still
        // printed; the exit code is not checked in this run.
        folder.write(QStringLiteral("ab.ini"),
                     "[callmonitor]\r\nenabled=0\r\nhost=127.0.0.1\r\nport=" + port + "\r\n");
        o = runInProcess(BatchRegistry(), args);
        QVERIFY2(!o.out.contains(QStringLiteral("Call monitor")), qPrintable(o.out));
        QVERIFY2(o.out.contains(QStringLiteral("CAPI")), qPrintable(o.out));
    }

    // --help names every option that works, each with its description, and
    // no operation this build cannot run.
    void helpListsWhatWorks() {
        // --help on the shipped program exits 0 and writes nothing to standard error.
        const ProgramResult r = runProgram({QStringLiteral("--help")}, environmentWithoutDisplay());
        QVERIFY(r.finished);
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        // These options exist in every build; --appdir must be shown with its placeholder.
        for (const char* option : {"--help", "--version", "--appdir <DIR>", "--capi-info"})
            QVERIFY2(r.out.contains(QLatin1String(option)), option);
        const BatchRegistry shipped = shippedBatchOperations();
        // Each operation's option appears in the help exactly when the shipped registry holds that
        // operation.
        for (const OperationName& o : kOperations)
            QCOMPARE(r.out.contains(QLatin1String(o.option)), shipped.find(o.operation) != nullptr);
        // Every option line, one starting with two spaces and a dash, must after trimming still
        // contain a double space between option and description, so an option listed without a
        // description fails.
        for (const QString& line : r.out.split(u'\n')) {
            if (line.startsWith(QStringLiteral("  -")))
                QVERIFY2(line.trimmed().contains(QStringLiteral("  ")), qPrintable(line));
        }
    }

    // With only Export and Backup registered, the help shows their arguments, --report alongside
    // --export and [DIR] for backup's optional folder, and names no other operation.
    void helpOffersRegisteredOperations() {
        Calls calls;
        const BatchRegistry registry =
            registryOf(calls, {BatchOperation::Export, BatchOperation::Backup});
        const Outcome o = runInProcess(registry, {QStringLiteral("--help")});
        QCOMPARE(o.code, 0);
        for (const char* offered : {"--export <FILE>", "--report <N>", "--backup", "[DIR]"})
            QVERIFY2(o.out.contains(QLatin1String(offered)), offered);
        for (const char* absent : {"--import", "--restore", "--pack"})
            QVERIFY2(!o.out.contains(QLatin1String(absent)), absent);
        // Printing the help calls no handler.
        QVERIFY(calls.seen.empty());
    }

    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("detail"); // the error, or the operation's argument
        QTest::addColumn<int>("report");     // -1: none
        using A = CommandLine::Action;
        // Turns C strings into a QStringList; an empty list gives no arguments at all.
        const auto args = [](std::initializer_list<const char*> list) {
            QStringList l;
            for (const char* a : list)
                l << QString::fromUtf8(a);
            return l;
        };
        // No arguments at all means starting the window.
        QTest::newRow("no arguments") << args({}) << A::Window << QString() << -1;
        // Qt's options with their values, mixed with --appdir, still mean the window and leave no
        // stray argument behind.
        QTest::newRow("Qt's own options")
            << args({"-style", "fusion", "--platform", "xcb", "-reverse", "--appdir", "/a"})
            << A::Window << QString() << -1;
        // --backup without a folder is a batch run whose operationArgument is empty.
        QTest::newRow("backup into the settings' folder")
            << args({"--appdir", "/a", "--backup"}) << A::Batch << QString() << -1;
        QTest::newRow("backup into a given folder")
            << args({"--backup", "/b"}) << A::Batch << QStringLiteral("/b") << -1;
        // --backup takes at most one positional folder, so a second one is unexpected.
        QTest::newRow("backup with two folders")
            << args({"--backup", "/b", "/c"}) << A::Error
            << QStringLiteral("Unexpected argument '/c'.") << -1;
        // The number after --report is read as an integer; the rows below show 0 to 3 as the
        // accepted range.
        QTest::newRow("export with a report") << args({"--export", "a.pdf", "--report", "3"})
                                              << A::Batch << QStringLiteral("a.pdf") << 3;
        // 4, just above the range, and a non-number give the same message, and no report is kept.
        QTest::newRow("report out of range")
            << args({"--export", "a.pdf", "--report", "4"}) << A::Error
            << QStringLiteral("--report needs a report number from 0 to 3, not '4'.") << -1;
        QTest::newRow("report not a number")
            << args({"--export", "a.pdf", "--report", "x"}) << A::Error
            << QStringLiteral("--report needs a report number from 0 to 3, not 'x'.") << -1;
        // --report is refused without --export, even with a valid number.
        QTest::newRow("report alone")
            << args({"--report", "1"}) << A::Error
            << QStringLiteral("--report is only used with --export.") << -1;
        // An empty string after --export counts as a missing FILE.
        QTest::newRow("export without a name")
            << args({"--export", ""}) << A::Error << QStringLiteral("--export needs FILE.") << -1;
        // The error lists the conflicting options; in the next row --capi-info comes first
        // although given last, so the listed order does not follow argument order.
        QTest::newRow("two operations")
            << args({"--export", "a.csv", "--backup"}) << A::Error
            << QStringLiteral("--export, --backup: only one of these can run at a time.") << -1;
        QTest::newRow("diagnostics and an operation")
            << args({"--backup", "--capi-info"}) << A::Error
            << QStringLiteral("--capi-info, --backup: only one of these can run at a time.") << -1;
        // Import is not in this test's registry, so its option is unknown, just as with the
        // shipped program.
        QTest::newRow("unregistered operation") << args({"--import", "a.csv"}) << A::Error
                                                << QStringLiteral("Unknown option 'import'.") << -1;
        QTest::newRow("positional without backup")
            << args({"/b"}) << A::Error << QStringLiteral("Unexpected argument '/b'.") << -1;
        // --help wins even over two conflicting operations.
        QTest::newRow("help wins")
            << args({"--export", "a.csv", "--backup", "--help"}) << A::Help << QString() << -1;
        QTest::newRow("version") << args({"--appdir", "/a", "--version"}) << A::Version << QString()
                                 << -1;
        QTest::newRow("capi info") << args({"--capi-info"}) << A::CapiInfo << QString() << -1;
    }
    // Every row parses against the same registry of Export and Backup; no handler is run here.
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, detail);
        QFETCH(int, report);
        Calls calls;
        const BatchRegistry registry =
            registryOf(calls, {BatchOperation::Export, BatchOperation::Backup});
        CommandLine commandLine(registry);
        commandLine.parse(QStringList{QStringLiteral("kalvendo")} + arguments);
        QCOMPARE(commandLine.action(), action);
        // detail holds errorText for error rows and operationArgument for all others, which rows
        // like Window and Help expect to be empty.
        if (action == CommandLine::Action::Error)
            QCOMPARE(commandLine.errorText(), detail);
        else
            QCOMPARE(commandLine.operationArgument(), detail);
        // report is optional; value_or(-1) maps "none" to the column's -1.
        QCOMPARE(commandLine.report().value_or(-1), report);
    }

    // A vCard or CSV file named without an operation is imported by the window
    // (the desktop starts the program so for a file opened with it).
    void fileToOpen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file"); // empty: an error
        const auto args = [](std::initializer_list<const char*> list) {
            QStringList l;
            for (const char* a : list)
                l << QString::fromUtf8(a);
            return l;
        };
        QTest::newRow("vCard") << args({"/home/a/Kontakte.vcf"})
                               << QStringLiteral("/home/a/Kontakte.vcf");
        // A relative name is made absolute against the current directory, and the upper-case
        // extension is still accepted.
        QTest::newRow("CSV, upper case, relative")
            << args({"--appdir", "/a", "liste.CSV"})
            << QDir::current().absoluteFilePath(QStringLiteral("liste.CSV"));
        // Of the shown rows only .vcf and .csv are opened; any other file is an error and openFile
        // stays empty.
        QTest::newRow("another kind of file") << args({"/home/a/notiz.txt"}) << QString();
        QTest::newRow("two files") << args({"a.vcf", "b.vcf"}) << QString();
        // --import takes a.csv, which leaves b.vcf as a stray argument rather than a file to open.
        QTest::newRow("with an operation") << args({"--import", "a.csv", "b.vcf"}) << QString();
    }
    void fileToOpen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        Calls calls;
        // Only Import is registered, since opening a file in the window depends on it.
        const BatchRegistry registry = registryOf(calls, {BatchOperation::Import});
        CommandLine commandLine(registry);
        commandLine.parse(QStringList{QStringLiteral("kalvendo")} + arguments);
        // An empty file column means the row expects an error; otherwise the window starts with
        // that file to open.
        QCOMPARE(commandLine.action(),
                 file.isEmpty() ? CommandLine::Action::Error : CommandLine::Action::Window);
        QCOMPARE(commandLine.openFile(), file);
        // Without the import there is nothing to open a file with.
        const BatchRegistry exportOnly = registryOf(calls, {BatchOperation::Export});
        CommandLine without(exportOnly);
        without.parse(QStringList{QStringLiteral("kalvendo")} + arguments);
        QCOMPARE(without.openFile(), QString());
    }

    // A batch operation gets the resolved folder and its argument; success
    // prints nothing.
    void batchRunsOnTheApplicationFolder() {
        // The folder path ends in a slash; it is passed without one, and the context must hold it
        // with the slash, so the run normalises the path it is given.
        AppFolder folder;
        Calls calls;
        // Two operations are registered, but only the one named on the command line may run.
        const BatchRegistry registry =
            registryOf(calls, {BatchOperation::Export, BatchOperation::Restore});
        const QString appDirWithoutSlash = folder.path().chopped(1);
        const Outcome o = runInProcess(registry, {QStringLiteral("--appdir"), appDirWithoutSlash,
                                                  QStringLiteral("--restore"),
                                                  QStringLiteral("/backups/01022024")});
        // Success writes nothing to either stream and exits 0.
        QCOMPARE(o.err, QString());
        QCOMPARE(o.out, QString());
        QCOMPARE(o.code, 0);
        QCOMPARE(calls.seen.size(), size_t(1));
        QCOMPARE(calls.seen[0].first, BatchOperation::Restore);
        const BatchContext& context = calls.seen[0].second;
        QCOMPARE(context.applicationPath, folder.path());
        QCOMPARE(context.argument, QStringLiteral("/backups/01022024"));
        QCOMPARE(context.exeDir, QStringLiteral("/opt/kalvendo/bin"));
        // No --report was given, so the context holds no report.
        QVERIFY(!context.report);
        // The folder is free again afterwards.
        QCOMPARE(InstanceGuard::holderOf(folder.path()), InstanceGuard::Holder::None);
    }

    // Kind 0 throws the program's own exception, kind 1 a std::runtime_error; each must end in one
    // line "kalvendo: " plus its message.
    void batchFailurePrintsOneLine_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("program error")
            << 0 << QStringLiteral("kalvendo: Die Datei x.csv enthält keine Adressen.\n");
        QTest::newRow("other error") << 1 << QStringLiteral("kalvendo: disk full\n");
    }
    void batchFailurePrintsOneLine() {
        QFETCH(int, kind);
        QFETCH(QString, line);
        AppFolder folder;
        Calls calls;
        // Runs inside the handler after the call is recorded and picks the exception from the
        // captured kind.
        calls.fail = [kind]() {
            if (kind == 0)
                throw ETestBatchFailure(QStringLiteral("Die Datei x.csv enthält keine Adressen."));
            throw std::runtime_error("disk full");
        };
        const BatchRegistry registry = registryOf(calls, {BatchOperation::Export});
        const Outcome o =
            runInProcess(registry, {QStringLiteral("--appdir"), folder.path(),
                                    QStringLiteral("--export"), QStringLiteral("x.csv")});
        // A failed operation exits with 1, unlike argument errors, which exit with 2.
        QCOMPARE(o.code, 1);
        QCOMPARE(o.err, line);
        QCOMPARE(o.out, QString());
        // The operation ran once and was not repeated after failing.
        QCOMPARE(calls.seen.size(), size_t(1));
    }

    // A folder held by a running window (or another operation) is left alone.
    void batchRefusedOnHeldFolder_data() {
        QTest::addColumn<InstanceGuard::Role>("holder");
        QTest::addColumn<QString>("message");
        QTest::newRow("window") << InstanceGuard::Role::Window
                                << QStringLiteral("is open in a running Kalvendo window");
        QTest::newRow("operation") << InstanceGuard::Role::Batch
                                   << QStringLiteral("another Kalvendo operation is running");
    }
    void batchRefusedOnHeldFolder() {
        QFETCH(InstanceGuard::Role, holder);
        QFETCH(QString, message);
        AppFolder folder;
        // This process claims the folder with the row's role before the program is run on it.
        InstanceGuard running(folder.path());
        // claim reports who held the folder before; None means this claim took it.
        QCOMPARE(running.claim(holder), InstanceGuard::Holder::None);
        // Counts activation requests, which a refused batch run must not send to the holder.
        QSignalSpy activations(&running, &InstanceGuard::activationRequested);
        Calls calls;
        const BatchRegistry registry = registryOf(calls, {BatchOperation::Backup});
        const Outcome o = runInProcess(
            registry, {QStringLiteral("--appdir"), folder.path(), QStringLiteral("--backup")});
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.startsWith(QStringLiteral("kalvendo: ")), qPrintable(o.err));
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        QVERIFY2(o.err.contains(folder.path()), qPrintable(o.err));
        // A single newline means the whole refusal is one line.
        QCOMPARE(o.err.count(u'\n'), 1);
        QVERIFY(calls.seen.empty());
        // Delivers any queued signal first, so a count of zero means no activation request
        // arrived.
        QCoreApplication::processEvents();
        QCOMPARE(activations.count(), 0);
    }
};

// Runs the tests under a QCoreApplication, since this file opens no windows in its own process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
