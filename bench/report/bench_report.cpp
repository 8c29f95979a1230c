// Times the report engine over generated records (10,000 unless given): the
// PDF of Report1 and the print command up to its first page on screen, each
// beside only reading the same rows from the table, measured in the same run.
//
//   bench_report [records]

#include "BenchSupport.h"
#include "addressbook/AddressStore.h"
#include "addressbook/AddressTable.h"
#include "addressbook/Fields.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "lang/Multilanguage.h"
#include "lang/Scripts.h"
#include "output/report/PdfExport.h"
#include "output/report/ReportLayout.h"
#include "output/report/ReportRows.h"
#include "output/report/ReportSystem.h"
#include "output/ui/ReportController.h"
#include "output/ui/TForm4.h"
#include "settings/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kalvendo;
using namespace kalvendo::bench;

namespace {

// An open table of the folder, in name order, as the main window has it.
std::unique_ptr<AddressTable> openTable(const QString& data) {
    // The NAME index is set before open, so the rows come in name order from the start.
    auto table = std::make_unique<AddressTable>();
    table->connectFolder(data);
    table->setIndexName(QStringLiteral("NAME"));
    table->open();
    return table;
}

} // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is built, and only when the caller set none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric or zero count becomes 1 record; with no argument, 10,000 are used.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    const QString appPath = dir.path() + u'/';
    // The data folder is daten under the application path, the same folder that receives the
    // report project and the table.
    const QString data = appPath + QStringLiteral("daten");
    QDir().mkpath(data);
    // The project file is copied from the folder given by KALVENDO_DEFAULTS, so the report
    // definitions are in the data folder before the project is opened.
    QFile::copy(QStringLiteral(KALVENDO_DEFAULTS "/daten/velmora.rav"),
                data + QStringLiteral("/velmora.rav"));
    {
        // The IniFile is scoped so it ends before the store and the report code touch the folder.
        IniFile ab(AppPaths(appPath).preferences());
        writePref(ab, prefs::key::exportPrint, 1);
    }
    AddressStore::createTable(data);
    {
        QRandomGenerator rng(2009);
        std::vector<Record> records;
        records.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            records.push_back(bench::generatedRecord(rng, i));
        AddressStore store;
        store.open(data);
        store.insertRecords(records);
    }
    std::printf("%d records, Report1\n", count);

    // The language object needs its script, its language and Loaded before GetString is used
    // through strings.
    TMultilanguage lng(nullptr, QStringLiteral("lng"));
    lng.setScript(scriptForm1());
    lng.setLanguage(QStringLiteral("German"));
    lng.Loaded();
    const NamedStrings strings = [&](const QString& key) { return lng.GetString(key); };
    RvProject project;
    project.ProjectFile = reportProjectPath(appPath);
    project.Open();
    // The report variables are set on the project before Report1 is looked up and laid out.
    setravevariablen(project, 1, strings);
    // Report1 must exist in the project: the result of findReport is dereferenced without a test.
    const ReportDefinition& def = *project.findReport(QStringLiteral("Report1"));

    // Baseline: only reading the report's fields of every row, from a table
    // freshly opened (nothing cached), as a report run does.
    double plain = 1e30;
    // Three fresh opens each give one timing, and the smallest is kept. The starting value of 1e30
    // makes the first result win.
    for (int i = 0; i < 3; ++i) {
        auto table = openTable(data);
        plain = std::min(plain, timeMs([&]() {
                             qsizetype chars = 0;
                             // The sizes of every row's values in the report's columns are summed
                             // so the reads cannot be skipped.
                             const AddressTableRows rows(*table);
                             for (int r = 0; r < rows.rowCount(); ++r)
                                 for (const ReportColumn& c : def.columns)
                                     chars += rows.value(r, c.field).size();
                             if (chars == 0)
                                 std::fprintf(stderr, "no data read\n");
                         }));
    }

    int pages = 0;
    double layout = 1e30;
    double pdf = 1e30;
    const QString pdfFile = dir.filePath(QStringLiteral("liste.pdf"));
    // Two runs each lay out the report and write the PDF. layout keeps the best layout alone, pdf
    // the best layout plus write, and pages comes from the last run.
    for (int i = 0; i < 2; ++i) {
        auto table = openTable(data);
        const AddressTableRows rows(*table);
        std::optional<ReportDocument> doc;
        // The optional is filled by layoutReport and read by writeReportPdf, so the layout step
        // must run first.
        const double tLayout = timeMs([&]() { doc = layoutReport(def, project.params(), rows); });
        const double tWrite = timeMs([&]() { writeReportPdf(*doc, pdfFile, PdfInfo()); });
        layout = std::min(layout, tLayout);
        pdf = std::min(pdf, tLayout + tWrite);
        pages = doc->pageCount();
    }
    printRatio("lay out the pages", layout, "reading the rows", plain);
    printRatio("PDF (lay out, draw, write)", pdf, "reading the rows", plain);
    std::printf("%d pages, %lld KB PDF; target under 5 s: %s\n", pages,
                QFileInfo(pdfFile).size() / 1024, pdf < 5000 ? "met" : "NOT met");

    // The print command up to the preview's first page on screen.
    double firstPage = 1e30;
    for (int i = 0; i < 2; ++i) {
        auto table = openTable(data);
        QWidget window;
        ReportController controller(table.get(), &lng, appPath, &window);
        QElapsedTimer clock;
        double shown = -1;
        QTimer poll;
        // The timer fires every millisecond, but only while an event loop runs. The figure depends
        // on ToolButton9Click showing the preview as a modal form whose loop runs the timer.
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            auto* form = qobject_cast<TForm4*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible())
                return;
            poll.stop();
            (void)form->RvRenderPreview()->grab(); // the first page painted
            shown = clock.nsecsElapsed() / 1e6;
            form->close();
        });
        poll.start();
        clock.start();
        controller.ToolButton9Click();
        // If the timer never saw a visible TForm4, shown is still -1 and the run ends with 1
        // rather than report a time.
        if (shown < 0) {
            std::fprintf(stderr, "the preview did not open\n");
            return 1;
        }
        firstPage = std::min(firstPage, shown);
    }
    printRatio("print command to the first page shown", firstPage, "reading the rows", plain);
    // The first-page target is judged on the best of the two runs.
    std::printf("first page target under 1 s: %s\n", firstPage < 1000 ? "met" : "NOT met");
    return 0;
}
