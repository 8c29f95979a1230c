/*
 * Parses the program's command line and runs whatever does not need the main window. A
 * BatchRegistry maps each batch operation to its function, and CommandLine offers only the options
 * of registered operations, so one table drives both the help and the parse. parse() removes Qt's
 * own window-system options, then settles on one action: help, version, CAPI diagnostics, a batch
 * operation, opening the window (perhaps with a file to import), or an error with its text.
 * runWithoutWindow carries out that action on the given out and err streams and returns the exit
 * code. For a batch run, it first claims the instance guard for the application folder and seeds
 * the shared folder.
 */
#include "app/CommandLine.h"

#include "app/ApplicationFolder.h"
#include "app/InstanceGuard.h"
#include "callerid/CallMonitorClient.h"
#include "capi/CapiInfo.h"
#include "common/AppPaths.h"
#include "common/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <array>

namespace kalvendo {

void BatchRegistry::add(BatchOperation operation, BatchFunction run) {
    // Adding the same operation again replaces the earlier function.
    m_operations[operation] = std::move(run);
}

const BatchFunction* BatchRegistry::find(BatchOperation operation) const {
    const auto it = m_operations.find(operation);
    // The pointer points into the map and stays valid while the registry lives; a later add for
    // the same operation changes the function it points to.
    return it == m_operations.end() ? nullptr : &it->second;
}

namespace {

struct OperationOption {
    BatchOperation operation;
    const char* name;
    const char* valueName; // nullptr: no value, or an optional one after the option
    const char* description;
};

// The files a start may be given to import: those the desktop opens with the
// program (vCard and CSV), by the extension the import goes by.
bool isImportFileName(const QString& argument) {
    // suffix() is the text after the last dot, so "list.backup.CSV" counts, while a bare "vcf"
    // with no dot does not.
    const QString suffix = QFileInfo(argument).suffix();
    return suffix.compare(u"vcf", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"csv", Qt::CaseInsensitive) == 0;
}

// How each operation appears on the command line. An entry is offered only
// once its operation is registered.
constexpr std::array<OperationOption, 5> kOperationOptions{{
    {BatchOperation::Export, "export", "FILE",
     "Export the address table to FILE (the format follows the extension) and exit."},
    {BatchOperation::Import, "import", "FILE",
     "Import the addresses in FILE (CSV or vCard) and exit."},
    {BatchOperation::Backup, "backup", nullptr,
     "Back up the data folder into a dated folder below DIR (default: the backup folder "
     "from the settings) and exit."},
    {BatchOperation::Restore, "restore", "DIR",
     "Restore the address table from the backup in DIR and exit."},
    {BatchOperation::Pack, "pack", "FILE.CAB",
     "Pack the data files into the cabinet file FILE.CAB and exit."},
}};

// The --report option exists only when export is registered; kLastReport is the highest report
// number it accepts.
const QString kReport = QStringLiteral("report");
constexpr int kLastReport = 3;

// Qt's own window-system options, which QApplication takes out of the
// arguments itself; `takesValue` when the next argument belongs to them.
struct QtOption {
    const char* name;
    bool takesValue;
};
// The names are listed without dashes; withoutQtOptions accepts them after one dash or two.
constexpr std::array<QtOption, 24> kQtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"ncols", true},
    {"im", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"cmap", false},
}};

QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // The program name at index 0, any argument that is not an option, and a bare "--" are
        // kept as they are.
        if (i == 0 || !arg.startsWith(u'-') || arg == QStringLiteral("--")) {
            kept << arg;
            continue;
        }
        // "-style" and "--style" name the same option.
        QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        const bool inlineValue = name.contains(u'=');
        // For "--platform=offscreen" the name is "platform", and because the value is inline, the
        // next argument is kept.
        name = name.section(u'=', 0, 0);
        // The QML debugger option is always dropped, and it never takes the next argument with it.
        if (name == QStringLiteral("qmljsdebugger"))
            continue;
        bool qt = false;
        for (const QtOption& o : kQtOptions) {
            if (name == QLatin1String(o.name)) {
                qt = true;
                // For "-style fusion" the index also steps past "fusion", so both words leave the
                // list.
                if (o.takesValue && !inlineValue)
                    ++i;
                break;
            }
        }
        // Unknown options stay in the list, so QCommandLineParser reports them.
        if (!qt)
            kept << arg;
    }
    return kept;
}

QString dashed(const OperationOption& o) {
    return QStringLiteral("--") + QLatin1String(o.name);
}

} // namespace

CommandLine::CommandLine(const BatchRegistry& registry) : m_registry(registry) {
    m_parser.setApplicationDescription(QStringLiteral("Kalvendo address book"));
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                          QStringLiteral("Show this help and exit.")));
    m_parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                          QStringLiteral("Print the version and exit.")));
    m_parser.addOption(QCommandLineOption(QStringLiteral("appdir"),
                                          QStringLiteral("Use DIR as the application folder."),
                                          QStringLiteral("DIR")));
    m_parser.addOption(QCommandLineOption(
        QStringLiteral("capi-info"),
        QStringLiteral("Print the state of the CAPI 2.0 driver and its version, then exit.")));
    for (const OperationOption& o : kOperationOptions) {
        // Options of unregistered operations are never added, so they neither show in the help nor
        // parse; using one is an unknown-option error.
        if (!m_registry.find(o.operation))
            continue;
        QCommandLineOption option(QLatin1String(o.name), QLatin1String(o.description));
        if (o.valueName)
            option.setValueName(QLatin1String(o.valueName));
        m_parser.addOption(option);
        // --report and the two positional arguments belong to their operation, so each exists only
        // when that operation is registered.
        if (o.operation == BatchOperation::Export)
            m_parser.addOption(QCommandLineOption(
                kReport,
                QStringLiteral("With --export to PDF: use report N (0 to 3) instead of the "
                               "one chosen in the settings."),
                QStringLiteral("N")));
        if (o.operation == BatchOperation::Backup)
            m_parser.addPositionalArgument(QStringLiteral("DIR"),
                                           QStringLiteral("With --backup: the folder to back "
                                                          "up into."),
                                           QStringLiteral("[DIR]"));
        if (o.operation == BatchOperation::Import)
            m_parser.addPositionalArgument(
                QStringLiteral("FILE"),
                QStringLiteral("Without an operation: a vCard (.vcf) or CSV (.csv) file to "
                               "import when the window opens."),
                QStringLiteral("[FILE]"));
    }
}

void CommandLine::parse(const QStringList& arguments) {
    const auto fail = [this](const QString& message) {
        m_action = Action::Error;
        m_error = message;
    };
    // Parsing the reduced list keeps Qt's options from being rejected as unknown.
    if (!m_parser.parse(withoutQtOptions(arguments)))
        return fail(m_parser.errorText());
    // Help and version win over everything else on the line, even over errors that the later
    // checks would find.
    if (m_parser.isSet(QStringLiteral("help"))) {
        m_action = Action::Help;
        return;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        m_action = Action::Version;
        return;
    }
    m_appDir = m_parser.value(QStringLiteral("appdir"));
    // value() alone cannot tell an absent --appdir from an empty one, hence the isSet check.
    if (m_parser.isSet(QStringLiteral("appdir")) && m_appDir.isEmpty())
        return fail(QStringLiteral("--appdir needs a folder."));

    QStringList chosen;
    const OperationOption* operation = nullptr;
    // --capi-info counts in the one-at-a-time check although it is not a batch operation:
    // "--capi-info --pack x.cab" fails and names both options.
    if (m_parser.isSet(QStringLiteral("capi-info")))
        chosen << QStringLiteral("--capi-info");
    for (const OperationOption& o : kOperationOptions) {
        if (m_registry.find(o.operation) && m_parser.isSet(QLatin1String(o.name))) {
            chosen << dashed(o);
            operation = &o;
        }
    }
    if (chosen.size() > 1)
        return fail(chosen.join(QStringLiteral(", ")) +
                    QStringLiteral(": only one of these can run at a time."));

    QStringList positional = m_parser.positionalArguments();
    // Backup takes its optional folder as a positional argument because its option has no value.
    if (operation && operation->operation == BatchOperation::Backup && !positional.isEmpty())
        m_argument = positional.takeFirst();
    // A lone .vcf or .csv argument with no option becomes the file to open, made absolute against
    // the current folder now.
    if (!operation && chosen.isEmpty() && positional.size() == 1 &&
        m_registry.find(BatchOperation::Import) && isImportFileName(positional.first()))
        m_openFile = QFileInfo(positional.takeFirst()).absoluteFilePath();
    // Anything left over, such as a second file or a file given after an operation, is an error.
    if (!positional.isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(positional.first()));

    const bool exporting = operation && operation->operation == BatchOperation::Export;
    // This check also runs for --capi-info, so "--capi-info --report 1" fails; "--report 4" and
    // "--report x" fail the range check.
    if (m_registry.find(BatchOperation::Export) && m_parser.isSet(kReport)) {
        if (!exporting)
            return fail(QStringLiteral("--report is only used with --export."));
        bool ok = false;
        const int n = m_parser.value(kReport).toInt(&ok);
        if (!ok || n < 0 || n > kLastReport)
            return fail(QStringLiteral("--report needs a report number from 0 to %1, not '%2'.")
                            .arg(kLastReport)
                            .arg(m_parser.value(kReport)));
        m_report = n;
    }

    // CAPI info is chosen only after the argument checks, so stray arguments still make it fail.
    if (m_parser.isSet(QStringLiteral("capi-info"))) {
        m_action = Action::CapiInfo;
        return;
    }
    if (!operation) {
        m_action = Action::Window;
        return;
    }
    // Only operations with a value name read their option's value; for backup, m_argument keeps
    // the positional folder or stays empty.
    if (operation->valueName) {
        m_argument = m_parser.value(QLatin1String(operation->name));
        // This is reached for an explicitly empty value such as "--export="; a missing value is
        // already a parse error.
        if (m_argument.isEmpty())
            return fail(dashed(*operation) +
                        QStringLiteral(" needs %1.").arg(QLatin1String(operation->valueName)));
    }
    m_operation = operation->operation;
    m_action = Action::Batch;
}

QString CommandLine::helpText() const {
    return m_parser.helpText();
}

QString versionText() {
    return QStringLiteral("kalvendo ") + QStringLiteral(KALVENDO_VERSION);
}

void seedSharedFolder(const QString& applicationPath, const QString& exeDir,
                      const QString& appDirArg, QTextStream& err) {
    // A per-machine installation starts with the shipped defaults.
    if (!appDirArg.isEmpty() || applicationPath != sharedApplicationFolder())
        return;
    try {
        seedApplicationFolder(applicationPath, installedDefaultsFolder(exeDir));
    } catch (const std::exception& e) {
        // A failed seed is reported on err, and the caller still goes on.
        err << "kalvendo: " << QString::fromLocal8Bit(e.what()) << '\n';
        err.flush();
    }
}

namespace {

// Runs the registered function only once this process holds the instance guard for its application
// folder; if another process holds it, the run is refused with that holder's text.
int runBatch(const CommandLine& commandLine, const BatchRegistry& registry, const QString& exeDir,
             QTextStream& err) {
    const auto failure = [&err](const QString& message) {
        err << "kalvendo: " << message << '\n';
        err.flush();
        return ExitFailure;
    };
    const BatchFunction* run = registry.find(commandLine.operation());
    if (!run)
        return failure(QStringLiteral("this operation is not available."));

    BatchContext context;
    context.exeDir = exeDir;
    context.applicationPath = getApplicationPath(exeDir, commandLine.appDir());
    context.argument = commandLine.operationArgument();
    context.report = commandLine.report();

    InstanceGuard guard(context.applicationPath);
    const InstanceGuard::Holder holder = guard.claim(InstanceGuard::Role::Batch);
    if (holder != InstanceGuard::Holder::None)
        return failure(InstanceGuard::refusalText(holder, context.applicationPath));
    // Seeding happens only after the claim has succeeded.
    seedSharedFolder(context.applicationPath, exeDir, commandLine.appDir(), err);

    // The program's Exception and standard exceptions both become a message on err and
    // ExitFailure.
    try {
        (*run)(context);
    } catch (const Exception& e) {
        return failure(e.message());
    } catch (const std::exception& e) {
        return failure(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

} // namespace

int runWithoutWindow(const CommandLine& commandLine, const BatchRegistry& registry,
                     const QString& exeDir, QTextStream& out, QTextStream& err) {
    switch (commandLine.action()) {
    case CommandLine::Action::Help:
        out << commandLine.helpText();
        out.flush();
        return 0;
    case CommandLine::Action::Version:
        out << versionText() << '\n';
        out.flush();
        return 0;
    case CommandLine::Action::CapiInfo: {
        // The CAPI check's status becomes the exit code; the call monitor diagnostics are printed
        // after it either way, from the preferences of the chosen application folder.
        const int status = printCapiDiagnostics(out);
        printCallMonitorDiagnostics(
            out, AppPaths(getApplicationPath(exeDir, commandLine.appDir())).preferences());
        return status;
    }
    case CommandLine::Action::Batch:
        return runBatch(commandLine, registry, exeDir, err);
    case CommandLine::Action::Error:
        err << "kalvendo: " << commandLine.errorText() << '\n';
        err.flush();
        return ExitUsage;
    case CommandLine::Action::Window:
        break;
    }
    // Reached for the Window action, which this function refuses with ExitFailure, since opening
    // the window is left to its caller.
    err << "kalvendo: the window cannot start from here.\n";
    err.flush();
    return ExitFailure;
}

} // namespace kalvendo
