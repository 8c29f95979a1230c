/*
 * Starts the program in one of two ways after parsing the command line against the shipped batch
 * operations. Non-window actions run headless under a core application, or an offscreen GUI
 * application for exports, and return runWithoutWindow's result as the exit code. The window path
 * resolves the application folder and claims the single-instance guard, quitting if another
 * process holds it. It then seeds the shared folder, creates the windows and routes the guard's
 * activation and open requests to the main window before it enters the event loop.
 */
#include "app/ApplicationFolder.h"
#include "app/BatchOperations.h"
#include "app/CommandLine.h"
#include "app/InstanceGuard.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "app/WindowActivation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kalvendo;

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    const BatchRegistry batchOperations = shippedBatchOperations();
    CommandLine commandLine(batchOperations);
    commandLine.parse(argumentList(argc, argv));

    QTextStream err(stderr);
    // Everything but the window runs without a display.
    if (commandLine.action() != CommandLine::Action::Window) {
        // An export may end in a PDF (by its extension or by ab.ini), which
        // needs fonts: the offscreen platform gives them without a display.
        std::unique_ptr<QCoreApplication> core;
        if (commandLine.action() == CommandLine::Action::Batch &&
            commandLine.operation() == BatchOperation::Export) {
            // Set before the application object exists, because the platform plugin is chosen
            // while that object is constructed.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Either kind sits in the same unique_ptr to QCoreApplication and stays alive until
            // runWithoutWindow below has returned.
            core = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            core = std::make_unique<QCoreApplication>(argc, argv);
        }
        QTextStream out(stdout);
        return runWithoutWindow(commandLine, batchOperations,
                                QCoreApplication::applicationDirPath(), out, err);
    }

    KalvendoApplication app(argc, argv);
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString appPath = getApplicationPath(exeDir, commandLine.appDir());

    InstanceGuard guard(appPath);
    const QString openFile = commandLine.openFile();
    switch (const InstanceGuard::Holder holder =
                guard.claim(InstanceGuard::Role::Window, openFile)) {
    case InstanceGuard::Holder::None:
        break;
    case InstanceGuard::Holder::Window:
        // The running window has come to the front instead.
        return 0;
    case InstanceGuard::Holder::Batch:
    case InstanceGuard::Holder::Unresponsive:
        // Another process holds the folder as a batch run or has stopped answering, so the window
        // does not start beside it.
        err << "kalvendo: " << InstanceGuard::refusalText(holder, appPath) << '\n';
        return ExitFailure;
    }
    seedSharedFolder(appPath, exeDir, commandLine.appDir(), err);

    ProgramWindows windows = createWindows(exeDir, commandLine.appDir());
    TForm1* mainWindow = windows.form1.get();
    // With the main window as context, these connections go away when the window is destroyed.
    QObject::connect(&guard, &InstanceGuard::activationRequested, mainWindow,
                     [mainWindow]() { bringToFront(mainWindow); });
    QObject::connect(&guard, &InstanceGuard::openRequested, mainWindow,
                     [mainWindow](const QString& file) { mainWindow->openFile(file); });
    mainWindow->show();
    // Deferred by a zero timer so that the file opens once the event loop runs and the window has
    // been shown.
    if (!openFile.isEmpty())
        QTimer::singleShot(0, mainWindow,
                           [mainWindow, openFile]() { mainWindow->openFile(openFile); });
    return app.exec();
}
