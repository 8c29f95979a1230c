// Times the backup of a table of generated records beside a plain `cp` of its
// two files, and the packing of a data folder of about 50 MB beside
// `gcab -c -z` on the same six files, in the same run.
//
//   bench_maintenance [records] [megabytes]

#include "BenchSupport.h"
#include "addressbook/AddressStore.h"
#include "addressbook/Fields.h"
#include "common/SaveFile.h"
#include "settings/Backup.h"
#include "settings/CabFiles.h"
#include "settings/Packing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kalvendo;
using namespace kalvendo::bench;

namespace {

// QProcess::execute returns the exit code, or a negative value when the program cannot start or
// crashes. Only 0 counts as success, and the benches ignore the result.
bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Neither count is checked. 0 records gives an empty table, and the log fill below then covers
    // almost all of the requested size.
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const qint64 megabytes = argc > 2 ? std::atoi(argv[2]) : 50;
    const QString gcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));

    QTemporaryDir dir;
    // appPath ends in a slash; dataFolderPath derives the data folder from it, and packData
    // receives the same path.
    const QString appPath = dir.path() + u'/';
    const QString data = dataFolderPath(appPath);
    QDir().mkpath(data);
    AddressStore::createTable(data);
    // The two small text files use CRLF line ends and give the data folder more than the two table
    // files for the backup and packing steps.
    writeFileAtomically(data + QStringLiteral("/ab.ini"), "[preferences]\r\nlanguage=German\r\n");
    writeFileAtomically(data + QStringLiteral("/group.txt"), "Kunden\r\nFreunde\r\n");
    {
        QRandomGenerator rng(2009);
        std::vector<Record> rs;
        rs.reserve(size_t(records));
        for (int i = 0; i < records; ++i)
            rs.push_back(generatedRecord(rng, i));
        AddressStore store;
        store.open(data);
        store.insertRecords(rs);
    }
    // The size of the two table files is used twice: in the printout and to work out how much log
    // the packing step needs.
    const qint64 tableBytes = QFileInfo(data + QStringLiteral("/adressen.adt")).size() +
                              QFileInfo(data + QStringLiteral("/adressen.adi")).size();
    std::printf("%d records, table files %.1f MB\n", records, tableBytes / 1048576.0);

    const QString backups = dir.path() + QStringLiteral("/backups");
    QDir().mkpath(backups);
    const QString target = backups + QStringLiteral("/07032024");
    const QString plain = backups + QStringLiteral("/plain");
    // The backup is timed against cp of only the two table files, not the whole folder.
    const double backup = bestMs([&] { backupDataFolder(data, target); });
    // The lambda passed after the count removes and recreates the plain folder, so cp writes into
    // an empty target.
    const double cp = bestMs(
        [&] {
            run(QStringLiteral("cp"), {data + QStringLiteral("/adressen.adt"),
                                       data + QStringLiteral("/adressen.adi"), plain});
        },
        3,
        [&] {
            QDir(plain).removeRecursively();
            QDir().mkpath(plain);
        });
    printRatio("backup (whole data folder)", backup, "cp of 2 files", cp);

    // A log large enough to bring the six files to the size asked for.
    QByteArray log;
    // The log makes up what the table files lack. At 50 MB (52,428,800 bytes) with table files of
    // 31,457,280 bytes, the log is about 20,971,520 bytes. The ini and group files are not
    // subtracted, so the total comes out slightly over.
    const qint64 fill = std::max<qint64>(0, megabytes * 1048576 - tableBytes);
    QRandomGenerator rng(7);
    // Lines carry a random second and button number and are appended until the size reaches fill,
    // so the last line can overshoot it.
    while (log.size() < fill)
        log += "07.03.2024   10:00:" + QByteArray::number(rng.bounded(60)) +
               "   Die Datei kann nicht geöffnet werden   EInOutError   Button" +
               QByteArray::number(rng.bounded(100)) + "\r\n";
    writeFileAtomically(data + QStringLiteral("/log.txt"), log);
    writeFileAtomically(data + QStringLiteral("/col.ini"), "[col]\r\nw0=80\r\n");
    QStringList six;
    qint64 total = 0;
    // Full paths are collected in the order packedFileNames gives, and their sizes summed for the
    // printout; TCABFile and gcab receive the same list.
    for (const QString& name : packedFileNames()) {
        six << data + u'/' + name;
        total += QFileInfo(six.last()).size();
    }
    std::printf("six files %.1f MB\n", total / 1048576.0);
    // Without gcab the run ends with 0 after the sizes; the backup figures have already been
    // printed.
    if (gcab.isEmpty()) {
        std::printf("gcab is not installed: no packing baseline\n");
        return 0;
    }

    const QString cab = dir.path() + QStringLiteral("/upload.CAB");
    const QString gcabOut = dir.path() + QStringLiteral("/gcab.cab");
    // Both outputs are deleted between runs, so each run writes a fresh cabinet rather than
    // overwriting one.
    const auto removeCabs = [&] {
        QFile::remove(cab);
        QFile::remove(gcabOut);
    };
    const double baseline = bestMs(
        [&] {
            run(gcab, QStringList{QStringLiteral("-c"), QStringLiteral("-z"), QStringLiteral("-n"),
                                  gcabOut} +
                          six);
        },
        3, removeCabs);
    const double compress = bestMs(
        [&] {
            // A new TCABFile is built in each run, one entry added per full path before Compress,
            // so setup of the object counts in the figure.
            TCABFile c;
            c.setCABFile(cab);
            for (const QString& f : six)
                c.CABFileContents().Add().setName(f);
            c.Compress();
        },
        3, removeCabs);
    printRatio("TCABFile::Compress (six files)", compress, "gcab -c -z", baseline);
    // packData gets the application path and the cabinet path and is timed with the same cleanup
    // as the two runs above.
    const double pack = bestMs([&] { packData(appPath, cab); }, 3, removeCabs);
    printRatio("packing (copy to temp + cabinet)", pack, "gcab -c -z", baseline);
    return 0;
}
